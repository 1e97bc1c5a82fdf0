#pragma once
// The main window's handlers of the feature controls, as one list the main
// window walks for every notification. A handler looks at the notification
// and the selected device and returns true when it took the notification;
// the first that does ends the walk. A new panel adds its handler here and
// the main window does not change.
#include <vector>

#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;

using PanelHandler = bool (*)(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

const std::vector<PanelHandler>& PanelHandlers();

// Hands `msg` to the handlers in order until one takes it; true when one did.
bool DispatchToPanels(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

}  // namespace korvath
