/*
 * Gives every control the common state a layout declares for it and maps that state onto the
 * control's own widget. Attributes arrive as strings through SetAttribute, are parsed by the ui
 * helpers and stored. Geometry setters then ask the nearest container to lay out again, look
 * setters schedule a repaint through Invalidate, and text setters also recompute what assistive
 * technology reads. Sizes stay in 96-DPI units and are scaled only when applied: by the owning
 * window's manager, or by 1.0 while detached. A per-thread paint depth lets Invalidate report a
 * repaint scheduled from inside a paint.
 */
#include "ui/control.h"

#include <QPainter>
#include <QRegularExpression>
#include <utility>

#include "common/trace.h"
#include "ui/containers.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"
#include "ui/window.h"

namespace korvath {

// self_ is the derived control's own QWidget part, not a separate widget, so the control is
// destroyed with it; containers remove a control by deleting that widget.
CControlUI::CControlUI(QWidget* self) : self_(self) {}

CControlUI::~CControlUI() = default;

// A cross cast: it succeeds for any object whose full type also derives from CControlUI, and gives
// null for plain widgets and other objects.
CControlUI* CControlUI::FromWidget(QObject* object) { return dynamic_cast<CControlUI*>(object); }

void CControlUI::SetName(const QString& name) {
  name_ = name;
  self_->setObjectName(name);
  UpdateAccessibleText();
}

namespace {

// The language text "<prefix><name>", or for a name ending in "_<n>" the
// text "<prefix><name without it>" with %1 as n + 1; empty when neither exists.
QString AccessibleTextFor(const QString& prefix, const QString& name) {
  if (name.isEmpty()) return {};
  const CResourceManager& resources = CResourceManager::GetInstance();
  if (resources.HasText(prefix + name)) return resources.GetText(prefix + name);
  // Worked case, prefix "acc_" and name "DPI_slider_0": when "acc_DPI_slider_0" does not exist,
  // the last underscore is found at 10 and the suffix "0" reads n = 0. The text of
  // "acc_DPI_slider" is then filled with 1. A name with no underscore, with one only at its start,
  // or with a suffix that is no number gives empty.
  const int underscore = name.lastIndexOf('_');
  bool isNumber = false;
  const int n = underscore > 0 ? name.mid(underscore + 1).toInt(&isNumber) : 0;
  const QString base = prefix + name.left(underscore);
  if (!isNumber || !resources.HasText(base)) return {};
  // The number goes in the family's text; one without a number in it is
  // used as it is.
  return FillNumber(resources.GetText(base), n + 1);
}

}  // namespace

void CControlUI::UpdateAccessibleText() {
  QString name = AccessibleTextFor(QStringLiteral("acc_"), name_);
  // The fallbacks go in order: the language text, then the shown text (GetText is virtual), then
  // the tool tip.
  if (name.isEmpty()) name = GetText();
  if (name.isEmpty()) name = toolTip_;
  QString description = AccessibleTextFor(QStringLiteral("accdesc_"), name_);
  // A tool tip already used as the name is not read a second time as the description.
  if (description.isEmpty() && toolTip_ != name) description = toolTip_;
  if (self_->accessibleName() != name) self_->setAccessibleName(name);
  if (self_->accessibleDescription() != description) self_->setAccessibleDescription(description);
}

CControlUI* CControlUI::GetParent() const {
  for (QWidget* w = self_->parentWidget(); w; w = w->parentWidget())
    if (CControlUI* control = FromWidget(w)) return control;
  return nullptr;
}

WindowImplBase* CControlUI::GetWindow() const { return dynamic_cast<WindowImplBase*>(self_->window()); }

CPaintManagerUI* CControlUI::GetManager() const {
  WindowImplBase* window = GetWindow();
  return window ? &window->GetManager() : nullptr;
}

void CControlUI::SetText(const QString& literal) {
  // A literal replaces any text id, so ReloadText no longer overwrites it when the language
  // changes.
  textId_.clear();
  // Nothing is notified when neither the stored text nor the shown text would change; GetText is
  // virtual and may show other text than text_.
  if (text_ == literal && GetText() == literal) return;
  text_ = literal;
  OnTextChanged();
  UpdateAccessibleText();
}

void CControlUI::SetTextId(const QString& id) {
  textId_ = id;
  ReloadText();
}

void CControlUI::ReloadText() {
  // Done before the id check, because the "acc_" texts change with the language even for a control
  // that shows a literal.
  UpdateAccessibleText();
  if (textId_.isEmpty()) return;
  QString text = CResourceManager::GetInstance().GetText(textId_);
  if (text == text_ && GetText() == text) return;
  text_ = text;
  OnTextChanged();
  // Run again because the accessible name may fall back to the text that just changed.
  UpdateAccessibleText();
}

void CControlUI::SetToolTip(const QString& tip) {
  toolTip_ = tip;
  self_->setToolTip(tip);
  UpdateAccessibleText();
}

void CControlUI::SetVisible(bool visible) {
  // A control not yet in a tree would become a window of its own if shown:
  // it shows with its parent unless hidden explicitly.
  if (!self_->parentWidget() && visible) return;
  self_->setVisible(visible);
}

void CControlUI::SetEnabled(bool enabled) {
  self_->setEnabled(enabled);
  Invalidate("SetEnabled");
}

void CControlUI::SetBkColor(const QColor& color) {
  bkColor_ = color;
  Invalidate("SetBkColor");
}

void CControlUI::SetBkImage(const QString& image) {
  bkImage_ = image;
  Invalidate("SetBkImage");
}

void CControlUI::SetTextColor(const QColor& color) {
  textColor_ = color;
  Invalidate("SetTextColor");
}

void CControlUI::SetFont(int id) {
  font_ = id;
  ApplyScale();
}

void CControlUI::SetFixedWidth(int width) {
  fixedWidth_ = width;
  // ApplyScale gives the widget the scaled fixed width; the parent then lays out with it.
  ApplyScale();
  NeedParentLayout();
}

void CControlUI::SetFixedHeight(int height) {
  fixedHeight_ = height;
  ApplyScale();
  NeedParentLayout();
}

void CControlUI::SetFloat(bool on) {
  float_ = on;
  NeedParentLayout();
}

void CControlUI::SetPos(const QRect& pos) {
  pos_ = pos;
  NeedParentLayout();
}

void CControlUI::SetPadding(const QMargins& padding) {
  padding_ = padding;
  NeedParentLayout();
}

// Keys are matched without case and values are taken as given; numbers that do not parse read as
// 0. False for an unknown key, so derived classes handle their own keys and pass the rest here.
bool CControlUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "name") {
    SetName(value);
  } else if (key == "text") {
    SetText(value);
  } else if (key == "textid") {
    SetTextId(value);
  } else if (key == "tooltip") {
    SetToolTip(value);
  } else if (key == "visible") {
    SetVisible(ui::ParseBool(value));
  } else if (key == "enabled") {
    SetEnabled(ui::ParseBool(value));
  } else if (key == "bkcolor") {
    SetBkColor(ui::ParseColor(value));
  } else if (key == "bkimage") {
    SetBkImage(value);
  } else if (key == "textcolor") {
    SetTextColor(ui::ParseColor(value));
  } else if (key == "font") {
    SetFont(value.toInt());
  } else if (key == "align") {
    SetTextAlign(ui::ParseAlign(value));
  } else if (key == "width") {
    SetFixedWidth(value.toInt());
  } else if (key == "height") {
    SetFixedHeight(value.toInt());
  } else if (key == "float") {
    SetFloat(ui::ParseBool(value));
  } else if (key == "pos") {
    SetPos(ui::ParseRect(value));
  } else if (key == "padding") {
    SetPadding(ui::ParseMargins(value));
  } else if (key == "userdata") {
    SetUserData(value);
  } else if (key == "virtualwnd") {
    // Kept only as a Qt dynamic property on the widget.
    self_->setProperty("virtualwnd", value);
  } else {
    return false;
  }
  return true;
}

