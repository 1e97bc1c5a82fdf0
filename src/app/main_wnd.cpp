#include "app/main_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLocale>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QWindow>
#include <cstring>
#include <filesystem>

#include "app/autostart.h"
#include "app/device_option.h"
#include "app/settings_launcher.h"
#include "common/paths.h"
#include "common/trace.h"
#include "controls/custom_controls.h"
#include "controls/device_picture.h"
#include "controls/power_panel.h"
#include "devices/catalogue.h"
#include "devices/pages/device_classes.h"
#include "devices/pages/device_page.h"
#include "devices/pages/key_set_panel.h"
#include "devices/pages/keyboard_page.h"
#include "input/in_window_input_backend.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/panel_handlers.h"
#include "panels/profile_control.h"
#include "panels/shoot_control.h"
#include "profiles/file_notice.h"
#include "profiles/json_store.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"
#include "windows/about_wnd.h"
#include "windows/set_wnd.h"
#include "windows/color_select_wnd.h"
#include "windows/msg_wnd.h"
#include "windows/music_wnd.h"
#include "windows/skin_frame.h"

namespace korvath {
namespace {

constexpr const char* kTitle = "Tarnwell Korvath Q7 Interface";
constexpr const char* kIcon = "image/logo.svg";
// The keyboard's effect that follows the sound korvath-audio hears.
constexpr int kSoundReactiveEffect = 29;

void TraceUi(const QString& line) { Trace("app", line.toStdString()); }

}  // namespace

CMainWnd::CMainWnd() {
  setWindowFlag(Qt::FramelessWindowHint);
  // Keys captured for the key panel go to the selected device's panel.
  SetKeyCaptureReceiver([this](const input::KeyboardEventRecord& record) {
    CKeySetHandler::OnCapturedKey(record, strip_ ? strip_->SelectedDevice() : nullptr);
  });
}

CMainWnd::~CMainWnd() {
  SetFileNoticeSink({});
  // A recorder we started is asked to end (bounded wait).
  audioLauncher_.reset();
  StopWorkers();
  // The keyboard is given back before anything else goes; the panels that
  // would hear of it are going too.
  hook_.reset();
}

input::CDeviceHook& CMainWnd::DeviceHook() {
  if (!hook_) hook_ = std::make_unique<input::CDeviceHook>(input::MakeInputBackend());
  return *hook_;
}

void CMainWnd::SetInputBackend(std::unique_ptr<input::IInputBackend> backend) {
  hook_ = std::make_unique<input::CDeviceHook>(std::move(backend));
}

int CMainWnd::InstallHooks(uint32_t mode) {
  // The hook's messages come to this window, synchronously: the record a
  // message points at lives while it is handled.
  return DeviceHook().SetHooks(
      mode,
      [this](MessageId message, uintptr_t wParam, intptr_t lParam) {
        return SendMessage(message, wParam, lParam);
      },
      true, true);
}

void CMainWnd::EndHooks() {
  if (!hook_ || (!hook_->KeyboardInstalled() && !hook_->CompanionInstalled())) return;
  TraceUi("input hooks removed by the window");
  hook_->RemoveHooks();
  for (const auto& observer : hooksEnded_) observer();
}

bool CMainWnd::OnHookMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  using namespace msgname;
  if (message == NamedMessage(kHookKeySingleKey)) {
    if (keyCaptureReceiver_ && lParam)
      keyCaptureReceiver_(*reinterpret_cast<const input::KeyboardEventRecord*>(lParam));
    return true;
  }
  for (std::string_view name :
       {kHookKeyKbMacro, kHookKeyKbMacroSingle, kHookKeyKbMacroPrevious, kHookKeyKbMacroLater,
        kHookKeyMsMacro, kHookKeyMsMacroSingle, kHookKeyMsMacroPrevious, kHookKeyMsMacroLater})
    if (message == NamedMessage(name)) {
      if (recordingReceiver_ && lParam) recordingReceiver_(message, wParam, lParam);
      return true;
    }
  // The hit-key mode is never asked for; its message is let go.
  return message == NamedMessage(kHookKeyHitKey);
}

