#pragma once
// The layer's basic controls. Each maps its user actions to notifications
// through one method that real input and the test driver both call
// (Activate, UserSetValue, UserSelect, ...); values set from code notify nothing.
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include "ui/containers.h"
#include "ui/control.h"

namespace korvath {

// Text and background.
class CLabelUI : public QWidget, public CControlUI {
 public:
  explicit CLabelUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Label"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A label that can be clicked ("click"), with images per state and a fore
// image drawn on top; "msenter"/"msleave" as the pointer comes and goes.
// It takes the keyboard focus (Tab, in the order of the layout) and Enter or
// Space activate it as a click does.
class CButtonUI : public CLabelUI {
 public:
  explicit CButtonUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Button"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  QString GetForeImage() const { return foreImage_; }
  void SetForeImage(const QString& image);
  void SetNormalImage(const QString& image);
  // The user clicked the control.
  virtual void Activate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // A dotted frame inside the control while it has the keyboard focus.
  void PaintFocusFrame(QPainter& painter) const;
  // The image for the current state; options add their selected images.
  virtual QString StateImage() const;
  // The colour painted over the background for the current state (hot;
  // options: selected), or invalid for none.
  virtual QColor StateBkColor() const;
  bool hot_ = false;
  bool pushed_ = false;

 private:
  QString normalImage_, hotImage_, pushedImage_, disabledImage_, foreImage_;
  QColor hotBkColor_;
};

// A button with a selected state. Options of one group are mutually
// exclusive; an option may be bound to a tab layout page, which it selects
// when it becomes selected. A click sends "click", then "selectchanged" when
// the state changed. The arrow keys move the selection (and the focus) to
// the previous or next shown option of the group, as a click would.
class COptionUI : public CButtonUI {
 public:
  explicit COptionUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Option"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  bool IsSelected() const { return selected_; }
  // Sets the state from code: no notification.
  void Selected(bool selected) { SetSelected(selected, false); }
  QString GetGroup() const { return group_; }
  void SetGroup(const QString& group) { group_ = group; }
  QString GetBindTabLayoutName() const { return bindTab_; }
  int GetBindTabLayoutIndex() const { return bindIndex_; }
  void Activate() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void SetSelected(bool selected, bool notify);
  QString StateImage() const override;
  QColor StateBkColor() const override;
  QColor PaintTextColor() const override;

 private:
  bool selected_ = false;
  QString group_;
  QString bindTab_;
  int bindIndex_ = -1;
  QString selectedImage_, selectedHotImage_;
  QColor selectedBkColor_, selectedTextColor_;
};

// A check box: a click toggles it and sends "checkclick" (wParam = new
// state) and "selectchanged".
class CCheckBoxUI : public COptionUI {
 public:
  explicit CCheckBoxUI(QWidget* parent = nullptr) : COptionUI(parent) {}
  QString GetClass() const override { return QStringLiteral("CheckBox"); }
  void Activate() override;
};

// A slider: dragging sends "movevaluechanged", releasing or any other user
// change sends "valuechanged".
class CSliderUI : public QSlider, public CControlUI {
 public:
  explicit CSliderUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Slider"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  int GetValue() const { return value(); }
  void SetValue(int v) { setValue(v); }
  void SetMinValue(int v) { setMinimum(v); }
  void SetMaxValue(int v) { setMaximum(v); }
  int GetMinValue() const { return minimum(); }
  int GetMaxValue() const { return maximum(); }
  // The user set the value (clamped to the range).
  void UserSetValue(int v);
  // The user is dragging the thumb to `v`.
  void UserMoveValue(int v);
};

class CProgressUI : public QWidget, public CControlUI {
 public:
  explicit CProgressUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Progress"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  int GetValue() const { return value_; }
  void SetValue(int v);
  void SetMinValue(int v) {
    min_ = v;
    Invalidate("SetMinValue");
  }
  void SetMaxValue(int v) {
    max_ = v;
    Invalidate("SetMaxValue");
  }
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  QColor GetForeColor() const { return foreColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int min_ = 0, max_ = 100, value_ = 0;
  QColor foreColor_{0x3d, 0x8b, 0xfd};
  QString foreImage_;
};

// A single-line edit: typing sends "textchanged", gaining and losing the
// focus "setfocus" and "killfocus". A number-only edit with a range clamps
// its value into the range when it loses the focus.
class CEditUI : public QLineEdit, public CControlUI {
 public:
  explicit CEditUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Edit"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  QString GetText() const override { return text(); }
  void SetMaxChar(int count) { setMaxLength(count); }
  int GetMaxChar() const { return maxLength(); }
  void SetNumberOnly(bool on);
  bool IsNumberOnly() const { return numberOnly_; }
  void SetMinValue(int v) { min_ = v; }
  void SetMaxValue(int v) { max_ = v; }
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }

