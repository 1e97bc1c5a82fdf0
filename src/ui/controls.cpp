/*
 * Basic controls draw themselves, read their layout attributes and turn mouse, keyboard and Qt
 * signals into notifications. Each kind of input goes through one user-action method, such as
 * Activate, UserSetValue, UserSelect or UserSetColor, which checks that the control is enabled and
 * calls SendNotify. Setters called from code only store the value and call Invalidate. Option
 * groups have no shared object: each option walks the manager's control tree to find the other
 * members of its group. A list's rows hold their own selected flag, and CListUI::SelectItem sets
 * that flag on every row.
 */
#include "ui/controls.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {

// ---- CLabelUI

CLabelUI::CLabelUI(QWidget* parent) : QWidget(parent), CControlUI(this) {}

// The background is painted first and the text over it.
void CLabelUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  PaintBackground(painter);
  PaintText(painter, rect(), GetText());
}

// ---- CButtonUI

CButtonUI::CButtonUI(QWidget* parent) : CLabelUI(parent) {
  // Strong focus lets Tab or a click give the button focus, which keyPressEvent and
  // PaintFocusFrame depend on.
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void CButtonUI::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad modifier is masked out so that keypad Enter counts. With any other modifier (for
  // example Ctrl+Enter) the key goes to the base class instead.
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    Activate();
    event->accept();
    return;
  }
  CLabelUI::keyPressEvent(event);
}

// Repaints so that PaintFocusFrame adds or removes the dotted frame.
void CButtonUI::focusInEvent(QFocusEvent* event) {
  CLabelUI::focusInEvent(event);
  update();
}

void CButtonUI::focusOutEvent(QFocusEvent* event) {
  CLabelUI::focusOutEvent(event);
  update();
}

void CButtonUI::PaintFocusFrame(QPainter& painter) const {
  if (!hasFocus()) return;
  QPen pen(GetTextColor().isValid() ? GetTextColor() : QColor(Qt::white), 1, Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The inset keeps the one-pixel outline inside the widget. A 100×30 button gets a 97×27
  // rectangle whose outline runs from x 1 to 98.
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

// Keys are matched case-insensitively. Only keys recognised here trigger a repaint; anything else
// is passed to the label.
bool CButtonUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "normalimage") normalImage_ = value;
  else if (key == "hotimage") hotImage_ = value;
  else if (key == "pushedimage") pushedImage_ = value;
  else if (key == "disabledimage") disabledImage_ = value;
  else if (key == "foreimage") foreImage_ = value;
  else if (key == "hotbkcolor") hotBkColor_ = ui::ParseColor(value);
  else return CLabelUI::SetAttribute(name, value);
  Invalidate("SetAttribute");
  return true;
}

void CButtonUI::SetForeImage(const QString& image) {
  foreImage_ = image;
  Invalidate("SetForeImage");
}

void CButtonUI::SetNormalImage(const QString& image) {
  normalImage_ = image;
  Invalidate("SetNormalImage");
}

// Mouse release, Enter and Space all end here, so a disabled button never sends "click".
void CButtonUI::Activate() {
  if (!isEnabled()) return;
  SendNotify(notify::kClick);
}

// Priority is disabled, then pushed, then hot, then normal. A state with no image of its own falls
// through: a hot button with no hot image shows the normal image.
QString CButtonUI::StateImage() const {
  if (!isEnabled() && !disabledImage_.isEmpty()) return disabledImage_;
  if (pushed_ && !pushedImage_.isEmpty()) return pushedImage_;
  if (hot_ && !hotImage_.isEmpty()) return hotImage_;
  return normalImage_;
}

QColor CButtonUI::StateBkColor() const { return hot_ && hotBkColor_.isValid() ? hotBkColor_ : QColor(); }

// Paint order: background, state colour, state image, fore image, text, then the focus frame on
// top.
void CButtonUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  PaintBackground(painter);
  const QColor state = StateBkColor();
  if (state.isValid()) painter.fillRect(rect(), state);
  ui::DrawImage(painter, rect(), StateImage());
  ui::DrawImage(painter, rect(), foreImage_);
  PaintText(painter, rect(), GetText());
  PaintFocusFrame(painter);
}

