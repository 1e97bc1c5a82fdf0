/*
 * The keyboard page's side of the device: settings controls found by name on first use and cached,
 * the lighting preview kept in step with the keyboard's light record, and the main window's
 * operations handed to KeyboardCore. Light data flows from the core's light record into
 * SyncPreview, which fills the preview's setting, restarts the preview when the effect differs
 * from the one it last started, and tells the sound-reactive observer on each entry to or exit
 * from effect 29. Whether the preview sleeps depends on pageShown_, set by the show and hide
 * events, and on whether the core streams frames. It is decided again after each call that can
 * change either of them.
 */
#include "devices/pages/keyboard_page.h"

#include <QHideEvent>
#include <QMetaObject>
#include <QShowEvent>
#include <cerrno>

#include "controls/device_picture.h"
#include "devices/pages/key_set_panel.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// The effects whose frames the PC computes and streams to the keyboard:
// kAudioEffect (29, keyboard_memory.h) and this one.
constexpr int kStreamedColoursEffect = 30;
// The effect whose keys show the custom colour group's per-key colours.
constexpr int kKeyColoursEffect = 20;

// Builds an indexed control name, e.g. "polling_rate_option_" and 2 give "polling_rate_option_2".
QString Numbered(const char* prefix, int n) {
  return QString::fromLatin1(prefix) + QString::number(n);
}

// Option k of a four-option row; anything else is option 0.
int OptionOf(int k) {
  // Keeps a selection index inside the row, e.g. 3 stays 3 while 4 or -1 become 0, so an unknown
  // code still selects one option.
  return k >= 0 && k < CMorvanixKeyboardDevice::kOptionCount ? k : 0;
}

}  // namespace

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice() : CMorvanixKeyboardDevice(DeviceCoreOptions{}) {}

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice(const DeviceCoreOptions& options)
    : CoreBackedDevice(options) {
  // The core calls this hook with the new effect when a read-back finds another one, and
  // OnEffectChanged handles it.
  keyboard_.SetEffectChangedHook([this](int effect) { OnEffectChanged(effect); });
}

CMorvanixKeyboardDevice::~CMorvanixKeyboardDevice() {
  // The preview's thread is stopped first, then the companion listeners, before any member is
  // destroyed.
  preview_.Stop();
  keyboard_.StopListeners();
}

// ---- controls

template <typename T>
T* CMorvanixKeyboardDevice::Lookup(T*& cache, const QString& name) {
  // A failed search leaves the cache null, so the next call searches again. A control added later
  // is still found.
  if (!cache) cache = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(this, name));
  return cache;
}

void CMorvanixKeyboardDevice::SetPollingRate(int code) {
  // Code 2 selects option 2 and clears 0, 1 and 3. Code 7 selects option 0, and only the display
  // is adjusted.
  const int shown = OptionOf(code);
  for (int k = 0; k < kOptionCount; ++k)
    if (COptionUI* option =
            Lookup(pollingOptions_[static_cast<size_t>(k)], Numbered("polling_rate_option_", k)))
      option->Selected(k == shown);
}

bool CMorvanixKeyboardDevice::GetWinLock() {
  return IsOptionOn(winLock_, QStringLiteral("winlockflag_option"));
}
void CMorvanixKeyboardDevice::SetWinLock(bool on) {
  SetOptionOn(winLock_, QStringLiteral("winlockflag_option"), on);
}
bool CMorvanixKeyboardDevice::GetWFlag() {
  return IsOptionOn(wFlag_, QStringLiteral("wflag_option"));
}
void CMorvanixKeyboardDevice::SetWFlag(bool on) {
  SetOptionOn(wFlag_, QStringLiteral("wflag_option"), on);
}
bool CMorvanixKeyboardDevice::GetKey6Flag() {
  return IsOptionOn(key6Flag_, QStringLiteral("6flag_option"));
}
void CMorvanixKeyboardDevice::SetKey6Flag(bool on) {
  SetOptionOn(key6Flag_, QStringLiteral("6flag_option"), on);
}

