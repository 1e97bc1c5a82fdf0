// The mouse's memory layouts and translations: DPI scale, key slots, the
// settings record, companion codes, the macro and shooting images and the
// key table a key write sends.
#include "devices/mouse/mouse_memory.h"

#include <gtest/gtest.h>

#include "devices/shared/upload_images.h"

namespace korvath {
namespace {

DeviceInfoBlock Info(uint16_t sensor, int step, int highest, int lowest) {
  DeviceInfoBlock info;
  info.bytes[9] = static_cast<uint8_t>(sensor);
  info.bytes[10] = static_cast<uint8_t>(sensor >> 8);
  info.bytes[11] = static_cast<uint8_t>(step);
  info.bytes[12] = static_cast<uint8_t>(highest);
  info.bytes[13] = static_cast<uint8_t>(highest >> 8);
  info.bytes[14] = static_cast<uint8_t>(lowest);
  info.bytes[15] = static_cast<uint8_t>(lowest >> 8);
  return info;
}

TEST(MouseDpi, SplitScaleAndPlainScaleBothWays) {
  const DeviceInfoBlock split = Info(0x3325, 100, 148, 200);
  const DeviceInfoBlock plain = Info(0x3389, 50, 300, 100);
  struct Case {
    const DeviceInfoBlock* info;
    int position;
    int dpi;
  } toDpi[] = {{&split, 0, 200},     {&split, 48, 5000}, {&split, 49, 5200},
               {&split, 148, 25000}, {&plain, 49, 2550}, {&plain, 0, 100}};
  for (const Case& c : toDpi) EXPECT_EQ(PositionToDpi(*c.info, c.position), c.dpi) << c.position;

  struct Typed {
    const DeviceInfoBlock* info;
    int dpi;
    int position;
  } toPosition[] = {
      {&split, 5200, 49}, {&split, 5000, 48},   {&split, 5399, 49},     {&split, 150, 0},  // below the lowest
      {&split, 4999, 47}, {&split, 99999, 148},  // clamped to the slider
      {&plain, 2575, 49}, {&plain, 0, 0},       {&plain, 1000000, 300},
  };
  for (const Typed& c : toPosition) EXPECT_EQ(DpiToPosition(*c.info, c.dpi), c.position) << c.dpi;
}

TEST(MouseDpi, AZeroStepNeverDivides) {
  const DeviceInfoBlock none;  // nothing read yet
  EXPECT_EQ(DpiToPosition(none, 1600), 0);
  EXPECT_EQ(PositionToDpi(none, 30), 0);
  const DeviceInfoBlock faulty = Info(0x3389, 0, 100, 400);
  EXPECT_EQ(DpiToPosition(faulty, 3200), 0);
  EXPECT_EQ(PositionToDpi(faulty, 30), 400);
  // On the split scale the upper part does not use the step at all.
  EXPECT_EQ(DpiToPosition(Info(0x3325, 0, 148, 200), 5400), 50);
}

TEST(MouseKeys, SlotMapFindsEachKeyByItsFactoryCode) {
  // Slot order differs from the logical order; the left button occurs twice;
  // logical key 9 is missing; slot 4 is a code of no logical key.
  std::vector<uint8_t> table = {0x13, 0x01, 0, 0x10, 0x01, 0, 0x10, 0x02, 0, 0x10, 0x04, 0,
                                0xA0, 0x30, 0, 0x10, 0x08, 0, 0x10, 0x10, 0, 0x13, 0x03, 0,
                                0x13, 0x02, 0, 0x14, 0x78, 2, 0xA0, 0x1B, 0, 0x10, 0x01, 0};
  const KeySlotMap map = BuildKeySlotMap(table, 12);
  const KeySlotMap expected = {1, 2, 3, 6, 5, 0, 8, 7, 10, kNoSlot, 9};
  EXPECT_EQ(map, expected);
  // The slot count limits the search: the left button's first slot is out of reach.
  table[3] = 0;
  EXPECT_EQ(BuildKeySlotMap(table, 12)[0], 11);
  EXPECT_EQ(BuildKeySlotMap(table, 11)[0], kNoSlot);
}

TEST(MouseKeys, AFreshMapCoversEveryLogicalKeyWhateverTheSlotCount) {
  // A table of three slots: keys 3..10 have no slot, even though only three
  // map entries stand for slots.
  const std::vector<uint8_t> table = {0x10, 0x02, 0, 0x10, 0x01, 0, 0x13, 0x01, 0};
  const KeySlotMap map = BuildKeySlotMap(table, 3);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[5], 2);
  for (int key : {2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(map[static_cast<size_t>(key)], kNoSlot) << key;
  // A slot count beyond the table read is not searched past its end.
  EXPECT_EQ(BuildKeySlotMap(table, 200), map);
}

SettingsSource ThreeStages() {
  SettingsSource s;
  s.stages = {{1, 0, 2, 3, 255, 0, 0}, {1, 1, 0x1234, 0x0102, 0, 255, 0}, {0, 0, 60, 60, 1, 2, 3}};
  s.system.reportRate = 3;
  s.activeStage = 1;
  s.light = LightRecord{2, 3, 1, 1, 1, 10, 20, 30};
  s.effectCodes = {0, 1, 2, 7, 4, 5, 6, 3, 8, 9};
  s.screenWidth = 2560;
  s.screenHeight = 1440;
  s.corrections = {{8, 4, 0, L"Standard"}, {4, 2, 1, L"Precise"}, {16, 8, 1, L"Smooth"}};
  return s;
}

TEST(MouseSettings, RecordLayout) {
  const MouseSettingsBlock b = BuildSettingsBlock(ThreeStages());
  const std::vector<uint8_t> head(b.begin(), b.begin() + 14);
  EXPECT_EQ(head, (std::vector<uint8_t>{0, 2, 3, 3, 1, 1, 10, 20, 30, 0, 0, 3, 1, 0}));
  const std::vector<uint8_t> stage1(b.begin() + 23, b.begin() + 32);
  EXPECT_EQ(stage1, (std::vector<uint8_t>{1, 1, 0x34, 0x12, 0x02, 0x01, 0, 255, 0}));
  EXPECT_EQ(b[32], 0) << "stage 2 disabled";
  EXPECT_EQ(b[34], 60);
  for (int i = 41; i <= 58; ++i)
    EXPECT_EQ(b[static_cast<size_t>(i)], 0) << "stages 3 and 4 stay zero, byte " << i;
  EXPECT_EQ(b[59], 1);
  EXPECT_EQ(b[60] | b[61] << 8, 2560);
  EXPECT_EQ(b[62] | b[63] << 8, 1440);
  EXPECT_EQ(b[64], 2) << "the first selected correction: its minSq";
  EXPECT_EQ(b[65], 4) << "and its pixel threshold";
  for (int i = 66; i < 71; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], 0);
}

TEST(MouseSettings, ValuesFromFilesAreKeptInRange) {
  struct Case {
    uint8_t mode, brightness, speed;
    uint8_t code, byte2, byte3;
  } cases[] = {
      {3, 4, 0, 7, 4, 4},    // effect 3's code; speed 0 goes as 4
      {3, 9, 200, 7, 4, 0},  // out-of-range levels are clamped, 4 - speed never wraps
      {12, 0, 4, 0, 0, 0},   // effects from 10 on send entry 0
      {9, 2, 2, 9, 2, 2},
  };
  for (const Case& c : cases) {
    SettingsSource s = ThreeStages();
    s.light.mode = c.mode;
    s.light.brightness = c.brightness;
    s.light.speed = c.speed;
    const MouseSettingsBlock b = BuildSettingsBlock(s);
    EXPECT_EQ(b[1], c.code) << int(c.mode);
    EXPECT_EQ(b[2], c.byte2) << int(c.brightness);
    EXPECT_EQ(b[3], c.byte3) << int(c.speed);
  }
  // A report rate the panel would not show is still sent as it is.
  SettingsSource s = ThreeStages();
  s.system.reportRate = 7;
  EXPECT_EQ(BuildSettingsBlock(s)[11], 7);
  // A sixth stage is not written over byte 59 and the screen size.
  s.stages.resize(6, DpiStage{1, 1, 0xFFFF, 0xFFFF, 255, 255, 255});
  const MouseSettingsBlock b = BuildSettingsBlock(s);
  EXPECT_EQ(b[59], 1);
  EXPECT_EQ(b[60] | b[61] << 8, 2560);
}

TEST(MouseSettings, ReadBackTurnsCodesIntoEffects) {
  const std::vector<uint8_t> codes = {0, 1, 2, 7, 4, 5, 6, 3, 8, 9};
  EXPECT_EQ(EffectIndexOf(7, codes), 3);
  EXPECT_EQ(EffectIndexOf(42, codes), 42) << "a code not in the list is used as the index";
  EXPECT_EQ(EffectCodeFor(15, {}), 0);
  EXPECT_EQ(EffectCodeFor(5, {9}), 5) << "past the list's end the index goes as itself";

  MouseSettingsBlock block{};
  block[1] = 6;
  block[2] = 250;  // a faulty device
  block[3] = 9;
  block[5] = 1;
  block[6] = 1;
  block[7] = 2;
  block[8] = 3;
  LightRecord previous;
  previous.direction = 1;
  const LightRecord light = LightFromSettingsBlock(block, previous);
  EXPECT_EQ(light.mode, 6);
  EXPECT_EQ(light.brightness, 4);
  EXPECT_EQ(light.speed, 0);
  EXPECT_EQ(light.direction, 1) << "not in the record";
  EXPECT_EQ(light.multicolour, 1);
  EXPECT_EQ(light.red, 1);
  EXPECT_EQ(light.blue, 3);
}

TEST(MouseCompanion, CodesAndWhatTheyMean) {
  const uint8_t report[] = {0x03, 0x21, 0x11};
  EXPECT_EQ(DecodeCompanionCode(report, 3), 0x1121);
  EXPECT_EQ(DecodeCompanionCode(report, 2), 0);
  const uint8_t other[] = {0x02, 0x01, 0x04};
  EXPECT_EQ(DecodeCompanionCode(other, 3), 0);

  struct Case {
    uint16_t code;
    bool cable;
    CompanionKind kind;
    int profile, stage;
  } cases[] = {
      {0x0401, false, CompanionKind::kSettingsChanged, 0, 0},
      {0x0403, true, CompanionKind::kButtonPressed, 0, 0},
      {0x0403, false, CompanionKind::kIgnored, 0, 0},  // the receiver's listener ignores presses
      {0x1023, true, CompanionKind::kProfileSwitched, 3, 0},
      {0x1132, false, CompanionKind::kStageSwitched, 2, 3},
      {0x0402, true, CompanionKind::kIgnored, 0, 0},
      {0x0400, true, CompanionKind::kIgnored, 0, 0},
      {0x1200, true, CompanionKind::kIgnored, 0, 0},
  };
  for (const Case& c : cases) {
    const CompanionCode what = ClassifyCompanionCode(c.code, c.cable);
    EXPECT_EQ(what.kind, c.kind) << std::hex << c.code;
    if (what.kind == CompanionKind::kIgnored) continue;
    EXPECT_EQ(what.profile, c.profile) << std::hex << c.code;
    EXPECT_EQ(what.stage, c.stage) << std::hex << c.code;
  }
}

MacroEvent Event(bool down, uint8_t type, uint8_t button, int delay) {
  return MacroEvent::Make(down, type, button, delay);
}

TEST(UploadImages, ImageLayoutAndItsLimit) {
  const std::vector<std::vector<MacroEvent>> tables = {
      {Event(true, 10, 0x04, 300), Event(false, 10, 0x04, 20)}, {}, {Event(true, 1, 0x01, 0x1234)}};
  const std::optional<std::vector<uint8_t>> image = BuildTableImage(tables);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> expected = {
      0xAA, 0x55, 46, 0, 3,    0,    0,    0,    0,  0, 0,    0,    0, 0, 0, 0,  // header: total 16 + 18 + 12
      22,   0,    34, 0, 38,   0,                                                // offsets
      2,    0,    0,  0, 0x2C, 0x01, 0x8A, 0x04, 20, 0, 0x0A, 0x04,              // macro 0
      0,    0,    0,  0,                                                         // macro 1, no events
      1,    0,    0,  0, 0x34, 0x12, 0x81, 0x01};                                // macro 2
  EXPECT_EQ(*image, expected);
  EXPECT_EQ(ImageSize({2, 0, 1}), 46u);
  // Four empty shooting tables: 40 bytes.
  EXPECT_EQ(BuildTableImage(std::vector<std::vector<MacroEvent>>(4))->size(), 40u);

  // 16 + 24 + 4 e: 16373 events fit 65535 bytes exactly... 16374 do not.
  std::vector<std::vector<MacroEvent>> big(4);
  big[0].assign(16373, Event(true, 1, 1, 0));
  EXPECT_EQ(ImageSize({16373, 0, 0, 0}), 65532u);
  EXPECT_TRUE(BuildTableImage(big));
  big[1].push_back(Event(true, 1, 1, 0));
  EXPECT_FALSE(BuildTableImage(big)) << "lengths and offsets are 16 bits wide";
}

std::vector<KeyListEntry> KeysWith(std::initializer_list<std::pair<int, KeyItem>> current) {
  std::vector<KeyListEntry> keys;
  for (const KeyItem& code : MouseDefaultKeys()) keys.push_back({code, code});
  for (const auto& [key, item] : current) keys[static_cast<size_t>(key)].current = item;
  return keys;
}

TEST(UploadImages, UsedMacrosAndTheKeyTableAgree) {
  const KeyItem macro0{0, 0x70, 0, 1, 0};
  const KeyItem macro2{0, 0x71, 2, 5, 0};
  const KeyItem missing{0, 0x70, 3, 0, 0};  // the store has three macros
  // Slots as the emulated mouse has them; key 9 has no slot.
  const KeySlotMap slots = {1, 2, 3, 6, 5, 0, 8, 7, 10, kNoSlot, 9};
  std::vector<uint8_t> table(11 * 3, 0);
  table[4 * 3] = 0xA0;  // the spare slot
  table[4 * 3 + 1] = 0x30;
  const std::vector<KeyListEntry> keys =
      KeysWith({{1, macro2}, {3, macro2}, {4, macro0}, {6, missing}, {9, macro0}});

  EXPECT_EQ(UsedMacros(keys, slots, 3), (UsedMacroList{2, 0})) << "first reference order; key 9 has no slot";
  const std::vector<uint8_t> out = KeyTableForWrite(table, keys, slots, 3);
  auto at = [&](int slot) {
    return std::vector<uint8_t>(out.begin() + slot * 3, out.begin() + slot * 3 + 3);
  };
  EXPECT_EQ(at(2), (std::vector<uint8_t>{0x71, 0, 5})) << "key 1: the first used macro is number 0";
  EXPECT_EQ(at(6), (std::vector<uint8_t>{0x71, 0, 5})) << "key 3: the same macro, the same number";
  EXPECT_EQ(at(5), (std::vector<uint8_t>{0x70, 1, 1})) << "key 4: macro 0 is the second used";
  EXPECT_EQ(at(8), (std::vector<uint8_t>{0x13, 0x02, 0}))
      << "key 6: a macro the store lacks goes as the default";
  EXPECT_EQ(at(4), (std::vector<uint8_t>{0xA0, 0x30, 0})) << "the spare slot is left as read";
  EXPECT_EQ(at(1), (std::vector<uint8_t>{0x10, 0x01, 0})) << "key 0 at its slot";

  // With an unreadable macro list every macro assignment goes as its default.
  EXPECT_TRUE(UsedMacros(keys, slots, 0).empty());
  EXPECT_EQ(KeyTableForWrite(table, keys, slots, 0)[2 * 3], 0x10);
}

}  // namespace
}  // namespace korvath
