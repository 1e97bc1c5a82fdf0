#pragma once
// The tray icon. A left-button release and a right-button release on it
// reach the owner window as kMsgTray with kTrayLeftButtonUp or
// kTrayRightButtonUp in lParam. The menu is handed to the tray itself
// (SetContextMenu): the platform shows it, which is the only way it works
// over the StatusNotifier protocol and on Wayland, where a program cannot
// place a popup at the cursor. Without a system tray the icon does not show
// (it appears if a tray starts later); the program runs on.
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

namespace korvath {

class WindowImplBase;

class CTrayIcon {
 public:
  CTrayIcon() = default;
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  bool CreateTrayIcon(WindowImplBase* owner, const QString& iconFile, const QString& toolTip);
  void DeleteTrayIcon();
  bool IsCreated() const { return owner_ != nullptr; }
  // Whether a system tray shows the icon.
  bool IsShown() const;
  // The menu the tray shows for the icon (not owned); null for none.
  void SetContextMenu(QMenu* menu);
  QMenu* ContextMenu() const;
  void SetToolTip(const QString& toolTip);
  QString ToolTip() const;
  // The user released a mouse button on the icon.
  void UserButtonUp(bool rightButton);

 private:
  WindowImplBase* owner_ = nullptr;
  QPointer<QSystemTrayIcon> icon_;  // owned by the owner window, which may go first
};

}  // namespace korvath
