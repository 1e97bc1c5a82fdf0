/*
 * The mouse page's side of the device: per-stage DPI controls found by indexed name, the pointer,
 * scroll and double-click accessors, the picture's own light buttons, and overrides that pass the
 * main window's operations to mouse_. The constructor gives the base a power-read callback that
 * runs on the power worker and makes the base follow mouse_'s preview, and the destructor drops
 * that link first. RefreshPanel copies mouse_'s stage list and system settings into the controls,
 * and ReadDevice does the same after a successful read before restarting the preview. The
 * preview's sleep is decided again on each power poll, after a detach and after a connect-time
 * read.
 */
#include "devices/pages/mouse_page.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>

#include "common/messages.h"
#include "controls/device_picture.h"
#include "devices/lighting_engine.h"
#include "devices/pages/key_set_panel.h"
#include "devices/pages/shoot_panel.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/window.h"

namespace korvath {
namespace {

// The thumb image of the active stage's slider. The next line is the image for every other stage.
constexpr const char* kActiveThumb = "Control/SliderBar1_Thumb.png";
constexpr const char* kThumb = "Control/SliderBar2_Thumb.png";

QString Numbered(const char* prefix, int n) {
  return QString::fromLatin1(prefix) + QString::number(n);
}

// The stage methods below check this and return early or return 0 for any other index.
bool ValidStage(int stage) {
  return stage >= 0 && stage < kStageCount;
}

}  // namespace

CMorvanixMouseDevice::CMorvanixMouseDevice() : CMorvanixMouseDevice(DeviceCoreOptions{}) {}

CMorvanixMouseDevice::CMorvanixMouseDevice(const DeviceCoreOptions& options)
    : CoreBackedDevice(options), mouse_(Core()) {
  // The power read runs on the power worker; the suspension is asked there
  // again, so a read asked for just before the window hid does nothing.
  SetPowerRead([this]() -> std::optional<PowerReport> {
    // A failed poll yields no report. Suspension is passed to the poll again, so a read asked for
    // just before hiding does nothing.
    if (mouse_.PollPowerStatus(IsPowerPollingSuspended()) != kResultOk) return std::nullopt;
    return mouse_.Power();
  });
  // The base follows mouse_'s preview, and the destructor clears this before mouse_ goes.
  FollowPreview(&mouse_.Preview());
}

CMorvanixMouseDevice::~CMorvanixMouseDevice() {
  FollowPreview(nullptr);  // the preview goes with mouse_, before the base's last events
  StopPowerReads();
  // The preview's thread stops after the power reads and before the companion listeners.
  mouse_.Preview().Stop();
  mouse_.StopListeners();
}

// ---- controls

template <typename T>
T* CMorvanixMouseDevice::Lookup(T*& cache, const QString& name) {
  if (!cache) cache = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(this, name));
  return cache;
}

// Callers pass a checked stage. Each call asks for all six controls, but only missing ones are
// searched again.
CMorvanixMouseDevice::StageControls& CMorvanixMouseDevice::Stage(int stage) {
  StageControls& c = stages_[static_cast<size_t>(stage)];
  Lookup(c.slider, Numbered("DPI_slider_", stage));
  Lookup(c.edit, Numbered("DPI_edit_", stage));
  Lookup(c.enable, Numbered("DPI_enable_check_", stage));
  Lookup(c.select, Numbered("DPI_select_check_", stage));
  Lookup(c.colour, Numbered("DPI_color_option_", stage));
  Lookup(c.layout, Numbered("DPI_layout_", stage));
  return c;
}

void CMorvanixMouseDevice::StyleThumb(CSliderUI* slider, bool active) {
  // The skin's thumb images are named on the slider; the look follows the
  // page's accent for the active stage.
  slider->setProperty("thumbimage", QString::fromLatin1(active ? kActiveThumb : kThumb));
  StyleDarkSlider(slider, active);
}

