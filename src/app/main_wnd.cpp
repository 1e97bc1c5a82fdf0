#include "app/main_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "app/device_option.h"
#include "common/trace.h"
#include "controls/device_picture.h"
#include "devices/device_base.h"
#include "devices/device_classes.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

constexpr const char* kTitle = "Tarnwell Korvath Q7 Interface";
constexpr const char* kIcon = "image/logo.svg";

void TraceUi(const QString& line) { Trace("app", line.toStdString()); }

}  // namespace

CMainWnd::CMainWnd() { setWindowFlag(Qt::FramelessWindowHint); }

CMainWnd::~CMainWnd() { StopWorkers(); }

CControlUI* CMainWnd::CreateControl(const QString& className) {
  // Element names of the program's own classes, compared without case. The
  // feature classes answer here as they are built.
  if (className.compare("SelectPanel", Qt::CaseInsensitive) == 0) return new CSelectPanelUI;
  if (className.compare("DeviceKeyButton", Qt::CaseInsensitive) == 0) return new CDeviceKeyButtonUI;
  if (CMorvanixUSBDevice* device = CreateDeviceObject(className)) return device;
  return nullptr;
}

bool CMainWnd::WatcherLink::Send(MessageId message, uintptr_t wParam, intptr_t lParam, std::stop_token stop) {
  return window_.SendMessageFromWorker(message, wParam, lParam, [stop] { return stop.stop_requested(); });
}

void CMainWnd::WatcherLink::Post(MessageId message, uintptr_t wParam, intptr_t lParam) {
  window_.PostMessage(message, wParam, lParam);
}

void CMainWnd::InitWindow() {
  TraceUi("InitWindow");
  closeBtn_ = FindControl("closebtn");
  maxBtn_ = FindControl("maxbtn");
  restoreBtn_ = FindControl("restorebtn");
  minBtn_ = FindControl("minbtn");
  skinBtn_ = FindControl("skinbtn");
  gameModeBtn_ = FindControl("gamemodebtn");
  cloudBtn_ = FindControl("cloudbtn");
  smartEyesBtn_ = FindControl("smarteyesbtn");
  setBtn_ = FindControl("setbtn");
  SetIcon(kIcon);
  tray_.CreateTrayIcon(this, kIcon, kTitle);
}

void CMainWnd::OnWindowInit() {
  // The watch list, then the mouse and keyboard panels, hidden, so that they
  // hold strip positions 0 and 1 whatever arrives first.
  watcher_ = std::make_unique<DeviceWatcher>(watcherLink_, watcherOptions_);
  strip_ = std::make_unique<DeviceStrip>(*this, [this](int index) {
    return watcher_ ? watcher_->Entry(index) : InterfaceTable()[static_cast<size_t>(index)];
  });
  strip_->BuildInitialPanels();
  if (!connectedCounter_) connectedCounter_ = [this] { return strip_ ? strip_->ConnectedCount() : 0; };
  // The window stays hidden until the first device scan or the tray brings it up.
  hide();
  watcher_->Start();
  GetManager().SetTimer(GetRoot(), kTimerLayout, 100);
}

void CMainWnd::StopWorkers() {
  if (watcher_ && !watcher_->Stop()) TraceUi("所有对象处于非激发状态，超时\n0");
  if (strip_) strip_->StopWorkers();
}

void CMainWnd::SetDevicesActive(bool active) {
  if (!strip_) return;
  for (const auto* list : {&strip_->Mice(), &strip_->MousePads(), &strip_->Keyboards()})
    for (CMorvanixUSBDevice* device : *list) device->SetWindowActive(active ? 1 : 0);
}

void CMainWnd::SetPowerPollingSuspended(bool suspended) {
  if (!strip_) return;
  for (const auto* list : {&strip_->Mice(), &strip_->Keyboards()})
    for (CMorvanixUSBDevice* device : *list)
      if (device->GetShowsPower()) device->SetPowerPollingSuspended(suspended);
}

void CMainWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != notify::kTimer)
    TraceUi(msg.sType + " " + (msg.pSender ? msg.pSender->GetName() : QString()));
  if (msg.sType == notify::kWindowInit) {
    OnWindowInit();
  } else if (msg.sType == notify::kTimer) {
    if (auto* entry = dynamic_cast<CDeviceOptionUI*>(msg.pSender))
      entry->OnTimer(static_cast<unsigned>(msg.wParam));
    else
      OnTimer(static_cast<unsigned>(msg.wParam), msg.pSender);
  } else if (msg.sType == notify::kClick) {
    OnClick(msg.pSender);
  }
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnTimer(unsigned id, CControlUI* sender) {
  switch (id) {
    case kTimerLayout:
      GetManager().KillTimer(sender, id);
      LayoutPass();
      GetManager().NeedUpdate();
      break;
    case kTimerRepeat:
      GetManager().SetTimer(sender, id, 5000);
      break;
    case kTimerTrayMenu:
      GetManager().KillTimer(sender, id);
      ShowTrayMenu();
      break;
    default:
      break;
  }
}

void CMainWnd::OnClick(CControlUI* sender) {
  if (!sender) return;
  const QString name = sender->GetName();
  if (name == "closebtn") {
    CloseSecondaryWindows();
    hide();
    SetPowerPollingSuspended(true);
  } else if (name == "nodevice_ok_btn") {
    hide();
  } else if (name == "minbtn") {
    showMinimized();
  } else if (name == "maxbtn") {
    showMaximized();
  } else if (name == "restorebtn") {
    showNormal();
  }
}