CControlUI* CMainWnd::CreateControl(const QString& className) {
  // Element names of the program's own classes, compared without case. The
  // feature classes answer here as they are built.
  if (className.compare("SelectPanel", Qt::CaseInsensitive) == 0) return new CSelectPanelUI;
  if (className.compare("DeviceKeyButton", Qt::CaseInsensitive) == 0) return new CDeviceKeyButtonUI;
  if (className.compare("LightControl", Qt::CaseInsensitive) == 0) return new CLightControlUI;
  if (className.compare("CMpDevicePowerUI", Qt::CaseInsensitive) == 0) return new CMpDevicePowerUI;
  if (className.compare("CMacroControlUI", Qt::CaseInsensitive) == 0) return new CMacroControlUI;
  if (CMorvanixUSBDevice* device = CreateDeviceObject(className)) return device;
  if (className.compare("KeySetControl", Qt::CaseInsensitive) == 0 ||
      className.compare("CKeySetControlUI", Qt::CaseInsensitive) == 0)
    return new CKeySetControlUI;
  if (className.compare("ShootControl", Qt::CaseInsensitive) == 0 ||
      className.compare("CShootControlUI", Qt::CaseInsensitive) == 0)
    return new CShootControlUI;
  if (CControlUI* control = CreateCustomControl(className)) return control;
  if (className.compare("DeviceProfile", Qt::CaseInsensitive) == 0 ||
      className.compare("CDeviceProfileUI", Qt::CaseInsensitive) == 0)
    return new CDeviceProfileUI;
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
  // One menu for the life of the window, handed to the tray: the platform
  // shows it (StatusNotifier menus, Wayland), with the autostart entry's
  // state read as it opens.
  trayMenu_ = new CMenuWnd(this);
  trayMenu_->Load("menu.xml");
  tray_.SetContextMenu(trayMenu_);
  connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
    if (QAction* item = trayMenu_->Item("autostart")) item->setChecked(IsAutostartOn());
  });
  if (!trayPresent_) trayPresent_ = [this] { return tray_.IsShown(); };
  ObserverImpl::GetInstance().AddReceiver(this);
}

void CMainWnd::OnWindowInit() {
  // Problems with the user's files reach the page, from whatever thread saves.
  QPointer<CMainWnd> self(this);
  SetFileNoticeSink([self](const FileNotice& notice) {
    const QString text = QString::fromStdString(DescribeFileNotice(notice));
    QMetaObject::invokeMethod(
        qApp, [self, text] { if (self) self->ShowFileNotice(text); }, Qt::QueuedConnection);
  });
  // Saves that a killed program left half-done: only this instance runs now.
  RemoveStaleTempFiles(UserRootFolder());
  RemoveStaleTempFiles(UserConfigDir());
  // The background the user chose last time (told when main.ini was unusable).
  ApplySkinNotice(FindControl("root"), StartupSkinNotice(SkinRecordFile::ForUser()));
  // Other programs learn that this one controls the device lighting.
  dbus_ = std::make_unique<CDbusService>(*this, QDBusConnection::sessionBus(), dbusNames_);
  if (!dbus_->Start()) TraceUi("session bus service not available: " + dbus_->Error());
  dbus_->AnnounceLightControl(pcLighting_);
  // The audio-light settings, read before the audio-recording program is
  // greeted: their colour reaches it when it is on the bus (now, and again
  // whenever it appears).
  if (!audioFile_) audioFile_ = AudioStyleFile::ForUser();
  audioDocument_ = audioFile_->Load();
  audioRecord_ = ReadAudioStyleRecord(audioDocument_);
  SendAudioStyleColour();
  // The audio-recording program is greeted whenever it comes onto the bus.
  audioLink_ = std::make_unique<CAudioRecordLink>(*dbus_, QDBusConnection::sessionBus(), dbusNames_.audioRecord,
                                                  [this] {
                                                    ShowAudioNotice(QString());
                                                    SendAudioStyleColour();
                                                  });
  audioLauncher_ = std::make_unique<CAudioRecorderLauncher>(
      dbusNames_.audioRecord, [this] { return dbus_ && dbus_->IsAudioRecordPresent(); },
      [this](const QString& textId, const QString& detail) {
        TraceUi("sound-reactive lighting: " + textId + " " + detail);
        ShowAudioNotice(textId);
      });
  audioLink_->Start();
  // The stored language, or on the first start the system's.
  std::vector<std::string> systemLanguages;
  for (const QString& name : QLocale::system().uiLanguages()) systemLanguages.push_back(name.toStdString());
  systemLanguages.push_back(QLocale::system().name().toStdString());
  ApplyLanguage(language_.StartIndex(systemLanguages));
  // Suspend and resume arrive like the power broadcasts.
  sleep_ = std::make_unique<CSleepMonitor>([this] { SendMessage(kMsgPowerBroadcast, kPowerSuspend, 0); },
                                           [this] { SendMessage(kMsgPowerBroadcast, kPowerResume, 0); });
  sleep_->Start();
  // The window's screen (the native window is made here so its screen can
  // be followed): the display-change messages come from it.
  winId();
  WatchWindowHandle();
  // The watch list, then the mouse and keyboard panels, hidden, so that they
  // hold strip positions 0 and 1 whatever arrives first.
  if (watcherOptions_.interfaces.empty())
    watcherOptions_.interfaces.assign(InterfaceTable().begin(), InterfaceTable().end());
  watcher_ = std::make_unique<DeviceWatcher>(watcherLink_, watcherOptions_);
  strip_ = std::make_unique<DeviceStrip>(*this, [this](int index) {
    return watcher_ ? watcher_->Entry(index) : InterfaceTable()[static_cast<size_t>(index)];
  });
  strip_->BuildInitialPanels();
  // The first keyboard in the sound-reactive effect needs the recorder,
  // whatever put it there (the panel, a profile, its own button).
  if (!strip_->Keyboards().empty())
    if (auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip_->Keyboards().front()))
      keyboard->SetSoundReactiveObserver([this](bool soundReactive) {
        // After the handler that changed the effect has run.
        QMetaObject::invokeMethod(
            this, [this, soundReactive] { OnSoundReactiveEffect(soundReactive); }, Qt::QueuedConnection);
      });
  // The selected device's page goes: a key capture or recording of it ends
  // (the idle flag is clear while one runs or a key change is unsaved). A
  // capture with nothing changed yet ends too: the page's edit that would
  // have ended it is gone with the page.
  strip_->SetOnHideSelected([this] {
    CloseSecondaryWindows();
    EndHooks();
    if (!idle_) SetEditState(true, true);
  });
  if (!connectedCounter_) connectedCounter_ = [this] { return strip_ ? strip_->ConnectedCount() : 0; };
  // Recording reaches the selected device's macro editor; a recording the
  // window ends (hidden, exiting) is saved.
  if (!recordingReceiver_)
    recordingReceiver_ = [this](MessageId message, uintptr_t wParam, intptr_t lParam) {
      CMacroHandler::OnRecordingMessage(strip_ ? strip_->SelectedDevice() : nullptr, message, wParam, lParam);
    };
  AddHooksEndedObserver([this] { CMacroHandler::OnHooksEnded(strip_ ? strip_->SelectedDevice() : nullptr); });
  // The window stays hidden until the first device scan or the tray brings it up.
  hide();
  FeedLightSync();
  watcher_->Start();
  lightSync_.Start();
  GetManager().SetTimer(GetRoot(), kTimerLayout, 100);
}

