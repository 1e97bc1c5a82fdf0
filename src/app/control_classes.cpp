/*
 * Maps each control class name a layout may use to a function that creates that control, and
 * passes the rows to the control factory's single instance. ControlClassTable builds the list on
 * its first call, and every later call returns the same list. RegisterControlClasses walks it
 * front to back, so classes reach the factory in table order. Each creator returns its new object
 * as a CControlUI pointer, so the factory sees one base type. The three device rows build their
 * object through CreateDeviceObject with the same name that labels the row.
 */
#include "app/control_classes.h"

#include "app/device_option.h"
#include "controls/audio_record_bars.h"
#include "controls/chart_view.h"
#include "controls/circle_progress.h"
#include "controls/cloud_share_item.h"
#include "controls/combo_edit_element.h"
#include "controls/hand_img_button.h"
#include "controls/redio_macro_button.h"
#include "controls/wnd_host.h"
#include "controls/device_picture.h"
#include "controls/power_panel.h"
#include "controls/update_info_item.h"
#include "devices/pages/device_classes.h"
#include "devices/pages/device_page.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/magic_control.h"
#include "panels/macro_control.h"
#include "panels/profile_control.h"
#include "panels/shoot_control.h"
#include "panels/voice_control.h"

namespace korvath {

const std::vector<ControlClassRow>& ControlClassTable() {
  // A function-local static: the language builds it once, on the first call, even when threads
  // race to it, and it lives until the program ends.
  static const std::vector<ControlClassRow> rows = {
      {"CCircleProgressUI", [] { return static_cast<CControlUI*>(new CCircleProgressUI); }},
      {"CChartViewUI", [] { return static_cast<CControlUI*>(new CChartViewUI); }},
      {"CWndUI", [] { return static_cast<CControlUI*>(new CWndUI); }},
      {"CSelectPanelUI", [] { return static_cast<CControlUI*>(new CSelectPanelUI); }},
      {"CDeviceKeyButtonUI", [] { return static_cast<CControlUI*>(new CDeviceKeyButtonUI); }},
      {"CCloudShareListItemUI", [] { return static_cast<CControlUI*>(new CCloudShareListItemUI); }},
      {"CUpdateInfoListItemUI", [] { return static_cast<CControlUI*>(new CUpdateInfoListItemUI); }},
      {"CDeviceOptionUI", [] { return static_cast<CControlUI*>(new CDeviceOptionUI); }},
      {"CMpDevicePowerUI", [] { return static_cast<CControlUI*>(new CMpDevicePowerUI); }},
      {"CComboEditContainerElementUI", [] { return static_cast<CControlUI*>(new CComboEditContainerElementUI); }},
      {"CHandImgButtonUI", [] { return static_cast<CControlUI*>(new CHandImgButtonUI); }},
      {"CHandImgSelectButtonUI", [] { return static_cast<CControlUI*>(new CHandImgSelectButtonUI); }},
      {"CRedioMacroButtonUI", [] { return static_cast<CControlUI*>(new CRedioMacroButtonUI); }},
      {"CAudioRecordUI", [] { return static_cast<CControlUI*>(new CAudioRecordUI); }},
      {"CLightControlUI", [] { return static_cast<CControlUI*>(new CLightControlUI); }},
      {"CMacroControlUI", [] { return static_cast<CControlUI*>(new CMacroControlUI); }},
      {"CKeySetControlUI", [] { return static_cast<CControlUI*>(new CKeySetControlUI); }},
      {"CDeviceProfileUI", [] { return static_cast<CControlUI*>(new CDeviceProfileUI); }},
      {"CShootControlUI", [] { return static_cast<CControlUI*>(new CShootControlUI); }},
      {"CMagicControlUI", [] { return static_cast<CControlUI*>(new CMagicControlUI); }},
      {"CVoice6533ControlUI", [] { return static_cast<CControlUI*>(new CVoice6533ControlUI); }},
      // The device classes come from the one function that maps a name to a class.
      {"CMorvanixUSBDevice",
       [] { return static_cast<CControlUI*>(CreateDeviceObject("CMorvanixUSBDevice")); }},
      {"CMorvanixMousePadDevice",
       [] { return static_cast<CControlUI*>(CreateDeviceObject("CMorvanixMousePadDevice")); }},
      {"CMorvanixHS6533Device",
       [] { return static_cast<CControlUI*>(CreateDeviceObject("CMorvanixHS6533Device")); }},
  };
  return rows;
}

// Returns the number of rows handed to the factory. With the table as it stands, all 24 rows carry
// a creator, so the result is 24.
int RegisterControlClasses() {
  int registered = 0;
  for (const ControlClassRow& row : ControlClassTable()) {
    // An empty creator skips the row, which is then neither registered nor counted.
    if (!row.creator) continue;
    CControlFactory::GetInstance().RegistControl(row.className, row.creator);
    ++registered;
  }
  return registered;
}

}  // namespace korvath
