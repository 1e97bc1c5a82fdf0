#include "devices/mouse/mouse_device.h"

namespace korvath {

int CMorvanixMouseDevice::IsLinked() {
  return Core().IsReceiverMode() && GetCommandChannel().QueryLink() ? 1 : 0;
}

int CMorvanixMouseDevice::ReadDevice() {
  if (!GetCommandChannel().IsConnected()) return kResultNoReply;
  // Through the receiver the mouse must answer the link query first.
  if (Core().IsReceiverMode() && !GetCommandChannel().QueryLink()) return kResultNoReply;
  return Core().ReadKeyTableSequence(false);
}

}  // namespace korvath
