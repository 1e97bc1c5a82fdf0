/*
 * Maps a lower-cased element name to a newly allocated control of the matching class and returns
 * it to the caller. Device key buttons and select panels come from CreateDevicePictureControl
 * instead.
 */
#include "controls/custom_controls.h"

#include "controls/audio_record_bars.h"
#include "controls/chart_view.h"
#include "controls/cloud_share_item.h"
#include "controls/combo_edit_element.h"
#include "controls/hand_img_button.h"
#include "controls/redio_macro_button.h"
#include "controls/wnd_host.h"

namespace korvath {

CControlUI* CreateCustomControl(const QString& elementName) {
  // Lower-casing makes "ChartView" and "chartview" pick the same control.
  const QString name = elementName.toLower();
  if (name == "handimgbutton") return new CHandImgButtonUI;
  if (name == "handimgselectbutton") return new CHandImgSelectButtonUI;
  if (name == "rediomacrobutton") return new CRedioMacroButtonUI;
  if (name == "audiorecord") return new CAudioRecordUI;
  if (name == "comboeditcontainerelement") return new CComboEditContainerElementUI;
  if (name == "wnd") return new CWndUI;
  if (name == "chartview") return new CChartViewUI;
  if (name == "cloudsharelistitemui") return new CCloudShareListItemUI;
  return nullptr;
}

}  // namespace korvath