int CMorvanixKeyboardDevice::GetRepeatRate() {
  return SliderValueOf(repeatRate_, QStringLiteral("repeat_rate_slider"));
}
void CMorvanixKeyboardDevice::SetRepeatRate(int value) {
  SetSliderValueOf(repeatRate_, QStringLiteral("repeat_rate_slider"), value);
}

void CMorvanixKeyboardDevice::SetRepeatDelay(int option) {
  // Option 2 reads 250 x 3 = 750 ms. Option 9 is shown as option 0 and reads 250 ms.
  const int shown = OptionOf(option);
  for (int k = 0; k < kOptionCount; ++k)
    if (COptionUI* check = Lookup(delayOptions_[static_cast<size_t>(k)], Numbered("repeat_delay_check_", k)))
      check->Selected(k == shown);
  if (CControlUI* label = Lookup(delayLabel_, QStringLiteral("repeat_delay_time_label1")))
    label->SetText(CResourceManager::GetInstance().GetText(QStringLiteral("Repeat_Delay_Time")) +
                   QString::number(kRepeatDelayStepMs * (shown + 1)) + QStringLiteral("ms"));
}

void CMorvanixKeyboardDevice::ResetRepeatInput() {
  if (CEditUI* edit = Lookup(repeatInput_, QStringLiteral("repeat_input_richedit"))) {
    // The box is emptied first, then given the resource manager's "Repeat_input_text".
    edit->SetText(QString());
    edit->SetText(CResourceManager::GetInstance().GetText(QStringLiteral("Repeat_input_text")));
  }
}

// ---- companion and threads

void CMorvanixKeyboardDevice::StopWorkers() {
  // The preview's thread stops before the base's workers, and the companion listeners stop last.
  preview_.Stop();
  CMorvanixUSBDevice::StopWorkers();
  keyboard_.StopListeners();
}

int CMorvanixKeyboardDevice::SetPcLighting(int32_t flag) {
  // The base's result is returned unchanged. The flag can decide whether frames stream to the
  // keyboard, so the sleep is decided again.
  const int result = CMorvanixUSBDevice::SetPcLighting(flag);
  UpdatePreviewPause();
  return result;
}

// ---- the preview

void CMorvanixKeyboardDevice::ShowLedValues() {
  // One button per LED index from 0 to count - 1. A count of zero or less shows nothing.
  const int count = GetLedCount();
  for (int i = 0; i < count; ++i) ShowLedValue(i, Core().GetLedValue(i));
}

void CMorvanixKeyboardDevice::SyncPreview() {
  const LightRecord light = Core().GetLightRecord();
  KeyboardPreviewSetting setting;
  setting.effect = light.mode;
  setting.speed = light.speed;
  setting.brightness = light.brightness;
  setting.direction = light.direction;
  setting.multicolour = light.multicolour;
  setting.red = light.red;
  setting.green = light.green;
  setting.blue = light.blue;
  setting.secondSelector = light.zzccMode;
  // The audio style comes from the profile's audio light record, not from the light record.
  setting.audioMode = Profile().ReadAudioLight().audioMode;
  preview_.SetSetting(setting);
  preview_.SetEffectSteps(keyboard_.Binding().EffectSteps());
  // Per-key colours are handed over only in effect 20. Other effects keep whatever the preview
  // already holds.
  if (setting.effect == kKeyColoursEffect)
    preview_.SetKeyColours(Profile().GetCustomColours(light.customGroup, kKeyboardColourKeys));
  // The same effect only updates the setting. A different one restarts the preview and is
  // remembered in previewEffect_.
  if (setting.effect != previewEffect_) {
    previewEffect_ = setting.effect;
    preview_.StartEffect(setting.effect);
  }
  // Entering or leaving the sound-reactive effect, by whatever road (the
  // panel, a profile, the keyboard's own button).
  if (const bool soundReactive = setting.effect == korvath::kAudioEffect; soundReactive != soundReactive_) {
    // The observer is told once per transition, not on every sync that stays in or out of effect
    // 29.
    soundReactive_ = soundReactive;
    if (soundReactiveObserver_) soundReactiveObserver_(soundReactive);
  }
  UpdatePreviewPause();
}

