/*
 * Routes notifications from the selected device page's lighting panel into that device's light
 * record, audio record, profile and lighting. Handle accepts a sender only when it lies inside the
 * selected device's panel. It tries the light-record controls first and, for a keyboard device,
 * the audio controls after them. A light change edits a copy of the core record and goes through
 * Commit, which stores, saves and writes only when the copy differs. The same-effect button passes
 * the selected device's shared effect and parameters to each connected device marked for sync.
 */
#include "panels/light_handlers.h"

#include <QWidget>
#include <algorithm>

#include "common/trace.h"
#include "devices/light_sync.h"
#include "devices/pages/keyboard_page.h"
#include "panels/light_control.h"
#include "panels/panel_handlers.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

bool Is(const QString& name, const char* literal) {
  return name == QLatin1String(literal);
}

// `control` lies inside `panel`.
bool IsInside(CControlUI* control, CControlUI* panel) {
  // Walks the parent chain from the control upward; the panel itself counts as inside, and a null
  // control gives false.
  for (CControlUI* c = control; c; c = c->GetParent())
    if (c == panel) return true;
  return false;
}

// Clamps to 0..kHighestLightLevelIndex: a slider value of 7 gives 4, and -1 gives 0.
uint8_t Level(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, kHighestLightLevelIndex));
}

// Alpha is dropped: 0xFF336699 gives red 0x33, green 0x66, blue 0x99.
void SetColour(LightRecord& light, uint32_t argb) {
  light.red = static_cast<uint8_t>(argb >> 16);
  light.green = static_cast<uint8_t>(argb >> 8);
  light.blue = static_cast<uint8_t>(argb);
  light.multicolour = 0;  // a chosen colour ends the colour cycling
}

int EditComponent(const QString& name, const char* prefix) {
  const QLatin1String head(prefix);
  // The name must be the prefix plus exactly one character: "deng_edit_G" gives 1, while
  // "deng_edit_" or "deng_edit_GX" gives -1.
  if (!name.startsWith(head) || name.size() != head.size() + 1) return -1;
  switch (name.back().toLatin1()) {
    case 'R':
      return 0;
    case 'G':
      return 1;
    case 'B':
      return 2;
    default:
      return -1;
  }
}

// When the save fails, the stored profile is loaded again and the panel refreshed, so the page
// drops the unsaved edit.
void SaveOrGoBack(CMorvanixUSBDevice& device) {
  if (device.SaveProfile()) return;
  // The store has told the user why; the page shows what is stored.
  device.ReloadProfile();
  device.RefreshPanel();
}

void WriteLighting(CMorvanixUSBDevice& device) {
  const QSize screen = PrimaryScreenSize();
  device.WriteSettings(0, 0, 1, screen.width(), screen.height());
}

void Store(CMorvanixUSBDevice& device, const LightRecord& light) {
  const LightSlot slot = LightRecordToSlot(light);
  uint32_t words[4] = {};
  // Packs the 16 slot bytes little-endian into four words, byte i going to words[i / 4] at bit 8 *
  // (i % 4); byte 5 lands in words[1] bits 8-15.
  for (int i = 0; i < 16; ++i) words[i / 4] |= uint32_t(slot[static_cast<size_t>(i)]) << (8 * (i % 4));
  device.SetLightParams(words[0], words[1], words[2], words[3]);
}

// ---- the light record's controls

