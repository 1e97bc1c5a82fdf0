#pragma once
// CMorvanixMousePadDevice: the mouse pad's page and device object (kind 3,
// cable only). For now it has the base behaviour.
#include "devices/device_base.h"

namespace korvath {

class CMorvanixMousePadDevice : public CMorvanixUSBDevice {
 public:
  CMorvanixMousePadDevice() = default;
  explicit CMorvanixMousePadDevice(const DeviceCoreOptions& options) : CMorvanixUSBDevice(options) {}
};

}  // namespace korvath
