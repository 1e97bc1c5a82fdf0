/*
 * Implements CMorvanixUSBDevice, the base device page: it holds the window-free core_ and hands
 * most operations to it, while keeping the page-side parts itself. These are the key and light
 * button tables bound from the layout's "SelectPanel" controls, the lighting and profile panels,
 * the power panel, and a PowerPoller whose reports come back to the UI thread queued on the page.
 * InitDevicePanel needs the core's layout path and counts already set, since it sizes the tables
 * from them and binds the panels that FillLightModes, ShowLightRecord and TakeProfileFromPanel
 * use. The preview's sleep state follows show and hide events and the core's connection. Most
 * virtual operations here return 0 and are meant for device classes to override.
 */
#include "devices/pages/device_page.h"

#include <QEvent>
#include <algorithm>

#include "common/messages.h"
#include "controls/device_picture.h"
#include "controls/power_panel.h"
#include "devices/catalogue.h"
#include "devices/pages/profile_panel.h"
#include "devices/preview_canvas.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/window.h"

namespace korvath {
namespace {

// Compared exactly, and case-sensitively, with GetClass() when looking for selection panels and
// key buttons.
const QString kSelectPanelClass = QStringLiteral("SelectPanel");
const QString kKeyButtonClass = QStringLiteral("DeviceKeyButton");
constexpr uint32_t kWhite = 0xFFFFFF;

// "light_12" -> ("light_", 12). False when the name has no trailing number.
bool SplitTrailingNumber(const QString& name, QString* prefix, int* number) {
  // Counts digits from the end: "light_12" gives 2, "key_" gives 0.
  int digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits].isDigit()) ++digits;
  // No digits means no number; more than six is refused, which keeps the value within int range.
  if (digits == 0 || digits > 6) return false;
  bool ok = false;
  *number = name.right(digits).toInt(&ok);
  *prefix = name.left(name.size() - digits);
  return ok;
}

}  // namespace

// Delegates with default-constructed options.
CMorvanixUSBDevice::CMorvanixUSBDevice() : CMorvanixUSBDevice(DeviceCoreOptions{}) {}

CMorvanixUSBDevice::CMorvanixUSBDevice(const DeviceCoreOptions& options) : core_(options) {}

// The power worker is stopped before the core's lighting, the same pair and order StopWorkers
// uses.
CMorvanixUSBDevice::~CMorvanixUSBDevice() {
  StopPowerReads();
  core_.StopLighting();
}

void CMorvanixUSBDevice::Notify(TNotifyUI&) {}

// ---- set and get

void CMorvanixUSBDevice::SetPowerPanel(CControlUI* panel) {
  // Applying after storing makes the power part match the core's flag whichever of SetPowerPanel
  // and SetShowsPower runs first.
  powerPanel_ = panel;
  ApplyPowerPart();
}

void CMorvanixUSBDevice::SetShowsPower(bool on) {
  core_.SetShowsPower(on);
  ApplyPowerPart();
}

void CMorvanixUSBDevice::ApplyPowerPart() {
  if (!powerPanel_) return;
  // A CMpDevicePowerUI panel switches its own layout; any other panel has its
  // "device_power_Layout" child shown or hidden; with no panel nothing changes.
  if (auto* panel = dynamic_cast<CMpDevicePowerUI*>(powerPanel_)) {
    panel->ShowPowerLayout(core_.GetShowsPower());
    return;
  }
  if (CControlUI* part =
          CPaintManagerUI::FindSubControlByName(powerPanel_, QStringLiteral("device_power_Layout")))
    part->SetVisible(core_.GetShowsPower());
}

void CMorvanixUSBDevice::ShowPowerReport(const uint8_t* bytes, size_t length) {
  constexpr size_t kForwardedByte = 4;
  if (auto* panel = dynamic_cast<CMpDevicePowerUI*>(powerPanel_)) panel->ShowPowerReport(bytes, length);
  // Only byte 4 reaches the main window: a 5-byte report forwards bytes[4], while a null or 4-byte
  // report forwards 0. The full report goes only to a CMpDevicePowerUI panel.
  const uint8_t forwarded = bytes && length > kForwardedByte ? bytes[kForwardedByte] : 0;
  if (mainWindow_) mainWindow_->SendMessage(kMsgPowerReport, forwarded, 0);
}