void CMainWnd::FeedLightSync() {
  if (!strip_) return;
  for (CMorvanixUSBDevice* device : strip_->AllDevices()) {
    SyncClass cls;
    if (SyncClassForKind(device->GetKindCode(), &cls)) lightSync_.AddDevice(cls, &device->Core());
  }
}

void CMainWnd::StopWorkers() {
  if (watcher_ && !watcher_->Stop()) TraceUi("所有对象处于非激发状态，超时\n0");
  if (!lightSync_.Stop()) TraceUi("所有对象处于非激发状态，超时\n8");
  if (strip_) strip_->StopWorkers();
}

void CMainWnd::HandPcLightingToDevices(bool on) {
  if (!strip_) return;
  // Every device's stream, headsets included: handed away means silent.
  for (const auto* list : {&strip_->Mice(), &strip_->MousePads(), &strip_->Keyboards(), &strip_->Headsets()})
    for (CMorvanixUSBDevice* device : *list) device->SetPcLighting(on ? 1 : 0);
}

void CMainWnd::SetPcLightingFlag(bool on) {
  pcLighting_ = on;
  if (CControlUI* status = FindControl("control_light_status"))
    status->SetTextId(on ? "light_control_on" : "light_control_off");
  HandPcLightingToDevices(on);
}

void CMainWnd::ApplyLanguage(int index) {
  if (language_.Apply(index, GetManager()) == CLanguage::ApplyResult::kUnchanged) return;
  // The title, the tray's tooltip and its menu follow the language.
  CResourceManager& resources = CResourceManager::GetInstance();
  const QString title = resources.HasText("main_title") ? resources.GetText("main_title") : QString(kTitle);
  setWindowTitle(title);
  tray_.SetToolTip(title);
  if (trayMenu_) trayMenu_->Load("menu.xml");
  if (CControlUI* panel = FindControl("No_device_Link"); panel && panel->IsVisible()) ShowAccessProblem();
  // The device pages show their texts again (names, lists), and so do the
  // open secondary windows.
  if (strip_)
    for (CMorvanixUSBDevice* device : strip_->AllDevices()) device->RefreshPanel();
  CSecondaryWnd::ReloadAllOpen();
  GetManager().NeedUpdate();
  if (GetRoot())
    if (auto* root = dynamic_cast<CContainerUI*>(GetRoot())) root->NeedLayout();
}

void CMainWnd::SetEditState(bool lockSelection, bool idle) {
  CMorvanixUSBDevice* device = strip_ ? strip_->SelectedDevice() : nullptr;
  if (lockSelection) {
    if (CControlUI* devices = FindControl("device_select_layout")) devices->SetEnabled(idle);
    if (device)
      if (CControlUI* profile = CPaintManagerUI::FindSubControlByName(device, "DeviceProfileItem"))
        profile->SetEnabled(idle);
  }
  if (IKeySetPanel* keys = FindKeySetPanel(device)) keys->SetKeyButtonsEnabled(!idle);
  idle_ = idle;
}

