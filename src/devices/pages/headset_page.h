#pragma once
// CMorvanixHS6533Device: the headset's page and device object (kind 7). For
// now it has the page base's behaviour.
#include "devices/pages/device_page.h"

namespace korvath {

class CMorvanixHS6533Device : public CMorvanixUSBDevice {
 public:
  using CMorvanixUSBDevice::CMorvanixUSBDevice;
};

}  // namespace korvath