void CMorvanixUSBDevice::SetKeyCount(int count) {
  core_.SetKeyCount(count);
  // The table follows the count the core reports back, not the argument; kept entries stay bound
  // and new slots are null.
  keyButtons_.resize(static_cast<size_t>(core_.GetKeyCount()), nullptr);
}

void CMorvanixUSBDevice::SetLedCount(int count) {
  core_.SetLedCount(count);
  lightButtons_.resize(static_cast<size_t>(core_.GetLedCount()), nullptr);
}

bool CMorvanixUSBDevice::ConfigureFromRow(int row) {
  // On failure the tables and panel kind are left untouched.
  if (!core_.ConfigureFromRow(row)) return false;
  keyButtons_.resize(static_cast<size_t>(core_.GetKeyCount()), nullptr);
  lightButtons_.resize(static_cast<size_t>(core_.GetLedCount()), nullptr);
  // Goes through the virtual SetPanelKind so derived pages see the new kind too.
  SetPanelKind(core_.GetPanelKind());
  ApplyPowerPart();
  return true;
}

CDeviceKeyButtonUI* CMorvanixUSBDevice::GetKeyButton(int index) const {
  // Negative or too-large indices give null, as does a slot with no bound button.
  return index >= 0 && index < static_cast<int>(keyButtons_.size()) ? keyButtons_[index] : nullptr;
}

CDeviceKeyButtonUI* CMorvanixUSBDevice::GetLightButton(int index) const {
  return index >= 0 && index < static_cast<int>(lightButtons_.size()) ? lightButtons_[index] : nullptr;
}

// ---- companion and workers

bool CMorvanixUSBDevice::AttachCompanion(const InterfaceEntry& entry, int* error) {
  // The base passes only the interface's path to the core; the entry's kind is not used here.
  return core_.AttachCompanion(entry.devicePath, error);
}

void CMorvanixUSBDevice::DetachCompanion(const InterfaceEntry&) {
  core_.DetachCompanion();
}

void CMorvanixUSBDevice::StopWorkers() {
  StopPowerReads();
  core_.StopLighting();
}

void CMorvanixUSBDevice::SetPowerRead(PowerPoller::ReadFn read) {
  // The old poller is stopped before it is replaced, so two workers never read power together.
  StopPowerReads();
  // The worker only hands the report over: shown on the UI thread, and
  // dropped there when the page has gone in the meantime.
  powerPoller_ = std::make_unique<PowerPoller>(std::move(read), [this](const PowerReport& report) {
    // Queued on this page: ShowPowerReport runs on the UI thread, and the call is dropped if the
    // page is destroyed first. The report is captured by value.
    QMetaObject::invokeMethod(
        this, [this, report] { ShowPowerReport(report.data(), report.size()); }, Qt::QueuedConnection);
  });
}

bool CMorvanixUSBDevice::RequestPowerRead() {
  // False when no read function was set or the poller turns the request down.
  return powerPoller_ && powerPoller_->Request();
}

void CMorvanixUSBDevice::StopPowerReads() {
  if (powerPoller_) powerPoller_->Stop();
}

// ---- virtual operations

