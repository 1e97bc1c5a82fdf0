// The keyboard's memory layouts: its factory key codes, the slot and LED
// maps, the on-board settings record both ways and the per-key colour page.
#include "devices/keyboard/keyboard_memory.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

// One expected three-byte key code, in the order the key items store it: type, then data1, then
// data2; Table lays its slots out in the same order.
struct Code {
  uint8_t type, data1, data2;
};

// In these cases a modifier key keeps its code in data1 with data2 zero, one bit per key, the left
// ones in the low four bits and the right ones in the high four. Other keys put their code in
// data2, and type 0xA0 and 0xD0 keys carry their own pair.
TEST(KeyboardKeys, FactoryCodesOfNamedKeys) {
  struct Case {
    const char* name;
    int key;
    Code code;
  } cases[] = {
      {"Esc", 0, {0x20, 0, 0x29}},
      {"F1", 1, {0x20, 0, 0x3A}},
      {"F12", 12, {0x20, 0, 0x45}},
      {"Pause", 15, {0x20, 0, 0x48}},
      {"special 0x1B", 16, {0xA0, 0x1B, 0}},
      {"special 0x24", 17, {0xA0, 0x24, 0}},
      {"`", 21, {0x20, 0, 0x35}},
      {"1", 22, {0x20, 0, 0x1E}},
      {"0", 31, {0x20, 0, 0x27}},
      {"Tab", 42, {0x20, 0, 0x2B}},
      {"Caps Lock", 63, {0x20, 0, 0x39}},
      {"A", 64, {0x20, 0, 0x04}},
      {"left Shift", 84, {0x20, 0x02, 0}},
      {"right Shift", 95, {0x20, 0x20, 0}},
      {"left Ctrl", 105, {0x20, 0x01, 0}},
      {"left GUI", 106, {0x20, 0x08, 0}},
      {"left Alt", 107, {0x20, 0x04, 0}},
      {"Space", 108, {0x20, 0, 0x2C}},
      {"right Alt", 109, {0x20, 0x40, 0}},
      {"Fn", 110, {0xA0, 0x01, 0}},
      {"right Ctrl", 112, {0x20, 0x10, 0}},
      {"keypad +", 119, {0x20, 0, 0x57}},
      {"M1", 120, {0xD0, 0xA2, 1}},
      {"M5", 124, {0xD0, 0xA2, 5}},
      {"right GUI", 125, {0x20, 0x80, 0}},
      {"keypad comma", 103, {0x20, 0, 0x85}},
      {"empty 18", 18, {0x20, 0, 0}},
      {"empty 104", 104, {0x20, 0, 0}},
      {"empty 126", 126, {0x20, 0, 0}},
      {"empty 169", 169, {0x20, 0, 0}},
  };
  for (const Case& c : cases) {
    const KeyItem& item = KeyboardKeys()[static_cast<size_t>(c.key)];
    EXPECT_EQ(item.type, c.code.type) << c.name;
    EXPECT_EQ(item.data1, c.code.data1) << c.name;
    EXPECT_EQ(item.data2, c.code.data2) << c.name;
    EXPECT_EQ(item.id, c.key) << c.name;
  }
  // Counts every all-zero type 0x20 code in the whole table. So the 48 listed keys are the only
  // empty ones, and no other key may be given that code.
  int empty = 0;
  for (const KeyItem& item : KeyboardKeys()) empty += item.type == 0x20 && item.data1 == 0 && item.data2 == 0;
  EXPECT_EQ(empty, 3 + 1 + 44) << "18-20, 104 and 126-169";
}

// Flattens the slots into one byte vector, three bytes per slot, so slot n starts at byte 3n.
std::vector<uint8_t> Table(std::initializer_list<Code> slots) {
  std::vector<uint8_t> table;
  for (const Code& c : slots) table.insert(table.end(), {c.type, c.data1, c.data2});
  return table;
}

