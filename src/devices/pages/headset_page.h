#pragma once
// CMorvanixHS6533Device: the headset's page and device object (kind 7). For
// now it has the base behaviour.
#include "devices/pages/device_page.h"

namespace korvath {

class CMorvanixHS6533Device : public CMorvanixUSBDevice {
 public:
  CMorvanixHS6533Device() = default;
  explicit CMorvanixHS6533Device(const DeviceCoreOptions& options) : CMorvanixUSBDevice(options) {}
};

}  // namespace korvath
