/*
 * Builds every key table at compile time. BuildRows lays the keyboard vocabulary out once as
 * KeyRow records in a fixed order, and Project splits those records into parallel item, name and
 * scan arrays, so one row index means the same key in all three. The small panel tables are
 * function-local constexpr statics. The lookups scan linearly and return the first match. Row
 * order is load-bearing: the scan table is only the first 113 rows, so every key with a scan code
 * has to come before K42.
 */
#include "profiles/key_vocabulary.h"

namespace korvath {
namespace {

// data3 is always 0 here, which is the header's rule for table rows.
constexpr KeyItem Row(uint16_t id, uint8_t type, uint8_t data1, uint8_t data2) {
  return KeyItem{id, type, data1, data2, 0};
}

// A plain keyboard key has no modifier bits. The id carries the virtual-key code and data2 the HID
// usage; for example, Usage(0x41, 0x04) is the A row.
constexpr KeyItem Usage(uint16_t virtualKey, uint8_t usage) { return Row(virtualKey, kKeyFnKeyboard, 0, usage); }

// Splits a 16-bit consumer usage into its low byte (data1) and high byte (data2). For example,
// 0x0192 gives data1 0x92 and data2 0x01.
constexpr KeyItem Consumer(uint16_t id, uint16_t usage) {
  return Row(id, kKeyFnConsumer, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8));
}

// One row of the keyboard vocabulary with its name and, for rows 0-112, its scan code.
struct KeyRow {
  KeyItem item;
  const char* name;
  // kNoScan for rows that cannot be captured; all of these sit at row 113 or later, outside the
  // scan table.
  uint8_t scanCode;
  // Tells apart keys that share a scan code. LCtrl and RCtrl are both 0x1D, with false and true.
  bool extended;
};

constexpr uint8_t kNoScan = 0;

// Letters A-Z: set-1 scan codes.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr const char* kLetterNames[26] = {
    "keyboard_key_A", "keyboard_key_B", "keyboard_key_C", "keyboard_key_D", "keyboard_key_E", "keyboard_key_F",
    "keyboard_key_G", "keyboard_key_H", "keyboard_key_I", "keyboard_key_J", "keyboard_key_K", "keyboard_key_L",
    "keyboard_key_M", "keyboard_key_N", "keyboard_key_O", "keyboard_key_P", "keyboard_key_Q", "keyboard_key_R",
    "keyboard_key_S", "keyboard_key_T", "keyboard_key_U", "keyboard_key_V", "keyboard_key_W", "keyboard_key_X",
    "keyboard_key_Y", "keyboard_key_Z"};
// Ordered 1-9 and then 0, which matches the HID usages 0x1E-0x27 and the scan codes 0x02-0x0B that
// the digit loop derives from the index.
constexpr const char* kDigitNames[10] = {"keyboard_key_1", "keyboard_key_2", "keyboard_key_3", "keyboard_key_4",
                                         "keyboard_key_5", "keyboard_key_6", "keyboard_key_7", "keyboard_key_8",
                                         "keyboard_key_9", "keyboard_key_0"};
constexpr const char* kFunctionNames[12] = {"keyboard_key_F1", "keyboard_key_F2",  "keyboard_key_F3",
                                            "keyboard_key_F4", "keyboard_key_F5",  "keyboard_key_F6",
                                            "keyboard_key_F7", "keyboard_key_F8",  "keyboard_key_F9",
                                            "keyboard_key_F10", "keyboard_key_F11", "keyboard_key_F12"};
// F11 and F12 (0x57, 0x58) do not follow on from F1-F10 (0x3B-0x44), so the codes come from a
// table instead of an offset.
constexpr uint8_t kFunctionScan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
constexpr const char* kNumNames[9] = {"keyboard_key_Num 1", "keyboard_key_Num 2", "keyboard_key_Num 3",
                                      "keyboard_key_Num 4", "keyboard_key_Num 5", "keyboard_key_Num 6",
                                      "keyboard_key_Num 7", "keyboard_key_Num 8", "keyboard_key_Num 9"};