void CMorvanixUSBDevice::InitDevicePanel() {
  // Cleared first so a layout without any "SelectPanel" leaves it null.
  selectPanel_ = nullptr;
  // With no device layout both tables are emptied through the counters, which also set the core's
  // counts to 0.
  if (core_.GetDeviceLayoutPath().empty()) {
    SetKeyCount(0);
    SetLedCount(0);
    return;
  }
  // assign, unlike the resize in SetKeyCount, clears bindings left from an earlier call before
  // binding again.
  keyButtons_.assign(static_cast<size_t>(core_.GetKeyCount()), nullptr);
  lightButtons_.assign(static_cast<size_t>(core_.GetLedCount()), nullptr);
  BindLightPanel();
  BindProfilePanel();

  // The picture's panel: a direct child of the page, else the first one
  // further down. Buttons are taken from every "SelectPanel" of the page
  // (the remembered one first); the first button of a number wins.
  std::vector<CControlUI*> panels;
  // Only the first direct child that is a "SelectPanel" is taken here, so it heads the list and
  // becomes selectPanel_.
  for (int i = 0; i < GetCount(); ++i)
    if (CControlUI* child = GetItemAt(i); child->GetClass() == kSelectPanelClass) {
      panels.push_back(child);
      break;
    }
  // The callback always returns false, so the walk visits every control and adds each
  // "SelectPanel" not yet listed, the page itself left out.
  CPaintManagerUI::FindIf(this, [&](CControlUI* control) {
    if (control != this && control->GetClass() == kSelectPanelClass &&
        std::find(panels.begin(), panels.end(), control) == panels.end())
      panels.push_back(control);
    return false;
  });
  // With no panels the tables stay all null, though the lighting and profile panels are already
  // bound.
  if (panels.empty()) return;
  selectPanel_ = panels.front();

  // Only direct children of each panel are examined, and only those whose class is exactly
  // "DeviceKeyButton".
  for (CControlUI* panel : panels) {
    auto* container = dynamic_cast<CContainerUI*>(panel);
    if (!container) continue;
    for (int i = 0; i < container->GetCount(); ++i) {
      auto* button = dynamic_cast<CDeviceKeyButtonUI*>(container->GetItemAt(i));
      if (!button || button->GetClass() != kKeyButtonClass) continue;
      QString prefix;
      int number = 0;
      // The name splits into prefix and number: "Key_3" binds key slot 3 (prefix compared without
      // case), "light_0" light slot 0; other prefixes are skipped.
      if (!SplitTrailingNumber(button->GetName(), &prefix, &number)) continue;
      if (prefix.compare(QLatin1String("key_"), Qt::CaseInsensitive) == 0) {
        // Numbers past the table are ignored and a filled slot keeps its first button, so the
        // remembered panel's buttons win over later panels.
        if (number < static_cast<int>(keyButtons_.size()) && !keyButtons_[number])
          keyButtons_[number] = button;
      } else if (prefix.compare(QLatin1String("light_"), Qt::CaseInsensitive) == 0) {
        if (number < static_cast<int>(lightButtons_.size()) && !lightButtons_[number]) {
          lightButtons_[number] = button;
          // A newly bound light starts white at full alpha, both as the core's LED value and on
          // the button.
          core_.SetLedValue(number, lighting::PackLed(255, 255, 255, 255));
          button->SetLightShown(kWhite, 255, true);
        }
      }
    }
  }
}

void CMorvanixUSBDevice::BindProfilePanel() {
  IProfilePanel* panel = FindProfilePanel(this);
  if (!panel) return;
  // The panel's owner kinds: 1 keyboard, 2 mouse, 3 mouse pad, 7 headset.
  int kind = 0;
  // FamilyOfKind gets kMouse as its second argument; a family not listed below leaves the owner
  // kind 0.
  switch (FamilyOfKind(GetKindCode(), DeviceFamily::kMouse)) {
    case DeviceFamily::kKeyboard:
      kind = 1;
      break;
    case DeviceFamily::kMouse:
      kind = 2;
      break;
    case DeviceFamily::kMousePad:
      kind = 3;
      break;
    case DeviceFamily::kHeadset:
      kind = 7;
      break;
  }
  panel->SetOwnerKind(kind);
  panel->SetFolders(core_.UserFolder(), core_.DefaultProfilePath());
  // The pages are built at start for every device type the program knows;
  // the list is read (and made with "profile1" on first use) when the
  // device first loads its profile (TakeProfileFromPanel), so a device type
  // never connected leaves no files behind.
  panel->SelectFeatureTab(1);
}

void CMorvanixUSBDevice::TakeProfileFromPanel() {
  IProfilePanel* panel = FindProfilePanel(this);
  if (!panel) return;
  // The list is reloaded before the selection is read; an empty id leaves the core's profile id as
  // it was.
  panel->ReloadProfiles();
  if (const std::string id = panel->GetSelectedUUID(); !id.empty()) core_.SetProfileId(id);
}

void CMorvanixUSBDevice::BindLightPanel() {
  // The lighting panel is the first control inside the page's
  // "LightControlItem" card that implements the panel interface.
  CControlUI* card = CPaintManagerUI::FindSubControlByName(this, QStringLiteral("LightControlItem"));
  if (!card) return;
  IDeviceLightPanel* found = nullptr;
  // FindIf stops at the first control for which the callback returns true.
  CPaintManagerUI::FindIf(card, [&](CControlUI* control) {
    found = dynamic_cast<IDeviceLightPanel*>(control);
    return found != nullptr;
  });
  // When no panel is found, lightPanel_ keeps its earlier value instead of being cleared.
  if (found) lightPanel_ = found;
}