void CMainWnd::ShowFileNotice(const QString& text) {
  fileNotices_.append(text);
  TraceUi("file notice: " + text);
  if (CControlUI* notice = FindControl("file_notice")) {
    notice->SetText(text);
    notice->SetVisible(true);
  }
}

void CMainWnd::OpenSkinFrame() {
  if (skinFrame_) skinFrame_->close();
  skinFrame_ = CSkinFrame::Open(this, skinBtn_, GetManager().GetDPI());
}

CSkinFrame* CMainWnd::GetSkinFrame() const { return skinFrame_; }

void CMainWnd::Receive(SkinChangedParam param) { ApplySkinNotice(FindControl("root"), param); }

void CMainWnd::OnUpdateStatus(uint32_t, int32_t) {
  // Progress reports of an outside updater are addressed to a row in
  // transfer; nothing downloads on Linux, so the settings window never has
  // one and the report has nowhere to go.
}

void CMainWnd::OnLightControlRequest(bool pcControls) {
  SendMessage(NamedMessage(msgname::kGuid3LightControlRequest), 1, pcControls ? 1 : 0);
}

void CMainWnd::OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam) {
  SendMessage(game, wParam, lParam);
}

std::string CMainWnd::CheckGameArguments(uint32_t wParam, int32_t lParam) {
  switch (gameLighting_.Check(wParam, lParam)) {
    case CGameLighting::Result::kBadAction:
      return "wParam must be 0, 1 or 2";
    case CGameLighting::Result::kBadMode:
      return "lParam names no effect of the selected device";
    default:
      return {};
  }
}

void CMainWnd::OnCopyData(uint32_t identifier, const std::vector<uint8_t>& data) {
  // Sound frames and parameter blocks go to the first keyboard in the list.
  CMorvanixKeyboardDevice* keyboard =
      strip_ && !strip_->Keyboards().empty() ? dynamic_cast<CMorvanixKeyboardDevice*>(strip_->Keyboards().front())
                                             : nullptr;
  std::unique_ptr<CKeyboardAudioInput> input;
  if (keyboard) input = std::make_unique<CKeyboardAudioInput>(*keyboard);
  soundFrames_.OnCopyData(identifier, data.data(), data.size(), input.get());
}

CAudioRecorderLauncher::Outcome CMainWnd::EnsureAudioRecorder() {
  if (!audioLauncher_) return CAudioRecorderLauncher::Outcome::kCannotStart;
  return audioLauncher_->EnsureRunning();
}

void CMainWnd::OnKeyboardEffectChosen() {
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip_ ? strip_->SelectedDevice() : nullptr);
  if (keyboard) OnSoundReactiveEffect(keyboard->Core().GetLightRecord().mode == kSoundReactiveEffect);
}

void CMainWnd::OnSoundReactiveEffect(bool soundReactive) {
  // The sound-reactive effect needs the audio-recording program; another
  // effect lets it stop streaming (it hears nothing then) and takes the
  // recorder's notice away; this one starts it again.
  if (!soundReactive) ShowAudioNotice(QString());
  const bool present = dbus_ && dbus_->IsAudioRecordPresent();
  if (soundReactive && !present) {
    EnsureAudioRecorder();
  } else if (present) {
    dbus_->SendAudioLightCommand(soundReactive ? kAudioCommandStart : kAudioCommandStop);
  }
}

void CMainWnd::ShowAudioNotice(const QString& textId) {
  if (!strip_) return;
  for (CMorvanixUSBDevice* keyboard : strip_->Keyboards())
    if (auto* panel = dynamic_cast<CLightControlUI*>(keyboard->GetLightPanel())) panel->ShowAudioNotice(textId);
}

IGameLightingDevice* CMainWnd::SelectedDevice() {
  CMorvanixUSBDevice* device = strip_ ? strip_->SelectedDevice() : nullptr;
  if (!device) return nullptr;
  std::unique_ptr<DeviceGameLight>& view = gameLights_[device];
  if (!view) {
    const QSize screen = this->screen() ? this->screen()->geometry().size() : QSize(1920, 1080);
    view = std::make_unique<DeviceGameLight>(*device, screen.width(), screen.height());
  }
  return view.get();
}

void CMainWnd::StartRestoreTimer(unsigned id, unsigned milliseconds) {
  GetManager().SetTimer(GetRoot(), id, milliseconds);
}

void CMainWnd::SetDevicesActive(bool active) {
  if (!strip_) return;
  for (const auto* list : {&strip_->Mice(), &strip_->MousePads(), &strip_->Keyboards()})
    for (CMorvanixUSBDevice* device : *list) device->SetWindowActive(active ? 1 : 0);
}