double CControlUI::Scale() const {
  CPaintManagerUI* manager = GetManager();
  // Detached controls use 1.0, so sizes applied before they join a window stay in 96-DPI units
  // until ApplyScale runs again.
  return manager ? manager->GetScale() : 1.0;
}

// Rounds half up for positive values: 15 at scale 1.5 gives 22.5 + 0.5, so 23, and 15 at scale
// 1.25 gives 19.
int CControlUI::Scaled(int value) const { return static_cast<int>(value * Scale() + 0.5); }

QFont CControlUI::DrawFont() const {
  CPaintManagerUI* manager = GetManager();
  // While detached, the widget's own font is kept; a font id of -1 means the manager's default
  // font.
  if (!manager) return self_->font();
  return font_ >= 0 ? manager->GetFont(font_) : manager->GetDefaultFont();
}

void CControlUI::ApplyScale() {
  // Floating controls get no fixed widget size, because the container sets their whole geometry
  // from "pos" and the declared size. A negative size is not applied.
  if (fixedWidth_ >= 0 && !float_) self_->setFixedWidth(Scaled(fixedWidth_));
  if (fixedHeight_ >= 0 && !float_) self_->setFixedHeight(Scaled(fixedHeight_));
  if (GetManager()) self_->setFont(DrawFont());
  Invalidate("ApplyScale");
}

