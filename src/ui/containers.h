#pragma once
// Containers: a plain container stacks its children over its whole area,
// the vertical and horizontal layouts line them up, a tab layout shows one
// child at a time. Children with fixed sizes keep them (scaled by the
// window's DPI); the others share what is left. Floating children sit at
// their "pos" rectangle.
#include <QWidget>

#include "ui/control.h"

namespace korvath {

class CContainerUI : public QWidget, public CControlUI {
 public:
  explicit CContainerUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Container"); }

  // Adds `child` at the end (or at `index`); the container owns it.
  bool Add(CControlUI* child);
  bool AddAt(CControlUI* child, int index);
  // Removes and deletes `child`.
  bool Remove(CControlUI* child);
  void RemoveAll();
  int GetCount() const;
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(const CControlUI* child) const;

  bool SetAttribute(const QString& name, const QString& value) override;
  void ApplyScale() override;
  // Lays the children out again.
  void NeedLayout();

 protected:
  enum class Direction { Stack, Vertical, Horizontal };
  explicit CContainerUI(Direction direction, QWidget* parent);
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  virtual void DoLayout();
  bool inLayout_ = false;  // set while children are placed: their moves start no new pass

 private:
  Direction direction_;
  QMargins inset_;
  int childPadding_ = 0;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  explicit CVerticalLayoutUI(QWidget* parent = nullptr) : CContainerUI(Direction::Vertical, parent) {}
  QString GetClass() const override { return QStringLiteral("VerticalLayout"); }
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  explicit CHorizontalLayoutUI(QWidget* parent = nullptr) : CContainerUI(Direction::Horizontal, parent) {}
  QString GetClass() const override { return QStringLiteral("HorizontalLayout"); }
};

class CTabLayoutUI : public CContainerUI {
 public:
  explicit CTabLayoutUI(QWidget* parent = nullptr) : CContainerUI(parent) {}
  QString GetClass() const override { return QStringLiteral("TabLayout"); }
  // Shows page `index` and hides the others; false when there is no such page.
  bool SelectItem(int index);
  bool SelectItem(CControlUI* page);
  int GetCurSel() const { return current_; }
  bool SetAttribute(const QString& name, const QString& value) override;

 protected:
  void DoLayout() override;

 private:
  int current_ = 0;
};

}  // namespace korvath
