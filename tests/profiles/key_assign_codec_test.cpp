// The key assignment encoder and decoder as tables of cases. Expected bytes
// are written out by hand from the function types' layouts, not taken from
// the code under test.
#include "profiles/key_assign_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace korvath {
namespace {

// Builds an item from a type and two data bytes; the id comes last with a default of 0, and the
// fifth field is 0.
constexpr KeyItem Item(uint8_t type, uint8_t data1, uint8_t data2, uint16_t id = 0) {
  return KeyItem{id, type, data1, data2, 0};
}

// Prints only type, data1 and data2 in hex, so comparisons through Show ignore the id and the
// fifth field, and a failure shows the bytes.
std::string Show(const KeyItem& item) {
  char text[40];
  std::snprintf(text, sizeof text, "(%02X, %02X, %02X)", item.type, item.data1, item.data2);
  return text;
}

// A form on `page` with everything else unselected.
KeySetForm OnPage(int page) {
  KeySetForm form;
  form.page = page;
  return form;
}

// Encoding falls back to this item whole whenever the form selects nothing usable.
const KeyItem kDefault = Item(0x10, 0x04, 0x00);     // the middle button's factory assignment
// Key-page cases keep data2 0x06 from here, and macro cases without a usable selection return this
// item unchanged.
const KeyItem kCurrent = Item(0x20, 0x00, 0x06, 7);  // "C", as key 7's current item

// Each page packs its form fields into data1 and data2 under its own type byte. Mouse button row r
// gives bit 1<<(r-1) (row 2 is 0x02, row 4 is 0x08), DPI row r gives r+1, and fire interval, fire
// count and macro cycles keep only their low byte (300 gives 44, 257 gives 1).
TEST(KeyAssignCodec, EncodesEachPage) {
  struct Case {
    const char* name;
    KeySetForm form;
    KeyItem expected;
  };
  // Starts from OnPage(page) and applies one edit, so every field the case does not set stays
  // unselected.
  auto form = [](int page, auto edit) {
    KeySetForm f = OnPage(page);
    edit(f);
    return f;
  };
  // Swing and wheel put delay in the high nibble of data1 and speed in the low one (delay 2 and
  // speed 5 give 0x25; 18 and 31 keep 2 and 15, giving 0x2F). Swing's data2 is count |
  // direction<<7 (3 in direction 1 is 0x83); wheel direction 1 stores the negated count in two's
  // complement (3 is 0xFD, 1 is 0xFF, 127 is 0x81). Counts are held to 1..127, and a wheel
  // direction other than 0 or 1 gives the default.
  const std::vector<Case> cases = {
      {"page 0 gives the default", OnPage(0), kDefault},
      {"an unknown page gives the default", OnPage(12), kDefault},
      {"no page gives the default", OnPage(-1), kDefault},
      {"mouse button row 2 (right)", form(1, [](auto& f) { f.mouseKey = 2; }), Item(0x10, 0x02, 0)},
      {"mouse button row 4 (button 4)", form(1, [](auto& f) { f.mouseKey = 4; }), Item(0x10, 0x08, 0)},
      {"mouse button without selection", OnPage(1), kDefault},
      {"mouse button row past the table", form(1, [](auto& f) { f.mouseKey = 5; }), kDefault},
      {"swing 3 direction 1",
       form(2, [](auto& f) { f.swingCount = 3, f.swingDirection = 1, f.swingDelay = 2, f.swingSpeed = 5; }),
       Item(0x11, 0x25, 0x83)},
      {"swing 3 direction 0",
       form(2, [](auto& f) { f.swingCount = 3, f.swingDirection = 0, f.swingDelay = 2, f.swingSpeed = 5; }),
       Item(0x11, 0x25, 0x03)},
      {"swing delay 18 and speed 31 keep 4 bits",
       form(2, [](auto& f) { f.swingCount = 1, f.swingDirection = 0, f.swingDelay = 18, f.swingSpeed = 31; }),
       Item(0x11, 0x2F, 0x01)},
      {"swing count 0 is held to 1", form(2, [](auto& f) { f.swingCount = 0, f.swingDirection = 1; }),
       Item(0x11, 0, 0x81)},
      {"swing count 300 is held to 127", form(2, [](auto& f) { f.swingCount = 300, f.swingDirection = 0; }),
       Item(0x11, 0, 0x7F)},
      {"swing without direction", form(2, [](auto& f) { f.swingCount = 3; }), kDefault},
      {"wheel 3 direction 1",
       form(3, [](auto& f) { f.wheelCount = 3, f.wheelDirection = 1, f.wheelDelay = 2, f.wheelSpeed = 5; }),
       Item(0x12, 0x25, 0xFD)},
      {"wheel 3 direction 0", form(3, [](auto& f) { f.wheelCount = 3, f.wheelDirection = 0; }),
       Item(0x12, 0, 0x03)},
      {"wheel delay 16 speed 17 keep 4 bits",
       form(3, [](auto& f) { f.wheelCount = 1, f.wheelDirection = 0, f.wheelDelay = 16, f.wheelSpeed = 17; }),
       Item(0x12, 0x01, 0x01)},
      {"wheel count 0 direction 1 is held to 1",
       form(3, [](auto& f) { f.wheelCount = 0, f.wheelDirection = 1; }), Item(0x12, 0, 0xFF)},
      {"wheel count 128 direction 1 is held to 127",
       form(3, [](auto& f) { f.wheelCount = 128, f.wheelDirection = 1; }), Item(0x12, 0, 0x81)},
      {"wheel count 200 direction 0 is held to 127",
       form(3, [](auto& f) { f.wheelCount = 200, f.wheelDirection = 0; }), Item(0x12, 0, 0x7F)},
      {"wheel with direction 2", form(3, [](auto& f) { f.wheelCount = 3, f.wheelDirection = 2; }), kDefault},
      {"DPI row 2", form(4, [](auto& f) { f.dpi = 2; }), Item(0x13, 3, 0)},
      {"DPI without selection", OnPage(4), kDefault},
      {"fire 300 and 257", form(5, [](auto& f) { f.fireInterval = 300, f.fireCount = 257; }),
       Item(0x14, 44, 1)},
      {"fire 255 and 0", form(5, [](auto& f) { f.fireInterval = 255, f.fireCount = 0; }), Item(0x14, 255, 0)},
      {"key with Shift keeps the current key",
       form(6, [](auto& f) { f.modifierOption = 2, f.keyTextEmpty = false; }), Item(0x20, 0x02, 0x06)},
      {"key with Win", form(6, [](auto& f) { f.modifierOption = 4, f.keyTextEmpty = false; }),
       Item(0x20, 0x08, 0x06)},
      {"key with option 0", form(6, [](auto& f) { f.modifierOption = 0, f.keyTextEmpty = false; }),
       Item(0x20, 0, 0x06)},
      {"key without option", form(6, [](auto& f) { f.modifierOption = -1, f.keyTextEmpty = false; }),
       Item(0x20, 0, 0x06)},
      {"Ctrl alone: empty text gives no key",
       form(6, [](auto& f) { f.modifierOption = 1, f.keyTextEmpty = true; }), Item(0x20, 0x01, 0)},
      {"media row 1 (play/pause)", form(7, [](auto& f) { f.media = 1; }), Item(0x30, 0xCD, 0x00)},
      {"media row 0 (media select 0x0183)", form(7, [](auto& f) { f.media = 0; }), Item(0x30, 0x83, 0x01)},
      {"media row 17 (mail 0x018A)", form(7, [](auto& f) { f.media = 17; }), Item(0x30, 0x8A, 0x01)},
      {"media without selection", OnPage(7), kDefault},
      {"system row 2 (wake-up)", form(8, [](auto& f) { f.system = 2; }), Item(0x40, 0x04, 0)},
      {"system without selection", OnPage(8), kDefault},
      {"macro 1 of 3, repeat mode 2",
       form(9, [](auto& f) { f.macro = 1, f.macroEntries = 3, f.repeatMode = 2; }), Item(0x70, 1, 2)},
      {"macro 0 of 1, repeat 300 times",
       form(9, [](auto& f) { f.macro = 0, f.macroEntries = 1, f.repeatMode = 4, f.macroCycles = 300; }),
       Item(0x71, 0, 44)},
      {"macro index equal to the count keeps the current item",
       form(9, [](auto& f) { f.macro = 3, f.macroEntries = 3, f.repeatMode = 0; }), kCurrent},
      {"no macro selected keeps the current item",
       form(9, [](auto& f) { f.macro = -1, f.macroEntries = 3, f.repeatMode = 0; }), kCurrent},
      {"an empty macro list keeps the current item",
       form(9, [](auto& f) { f.macro = 0, f.macroEntries = 0, f.repeatMode = 0; }), kCurrent},
      {"macro without repeat mode",
       form(9, [](auto& f) { f.macro = 1, f.macroEntries = 3, f.repeatMode = -1; }), kDefault},
      {"gun key 3", form(10, [](auto& f) { f.gunKey = 3; }), Item(0x72, 3, 0)},
      {"gun key without selection", OnPage(10), kDefault},
      {"Ctrl+C row 4", form(11, [](auto& f) { f.comboKey = 4; }), Item(0x20, 0x01, 0x06)},
      {"Ctrl+= row 10", form(11, [](auto& f) { f.comboKey = 10; }), Item(0x20, 0x01, 0x2E)},
      {"combo without selection", OnPage(11), kDefault},
  };
  // Key-page option n sets bit 1<<(n-1) in data1 (2 is 0x02, 4 is 0x08) beside the current key's
  // data2, which becomes 0 when the key text is empty. Media writes the code's low byte to data1
  // and its high byte to data2. A macro index must be below macroEntries or the current item is
  // kept, and repeat mode 4 switches the type to 0x71 with the cycles in data2.
  for (const Case& c : cases) {
    const KeyItem got = EncodeKeyItem(c.form, kCurrent, kDefault);
    EXPECT_EQ(Show(got), Show(c.expected)) << c.name;
    // id and data3 are the stored current item's, except where the default is taken whole.
    if (c.expected != kDefault) {
      EXPECT_EQ(got.id, kCurrent.id) << c.name;
    }
  }
}

// Every count 1..127 in both directions, with delays and speeds that fit four bits, for both swing
// and wheel: 2 × 2 × 127 × 3 × 3 = 4572 encode-decode pairs that must give back the same fields.
TEST(KeyAssignCodec, SwingAndWheelRoundTripEveryCountInBothDirections) {
  for (int page : {2, 3})
    for (int direction : {0, 1})
      for (int count = 1; count <= 127; ++count)
        for (int delay : {0, 7, 15})
          for (int speed : {0, 9, 15}) {
            KeySetForm form = OnPage(page);
            (page == 2 ? form.swingCount : form.wheelCount) = count;
            (page == 2 ? form.swingDirection : form.wheelDirection) = direction;
            (page == 2 ? form.swingDelay : form.wheelDelay) = delay;
            (page == 2 ? form.swingSpeed : form.wheelSpeed) = speed;
            const KeyItem item = EncodeKeyItem(form, kCurrent, kDefault);
            // A macro count of 0 is enough because no macro item is produced here.
            const KeySetView view = DecodeKeyItem(item, kDefault, 0);
            const auto& move = page == 2 ? view.swing : view.wheel;
            const std::string name = "page " + std::to_string(page) + " count " + std::to_string(count) +
                                     " direction " + std::to_string(direction) + " " + Show(item);
            ASSERT_EQ(view.page, page) << name;
            ASSERT_TRUE(move.has_value()) << name;
            EXPECT_EQ(move->count, count) << name;
            EXPECT_EQ(move->direction, direction) << name;
            EXPECT_EQ(move->delay, delay) << name;
            EXPECT_EQ(move->speed, speed) << name;
          }
}

// The macroEntries column bounds which macro indices decode as a selection; an index equal to or
// above it decodes as entry -1 with repeat mode -1.
TEST(KeyAssignCodec, DecodesEachType) {
  struct Case {
    const char* name;
    KeyItem item;
    int macroEntries;
    int page;
    std::function<void(const KeySetView&)> check;
  };
  // For cases where only the page is checked.
  const auto none = [](const KeySetView&) {};
  // Decoding reverses the packing: DPI data1 2 shows row 1, wheel data2 0xFD reads as count 3 in
  // direction 1 and 0x05 as count 5 in direction 0, and type 0x71 shows repeat mode 4 with its
  // cycles. Right-side modifier bits such as 0x10 show the same option as the left ones, two
  // modifiers together show option 0, modifier bits such as 0x81 move the item to page 11, and an
  // item equal to the default shows page 0.
  const std::vector<Case> cases = {
      {"the default item shows page 0 though its type has a page", kDefault, 0, 0,
       [](const KeySetView& v) { EXPECT_FALSE(v.mouseKey); }},
      {"type 0", Item(0x00, 1, 2), 0, 0, none},
      {"right button", Item(0x10, 0x02, 0), 0, 1, [](const KeySetView& v) { EXPECT_EQ(v.mouseKey, 2); }},
      {"button 4", Item(0x10, 0x08, 0), 0, 1, [](const KeySetView& v) { EXPECT_EQ(v.mouseKey, 4); }},
      {"an unknown button leaves the combo", Item(0x10, 0x40, 0), 0, 1,
       [](const KeySetView& v) { EXPECT_FALSE(v.mouseKey); }},
      {"swing 3 direction 1", Item(0x11, 0x25, 0x83), 0, 2,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.swing);
         EXPECT_EQ(v.swing->delay, 2);
         EXPECT_EQ(v.swing->speed, 5);
         EXPECT_EQ(v.swing->count, 3);
         EXPECT_EQ(v.swing->direction, 1);
       }},
      {"wheel 0xFD is 3 in direction 1", Item(0x12, 0x25, 0xFD), 0, 3,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.wheel);
         EXPECT_EQ(v.wheel->delay, 2);
         EXPECT_EQ(v.wheel->speed, 5);
         EXPECT_EQ(v.wheel->count, 3);
         EXPECT_EQ(v.wheel->direction, 1);
       }},
      {"wheel 0x05 is 5 in direction 0", Item(0x12, 0, 0x05), 0, 3,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.wheel);
         EXPECT_EQ(v.wheel->count, 5);
         EXPECT_EQ(v.wheel->direction, 0);
       }},
      {"DPI 2", Item(0x13, 2, 0), 0, 4, [](const KeySetView& v) { EXPECT_EQ(v.dpi, 1); }},
      {"fire", Item(0x14, 44, 9), 0, 5,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.fire);
         EXPECT_EQ(v.fire->interval, 44);
         EXPECT_EQ(v.fire->count, 9);
       }},
      {"plain key C: option 0", Item(0x20, 0, 0x06), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, 0);
         EXPECT_EQ(v.keyName, "keyboard_key_C");
         EXPECT_FALSE(v.replaceCurrent);
       }},
      {"Ctrl+C from the combo page shows on page 6 with Ctrl", Item(0x20, 0x01, 0x06), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, 1);
         EXPECT_EQ(v.keyName, "keyboard_key_C");
       }},
      {"right Ctrl+A shows option 1", Item(0x20, 0x10, 0x04), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, 1);
         EXPECT_EQ(v.keyName, "keyboard_key_A");
       }},
      {"right Win alone (0x80) shows option 4 and keeps the text", Item(0x20, 0x80, 0), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, 4);
         EXPECT_FALSE(v.keyName);
       }},
      {"two modifiers show option 0 and the key", Item(0x20, 0x03, 0x06), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, 0);
         EXPECT_EQ(v.keyName, "keyboard_key_C");
       }},
      {"an unknown key clears text and option and the current item's key", Item(0x20, 0, 0xF0), 0, 6,
       [](const KeySetView& v) {
         EXPECT_EQ(v.modifierOption, -1);
         EXPECT_EQ(v.keyName, "");
         // An unknown key keeps the item type but zeroes both data bytes of the stored item.
         ASSERT_TRUE(v.replaceCurrent);
         EXPECT_EQ(Show(*v.replaceCurrent), Show(Item(0x20, 0, 0)));
       }},
      {"modifier bits above 128 go to the combo page", Item(0x20, 0x81, 0x06), 0, 11,
       [](const KeySetView& v) { EXPECT_FALSE(v.comboKey); }},
      {"volume up", Item(0x30, 0xE9, 0x00), 0, 7, [](const KeySetView& v) { EXPECT_EQ(v.media, 6); }},
      {"sleep", Item(0x40, 0x02, 0), 0, 8, [](const KeySetView& v) { EXPECT_EQ(v.system, 1); }},
      {"macro 2 of 3, repeat mode 1", Item(0x70, 2, 1), 3, 9,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.macro);
         EXPECT_EQ(v.macro->entry, 2);
         EXPECT_EQ(v.macro->repeatMode, 1);
         EXPECT_FALSE(v.macro->cyclesShown);
       }},
      {"macro index equal to the count selects nothing", Item(0x70, 2, 1), 2, 9,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.macro);
         EXPECT_EQ(v.macro->entry, -1);
         EXPECT_EQ(v.macro->repeatMode, -1);
         EXPECT_FALSE(v.macro->cyclesShown);
       }},
      {"macro beyond the list selects nothing", Item(0x70, 9, 1), 2, 9,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.macro);
         EXPECT_EQ(v.macro->entry, -1);
         EXPECT_EQ(v.macro->repeatMode, -1);
       }},
      {"macro 1 repeated 9 times", Item(0x71, 1, 9), 3, 9,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.macro);
         EXPECT_EQ(v.macro->entry, 1);
         EXPECT_EQ(v.macro->repeatMode, 4);
         EXPECT_TRUE(v.macro->cyclesShown);
         EXPECT_EQ(v.macro->cycles, 9);
       }},
      {"counted macro beyond the list selects nothing", Item(0x71, 1, 9), 1, 9,
       [](const KeySetView& v) {
         ASSERT_TRUE(v.macro);
         EXPECT_EQ(v.macro->entry, -1);
         EXPECT_EQ(v.macro->repeatMode, -1);
         EXPECT_FALSE(v.macro->cyclesShown);
       }},
      {"gun key 2", Item(0x72, 2, 0), 0, 10, [](const KeySetView& v) { EXPECT_EQ(v.gunKey, 2); }},
      {"type 0xB0", Item(0xB0, 1, 1), 0, 11, [](const KeySetView& v) { EXPECT_EQ(v.comboKey, -1); }},
      {"FN special has no page", Item(0xA0, 0x01, 0), 0, -1, none},
      {"M1 has no page", Item(0xD0, 0xA2, 1), 0, -1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeySetView view = DecodeKeyItem(c.item, kDefault, c.macroEntries);
    EXPECT_EQ(view.page, c.page);
    c.check(view);
  }
}