// Not ascending in key order, so the keypad digits cannot use an offset either.
constexpr uint8_t kNumScan[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Each add call takes the next index, so a row's position is its place in this sequence. Inserting
// a row shifts every row after it, along with kKeyCodeRowCount and possibly kKeyScanRowCount.
constexpr std::array<KeyRow, kKeyCodeRowCount> BuildRows() {
  std::array<KeyRow, kKeyCodeRowCount> rows{};
  std::size_t n = 0;
  auto add = [&](KeyItem item, const char* name, uint8_t scan, bool extended) {
    rows[n++] = KeyRow{item, name, scan, extended};
  };
  // Modifiers: data1 is the modifier bit, the id the virtual-key code.
  add(Row(0xA2, kKeyFnKeyboard, kModLCtrl, 0), "keyboard_key_LCtrl", 0x1D, false);
  add(Row(0xA0, kKeyFnKeyboard, kModLShift, 0), "keyboard_key_LShift", 0x2A, false);
  add(Row(0xA4, kKeyFnKeyboard, kModLAlt, 0), "keyboard_key_LAlt", 0x38, false);
  add(Row(0x5B, kKeyFnKeyboard, kModLWin, 0), "keyboard_key_LWin", 0x5B, true);
  // Same scan code as LCtrl; only the extended flag separates them in FindScanRow.
  add(Row(0xA3, kKeyFnKeyboard, kModRCtrl, 0), "keyboard_key_RCtrl", 0x1D, true);
  add(Row(0xA1, kKeyFnKeyboard, kModRShift, 0), "keyboard_key_RShift", 0x36, false);
  add(Row(0xA5, kKeyFnKeyboard, kModRAlt, 0), "keyboard_key_RAlt", 0x38, true);
  add(Row(0x5C, kKeyFnKeyboard, kModRWin, 0), "keyboard_key_RWin", 0x5C, true);
  // Ordinary keys: data2 is the HID keyboard usage.
  for (int i = 0; i < 26; ++i)
    add(Usage(static_cast<uint16_t>(0x41 + i), static_cast<uint8_t>(0x04 + i)), kLetterNames[i], kLetterScan[i], false);
  // For i below 9 the virtual key is 0x31 + i ('1'-'9'), and for i = 9 it is 0x30. For example, i
  // = 9 gives usage 0x27 and scan 0x0B.
  for (int i = 0; i < 10; ++i)
    add(Usage(static_cast<uint16_t>(i < 9 ? 0x31 + i : 0x30), static_cast<uint8_t>(0x1E + i)), kDigitNames[i],
        static_cast<uint8_t>(0x02 + i), false);
  add(Usage(0x0D, 0x28), "keyboard_key_Enter", 0x1C, false);
  add(Usage(0x1B, 0x29), "keyboard_key_Esc", 0x01, false);
  add(Usage(0x08, 0x2A), "keyboard_key_BackSpace", 0x0E, false);
  add(Usage(0x09, 0x2B), "keyboard_key_Tab", 0x0F, false);
  add(Usage(0x20, 0x2C), "keyboard_key_Space", 0x39, false);
  add(Usage(0xBD, 0x2D), "keyboard_key_-", 0x0C, false);
  add(Usage(0xBB, 0x2E), "keyboard_key_=", 0x0D, false);
  add(Usage(0xDB, 0x2F), "keyboard_key_[", 0x1A, false);
  add(Usage(0xDD, 0x30), "keyboard_key_]", 0x1B, false);
  add(Usage(0xDC, 0x31), "keyboard_key_xiegang", 0x2B, false);
  add(Usage(0xBA, 0x33), "keyboard_key_;", 0x27, false);
  add(Usage(0xDE, 0x34), "keyboard_key_'", 0x28, false);
  add(Usage(0xC0, 0x35), "keyboard_key_`", 0x29, false);
  add(Usage(0xBC, 0x36), "keyboard_key_<", 0x33, false);
  add(Usage(0xBE, 0x37), "keyboard_key_.", 0x34, false);
  add(Usage(0xBF, 0x38), "keyboard_key_/", 0x35, false);
  add(Usage(0x14, 0x39), "keyboard_key_Caplk", 0x3A, false);
  // Both the virtual key (0x70 + i) and the usage (0x3A + i) follow from the index: F1 is 0x70
  // with 0x3A, and F12 is 0x7B with 0x45.
  for (int i = 0; i < 12; ++i)
    add(Usage(static_cast<uint16_t>(0x70 + i), static_cast<uint8_t>(0x3A + i)), kFunctionNames[i], kFunctionScan[i],
        false);
  // Shares scan 0x37 with Num *; the extended flag keeps the two apart.
  add(Usage(0x2C, 0x46), "keyboard_key_Print Scr", 0x37, true);
  add(Usage(0x91, 0x47), "keyboard_key_Scroll Lock", 0x46, false);
  add(Usage(0x13, 0x48), "keyboard_key_Pause", 0x45, false);
  add(Usage(0x2D, 0x49), "keyboard_key_Insert", 0x52, true);
  add(Usage(0x24, 0x4A), "keyboard_key_Home", 0x47, true);
  add(Usage(0x21, 0x4B), "keyboard_key_Page Up", 0x49, true);
  add(Usage(0x2E, 0x4C), "keyboard_key_Delete", 0x53, true);
  add(Usage(0x23, 0x4D), "keyboard_key_End", 0x4F, true);
  add(Usage(0x22, 0x4E), "keyboard_key_Page Down", 0x51, true);
  add(Usage(0x27, 0x4F), "keyboard_key_Right", 0x4D, true);
  add(Usage(0x25, 0x50), "keyboard_key_Left", 0x4B, true);
  add(Usage(0x28, 0x51), "keyboard_key_Down", 0x50, true);
  add(Usage(0x26, 0x52), "keyboard_key_Up", 0x48, true);
  // Shares 0x45 with Pause, Enter/Num Enter share 0x1C, and Insert/Num 0 share 0x52. In each pair
  // only the extended flag differs.
  add(Usage(0x90, 0x53), "keyboard_key_Num Lock", 0x45, true);
  add(Usage(0x6F, 0x54), "keyboard_key_Num /", 0x35, true);
  add(Usage(0x6A, 0x55), "keyboard_key_Num *", 0x37, false);
  add(Usage(0x6D, 0x56), "keyboard_key_Num -", 0x4A, false);
  add(Usage(0x6B, 0x57), "keyboard_key_Num +", 0x4E, false);
  add(Usage(0x0101, 0x58), "keyboard_key_Num Enter", 0x1C, true);
  for (int i = 0; i < 9; ++i)
    add(Usage(static_cast<uint16_t>(0x61 + i), static_cast<uint8_t>(0x59 + i)), kNumNames[i], kNumScan[i], false);
  add(Usage(0x60, 0x62), "keyboard_key_Num 0", 0x52, false);
  add(Usage(0x6E, 0x63), "keyboard_key_Decimal", 0x53, false);
  add(Usage(0x5D, 0x65), "keyboard_key_App", 0x5D, true);
  // Keys of national layouts.
  add(Usage(0xE2, 0x64), "keyboard_key_K45", 0x56, false);
  add(Usage(0xC1, 0x87), "keyboard_key_K56", 0x73, false);
  // Several national rows have id 0xFF. Item equality ignores the id, so their different usages
  // still keep them apart in FindKeyCodeRow.
  add(Usage(0xFF, 0x89), "keyboard_key_K14", 0x7D, false);
  add(Usage(0xC2, 0x85), "keyboard_key_K107", 0x7E, false);
  add(Usage(0xEB, 0x8B), "keyboard_key_K131", 0x7B, false);
  add(Usage(0xFF, 0x8A), "keyboard_key_K132", 0x79, false);
  add(Usage(0xFF, 0x88), "keyboard_key_K133", 0x70, false);
  add(Usage(0xE9, 0x91), "keyboard_key_K150", 0x71, false);
  add(Usage(0xFF, 0x90), "keyboard_key_K151", 0x72, false);
  // Row 113, the first row past kKeyScanRowCount, so it is never captured even though it has the
  // same id (0xBF) as "/".
  add(Usage(0xBF, 0x32), "keyboard_key_K42", kNoScan, false);
  // Consumer keys: the id is the virtual-key code of the media/browser key.
  add(Consumer(0xB7, 0x0192), "keyboard_key_Launch App2", kNoScan, false);
  add(Consumer(0xAC, 0x0223), "keyboard_key_Browaer Home", kNoScan, false);
  add(Consumer(0xB3, 0x00CD), "keyboard_key_Media Play Pause", kNoScan, false);
  add(Consumer(0xAA, 0x0221), "keyboard_key_Browser Search", kNoScan, false);
  add(Consumer(0xB4, 0x018A), "keyboard_key_Launch Mail", kNoScan, false);
  add(Consumer(0xAF, 0x00E9), "keyboard_key_Volume Up", kNoScan, false);
  add(Consumer(0xAD, 0x00E2), "keyboard_key_Volume Mute", kNoScan, false);
  add(Consumer(0xB2, 0x00B7), "keyboard_key_Media Stop", kNoScan, false);
  add(Consumer(0xAE, 0x00EA), "keyboard_key_Volume Down", kNoScan, false);
  add(Consumer(0xAB, 0x022A), "keyboard_key_Browser Favorites", kNoScan, false);
  add(Consumer(0xA7, 0x0225), "keyboard_key_Browser ForWard", kNoScan, false);
  add(Consumer(0xA6, 0x0224), "keyboard_key_Browser Back", kNoScan, false);
  add(Consumer(0xB1, 0x00B6), "keyboard_key_Media Prev Track", kNoScan, false);
  add(Consumer(0xB0, 0x00B5), "keyboard_key_Media Next Track", kNoScan, false);
  add(Consumer(0xB6, 0x0194), "keyboard_key_Computer", kNoScan, false);
  add(Consumer(0xA8, 0x0227), "keyboard_key_Browser Refresh", kNoScan, false);
  add(Consumer(0xA9, 0x0226), "wed_stop", kNoScan, false);
  add(Consumer(0xB5, 0x0183), "keyboard_key_Launch Media Select", kNoScan, false);
  // System keys.
  add(Row(0x0103, kKeyFnSystem, 0x01, 0), "keyboard_key_Power", kNoScan, false);
  add(Row(0x0104, kKeyFnSystem, 0x02, 0), "keyboard_key_Sleep", kNoScan, false);
  add(Row(0x0105, kKeyFnSystem, 0x04, 0), "keyboard_key_Wakeup", kNoScan, false);
  // Keyboard specials.
  add(Row(0, kKeyFnMacroKey, 0xA2, 1), "keyboard_key_M1", kNoScan, false);
  add(Row(0, kKeyFnMacroKey, 0xA2, 2), "keyboard_key_M2", kNoScan, false);
  add(Row(0, kKeyFnMacroKey, 0xA2, 3), "keyboard_key_M3", kNoScan, false);
  add(Row(0, kKeyFnMacroKey, 0xA2, 4), "keyboard_key_M4", kNoScan, false);
  add(Row(0, kKeyFnMacroKey, 0xA2, 5), "keyboard_key_M5", kNoScan, false);
  add(Row(0, kKeyFnSpecial, 0x01, 0), "keyboard_key_FN", kNoScan, false);
  add(Row(0, kKeyFnSpecial, 0x1B, 0), "keyboard_key_GM", kNoScan, false);
  // A wrong count makes n run past the array, which fails the constant evaluation.
  if (n != kKeyCodeRowCount) rows[kKeyCodeRowCount] = KeyRow{};
  return rows;
}

// constexpr forces BuildRows, and the count check inside it, to run at compile time.
constexpr std::array<KeyRow, kKeyCodeRowCount> kRows = BuildRows();

// Maps the first N rows through f. A smaller N takes a prefix, and N must not exceed the row
// count.
template <std::size_t N, typename F>
constexpr auto Project(F f) {
  std::array<decltype(f(kRows[0])), N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = f(kRows[i]);
  return out;
}

constexpr auto kKeyCodes = Project<kKeyCodeRowCount>([](const KeyRow& r) { return r.item; });
constexpr auto kKeyNames = Project<kKeyCodeRowCount>([](const KeyRow& r) { return r.name; });
// Only rows 0-112, so a scan row's index is also its KeyCodeTable and KeyNameTable index.
constexpr auto kKeyScans = Project<kKeyScanRowCount>([](const KeyRow& r) {
  return KeyScan{r.item.id, r.scanCode, r.extended};
});

}  // namespace

