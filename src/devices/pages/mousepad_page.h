#pragma once
// CMorvanixMousePadDevice: the mouse pad's page and device object (kind 3,
// cable only). For now it has the page base's behaviour.
#include "devices/pages/device_page.h"

namespace korvath {

class CMorvanixMousePadDevice : public CMorvanixUSBDevice {
 public:
  using CMorvanixUSBDevice::CMorvanixUSBDevice;
};

}  // namespace korvath