// Page 4 (DPI) and page 10 (gun key) are offered for kind 2 but not for kind 1; neither kind
// offers page -1 or 12.
TEST(KeyAssignCodec, TheKeyboardOffersNeitherDpiNorGunPages) {
  struct Case {
    int page, kind;
    bool offered;
  } cases[] = {{4, 1, false}, {10, 1, false}, {4, 2, true},   {10, 2, true},  {0, 1, true},  {6, 1, true},
               {11, 1, true}, {9, 2, true},   {-1, 2, false}, {12, 2, false}, {12, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PageOffered(c.page, c.kind), c.offered) << "page " << c.page << " kind " << c.kind;
  // So a DPI or gun item shown for a keyboard leaves no page to show it on.
  for (const KeyItem& item : {Item(0x13, 1, 0), Item(0x72, 0, 0)})
    EXPECT_FALSE(PageOffered(DecodeKeyItem(item, kDefault, 0).page, kKeySetKeyboard)) << Show(item);
}

// Modifier scan codes set one bit in data1, left ones in the low nibble and right ones in the high
// nibble, together with the matching option; other keys give their usage in data2 and option -1.
// The extended flag tells apart the two keys on scan 0x45, and codes with no row, such as extended
// C, 0 or a value above a byte, give no key.
TEST(KeyAssignCodec, CapturedKeys) {
  struct Case {
    const char* name;
    uint32_t scan;
    bool extended;
    bool taken;
    KeyItem item;
    int option;
    const char* text;
  } cases[] = {
      {"C", 0x2E, false, true, Item(0x20, 0, 0x06), -1, "keyboard_key_C"},
      {"left Ctrl", 0x1D, false, true, Item(0x20, 0x01, 0), 1, "keyboard_key_LCtrl"},
      {"right Ctrl", 0x1D, true, true, Item(0x20, 0x10, 0), 1, "keyboard_key_RCtrl"},
      {"right Shift", 0x36, false, true, Item(0x20, 0x20, 0), 2, "keyboard_key_RShift"},
      {"right Alt", 0x38, true, true, Item(0x20, 0x40, 0), 3, "keyboard_key_RAlt"},
      {"left Win", 0x5B, true, true, Item(0x20, 0x08, 0), 4, "keyboard_key_LWin"},
      {"Num Lock is 0x45 extended", 0x45, true, true, Item(0x20, 0, 0x53), -1, "keyboard_key_Num Lock"},
      {"Pause is 0x45 plain", 0x45, false, true, Item(0x20, 0, 0x48), -1, "keyboard_key_Pause"},
      {"K45", 0x56, false, true, Item(0x20, 0, 0x64), -1, "keyboard_key_K45"},
      {"extended C has no row", 0x2E, true, false, {}, 0, nullptr},
      {"scan code 0", 0, false, false, {}, 0, nullptr},
      {"a scan code above a byte", 0x12E, false, false, {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CapturedKey> key = CaptureKey(c.scan, c.extended);
    ASSERT_EQ(key.has_value(), c.taken);
    if (!key) continue;
    EXPECT_EQ(Show(key->item), Show(c.item));
    EXPECT_EQ(key->modifierOption, c.option);
    EXPECT_STREQ(key->name, c.text);
  }
  // Whatever the key: never K42 (usage 0x32), never a consumer, system or special key.
  for (uint32_t scan = 0; scan < 256; ++scan)
    for (bool extended : {false, true})
      if (const std::optional<CapturedKey> key = CaptureKey(scan, extended)) {
        EXPECT_EQ(key->item.type, 0x20) << scan << " " << extended;
        EXPECT_FALSE(key->item.data1 == 0 && key->item.data2 == 0x32) << scan << " " << extended;
      }
}

// A key counts as a left button when its type is 0x10 and data1 is 0x01, whatever its id; the
// check is true only when the item at the index is the only such key, and false for an index past
// the list.
TEST(KeyAssignCodec, TheLastLeftButtonCannotBeOpened) {
  const KeyItem left = Item(0x10, 0x01, 0), right = Item(0x10, 0x02, 0), middle = Item(0x10, 0x04, 0);
  struct Case {
    const char* name;
    std::vector<KeyItem> keys;
    std::size_t index;
    bool last;
  } cases[] = {
      {"the only left button", {left, right, middle}, 0, true},
      {"another key", {left, right, middle}, 1, false},
      {"a second left button elsewhere", {left, right, left}, 0, false},
      {"the left button on key 1 only", {right, left}, 1, true},
      {"left button with another id counts", {Item(0x10, 0x01, 0, 9), Item(0x10, 0x01, 0, 3)}, 0, false},
      {"outside the list", {left}, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLastLeftButton(c.keys, c.index), c.last) << c.name;
}

// Leading spaces are skipped and reading stops at the first non-digit; a minus sign gives 0, and a
// value past the int range is held at 2147483647.
TEST(KeyAssignCodec, EditNumbers) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0},    {"abc", 0},   {"12", 12}, {"12ab", 12},
               {"  7", 7}, {"300", 300}, {"-5", 0},  {"99999999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}

// Options 1 to 4 map to bit 1<<(option-1), while -1, 0 and 5 map to 0. Modifier rows 0..7 are left
// Ctrl, Shift, Alt and Win followed by the right ones, so row r gives option r%4+1.
TEST(KeyAssignCodec, ModifierOptions) {
  struct Case {
    int option;
    uint8_t bit;
  } cases[] = {{-1, 0}, {0, 0}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ModifierBitOfOption(c.option), c.bit) << c.option;
  const int rowOption[8] = {1, 2, 3, 4, 1, 2, 3, 4};  // L/R Ctrl, Shift, Alt, Win
  for (std::size_t row = 0; row < 8; ++row) EXPECT_EQ(OptionOfModifierRow(row), rowOption[row]) << row;
}

}  // namespace
}  // namespace korvath
