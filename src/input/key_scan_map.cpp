#include "input/key_scan_map.h"

#include <array>

namespace korvath::input {
namespace {

// Virtual-key codes of evdev codes 0-88 (index = evdev code); 0 for a code
// without a key (0, 84, 85). Set-1 scan code = evdev code for these.
constexpr std::array<uint16_t, 89> kLowVirtualKeys = {
    0x00,                                                        // 0
    0x1B,                                                        // 1 Esc
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,  // 2-11 digits 1-9, 0
    0xBD, 0xBB, 0x08, 0x09,                                      // 12 minus, 13 equals, 14 BackSpace, 15 Tab
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50,  // 16-25 Q W E R T Y U I O P
    0xDB, 0xDD, 0x0D, 0xA2,                                      // 26 [, 27 ], 28 Enter, 29 LCtrl
    0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C,        // 30-38 A S D F G H J K L
    0xBA, 0xDE, 0xC0, 0xA0, 0xDC,                                // 39 ;, 40 ', 41 `, 42 LShift, 43 backslash
    0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D,                    // 44-50 Z X C V B N M
    0xBC, 0xBE, 0xBF, 0xA1, 0x6A, 0xA4, 0x20, 0x14,  // 51 comma 52 . 53 / 54 RShift 55 Num * 56 LAlt 57 Space
                                                     // 58 Caps
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79,  // 59-68 F1-F10
    0x90, 0x91,                                                  // 69 Num Lock, 70 Scroll Lock
    0x67, 0x68, 0x69, 0x6D,                                      // 71-73 Num 7-9, 74 Num -
    0x64, 0x65, 0x66, 0x6B,                                      // 75-77 Num 4-6, 78 Num +
    0x61, 0x62, 0x63, 0x60, 0x6E,                                // 79-81 Num 1-3, 82 Num 0, 83 Decimal
    0x00, 0x00,                                                  // 84, 85: no key of the tables
    0xE2, 0x7A, 0x7B,                                            // 86 the key left of Z, 87 F11, 88 F12
};

struct HighKey {
  uint16_t evdev;
  ScanKey key;
};

// Evdev codes whose set-1 code differs from the evdev code.
constexpr HighKey kHighKeys[] = {
    {69, {0x90, 0x45, true}},    // Num Lock: 45 with the extended flag
    {89, {0xC1, 0x73, false}},   // Ro
    {92, {0xFF, 0x79, false}},   // Henkan
    {93, {0xFF, 0x70, false}},   // Katakana/Hiragana
    {94, {0xEB, 0x7B, false}},   // Muhenkan
    {96, {0x0D, 0x1C, true}},    // Num Enter
    {97, {0xA3, 0x1D, true}},    // RCtrl
    {98, {0x6F, 0x35, true}},    // Num /
    {99, {0x2C, 0x37, true}},    // Print Screen
    {100, {0xA5, 0x38, true}},   // RAlt
    {102, {0x24, 0x47, true}},   // Home
    {103, {0x26, 0x48, true}},   // Up
    {104, {0x21, 0x49, true}},   // Page Up
    {105, {0x25, 0x4B, true}},   // Left
    {106, {0x27, 0x4D, true}},   // Right
    {107, {0x23, 0x4F, true}},   // End
    {108, {0x28, 0x50, true}},   // Down
    {109, {0x22, 0x51, true}},   // Page Down
    {110, {0x2D, 0x52, true}},   // Insert
    {111, {0x2E, 0x53, true}},   // Delete
    {119, {0x13, 0x45, false}},  // Pause: 45 without the extended flag
    {121, {0xC2, 0x7E, false}},  // Num comma
    {122, {0xFF, 0x72, false}},  // Hangeul
    {123, {0xE9, 0x71, false}},  // Hanja
    {124, {0xFF, 0x7D, false}},  // Yen
    {125, {0x5B, 0x5B, true}},   // LWin
    {126, {0x5C, 0x5C, true}},   // RWin
    {127, {0x5D, 0x5D, true}},   // App (menu)
};

}  // namespace

std::optional<ScanKey> ScanKeyFromEvdev(unsigned evdevCode) {
  for (const HighKey& high : kHighKeys)
    if (high.evdev == evdevCode) return high.key;
  if (evdevCode < kLowVirtualKeys.size() && kLowVirtualKeys[evdevCode] != 0)
    return ScanKey{kLowVirtualKeys[evdevCode], static_cast<uint8_t>(evdevCode), false};
  return std::nullopt;
}

std::optional<ButtonMessage> ButtonMessageFromX(unsigned button, bool down) {
  switch (button) {
    case 1:
      return ButtonMessage{down ? kMsgLeftButtonDown : kMsgLeftButtonUp, 0};
    case 2:
      return ButtonMessage{down ? kMsgMiddleButtonDown : kMsgMiddleButtonUp, 0};
    case 3:
      return ButtonMessage{down ? kMsgRightButtonDown : kMsgRightButtonUp, 0};
    case 8:
      return ButtonMessage{down ? kMsgExtraButtonDown : kMsgExtraButtonUp, kExtraButtonBack << 16};
    case 9:
      return ButtonMessage{down ? kMsgExtraButtonDown : kMsgExtraButtonUp, kExtraButtonForward << 16};
    default:
      return std::nullopt;
  }
}

}  // namespace korvath::input