// Only the left button counts. Other buttons are neither handled nor passed on.
void CButtonUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pushed_ = true;
  update();
}

void CButtonUI::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  bool wasPushed = pushed_;
  pushed_ = false;
  update();
  // A click needs both press and release on this button. If you press inside, drag out and
  // release, pushed_ is cleared but nothing is activated.
  if (wasPushed && rect().contains(event->position().toPoint())) Activate();
}

// hot_ selects the hot image and colour in StateImage and StateBkColor.
void CButtonUI::enterEvent(QEnterEvent*) {
  hot_ = true;
  update();
  SendNotify(notify::kMouseEnter);
}

void CButtonUI::leaveEvent(QEvent*) {
  hot_ = false;
  update();
  SendNotify(notify::kMouseLeave);
}

// ---- COptionUI

COptionUI::COptionUI(QWidget* parent) : CButtonUI(parent) {}

// "selected" goes through Selected, so it sends nothing. It still clears the group and selects the
// bound tab page. If "selected" comes before "group" in the layout, the group is still empty at
// that point, so no other option is cleared.
bool COptionUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "group") group_ = value;
  else if (key == "selected") Selected(ui::ParseBool(value));
  else if (key == "bindtablayoutname") bindTab_ = value;
  else if (key == "bindtabindex") bindIndex_ = value.toInt();
  else if (key == "selectedimage") selectedImage_ = value;
  else if (key == "selectedhotimage") selectedHotImage_ = value;
  else if (key == "selectedbkcolor") selectedBkColor_ = ui::ParseColor(value);
  else if (key == "selectedtextcolor") selectedTextColor_ = ui::ParseColor(value);
  else return CButtonUI::SetAttribute(name, value);
  Invalidate("SetAttribute");
  return true;
}

// "click" is sent first. SetSelected then sends "selectchanged" only if the state changed, so
// clicking an already-selected grouped option sends only "click".
void COptionUI::Activate() {
  if (!isEnabled()) return;
  CButtonUI::Activate();
  // In a group a click only ever selects; alone it toggles.
  SetSelected(group_.isEmpty() ? !selected_ : true, true);
}

void COptionUI::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
  const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
  CPaintManagerUI* manager = GetManager();
  // With no group, with a key other than an arrow, or with no control tree, the key is handled as
  // a button key (Space or Enter).
  if (group_.isEmpty() || (!back && !forward) || !manager || !manager->GetRoot()) {
    CButtonUI::keyPressEvent(event);
    return;
  }
  // The shown, enabled options of the group in layout order.
  std::vector<COptionUI*> members;
  // The predicate always answers false. It is used only to collect the group in tree order.
  CPaintManagerUI::FindIf(manager->GetRoot(), [&](CControlUI* control) {
    auto* option = dynamic_cast<COptionUI*>(control);
    // This option is kept even if it is hidden or disabled, so that its position can be found.
    if (option && option->group_ == group_ && (option == this || (option->isVisible() && option->isEnabled())))
      members.push_back(option);
    return false;
  });
  const auto at = std::find(members.begin(), members.end(), this);
  if (members.size() > 1 && at != members.end()) {
    const size_t i = static_cast<size_t>(at - members.begin());
    // Adding size-1 steps back without going negative. With 3 members at i = 0, back gives (0+2)%3
    // = 2, the last one; forward from 2 gives 0.
    COptionUI* next = members[(i + (forward ? 1 : members.size() - 1)) % members.size()];
    next->setFocus(Qt::OtherFocusReason);
    next->Activate();
  }
  // The arrow is accepted even when the group has a single member, so it does not move the focus
  // elsewhere.
  event->accept();
}

