#pragma once
// The element names layouts use for the program's other custom controls,
// answered by the main window's create-control callback: "HandImgButton",
// "HandImgSelectButton", "RedioMacroButton", "AudioRecord",
// "ComboEditContainerElement", "Wnd", "ChartView", "CloudShareListItemUI".
// Names are compared without regard to letter case.
#include <QString>

namespace korvath {

class CControlUI;

// A new control for `elementName`, or null for a name not listed above.
CControlUI* CreateCustomControl(const QString& elementName);

}  // namespace korvath
