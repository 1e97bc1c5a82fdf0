#pragma once
// CMainWnd: the program's one main window and the hub of the running
// program: window chrome, tray icon and menu, the "No_device_Link" panel,
// the layout pass, bringing the window to the front, and the orderly exit.
// Closing the window hides it to the tray; only the tray menu's "exit" ends
// the program. Without a system tray there would be no way back to a hidden
// window, so there closing ends the program in order.
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/audio_link.h"
#include "app/audio_peer.h"
#include "app/audio_style.h"
#include "app/dbus_service.h"
#include "app/device_access.h"
#include "app/device_game_light.h"
#include "app/device_strip.h"
#include "app/game_lighting.h"
#include "app/language.h"
#include "app/sleep_monitor.h"
#include "device_link/device_watcher.h"
#include "devices/light_sync.h"
#include "input/device_hook.h"
#include "panels/key_set_handlers.h"
#include "panels/macro_handlers.h"
#include "panels/profile_handlers.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/skin_change.h"
#include "ui/tray.h"
#include "ui/window.h"
#include "update/update_check.h"

namespace korvath {

class CSkinFrame;

class CMainWnd : public WindowImplBase,
                 public IDbusServiceHost,
                 public IGameLightingHost,
                 public IKeySetHost,
                 public IMacroRecordingHost,
                 public IProfileResetHost,
                 public ReceiverImpl {
 public:
  // Timers of the main window.
  static constexpr unsigned kTimerLayout = 1011;    // once, after initialisation
  static constexpr unsigned kTimerRepeat = 1031;    // re-arms every 5000 ms
  static constexpr unsigned kTimerTrayMenu = 1032;  // once, shows the tray menu

  CMainWnd();
  ~CMainWnd() override;

  QString GetSkinFile() override { return QStringLiteral("XML_MAIN"); }
  QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }
  void InitWindow() override;
  intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(const QString& className) override;

  // Called on the orderly exit, before the event loop ends (stops workers).
  void SetOnDestroy(std::function<void()> onDestroy) { onDestroy_ = std::move(onDestroy); }
  // Started with --hidden: found devices do not bring the window up until
  // the user opens it (tray, second start).
  void SetStartHidden(bool hidden) { startHidden_ = hidden; }
  // Whether a system tray shows the icon; the tray answers this unless a
  // test puts its own answer in.
  void SetTrayPresent(std::function<bool()> present) { trayPresent_ = std::move(present); }
  // How the permission check asks for a node (tests put their own in).
  void SetNodeAccessCheck(NodeAccessCheck check) { nodeAccess_ = std::move(check); }
  // The program started by the autostart entry (the running program by default).
  void SetAutostartProgram(const QString& program) { autostartProgram_ = program; }

  // Runs the layout pass: DPI from the monitor size, working size, centred.
  void LayoutPass();
  // The DPI the layout pass picks for a monitor of this size.
  static int DpiForMonitor(QSize monitor);
  // The one scale of the window: the large-monitor rule above, decided on
  // the screen's size in logical pixels, and only where the window system
  // does not scale the window already (device pixel ratio 1). Qt's device
  // pixel ratio and this DPI are never stacked: a 4K screen at ratio 2 gets
  // 96 (Qt doubles everything), not 144 on top of it.
  static int DpiForScreen(QSize logicalSize, qreal devicePixelRatio);
  // Whether "No_device_Link" should show: no strip entry is connected. While
  // it shows, a supported device that is plugged in but may not be opened
  // is named there with the reason and the commands that fix it.
  void UpdateNoDeviceLink();
  // Number of connected strip entries; the device strip answers this unless
  // a test puts its own counter in.
  void SetConnectedCounter(std::function<int()> counter) { connectedCounter_ = std::move(counter); }

  // The device strip (null before "windowinit") and the device watcher (null
  // while it does not run).
  DeviceStrip* GetStrip() const { return strip_.get(); }
  DeviceWatcher* GetWatcher() const { return watcher_.get(); }
  // Options the device watcher starts with (tests shorten its intervals).
  void SetWatcherOptions(const WatcherOptions& options) { watcherOptions_ = options; }
  // Bus names of the session-bus service (tests give their own).
  void SetDbusNames(const DbusNames& names) { dbusNames_ = names; }
  CDbusService* GetDbusService() const { return dbus_.get(); }
  LightSyncThread& GetLightSync() { return lightSync_; }
  CLanguage& GetLanguage() { return language_; }
  CGameLighting& GetGameLighting() { return gameLighting_; }

