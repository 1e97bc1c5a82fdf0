#pragma once
// CMorvanixUSBDevice: a device's page in the main window (a horizontal layout
// built from the device layout file) and its device object at once. The
// protocol, memory and lighting work lives in the window-free DeviceCore it
// owns; this class binds the page's controls to it and carries the virtual
// operations that the main window, the device strip and the panels call and
// that the device classes override. A "hook" below does nothing and returns 0.
//
// Life: created by the layout builder from the device layout's root element,
// then configured by the panel builder (setters, or ConfigureFromRow) and
// bound with InitDevicePanel; owned by the windowing layer (its container)
// until the end of the run. Attaching, detaching and switching the link go
// through Core() (AttachCommand, DetachCommand, SwitchCommand) and the
// companion operations below. StopWorkers ends the device's threads before exit.
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_core.h"
#include "devices/power_poller.h"
#include "devices/shared/onboard_codes.h"
#include "ui/containers.h"
#include "ui/notify.h"

namespace korvath {

class CDeviceKeyButtonUI;
class DevicePreview;
class CEditUI;
class COptionUI;
class CSliderUI;
class CTabLayoutUI;
class WindowImplBase;

// The macro-store indexes a key list refers to, each once, in order of first reference.
using UsedMacroList = std::vector<int>;

// The built-in effects of one row of "default_light.json" ("DefaultLightName"
// [row], the device's panel kind): each effect's name (a language text id)
// and whether the effect list shows it. Index i is effect i. Empty when the
// file or row is missing; at most kMaxEffectNames entries.
struct EffectNameList {
  std::vector<QString> names;
  std::vector<int> visible;
};
inline constexpr uint32_t kMaxEffectNames = 256;
EffectNameList ReadEffectNames(const std::filesystem::path& file, int row);
// The user's custom effects extend the list: entry i of the light
// configuration's "LightInfo"[0] is effect i, so the entries past the built-in
// effects add their "LightName" (an entry without a name is added hidden, so
// the indexes stay). Nothing changes when the file is missing or unusable; at
// most kMaxEffectNames entries in all.
void AppendCustomEffectNames(EffectNameList& list, const std::filesystem::path& lightConfig);

// What a device needs of its page's lighting panel; the panel implements it
// (panels/light_control.h). The page finds it inside "LightControlItem".
class IDeviceLightPanel {
 public:
  virtual ~IDeviceLightPanel() = default;
  // The device kind the panel lays out for: 1 keyboard, 2 mouse, 3 mouse
  // pad, 7 headset (4 and 5 also accepted).
  virtual void SetLightDeviceKind(int kind) = 0;
  virtual int GetLightDeviceKind() const = 0;
  // The effect list: one entry per name (a language text id), shown when
  // its flag is non-zero; the highest brightness and speed levels.
  virtual void FillModes(const std::vector<QString>& names, const std::vector<int>& visible,
                         int brightnessMax, int speedMax) = 0;
  // Shows a light record (effect, levels, colour, seven-colour, direction)
  // and lays out for its effect.
  virtual void ShowLightInfo(const LightRecord& light) = 0;
  // The keyboard's audio record; false when the panel lacks an audio
  // control (a hand-edited skin), which is traced.
  virtual bool SetAudioLightInfo(const AudioLightRecord& audio) = 0;
  // Reads the audio controls back over *audio; with `takeColour` the
  // preview button's colour becomes the edited colour. False as above.
  virtual bool GetAudioLightInfo(bool takeColour, AudioLightRecord* audio) = 0;
  // Whether the same-effect button may be offered (more than one device shown).
  virtual void SetSameEffectAllowed(bool allowed) = 0;
  // Shows a colour as the panel's current colour.
  virtual void ShowLightColour(uint8_t red, uint8_t green, uint8_t blue) = 0;
  // The panel's current colour, red in the low byte (0x00BBGGRR).
  virtual uint32_t ReadLightColour() const = 0;
};

class CMorvanixUSBDevice : public CHorizontalLayoutUI, public INotifyUI {
 public:
  CMorvanixUSBDevice();
  explicit CMorvanixUSBDevice(const DeviceCoreOptions& options);
  // Stops the device's workers; the core then closes both channels.
  ~CMorvanixUSBDevice() override;

