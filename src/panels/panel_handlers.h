#pragma once
// The main window's handlers of the feature controls, as one list the main
// window walks for every notification. A handler looks at the notification
// and the selected device and returns true when it took the notification;
// the first that does ends the walk. A new panel adds its handler here and
// the main window does not change.
#include <QSize>
#include <QString>
#include <vector>

#include "ui/notify.h"

namespace korvath {

class CControlUI;
class CMorvanixUSBDevice;

using PanelHandler = bool (*)(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

const std::vector<PanelHandler>& PanelHandlers();

// Hands `msg` to the handlers in order until one takes it; true when one did.
bool DispatchToPanels(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

// Helpers of the handlers:
// `name` is `prefix` followed by a decimal number of at most three digits
// (a family's member, "DPI_slider_" 2), which goes to *number.
bool NumberAfter(const QString& name, const char* prefix, int* number);
// `control` is an option (or check box) and selected.
bool IsSelectedOption(CControlUI* control);
// The primary screen's size, which the mouse's and keyboard's settings
// writes carry (0 x 0 without a screen).
QSize PrimaryScreenSize();

}  // namespace korvath
