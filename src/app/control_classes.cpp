#include "app/control_classes.h"

namespace korvath {

const std::vector<ControlClassRow>& ControlClassTable() {
  static const std::vector<ControlClassRow> rows = {
      {"CCircleProgressUI", {}},
      {"CChartViewUI", {}},
      {"CWndUI", {}},
      {"CSelectPanelUI", {}},
      {"CDeviceKeyButtonUI", {}},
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
      {"CMorvanixUSBDevice", {}},
      {"CMorvanixMousePadDevice", {}},
      {"CMorvanixHS6533Device", {}},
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