  QString GetClass() const override { return QStringLiteral("MorvanixUSBDevice"); }
  // Notifications of the page's own controls (none in the base).
  void Notify(TNotifyUI& msg) override;

  // ---- the window-free part
  DeviceCore& Core() { return core_; }
  const DeviceCore& Core() const { return core_; }
  CommandChannel& GetCommandChannel() { return core_.Channel(); }
  CommandChannel& GetCompanionChannel() { return core_.Companion(); }

  // ---- non-virtual set and get
  // The strip entry (a CDeviceOptionUI), not owned.
  void SetOptionEntry(CControlUI* entry) { optionEntry_ = entry; }
  CControlUI* GetOptionEntry() const { return optionEntry_; }
  // The power panel (a CMpDevicePowerUI), not owned: its "device_power_Layout"
  // part shows exactly when the shows-power flag is set.
  void SetPowerPanel(CControlUI* panel);
  CControlUI* GetPowerPanel() const { return powerPanel_; }
  void SetShowsPower(bool on);
  bool GetShowsPower() const { return core_.GetShowsPower(); }
  // A power report the device read (command 0x1A, normally 6 bytes; a
  // shorter one reads zeros past its end): shown on the power panel, then
  // the main window is sent 0x0D01 with byte 4 as wParam. The device classes
  // call it after a successful power read, on the UI thread.
  void ShowPowerReport(const uint8_t* bytes, size_t length);
  // Asks the device's power worker for one power read (never waits on the
  // link); the report, when the read succeeds, comes back to the UI thread
  // and goes to ShowPowerReport. False when the device class has no power
  // read or the workers were stopped.
  bool RequestPowerRead();
  // Whether the device's power is polled: it shows power (the catalogue's
  // flag) or its class reads power reports (SetPowerRead).
  bool ReportsPower() const { return GetShowsPower() || powerPoller_ != nullptr; }
  void SetLightPanel(IDeviceLightPanel* panel) { lightPanel_ = panel; }
  IDeviceLightPanel* GetLightPanel() const { return lightPanel_; }
  void SetMainWindow(WindowImplBase* window) { mainWindow_ = window; }
  WindowImplBase* GetMainWindow() const { return mainWindow_; }
  void SetDeviceTypeIndex(int32_t index) { core_.SetDeviceTypeIndex(index); }
  int32_t GetDeviceTypeIndex() const { return core_.GetDeviceTypeIndex(); }
  // The PC-lighting flag: sends command 0x1C to a keyboard by cable when set.
  virtual int SetPcLighting(int32_t flag) { return core_.SetPcLighting(flag); }
  int32_t GetPcLighting() const { return core_.GetPcLighting(); }
  void SetWindowActive(int32_t flag) { core_.SetWindowActive(flag); }
  int32_t GetWindowActive() const { return core_.GetWindowActive(); }
  int32_t GetLinkValue() const { return core_.GetLinkValue(); }
  void SetPowerPollingSuspended(bool on) { core_.SetPowerPollingSuspended(on); }
  bool IsPowerPollingSuspended() const { return core_.IsPowerPollingSuspended(); }
  void SetSynchronised(bool on) { core_.SetSynchronised(on); }
  bool IsSynchronised() const { return core_.IsSynchronised(); }

  void BindInterface(const InterfaceEntry& entry) { core_.BindInterface(entry); }
  const InterfaceEntry& GetInterface() const { return core_.GetInterface(); }
  uint32_t GetKindCode() const { return core_.GetKindCode(); }
  void SetKeyCount(int count);
  int GetKeyCount() const { return core_.GetKeyCount(); }
  // Also clears every LED value and light-list entry.
  void SetLedCount(int count);
  int GetLedCount() const { return core_.GetLedCount(); }
  void SetTypeName(const std::string& name) { core_.SetTypeName(name); }
  const std::string& GetTypeName() const { return core_.GetTypeName(); }
  void SetDeviceLayoutPath(const std::string& path) { core_.SetDeviceLayoutPath(path); }
  const std::string& GetDeviceLayoutPath() const { return core_.GetDeviceLayoutPath(); }
  void SetLightConfigName(const std::string& name) { core_.SetLightConfigName(name); }
  const std::string& GetLightConfigName() const { return core_.GetLightConfigName(); }
  void SetProfileId(const std::string& id) { core_.SetProfileId(id); }
  const std::string& GetProfileId() const { return core_.GetProfileId(); }
  // Catalogue row `row`: device-type index, counts, shows-power flag, layout
  // path, type name, panel kind (through SetPanelKind) and light
  // configuration name. False for a row out of range.
  bool ConfigureFromRow(int row);
  std::filesystem::path GetDefaultProfilePath() const { return core_.DefaultProfilePath(); }
  std::filesystem::path GetUserFolder() const { return core_.UserFolder(); }

