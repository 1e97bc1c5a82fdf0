#pragma once
// What the hook tests keep of the messages a CDeviceHook sends: the
// message's name, wParam and a copy of the record lParam points at (the
// record lives only while the target handles the message).
#include <string>
#include <vector>

#include "common/messages.h"
#include "input/device_hook.h"

namespace korvath::input {

struct Sent {
  std::string message;  // the message's name
  uintptr_t wParam;
  KeyboardEventRecord key;
  MouseEventRecord mouse;
};

// A hook target that appends every message to `sent` (a mouse record for
// the "WM_HOOK_KEY_MS..." messages, a key record otherwise) and returns 0.
inline CDeviceHook::Target RecordInto(std::vector<Sent>& sent) {
  return [&sent](MessageId message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    Sent one{std::string(NamedMessageName(message)), wParam, {}, {}};
    if (one.message.starts_with("WM_HOOK_KEY_MS"))
      one.mouse = *reinterpret_cast<const MouseEventRecord*>(lParam);
    else
      one.key = *reinterpret_cast<const KeyboardEventRecord*>(lParam);
    sent.push_back(one);
    return 0;
  };
}

}  // namespace korvath::input