void CMainWnd::SetPowerPollingSuspended(bool suspended) {
  if (!strip_) return;
  // Every device whose power is polled, the pad and headset too: a hidden
  // window polls nothing.
  for (CMorvanixUSBDevice* device : strip_->AllDevices())
    if (device->ReportsPower()) device->SetPowerPollingSuspended(suspended);
  strip_->UpdatePowerPolling();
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
  } else if (msg.sType == notify::kSelectChanged) {
    OnFeatureTab(msg.pSender);
  }
  // The feature panels' handlers act on the selected device; see panels/panel_handlers.h.
  if (strip_) DispatchToPanels(msg, strip_->SelectedDevice());
  if (strip_ && msg.sType == notify::kItemSelect && msg.pSender &&
      (msg.pSender->GetName() == QLatin1String("light_combo_modeSelect") ||
       msg.pSender->GetName() == QLatin1String("light_combo_audiomodeSelect")))
    OnKeyboardEffectChosen();
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnFeatureTab(CControlUI* sender) {
  // Feature tabs 1 to 8 in this order; the tab's number is the function
  // mode its page asks of the device the tab belongs to.
  static const char* const kTabs[] = {"deng_Op_tab",       "key_Op_tab",   "macro_Op_tab",     "system_Op_tab",
                                      "cursor_Op_tab",     "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
  auto* option = dynamic_cast<COptionUI*>(sender);
  if (!option || !option->IsSelected()) return;
  for (int t = 0; t < 8; ++t) {
    if (sender->GetName() != kTabs[t]) continue;
    for (CControlUI* c = sender->GetParent(); c; c = c->GetParent())
      if (auto* device = dynamic_cast<CMorvanixUSBDevice*>(c)) {
        device->SetFunctionMode(t + 1);
        return;
      }
    return;
  }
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
    case CGameLighting::kTimerRestore:
      GetManager().KillTimer(sender, id);
      gameLighting_.OnRestoreTimer();
      break;
    default:
      break;
  }
}

void CMainWnd::OnClick(CControlUI* sender) {
  if (!sender) return;
  const QString name = sender->GetName();
  if (name == "closebtn") {
    CloseToTray();
  } else if (name == "file_notice") {
    sender->SetVisible(false);  // read: dismissed
  } else if (name == "control_light_status") {
    SetPcLightingFlag(!pcLighting_);
    if (dbus_) dbus_->AnnounceLightControl(pcLighting_);
  } else if (name == "nodevice_ok_btn") {
    hide();
  } else if (name == "minbtn") {
    showMinimized();
  } else if (name == "maxbtn") {
    showMaximized();
  } else if (name == "restorebtn") {
    showNormal();
  } else if (name == "skinbtn") {
    OpenSkinFrame();
  } else if (name == "setbtn") {
    OpenSettingsWindow(true);
  } else if (name == "music_setting_btn") {
    OpenAudioLightSettings();
  } else if (name.startsWith(QLatin1String("windowdeviceset_"))) {
    bool ok = false;
    const int n = name.mid(16).toInt(&ok);
    if (ok) OpenSystemSettingsFor(n);
  }
}

intptr_t CMainWnd::HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  handled = true;
  // Device and lifecycle messages are handled even while suspended: dropping
  // an arrival or removal would leave the strip out of step with the devices.
  if (OnDeviceMessage(message, wParam, lParam) || OnLifecycleMessage(message, wParam, lParam)) return 0;
  // The light-control request is taken even while suspended: the program
  // that asked for the lighting must have it at resume.
  if (message == NamedMessage(msgname::kGuid3LightControlRequest)) {
    OnPeerMessage(message, wParam, lParam);
    return 0;
  }
  if (!awake_) return 0;
  if (OnPeerMessage(message, wParam, lParam) || OnWindowMessage(message, wParam, lParam) ||
      OnHookMessage(message, wParam, lParam))
    return 0;
  handled = false;
  return 0;
}

bool CMainWnd::OnDeviceMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  if (message == NamedMessage(msgname::kGamingDevice)) {
    TraceUi(QString("Gaming device %1 %2").arg(wParam).arg(lParam));
    // lParam 0: the watcher's first scan is done; 1: a second start. Started
    // in the tray, only a second start brings the window up.
    if (startHidden_ && lParam == 0) {
      UpdateNoDeviceLink();
      return true;
    }
    startHidden_ = false;
    BringToFront();
    return true;
  }
  switch (message) {
    case kMsgDeviceArrival:
      if (strip_) strip_->DeviceArrived(static_cast<int>(wParam));
      FeedLightSync();  // a pad or headset may have got its page just now
      // Started in the tray: found devices wait there for the user.
      if (startHidden_)
        UpdateNoDeviceLink();
      else
        BringToFront();
      return true;
    case kMsgDeviceRemoval:
      if (strip_) strip_->DeviceRemoved(static_cast<int>(wParam));
      UpdateNoDeviceLink();
      return true;
    case kMsgDevicePresence:
      if (strip_) strip_->OnPresenceReport(static_cast<int>(wParam), lParam != 0);
      return true;
    default:
      return false;
  }
}

