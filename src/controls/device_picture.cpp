/*
 * Two controls for a device picture: key buttons that lay a coloured light and a key-set image
 * over the usual button look, and a panel that selects buttons by dragging a rectangle. A button
 * caches a mask drawn from its light image and a tinted copy of it, rebuilding each only when
 * size, image or colour change. The panel follows press, move and release: ButtonDown records the
 * start point, MouseMove grows the selection once the pointer leaves that point, and ButtonUp ends
 * a drag by marking the overlapped buttons and notifying.
 */
#include "controls/device_picture.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/notify.h"

namespace korvath {
namespace {

// The notification name sent on a double click.
const QString kDoubleClick = QStringLiteral("dbclick");

}  // namespace

// ---- CDeviceKeyButtonUI

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : CButtonUI(parent) {}

bool CDeviceKeyButtonUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "lightimage") {
    lightImage_ = value;
  } else if (key == "keysetimage") {
    keysetImage_ = value;
  } else if (key == "gmnametextcolor") {
    // Accepted for the layouts that carry it; it changes nothing.
    return true;
  } else {
    return CButtonUI::SetAttribute(name, value);
  }
  Invalidate("SetAttribute");
  return true;
}

void CDeviceKeyButtonUI::SetLightShown(uint32_t colour, uint32_t intensity, bool shown) {
  const uint8_t flag = shown ? 1 : 0;
  // All three values are compared, so repeated identical updates cause no repaint.
  if (colour == lightColour_ && intensity == lightIntensity_ && flag == lightShown_) return;
  lightColour_ = colour;
  lightIntensity_ = intensity;
  lightShown_ = flag;
  Invalidate("SetLightShown");
}

void CDeviceKeyButtonUI::SetKeysetImageHidden(bool hidden) {
  const int32_t flag = hidden ? 1 : 0;
  if (flag == keysetImageHidden_) return;
  keysetImageHidden_ = flag;
  Invalidate("SetKeysetImageHidden");
}

void CDeviceKeyButtonUI::SetSelected(bool selected) {
  const int32_t flag = selected ? 1 : 0;
  // Only the flag is stored; no repaint is requested here.
  if (flag != selected_) selected_ = flag;
}

bool CDeviceKeyButtonUI::DoubleClickAt(const QPoint& point) {
  // A point outside the button, or a disabled button, returns false so the base handler runs
  // instead.
  if (!rect().contains(point) || !isEnabled()) return false;
  pushed_ = true;
  hot_ = true;
  SendNotify(kDoubleClick);
  update();
  return true;
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event) {
  // Right- or middle-button double clicks, and misses, fall through to CButtonUI.
  if (event->button() == Qt::LeftButton && DoubleClickAt(event->position().toPoint())) return;
  CButtonUI::mouseDoubleClickEvent(event);
}

const QImage& CDeviceKeyButtonUI::LightMask() {
  const qreal dpr = devicePixelRatioF();
  // The mask is sized in device pixels so it stays sharp on high-DPI screens, and its pixel ratio
  // lets it be drawn at logical size.
  const QSize pixels = size() * dpr;
  // The mask is rebuilt only when its pixel size or the light image changes.
  if (lightMask_.isNull() || maskSize_ != pixels || maskImage_ != lightImage_) {
    lightMask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    lightMask_.setDevicePixelRatio(dpr);
    lightMask_.fill(Qt::transparent);
    QPainter shape(&lightMask_);
    ui::DrawImage(shape, rect(), lightImage_);
    maskSize_ = pixels;
    maskImage_ = lightImage_;
  }
  return lightMask_;
}