void CControlUI::PaintBackground(QPainter& painter) const {
  if (bkColor_.isValid()) painter.fillRect(self_->rect(), bkColor_);
  if (!bkImage_.isEmpty()) ui::DrawImage(painter, self_->rect(), bkImage_);
}

void CControlUI::PaintText(QPainter& painter, const QRect& area, const QString& text) const {
  if (text.isEmpty()) return;
  painter.setFont(DrawFont());
  QColor color = PaintTextColor();
  if (!color.isValid()) color = self_->palette().color(QPalette::WindowText);
  if (!self_->isEnabled()) color.setAlpha(110);
  painter.setPen(color);
  painter.drawText(area, static_cast<int>(align_) | Qt::TextWordWrap, text);
}

void CControlUI::Invalidate(const char* setter) const {
  // The violation is reported, and the repaint is still scheduled.
  if (ui::InPaint()) ui::ReportPaintViolation(*this, setter);
  self_->update();
}

void CControlUI::NeedParentLayout() const {
  // GetParent is the nearest control ancestor; only a container lays out, and other parents are
  // left alone.
  if (auto* container = dynamic_cast<CContainerUI*>(GetParent())) container->NeedLayout();
}

void CControlUI::SendNotify(const QString& type, uintptr_t wParam, intptr_t lParam) {
  if (CPaintManagerUI* manager = GetManager()) manager->SendNotify(this, type, wParam, lParam);
}

namespace ui {

namespace {

// A depth rather than a flag, so nested paint scopes work; because it is per thread, a paint on
// one thread does not flag setters on another.
thread_local int paintDepth = 0;

PaintViolationHandler& ViolationHandler() {
  static PaintViolationHandler handler;
  return handler;
}

}  // namespace

PaintScope::PaintScope() {
  ++paintDepth;
}
PaintScope::~PaintScope() {
  --paintDepth;
}
bool InPaint() {
  return paintDepth > 0;
}

PaintViolationHandler SetPaintViolationHandler(PaintViolationHandler handler) {
  return std::exchange(ViolationHandler(), std::move(handler));
}

void ReportPaintViolation(const CControlUI& control, const char* setter) {
  if (const PaintViolationHandler& handler = ViolationHandler()) {
    handler(control, setter);
    return;
  }
  const std::string what = std::string(setter) + " called from the paint handler of " +
                           control.GetClass().toStdString() + " '" + control.GetName().toStdString() + "'";
  Q_ASSERT_X(false, "CControlUI::Invalidate", what.c_str());
  // Shared by every control, so after the first violation no other control's violation is traced
  // either.
  static bool traced = false;
  if (!std::exchange(traced, true)) Trace("ui", "a paint schedules the next paint: " + what);
}

QColor ParseColor(const QString& text) {
  QString hex = text.trimmed();
  if (hex.startsWith('#'))
    hex.remove(0, 1);
  else if (hex.startsWith("0x", Qt::CaseInsensitive))
    hex.remove(0, 2);
  else
    return {};
  bool ok = false;
  uint value = hex.toUInt(&ok, 16);
  if (!ok) return {};
  // Six digits get an opaque alpha of FF, so "#FF8000" becomes 0xFFFF8000; eight digits are read
  // with alpha first. Any other digit count is invalid.
  if (hex.size() == 6) return QColor::fromRgb(value | 0xFF000000u);
  if (hex.size() == 8) return QColor::fromRgba(value);
  return {};
}

static QList<int> ParseInts(const QString& text) {
  QList<int> values;
  // Empty parts are dropped, not read as 0, so "1,,2" gives two values and the later fields move
  // left; a part that is no number is 0.
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) values.append(part.trimmed().toInt());
  return values;
}