bool CMainWnd::OnLifecycleMessage(MessageId message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgActivate:
      SetDevicesActive(wParam != 0);
      return true;
    case kMsgMouseLeave:
    case kMsgMouseHover:
      TraceUi(message == kMsgMouseLeave ? "mouse leave" : "mouse hover");
      SetDevicesActive(message == kMsgMouseHover);
      return true;
    case kMsgDestroy:
      TraceUi("退出测试");
      EndHooks();
      StopWorkers();
      // The audio-recording program lets go of its sound-reactive lighting.
      if (dbus_ && dbus_->IsAudioRecordPresent())
        for (uint32_t command : {2u, 4u, 5u}) dbus_->SendAudioLightCommand(command);
      sleep_.reset();
      if (onDestroy_) onDestroy_();
      QApplication::quit();
      return true;
    case kMsgClose:
      // The system asked to close the window: like the close button.
      CloseToTray();
      return true;
    case kMsgPowerBroadcast:
      if (wParam == kPowerResume) {
        awake_ = true;
        HandPcLightingToDevices(pcLighting_);
      } else if (wParam == kPowerSuspend) {
        awake_ = false;
        HandPcLightingToDevices(false);
      }
      return true;
    default:
      return false;
  }
}

bool CMainWnd::OnPeerMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  if (message == NamedMessage(msgname::kGuid3LightControlRequest)) {
    // Another program takes (0) or hands back (1) the lighting.
    if (wParam == 1 && (lParam == 0 || lParam == 1)) SetPcLightingFlag(lParam == 1);
    return true;
  }
  if (message == NamedMessage(msgname::kGuid1UpdateStatus)) return true;  // for the settings window, once it exists
  for (std::string_view game : {msgname::kGameStart, msgname::kGameEnd, msgname::kGameKill, msgname::kGameDeath})
    if (message == NamedMessage(game)) {
      gameLighting_.OnGameMessage(message, static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
      return true;
    }
  return false;
}

bool CMainWnd::OnWindowMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgTrace04C8:
      TraceUi("0x04C8");
      return true;
    case kMsgShowSettingProgress:
      if (CControlUI* progress = FindControl("setting_progress")) progress->SetVisible(true);
      return true;
    case kMsgLanguage:
      ApplyLanguage(static_cast<int>(wParam));
      return true;
    case kMsgUpdateBadgeOff:
      if (setBtn_) setBtn_->SetAttribute("foreimage", QString());
      return true;
    case kMsgHookSwitch:  // key capture: 1 installs the single-key hooks, 0 removes them
      if (wParam == 1)
        InstallHooks(1);
      else if (wParam == 0 && hook_)
        hook_->RemoveHooks();
      return true;
    case kMsgOpenSettings:
      // Opened after the request's handling: a sender does not wait for the
      // window's whole modal run.
      QMetaObject::invokeMethod(this, [this] { OpenSettingsWindow(false); }, Qt::QueuedConnection);
      return true;
    case kMsgOnboardReadBack:
    case kMsgPowerReport:
    case kMsgNoAction0D02:
      return true;
    case kMsgDpiChanged:
      GetManager().SetDPI(static_cast<int>(wParam & 0xFFFF));
      CenterWindow();
      CColorSelectWnd::FollowOwnerDpi(GetManager().GetDPI());
      CSecondaryWnd::FollowOwnerDpi(GetManager().GetDPI());
      return true;
    case kMsgTray:
      if (lParam == kTrayLeftButtonUp) ToggleFromTray();
      // The tray shows its menu itself; only a tray without one needs ours at the cursor.
      if (lParam == kTrayRightButtonUp && !tray_.ContextMenu())
        GetManager().SetTimer(GetRoot(), kTimerTrayMenu, 10);
      return true;
    case kMsgMenuItem: {
      const QString* item = reinterpret_cast<const QString*>(lParam);
      if (item && *item == "exit") Exit();
      if (item && *item == "autostart") ToggleAutostart();
      if (item && *item == "about_menu") OpenAboutWindow();
      if (item && *item == "setwnd_menu") OpenSettingsWindow(false);
      if (item && strip_) CMacroHandler::OnMenuItem(*item, strip_->SelectedDevice());
      return true;
    }
    case kMsgDisplayChange:
      TraceUi("显示器分辨率发生变化");
      LayoutPass();
      return true;
    default:
      return false;
  }
}

int CMainWnd::DpiForMonitor(QSize monitor) {
  return monitor.width() > 1500 && monitor.height() > 960 ? 144 : 96;
}

