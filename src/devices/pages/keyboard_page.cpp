#include "devices/pages/keyboard_page.h"

namespace korvath {

int CMorvanixKeyboardDevice::IsLinked() {
  return Core().IsReceiverMode() && GetCommandChannel().QueryLink() ? 1 : 0;
}

int CMorvanixKeyboardDevice::ReadDevice() {
  if (!GetCommandChannel().IsConnected()) return kResultNoReply;
  return Core().ReadKeyTableSequence(true);
}

}  // namespace korvath