 protected:
  void OnTextChanged() override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool SetColourAttribute(const QString& name, const QString& value);
  bool numberOnly_ = false;
  int min_ = 0, max_ = 0;  // a range applies when min < max
};

// A drop-down list of texts: the user's choice sends "itemselect" (wParam = index).
class CComboUI : public QComboBox, public CControlUI {
 public:
  explicit CComboUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Combo"); }
  QString GetText() const override { return currentText(); }
  // Adds an item with a literal text, or with a language text id, and the
  // item's user data (a layout item's "userdata").
  void AddItem(const QString& text, const QString& textId = QString(), const QString& userData = QString());
  QString GetItemUserData(int index) const;
  // A hidden item stays in the list (indexes do not move) but is not offered.
  void SetItemVisible(int index, bool visible);
  bool IsItemVisible(int index) const;
  void RemoveAll() { clear(); }
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentIndex(); }
  // Selects from code: no notification.
  bool SelectItem(int index);
  // The user chose item `index` (a hidden item cannot be chosen).
  bool UserSelect(int index);
  void ReloadText() override;
};

// A row of a list; also the item element of a combo in layouts.
class CListUI;
class CListContainerElementUI : public CHorizontalLayoutUI {
 public:
  explicit CListContainerElementUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("ListContainerElement"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  CListUI* GetOwnerList() const;
  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);
  // The user clicked the row: the list selects it ("itemselect"), the row
  // sends "itemclick".
  void Activate();
  // The user double-clicked the row: "itemactivate".
  void DoubleClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool selected_ = false;
  QColor selectedBkColor_{0x3d, 0x8b, 0xfd, 90};
};

// A vertical list of rows with one selected row.
class CListUI : public CVerticalLayoutUI {
 public:
  explicit CListUI(QWidget* parent = nullptr) : CVerticalLayoutUI(parent) {}
  QString GetClass() const override { return QStringLiteral("List"); }
  int GetCurSel() const { return current_; }
  // Selects from code: no notification. -1 clears the selection.
  bool SelectItem(int index);
  // The user selected row `index`: "itemselect" with wParam = index.
  bool UserSelect(int index);
  bool SetAttribute(const QString& name, const QString& value) override;
  // "hotbordercolor": the frame rows that draw one show under the pointer.
  QColor GetHotBorderColor() const { return hotBorderColor_; }

 protected:
  // A context click on a row selects it as a click does, then sends "menu"
  // (wParam the row, lParam the screen point); the context-menu key sends it
  // for the selected row, with the menu at that row.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int current_ = -1;
  QColor hotBorderColor_;
};

// A hue and saturation field with a brightness strip below it; a user
// choice sends "colorchanged" (wParam = 0xRRGGBB).
class CColorPaletteUI : public QWidget, public CControlUI {
 public:
  explicit CColorPaletteUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("ColorPalette"); }
  QColor GetSelectColor() const { return color_; }
  void SetSelectColor(const QColor& color);
  // The user picked `color`.
  void UserSetColor(const QColor& color);
  // Where the field shows the selected colour's hue and saturation (its mark).
  QPoint SelectedPoint() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QColor ColorAt(const QPoint& point) const;
  QColor color_ = Qt::red;
};

}  // namespace korvath