// Only a real change repaints or notifies. Clearing the rest of the group and selecting the bound
// tab page run on every selecting call, even when this option was already selected.
void COptionUI::SetSelected(bool selected, bool notify) {
  bool changed = selected_ != selected;
  selected_ = selected;
  if (changed) Invalidate("Selected");
  if (selected_) {
    CPaintManagerUI* manager = GetManager();
    if (!group_.isEmpty() && manager && manager->GetRoot()) {
      CPaintManagerUI::FindIf(manager->GetRoot(), [&](CControlUI* control) {
        auto* other = dynamic_cast<COptionUI*>(control);
        // Other members are cleared directly and send no "selectchanged" of their own.
        if (other && other != this && other->group_ == group_ && other->selected_) {
          other->selected_ = false;
          other->Invalidate("Selected");
        }
        return false;
      });
    }
    // The tab page is selected only when bindIndex_ is not negative and the named control is a
    // CTabLayoutUI. Deselecting leaves the tab unchanged.
    if (!bindTab_.isEmpty() && bindIndex_ >= 0 && manager)
      if (auto* tab = dynamic_cast<CTabLayoutUI*>(manager->FindControl(bindTab_))) tab->SelectItem(bindIndex_);
  }
  if (notify && changed) SendNotify(notify::kSelectChanged);
}

QString COptionUI::StateImage() const {
  // The selected images come before the button chain. A selected option that is disabled therefore
  // shows its selected image, not the disabled one.
  if (selected_) {
    if (hot_ && !selectedHotImage_.isEmpty()) return selectedHotImage_;
    if (!selectedImage_.isEmpty()) return selectedImage_;
  }
  return CButtonUI::StateImage();
}

QColor COptionUI::StateBkColor() const {
  // Selected shows over the background colour (and over hot).
  if (selected_ && selectedBkColor_.isValid()) return selectedBkColor_;
  return CButtonUI::StateBkColor();
}

QColor COptionUI::PaintTextColor() const {
  // Chosen at paint time: setting the text colour around the paint would
  // schedule the next paint from this one.
  if (selected_ && selectedTextColor_.isValid()) return selectedTextColor_;
  return CButtonUI::PaintTextColor();
}

// ---- CCheckBoxUI

void CCheckBoxUI::Activate() {
  // A check box does not call COptionUI::Activate, so it sends no "click" and always toggles, even
  // in a group.
  if (!isEnabled()) return;
  // wParam is the new state, read before the toggle: 1 when becoming checked.
  SendNotify(notify::kCheckClick, IsSelected() ? 0 : 1);
  SetSelected(!IsSelected(), true);
}

// ---- CSliderUI

CSliderUI::CSliderUI(QWidget* parent) : QSlider(Qt::Horizontal, parent), CControlUI(this) {
  // Qt emits these for user actions only.
  connect(this, &QSlider::sliderMoved, this, [this](int) { SendNotify(notify::kMoveValueChanged); });
  // A drag ends with "valuechanged" on release, after the "movevaluechanged" messages sent while
  // moving.
  connect(this, &QSlider::sliderReleased, this, [this] { SendNotify(notify::kValueChanged); });
  connect(this, &QSlider::actionTriggered, this, [this](int action) {
    // Page steps, single steps and keys arrive here. SliderMove is left to sliderMoved. When this
    // signal fires, sliderPosition already holds the new position, but the value has not been
    // updated yet.
    if (action != SliderMove && action != SliderNoAction) UserSetValue(sliderPosition());
  });
}

// Attribute order matters: "value" is clamped to the range in effect at the time. On the default
// range 0–99, value="150" placed before max="200" becomes 99.
bool CSliderUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "min") setMinimum(value.toInt());
  else if (key == "max") setMaximum(value.toInt());
  else if (key == "value") setValue(value.toInt());
  else if (key == "step") setSingleStep(value.toInt());
  else if (key == "vertical") setOrientation(ui::ParseBool(value) ? Qt::Vertical : Qt::Horizontal);
  else return CControlUI::SetAttribute(name, value);
  return true;
}

