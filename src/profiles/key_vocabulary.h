#pragma once
// What a key does: the assignment record KeyItem, the function types and the
// constant key tables shared by the profiles, the device objects, the macro
// editor and the key assignment panel. Each table row is a KeyItem; the name
// tables hold language-text ids.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace korvath {

// One key assignment. Two items are equal when type, data1 and data2 are;
// id and data3 take no part.
struct KeyItem {
  uint16_t id = 0;     // row number, virtual-key code in KeyCodeTable, key index in a key list
  uint8_t type = 0;    // function type (KeyFunction)
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t data3 = 0;   // always 0 in the tables

  friend constexpr bool operator==(const KeyItem& a, const KeyItem& b) {
    return a.type == b.type && a.data1 == b.data1 && a.data2 == b.data2;
  }
};

// The profile's packed form: type * 65536 + data1 * 256 + data2.
constexpr int64_t PackKeyItem(const KeyItem& item) {
  return int64_t{item.type} * 65536 + int64_t{item.data1} * 256 + item.data2;
}
// Bits 16-23, 8-15 and 0-7 of a packed assignment; data3 is 0.
constexpr KeyItem UnpackKeyItem(int64_t packed, uint16_t id = 0) {
  auto bits = static_cast<uint64_t>(packed);
  return KeyItem{id, static_cast<uint8_t>((bits >> 16) & 0xFF), static_cast<uint8_t>((bits >> 8) & 0xFF),
                 static_cast<uint8_t>(bits & 0xFF), 0};
}

// Function types (KeyItem::type).
enum KeyFunction : uint8_t {
  kKeyFnDefault = 0x00,       // the key's default function
  kKeyFnMouseButton = 0x10,   // data1 = button mask
  kKeyFnMouseSwing = 0x11,    // data1 = delay<<4 | speed, data2 = direction<<7 | repeat
  kKeyFnMouseWheel = 0x12,    // data1 = delay<<4 | speed, data2 = signed count
  kKeyFnDpi = 0x13,           // data1 = 1, 2 or 3
  kKeyFnFire = 0x14,          // data1 = interval, data2 = count
  kKeyFnKeyboard = 0x20,      // data1 = modifier bits, data2 = HID keyboard usage
  kKeyFnConsumer = 0x30,      // data1/data2 = HID consumer usage, low/high byte
  kKeyFnSystem = 0x40,        // data1 = 0x01 power, 0x02 sleep, 0x04 wake-up
  kKeyFnMacro = 0x70,         // data1 = macro index, data2 = repeat mode 0-3
  kKeyFnMacroCount = 0x71,    // data1 = macro index, data2 = repeat count
  kKeyFnGunKey = 0x72,        // data1 = gun entry
  kKeyFnSpecial = 0xA0,       // keyboard specials FN, GM
  kKeyFnCtrlCombo = 0xB0,     // shown on the Ctrl-combination page
  kKeyFnMacroKey = 0xD0,      // keyboard M1-M5
};

// True for the two macro types, whose data1 is a macro index.
constexpr bool IsMacroItem(const KeyItem& item) {
  return item.type == kKeyFnMacro || item.type == kKeyFnMacroCount;
}

// Modifier bits of data1 for type 0x20.
enum ModifierBit : uint8_t {
  kModLCtrl = 0x01, kModLShift = 0x02, kModLAlt = 0x04, kModLWin = 0x08,
  kModRCtrl = 0x10, kModRShift = 0x20, kModRAlt = 0x40, kModRWin = 0x80,
};

// The Windows virtual-key code, PC set-1 scan code and extended-key flag of
// a KeyCodeTable row. Set-1 codes 1-88 equal the Linux evdev key codes.
struct KeyScan {
  uint16_t virtualKey;
  uint8_t scanCode;
  bool extended;
};

inline constexpr std::size_t kKeyCodeRowCount = 142;
// Rows 0-112 have scan codes; K42 (row 113) and the rows after it cannot be captured.
inline constexpr std::size_t kKeyScanRowCount = 113;

// Items of "keyset_mousekey_combo".
const std::array<KeyItem, 5>& MouseButtonTable();
// Items of "keyset_mousedpi_combo".
const std::array<KeyItem, 3>& DpiFunctionTable();
// Items of "keyset_system_combo": power, sleep, wake-up.
const std::array<KeyItem, 3>& SystemKeyTable();
// Items of "keyset_media_combo".
const std::array<KeyItem, 18>& MediaKeyTable();
// Items of "keyset_combokey_combo": left Ctrl with O, N, Z, S, C, X, V, F, A, minus, equals.
const std::array<KeyItem, 11>& ComboKeyTable();
// Every key of the keyboard vocabulary, with its name and scan rows in parallel.
const std::array<KeyItem, kKeyCodeRowCount>& KeyCodeTable();
const std::array<const char*, kKeyCodeRowCount>& KeyNameTable();
const std::array<KeyScan, kKeyScanRowCount>& KeyScanTable();

// The first KeyCodeTable row equal to `item` (type, data1, data2), if any.
std::optional<std::size_t> FindKeyCodeRow(const KeyItem& item);
// The language-text id of that row, or nullptr.
const char* KeyNameOf(const KeyItem& item);
// The first row of KeyScanTable with this scan code and extended flag, if any.
std::optional<std::size_t> FindScanRow(uint8_t scanCode, bool extended);

}  // namespace korvath