// Table order is not mask order (0x01, 0x04, 0x02, 0x10, 0x08), so the panel's selection index is
// not derived from the mask. The literal 0x10 is kKeyFnMouseButton, and row 0 equals
// kLeftButtonItem by type and data.
const std::array<KeyItem, 5>& MouseButtonTable() {
  static constexpr std::array<KeyItem, 5> table{Row(0, 0x10, 0x01, 0), Row(1, 0x10, 0x04, 0), Row(2, 0x10, 0x02, 0),
                                                Row(3, 0x10, 0x10, 0), Row(4, 0x10, 0x08, 0)};
  return table;
}

// data1 runs 1-3, with the row index one below it.
const std::array<KeyItem, 3>& DpiFunctionTable() {
  static constexpr std::array<KeyItem, 3> table{Row(0, kKeyFnDpi, 1, 0), Row(1, kKeyFnDpi, 2, 0),
                                                Row(2, kKeyFnDpi, 3, 0)};
  return table;
}

const std::array<KeyItem, 3>& SystemKeyTable() {
  static constexpr std::array<KeyItem, 3> table{Row(0, kKeyFnSystem, 0x01, 0), Row(1, kKeyFnSystem, 0x02, 0),
                                                Row(2, kKeyFnSystem, 0x04, 0)};
  return table;
}