// setValue clamps to the range, and "valuechanged" is sent even when the value does not change.
void CSliderUI::UserSetValue(int v) {
  if (!isEnabled()) return;
  setValue(v);
  SendNotify(notify::kValueChanged);
}

void CSliderUI::UserMoveValue(int v) {
  if (!isEnabled()) return;
  setValue(v);
  SendNotify(notify::kMoveValueChanged);
}

// ---- CProgressUI

CProgressUI::CProgressUI(QWidget* parent) : QWidget(parent), CControlUI(this) {}

// Values are stored as given. An inverted range or an out-of-range value is dealt with only when
// painting.
bool CProgressUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "min") min_ = value.toInt();
  else if (key == "max") max_ = value.toInt();
  else if (key == "value") value_ = value.toInt();
  else if (key == "forecolor") foreColor_ = ui::ParseColor(value);
  else if (key == "foreimage") foreImage_ = value;
  else return CControlUI::SetAttribute(name, value);
  Invalidate("SetAttribute");
  return true;
}

void CProgressUI::SetValue(int v) {
  // An equal value does not repaint.
  if (v == value_) return;
  value_ = v;
  Invalidate("SetValue");
}

void CProgressUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  PaintBackground(painter);
  // An empty or inverted range draws no bar and avoids dividing by zero.
  if (max_ > min_) {
    int clamped = std::clamp(value_, min_, max_);
    QRect bar = rect();
    // The bar grows from the left edge. With min 0, max 200, value 50 and width 300, the bar is
    // 0.25 × 300 = 75 px wide.
    bar.setWidth(static_cast<int>(static_cast<double>(clamped - min_) / (max_ - min_) * width()));
    if (!foreImage_.isEmpty())
      ui::DrawImage(painter, bar, foreImage_);
    else
      painter.fillRect(bar, foreColor_);
  }
  PaintText(painter, rect(), GetText());
}

// ---- CEditUI

CEditUI::CEditUI(QWidget* parent) : QLineEdit(parent), CControlUI(this) {
  setFrame(false);
  // textEdited comes from the user only, never from setText.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) { SendNotify(notify::kTextChanged); });
}

// Colours need extra work because QLineEdit paints itself.
bool CEditUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "maxchar") SetMaxChar(value.toInt());
  else if (key == "numberonly") SetNumberOnly(ui::ParseBool(value));
  else if (key == "minvalue") min_ = value.toInt();
  else if (key == "maxvalue") max_ = value.toInt();
  else if (key == "readonly") setReadOnly(ui::ParseBool(value));
  else if (key == "password") setEchoMode(ui::ParseBool(value) ? Password : Normal);
  else if (key == "bkcolor" || key == "textcolor") return SetColourAttribute(name, value);
  else return CControlUI::SetAttribute(name, value);
  return true;
}

bool CEditUI::SetColourAttribute(const QString& name, const QString& value) {
  // The line edit paints itself: the layout's colours go to its palette.
  CControlUI::SetAttribute(name, value);
  QPalette colours = palette();
  // An invalid colour leaves the palette entry as it was.
  if (GetBkColor().isValid()) colours.setColor(QPalette::Base, GetBkColor());
  if (GetTextColor().isValid()) colours.setColor(QPalette::Text, GetTextColor());
  setPalette(colours);
  return true;
}

void CEditUI::SetNumberOnly(bool on) {
  numberOnly_ = on;
  static const QRegularExpression digits("[0-9]*");
  // The pattern must match the whole text, so digits only: no sign, no separators. Empty text is
  // accepted.
  setValidator(on ? new QRegularExpressionValidator(digits, this) : nullptr);
}

// Copies the text kept by CControlUI into the line edit. Because this calls setText, it sends no
// "textchanged".
void CEditUI::OnTextChanged() { setText(CControlUI::GetText()); }

void CEditUI::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  SendNotify(notify::kSetFocus);
}