bool OnLightControl(const TNotifyUI& msg, CMorvanixUSBDevice& device, CLightControlUI& panel) {
  // Each branch edits a copy of the core record and falls through to Commit at the end; branches
  // that return early do their own writing or none. False leaves the notification to the audio
  // handler.
  const QString name = msg.pSender->GetName();
  const QString& type = msg.sType;
  const bool keyboard = panel.GetLightDeviceKind() == lightkind::kKeyboard;
  LightRecord light = device.Core().GetLightRecord();
  int n = 0;
  if (type == notify::kItemSelect && Is(name, "light_combo_modeSelect")) {
    const int mode = panel.GetMode();
    // An index outside the list is not committed; the device's light state is loaded again
    // instead.
    if (mode < 0 || mode >= panel.GetModeCount()) {
      Trace("light", "effect index beyond the device's list refused");
      device.LoadLightState();
      return true;
    }
    light.mode = static_cast<uint8_t>(mode);
    // The panel is laid out for the new effect before the record is committed.
    panel.ApplyModeLayout(panel.GetLightDeviceKind(), mode);
  } else if (type == notify::kValueChanged && Is(name, "deng_light_slider")) {
    light.brightness = Level(panel.GetBrightness());
  } else if (type == notify::kValueChanged && Is(name, "deng_speed_slider")) {
    light.speed = Level(panel.GetSpeed());
  } else if (type == notify::kItemSelect && Is(name, "light_combo_ZZCCmodeSelect") && keyboard) {
    const int second = panel.GetSecondMode();
    // -1, from a missing combo or no selection, is ignored.
    if (second < 0) return true;
    light.zzccMode = static_cast<uint8_t>(second);
  } else if (type == notify::kSelectChanged && Is(name, "deng_7color_check")) {
    light.multicolour = panel.GetSevenColour() ? 1 : 0;
  } else if (type == notify::kSelectChanged && (Is(name, "deng_FXL_check") || Is(name, "deng_FXR_check"))) {
    // The two direction options act as a pair, so only the newly selected option's notification
    // commits; the record is written once per change.
    if (!IsSelectedOption(msg.pSender)) return true;  // the other option's selection commits
    light.direction = Is(name, "deng_FXL_check") ? 1 : 0;
  } else if (type == notify::kColorChanged && Is(name, "deng_Color_Pallet")) {
    SetColour(light, panel.GetPaletteColour());
  } else if (type == notify::kClick && NumberAfter(name, "color_option_", &n)) {
    SetColour(light, panel.GetPresetColour(n));
  } else if (type == notify::kKillFocus && EditComponent(name, "deng_edit_") >= 0) {
    const int component = EditComponent(name, "deng_edit_");
    const auto value = static_cast<uint8_t>(ColourComponentFromText(panel.GetEditText(component)));
    // Writes the clamped value back into the edit: "300" shows as "255" and "abc" as "0".
    panel.SetEditText(component, QString::number(value));
    // Only the edited component is replaced. For example, G set to 128 with red 10 and blue 20 in
    // the record gives 0x0A8014.
    const uint32_t argb = uint32_t(component == 0 ? value : light.red) << 16 |
                          uint32_t(component == 1 ? value : light.green) << 8 |
                          (component == 2 ? value : light.blue);
    SetColour(light, argb);
  } else if (type == notify::kItemSelect && Is(name, "light_combo_custommodeSelect") && keyboard) {
    const int group = panel.GetCustomMode();
    if (group < 0) return true;
    light.customGroup = static_cast<uint8_t>(group);
    // A custom group commits at once, and the keyboard then writes that group's colours. The early
    // return skips the common Commit below.
    CLightHandler::Commit(device, light);
    if (auto* board = dynamic_cast<CMorvanixKeyboardDevice*>(&device)) board->WriteCustomGroupColours();
    return true;
  } else if (type == notify::kClick &&
             (Is(name, "custom_bright_color_btn") || Is(name, "custom_off_color_btn")) && keyboard) {
    // On a device that is not a keyboard the cast fails, and the click is still consumed.
    if (auto* board = dynamic_cast<CMorvanixKeyboardDevice*>(&device))
      board->ColourSelectedKeys(Is(name, "custom_bright_color_btn"));
    return true;
  } else if (type == notify::kClick && Is(name, "deng_same_mode")) {
    // The same-effect button gathers every device of the window, not only this one.
    CLightHandler::SyncSameEffect(device, CLightHandler::DevicesOfWindow(device));
    return true;
  } else {
    return false;
  }
  CLightHandler::Commit(device, light);
  return true;
}

// ---- audio lighting (keyboard)

