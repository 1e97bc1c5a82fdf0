#pragma once
// The main window's handlers of the shooting panel (panels/shoot_control.h),
// for the selected mouse only (other devices' events are not taken):
//
//   control                                   notification    what happens
//   "shoot_gun_op_" n                         selectchanged   SelectGun(n), ShowBullet
//   "bullet_op_" i                            selectchanged   SelectBullet(i)
//   "bullet_selected_prev" / "_next"          click           PreviousBullet / NextBullet
//   "bullet_x_eidt", "bullet_y_eidt",
//   "bullet_delay_eidt"                       killfocus       SaveBullet
//   "bullet_x_check" / "bullet_y_check"       selectchanged   RelabelX / RelabelY (and SaveBullet,
//                                                             so the direction shown is the one kept)
//   "shootdate_save_btn"                      click           the mouse writes its four tables
//                                                             (UploadShootTables); the result shown
//   "shootdate_reset_btn"                     click           ResetGun(current gun)
//   "shootdate_import_btn"                    click           open-file dialog, then ImportGun
//   "shootdate_export_btn"                    click           save-file dialog, then ExportGun
#include <QString>
#include <functional>

#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;
class CShootControlUI;

class CShootHandler {
 public:
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);
  // The message shown for the result of UploadShootTables (empty for success).
  static QString UploadMessage(int result);
  // The shooting panel of a mouse, else null.
  static CShootControlUI* PanelOf(CMorvanixUSBDevice* device);
};

}  // namespace korvath