intptr_t CMainWnd::HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  handled = true;
  if (message == NamedMessage(msgname::kGamingDevice)) {
    TraceUi(QString("Gaming device %1 %2").arg(wParam).arg(lParam));
    BringToFront();
    return 0;
  }
  switch (message) {
    case kMsgActivate:
      SetDevicesActive(wParam != 0);
      return 0;
    case kMsgMouseLeave:
    case kMsgMouseHover:
      TraceUi(message == kMsgMouseLeave ? "mouse leave" : "mouse hover");
      SetDevicesActive(message == kMsgMouseHover);
      return 0;
    // Device messages are handled even while suspended: dropping an arrival
    // or removal would leave the strip out of step with the devices.
    case kMsgDeviceArrival:
      if (strip_) strip_->DeviceArrived(static_cast<int>(wParam));
      BringToFront();
      return 0;
    case kMsgDeviceRemoval:
      if (strip_) strip_->DeviceRemoved(static_cast<int>(wParam));
      UpdateNoDeviceLink();
      return 0;
    case kMsgDevicePresence:
      if (strip_) strip_->OnPresenceReport(static_cast<int>(wParam), lParam != 0);
      return 0;
    case kMsgDestroy:
      TraceUi("退出测试");
      StopWorkers();
      if (onDestroy_) onDestroy_();
      QApplication::quit();
      return 0;
    case kMsgClose:
      // The system asked to close the window: it goes to the tray like the
      // close button; the program ends only from the tray menu.
      CloseSecondaryWindows();
      hide();
      return 0;
    case kMsgPowerBroadcast:
      if (wParam == kPowerResume) awake_ = true;
      if (wParam == kPowerSuspend) awake_ = false;
      return 0;
    default:
      break;
  }
  if (!awake_) return 0;
  switch (message) {
    case kMsgTray:
      if (lParam == kTrayLeftButtonUp) ToggleFromTray();
      if (lParam == kTrayRightButtonUp) GetManager().SetTimer(GetRoot(), kTimerTrayMenu, 10);
      return 0;
    case kMsgMenuItem: {
      const QString* item = reinterpret_cast<const QString*>(lParam);
      if (item && *item == "exit") Exit();
      return 0;
    }
    case kMsgDisplayChange:
      TraceUi("显示器分辨率发生变化");
      LayoutPass();
      return 0;
    default:
      break;
  }
  handled = false;
  return 0;
}

int CMainWnd::DpiForMonitor(QSize monitor) {
  return monitor.width() > 1500 && monitor.height() > 960 ? 144 : 96;
}

void CMainWnd::LayoutPass() {
  const bool wasShown = isVisible() && !isMinimized();
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QSize monitor = screen ? screen->geometry().size() : QSize(1024, 768);
  dpi_ = DpiForMonitor(monitor);
  GetManager().SetDPI(dpi_);
  resize(static_cast<int>(1000 * GetManager().GetScale()), static_cast<int>(640 * GetManager().GetScale()));
  CenterWindow();
  if (wasShown)
    ShowWindow(true);
  else
    hide();
}

void CMainWnd::UpdateNoDeviceLink() {
  CControlUI* panel = FindControl("No_device_Link");
  if (!panel) return;
  int connected = connectedCounter_ ? connectedCounter_() : 0;
  panel->SetVisible(connected == 0);
}

void CMainWnd::BringToFront() {
  UpdateNoDeviceLink();
  SetPowerPollingSuspended(false);
  if (isMinimized()) showNormal();
  ShowWindow(true);
  // The flash to the top: stay above other windows for a moment, then not.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  QThread::msleep(10);
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  raise();
  activateWindow();
}

void CMainWnd::ToggleFromTray() {
  UpdateNoDeviceLink();
  CloseSecondaryWindows();
  if (isVisible() && !isMinimized()) {
    hide();
    SetPowerPollingSuspended(true);
    return;
  }
  LayoutPass();
  BringToFront();
  GetManager().NeedUpdate();
}

std::pair<QPoint, int> CMainWnd::TrayMenuPlacement(QPoint cursor, QRect taskbar) {
  using A = CMenuWnd::Align;
  if (taskbar.isValid() && !taskbar.isEmpty()) {
    const bool atOrigin = taskbar.left() == 0 && taskbar.top() == 0;
    if (atOrigin && taskbar.width() > taskbar.height())
      return {{cursor.x(), taskbar.height() + 1}, A::kAlignTop | A::kAlignRight};
    if (atOrigin && taskbar.height() > taskbar.width())
      return {{taskbar.width() + 1, cursor.y()}, A::kAlignLeft | A::kAlignBottom};
    if (taskbar.left() == 0 && taskbar.top() > 0)
      return {{cursor.x(), taskbar.top() - 20}, A::kAlignRight | A::kAlignBottom};
    if (taskbar.left() >= 1 && taskbar.top() == 0)
      return {{taskbar.left() - 1, cursor.y()}, A::kAlignRight | A::kAlignBottom};
  }
  return {cursor, A::kAlignLeft | A::kAlignTop};
}

void CMainWnd::ShowTrayMenu() {
  if (trayMenu_) trayMenu_->close();
  // There is no taskbar window to ask on this platform: the menu opens at
  // the cursor and the window system keeps it on screen.
  auto [point, align] = TrayMenuPlacement(QCursor::pos(), QRect());
  trayMenu_ = CMenuWnd::Init(this, "menu.xml", point, align);
}

void CMainWnd::CloseSecondaryWindows() {
  // The settings, about, palette and audio-light windows close here as they are built.
}

void CMainWnd::Exit() {
  if (exiting_) return;
  exiting_ = true;
  CloseSecondaryWindows();
  tray_.DeleteTrayIcon();
  hide();
  SendMessage(kMsgDestroy);
}

void CMainWnd::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  WindowImplBase::closeEvent(event);
}

}  // namespace korvath
