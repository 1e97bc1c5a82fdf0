#pragma once
// The key assignment panel's encoder and decoder, free of any window: what
// the panel's controls say becomes one KeyItem, and a KeyItem becomes what
// the controls show. The panel reads its controls into a KeySetForm, encodes,
// and shows a decoded KeySetView; the device then writes the item's three
// bytes as they are (the macro types' data1 is turned into the used-macro
// position by the device class).
//
// The twelve function pages and the item each builds (d/s: delay and speed,
// 4 bits each; n: count; dir: direction option 0 or 1):
//
//   page  function        type  data1                 data2
//   0     default         (the key's default item, whole)
//   1     mouse button    row of MouseButtonTable
//   2     swing           0x11  d << 4 | s            dir << 7 | n
//   3     wheel           0x12  d << 4 | s            dir 0: n, dir 1: -n (two's complement)
//   4     DPI function    row of DpiFunctionTable
//   5     fire            0x14  interval mod 256      count mod 256
//   6     keyboard key    0x20  modifier bit          HID usage (kept from the current item)
//   7     media key       row of MediaKeyTable
//   8     system key      row of SystemKeyTable
//   9     macro           0x70  macro index           repeat mode 0-3
//                         0x71  macro index           repeat count mod 256 (repeat mode 4)
//   10    gun key         0x72  gun entry             0
//   11    Ctrl combos     row of ComboKeyTable
//
// What this encoder does that a plain reading of the controls would not:
//   - a swing or wheel count is held to 1-127, the range the byte can carry
//     in both directions: 0 and 128 would come back as another count;
//   - a combo without a selection (or a direction or repeat mode outside the
//     choices) encodes the key's default item, never a table row -1;
//   - a macro index equal to the macro count is outside the list: it selects
//     nothing when shown, and is never encoded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/key_vocabulary.h"

namespace korvath {

// Function pages ("function_switch_tablayout" pages, the user data of the
// "keyset_function_combo" items).
enum KeySetPage : int {
  kPageNone = -1,
  kPageDefault = 0,
  kPageMouseButton = 1,
  kPageSwing = 2,
  kPageWheel = 3,
  kPageDpi = 4,
  kPageFire = 5,
  kPageKeyboard = 6,
  kPageMedia = 7,
  kPageSystem = 8,
  kPageMacro = 9,
  kPageGunKey = 10,
  kPageCombo = 11,
};
inline constexpr int kKeySetPageCount = 12;

// Device kinds that own a key panel.
inline constexpr int kKeySetKeyboard = 1;
inline constexpr int kKeySetMouse = 2;

// The modifier options "key_ComBox_check_" 0-4: none, Ctrl, Shift, Alt, Win.
inline constexpr int kModifierOptionCount = 5;
// Repeat mode 4 of "keyset_macro_over_combo": repeat a number of times.
inline constexpr int kRepeatCounted = 4;
// A swing or wheel count the data byte carries in both directions.
inline constexpr int kMinMoveCount = 1;
inline constexpr int kMaxMoveCount = 127;

// What the panel's controls say (selections are -1 when nothing is selected).
struct KeySetForm {
  int page = kPageNone;  // user data of the selected function item
  int mouseKey = -1;
  int swingDirection = -1;
  int swingCount = 0, swingDelay = 0, swingSpeed = 0;
  int wheelDirection = -1;
  int wheelCount = 0, wheelDelay = 0, wheelSpeed = 0;
  int dpi = -1;
  int fireInterval = 0, fireCount = 0;
  int modifierOption = -1;
  bool keyTextEmpty = true;  // "keyset_keyboard_text_edit" shows no key
  int media = -1;
  int system = -1;
  int macro = -1;
  int macroEntries = 0;  // entries of "keyset_macro_combo"
  int repeatMode = -1;
  int macroCycles = 0;
  int gunKey = -1;
  int comboKey = -1;
};

// The modifier bit option n (1-4) stands for: 1 << (n - 1); none for 0 and -1.
uint8_t ModifierBitOfOption(int option);
// The option a modifier row of KeyCodeTable (0-7) selects: left and right
// Ctrl 1, Shift 2, Alt 3, Win 4.
int OptionOfModifierRow(std::size_t row);

// The new current item the form encodes, starting from `current`; id and
// data3 always keep `current`'s.
KeyItem EncodeKeyItem(const KeySetForm& form, const KeyItem& current, const KeyItem& defaults);

// A decimal number as an edit holds it: its leading digits (after blanks),
// 0 without any; large values saturate instead of overflowing.
int LeadingNumber(std::string_view text);

// What the controls show for an item. Each member that has no value leaves
// its controls as they are.
struct KeySetView {
  int page = kPageNone;  // kPageNone: no page shows this item
  std::optional<int> mouseKey, dpi, media, system, comboKey, gunKey;
  struct Move {
    int delay, speed, count, direction;
  };
  std::optional<Move> swing, wheel;
  struct Fire {
    int interval, count;
  };
  std::optional<Fire> fire;
  std::optional<int> modifierOption;   // -1: no option selected
  std::optional<std::string> keyName;  // language-text id; "" clears the text
  // Macro page: the entry and repeat mode to select (-1 for none), whether
  // the repeat-count row shows, and the count.
  struct Macro {
    int entry, repeatMode;
    bool cyclesShown;
    std::optional<int> cycles;
  };
  std::optional<Macro> macro;
  // The stored current item becomes this (a key item with an unknown key).
  std::optional<KeyItem> replaceCurrent;
};

KeySetView DecodeKeyItem(const KeyItem& item, const KeyItem& defaults, int macroEntries);

// Whether a device kind offers a page: the keyboard has no DPI and gun pages.
bool PageOffered(int page, int deviceKind);

// A key the capture hook reported, as an assignment: the KeyCodeTable row of
// its scan code and extended flag. Keys without a row, and rows that are not
// keyboard keys, give nothing.
struct CapturedKey {
  std::size_t row;
  KeyItem item;        // type, data1, data2 of the row
  int modifierOption;  // 1-4 for a modifier row, else -1
  const char* name;    // language-text id of the row
};
std::optional<CapturedKey> CaptureKey(uint32_t scanCode, bool extended);

// The left-button guard of the mouse: key `index` may be opened unless it is
// the only key whose current item is the left button.
bool IsLastLeftButton(const std::vector<KeyItem>& currentItems, std::size_t index);
inline constexpr KeyItem kLeftButtonItem{0, kKeyFnMouseButton, 0x01, 0, 0};

}  // namespace korvath