TEST(KeyboardMaps, EmptyRowsShareTheFirstEmptySlotAndLedsOutsideThePageAreDropped) {
  // Slots: 0 A, 1 empty, 2 F1, 3 empty, 4 A again, 5 Esc, 6 left Shift.
  const std::vector<uint8_t> table = Table({{0x20, 0, 0x04},
                                            {0x20, 0, 0},
                                            {0x20, 0, 0x3A},
                                            {0x20, 0, 0},
                                            {0x20, 0, 0x04},
                                            {0x20, 0, 0x29},
                                            {0x20, 0x02, 0}});
  // Each key maps to the slot holding its factory code. A code found twice takes the lower slot
  // (A: slots 0 and 4, so 0), every empty key shares the first empty slot (1), and a code in no
  // slot gives 0xFF.
  const KeyboardSlotMap slots = BuildKeyboardSlotMap(table, 7);
  struct Case {
    const char* name;
    int key;
    int slot;
  } cases[] = {{"A: the lower of two slots", 64, 0},
               {"empty 18", 18, 1},
               {"empty 169", 169, 1},
               {"F1", 1, 2},
               {"Esc", 0, 5},
               {"left Shift", 84, 6},
               {"F2: not in the table", 2, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(slots[static_cast<size_t>(c.key)], c.slot) << c.name;
  // A smaller slot count hides the slots past it.
  EXPECT_EQ(BuildKeyboardSlotMap(table, 5)[0], 0xFF) << "Esc sits in slot 5";
  // A count past the table's seven slots still stops at the bytes present, so Esc is found in slot
  // 5 and nothing is read past the end.
  EXPECT_EQ(BuildKeyboardSlotMap(table, 200)[0], 5) << "a count past the table reads what is there";

  // LEDs per slot: A 4, empty 0xFF, F1 170, -, -, Esc 7 (past 7 slots), Shift 6.
  const std::vector<uint8_t> attributes = {4, 0xFF, 170, 2, 1, 7, 6};
  // A key's LED is the attribute byte of its slot. A key gets none when it has no slot, its
  // attribute is 0xFF, or the value is 170 or more. It also gets none when the value is not below
  // the given count: Esc's 7 is dropped with 7 slots, while Shift's 6 is kept.
  const KeyboardLedMap leds = BuildLedMap(slots, attributes, 7);
  struct Led {
    const char* name;
    int key;
    int led;
  } expected[] = {{"A", 64, 4},
                  {"empty rows: no LED", 18, 0xFF},
                  {"F1: 170 is past the frame", 1, 0xFF},
                  {"Esc: past the page", 0, 0xFF},
                  {"left Shift", 84, 6},
                  {"F2: no slot", 2, 0xFF}};
  for (const Led& c : expected) EXPECT_EQ(leds[static_cast<size_t>(c.key)], c.led) << c.name;
  // An attribute table shorter than the slots: keys past it have no LED.
  EXPECT_EQ(BuildLedMap(slots, {4, 0xFF}, 7)[84], 0xFF);
}

// The expected block is 26 bytes. Byte 3 holds 4 minus the speed (speed 0 gives 4), bytes 19 to 21
// hold the W, 6-key and Windows-lock flags (1, 1, 0), byte 22 holds the polling value 4, and byte
// 25 holds the custom group.
TEST(KeyboardSettings, RecordFromLightAndSystemSettings) {
  KeyboardSettingsSource source;
  source.light.mode = 3;
  source.light.brightness = 9;  // clamped to level 4
  source.light.speed = 0;
  source.light.direction = 1;
  source.light.multicolour = 1;
  source.light.red = 1;
  source.light.green = 2;
  source.light.blue = 3;
  source.light.zzccMode = 3;
  source.light.customGroup = 7;
  source.system = {500, 3, 1, 4, 1, 0};  // repeat, delay, 6-key, polling, W, Windows lock
  for (int i = 0; i < 10; ++i) source.effectCodes.push_back(static_cast<uint8_t>(0x80 + i));
  source.byte0 = 2;
  const KeyboardSettingsBlock expected = {2, 0x83, 4, 4, 1, 1, 1, 2, 3, 0, 0, 0, 0,
                                          0, 0,    0, 0, 0, 3, 1, 1, 0, 4, 0, 0, 7};
  EXPECT_EQ(BuildKeyboardSettings(source), expected);

  // With the ten codes 0x80 to 0x89, a mode indexes the list. A mode from 10 to 30 is written as
  // itself, and a mode of 31 or more takes entry 0.
  struct Case {
    const char* what;
    uint8_t mode;
    uint8_t code;
  } cases[] = {{"listed", 9, 0x89},
               {"past the list: the index itself", 10, 10},
               {"effect 30 past the list", 30, 30},
               {"custom 31: entry 0", 31, 0x80},
               {"custom 255: entry 0", 255, 0x80}};
  for (const Case& c : cases) {
    source.light.mode = c.mode;
    EXPECT_EQ(BuildKeyboardSettings(source)[kb::kEffect], c.code) << c.what;
  }
  // With the list empty, mode 31 falls back to index 0, which is written as the raw value 0.
  source.effectCodes.clear();
  source.light.mode = 31;
  EXPECT_EQ(BuildKeyboardSettings(source)[kb::kEffect], 0) << "no list at all: entry 0 is the index 0";
}

TEST(KeyboardSettings, ReadBackRecord) {
  KeyboardSettingsBlock block{};
  block[1] = 0x85;
  block[2] = 2;
  block[3] = 3;
  block[4] = 1;
  block[5] = 1;
  block[6] = 10;
  block[7] = 20;
  block[8] = 30;
  block[16] = 0xEE;
  block[17] = 4;
  block[18] = 2;
  block[19] = 7;  // any non-zero flag is set
  block[20] = 0;
  block[21] = 1;
  block[22] = 3;
  block[25] = 12;
  const std::vector<uint8_t> codes = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x85};
  // The read-back turns byte 1's code back into the first index holding it: 0x85 sits at 5 and 6,
  // so 5. It clears byte 16 and keeps byte 17.
  const KeyboardSettingsBlock decoded = DecodeReadBack(block, codes);
  EXPECT_EQ(decoded[1], 5) << "the first index holding the code";
  EXPECT_EQ(decoded[16], 0);
  EXPECT_EQ(decoded[17], 4);
  // When the code is absent from the list, byte 1 is left as read.
  EXPECT_EQ(DecodeReadBack(block, {0x10})[1], 0x85) << "a code not in the list is kept";

  LightRecord previous;
  previous.customGroup = 99;  // byte 25 is the on-board state's only
  previous.oldMode = 8;
  LightRecord expected = previous;
  expected.mode = 5;  // the index, not the code
  expected.brightness = 2;
  expected.speed = 4 - 3;
  expected.direction = expected.multicolour = 1;
  expected.red = 10;
  expected.green = 20;
  expected.blue = 30;
  expected.zzccMode = 2;
  // The light record takes the index as mode, 4 minus byte 3 (3 gives 1) as speed, and bytes 4 to
  // 8 and 18 as read. It keeps customGroup and oldMode from the previous record, although byte 25
  // holds 12.
  EXPECT_EQ(LightFromKeyboardSettings(decoded, previous), expected);

  const KeyboardSystemSettings before{40, 2, 1, 2, 0, 0};
  // Only the three flag bytes are applied: byte 19's 7 sets W to 1, byte 20's 0 clears 6-key, and
  // byte 21's 1 sets Windows lock. Byte 22's 3 leaves polling at 2.
  const KeyboardSystemSettings after = SystemFromKeyboardSettings(decoded, before);
  EXPECT_EQ(after, (KeyboardSystemSettings{40, 2, 0, 2, 1, 1}))
      << "only the three flags come from the keyboard";
}

TEST(KeyboardColourPage, LedsTakeTheirKeysColourTimesIntensity) {
  KeyboardLedMap leds;
  leds.fill(kNoLed);
  leds[0] = 2;
  leds[5] = 0;
  leds[6] = 0;    // two keys on one LED: the later key's colour
  leds[7] = 4;    // past a 4-LED page
  leds[169] = 3;  // past the colours given
  std::vector<KeyColour> colours(10);
  colours[0] = {200, 100, 50, 255};
  colours[5] = {255, 255, 255, 255};
  colours[6] = {10, 20, 30, 128};
  colours[7] = {1, 1, 1, 255};
  std::vector<uint8_t> page(12, 0xEE);
  // Each key with an LED writes three bytes at 3 × LED, each channel × intensity / 256; key 6
  // gives 10 × 128 / 256 = 5. Key 7 is dropped because LED 4 needs bytes 12 to 14 of a 12-byte
  // page, and key 169 because it is past the ten colours. LEDs 1 and 3, which no key uses, are
  // zeroed over the 0xEE fill.
  PackKeyColours(leds, colours, page);
  const std::vector<uint8_t> expected = {5, 10, 15, 0, 0, 0, 200 * 255 / 256, 100 * 255 / 256, 50 * 255 / 256,
                                         0, 0,  0};
  EXPECT_EQ(page, expected);
  // Three bytes per LED (127 × 3 = 381), the count capped at 170 (510), and a negative count gives
  // 0.
  EXPECT_EQ(KeyboardPageSize(127), 381u);
  EXPECT_EQ(KeyboardPageSize(250), 510u) << "at most 170 LEDs";
  EXPECT_EQ(KeyboardPageSize(-3), 0u);
}

}  // namespace
}  // namespace korvath
