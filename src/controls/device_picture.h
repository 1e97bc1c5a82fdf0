#pragma once
// The device picture controls: CDeviceKeyButtonUI, a button on a device
// picture that can show a light image tinted with its zone's colour and a
// key-set image, and CSelectPanelUI, the container of these buttons, over
// which the user drags a rectangle to select several at once.
//
// Layouts name them "DeviceKeyButton" and "SelectPanel" (the main window's
// create-control callback answers those names through
// CreateDevicePictureControl); the control factory knows them as
// "CDeviceKeyButtonUI" and "CSelectPanelUI".
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

#include "ui/containers.h"
#include "ui/controls.h"

namespace korvath {

class CDeviceKeyButtonUI : public CButtonUI {
 public:
  explicit CDeviceKeyButtonUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("DeviceKeyButton"); }
  // "lightimage", "keysetimage" and "gmnametextcolor" (accepted, no effect)
  // besides the button's own attributes.
  bool SetAttribute(const QString& name, const QString& value) override;

  QString GetLightImage() const { return lightImage_; }
  QString GetKeysetImage() const { return keysetImage_; }
  // Colour 0x00BBGGRR (red in the low byte), intensity 0..255. Repaints the
  // button only when what it shows changed.
  void SetLightShown(uint32_t colour, uint32_t intensity, bool shown);
  uint32_t GetLightColour() const { return lightColour_; }
  uint32_t GetLightIntensity() const { return lightIntensity_; }
  bool IsLightShown() const { return lightShown_ != 0; }
  // Redraws only when the flag changes.
  void SetKeysetImageHidden(bool hidden);
  bool IsKeysetImageHidden() const { return keysetImageHidden_ != 0; }
  // Stores the flag (no redraw).
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_ != 0; }
  // The user double-clicked at `point` (widget coordinates): inside an
  // enabled button it becomes pressed and hot and sends "dbclick".
  bool DoubleClickAt(const QPoint& point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The light image's shape at the current size, made once.
  const QImage& LightMask();
  // The shape filled with the light's colour, made again only when the
  // colour or the shape changed: a lighting effect repaints the buttons often.
  const QImage& TintedLight();

  QString lightImage_;
  QString keysetImage_;
  QImage lightMask_;
  QString maskImage_;
  QSize maskSize_;
  QImage tinted_;
  uint32_t tintedColour_ = 0;
  qint64 tintedMaskKey_ = 0;  // the mask's cacheKey when tinted_ was made
  uint8_t lightShown_ = 0;
  uint32_t lightColour_ = 255;
  uint32_t lightIntensity_ = 200;
  int32_t keysetImageHidden_ = 1;
  int32_t selected_ = 0;
};

class CSelectPanelUI : public CVerticalLayoutUI {
 public:
  explicit CSelectPanelUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("SelectPanel"); }

  // The user's pointer on the panel, in panel coordinates; real mouse events
  // call these.
  void ButtonDown(const QPoint& point);
  void MouseMove(const QPoint& point);
  void ButtonUp(const QPoint& point);

  bool IsPressed() const { return pressed_; }
  bool IsDragging() const { return dragging_; }
  // Normalised: left <= right, top <= bottom.
  QRect GetSelectionRect() const { return selection_; }

  // Called each time the panel becomes visible (its page shown, the window
  // shown): the device brings the picture up to date then, having left it
  // alone while nobody could see it.
  void SetOnShown(std::function<void()> onShown) { onShown_ = std::move(onShown); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Marks every direct "DeviceKeyButton" child selected when its rectangle
  // meets the selection, else not; then "click_select_end".
  void EndSelection();

  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressPoint_;
  QPoint currentPoint_;
  QRect selection_;
  std::function<void()> onShown_;
};

// A device picture control for a layout element name ("DeviceKeyButton",
// "SelectPanel", and the factory names "CDeviceKeyButtonUI", "CSelectPanelUI";
// any letter case), or null.
CControlUI* CreateDevicePictureControl(const QString& elementName);

}  // namespace korvath