void CEditUI::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The text is clamped only when a range is set and the text is not empty. For example, with
  // 1..10, "25" becomes "10". Text that does not parse, or that overflows long long, reads as 0
  // and becomes the minimum. "007" is rewritten as "7" because the strings differ.
  if (numberOnly_ && min_ < max_ && !text().isEmpty()) {
    long long v = std::clamp<long long>(text().toLongLong(), min_, max_);
    if (QString::number(v) != text()) setText(QString::number(v));
  }
  // "killfocus" is sent after clamping, so a handler sees the clamped text.
  SendNotify(notify::kKillFocus);
}

// ---- CComboUI

CComboUI::CComboUI(QWidget* parent) : QComboBox(parent), CControlUI(this) {
  // activated comes from the user only.
  connect(this, &QComboBox::activated, this,
          [this](int index) { SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index)); });
}

namespace {
// Where a combo item keeps its user data (its language text id is at Qt::UserRole).
constexpr int kItemUserDataRole = Qt::UserRole + 1;
}  // namespace

void CComboUI::AddItem(const QString& text, const QString& textId, const QString& userData) {
  // Items with a literal text store no id, so ReloadText leaves them unchanged.
  if (textId.isEmpty())
    addItem(text);
  else
    addItem(CResourceManager::GetInstance().GetText(textId), textId);
  // count() - 1 is the item just added.
  if (!userData.isEmpty()) setItemData(count() - 1, userData, kItemUserDataRole);
}

QString CComboUI::GetItemUserData(int index) const { return itemData(index, kItemUserDataRole).toString(); }

void CComboUI::SetItemVisible(int index, bool visible) {
  if (index < 0 || index >= count()) return;
  // Hiding works only when the popup view is a QListView, and IsItemVisible reports true when it
  // is not.
  if (auto* list = qobject_cast<QListView*>(view())) list->setRowHidden(index, !visible);
}

bool CComboUI::IsItemVisible(int index) const {
  if (index < 0 || index >= count()) return false;
  auto* list = qobject_cast<QListView*>(view());
  return !list || !list->isRowHidden(index);
}

// -1 clears the current item. A hidden item can still be selected from code.
bool CComboUI::SelectItem(int index) {
  if (index < -1 || index >= count()) return false;
  setCurrentIndex(index);
  return true;
}

// "itemselect" is sent even when the index is already current.
bool CComboUI::UserSelect(int index) {
  if (!isEnabled() || index < 0 || index >= count() || !IsItemVisible(index)) return false;
  setCurrentIndex(index);
  SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index));
  return true;
}

void CComboUI::ReloadText() {
  CControlUI::ReloadText();
  for (int i = 0; i < count(); ++i) {
    // itemData with no role reads Qt::UserRole, where AddItem stores the text id.
    QString id = itemData(i).toString();
    if (!id.isEmpty()) setItemText(i, CResourceManager::GetInstance().GetText(id));
  }
}

// ---- CListContainerElementUI and CListUI

CListContainerElementUI::CListContainerElementUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

bool CListContainerElementUI::SetAttribute(const QString& name, const QString& value) {
  if (name.toLower() == "selectedbkcolor") {
    selectedBkColor_ = ui::ParseColor(value);
    return true;
  }
  return CHorizontalLayoutUI::SetAttribute(name, value);
}

// Returns null when the row's parent is not a CListUI, for example in a combo. Activate then sends
// only "itemclick".
CListUI* CListContainerElementUI::GetOwnerList() const { return dynamic_cast<CListUI*>(GetParent()); }

void CListContainerElementUI::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  Invalidate("SetSelected");
}

void CListContainerElementUI::Activate() {
  if (!isEnabled()) return;
  // Selecting comes first, so "itemselect" reaches handlers before "itemclick".
  if (CListUI* list = GetOwnerList()) list->UserSelect(list->GetItemIndex(this));
  SendNotify(notify::kItemClick);
}

void CListContainerElementUI::DoubleClick() {
  if (!isEnabled()) return;
  SendNotify(notify::kItemActivate);
}