QRect ParseRect(const QString& text) {
  QList<int> v = ParseInts(text);
  while (v.size() < 4) v.append(0);
  // Right and bottom are exclusive: "10,20,110,60" gives x 10, y 20, width 100 and height 40.
  // Missing values are 0, and a right equal to the left gives an invalid rectangle, which
  // DrawImage reads as no source or dest given.
  return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

QMargins ParseMargins(const QString& text) {
  QList<int> v = ParseInts(text);
  while (v.size() < 4) v.append(0);
  return QMargins(v[0], v[1], v[2], v[3]);
}

QSize ParseSize(const QString& text) {
  QList<int> v = ParseInts(text);
  while (v.size() < 2) v.append(0);
  return QSize(v[0], v[1]);
}

bool ParseBool(const QString& text) {
  QString t = text.trimmed().toLower();
  return t == "true" || t == "1" || t == "yes";
}

Qt::Alignment ParseAlign(const QString& text) {
  Qt::Alignment align;
  for (const QString& word : text.toLower().split(QRegularExpression("[ ,|]+"), Qt::SkipEmptyParts)) {
    if (word == "left") align |= Qt::AlignLeft;
    else if (word == "right") align |= Qt::AlignRight;
    else if (word == "center") align |= Qt::AlignHCenter;
    else if (word == "top") align |= Qt::AlignTop;
    else if (word == "bottom") align |= Qt::AlignBottom;
    else if (word == "vcenter") align |= Qt::AlignVCenter;
  }
  // An axis with no word defaults to the centre, so "left" gives left and vertically centred;
  // unknown words are ignored.
  if (!(align & Qt::AlignHorizontal_Mask)) align |= Qt::AlignHCenter;
  if (!(align & Qt::AlignVertical_Mask)) align |= Qt::AlignVCenter;
  return align;
}

void DrawImage(QPainter& painter, const QRect& area, const QString& image) {
  QString file = image.trimmed();
  QRect source, dest;
  // Any '=' selects the attribute form; without a "file" attribute nothing is drawn.
  if (file.contains('=')) {
    static const QRegularExpression attr(R"((\w+)\s*=\s*'([^']*)')");
    QString name;
    for (auto it = attr.globalMatch(file); it.hasNext();) {
      auto m = it.next();
      if (m.captured(1) == "file") name = m.captured(2);
      else if (m.captured(1) == "source") source = ParseRect(m.captured(2));
      else if (m.captured(1) == "dest") dest = ParseRect(m.captured(2));
    }
    file = name;
  }
  if (file.isEmpty()) return;
  // A dest is placed relative to the area's top-left corner.
  QRect target = dest.isValid() ? dest.translated(area.topLeft()) : area;
  if (target.isEmpty()) return;
  // A whole image is drawn from a copy made once at the target's size in
  // device pixels: a vector image rendered at that size stays sharp at every
  // DPI, and no paint renders or scales it again.
  if (!source.isValid()) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Counted in device pixels: a 100 by 40 target at a device pixel ratio of 1.25 asks for a 125
    // by 50 copy.
    const QSize pixels = (QSizeF(target.size()) * dpr).toSize();
    const QPixmap sized = CResourceManager::GetInstance().GetImageAtSize(file, pixels);
    if (!sized.isNull()) painter.drawPixmap(QRectF(target), sized, QRectF(sized.rect()));
    return;
  }
  QPixmap pixmap = CResourceManager::GetInstance().GetImage(file);
  if (pixmap.isNull()) return;
  // save and restore keep the smooth-scaling hint out of the caller's later drawing; the source
  // part of the image is scaled into the target.
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, pixmap, source);
  painter.restore();
}

}  // namespace ui
}  // namespace korvath