  // The buttons InitDevicePanel found; null where the page has none.
  CDeviceKeyButtonUI* GetKeyButton(int index) const;
  CDeviceKeyButtonUI* GetLightButton(int index) const;
  // The page's "SelectPanel" (null when it has none).
  CControlUI* GetSelectPanel() const { return selectPanel_; }
  // While the PC-lighting flag is set: shows the LED values on the light
  // buttons; only the buttons whose value changed repaint. The strip entry
  // calls it when the values changed, at most about 60 times a second and
  // only while the picture can be seen.
  virtual void ShowLedValues();

  // ---- the companion interface and the device's threads
  // Opens the companion entry on the companion channel (the device classes
  // then start listening). False when it cannot be opened.
  virtual bool AttachCompanion(const InterfaceEntry& entry, int* error = nullptr);
  // Closes the companion of `entry`'s row, which went away.
  virtual void DetachCompanion(const InterfaceEntry& entry);
  // Stops every worker of the device (lighting sender; the device classes'
  // preview and listener threads), each with a bounded wait.
  virtual void StopWorkers();

  // ---- virtual operations (in slot order)
  // 1. Binds the page controls: the "SelectPanel" and its "key_n" and
  //    "light_n" "DeviceKeyButton" children; light buttons start white.
  virtual void InitDevicePanel();
  virtual int LoadLightState();  // 2, hook
  // 3-9. Effect frames over every LED value, following the light record.
  virtual void FrameBreathCycle();
  virtual void FrameBreathFixed();
  virtual void FrameStatic();
  virtual void FrameSpectrum();
  virtual void FrameBlink();
  virtual void FrameBlinkFixed();
  virtual void FrameOff();
  // 10. While the PC-lighting flag is set: shows the LED values on the light
  //     buttons and, by cable, hands the packed frame to the sender.
  virtual void PushLedFrame();
  virtual void SetLedValue(int index, uint32_t value);                  // 11
  virtual uint32_t GetLedValue(int index);                              // 12
  virtual int ReadDevice();                                             // 13, hook
  virtual int ReadOnboardState();                                       // 14, hook
  virtual int ReservedTimerHook1003();                                  // 15, hook (strip timer 1003)
  virtual int ReservedTimerHook1004();                                  // 16, hook (strip timer 1004)
  virtual int PollPowerStatus();                                        // 17, hook
  virtual int IsLinked();                                               // 18, 1
  virtual int ReloadProfile();                                          // 19, hook
  virtual int RefreshPanel();                                           // 20, hook
  virtual int RepairMacroKeys();                                        // 21, hook
  virtual int LoadFactoryProfile();                                     // 22, hook
  virtual UsedMacroList CollectUsedMacros();                            // 23, empty
  virtual int WriteKeyTable(int page, std::vector<KeyListEntry> keys);  // 24, 0
  virtual int WriteProfileKeys(int page);                               // 25, 0
  virtual int UploadMacros(UsedMacroList macros);                       // 26, 0
  virtual int WriteSettings(int profile, int byte0, int byte59, int screenWidth,
                            int screenHeight);                     // 27, 0
  virtual int LoadNameLists();                                     // 28, hook
  virtual void SetKeyMap(std::map<std::string, std::string> map);  // 29: replaces the third map
  virtual void AudioDecayStep(int index, int style);               // 30
  virtual void AudioPeakAll();                                     // 31
  virtual void AudioRotate(int direction);                         // 32
  virtual void ClearAudioBars();                                   // 33
  // 34. Stores the mode and selects the pages of "device_function_switch"
  //     and "device_key_function_switch" it calls for.
  virtual void SetFunctionMode(int mode);
  virtual int GetFunctionMode();            // 35
  virtual int SetProfilePaths();            // 36, hook
  virtual QString GetDeviceInfoText();      // 37, empty
  virtual int SaveProfile();                // 38, hook
  virtual void SetPanelKind(int32_t kind);  // 39
  virtual int32_t GetPanelKind();           // 40
  // 41. The four words over the light record's 16-byte slot, low byte first.
  virtual void SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
  // 42. Keeps the colour and hands it to the lighting panel.
  virtual void SetLightColour(uint8_t red, uint8_t green, uint8_t blue);
  // 43. Reads the colour back from the lighting panel (0x00BBGGRR) and keeps it.
  virtual uint32_t GetLightColour();
  virtual void SetLinkValue(int32_t value);  // 44
  virtual void ReservedHook45();             // 45
  virtual void ReservedHook46();             // 46