void CListContainerElementUI::paintEvent(QPaintEvent* event) {
  ui::PaintScope scope;
  CHorizontalLayoutUI::paintEvent(event);
  QPainter painter(this);
  // The tint is drawn after the layout's own paint and under the text. The default tint is
  // semi-transparent, so the background shows through.
  if (selected_ && selectedBkColor_.isValid()) painter.fillRect(rect(), selectedBkColor_);
  PaintText(painter, rect(), GetText());
}

void CListContainerElementUI::mouseReleaseEvent(QMouseEvent* event) {
  // Unlike the button, a row does not check for a matching press: any left release inside the row
  // activates it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Activate();
}

void CListContainerElementUI::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) DoubleClick();
}

// -1 deselects every row. Children that are not CListContainerElementUI are skipped but still
// count in the index.
bool CListUI::SelectItem(int index) {
  if (index < -1 || index >= GetCount()) return false;
  current_ = index;
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<CListContainerElementUI*>(GetItemAt(i))) row->SetSelected(i == index);
  return true;
}

bool CListUI::SetAttribute(const QString& name, const QString& value) {
  // The name is matched case-insensitively.
  if (name.compare(QLatin1String("hotbordercolor"), Qt::CaseInsensitive) == 0) {
    hotBorderColor_ = ui::ParseColor(value);
    return true;
  }
  return CVerticalLayoutUI::SetAttribute(name, value);
}

bool CListUI::UserSelect(int index) {
  // -1 is rejected here even though SelectItem accepts it. A row that is already selected is
  // notified again.
  if (!isEnabled() || index < 0 || !SelectItem(index)) return false;
  SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index));
  return true;
}

void CListUI::contextMenuEvent(QContextMenuEvent* event) {
  // The event is accepted first, so it never reaches the parent, even when no menu follows.
  event->accept();
  if (!isEnabled()) return;
  int index = -1;
  QPoint at;
  // With the menu key, the menu opens for the current row at its left edge and vertical middle. If
  // there is no current row, or it is hidden, nothing is sent.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    index = current_;
    if (CControlUI* row = GetItemAt(index); row && row->GetWidget()->isVisible()) {
      QWidget* widget = row->GetWidget();
      at = widget->mapToGlobal(QPoint(0, widget->height() / 2));
    } else {
      index = -1;
    }
  } else {
    // The first visible row under the pointer wins.
    for (int i = 0; i < GetCount() && index < 0; ++i) {
      QWidget* widget = GetItemAt(i)->GetWidget();
      if (widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(event->globalPos())))
        index = i;
    }
    // A right click on another row selects it through UserSelect, which sends "itemselect" first.
    // If that fails, no menu is sent. A right click on the row already selected sends only "menu".
    if (index >= 0 && index != current_ && !UserSelect(index)) return;
    at = event->globalPos();
  }
  if (index < 0) return;
  SendNotify(notify::kMenu, static_cast<uintptr_t>(index), PackScreenPoint(at));
}

// ---- CColorPaletteUI

CColorPaletteUI::CColorPaletteUI(QWidget* parent) : QWidget(parent), CControlUI(this) {}

void CColorPaletteUI::SetSelectColor(const QColor& color) {
  // Setting the same colour again does not repaint. Setting a colour from code never notifies.
  if (color == color_) return;
  color_ = color;
  Invalidate("SetSelectColor");
}

void CColorPaletteUI::UserSetColor(const QColor& color) {
  if (!isEnabled() || !color.isValid()) return;
  SetSelectColor(color);
  // Invalid colours are ignored. The mask drops alpha to leave 0xRRGGBB. The notification is sent
  // even when the colour has not changed, so dragging over one spot repeats it.
  SendNotify(notify::kColorChanged, color_.rgb() & 0xFFFFFFu);
}

