#include "app/control_classes.h"

#include "controls/device_picture.h"
#include "devices/pages/headset_page.h"
#include "devices/pages/mousepad_page.h"

namespace korvath {

const std::vector<ControlClassRow>& ControlClassTable() {
  static const std::vector<ControlClassRow> rows = {
      {"CCircleProgressUI", {}},
      {"CChartViewUI", {}},
      {"CWndUI", {}},
      {"CSelectPanelUI", [] { return static_cast<CControlUI*>(new CSelectPanelUI); }},
      {"CDeviceKeyButtonUI", [] { return static_cast<CControlUI*>(new CDeviceKeyButtonUI); }},
      {"CCloudShareListItemUI", {}},
      {"CUpdateInfoListItemUI", {}},
      {"CDeviceOptionUI", {}},
      {"CMpDevicePowerUI", {}},
      {"CComboEditContainerElementUI", {}},
      {"CHandImgButtonUI", {}},
      {"CHandImgSelectButtonUI", {}},
      {"CRedioMacroButtonUI", {}},
      {"CAudioRecordUI", {}},
      {"CLightControlUI", {}},
      {"CMacroControlUI", {}},
      {"CKeySetControlUI", {}},
      {"CDeviceProfileUI", {}},
      {"CShootControlUI", {}},
      {"CMagicControlUI", {}},
      {"CVoice6533ControlUI", {}},
      {"CMorvanixUSBDevice", [] { return static_cast<CControlUI*>(new CMorvanixUSBDevice); }},
      {"CMorvanixMousePadDevice", [] { return static_cast<CControlUI*>(new CMorvanixMousePadDevice); }},
      {"CMorvanixHS6533Device", [] { return static_cast<CControlUI*>(new CMorvanixHS6533Device); }},
  };
  return rows;
}

int RegisterControlClasses() {
  int registered = 0;
  for (const ControlClassRow& row : ControlClassTable()) {
    if (!row.creator) continue;
    CControlFactory::GetInstance().RegistControl(row.className, row.creator);
    ++registered;
  }
  return registered;
}

}  // namespace korvath