  // The PC-lighting flag: the program (1) or the device firmware (0) drives
  // the lighting. Sets the "control_light_status" text and hands the flag
  // to every mouse, mouse pad and keyboard.
  void SetPcLightingFlag(bool on);
  bool GetPcLightingFlag() const { return pcLighting_; }

  // IDbusServiceHost
  void OnUpdateStatus(uint32_t wParam, int32_t lParam) override;
  void OnLightControlRequest(bool pcControls) override;
  void OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam) override;
  std::string CheckGameArguments(uint32_t wParam, int32_t lParam) override;
  void OnCopyData(uint32_t identifier, const std::vector<uint8_t>& data) override;
  // The sound-reactive lighting: the audio-recording program's data and
  // its start (app/audio_link.h, app/audio_peer.h). Starts korvath-audio
  // when it is neither running nor on the bus.
  CAudioRecorderLauncher::Outcome EnsureAudioRecorder();
  CAudioRecorderLauncher* GetAudioLauncher() const { return audioLauncher_.get(); }
  CAudioRecordLink* GetAudioLink() const { return audioLink_.get(); }
  const CSoundFrameLink& GetSoundFrames() const { return soundFrames_; }
  // A problem of the recorder (a language text id), shown on the first
  // keyboard's lighting panel; empty clears it.
  void ShowAudioNotice(const QString& textId);
  // The selected keyboard's effect was chosen: in the sound-reactive one the
  // recorder is started (or told to stream again), in another told to stop.
  void OnKeyboardEffectChosen();
  // The first keyboard entered (true) or left its sound-reactive effect.
  void OnSoundReactiveEffect(bool soundReactive);
  // IGameLightingHost
  IGameLightingDevice* SelectedDevice() override;
  void StartRestoreTimer(unsigned id, unsigned milliseconds) override;
  // IKeySetHost: the idle flag is set while no recording runs and no key
  // change waits to be saved to the device (1 at start).
  void SetEditState(bool lockSelection, bool idle) override;
  bool IsIdle() const override { return idle_; }
  bool CapturesKeysEverywhere() override { return KeysCapturedOutsideTheProgram(); }
  bool KeyCaptureRunning() const override { return hook_ && hook_->KeyboardInstalled(); }

  // The audio-light settings: the record read from the user's
  // "AudioFile.json" at start (ForUser unless a test gave its own files
  // before "windowinit"), edited in the audio-light window.
  void SetAudioStyleFile(const AudioStyleFile& file) { audioFile_ = file; }
  const AudioStyleRecord& GetAudioStyleRecord() const { return audioRecord_; }
  // The active style's colour to the audio-recording program (data copy 10,
  // 40 bytes, green 0 sent as 1), only while it is on the bus; not waited for.
  void SendAudioStyleColour();
  // The profile reset's part: the factory copy becomes the user's file and
  // the record is read again; no colour is sent.
  void ResetAudioStyle() override;
  // "music_setting_btn": the audio-light window, unless one is open; on OK
  // the colour is sent and the record saved.
  void OpenAudioLightSettings();
  // "about_menu": the about window, unless one is open.
  void OpenAboutWindow();
  // The settings window, unless one is open: placed from "setbtn"
  // (`fromSettingsButton`), or centred (the tray's "setwnd_menu", 0x0C15).
  // Its update list asks about the connected devices and the program.
  void OpenSettingsWindow(bool fromSettingsButton);
  // The connected devices' kind codes and the bcdDevice of the USB device
  // each is reached through (cable or receiver), in strip order.
  std::vector<update::ConnectedFirmware> ConnectedFirmware() const;
  // "windowdeviceset_" + n: the desktop's mouse (0) or sound (1) settings;
  // without one installed, a message names what to install.
  void OpenSystemSettingsFor(int n);

  // A problem with one of the user's files (a save that failed, a file kept
  // aside as ".bad"): shown on the page as a notice naming the file and the
  // reason, one per problem. The one place the message window takes over.
  void ShowFileNotice(const QString& text);
  // The notices shown so far, oldest first.
  const QStringList& FileNotices() const { return fileNotices_; }

  // The input hooks of key capture and macro recording, one for the window's
  // life, on the session's backend (made at first use) unless a test handed
  // its own in before. 0x041E with wParam 1 installs them in the single-key
  // mode for this window, 0 removes them. They are removed whenever the
  // window hides, on the orderly exit and when the window goes; a SIGTERM or
  // SIGINT frees the keyboard from the signal handler before that.
  input::CDeviceHook& DeviceHook();
  void SetInputBackend(std::unique_ptr<input::IInputBackend> backend);
  // Where each key captured in the single-key mode goes (the key panel).
  void SetKeyCaptureReceiver(std::function<void(const input::KeyboardEventRecord&)> receiver) {
    keyCaptureReceiver_ = std::move(receiver);
  }
  // Where the recording messages (the four key and four mouse messages of
  // the recording modes) go, with their two parameters (the macro editor).
  using HookMessageReceiver = std::function<void(MessageId message, uintptr_t wParam, intptr_t lParam)>;
  void SetRecordingReceiver(HookMessageReceiver receiver) { recordingReceiver_ = std::move(receiver); }
  // Told when the window removed the hooks by itself (hidden, exiting), so a
  // capture or recording in progress ends.
  void AddHooksEndedObserver(std::function<void()> observer) { hooksEnded_.push_back(std::move(observer)); }
  // Installs the hooks in `mode` for this window; 1 done, 0 when the
  // keyboard cannot be watched.
  int InstallHooks(uint32_t mode) override;
  // False when keys are caught only while this program's window has the
  // focus (in-window capture: Wayland, or X11 unavailable); the panels say so.
  bool KeysCapturedOutsideTheProgram() override { return DeviceHook().CapturesOutsideTheProgram(); }
  // IMacroRecordingHost: recording stops; device selection off while it runs.
  void RemoveRecordingHooks() override {
    if (hook_) hook_->RemoveHooks();
  }
  void SetDeviceSelectionEnabled(bool enabled) override;

  // The skin: "skinbtn" opens the skin frame under the button; a skin
  // change notice sets "root"'s background (a colour, or a picture over
  // colour 0). The recorded choice ("main.ini") is shown at start.
  void OpenSkinFrame();
  CSkinFrame* GetSkinFrame() const;
  void Receive(SkinChangedParam param) override;

  bool IsAwake() const { return awake_; }
  CTrayIcon& GetTray() { return tray_; }
  // The tray's menu ("autostart", "exit"), handed to the tray icon.
  CMenuWnd* GetTrayMenu() const { return trayMenu_; }
  // Where the tray menu opens and the alignment it gets, for a cursor
  // position and the taskbar rectangle (empty when unknown).
  static std::pair<QPoint, int> TrayMenuPlacement(QPoint cursor, QRect taskbar);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Traces "window shown" (the smoke tests of the installed program wait for it).
  void showEvent(QShowEvent* event) override;
  // A hidden window cannot show a capture or recording: its hooks go.
  void hideEvent(QHideEvent* event) override;
  // Minimised or restored: the power panels are out of sight or back.
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void OnWindowInit();
  // Names the devices this user may not open on the "no device" page.
  void ShowAccessProblem();
  // Follows the screen the window is on: a move to another screen, or a
  // change of its size or scale, runs the layout pass again.
  void WatchScreen(QScreen* screen);
  // Follows the native window's screen; again whenever the native window is
  // made anew (a change of window flags does that).
  void WatchWindowHandle();
  // HandleMessage by message family; each returns true when it handled the
  // message. Device and lifecycle messages are handled even while suspended.
  bool OnDeviceMessage(MessageId message, uintptr_t wParam, intptr_t lParam);     // watcher, strip entries
  bool OnLifecycleMessage(MessageId message, uintptr_t wParam, intptr_t lParam);  // activation, close, power
  bool OnPeerMessage(MessageId message, uintptr_t wParam, intptr_t lParam);       // other programs
  bool OnWindowMessage(MessageId message, uintptr_t wParam, intptr_t lParam);     // this window's own
  void OnTimer(unsigned id, CControlUI* sender);
  void OnClick(CControlUI* sender);
  // A feature tab of a device page: its function mode to that device.
  void OnFeatureTab(CControlUI* sender);
  void BringToFront();
  void ToggleFromTray();
  void ShowTrayMenu();
  void Exit();
  // The close button or the system's close request: to the tray, or the end
  // when there is no tray.
  void CloseToTray();
  void ToggleAutostart();
  void CloseSecondaryWindows();
  void StopWorkers();
  // Removes the hooks when installed and tells the observers.
  void EndHooks();
  // The hook's messages: captured keys and recorded events to their receivers.
  bool OnHookMessage(MessageId message, uintptr_t wParam, intptr_t lParam);
  // Hands the window's active state to the mice, mouse pads and keyboards.
  void SetDevicesActive(bool active);
  // Suspends or resumes power polling of the mice and keyboards.
  void SetPowerPollingSuspended(bool suspended);
  // Hands a PC-lighting flag to every mouse, mouse pad and keyboard.
  void HandPcLightingToDevices(bool on);
  void ApplyLanguage(int index);
  // Hands every device object to the light synchronisation (it ignores those it has).
  void FeedLightSync();

  // The watcher's messages reach the window through this.
  class WatcherLink : public WatcherTarget {
   public:
    explicit WatcherLink(CMainWnd& window) : window_(window) {}
    bool Send(MessageId message, uintptr_t wParam, intptr_t lParam, std::stop_token stop) override;
    void Post(MessageId message, uintptr_t wParam, intptr_t lParam) override;

   private:
    CMainWnd& window_;
  };

  CControlUI* closeBtn_ = nullptr;
  CControlUI* maxBtn_ = nullptr;
  CControlUI* restoreBtn_ = nullptr;
  CControlUI* minBtn_ = nullptr;
  CControlUI* skinBtn_ = nullptr;
  CControlUI* gameModeBtn_ = nullptr;
  CControlUI* cloudBtn_ = nullptr;
  CControlUI* smartEyesBtn_ = nullptr;
  CControlUI* setBtn_ = nullptr;

  CTrayIcon tray_;
  QPointer<CMenuWnd> trayMenu_;  // a child of the window
  bool startHidden_ = false;
  std::function<bool()> trayPresent_;
  QString autostartProgram_;
  NodeAccessCheck nodeAccess_ = CheckNodeAccess;
  bool awake_ = true;
  bool exiting_ = false;
  int dpi_ = 96;
  QMetaObject::Connection screenWatch_[3];
  QMetaObject::Connection windowWatch_;
  std::function<void()> onDestroy_;
  std::function<int()> connectedCounter_;
  WatcherLink watcherLink_{*this};
  WatcherOptions watcherOptions_;
  std::unique_ptr<DeviceStrip> strip_;
  std::unique_ptr<DeviceWatcher> watcher_;
  LightSyncThread lightSync_;
  bool pcLighting_ = true;
  CLanguage language_;
  DbusNames dbusNames_;
  std::unique_ptr<CDbusService> dbus_;
  std::unique_ptr<CAudioRecordLink> audioLink_;
  std::unique_ptr<CAudioRecorderLauncher> audioLauncher_;
  CSoundFrameLink soundFrames_;
  std::unique_ptr<CSleepMonitor> sleep_;
  CGameLighting gameLighting_{*this};
  // One game-lighting view per device object (they live until exit).
  std::map<CMorvanixUSBDevice*, std::unique_ptr<DeviceGameLight>> gameLights_;
  QStringList fileNotices_;
  std::optional<AudioStyleFile> audioFile_;
  Json::Value audioDocument_;  // the "Device" member of "AudioFile.json"
  AudioStyleRecord audioRecord_;
  std::unique_ptr<input::CDeviceHook> hook_;
  std::function<void(const input::KeyboardEventRecord&)> keyCaptureReceiver_;
  HookMessageReceiver recordingReceiver_;
  std::vector<std::function<void()>> hooksEnded_;
  bool idle_ = true;
  bool flashing_ = false;
  QPointer<CSkinFrame> skinFrame_;  // the flash to the top re-shows the window: not a hide
};

}  // namespace korvath