QColor CColorPaletteUI::ColorAt(const QPoint& point) const {
  // The strip height is max(8, h/8) and the field is the rest. At h = 160 the strip is 20 px and
  // the field is 140 px. paintEvent and SelectedPoint compute the same split, so all three must
  // change together.
  const int strip = std::max(8, height() / 8);
  const int field = std::max(1, height() - strip);
  double x = std::clamp(point.x(), 0, std::max(0, width() - 1)) / std::max(1.0, width() - 1.0);
  // In the field, x gives the hue (capped below 1) and y gives the saturation, full at the top. At
  // width 201, x = 100 gives hue 0.5 (cyan).
  if (point.y() < field) {
    double y = std::clamp(point.y(), 0, field - 1) / std::max(1.0, field - 1.0);
    return QColor::fromHsvF(static_cast<float>(std::min(x, 0.999)), static_cast<float>(1.0 - y), 1.0f);
  }
  // In the strip, the current hue and saturation are kept and x sets the brightness. Achromatic
  // colours report hue -1, which is read as 0.
  return QColor::fromHsvF(color_.hsvHueF() < 0 ? 0 : color_.hsvHueF(), color_.hsvSaturationF(),
                          static_cast<float>(x));
}

void CColorPaletteUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  const int strip = std::max(8, height() / 8);
  const int field = std::max(1, height() - strip);
  QLinearGradient hue(0, 0, width(), 0);
  // The hue runs left to right at full saturation. The white overlay below it fades from
  // transparent at the top to opaque at the bottom, which gives the saturation axis.
  for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsvF(std::min(i / 6.0, 0.999), 1.0, 1.0));
  painter.fillRect(QRect(0, 0, width(), field), hue);
  QLinearGradient white(0, 0, 0, field);
  white.setColorAt(0, QColor(255, 255, 255, 0));
  white.setColorAt(1, QColor(255, 255, 255, 255));
  painter.fillRect(QRect(0, 0, width(), field), white);
  // The strip runs from black to the current hue and saturation at full brightness.
  QLinearGradient value(0, 0, width(), 0);
  value.setColorAt(0, Qt::black);
  value.setColorAt(1, QColor::fromHsvF(color_.hsvHueF() < 0 ? 0 : color_.hsvHueF(), color_.hsvSaturationF(), 1.0));
  painter.fillRect(QRect(0, field, width(), strip), value);
  // Where the selected colour lies: a ring on the field at its hue and
  // saturation, a bar on the strip at its brightness (the inverse of ColorAt).
  const QPoint at = SelectedPoint();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // A dark wide ring under a thin white one keeps the mark visible on both light and dark areas.
  // The brightness bar uses the same two layers.
  painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
  painter.drawEllipse(QPointF(at.x(), at.y()), 6, 6);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.drawEllipse(QPointF(at.x(), at.y()), 6, 6);
  const int bar = static_cast<int>(std::lround(color_.valueF() * std::max(0, width() - 1)));
  painter.fillRect(QRect(bar - 2, field, 5, strip), QColor(0, 0, 0, 160));
  painter.fillRect(QRect(bar - 1, field, 3, strip), Qt::white);
}

QPoint CColorPaletteUI::SelectedPoint() const {
  const int strip = std::max(8, height() / 8);
  const int field = std::max(1, height() - strip);
  const double hue = color_.hsvHueF() < 0 ? 0.0 : color_.hsvHueF();
  // The inverse of ColorAt. A pure cyan at width 201 and field 140 maps to (100, 0).
  return QPoint(static_cast<int>(std::lround(hue * std::max(0, width() - 1))),
                static_cast<int>(std::lround((1.0 - color_.hsvSaturationF()) * (field - 1))));
}

void CColorPaletteUI::mousePressEvent(QMouseEvent* event) {
  // A left press picks a colour at once.
  if (event->button() == Qt::LeftButton) UserSetColor(ColorAt(event->position().toPoint()));
}

void CColorPaletteUI::mouseMoveEvent(QMouseEvent* event) {
  // Dragging keeps picking. Points outside the widget are clamped by ColorAt to the nearest edge.
  if (event->buttons() & Qt::LeftButton) UserSetColor(ColorAt(event->position().toPoint()));
}

}  // namespace korvath
