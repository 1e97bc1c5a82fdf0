/*
 * Builds a QMenu from a MenuElement layout and reports the chosen item to the owner window. Load
 * rebuilds the items with a stack of open elements, turning an item into a submenu as soon as an
 * element appears inside it. Init builds a self-deleting menu and shows it through Popup.
 * ItemNames and Item walk the actions depth-first, passing over submenu entries. Choose checks a
 * name against that list before hiding the menu and sending kMsgMenuItem.
 */
#include "ui/menu.h"

#include <QFile>
#include <QXmlStreamReader>
#include <vector>

#include "common/messages.h"
#include "common/trace.h"
#include "ui/resource_manager.h"
#include "ui/window.h"

namespace korvath {

CMenuWnd::CMenuWnd(WindowImplBase* owner) : QMenu(owner), owner_(owner) {}

bool CMenuWnd::Load(const QString& layout) {
  QFile file(CResourceManager::GetInstance().ResolvePath(layout));
  if (!file.open(QIODevice::ReadOnly)) {
    Trace("ui", "menu layout missing: " + file.fileName().toStdString());
    return false;
  }
  // Submenus of an earlier load go with their items.
  qDeleteAll(findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
  // Removes all actions, so a second Load replaces the menu's contents.
  clear();
  QXmlStreamReader xml(&file);
  // The open elements: the menu holding each one's item, the item, and the
  // submenu it became once an element turned up inside it.
  struct Open {
    QMenu* menu;
    QAction* item;
    QMenu* sub;
  };
  // The bottom entry stands for the menu itself. Its submenu is this, so top-level elements land
  // here, and it is never converted or popped.
  std::vector<Open> open{{nullptr, nullptr, this}};
  while (!xml.atEnd()) {
    xml.readNext();
    // Only MenuElement tokens matter. Other elements, such as the Menu wrapper, are passed over,
    // but MenuElements nested inside them are still read.
    if (xml.name().compare(QLatin1String("MenuElement"), Qt::CaseInsensitive) != 0) continue;
    // The size test keeps the bottom entry even if end tags outnumber start tags.
    if (xml.isEndElement() && open.size() > 1) open.pop_back();
    if (!xml.isStartElement()) continue;
    Open& holder = open.back();
    // The holder's first nested element turns it into a submenu. A QMenu with the item's text and
    // name takes the item's place, the plain action is deleted with its triggered connection, and
    // the submenu's own action stands in for it.
    if (!holder.sub) {
      holder.sub = new QMenu(holder.item->text(), holder.menu);
      holder.sub->setObjectName(holder.item->objectName());
      holder.menu->insertMenu(holder.item, holder.sub);
      holder.menu->removeAction(holder.item);
      delete holder.item;
      holder.item = holder.sub->menuAction();
    }
    QMenu* into = holder.sub;
    auto attrs = xml.attributes();
    QString name = attrs.value("name").toString();
    QString textId = attrs.value("textid").toString();
    // A textid takes precedence over text, and GetText returns the id itself when no language text
    // exists.
    QString text = textId.isEmpty() ? attrs.value("text").toString() : CResourceManager::GetInstance().GetText(textId);
    QAction* action = into->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { Choose(name); });
    // Only the exact string "true" makes the item checkable.
    action->setCheckable(attrs.value("check") == QLatin1String("true"));
    // Pushed for leaf elements too, so each element's end tag pops its own entry.
    open.push_back({into, action, nullptr});
  }
  // On a parse error, the items read so far stay in the menu.
  if (xml.hasError()) {
    Trace("ui", "menu layout malformed: " + xml.errorString().toStdString());
    return false;
  }
  return true;
}

CMenuWnd* CMenuWnd::Init(WindowImplBase* owner, const QString& layout, QPoint point, int alignment) {
  auto* menu = new CMenuWnd(owner);
  if (!menu->Load(layout)) {
    delete menu;
    return nullptr;
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // A chosen item or a click elsewhere hides the menu without closing it.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  menu->Popup(point, alignment);
  return menu;
}

void CMenuWnd::Popup(QPoint point, int alignment) {
  QSize size = sizeHint();
  // Shifts the point to the menu's right or bottom edge. For example, a sizeHint 120 wide with
  // kAlignRight at x 500 opens the menu at x 380. kAlignLeft and kAlignTop leave the point as the
  // top-left corner.
  if (alignment & kAlignRight) point.rx() -= size.width();
  if (alignment & kAlignBottom) point.ry() -= size.height();
  popup(point);
}

namespace {

// Depth-first in menu order: an action with a submenu is replaced by that submenu's items, so
// submenu entries never appear.
void CollectItems(const QMenu& menu, QList<QAction*>& items) {
  for (QAction* action : menu.actions()) {
    if (action->menu())
      CollectItems(*action->menu(), items);
    else
      items << action;
  }
}

}  // namespace

QStringList CMenuWnd::ItemNames() const {
  QList<QAction*> items;
  CollectItems(*this, items);
  QStringList names;
  for (QAction* action : items) names << action->objectName();
  return names;
}

QAction* CMenuWnd::Item(const QString& name) const {
  QList<QAction*> items;
  CollectItems(*this, items);
  // With duplicate names, the first item in depth-first order is returned.
  for (QAction* action : items)
    if (action->objectName() == name) return action;
  return nullptr;
}

bool CMenuWnd::Choose(const QString& name) {
  // Submenu names and unknown names are refused, since ItemNames lists only leaf items.
  if (!ItemNames().contains(name)) return false;
  hide();
  if (owner_) {
    // The copy lives until SendMessage returns, and lParam points to it only for that call.
    QString chosen = name;
    owner_->SendMessage(kMsgMenuItem, 0, reinterpret_cast<intptr_t>(&chosen));
  }
  return true;
}

}  // namespace korvath
