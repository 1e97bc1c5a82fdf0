// The lit accessories' lighting record as bytes: what a read-back makes of
// the 26 bytes, what a write sends, what the light record changes, and the
// pairs of the pair effect. Expected bytes are written out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "devices/accessory/accessory_preview.h"
#include "devices/accessory/light_state.h"

namespace korvath {
namespace {

using accessory::LightStateRecord;

// A read-back of profile 0: code, brightness, 4 - speed, direction,
// multicolour, colour, firmware bytes 9-20, read-only 21-25.
std::vector<uint8_t> ReadBytes(uint8_t code, uint8_t brightness, uint8_t sentSpeed) {
  // Byte 0 is 0x07 and not 0, so the test can show that the read-back puts the profile number
  // there instead. Bytes 4 to 8 are direction 1, multicolour 0 and colour 10, 20, 30. The loop
  // adds bytes 9 to 25, which makes 26 bytes in all.
  std::vector<uint8_t> bytes = {0x07, code, brightness, sentSpeed, 1, 0, 10, 20, 30};
  // Every byte from 9 on gets its own value, for example 0xB9 at byte 9, so a copy that lands one
  // place off fails the comparison.
  for (int i = 9; i < 26; ++i) bytes.push_back(static_cast<uint8_t>(0xB0 + i));
  return bytes;
}

// With this list every index i maps to code i, so the unknown code 0x0B has no entry and can only
// pass through as itself.
const std::vector<uint8_t> kIdentityCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Entry i holds 0x10 + i, so code 0x13 reads back as index 3 and index 3 is written as 0x13.
const std::vector<uint8_t> kShuffledCodes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
const std::vector<uint8_t> kShortCodes = {0x10, 0x11, 0x12};  // indexes 3-8 have no entry

// A code is looked up in the list and becomes the first index that holds it; a code the list lacks
// is kept as the index. Speed is sent as 4 - speed, so a sent 1 reads as 3 and a sent 0 reads as
// 4, while any sent value past 4 reads as 0.
TEST(PadLightState, ReadBackTurnsCodeAndSpeedIntoTheKeptState) {
  struct Case {
    const char* name;
    uint8_t code;
    uint8_t sentSpeed;
    std::vector<uint8_t> codes;
    uint8_t index;
    uint8_t speed;
  };
  // The duplicate case finds 0x11 at index 1 and stops there. The empty list keeps 0x42 and turns
  // the sent 2 into 4 - 2 = 2.
  const Case cases[] = {
      {"a listed code becomes its index", 0x13, 1, kShuffledCodes, 3, 3},
      {"the first index of a code listed twice", 0x11, 0, {0x10, 0x11, 0x11}, 1, 4},
      {"an unknown code is kept as the index", 0x0B, 4, kIdentityCodes, 0x0B, 0},
      {"an unknown code with no list at all", 0x42, 2, {}, 0x42, 2},
      {"a speed byte past 4 reads as speed 0", 0x12, 9, kShuffledCodes, 2, 0},
  };
  for (const Case& c : cases) {
    // Brightness is fixed at 2 for every case because the read-back passes it through unchanged.
    const std::vector<uint8_t> bytes = ReadBytes(c.code, 2, c.sentSpeed);
    // The 0 given here is the profile that ends up in byte 0 in place of the memory's 0x07.
    const LightStateRecord state = accessory::StateFromReadBack(bytes.data(), 0, c.codes);
    EXPECT_EQ(state[0], 0) << c.name << ": byte 0 is the profile read, not the memory's byte";
    EXPECT_EQ(state[1], c.index) << c.name;
    EXPECT_EQ(state[2], 2) << c.name;
    EXPECT_EQ(state[3], c.speed) << c.name;
    // Only bytes 4 to 20 are compared. The read-back bytes 21 to 25 are not looked at here.
    for (int i = 4; i < 21; ++i) EXPECT_EQ(state[i], bytes[i]) << c.name << ": byte " << i;
  }
}

// An index up to 8 is sent as its list entry, and an index past 8 is sent as entry 0. Index 5 with
// the three-entry list is sent as 5 itself. Brightness is capped at 4. Speed is capped at 4 and
// then sent as 4 - speed, so 200 becomes 4 and goes out as 0, and 1 goes out as 3.
TEST(PadLightState, WriteSendsCodesAndInvertedClampedLevels) {
  struct Case {
    const char* name;
    uint8_t index;
    uint8_t brightness;
    uint8_t speed;
    std::vector<uint8_t> codes;
    uint8_t code;
    uint8_t sentBrightness;
    uint8_t sentSpeed;
  };
  const Case cases[] = {
      {"effect 3 goes as its code", 3, 2, 1, kShuffledCodes, 0x13, 2, 3},
      {"effect 8, the last built-in one", 8, 4, 4, kShuffledCodes, 0x18, 4, 0},
      {"mode 12 (a custom effect) goes as entry 0", 12, 1, 0, kShuffledCodes, 0x10, 1, 4},
      {"an unknown index read back goes as entry 0", 0x0B, 1, 0, kIdentityCodes, 0, 1, 4},
      {"an index past a short list goes as itself", 5, 0, 2, kShortCodes, 5, 0, 2},
      {"brightness and speed past 4 are taken as 4", 1, 9, 200, kShuffledCodes, 0x11, 4, 0},
  };
  for (const Case& c : cases) {
    LightStateRecord state{};
    // Distinct filler in bytes 4 to 20 shows that the write carries them over untouched.
    for (int i = 0; i < 21; ++i) state[i] = static_cast<uint8_t>(0xC0 + i);
    state[0] = 0;
    state[1] = c.index;
    state[2] = c.brightness;
    state[3] = c.speed;
    const LightStateRecord sent = accessory::RecordForWrite(state, c.codes);
    EXPECT_EQ(sent[1], c.code) << c.name;
    EXPECT_EQ(sent[2], c.sentBrightness) << c.name;
    EXPECT_EQ(sent[3], c.sentSpeed) << c.name;
    EXPECT_EQ(sent[0], 0) << c.name;
    for (int i = 4; i < 21; ++i)
      EXPECT_EQ(sent[i], 0xC0 + i) << c.name << ": byte " << i << " goes back as it was";
    // RecordForWrite hands back a new record, and the state passed in still holds the index and
    // not the code.
    EXPECT_EQ(state[1], c.index) << c.name << ": the kept state keeps the index";
  }
}

// Only bytes 1, 2, 3 and 5 to 8 may change. Byte 0 and byte 4 keep 0x80 and 0x84, because a
// direction of 0 leaves the device's direction as it was.
TEST(PadLightState, LightRecordChangesEffectLevelsAndColourOnly) {
  LightStateRecord state{};
  for (int i = 0; i < 21; ++i) state[i] = static_cast<uint8_t>(0x80 + i);
  LightRecord light;
  light.mode = 6;
  light.brightness = 1;
  light.speed = 2;
  light.direction = 0;  // the device's direction stays
  light.multicolour = 1;
  light.red = 0x11;
  light.green = 0x22;
  light.blue = 0x33;
  accessory::TakeLightRecord(state, light);
  LightStateRecord expected{};
  for (int i = 0; i < 21; ++i) expected[i] = static_cast<uint8_t>(0x80 + i);
  expected[1] = 6;
  expected[2] = 1;
  expected[3] = 2;
  expected[5] = 1;
  expected[6] = 0x11;
  expected[7] = 0x22;
  expected[8] = 0x33;
  EXPECT_EQ(state, expected);
}

// Each pair adds up to 15, running from {1, 14} to {7, 8}. A limit of 13 drops every pair with a
// member of 13 or more, so {2, 13} goes and {3, 12} stays.
TEST(PadLightState, PairsOfTheHeadsetLeaveOutLedsPastItsThirteen) {
  using accessory::LedPair;
  EXPECT_EQ(accessory::PairsWithin(15),
            (std::vector<LedPair>{{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}));
  EXPECT_EQ(accessory::PairsWithin(13), (std::vector<LedPair>{{3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}));
}

}  // namespace
}  // namespace korvath