EffectNameList ReadEffectNames(const std::filesystem::path& file, int row) {
  EffectNameList list;
  const Json::Value document = JsonFileStore().ReadJsonFile(file);
  // `row` picks one inner array of "DefaultLightName"; at most kMaxEffectNames entries are taken,
  // each with its name and a 1 or 0 visible flag.
  const Json::Value& entries = json::Element(json::Member(document, "DefaultLightName"), row);
  const uint32_t count = std::min<uint32_t>(json::ArraySize(entries), kMaxEffectNames);
  for (uint32_t i = 0; i < count; ++i) {
    const Json::Value& entry = json::Element(entries, i);
    list.names.push_back(QString::fromStdString(json::AsString(json::Member(entry, "LightName"))));
    list.visible.push_back(json::AsFlag(json::Member(entry, "visible")) ? 1 : 0);
  }
  return list;
}

void AppendCustomEffectNames(EffectNameList& list, const std::filesystem::path& lightConfig) {
  // An empty path means no custom config, and the list stays as read.
  if (lightConfig.empty()) return;
  const Json::Value document = JsonFileStore().ReadJsonFile(lightConfig);
  const Json::Value& entries = json::Element(json::Member(document, "LightInfo"), 0);
  const uint32_t count = std::min<uint32_t>(json::ArraySize(entries), kMaxEffectNames);
  // Custom names only fill positions after the defaults: with 10 defaults and 14 "LightInfo"
  // entries, entries 10 to 13 are appended and the first 10 are skipped. A blank name is added but
  // hidden.
  for (uint32_t i = static_cast<uint32_t>(list.names.size()); i < count; ++i) {
    const QString name =
        QString::fromStdString(json::AsString(json::Member(json::Element(entries, i), "LightName")));
    list.names.push_back(name);
    list.visible.push_back(name.trimmed().isEmpty() ? 0 : 1);
  }
}

void CMorvanixUSBDevice::FillLightModes() {
  if (!lightPanel_) return;
  // The core's panel kind selects the row of default names; the user's light config then adds the
  // rest.
  EffectNameList list = ReadEffectNames(DefaultDataDir() / "default_light.json", core_.GetPanelKind());
  AppendCustomEffectNames(list, LightConfigPath(core_.UserFolder(), core_.GetLightConfigName()));
  lightPanel_->FillModes(list.names, list.visible, kHighestLevelIndex, kHighestLevelIndex);
}

void CMorvanixUSBDevice::ShowLightRecord() {
  if (lightPanel_) lightPanel_->ShowLightInfo(core_.GetLightRecord());
}

int CMorvanixUSBDevice::LoadLightState() {
  // The base has no light state to load.
  return 0;
}

void CMorvanixUSBDevice::FrameBreathCycle() {
  core_.FrameBreathCycle();
}
void CMorvanixUSBDevice::FrameBreathFixed() {
  core_.FrameBreathFixed();
}
void CMorvanixUSBDevice::FrameStatic() {
  core_.FrameStatic();
}
void CMorvanixUSBDevice::FrameSpectrum() {
  core_.FrameSpectrum();
}
void CMorvanixUSBDevice::FrameBlink() {
  core_.FrameBlink();
}
void CMorvanixUSBDevice::FrameBlinkFixed() {
  core_.FrameBlinkFixed();
}
void CMorvanixUSBDevice::FrameOff() {
  core_.FrameOff();
}

namespace {
// Timer id armed on the option entry when the device reports changed settings.
constexpr unsigned kTimerReadBack = 1002;

// Searches only while the cache is null; a name not found, or of another type, is searched again
// on the next call.
template <typename T>
T* FindOnce(CControlUI* page, T*& cache, const QString& name) {
  if (!cache) cache = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(page, name));
  return cache;
}
}  // namespace

void CMorvanixUSBDevice::UpdatePreviewSleep() {
  // Only changed states are passed on: connected follows core_'s channel, and paused holds
  // whenever the page is not visible.
  if (!preview_) return;
  const bool connected = core_.Channel().IsConnected();
  if (preview_->Worker().IsConnected() != connected) preview_->SetConnected(connected);
  if (preview_->Worker().IsPaused() != !isVisible()) preview_->SetPaused(!isVisible());
}

bool CMorvanixUSBDevice::event(QEvent* event) {
  // The base handler runs first so visibility is already current when the sleep state is read.
  const bool result = CHorizontalLayoutUI::event(event);
  // Shown or hidden (also with the window): the preview renders only while seen.
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) UpdatePreviewSleep();
  return result;
}