const std::array<KeyItem, 18>& MediaKeyTable() {
  static constexpr std::array<uint16_t, 18> usages{0x0183, 0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00EA,
                                                   0x00E9, 0x00E2, 0x0223, 0x0227, 0x0226, 0x0224,
                                                   0x0225, 0x022A, 0x0221, 0x0194, 0x0192, 0x018A};
  // The ids are the row positions 0-17; the lambda runs at compile time.
  static constexpr std::array<KeyItem, 18> table = [] {
    std::array<KeyItem, 18> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = Consumer(static_cast<uint16_t>(i), usages[i]);
    return t;
  }();
  return table;
}

const std::array<KeyItem, 11>& ComboKeyTable() {
  static constexpr std::array<uint8_t, 11> usages{0x12, 0x11, 0x1D, 0x16, 0x06, 0x1B, 0x19, 0x09, 0x04, 0x2D, 0x2E};
  // Every row is the keyboard type with the left-Ctrl bit and a HID usage in data2. No
  // KeyCodeTable row has both a modifier bit and a usage, so KeyNameOf gives nullptr for these
  // items.
  static constexpr std::array<KeyItem, 11> table = [] {
    std::array<KeyItem, 11> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = Row(static_cast<uint16_t>(i), kKeyFnKeyboard, kModLCtrl, usages[i]);
    return t;
  }();
  return table;
}

