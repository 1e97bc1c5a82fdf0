#pragma once
// Menus from layouts: <Menu><MenuElement name="exit" textid="menu_exit"/>...</Menu>;
// an element with check="true" is an item with a check mark; an element
// holding elements is a submenu of them (its own name is no item).
// Choosing an item sends kMsgMenuItem to the owner window; lParam points to
// the item's name (a QString) for the time of that call.
#include <QMenu>
#include <QPoint>

namespace korvath {

class WindowImplBase;

class CMenuWnd : public QMenu {
 public:
  // Where the point is relative to the menu: combine these.
  enum Align { kAlignLeft = 2, kAlignTop = 4, kAlignRight = 8, kAlignBottom = 16 };

  explicit CMenuWnd(WindowImplBase* owner);
  // Builds the items from a layout; false when it cannot be read.
  bool Load(const QString& layout);
  // Builds and shows a menu at `point`; the menu deletes itself when it hides.
  // Returns null when the layout cannot be read.
  static CMenuWnd* Init(WindowImplBase* owner, const QString& layout, QPoint point, int alignment);
  // Shows the menu with `point` at the corner that `alignment` names.
  void Popup(QPoint point, int alignment);
  // The items' names, submenus' items included.
  QStringList ItemNames() const;
  // The item `name` (in a submenu too), or null.
  QAction* Item(const QString& name) const;
  // The user chose the item `name`; false when there is no such item.
  bool Choose(const QString& name);

 private:
  WindowImplBase* owner_;
};

}  // namespace korvath