 protected:
  CTabLayoutUI* FindTab(CTabLayoutUI*& cache, const QString& name);
  // Shows LED value `value` (the engine's packed word) on light button `index`.
  void ShowLedValue(int index, uint32_t value);
  // The device class's power read, run on the power worker (the link work
  // of its PollPowerStatus). Set once when the class is built; the class's
  // destructor calls StopPowerReads before the members the read uses go.
  void SetPowerRead(PowerPoller::ReadFn read);
  // Ends the power worker (a read under way finishes first, bounded).
  void StopPowerReads();
  // The device class's lighting preview (not owned; null: none): it renders
  // only while the device is connected and the page can be seen. The page
  // follows its own shows and hides; UpdatePreviewSleep hands over a change
  // of either (each one wakes the thread).
  void FollowPreview(DevicePreview* preview) { preview_ = preview; }
  void UpdatePreviewSleep();
  bool event(QEvent* event) override;
  // The pages' dark look for what the skin cannot colour: a slider's groove
  // and thumb (the accent for the active one), an edit's field.
  static void StyleDarkSlider(CSliderUI* slider, bool accent);
  static void StyleDarkEdit(CEditUI* edit);
  // A check, option or slider of the page by name, looked up once into
  // `cache`; an absent control reads as not selected or 0 and ignores a set.
  // What a companion code turned out to be, shown: a changed setting arms the
  // strip entry's read-back timer (1002, after ReadBackDelayMs); a profile or
  // stage switch refreshes the page.
  void ShowCompanionOutcome(CompanionKind kind);
  // How long after a "settings changed" code the read-back comes: 50 ms;
  // the pad and the headset take 500 ms.
  virtual unsigned ReadBackDelayMs() const { return 50; }
  // The lighting panel inside "LightControlItem" becomes the page's (kept
  // when the page has none; InitDevicePanel calls it).
  void BindLightPanel();
  // The page's profile panel ("DeviceProfileItem") gets the owner kind and
  // folders and selects tab 1 (InitDevicePanel calls it).
  void BindProfilePanel();
  // The profile panel reads its list (the first time: InitProfiles, which
  // makes it on first use; later again, the list file winning) and its
  // selected profile becomes the device's; nothing without a panel. The
  // device classes call it as they reload their profile.
  void TakeProfileFromPanel();
  // The panel's effect list from "default_light.json" for the panel kind,
  // levels 0..4.
  void FillLightModes();
  // The panel shows the device's light record.
  void ShowLightRecord();
  static constexpr int kHighestLevelIndex = 4;
  bool IsOptionOn(COptionUI*& cache, const QString& name);
  void SetOptionOn(COptionUI*& cache, const QString& name, bool on);
  int SliderValueOf(CSliderUI*& cache, const QString& name);
  void SetSliderValueOf(CSliderUI*& cache, const QString& name, int value);

  std::vector<CDeviceKeyButtonUI*> keyButtons_;
  std::vector<CDeviceKeyButtonUI*> lightButtons_;
  CControlUI* selectPanel_ = nullptr;

 private:
  void ApplyPowerPart();

  DeviceCore core_;
  std::unique_ptr<PowerPoller> powerPoller_;
  CControlUI* optionEntry_ = nullptr;
  CControlUI* powerPanel_ = nullptr;
  IDeviceLightPanel* lightPanel_ = nullptr;
  WindowImplBase* mainWindow_ = nullptr;
  CTabLayoutUI* functionSwitch_ = nullptr;
  CTabLayoutUI* keyFunctionSwitch_ = nullptr;
  DevicePreview* preview_ = nullptr;
};

}  // namespace korvath
