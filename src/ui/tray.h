#pragma once
// The tray icon. A left-button release and a right-button release on it
// reach the owner window as kMsgTray with kTrayLeftButtonUp or
// kTrayRightButtonUp in lParam. Without a system tray the icon simply does
// not show; the program runs on.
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
  // The user released a mouse button on the icon.
  void UserButtonUp(bool rightButton);

 private:
  WindowImplBase* owner_ = nullptr;
  QPointer<QSystemTrayIcon> icon_;  // owned by the owner window, which may go first
};

}  // namespace korvath
