/*
 * Wraps one QSystemTrayIcon whose activations become tray messages sent synchronously to the owner
 * window. CreateTrayIcon must come first; until then, and after DeleteTrayIcon, the setters do
 * nothing and the getters return null or empty values.
 */
#include "ui/tray.h"

#include <QSystemTrayIcon>

#include "common/messages.h"
#include "common/trace.h"
#include "ui/resource_manager.h"
#include "ui/window.h"

namespace korvath {

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

bool CTrayIcon::CreateTrayIcon(WindowImplBase* owner, const QString& iconFile, const QString& toolTip) {
  // A repeat call first removes the previous icon, so it replaces the icon rather than adding a
  // second one.
  DeleteTrayIcon();
  if (!owner) return false;
  owner_ = owner;
  icon_ = new QSystemTrayIcon(QIcon(CResourceManager::GetInstance().ResolvePath(iconFile)), owner);
  icon_->setToolTip(toolTip);
  // With the owner as context, the connection ends when the owner is destroyed; Trigger maps to a
  // left release and Context to a right release, and other activation reasons are dropped.
  QObject::connect(icon_, &QSystemTrayIcon::activated, owner,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) UserButtonUp(false);
                     if (reason == QSystemTrayIcon::Context) UserButtonUp(true);
                   });
  // Shown even without a tray: Qt shows it once a tray appears.
  icon_->show();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) Trace("ui", "no system tray: the tray icon is not shown");
  return true;
}

void CTrayIcon::DeleteTrayIcon() {
  // The QPointer is null if the owner already deleted the icon, and deleting null does nothing.
  delete icon_.data();
  icon_ = nullptr;
  owner_ = nullptr;
}

bool CTrayIcon::IsShown() const {
  return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::SetContextMenu(QMenu* menu) {
  if (icon_) icon_->setContextMenu(menu);
}

QMenu* CTrayIcon::ContextMenu() const {
  return icon_ ? icon_->contextMenu() : nullptr;
}

void CTrayIcon::SetToolTip(const QString& toolTip) {
  if (icon_) icon_->setToolTip(toolTip);
}

QString CTrayIcon::ToolTip() const {
  return icon_ ? icon_->toolTip() : QString();
}

void CTrayIcon::UserButtonUp(bool rightButton) {
  if (owner_) owner_->SendMessage(kMsgTray, 0, rightButton ? kTrayRightButtonUp : kTrayLeftButtonUp);
}

}  // namespace korvath
