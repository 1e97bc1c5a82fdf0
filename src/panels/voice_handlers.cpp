/*
 * Routes notifications from the selected headset's voice-changer panel and sound panel to
 * operations of CMorvanixHS6533Device. Handle accepts only a headset by its kind code and type,
 * then checks whether the sender lies inside the magic panel first and the voice panel second.
 * Each helper returns true once it recognises the control's name, even when no operation runs, so
 * the message counts as consumed.
 */
#include "panels/voice_handlers.h"

#include "devices/catalogue.h"
#include "devices/pages/headset_page.h"
#include "panels/magic_control.h"
#include "panels/panel_handlers.h"
#include "panels/voice_control.h"
#include "ui/window.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

// Whether `control` lies inside `panel`.
bool Inside(const CControlUI* control, const CControlUI* panel) {
  // A null control, or the panel itself as sender, is never counted as inside.
  for (const CControlUI* c = control ? control->GetParent() : nullptr; c; c = c->GetParent())
    if (c == panel) return true;
  return false;
}

bool OnMagicPanel(const TNotifyUI& msg, CMorvanixHS6533Device& headset) {
  if (msg.sType != notify::kSelectChanged) return false;
  const QString name = msg.pSender->GetName();
  if (name == QLatin1String("magic_enable_option")) {
    // Every change toggles the voice changer; the option's own selected state is not read.
    headset.ToggleVoiceChanger();
    return true;
  }
  int n = 0;
  if (!NumberAfter(name, "magic_option_", &n)) return false;
  // The option left behind tells nothing; option 0 is no voice.
  if (n >= 1 && IsSelectedOption(msg.pSender)) headset.SetVoiceChanger(n);
  return true;
}

bool OnVoicePanel(const TNotifyUI& msg, CMorvanixHS6533Device& headset) {
  const QString name = msg.pSender->GetName();
  int n = 0;
  if (msg.sType == notify::kSelectChanged) {
    if (name == QLatin1String("6533_MicIn_option")) {
      // As with the voice changer, each change toggles the mute, without reading the option's
      // state.
      headset.ToggleMicMute();
    } else if (name == QLatin1String("6533_MicMoniter_option")) {
      headset.ToggleMonitorMute();
    } else if (NumberAfter(name, "6533_eq_option_", &n)) {
      // The option that was just deselected also sends a change, so only the newly selected option
      // picks the equaliser type.
      if (IsSelectedOption(msg.pSender)) headset.SelectEqType(n);
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == notify::kValueChanged) {
    if (name == QLatin1String("6533_MicIn_slider")) {
      // No value is passed here; the page operation is only told that the slider changed.
      headset.SetMicLevel();
    } else if (name == QLatin1String("6533_MicMoniter_slider")) {
      headset.SetMonitorLevel();
    } else if (NumberAfter(name, "6533_eq_hz_slider_", &n)) {
      headset.SetEqBand(n);
    } else {
      return false;
    }
    return true;
  }
  // Choosing a saved custom curve in the combo applies it.
  if (msg.sType == notify::kItemSelect && name == QLatin1String("custom_eq_name_combo")) {
    headset.ApplyCustomEq();
    return true;
  }
  if (msg.sType == notify::kClick && name == QLatin1String("hs_EQ_btn_save")) {
    // A name in use (in any letter case) is told; the other refusals are silent.
    if (headset.SaveCustomEq() == 0) {
      WindowImplBase* window = headset.GetMainWindow();
      // Uses the main window's DPI, or 96 when there is no window.
      ShowMessageBox(window, QString(), QStringLiteral("message_text_5"),
                     window ? window->GetManager().GetDPI() : 96, true, 1);
    }
    return true;
  }
  if (msg.sType == notify::kClick && name == QLatin1String("hs_EQ_btn_delete")) {
    headset.DeleteCustomEq();
    return true;
  }
  return false;
}

}  // namespace

bool CVoiceHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  // The kind code is checked before the type cast, and both checks must pass.
  if (!selected || !msg.pSender || selected->GetKindCode() != kKindHeadset) return false;
  auto* headset = dynamic_cast<CMorvanixHS6533Device*>(selected);
  if (!headset) return false;
  // Only the selected headset's own panels.
  if (auto* magic = dynamic_cast<CMagicControlUI*>(FindMagicPanel(headset));
      magic && Inside(msg.pSender, magic))
    return OnMagicPanel(msg, *headset);
  if (auto* voice = dynamic_cast<CVoice6533ControlUI*>(FindVoicePanel(headset));
      voice && Inside(msg.pSender, voice))
    return OnVoicePanel(msg, *headset);
  return false;
}

}  // namespace korvath