void CMorvanixKeyboardDevice::OnEffectChanged(int effect) {
  // Only effect 20 writes the record's custom group colours to the keyboard before the preview
  // restarts.
  if (effect == kKeyColoursEffect) {
    // The group's colours go to the keyboard too. No pause after a failure
    // here: this is the UI thread, and the next write tries again anyway.
    const int group = Core().GetLightRecord().customGroup;
    keyboard_.WriteKeyColours(group, Profile().GetCustomColours(group, kKeyboardColourKeys));
  }
  // -1 differs from any non-negative effect, so the SyncPreview below always restarts the preview.
  previewEffect_ = -1;  // the preview starts the effect afresh
  SyncPreview();
}

void CMorvanixKeyboardDevice::UpdatePreviewPause() {
  // Sleeps only when the page is hidden and no frames stream. For example, a hidden page in a
  // streamed effect keeps rendering.
  const bool pause = !pageShown_ && !keyboard_.StreamsFrames();
  // Only a change is handed over, because each hand-over wakes the preview's thread.
  if (preview_.Worker().IsPaused() != pause) preview_.SetPaused(pause);
}

void CMorvanixKeyboardDevice::CompanionDetached() {
  UpdatePreviewPause();
}

int CMorvanixKeyboardDevice::IsLinked() {
  // The base's link state is returned as is. A switch to the receiver can end streaming by cable,
  // so the sleep is decided again.
  const int linked = CoreBackedDevice::IsLinked();
  UpdatePreviewPause();
  return linked;
}

void CMorvanixKeyboardDevice::showEvent(QShowEvent* event) {
  CMorvanixUSBDevice::showEvent(event);
  // The flag is set after the base's event, and the sleep follows it at once in both show and
  // hide.
  pageShown_ = true;
  UpdatePreviewPause();
}

void CMorvanixKeyboardDevice::hideEvent(QHideEvent* event) {
  CMorvanixUSBDevice::hideEvent(event);
  pageShown_ = false;
  UpdatePreviewPause();
}

// ---- virtual operations

void CMorvanixKeyboardDevice::InitDevicePanel() {
  // The base builds the panel first. The light panel, name lists, key panel (kind 1) and repeat
  // controls are set up on top of it, and a page without a key panel is skipped.
  CMorvanixUSBDevice::InitDevicePanel();
  if (IDeviceLightPanel* panel = GetLightPanel()) panel->SetLightDeviceKind(kLightPanelKind);
  LoadNameLists();
  BindKeySetPanel(this, 1, keyboard_.Binding().MacroNames());
  if (CSliderUI* slider = Lookup(repeatRate_, QStringLiteral("repeat_rate_slider")))
    StyleDarkSlider(slider, true);
  if (CEditUI* edit = Lookup(repeatInput_, QStringLiteral("repeat_input_richedit"))) StyleDarkEdit(edit);
  ResetRepeatInput();
}

int CMorvanixKeyboardDevice::LoadLightState() {
  // Always reports 1. The preview's setting is synced before the light record is shown.
  keyboard_.LoadLightState();
  SyncPreview();
  ShowLightRecord();
  return 1;
}

void CMorvanixKeyboardDevice::PushLedFrame() {
  // The buttons show the frame before the core gets it for sending.
  ShowLedValues();
  Core().PushLedFrame();
}

int CMorvanixKeyboardDevice::ReadDevice() {
  const int result = keyboard_.ReadDevice();
  // A failed read is returned before anything else, so the preview starts only after a successful
  // connect-time read.
  if (result != kResultOk) return result;
  ReloadProfile();
  RefreshPanel();
  preview_.SetConnected(true);
  preview_.Start();
  return result;
}

int CMorvanixKeyboardDevice::ReadOnboardState() {
  const int result = keyboard_.ReadOnboardState();
  // The panel and preview are refreshed even on failure. kResultOk maps to 1 and anything else to
  // 0.
  RefreshPanel();
  SyncPreview();
  return result == kResultOk ? 1 : 0;
}

int CMorvanixKeyboardDevice::ReloadProfile() {
  // The panel's profile choice is taken first, so the core reloads the profile the panel shows.
  TakeProfileFromPanel();
  keyboard_.ReloadProfile();
  SyncPreview();
  return 1;
}

