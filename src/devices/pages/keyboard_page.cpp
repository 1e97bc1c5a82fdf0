#include "devices/pages/keyboard_page.h"

namespace korvath {

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice() : CMorvanixKeyboardDevice(DeviceCoreOptions{}) {}

CMorvanixKeyboardDevice::CMorvanixKeyboardDevice(const DeviceCoreOptions& options)
    : CMorvanixUSBDevice(options), session_(Core(), "keyboard companion listener ended") {}

int CMorvanixKeyboardDevice::IsLinked() {
  return session_.IsLinked();
}

int CMorvanixKeyboardDevice::ReadDevice() {
  return session_.ReadKeyTables(true);
}

}  // namespace korvath