// Each returns a namespace-scope constexpr array, so the references stay valid for the whole
// program.
const std::array<KeyItem, kKeyCodeRowCount>& KeyCodeTable() { return kKeyCodes; }
const std::array<const char*, kKeyCodeRowCount>& KeyNameTable() { return kKeyNames; }
const std::array<KeyScan, kKeyScanRowCount>& KeyScanTable() { return kKeyScans; }

// Linear over all 142 rows, comparing only type, data1 and data2. For example, {0x20, 0, 0x04}
// finds row 8 (A) whatever its id.
std::optional<std::size_t> FindKeyCodeRow(const KeyItem& item) {
  for (std::size_t i = 0; i < kKeyCodes.size(); ++i)
    if (kKeyCodes[i] == item) return i;
  return std::nullopt;
}

// nullptr covers every item that has no row, such as mouse, macro or combo items.
const char* KeyNameOf(const KeyItem& item) {
  auto row = FindKeyCodeRow(item);
  return row ? kKeyNames[*row] : nullptr;
}

// Searches only the 113 captured rows and returns the first match. Both the code and the flag must
// agree, so (0x1D, true) finds RCtrl at row 4, not LCtrl.
std::optional<std::size_t> FindScanRow(uint8_t scanCode, bool extended) {
  for (std::size_t i = 0; i < kKeyScans.size(); ++i)
    if (kKeyScans[i].scanCode == scanCode && kKeyScans[i].extended == extended) return i;
  return std::nullopt;
}

}  // namespace korvath
