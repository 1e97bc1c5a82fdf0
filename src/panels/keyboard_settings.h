#pragma once
// The main window's handlers of the keyboard's settings controls:
//
//   control                      notification    profile field    ends with
//   "polling_rate_option_" n     selectchanged   "PollingRate"    Commit
//   "winlockflag_option"         selectchanged   "WinFlag"        Commit
//   "wflag_option"               selectchanged   "WFlag"          Commit
//   "6flag_option"               selectchanged   "Key6Flag"       Commit
//   "repeat_delay_check_" n      selectchanged   "RepeatDelay"    Save
//   "repeat_rate_slider"         valuechanged    "Repeat"         Save
//
//   Save:   the profile is saved; key repeat and delay live in the profile
//           only and are never sent to the keyboard. When the save fails
//           (the store tells the user) the page is refreshed from what is
//           stored, so it never shows a setting the next start would not have.
//   Commit: Save, then the keyboard's whole 26-byte settings record is
//           written (profile 0).
//
// Each handler works on the selected device and does nothing when it is not
// the keyboard (by cable or through its receiver). The handlers keep no
// state of their own.
#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;
class CMorvanixKeyboardDevice;

class CKeyboardSettingsHandler {
 public:
  // Handles `msg` when it comes from one of the controls above and
  // `selected` is the keyboard; true when it did.
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

  // The steps every handler ends with.
  static void Save(CMorvanixKeyboardDevice& keyboard);
  static void Commit(CMorvanixKeyboardDevice& keyboard);
};

}  // namespace korvath