bool OnAudioControl(const TNotifyUI& msg, CMorvanixKeyboardDevice& keyboard, CLightControlUI& panel) {
  const QString name = msg.pSender->GetName();
  const QString& type = msg.sType;
  AudioLightRecord audio{};
  int n = 0;
  // Each audio branch first reads the record from the panel. A failed read consumes the
  // notification without writing anything.
  auto read = [&](bool takeColour) { return panel.GetAudioLightInfo(takeColour, &audio); };
  auto setEdited = [&](uint8_t red, uint8_t green, uint8_t blue) {
    // Colour type 1 edits the foreground and any other value edits the background, matching
    // IsEditingForeground.
    if (audio.colourType == 1) {
      audio.fgRed = red, audio.fgGreen = green, audio.fgBlue = blue;
    } else {
      audio.bkRed = red, audio.bkGreen = green, audio.bkBlue = blue;
    }
  };
  if ((type == notify::kItemSelect && Is(name, "light_combo_audiomodeSelect")) ||
      (type == notify::kSelectChanged && Is(name, "deng_7audiocolor_check"))) {
    if (!read(true)) return true;
  } else if (type == notify::kSelectChanged &&
             (Is(name, "audio_BkColor_check") || Is(name, "audio_FgColor_check"))) {
    // As with direction, only the option being selected acts.
    if (!IsSelectedOption(msg.pSender)) return true;
    if (!read(false)) return true;
  } else if (type == notify::kColorChanged && Is(name, "deng_audioColor_Pallet")) {
    if (!read(true)) return true;
    const uint32_t colour = panel.GetAudioPaletteColour();
    setEdited(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
  } else if (type == notify::kClick && NumberAfter(name, "audiocolor_option_", &n)) {
    if (!read(false)) return true;
    const uint32_t colour = panel.GetAudioPresetColour(n);
    setEdited(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
    // A preset chosen for the foreground turns off its seven-colour cycling, and a foreground edit
    // below does the same.
    if (audio.colourType == 1) audio.sevenColour = 0;
  } else if (type == notify::kKillFocus && EditComponent(name, "deng_audioedit_") >= 0) {
    if (!read(false)) return true;
    const int component = EditComponent(name, "deng_audioedit_");
    const auto value = static_cast<uint8_t>(ColourComponentFromText(panel.GetAudioEditText(component)));
    const bool fg = audio.colourType == 1;
    uint8_t* target[3] = {fg ? &audio.fgRed : &audio.bkRed, fg ? &audio.fgGreen : &audio.bkGreen,
                          fg ? &audio.fgBlue : &audio.bkBlue};
    *target[component] = value;
    if (fg) audio.sevenColour = 0;
  } else if (type == notify::kClick && Is(name, "Close_bkColor_btn")) {
    if (!read(true)) return true;
    // Clears the background colour to black.
    audio.bkRed = audio.bkGreen = audio.bkBlue = 0;
  } else {
    return false;
  }
  // The panel always shows the rebuilt record. When it equals the keyboard's stored record,
  // nothing is saved or written.
  panel.SetAudioLightInfo(audio);
  if (audio == keyboard.GetAudioLight()) return true;
  keyboard.SetAudioLight(audio);
  // The record is set, then saved (or the stored profile restored), and only then is the lighting
  // written.
  SaveOrGoBack(keyboard);
  WriteLighting(keyboard);
  return true;
}

}  // namespace

bool CLightHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  // Needs both a selected device and a sender, and the device's panel must be a CLightControlUI.
  if (!selected || !msg.pSender) return false;
  auto* panel = dynamic_cast<CLightControlUI*>(selected->GetLightPanel());
  if (!panel || !IsInside(msg.pSender, panel)) return false;
  // Light-record controls are tried first; audio controls are tried only for keyboard devices.
  if (OnLightControl(msg, *selected, *panel)) return true;
  if (auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(selected))
    return OnAudioControl(msg, *keyboard, *panel);
  return false;
}

