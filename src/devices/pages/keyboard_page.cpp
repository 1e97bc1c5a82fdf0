#include "devices/pages/keyboard_page.h"

#include <QHideEvent>
#include <QShowEvent>

#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

constexpr const char* kListenerExit = "KB 设备同步线程设定退出";

QString Numbered(const char* prefix, int n) {
  return QString::fromLatin1(prefix) + QString::number(n);
}

// The effects whose frames the PC computes and streams to the keyboard.
constexpr int kAudioEffect = 29;
constexpr int kStreamedColoursEffect = 30;
// The effect whose keys show the custom colour group's per-key colours.
constexpr int kKeyColoursEffect = 20;

// Option k of a four-option row; anything else is option 0.
int OptionOf(int k) {
  return k >= 0 && k < CMorvanixKeyboardDevice::kOptionCount ? k : 0;
}

}  // namespace

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice() : CMorvanixKeyboardDevice(DeviceCoreOptions{}) {}

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice(const DeviceCoreOptions& options)
    : CMorvanixUSBDevice(options), session_(Core(), kListenerExit) {}

CMorvanixKeyboardDevice::~CMorvanixKeyboardDevice() {
  preview_.Stop();
}

void CMorvanixKeyboardDevice::StopWorkers() {
  preview_.Stop();
  CMorvanixUSBDevice::StopWorkers();
  session_.StopListeners();
}

// ---- controls

template <typename T>
T* CMorvanixKeyboardDevice::Lookup(T*& cache, const QString& name) {
  if (!cache) cache = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(this, name));
  return cache;
}

COptionUI* CMorvanixKeyboardDevice::Flag(COptionUI*& cache, const char* name) {
  return Lookup(cache, QString::fromLatin1(name));
}

void CMorvanixKeyboardDevice::SetPollingRate(int code) {
  const int shown = OptionOf(code);
  for (int k = 0; k < kOptionCount; ++k)
    if (COptionUI* option =
            Lookup(pollingOptions_[static_cast<size_t>(k)], Numbered("polling_rate_option_", k)))
      option->Selected(k == shown);
}

bool CMorvanixKeyboardDevice::GetWinLock() {
  COptionUI* option = Flag(winLock_, "winlockflag_option");
  return option && option->IsSelected();
}

void CMorvanixKeyboardDevice::SetWinLock(bool on) {
  if (COptionUI* option = Flag(winLock_, "winlockflag_option")) option->Selected(on);
}

bool CMorvanixKeyboardDevice::GetWFlag() {
  COptionUI* option = Flag(wFlag_, "wflag_option");
  return option && option->IsSelected();
}

void CMorvanixKeyboardDevice::SetWFlag(bool on) {
  if (COptionUI* option = Flag(wFlag_, "wflag_option")) option->Selected(on);
}

bool CMorvanixKeyboardDevice::GetKey6Flag() {
  COptionUI* option = Flag(key6Flag_, "6flag_option");
  return option && option->IsSelected();
}

void CMorvanixKeyboardDevice::SetKey6Flag(bool on) {
  if (COptionUI* option = Flag(key6Flag_, "6flag_option")) option->Selected(on);
}

int CMorvanixKeyboardDevice::GetRepeatRate() {
  CSliderUI* slider = Lookup(repeatRate_, QStringLiteral("repeat_rate_slider"));
  return slider ? slider->GetValue() : 0;
}

void CMorvanixKeyboardDevice::SetRepeatRate(int value) {
  if (CSliderUI* slider = Lookup(repeatRate_, QStringLiteral("repeat_rate_slider"))) slider->SetValue(value);
}

void CMorvanixKeyboardDevice::SetRepeatDelay(int option) {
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
    edit->SetText(QString());
    edit->SetText(CResourceManager::GetInstance().GetText(QStringLiteral("Repeat_input_text")));
  }
}

void CMorvanixKeyboardDevice::SetSystemSettings(const KeyboardSystemSettings& settings) {
  settings_ = settings;
  profile_.SetKeyboardSystemSettings(settings);
}

void CMorvanixKeyboardDevice::ShowLedValues() {
  const int count = GetLedCount();
  for (int i = 0; i < count; ++i) ShowLedValue(i, Core().GetLedValue(i));
}

// ---- the preview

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
  setting.audioMode = profile_.ReadAudioLight().audioMode;
  preview_.SetSetting(setting);
  preview_.SetEffectSteps(binding_.EffectSteps());
  if (setting.effect == kKeyColoursEffect)
    preview_.SetKeyColours(profile_.GetCustomColours(light.customGroup, kKeyboardColourKeys));
  if (setting.effect != previewEffect_) {
    previewEffect_ = setting.effect;
    preview_.StartEffect(setting.effect);
  }
  UpdatePreviewPause();
}

void CMorvanixKeyboardDevice::UpdatePreviewPause() {
  const int effect = Core().GetLightRecord().mode;
  const bool streams = (effect == kAudioEffect || effect == kStreamedColoursEffect) && Core().IsCableMode() &&
                       GetPcLighting() != 0;
  preview_.SetPaused(!pageShown_ && !streams);
}

void CMorvanixKeyboardDevice::showEvent(QShowEvent* event) {
  CMorvanixUSBDevice::showEvent(event);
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
  CMorvanixUSBDevice::InitDevicePanel();
  LoadNameLists();
  if (CSliderUI* slider = Lookup(repeatRate_, QStringLiteral("repeat_rate_slider")))
    StyleDarkSlider(slider, true);
  if (CEditUI* edit = Lookup(repeatInput_, QStringLiteral("repeat_input_richedit"))) StyleDarkEdit(edit);
  ResetRepeatInput();
}

int CMorvanixKeyboardDevice::LoadLightState() {
  binding_.LoadLightState();
  return 1;
}

int CMorvanixKeyboardDevice::IsLinked() {
  return session_.IsLinked();
}

int CMorvanixKeyboardDevice::ReadDevice() {
  const int result = session_.ReadKeyTables(true);
  if (result != kResultOk) return result;
  ReloadProfile();
  RefreshPanel();
  SyncPreview();
  preview_.SetConnected(true);
  preview_.Start();
  return result;
}

int CMorvanixKeyboardDevice::ReloadProfile() {
  binding_.Reload();
  settings_ = profile_.GetKeyboardSystemSettings();
  return 1;
}

int CMorvanixKeyboardDevice::RefreshPanel() {
  SetPollingRate(settings_.pollingRate);
  SetWinLock(settings_.winFlag != 0);
  SetWFlag(settings_.wFlag != 0);
  SetKey6Flag(settings_.key6Flag != 0);
  SetRepeatRate(settings_.repeat);
  SetRepeatDelay(settings_.repeatDelay);
  return 1;
}

int CMorvanixKeyboardDevice::LoadFactoryProfile() {
  binding_.LoadFactory();
  settings_ = profile_.GetKeyboardSystemSettings();
  RefreshPanel();
  return 1;
}

int CMorvanixKeyboardDevice::LoadNameLists() {
  binding_.LoadNameLists();
  return 1;
}

int CMorvanixKeyboardDevice::SetProfilePaths() {
  binding_.SetProfilePaths();
  return 1;
}

int CMorvanixKeyboardDevice::SaveProfile() {
  return binding_.Save() ? 1 : 0;
}

}  // namespace korvath
