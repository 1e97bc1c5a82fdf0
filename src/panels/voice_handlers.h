#pragma once
// The main window's handlers of the headset's sound panels
// (panels/voice_control.h, panels/magic_control.h), for the selected
// headset only (device kind 7; other devices' events are not taken):
//
//   control                          notification    the headset page's operation
//   "magic_enable_option"            selectchanged   ToggleVoiceChanger
//   "magic_option_" n (n >= 1)       selectchanged   SetVoiceChanger(n) (the option chosen)
//   "6533_eq_option_" n              selectchanged   SelectEqType(n) (the option chosen)
//   "6533_eq_hz_slider_" n           valuechanged    SetEqBand(n)
//   "6533_MicIn_option"              selectchanged   ToggleMicMute
//   "6533_MicIn_slider"              valuechanged    SetMicLevel
//   "6533_MicMoniter_option"         selectchanged   ToggleMonitorMute
//   "6533_MicMoniter_slider"         valuechanged    SetMonitorLevel
//   "custom_eq_name_combo"           itemselect      ApplyCustomEq
//   "hs_EQ_btn_save"                 click           SaveCustomEq; "message_text_5" when it reports 0
//   "hs_EQ_btn_delete"               click           DeleteCustomEq
#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;

class CVoiceHandler {
 public:
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);
};

}  // namespace korvath
