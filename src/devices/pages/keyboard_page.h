#pragma once
// CMorvanixKeyboardDevice: the keyboard's page and device object (by cable,
// kind 1, or through its receiver, kind 9). For now it has the base
// behaviour plus, through its device session, the link check and the
// connect-time read of the information block, key table and key attribute
// table.
#include "devices/device_session.h"
#include "devices/pages/device_page.h"

namespace korvath {

class CMorvanixKeyboardDevice : public CMorvanixUSBDevice {
 public:
  CMorvanixKeyboardDevice();
  explicit CMorvanixKeyboardDevice(const DeviceCoreOptions& options);

  DeviceSession& Session() { return session_; }

  // As the mouse: 1 only when connected, in receiver mode and linked.
  int IsLinked() override;
  int ReadDevice() override;

 private:
  DeviceSession session_;
};

}  // namespace korvath
