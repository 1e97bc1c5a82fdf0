#pragma once
// The device classes by the names layouts and the control factory use.
#include <QString>

namespace korvath {

class CMorvanixUSBDevice;

// A new device object for a device layout's root element name:
// "MorvanixMouseDevice", "MorvanixKeyboardDevice", "MorvanixMousePadDevice",
// "MorvanixHS6533Device", "MorvanixUSBDevice", or the factory names with the
// leading "C" ("CMorvanixMousePadDevice"); any letter case. Null otherwise.
CMorvanixUSBDevice* CreateDeviceObject(const QString& elementName);

}  // namespace korvath