bool CLightHandler::Commit(CMorvanixUSBDevice& device, const LightRecord& light) {
  if (light == device.Core().GetLightRecord()) {
    // Nothing to write; the panel shows the record (an edit's clamped value).
    if (IDeviceLightPanel* panel = device.GetLightPanel()) panel->ShowLightInfo(light);
    return false;
  }
  // A manual change clears the synchronised flag. The steps then run store, save or go back,
  // reload the light state, write the lighting.
  device.SetSynchronised(false);
  Store(device, light);
  SaveOrGoBack(device);
  device.LoadLightState();
  WriteLighting(device);
  return true;
}

int CLightHandler::SyncSameEffect(CMorvanixUSBDevice& selected,
                                  const std::vector<CMorvanixUSBDevice*>& devices) {
  IDeviceLightPanel* selectedPanel = selected.GetLightPanel();
  // Returns the number of devices updated; 0 when the selected device has no panel or its effect
  // has no shared form.
  if (!selectedPanel) return 0;
  const LightRecord source = selected.Core().GetLightRecord();
  const int shared = SharedEffectOf(selectedPanel->GetLightDeviceKind(), source.mode);
  if (shared < 0) return 0;
  SyncLight common;
  common.effect = shared;
  common.brightness = source.brightness;
  common.speed = source.speed;
  common.direction = source.direction;
  common.multicolour = source.multicolour;
  common.red = source.red, common.green = source.green, common.blue = source.blue;
  // The common settings are published before any device is updated.
  SynchronisedLight().Set(common);

  int taken = 0;
  // The list may include the selected device itself, which is rewritten only if it too is marked
  // for sync.
  for (CMorvanixUSBDevice* device : devices) {
    IDeviceLightPanel* panel = device ? device->GetLightPanel() : nullptr;
    if (!panel || !IsMarkedForSync(*device)) continue;
    const int mode = ModeOfSharedEffect(panel->GetLightDeviceKind(), shared);
    // A device kind with no mode for the shared effect is skipped.
    if (mode < 0) continue;
    LightRecord light = device->Core().GetLightRecord();
    light.mode = static_cast<uint8_t>(mode);
    light.brightness = source.brightness;
    light.speed = source.speed;
    light.direction = source.direction;
    light.multicolour = source.multicolour;
    light.red = source.red, light.green = source.green, light.blue = source.blue;
    device->SetSynchronised(true);
    panel->ShowLightInfo(light);
    Store(*device, light);
    SaveOrGoBack(*device);
    device->LoadLightState();
    WriteLighting(*device);
    ++taken;
  }
  return taken;
}

std::vector<CMorvanixUSBDevice*> CLightHandler::DevicesOfWindow(CMorvanixUSBDevice& selected) {
  std::vector<CMorvanixUSBDevice*> all;
  QWidget* top = selected.window();
  // Collects every device widget under the selected device's top-level window and adds the
  // selected device if it is not among them.
  for (QWidget* widget : top->findChildren<QWidget*>())
    if (auto* device = dynamic_cast<CMorvanixUSBDevice*>(widget)) all.push_back(device);
  if (std::find(all.begin(), all.end(), &selected) == all.end()) all.push_back(&selected);
  auto rank = [](CMorvanixUSBDevice* device) {
    const IDeviceLightPanel* panel = device->GetLightPanel();
    const int kind = panel ? panel->GetLightDeviceKind() : 0;
    return kind == lightkind::kKeyboard ? 0 : kind == lightkind::kMouse ? 1 : 2;
  };
  // Puts keyboards first, then mice, then the rest; the stable sort keeps the window order within
  // each rank.
  std::stable_sort(all.begin(), all.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
  return all;
}

bool CLightHandler::IsMarkedForSync(CMorvanixUSBDevice& device) {
  // A disconnected device is never synced. A connected one also needs an option entry whose
  // "synchro_device_select" option is selected.
  if (!device.Core().Channel().IsConnected()) return false;
  CControlUI* entry = device.GetOptionEntry();
  if (!entry) return false;
  return IsSelectedOption(
      CPaintManagerUI::FindSubControlByName(entry, QStringLiteral("synchro_device_select")));
}

}  // namespace korvath