void CMorvanixUSBDevice::ShowCompanionOutcome(CompanionKind kind) {
  switch (kind) {
    // Only arms the read-back timer after ReadBackDelayMs(); the read runs when the timer fires.
    // With no option entry or manager nothing is armed.
    case CompanionKind::kSettingsChanged:
      if (CControlUI* entry = GetOptionEntry())
        if (CPaintManagerUI* manager = entry->GetManager())
          manager->SetTimer(entry, kTimerReadBack, ReadBackDelayMs());
      break;
    case CompanionKind::kProfileSwitched:
    case CompanionKind::kStageSwitched:
      // Goes through the virtual RefreshPanel, which does nothing in the base.
      RefreshPanel();
      break;
    case CompanionKind::kButtonPressed:  // the preview lights the pressed LEDs itself
    case CompanionKind::kIgnored:
      break;
  }
}

bool CMorvanixUSBDevice::IsOptionOn(COptionUI*& cache, const QString& name) {
  // The caller's cache keeps the found option for later calls; a missing option reads as off and
  // setting it does nothing.
  COptionUI* option = FindOnce(this, cache, name);
  return option && option->IsSelected();
}

void CMorvanixUSBDevice::SetOptionOn(COptionUI*& cache, const QString& name, bool on) {
  if (COptionUI* option = FindOnce(this, cache, name)) option->Selected(on);
}

int CMorvanixUSBDevice::SliderValueOf(CSliderUI*& cache, const QString& name) {
  // A missing slider reads as 0 and setting it does nothing.
  CSliderUI* slider = FindOnce(this, cache, name);
  return slider ? slider->GetValue() : 0;
}

void CMorvanixUSBDevice::SetSliderValueOf(CSliderUI*& cache, const QString& name, int value) {
  if (CSliderUI* slider = FindOnce(this, cache, name)) slider->SetValue(value);
}

void CMorvanixUSBDevice::ShowLedValue(int index, uint32_t value) {
  // The low 24 bits are the colour and the alpha comes from lighting::LedAlpha; indices without a
  // light button are ignored.
  if (CDeviceKeyButtonUI* button = GetLightButton(index))
    button->SetLightShown(value & 0xFFFFFFu, lighting::LedAlpha(value), true);
}

void CMorvanixUSBDevice::PushLedFrame() {
  // The core passes index and value pairs through the callback, which repaints the matching light
  // buttons.
  core_.PushLedFrame([this](int index, uint32_t value) { ShowLedValue(index, value); });
}

void CMorvanixUSBDevice::ShowLedValues() {
  core_.ShowLedValues([this](int index, uint32_t value) { ShowLedValue(index, value); });
}

void CMorvanixUSBDevice::SetLedValue(int index, uint32_t value) {
  core_.SetLedValue(index, value);
}
uint32_t CMorvanixUSBDevice::GetLedValue(int index) {
  return core_.GetLedValue(index);
}

// Base defaults for the device operations: 0 for nothing done, an empty list or text, except
// IsLinked which reports 1.
int CMorvanixUSBDevice::ReadDevice() {
  return 0;
}
int CMorvanixUSBDevice::ReadOnboardState() {
  return 0;
}
int CMorvanixUSBDevice::ReservedTimerHook1003() {
  return 0;
}
int CMorvanixUSBDevice::ReservedTimerHook1004() {
  return 0;
}
int CMorvanixUSBDevice::PollPowerStatus() {
  return 0;
}
int CMorvanixUSBDevice::IsLinked() {
  return 1;
}
int CMorvanixUSBDevice::ReloadProfile() {
  return 0;
}
int CMorvanixUSBDevice::RefreshPanel() {
  return 0;
}
int CMorvanixUSBDevice::RepairMacroKeys() {
  return 0;
}
int CMorvanixUSBDevice::LoadFactoryProfile() {
  return 0;
}
UsedMacroList CMorvanixUSBDevice::CollectUsedMacros() {
  return {};
}
int CMorvanixUSBDevice::WriteKeyTable(int, std::vector<KeyListEntry>) {
  return 0;
}
int CMorvanixUSBDevice::WriteProfileKeys(int) {
  return 0;
}
int CMorvanixUSBDevice::UploadMacros(UsedMacroList) {
  return 0;
}
int CMorvanixUSBDevice::WriteSettings(int, int, int, int, int) {
  return 0;
}
int CMorvanixUSBDevice::LoadNameLists() {
  return 0;
}