const QImage& CDeviceKeyButtonUI::TintedLight() {
  const QImage& mask = LightMask();
  // Only the low 24 bits are used, read as red in the low byte, then green, then blue. Example:
  // 0x00FF00 gives pure green.
  const uint32_t colour = lightColour_ & 0xFFFFFFu;
  // cacheKey changes whenever the mask is rebuilt, so a new mask also refreshes the tinted copy.
  if (tinted_.isNull() || tintedMaskKey_ != mask.cacheKey() || tintedColour_ != colour) {
    tinted_ = mask.copy();
    QPainter shape(&tinted_);
    // SourceIn keeps the mask's alpha and replaces its colour, so the colour shows only where the
    // light image is opaque.
    shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shape.fillRect(rect(), QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
    tintedMaskKey_ = mask.cacheKey();
    tintedColour_ = colour;
  }
  return tinted_;
}

void CDeviceKeyButtonUI::paintEvent(QPaintEvent* event) {
  ui::PaintScope scope;
  // With no light and no key-set image, the base paint runs unchanged, text included.
  if (!lightShown_ && keysetImageHidden_) {
    CButtonUI::paintEvent(event);
    return;
  }
  // The button's own look first, without its text: the light and the
  // key-set image sit between the status images and the text.
  const QString text = GetText();
  {
    QPainter painter(this);
    PaintBackground(painter);
    ui::DrawImage(painter, rect(), StateImage());
    ui::DrawImage(painter, rect(), GetForeImage());

    if (lightShown_ && !lightImage_.isEmpty() && width() > 0 && height() > 0) {
      // The light image's shape filled with the zone's colour, at its intensity.
      painter.setOpacity(std::clamp<uint32_t>(lightIntensity_, 0, 255) / 255.0);
      painter.drawImage(rect(), TintedLight());
      painter.setOpacity(1.0);
    }
    // Order matters: the key-set image goes over the light, and the text goes last, on top of
    // both.
    if (!keysetImageHidden_) ui::DrawImage(painter, rect(), keysetImage_);
    PaintText(painter, rect(), text);
  }
}

// ---- CSelectPanelUI

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : CVerticalLayoutUI(parent) {}

void CSelectPanelUI::ButtonDown(const QPoint& point) {
  if (!isEnabled()) return;
  pressed_ = true;
  pressPoint_ = point;
  currentPoint_ = point;
}

void CSelectPanelUI::MouseMove(const QPoint& point) {
  // A move back onto the press point is no drag yet.
  if (pressed_ && point != pressPoint_) dragging_ = true;
  // Once set, dragging_ stays true until ButtonUp, even if the pointer returns to the press point.
  if (!dragging_) return;
  currentPoint_ = point;
  const int left = std::min(pressPoint_.x(), currentPoint_.x());
  const int right = std::max(pressPoint_.x(), currentPoint_.x());
  const int top = std::min(pressPoint_.y(), currentPoint_.y());
  const int bottom = std::max(pressPoint_.y(), currentPoint_.y());
  // The corners are normalised so dragging up or left still gives a positive size. Example: a
  // press at (50,40) and a move to (10,60) give x 10, y 40, 40 wide and 20 high.
  selection_ = QRect(left, top, right - left, bottom - top);
  update();
}

void CSelectPanelUI::ButtonUp(const QPoint&) {
  pressed_ = false;
  if (!dragging_) return;
  dragging_ = false;
  EndSelection();
}

void CSelectPanelUI::EndSelection() {
  // Rectangles meet when they share area: a line-thin selection meets nothing.
  const int sl = selection_.x(), st = selection_.y();
  const int sr = sl + selection_.width(), sb = st + selection_.height();
  for (int i = 0; i < GetCount(); ++i) {
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(GetItemAt(i));
    if (!button || button->GetClass() != QLatin1String("DeviceKeyButton")) continue;
    const QRect r = button->GetWidget()->geometry();
    // Strict comparisons mean touching edges do not count. Example: selection x 10..50 and a
    // button at x 45..80 overlap, because max(10,45) = 45 < min(50,80) = 50.
    const bool meets = std::max(sl, r.x()) < std::min(sr, r.x() + r.width()) &&
                       std::max(st, r.y()) < std::min(sb, r.y() + r.height());
    // Every button is set each time, so buttons outside the new rectangle lose their earlier
    // selection.
    button->SetSelected(meets);
  }
  update();
  // The notification goes out after all selection states are updated, so listeners read the new
  // state.
  SendNotify(notify::kClickSelectEnd);
}

void CSelectPanelUI::showEvent(QShowEvent* event) {
  CVerticalLayoutUI::showEvent(event);
  // The onShown_ callback runs after the base show handling, and only when one is set.
  if (onShown_) onShown_();
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event) {
  // Taken here, so that the panel keeps the pointer until the release.
  event->accept();
  // Only the left button starts a selection; other buttons are still accepted, so they do not
  // reach the parent.
  if (event->button() == Qt::LeftButton) ButtonDown(event->position().toPoint());
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  MouseMove(event->position().toPoint());
}

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) ButtonUp(event->position().toPoint());
}

CControlUI* CreateDevicePictureControl(const QString& elementName) {
  const QString name = elementName.toLower();
  // The short element name and the class-style name both map to the same control.
  if (name == "devicekeybutton" || name == "cdevicekeybuttonui") return new CDeviceKeyButtonUI;
  if (name == "selectpanel" || name == "cselectpanelui") return new CSelectPanelUI;
  return nullptr;
}

}  // namespace korvath