int CMainWnd::DpiForScreen(QSize logicalSize, qreal devicePixelRatio) {
  return devicePixelRatio > 1.0 ? 96 : DpiForMonitor(logicalSize);
}

void CMainWnd::WatchWindowHandle() {
  disconnect(windowWatch_);
  QWindow* handle = windowHandle();
  if (!handle) return;
  windowWatch_ = connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
    WatchScreen(screen);
    SendMessage(kMsgDisplayChange);
  });
  WatchScreen(handle->screen());
}

bool CMainWnd::event(QEvent* event) {
  if (event->type() == QEvent::WinIdChange) WatchWindowHandle();
  return WindowImplBase::event(event);
}

void CMainWnd::WatchScreen(QScreen* screen) {
  for (QMetaObject::Connection& c : screenWatch_) disconnect(c);
  if (!screen) return;
  auto changed = [this] { SendMessage(kMsgDisplayChange); };
  screenWatch_[0] = connect(screen, &QScreen::geometryChanged, this, changed);
  screenWatch_[1] = connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
  screenWatch_[2] = connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
}

void CMainWnd::LayoutPass() {
  const bool wasShown = isVisible() && !isMinimized();
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QSize monitor = screen ? screen->geometry().size() : QSize(1024, 768);
  dpi_ = DpiForScreen(monitor, screen ? screen->devicePixelRatio() : 1.0);
  GetManager().SetDPI(dpi_);
  resize(static_cast<int>(1000 * GetManager().GetScale()), static_cast<int>(640 * GetManager().GetScale()));
  CenterWindow();
  CColorSelectWnd::FollowOwnerDpi(dpi_);
  CSecondaryWnd::FollowOwnerDpi(dpi_);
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
  if (connected == 0) ShowAccessProblem();
}

void CMainWnd::ShowAccessProblem() {
  CControlUI* title = FindControl("nodevice_title");
  CControlUI* text = FindControl("nodevice_text");
  CControlUI* hint = FindControl("nodevice_udev_text");
  if (!title || !text || !hint) return;
  const std::vector<BlockedDevice> blocked =
      FindBlockedDevices(hid::Roots::FromEnvironment(), nodeAccess_ ? nodeAccess_ : NodeAccessCheck(CheckNodeAccess));
  if (blocked.empty()) {
    title->SetTextId("no_device_title");
    text->SetTextId("no_device_text");
    hint->SetTextId("no_device_udev_hint");
    return;
  }
  CResourceManager& resources = CResourceManager::GetInstance();
  const BlockedDevice& first = blocked.front();
  QStringList devices;
  for (const BlockedDevice& device : blocked)
    devices << resources.GetText(DeviceTypeTextId(device.kindCode)) + " (" + QString::fromStdString(device.node) + ")";
  const bool installed = std::filesystem::exists(KORVATH_UDEV_RULE);
  const std::string rule = installed ? KORVATH_UDEV_RULE : KORVATH_SOURCE_RULE;
  TraceUi("no access to " + devices.join(", "));
  title->SetText(resources.GetText("permission_title"));
  text->SetText(resources.GetText("permission_text")
                    .arg(devices.join(", "), QString::fromLocal8Bit(std::strerror(first.error))));
  hint->SetText(resources.GetText(installed ? "permission_fix_installed" : "permission_fix_copy")
                    .arg(QString::fromStdString(rule), QString::fromStdString(AccessFixCommands(installed, rule))));
}

void CMainWnd::BringToFront() {
  UpdateNoDeviceLink();
  SetPowerPollingSuspended(false);
  if (isMinimized()) showNormal();
  ShowWindow(true);
  // The flash to the top: stay above other windows for a moment, then not.
  // A change of window flags hides the window for a moment: not a hide
  // that ends a capture.
  flashing_ = true;
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  QThread::msleep(10);
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  flashing_ = false;
  raise();
  activateWindow();
}

void CMainWnd::ToggleFromTray() {
  startHidden_ = false;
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
  if (!trayMenu_) return;
  // There is no taskbar window to ask on this platform: the menu opens at
  // the cursor and the window system keeps it on screen.
  auto [point, align] = TrayMenuPlacement(QCursor::pos(), QRect());
  trayMenu_->Popup(point, align);
}

void CMainWnd::CloseToTray() {
  CloseSecondaryWindows();
  if (trayPresent_ && !trayPresent_()) {
    TraceUi("no system tray: closing the window ends the program");
    Exit();
    return;
  }
  hide();
  SetPowerPollingSuspended(true);
}

void CMainWnd::ToggleAutostart() {
  const bool on = !IsAutostartOn();
  QString program = autostartProgram_;
  if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
  QString error;
  if (!SetAutostart(on, program, &error)) TraceUi("autostart not changed: " + error);
  if (trayMenu_)
    if (QAction* item = trayMenu_->Item("autostart")) item->setChecked(IsAutostartOn());
}