void CMorvanixUSBDevice::SetKeyMap(std::map<std::string, std::string> map) {
  // Replaces core_.maps[2] as a whole; the map is taken by value and moved in.
  core_.maps[2] = std::move(map);
}

void CMorvanixUSBDevice::AudioDecayStep(int index, int style) {
  core_.AudioDecayStep(index, style);
}
void CMorvanixUSBDevice::AudioPeakAll() {
  core_.AudioPeakAll();
}
void CMorvanixUSBDevice::AudioRotate(int direction) {
  core_.AudioRotate(direction);
}
void CMorvanixUSBDevice::ClearAudioBars() {
  core_.ClearAudioBars();
}

void CMorvanixUSBDevice::StyleDarkSlider(CSliderUI* slider, bool accent) {
  // `accent` picks the orange fill for the filled groove and the handle, else grey; %1 fills both
  // places.
  slider->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal{height:4px;background:#2A303B;border-radius:2px}"
                     "QSlider::sub-page:horizontal{background:%1;border-radius:2px}"
                     "QSlider::handle:horizontal{width:12px;margin:-5px 0;border-radius:6px;"
                     "background:%1}")
          .arg(QLatin1String(accent ? "#FF5A1F" : "#6C7585")));
}

void CMorvanixUSBDevice::StyleDarkEdit(CEditUI* edit) {
  edit->setStyleSheet(
      QStringLiteral("QLineEdit{background:#222731;color:#F1F3F7;border:none;padding:0 4px}"));
}

CTabLayoutUI* CMorvanixUSBDevice::FindTab(CTabLayoutUI*& cache, const QString& name) {
  // Caches the tab the way FindOnce caches other controls.
  if (!cache) cache = dynamic_cast<CTabLayoutUI*>(CPaintManagerUI::FindSubControlByName(this, name));
  return cache;
}

void CMorvanixUSBDevice::SetFunctionMode(int mode) {
  core_.SetFunctionModeValue(mode);
  const FunctionModePages pages = PagesForFunctionMode(mode, core_.GetKindCode());
  // The mode is stored first; a negative page from PagesForFunctionMode leaves that tab as it is.
  if (pages.functionPage >= 0)
    if (CTabLayoutUI* tab = FindTab(functionSwitch_, QStringLiteral("device_function_switch")))
      tab->SelectItem(pages.functionPage);
  if (pages.keyFunctionPage >= 0)
    if (CTabLayoutUI* tab = FindTab(keyFunctionSwitch_, QStringLiteral("device_key_function_switch")))
      tab->SelectItem(pages.keyFunctionPage);
}

int CMorvanixUSBDevice::GetFunctionMode() {
  return core_.GetFunctionMode();
}
int CMorvanixUSBDevice::SetProfilePaths() {
  return 0;
}
QString CMorvanixUSBDevice::GetDeviceInfoText() {
  return {};
}
int CMorvanixUSBDevice::SaveProfile() {
  return 0;
}
void CMorvanixUSBDevice::SetPanelKind(int32_t kind) {
  core_.SetPanelKind(kind);
}
int32_t CMorvanixUSBDevice::GetPanelKind() {
  return core_.GetPanelKind();
}

void CMorvanixUSBDevice::SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  core_.SetLightParams(w0, w1, w2, w3);
}

void CMorvanixUSBDevice::SetLightColour(uint8_t red, uint8_t green, uint8_t blue) {
  core_.SetLightColour(red, green, blue);
  if (lightPanel_) lightPanel_->ShowLightColour(red, green, blue);
}

uint32_t CMorvanixUSBDevice::GetLightColour() {
  if (lightPanel_) {
    // The panel's colour is copied into the core first, so the panel wins over the core's record
    // when both exist.
    const uint32_t colour = lightPanel_->ReadLightColour();
    core_.SetLightColour(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
  }
  const LightRecord record = core_.GetLightRecord();
  // Red in the low byte, then green, then blue in bits 16 to 23: red 0x12, green 0x34, blue 0x56
  // gives 0x563412.
  return uint32_t(record.red) | uint32_t(record.green) << 8 | uint32_t(record.blue) << 16;
}

void CMorvanixUSBDevice::SetLinkValue(int32_t value) {
  core_.SetLinkValue(value);
}
void CMorvanixUSBDevice::ReservedHook45() {}
void CMorvanixUSBDevice::ReservedHook46() {}

}  // namespace korvath
