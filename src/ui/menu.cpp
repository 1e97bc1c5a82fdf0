#include "ui/menu.h"

#include <QFile>
#include <QXmlStreamReader>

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
  clear();
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name().compare(QLatin1String("MenuElement"), Qt::CaseInsensitive) != 0)
      continue;
    auto attrs = xml.attributes();
    QString name = attrs.value("name").toString();
    QString textId = attrs.value("textid").toString();
    QString text = textId.isEmpty() ? attrs.value("text").toString() : CResourceManager::GetInstance().GetText(textId);
    QAction* action = addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { Choose(name); });
    action->setCheckable(attrs.value("check") == QLatin1String("true"));
  }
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
  menu->Popup(point, alignment);
  return menu;
}

void CMenuWnd::Popup(QPoint point, int alignment) {
  QSize size = sizeHint();
  if (alignment & kAlignRight) point.rx() -= size.width();
  if (alignment & kAlignBottom) point.ry() -= size.height();
  popup(point);
}

QStringList CMenuWnd::ItemNames() const {
  QStringList names;
  for (QAction* action : actions()) names << action->objectName();
  return names;
}

QAction* CMenuWnd::Item(const QString& name) const {
  for (QAction* action : actions())
    if (action->objectName() == name) return action;
  return nullptr;
}

bool CMenuWnd::Choose(const QString& name) {
  if (!ItemNames().contains(name)) return false;
  hide();
  if (owner_) {
    QString chosen = name;
    owner_->SendMessage(kMsgMenuItem, 0, reinterpret_cast<intptr_t>(&chosen));
  }
  return true;
}

}  // namespace korvath
