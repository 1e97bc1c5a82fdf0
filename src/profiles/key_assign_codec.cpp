/*
 * Converts between the key-assignment form and a stored KeyItem's type, data1 and data2, in both
 * directions. EncodeKeyItem chooses by form.page and either copies a row of one of the lookup
 * tables or packs the form's numbers into the two data bytes, keeping every other field of
 * `current`. DecodeKeyItem goes by item.type, finds the table row whose data1 and data2 match, or
 * unpacks the bytes, into a KeySetView. A choice outside a table or an invalid direction or mode
 * encodes as `defaults`, and an item equal to `defaults` decodes as the default page. Smaller
 * helpers map scan codes to key rows, modifier rows to options, and tell which pages a device
 * offers.
 */
#include "profiles/key_assign_codec.h"

#include <limits>

namespace korvath {
namespace {

// x mod m for a non-negative result, whatever the sign of x.
int Mod(int x, int m) {
  // Mod(-1, 16) = ((-1 % 16) + 16) % 16 = 15.
  return ((x % m) + m) % m;
}

uint8_t DelaySpeed(int delay, int speed) {
  // Delay in the high nibble, speed in the low: delay 3, speed 5 gives 0x35; out-of-range values
  // wrap, so delay 16 packs as 0.
  return static_cast<uint8_t>(Mod(delay, 16) * 16 + Mod(speed, 16));
}

int ClampCount(int count) {
  return count < kMinMoveCount ? kMinMoveCount : count > kMaxMoveCount ? kMaxMoveCount : count;
}

// The item of row `row` of `table` over `current` (type and data only), or
// the default item when the row is outside the table (no selection).
template <typename Table>
KeyItem TableRow(const Table& table, int row, const KeyItem& current, const KeyItem& defaults) {
  // Any negative row (no selection) or row past the end gives the defaults, not `current`.
  if (row < 0 || static_cast<std::size_t>(row) >= table.size()) return defaults;
  const KeyItem& chosen = table[static_cast<std::size_t>(row)];
  KeyItem item = current;
  item.type = chosen.type;
  item.data1 = chosen.data1;
  item.data2 = chosen.data2;
  return item;
}

KeyItem WithData(const KeyItem& current, uint8_t type, uint8_t data1, uint8_t data2) {
  KeyItem item = current;
  item.type = type;
  item.data1 = data1;
  item.data2 = data2;
  return item;
}

// The first row of `table` whose data1 and data2 are the item's.
template <typename Table>
std::optional<int> MatchingRow(const Table& table, const KeyItem& item) {
  // Matches on data1 and data2 only, not type, and returns the first such row.
  for (std::size_t row = 0; row < table.size(); ++row)
    if (table[row].data1 == item.data1 && table[row].data2 == item.data2) return static_cast<int>(row);
  return std::nullopt;
}

// Rows below this index of KeyCodeTable are taken as the modifier rows by decoding and capture.
constexpr std::size_t kModifierRows = 8;

}  // namespace

uint8_t ModifierBitOfOption(int option) {
  // Option 0 means no modifier; option 1 gives 0x01, option 4 gives 0x08.
  if (option < 1 || option >= kModifierOptionCount) return 0;
  return static_cast<uint8_t>(1u << (option - 1));
}

int OptionOfModifierRow(std::size_t row) {
  const int n = static_cast<int>(row) + 1;
  // Rows 0-3 give options 1-4 and rows 4-7 give 1-4 again: row 4 is n = 5, 5 % 5 + 5 / 5 = 1.
  return n % 5 + n / 5;
}

int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long value = 0;
  // Leading spaces and tabs are skipped, then digits only: "12abc" gives 12, "-5" and "" give 0,
  // and overflow saturates at INT_MAX.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

KeyItem EncodeKeyItem(const KeySetForm& form, const KeyItem& current, const KeyItem& defaults) {
  switch (form.page) {
    case kPageMouseButton:
      return TableRow(MouseButtonTable(), form.mouseKey, current, defaults);
    case kPageSwing: {
      if (form.swingDirection != 0 && form.swingDirection != 1) return defaults;
      const int count = ClampCount(form.swingCount);
      return WithData(current, kKeyFnMouseSwing, DelaySpeed(form.swingDelay, form.swingSpeed),
                      static_cast<uint8_t>(count + (form.swingDirection == 1 ? 128 : 0)));
    }
    case kPageWheel: {
      if (form.wheelDirection != 0 && form.wheelDirection != 1) return defaults;
      const int count = ClampCount(form.wheelCount);
      // Direction 1 is the negative count: its two's complement, bit 7 set.
      const int data2 = form.wheelDirection == 1 ? (Mod(128 - count, 256) | 0x80) : count;
      return WithData(current, kKeyFnMouseWheel, DelaySpeed(form.wheelDelay, form.wheelSpeed),
                      static_cast<uint8_t>(data2));
    }
    case kPageDpi:
      return TableRow(DpiFunctionTable(), form.dpi, current, defaults);
    case kPageFire:
      // Both values wrap into a byte: interval 300 stores 44, -1 stores 255.
      return WithData(current, kKeyFnFire, static_cast<uint8_t>(Mod(form.fireInterval, 256)),
                      static_cast<uint8_t>(Mod(form.fireCount, 256)));
    case kPageKeyboard:
      return WithData(current, kKeyFnKeyboard, ModifierBitOfOption(form.modifierOption),
                      form.keyTextEmpty ? 0 : current.data2);
    case kPageMedia:
      return TableRow(MediaKeyTable(), form.media, current, defaults);
    case kPageSystem:
      return TableRow(SystemKeyTable(), form.system, current, defaults);
    case kPageMacro: {
      // An index equal to the count is past the last entry, like any above it.
      const int macro = form.macro >= form.macroEntries ? -1 : form.macro;
      // A missing selection or empty list leaves `current` unchanged, unlike the other pages,
      // which fall back to defaults.
      if (macro < 0 || form.macroEntries <= 0) return current;
      if (form.repeatMode == kRepeatCounted)
        return WithData(current, kKeyFnMacroCount, static_cast<uint8_t>(macro),
                        static_cast<uint8_t>(Mod(form.macroCycles, 256)));
      // The counted mode is checked first, so only the remaining modes must lie in 0-3.
      if (form.repeatMode < 0 || form.repeatMode > 3) return defaults;
      return WithData(current, kKeyFnMacro, static_cast<uint8_t>(macro),
                      static_cast<uint8_t>(form.repeatMode));
    }
    case kPageGunKey:
      if (form.gunKey < 0 || form.gunKey > 0xFF) return defaults;
      return WithData(current, kKeyFnGunKey, static_cast<uint8_t>(form.gunKey), 0);
    case kPageCombo:
      return TableRow(ComboKeyTable(), form.comboKey, current, defaults);
    case kPageDefault:
    default:
      return defaults;
  }
}

KeySetView DecodeKeyItem(const KeyItem& item, const KeyItem& defaults, int macroEntries) {
  KeySetView view;
  // Checked before the type, so an item equal to the defaults shows the default page whatever its
  // type.
  if (item == defaults) {
    view.page = kPageDefault;
    return view;
  }
  switch (item.type) {
    case kKeyFnDefault:
      view.page = kPageDefault;
      break;
    case kKeyFnMouseButton:
      view.page = kPageMouseButton;
      view.mouseKey = MatchingRow(MouseButtonTable(), item);
      break;
    case kKeyFnDpi:
      view.page = kPageDpi;
      view.dpi = MatchingRow(DpiFunctionTable(), item);
      break;
    case kKeyFnConsumer:
      view.page = kPageMedia;
      view.media = MatchingRow(MediaKeyTable(), item);
      break;
    case kKeyFnSystem:
      view.page = kPageSystem;
      view.system = MatchingRow(SystemKeyTable(), item);
      break;
    case kKeyFnMouseSwing:
      view.page = kPageSwing;
      view.swing =
          KeySetView::Move{item.data1 / 16, item.data1 % 16, item.data2 % 128, (item.data2 & 0x80) ? 1 : 0};
      break;
    case kKeyFnMouseWheel:
      view.page = kPageWheel;
      if (item.data2 & 0x80)
        view.wheel = KeySetView::Move{item.data1 / 16, item.data1 % 16, 128 - item.data2 % 128, 1};
      else
        view.wheel = KeySetView::Move{item.data1 / 16, item.data1 % 16, item.data2, 0};
      break;
    case kKeyFnFire:
      view.page = kPageFire;
      view.fire = KeySetView::Fire{item.data1, item.data2};
      break;
    case kKeyFnKeyboard: {
      const auto& codes = KeyCodeTable();
      const auto& names = KeyNameTable();
      // data1 0 is a plain key; a code with no row gets no name, option -1 and a replacement item
      // with both data bytes zeroed.
      if (item.data1 == 0) {
        view.page = kPageKeyboard;
        if (std::optional<std::size_t> row = FindKeyCodeRow(item)) {
          view.keyName = names[*row];
          view.modifierOption = 0;
        } else {
          view.modifierOption = -1;
          view.keyName = std::string();
          view.replaceCurrent = WithData(item, item.type, 0, 0);
        }
      } else if (item.data1 <= 128) {
        view.page = kPageKeyboard;
        view.modifierOption = 0;  // several modifier bits: shown as none
        // Only a data1 equal to one modifier row's bit picks an option; a combination matches no
        // row and stays at 0.
        for (std::size_t row = 0; row < kModifierRows; ++row)
          if (codes[row].type == kKeyFnKeyboard && codes[row].data1 == item.data1 && codes[row].data2 == 0) {
            view.modifierOption = OptionOfModifierRow(row);
            break;
          }
        // The key name comes from the non-modifier rows whose data2 matches; with no match keyName
        // keeps its initial value.
        for (std::size_t row = kModifierRows; row < codes.size(); ++row)
          if (codes[row].type == kKeyFnKeyboard && codes[row].data1 == 0 && codes[row].data2 == item.data2) {
            view.keyName = names[row];
            break;
          }
      } else {
        // Keyboard items with data1 above 128 are shown on the combo page.
        view.page = kPageCombo;
        view.comboKey = MatchingRow(ComboKeyTable(), item);
      }
      break;
    }
    case kKeyFnMacro:
    case kKeyFnMacroCount: {
      view.page = kPageMacro;
      // An index equal to the entry count is past the list as well.
      const bool listed = item.data1 < macroEntries;
      const bool counted = item.type == kKeyFnMacroCount;
      if (!listed)
        view.macro =
            KeySetView::Macro{-1, -1, false, counted ? std::optional<int>(item.data2) : std::nullopt};
      else if (counted)
        view.macro = KeySetView::Macro{item.data1, kRepeatCounted, true, item.data2};
      else
        view.macro = KeySetView::Macro{item.data1, item.data2, false, std::nullopt};
      break;
    }
    case kKeyFnGunKey:
      view.page = kPageGunKey;
      view.gunKey = item.data1;
      break;
    case kKeyFnCtrlCombo:
      view.page = kPageCombo;
      // Ctrl combos have no table row to select.
      view.comboKey = -1;
      break;
    default:
      // An unknown type decodes to kPageNone.
      view.page = kPageNone;
      break;
  }
  return view;
}

bool PageOffered(int page, int deviceKind) {
  if (page < 0 || page >= kKeySetPageCount) return false;
  // Keyboards are not offered the DPI and gun-key pages; every other valid page is offered to any
  // device.
  return !(deviceKind == kKeySetKeyboard && (page == kPageDpi || page == kPageGunKey));
}

std::optional<CapturedKey> CaptureKey(uint32_t scanCode, bool extended) {
  // Scan codes beyond one byte are rejected before the table lookup.
  if (scanCode > 0xFF) return std::nullopt;
  const std::optional<std::size_t> row = FindScanRow(static_cast<uint8_t>(scanCode), extended);
  if (!row) return std::nullopt;
  const KeyItem& code = KeyCodeTable()[*row];
  if (code.type != kKeyFnKeyboard) return std::nullopt;
  CapturedKey key{*row, KeyItem{0, code.type, code.data1, code.data2, 0},
                  *row < kModifierRows ? OptionOfModifierRow(*row) : -1, KeyNameTable()[*row]};
  return key;
}

bool IsLastLeftButton(const std::vector<KeyItem>& currentItems, std::size_t index) {
  // True only when `index` holds the left-button item and no other entry does.
  if (index >= currentItems.size() || currentItems[index] != kLeftButtonItem) return false;
  for (std::size_t i = 0; i < currentItems.size(); ++i)
    if (i != index && currentItems[i] == kLeftButtonItem) return false;
  return true;
}

}  // namespace korvath