void CMainWnd::CloseSecondaryWindows() {
  // The palette, and the message, about and audio-light windows (a question
  // closed this way is answered "no").
  CColorSelectWnd::CloseOpen();
  CSecondaryWnd::CloseAllOpen();
  if (skinFrame_) skinFrame_->close();
}

void CMainWnd::SendAudioStyleColour() {
  if (dbus_ && dbus_->IsAvailable()) dbus_->SendAudioCopyData(kAudioColourCopyId, BuildAudioColourCopy(audioRecord_));
}

void CMainWnd::ResetAudioStyle() {
  if (!audioFile_) audioFile_ = AudioStyleFile::ForUser();
  audioDocument_ = audioFile_->Reset();
  audioRecord_ = ReadAudioStyleRecord(audioDocument_);
}

void CMainWnd::OpenAudioLightSettings() {
  if (MusicWnd::IsOpen()) return;
  const MusicWnd::Result edited = MusicWnd::Edit(this, GetManager().GetDPI(), audioRecord_);
  if (edited.result != 1) return;
  audioRecord_ = edited.record;
  SendAudioStyleColour();
  WriteAudioStyleRecord(audioDocument_, audioRecord_);
  if (!audioFile_) audioFile_ = AudioStyleFile::ForUser();
  // A save that fails is told by the store (a file notice).
  audioFile_->Save(audioDocument_);
}

void CMainWnd::OpenAboutWindow() {
  if (CAboutWnd::IsOpen()) return;
  CAboutWnd::Open(this, GetManager().GetDPI(), QString::fromStdString(UpdateCatalogue().back().baseVersion));
}

std::vector<update::ConnectedFirmware> CMainWnd::ConnectedFirmware() const {
  std::vector<update::ConnectedFirmware> devices;
  if (!strip_) return devices;
  for (CMorvanixUSBDevice* device : strip_->AllDevices()) {
    CommandChannel& channel = device->GetCommandChannel();
    if (!channel.IsConnected()) continue;
    const HidCollection& link = channel.wireless.load() != 0 ? channel.receiver : channel.cable;
    devices.push_back({device->GetKindCode(), link.attributes().versionNumber});
  }
  return devices;
}

void CMainWnd::OpenSettingsWindow(bool fromSettingsButton) {
  if (CSetWnd::IsOpen()) return;
  CSetWnd::Setup setup;
  setup.mainWindow = this;
  setup.dpi = GetManager().GetDPI();
  setup.placement = fromSettingsButton ? CSetWnd::Placement::kBelowSettingsButton : CSetWnd::Placement::kCentred;
  for (const LanguageEntry& entry : language_.Entries())
    setup.languageTextIds.push_back(QString::fromStdString(entry.textId));
  setup.languageIndex = language_.CurrentIndex();
  setup.items = update::BuildUpdateItems(ConnectedFirmware(), update::ProgramVersion());
  setup.check.serverBase = update::UpdateServer();
  setup.check.lastCheckFile = update::LastCheckFile();
  CSetWnd::Open(setup);
}

void CMainWnd::OpenSystemSettingsFor(int n) {
  if (n != 0 && n != 1) return;
  const SettingsKind kind = n == 0 ? SettingsKind::kMouse : SettingsKind::kSound;
  if (OpenSystemSettings(kind)) return;
  const QString id = kind == SettingsKind::kMouse ? QStringLiteral("settings_mouse_missing")
                                                  : QStringLiteral("settings_sound_missing");
  ShowMessageBox(this, QString(), TextWithValue(id, SettingsProgramNames(kind)), GetManager().GetDPI(), false, 1);
}

void CMainWnd::Exit() {
  if (exiting_) return;
  exiting_ = true;
  CloseSecondaryWindows();
  tray_.DeleteTrayIcon();
  hide();
  SendMessage(kMsgDestroy);
}

void CMainWnd::showEvent(QShowEvent* event) {
  WindowImplBase::showEvent(event);
  if (strip_) strip_->UpdatePowerPolling();
  if (!event->spontaneous()) TraceUi("window shown on " + QGuiApplication::platformName());
}

void CMainWnd::SetDeviceSelectionEnabled(bool enabled) {
  // A recording is an edit in progress: the strip and the profile panel
  // wait for its end, and the idle flag is clear until then.
  SetEditState(true, enabled);
}

void CMainWnd::hideEvent(QHideEvent* event) {
  WindowImplBase::hideEvent(event);
  if (strip_) strip_->UpdatePowerPolling();
  if (!flashing_) EndHooks();
}

void CMainWnd::changeEvent(QEvent* event) {
  WindowImplBase::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && strip_) strip_->UpdatePowerPolling();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  WindowImplBase::closeEvent(event);
}

}  // namespace korvath
