/*
 * Applies each keyboard settings notification to the keyboard's system settings record. Each
 * change reads the record with GetSystemSettings, sets one field, writes it back with
 * SetSystemSettings, then ends in Save or Commit. The three flag options share one loop through a
 * table of member pointers. Only polling-rate and flag changes reach the keyboard, through Commit.
 */
#include "panels/keyboard_settings.h"

#include <QSize>
#include <cstdint>

#include "devices/pages/keyboard_page.h"
#include "panels/panel_handlers.h"
#include "ui/controls.h"

namespace korvath {
namespace {

// The three on-board flags: their control and their field of the settings.
struct FlagControl {
  const char* name;
  // Pointer to a settings field, so the loop in OnSelectChanged writes any flag through
  // settings.*field.
  uint16_t KeyboardSystemSettings::*field;
};
constexpr FlagControl kFlags[] = {
    {"winlockflag_option", &KeyboardSystemSettings::winFlag},
    {"wflag_option", &KeyboardSystemSettings::wFlag},
    {"6flag_option", &KeyboardSystemSettings::key6Flag},
};

// Returns true for every name it recognises, including the deselections it ignores, and false only
// for names outside these groups.
bool OnSelectChanged(CMorvanixKeyboardDevice& keyboard, CControlUI* sender, const QString& name) {
  int n = 0;
  // n is the number after the prefix: "polling_rate_option_3" gives 3.
  if (NumberAfter(name, "polling_rate_option_", &n)) {
    // The option left behind in the group tells nothing.
    if (!IsSelectedOption(sender)) return true;
    keyboard.SetPollingRate(n);
    KeyboardSystemSettings settings = keyboard.GetSystemSettings();
    settings.pollingRate = static_cast<uint16_t>(n);
    keyboard.SetSystemSettings(settings);
    CKeyboardSettingsHandler::Commit(keyboard);
    return true;
  }
  if (NumberAfter(name, "repeat_delay_check_", &n)) {
    if (!IsSelectedOption(sender)) return true;
    keyboard.SetRepeatDelay(n);
    KeyboardSystemSettings settings = keyboard.GetSystemSettings();
    settings.repeatDelay = static_cast<uint16_t>(n);
    keyboard.SetSystemSettings(settings);
    CKeyboardSettingsHandler::Save(keyboard);
    return true;
  }
  for (const FlagControl& flag : kFlags) {
    if (name != QLatin1String(flag.name)) continue;
    KeyboardSystemSettings settings = keyboard.GetSystemSettings();
    // Unlike the option groups above, a deselection is not skipped here: it writes 0.
    settings.*flag.field = IsSelectedOption(sender) ? 1 : 0;
    keyboard.SetSystemSettings(settings);
    CKeyboardSettingsHandler::Commit(keyboard);
    return true;
  }
  return false;
}

}  // namespace

bool CKeyboardSettingsHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(selected);
  if (!keyboard || !msg.pSender) return false;
  const QString name = msg.pSender->GetName();
  if (msg.sType == notify::kSelectChanged) return OnSelectChanged(*keyboard, msg.pSender, name);
  if (msg.sType == notify::kValueChanged && name == QLatin1String("repeat_rate_slider")) {
    auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
    KeyboardSystemSettings settings = keyboard->GetSystemSettings();
    // A sender that is not a slider writes 0.
    settings.repeat = static_cast<uint16_t>(slider ? slider->GetValue() : 0);
    keyboard->SetSystemSettings(settings);
    Save(*keyboard);
    return true;
  }
  return false;
}

void CKeyboardSettingsHandler::Save(CMorvanixKeyboardDevice& keyboard) {
  if (keyboard.SaveProfile()) return;
  keyboard.ReloadProfile();
  keyboard.RefreshPanel();
}

void CKeyboardSettingsHandler::Commit(CMorvanixKeyboardDevice& keyboard) {
  Save(keyboard);
  const QSize screen = PrimaryScreenSize();
  // Sent only after Save, along with the primary screen's width and height.
  keyboard.WriteSettings(0, 0, 1, screen.width(), screen.height());
}

}  // namespace korvath
