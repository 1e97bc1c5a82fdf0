#pragma once
// The key and button vocabulary of the input hooks: what a Linux input event
// becomes in a hook record. Pure functions over constant tables.
//
// Keys: an X keycode minus 8 is the evdev code, on X11 and on Wayland alike.
// Evdev codes 1-88 are the PC set-1 scan codes of the same keys; the keys
// beyond (cursor block, right-hand modifiers, keypad Enter and /, national
// keys) and Num Lock carry the extended flag or another code in set 1, and
// come from a table. Every key also gets its virtual-key code, the number the
// key tables and the macro store use to name a key (Num 0-9 with their
// Num Lock-on codes).
//
// Buttons: X numbers them 1 left, 2 middle, 3 right, 4-7 wheel steps, 8 back,
// 9 forward. A button event becomes a mouse message (down/up) and, for back
// and forward, the extra-button number 1 or 2 in the high 16 bits of the
// mouse data. Wheel steps are no button event.
#include <cstdint>
#include <optional>

namespace korvath::input {

struct ScanKey {
  uint16_t virtualKey = 0;
  uint8_t scanCode = 0;   // set 1, without the E0 prefix
  bool extended = false;  // the E0 prefix
  bool operator==(const ScanKey&) const = default;
};

// The key of an evdev code; nullopt for a code no key table knows.
std::optional<ScanKey> ScanKeyFromEvdev(unsigned evdevCode);

// Mouse messages of the hook records.
inline constexpr uint32_t kMsgLeftButtonDown = 0x0201;
inline constexpr uint32_t kMsgLeftButtonUp = 0x0202;
inline constexpr uint32_t kMsgRightButtonDown = 0x0204;
inline constexpr uint32_t kMsgRightButtonUp = 0x0205;
inline constexpr uint32_t kMsgMiddleButtonDown = 0x0207;
inline constexpr uint32_t kMsgMiddleButtonUp = 0x0208;
inline constexpr uint32_t kMsgExtraButtonDown = 0x020B;
inline constexpr uint32_t kMsgExtraButtonUp = 0x020C;
inline constexpr uint32_t kExtraButtonBack = 1;  // in the high 16 bits of the mouse data
inline constexpr uint32_t kExtraButtonForward = 2;

struct ButtonMessage {
  uint32_t message = 0;
  uint32_t mouseData = 0;
  bool operator==(const ButtonMessage&) const = default;
};

// The message of X button `button` going down or up; nullopt for the wheel
// and unknown buttons.
std::optional<ButtonMessage> ButtonMessageFromX(unsigned button, bool down);

}  // namespace korvath::input