void CMorvanixMouseDevice::StyleControls() {
  for (int i = 0; i < kStageCount; ++i) {
    StageControls& c = Stage(i);
    // Only the active stage's thumb takes the accent image.
    if (c.slider) StyleThumb(c.slider, i == mouse_.GetActiveStage());
    if (c.edit) StyleDarkEdit(c.edit);
  }
  for (CSliderUI* slider :
       {Lookup(pointerSpeed_, "pointer_speed_slider"), Lookup(scrollSpeed_, "scroll_speed_slider"),
        Lookup(doubleClick_, "double_click_slider")})
    if (slider) StyleDarkSlider(slider, false);
}

void CMorvanixMouseDevice::ApplySliderRanges() {
  const MouseInfoBlock info = mouse_.Info();
  for (int i = 0; i < kStageCount; ++i) {
    StageControls& c = Stage(i);
    if (c.slider) {
      c.slider->SetMinValue(0);
      // Sliders work in positions and edits in DPI. With a split scale, the top position's DPI can
      // be more than position x step.
      c.slider->SetMaxValue(info.HighestPosition());
    }
    if (c.edit) {
      // The edit clamps into its range on leaving: the range must reach the
      // highest DPI, which on the split scale is more than position x step.
      c.edit->SetMinValue(0);
      c.edit->SetMaxValue(HighestDpi(info));
    }
  }
}

void CMorvanixMouseDevice::SelectStage(int stage) {
  if (!ValidStage(stage)) return;
  // Exactly one select option stays selected, and the active stage is stored in mouse_ too.
  for (int i = 0; i < kStageCount; ++i)
    if (COptionUI* select = Stage(i).select) select->Selected(i == stage);
  mouse_.SetActiveStage(stage);
}

void CMorvanixMouseDevice::EnableStage(int stage, bool on) {
  if (!ValidStage(stage)) return;
  StageControls& c = Stage(stage);
  if (c.layout) c.layout->SetEnabled(on);
  if (c.enable) c.enable->Selected(on);
  // Enabling returns here. Disabling checks whether a single enabled stage is left.
  if (on) return;
  int selected = 0;
  COptionUI* last = nullptr;
  for (int i = 0; i < kStageCount; ++i)
    if (COptionUI* enable = Stage(i).enable; enable && enable->IsSelected()) {
      ++selected;
      last = enable;
    }
  // If only one stage's enable check stays selected, that check is disabled so it cannot be
  // cleared. For example, with only stage 2 checked, stage 2's box locks.
  if (selected == 1) last->SetEnabled(false);
}

bool CMorvanixMouseDevice::IsStageEnabled(int stage) {
  if (!ValidStage(stage)) return false;
  COptionUI* enable = Stage(stage).enable;
  return enable && enable->IsSelected();
}

void CMorvanixMouseDevice::SetStageDpi(int stage, int position) {
  if (!ValidStage(stage)) return;
  StageControls& c = Stage(stage);
  const bool active = stage == mouse_.GetActiveStage();
  if (c.slider) {
    c.slider->SetValue(position);
    StyleThumb(c.slider, active);
  }
  // The edit shows the DPI for the position, worked out from the info block's scale.
  if (c.edit) c.edit->SetText(QString::number(PositionToDpi(mouse_.Info(), position)));
  // The active stage's enable check is disabled, so the active stage cannot be switched off.
  if (c.enable) c.enable->SetEnabled(!active);
  if (c.select) c.select->Selected(active);
}

int CMorvanixMouseDevice::StageSliderPosition(int stage) {
  if (!ValidStage(stage)) return 0;
  CSliderUI* slider = Stage(stage).slider;
  // The thumb's position: while it is dragged the value has not followed yet.
  return slider ? slider->sliderPosition() : 0;
}

int CMorvanixMouseDevice::StageDpiFromText(int stage) {
  if (!ValidStage(stage)) return 0;
  CEditUI* edit = Stage(stage).edit;
  const QString text = edit ? edit->GetText().trimmed() : QString();
  bool ok = false;
  // An empty box reads as 0, and unparseable text also gives 0.
  const long long typed = (text.isEmpty() ? QStringLiteral("0") : text).toLongLong(&ok);
  // Clamped to 0 to 2^20 before narrowing. For example, "-5" gives 0 and "1600" gives the position
  // for 1600 DPI.
  const int dpi = ok ? static_cast<int>(std::clamp<long long>(typed, 0, 1 << 20)) : 0;
  return DpiToPosition(mouse_.Info(), dpi);
}

