#pragma once
// CMorvanixMouseDevice: the mouse's page and device object (by cable, kind 2,
// or through its receiver, kind 6). For now it has the base behaviour plus
// the link check and the connect-time read of the information block and key
// table; the profile, settings and lighting work joins later.
#include "devices/device_base.h"

namespace korvath {

class CMorvanixMouseDevice : public CMorvanixUSBDevice {
 public:
  CMorvanixMouseDevice() = default;
  explicit CMorvanixMouseDevice(const DeviceCoreOptions& options) : CMorvanixUSBDevice(options) {}

  // 1 when the command channel is connected, in receiver mode, and the link
  // query reports the mouse as linked; else 0.
  int IsLinked() override;
  // Not connected or the link check fails: nothing. Otherwise the shared
  // read sequence (information block and key table). Returns its result.
  int ReadDevice() override;
};

}  // namespace korvath