int CMorvanixKeyboardDevice::RefreshPanel() {
  LoadNameLists();  // also shows the light record
  if (IDeviceLightPanel* panel = GetLightPanel()) panel->SetAudioLightInfo(Profile().ReadAudioLight());
  const KeyboardSystemSettings settings = keyboard_.GetSystemSettings();
  SetPollingRate(settings.pollingRate);
  // Any non-zero flag shows as on.
  SetWinLock(settings.winFlag != 0);
  SetWFlag(settings.wFlag != 0);
  SetKey6Flag(settings.key6Flag != 0);
  SetRepeatRate(settings.repeat);
  SetRepeatDelay(settings.repeatDelay);
  return 1;
}

int CMorvanixKeyboardDevice::LoadFactoryProfile() {
  keyboard_.LoadFactoryProfile();
  // The preview follows the factory light record before the controls are refreshed.
  SyncPreview();
  RefreshPanel();
  return 1;
}

int CMorvanixKeyboardDevice::WriteSettings(int profile, int byte0, int, int, int) {
  // Only the profile and first byte reach the keyboard. The mouse's three arguments are ignored.
  const int result = keyboard_.WriteSettings(profile, byte0);
  // The record carries the effect: entering or leaving a PC-driven one
  // decides whether the preview must run while hidden.
  UpdatePreviewPause();
  return result;
}

// Read from the profile each time, so it reflects the last SetAudioLight.
AudioLightRecord CMorvanixKeyboardDevice::GetAudioLight() { return Profile().ReadAudioLight(); }

void CMorvanixKeyboardDevice::SetAudioLight(const AudioLightRecord& audio) {
  // The preview is synced because the audio style is part of its setting.
  Profile().WriteAudioLight(audio);
  SyncPreview();
}

void CMorvanixKeyboardDevice::WriteCustomGroupColours() {
  const LightRecord light = Core().GetLightRecord();
  // Outside effect 20 nothing is written or synced.
  if (light.mode != kKeyColoursEffect) return;
  keyboard_.WriteKeyColours(light.customGroup, Profile().GetCustomColours(light.customGroup, kKeyboardColourKeys));
  // The preview shows the group's colours.
  SyncPreview();
}

int CMorvanixKeyboardDevice::ColourSelectedKeys(bool on) {
  const LightRecord light = Core().GetLightRecord();
  if (light.mode != kKeyColoursEffect) return 0;
  std::vector<KeyColour> colours = Profile().GetCustomColours(light.customGroup, kKeyboardColourKeys);
  // The stored set may be shorter than the key count. Padding it lets every key index be written.
  colours.resize(kKeyboardColourKeys);
  // Full intensity: the preview and the page scale the colour by it.
  const KeyColour colour = on ? KeyColour{light.red, light.green, light.blue, 0xFF} : KeyColour{0, 0, 0, 0xFF};
  int changed = 0;
  // With keys 3 and 7 selected, both take the colour and changed becomes 2. Keys without a button
  // are skipped.
  for (int key = 0; key < kKeyboardColourKeys; ++key) {
    const CDeviceKeyButtonUI* button = GetKeyButton(key);
    if (!button || !button->IsSelected()) continue;
    colours[static_cast<size_t>(key)] = colour;
    ++changed;
  }
  if (changed == 0) return 0;
  Profile().SetCustomColours(colours, light.customGroup);
  SaveProfile();  // a failed save is shown by the store
  // The saved set is written to the keyboard and shown by the preview, because effect 20 is still
  // current.
  WriteCustomGroupColours();
  return changed;
}

void CMorvanixKeyboardDevice::SetFunctionMode(int mode) {
  CMorvanixUSBDevice::SetFunctionMode(mode);
  // Modes other than 1 and 2 leave the FN button as it was.
  if (mode != 1 && mode != 2) return;
  if (CDeviceKeyButtonUI* fn = GetKeyButton(kFnKey)) fn->SetEnabled(mode == 1);
}

void CMorvanixKeyboardDevice::SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  CMorvanixUSBDevice::SetLightParams(w0, w1, w2, w3);
  // The base stores the new record in the core first. The keyboard core and the preview then take
  // the stored record.
  keyboard_.SetLightRecord(Core().GetLightRecord());
  SyncPreview();
}

}  // namespace korvath