uint32_t CMorvanixMouseDevice::GetStageColour(int stage) {
  if (!ValidStage(stage)) return 0;
  CControlUI* colour = Stage(stage).colour;
  // Only the low 24 bits of RGB are returned, and no control gives 0.
  return colour ? colour->GetBkColor().rgb() & 0xFFFFFFu : 0;
}

void CMorvanixMouseDevice::SetStageColour(int stage, uint32_t rgb) {
  if (!ValidStage(stage)) return;
  if (CControlUI* colour = Stage(stage).colour)
    colour->SetBkColor(QColor::fromRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

void CMorvanixMouseDevice::SetPollingRate(int code) {
  // The mouse has five rate options, 0 to 4. A code outside them selects option 0.
  if (code < 0 || code > 4) code = 0;
  for (int k = 0; k < 5; ++k)
    if (COptionUI* option =
            Lookup(pollingOptions_[static_cast<size_t>(k)], Numbered("polling_rate_option_", k)))
      option->Selected(k == code);
}

int CMorvanixMouseDevice::GetPointerSpeed() {
  return SliderValueOf(pointerSpeed_, "pointer_speed_slider");
}
void CMorvanixMouseDevice::SetPointerSpeed(int value) {
  SetSliderValueOf(pointerSpeed_, "pointer_speed_slider", value);
}
bool CMorvanixMouseDevice::GetPointerPrecision() {
  return IsOptionOn(pointerPrecision_, "pointer_precision_check");
}
void CMorvanixMouseDevice::SetPointerPrecision(bool on) {
  SetOptionOn(pointerPrecision_, "pointer_precision_check", on);
}
bool CMorvanixMouseDevice::GetScrollByPage() {
  return IsOptionOn(scrollsPage_, "scrolls_page_check");
}
int CMorvanixMouseDevice::GetScrollSpeed() {
  return SliderValueOf(scrollSpeed_, "scroll_speed_slider");
}
void CMorvanixMouseDevice::SetScroll(bool byPage, int lines) {
  SetOptionOn(scrollsPage_, "scrolls_page_check", byPage);
  SetSliderValueOf(scrollSpeed_, "scroll_speed_slider", lines);
}
int CMorvanixMouseDevice::GetDoubleClickTime() {
  return SliderValueOf(doubleClick_, "double_click_slider");
}

int CMorvanixMouseDevice::GetDoubleClickMaximum() {
  CSliderUI* slider = Lookup(doubleClick_, "double_click_slider");
  // The slider's maximum, or 0 when the page has no such slider.
  return slider ? slider->GetMaxValue() : 0;
}

void CMorvanixMouseDevice::SetDoubleClickTime(int value) {
  SetSliderValueOf(doubleClick_, "double_click_slider", value);
}

void CMorvanixMouseDevice::SetSelectedKeyEntry(const KeyListEntry& entry) {
  std::vector<KeyListEntry> keys = mouse_.GetKeyList();
  // The entry replaces the one at the link value's index. An index outside the list changes
  // nothing.
  const int selected = GetLinkValue();
  if (selected < 0 || static_cast<size_t>(selected) >= keys.size()) return;
  keys[static_cast<size_t>(selected)] = entry;
  mouse_.SetKeyList(keys);
}

// ---- companion and threads

void CMorvanixMouseDevice::CompanionDetached() {
  UpdatePreviewSleep();
}

void CMorvanixMouseDevice::StopWorkers() {
  // The preview's thread stops first, then the base's workers, then the companion listeners.
  mouse_.Preview().Stop();
  CMorvanixUSBDevice::StopWorkers();
  mouse_.StopListeners();
}

// ---- virtual operations

void CMorvanixMouseDevice::InitDevicePanel() {
  CMorvanixUSBDevice::InitDevicePanel();
  if (IDeviceLightPanel* panel = GetLightPanel()) panel->SetLightDeviceKind(kLightPanelKind);
  // The logo and info label are kept raw. Either may be null, and each use checks it.
  logo_ = CPaintManagerUI::FindSubControlByName(this, "logo");
  infoLabel_ = CPaintManagerUI::FindSubControlByName(this, "device_tishi_info");
  LoadNameLists();
  // Kind 2 tells the key panel it serves a mouse with DPI and gun-key pages.
  BindKeySetPanel(this, 2, mouse_.MacroNames());
  BindShootPanel(this, mouse_.Core().UserFolder(), DefaultDataDir());
  if (auto* options =
          dynamic_cast<CTabLayoutUI*>(CPaintManagerUI::FindSubControlByName(this, "mouse_option_layout")))
    options->SelectItem(0);
  // Ranges are set before styling, while the info block may still be the one from before a read.
  ApplySliderRanges();
  StyleControls();
}

int CMorvanixMouseDevice::LoadLightState() {
  mouse_.LoadLightState();
  ShowLightRecord();
  return 1;
}

int CMorvanixMouseDevice::ReadDevice() {
  const int result = mouse_.ReadDevice();
  if (result != kResultOk) return result;
  // Ranges are set again from the info block just read, so the stage values fit their sliders.
  ApplySliderRanges();
  ReloadProfile();
  RefreshPanel();
  // The preview starts afresh after each connect-time read.
  MousePreview& preview = mouse_.Preview();
  // Stop, reset, decide the sleep, then start: the preview starts afresh and does not render a
  // frame it should sleep through.
  preview.Stop();
  preview.Restart();
  UpdatePreviewSleep();
  preview.Start();
  return result;
}

// ---- the picture's lights

void CMorvanixMouseDevice::FindSecondLights() {
  secondLightsPanel_ = GetSelectPanel();
  // One slot per LED, and the slots are cleared on each rebuild. With no select panel every slot
  // stays null.
  secondLights_.assign(static_cast<size_t>(std::max(GetLedCount(), 0)), nullptr);
  if (!secondLightsPanel_) return;
  static const QString kPrefix = QStringLiteral("light_0_");
  CPaintManagerUI::FindIf(this, [&](CControlUI* control) {
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(control);
    const QString name = button ? button->GetName() : QString();
    if (!name.startsWith(kPrefix, Qt::CaseInsensitive)) return false;
    bool number = false;
    // For example, "light_0_12" goes to slot 12. Names with no number or out of range are ignored.
    const int n = name.mid(kPrefix.size()).toInt(&number);
    // The first button of a number wins.
    if (number && n >= 0 && n < static_cast<int>(secondLights_.size()) &&
        !secondLights_[static_cast<size_t>(n)])
      secondLights_[static_cast<size_t>(n)] = button;
    // No control ends the search, so every button is visited.
    return false;
  });
}

void CMorvanixMouseDevice::ShowOwnLights() {
  // The slots are rebuilt when the select panel or the LED count changed since the last search.
  if (secondLightsPanel_ != GetSelectPanel() || secondLights_.size() != static_cast<size_t>(GetLedCount()))
    FindSecondLights();
  const auto show = [](CDeviceKeyButtonUI* button, uint32_t value) {
    // The colour is the low 24 bits, and the alpha is taken from the same value.
    button->SetLightShown(value & 0xFFFFFFu, lighting::LedAlpha(value), true);
  };
  for (size_t n = 0; n < secondLights_.size(); ++n)
    if (CDeviceKeyButtonUI* button = secondLights_[n]; button && button->IsVisible())
      show(button, Core().GetLedValue(static_cast<int>(n)));
  // The logo lights only when logoLed_ names an existing LED and the logo is a key button.
  if (logoLed_ < 0 || logoLed_ >= GetLedCount()) return;
  if (auto* logo = dynamic_cast<CDeviceKeyButtonUI*>(logo_)) show(logo, Core().GetLedValue(logoLed_));
}

void CMorvanixMouseDevice::ShowLedValues() {
  // The page's own lights are shown before the base's buttons.
  ShowOwnLights();
  CMorvanixUSBDevice::ShowLedValues();
}

void CMorvanixMouseDevice::PushLedFrame() {
  // The own lights are shown before the base sends the frame.
  ShowOwnLights();
  CMorvanixUSBDevice::PushLedFrame();
}

int CMorvanixMouseDevice::ReadOnboardState() {
  const int result = mouse_.ReadOnboardState();
  RefreshPanel();
  return result == kResultOk ? 1 : 0;
}

int CMorvanixMouseDevice::PollPowerStatus() {
  // The power poll is where a link that went away is noticed: the preview sleeps then.
  UpdatePreviewSleep();
  // The read itself runs on the power worker; its report comes back to
  // ShowPowerReport. Nothing is asked while polling is suspended or the link is closed.
  if (IsPowerPollingSuspended() || !GetCommandChannel().IsConnected()) return 0;
  // The report arrives later through the power worker, so 1 means only that a read was queued.
  return RequestPowerRead() ? 1 : 0;
}

int CMorvanixMouseDevice::ReloadProfile() {
  // The panel's profile choice is taken before mouse_ reloads.
  TakeProfileFromPanel();
  mouse_.ReloadProfile();
  return 1;
}

int CMorvanixMouseDevice::RefreshPanel() {
  LoadNameLists();  // also shows the light record
  const std::vector<DpiStage>& stages = mouse_.GetStageList();
  // Stages beyond kStageCount or the list's length are ignored.
  for (int i = 0; i < kStageCount && static_cast<size_t>(i) < stages.size(); ++i) {
    const DpiStage& stage = stages[static_cast<size_t>(i)];
    EnableStage(i, stage.active != 0);
    SetStageDpi(i, stage.dpiX);
    // For example, red 0x12, green 0x34 and blue 0x56 give 0x123456.
    SetStageColour(i, uint32_t(stage.red) << 16 | uint32_t(stage.green) << 8 | stage.blue);
  }
  const MouseSystemSettings& system = mouse_.GetSystemSettings();
  SetPollingRate(system.reportRate);
  SetPointerSpeed(system.mouseSpeed);
  SetPointerPrecision(system.pointerPrecision != 0);
  SetScroll(system.scrollPage != 0, system.wheelScrollLines);
  SetDoubleClickTime(system.doubleClickTime);
  return 1;
}

int CMorvanixMouseDevice::LoadFactoryProfile() {
  // The panel follows the factory profile at once.
  mouse_.LoadFactoryProfile();
  RefreshPanel();
  return 1;
}

int CMorvanixMouseDevice::WriteSettings(int profile, int byte0, int byte59, int screenWidth,
                                        int screenHeight) {
  return mouse_.WriteSettings(profile, byte0, byte59, screenWidth, screenHeight);
}

void CMorvanixMouseDevice::SetFunctionMode(int mode) {
  CMorvanixUSBDevice::SetFunctionMode(mode);
  // After the base, the info label is hidden whatever the mode.
  if (infoLabel_) infoLabel_->SetVisible(false);
}

QString CMorvanixMouseDevice::GetDeviceInfoText() {
  // The info text is the profile file's path.
  return QString::fromStdString(mouse_.Profile().GetProfilePath().string());
}

void CMorvanixMouseDevice::SetPanelKind(int32_t kind) {
  CMorvanixUSBDevice::SetPanelKind(kind);
  // After the base, the profile uses device slot 0.
  mouse_.Profile().SetDeviceSlot(0);
}

void CMorvanixMouseDevice::SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  CMorvanixUSBDevice::SetLightParams(w0, w1, w2, w3);
  // The base stores the record in the core first. mouse_ then takes it, and its preview follows
  // it.
  mouse_.SetLightRecord(Core().GetLightRecord());
  mouse_.SyncPreview();
}

}  // namespace korvath
