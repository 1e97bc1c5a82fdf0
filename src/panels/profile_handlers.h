#pragma once
// The main window's handlers of the profile panel (panels/profile_control.h)
// on the selected device's page:
//
//   control                         notification  what happens
//   "device_profile_combo"          itemselect    timer 1055 (400 ms, once) on the panel, started
//                                                 again by every choice; when it fires: the
//                                                 choice selected, the device takes its profile,
//                                                 ApplyProfile. Quick choices write once.
//   "profile_fun_spread_btn"        click         the command menu shown or hidden
//   "device_add_btn"                click         AddProfile ("profile_limit_text" at 50)
//   "device_copy_btn"               click         CopyProfile
//   "device_sub_btn"                click         DeleteProfile; the profile before it is
//                                                 selected and applied
//   "device_import_btn"             click         open dialog "Profile Files(*.json)", ImportProfile
//                                                 (a file that is no profile: nothing)
//   "device_export_btn"             click         save dialog, ExportProfile ("profile_export_missing"
//                                                 when the document is gone)
//   "device_reset_btn"              click         confirm "message_text_22"; ResetProfile, reload,
//                                                 settings, macros and keys written; idle again
//   "device_profile_edit_save_btn"  click         RenameProfile: 0 "message_text_5", 2 "message_text_25"
//   "default_btn"                   click         confirm "message_text_22"; the factory profile
//                                                 loaded, keys and settings written (no macros)
//
// Nothing here writes to the device for add, copy, import, export or rename.
// A cancelled dialog does nothing. The device writes run on the UI thread:
// the page operations they go through touch the page and its profile object.
#include <QString>
#include <functional>

#include "ui/notify.h"

namespace korvath {

class CDeviceProfileUI;
class CMorvanixUSBDevice;

// What a profile reset asks of the main window besides the device: the
// audio-light settings go back to the factory copy too.
class IProfileResetHost {
 public:
  virtual ~IProfileResetHost() = default;
  virtual void ResetAudioStyle() = 0;
};

class CProfileHandler {
 public:
  static constexpr unsigned kTimerSelect = 1055;
  static constexpr unsigned kSelectDelayMs = 400;

  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

  // The whole profile to the device: ReloadProfile, RepairMacroKeys,
  // RefreshPanel, WriteSettings, the used macros uploaded (ShowUploadResult),
  // WriteProfileKeys(0); then the mouse's shooting tables or the keyboard's
  // per-key colours. Returns the macro upload's result.
  static int ApplyProfile(CMorvanixUSBDevice& device);
  // "message_text_7" for -1, "message_text_16" with `result` put in place of
  // its number placeholder for any other non-zero result; empty for 0.
  static QString UploadResultText(int result);
  // The text of UploadResultText in the message window (nothing for 0).
  static void ShowUploadResult(CMorvanixUSBDevice& device, int result);

  // The profile panel of a device page, else null.
  static CDeviceProfileUI* PanelOf(CMorvanixUSBDevice* device);
};

}  // namespace korvath
