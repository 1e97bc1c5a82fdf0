/*
 * Builds the factory code of each of the 170 logical keys and turns the keyboard's raw tables into
 * maps and back. BuildKeyboardSlotMap matches those codes against the key table to give each
 * logical key a slot. BuildLedMap then reads each slot's LED index from the attribute table.
 * PackKeyColours uses that LED map to place per-key colours in a page sized by KeyboardPageSize.
 * The settings functions convert between the 26-byte on-board record and the light and system
 * settings: BuildKeyboardSettings for a write, then DecodeReadBack before
 * LightFromKeyboardSettings or SystemFromKeyboardSettings for a read.
 */
#include "devices/keyboard/keyboard_memory.h"

#include <algorithm>

namespace korvath {
namespace {

constexpr uint8_t kUsageType = 0x20;  // a HID usage in data 2, modifier bits in data 1
constexpr uint8_t kSpecialType = 0xA0;
constexpr uint8_t kMacroKeyType = 0xD0;

// (logical key, HID usage) of the keys whose code is a plain usage.
constexpr std::pair<int, uint8_t> kUsages[] = {
    {0, 0x29},   {13, 0x46},  {14, 0x47},  {15, 0x48},  {21, 0x35},  {32, 0x2D},  {33, 0x2E},  {34, 0x2A},
    {35, 0x49},  {36, 0x4A},  {37, 0x4B},  {38, 0x53},  {39, 0x54},  {40, 0x55},  {41, 0x56},  {42, 0x2B},
    {43, 0x14},  {44, 0x1A},  {45, 0x08},  {46, 0x15},  {47, 0x17},  {48, 0x1C},  {49, 0x18},  {50, 0x0C},
    {51, 0x12},  {52, 0x13},  {53, 0x2F},  {54, 0x30},  {55, 0x31},  {56, 0x4C},  {57, 0x4D},  {58, 0x4E},
    {59, 0x5F},  {60, 0x60},  {61, 0x61},  {62, 0x32},  {63, 0x39},  {64, 0x04},  {65, 0x16},  {66, 0x07},
    {67, 0x09},  {68, 0x0A},  {69, 0x0B},  {70, 0x0D},  {71, 0x0E},  {72, 0x0F},  {73, 0x33},  {74, 0x34},
    {75, 0x28},  {76, 0x5C},  {77, 0x5D},  {78, 0x5E},  {79, 0x8A},  {80, 0x8B},  {81, 0x90},  {82, 0x91},
    {83, 0x88},  {85, 0x1D},  {86, 0x1B},  {87, 0x06},  {88, 0x19},  {89, 0x05},  {90, 0x11},  {91, 0x10},
    {92, 0x36},  {93, 0x37},  {94, 0x38},  {96, 0x52},  {97, 0x59},  {98, 0x5A},  {99, 0x5B},  {100, 0x87},
    {101, 0x89}, {102, 0x64}, {103, 0x85}, {108, 0x2C}, {111, 0x65}, {113, 0x50}, {114, 0x51}, {115, 0x4F},
    {116, 0x62}, {117, 0x63}, {118, 0x58}, {119, 0x57},
};
// (logical key, modifier bits): left Ctrl, Shift, Alt, GUI and the right ones.
constexpr std::pair<int, uint8_t> kModifiers[] = {
    {84, 0x02}, {95, 0x20}, {105, 0x01}, {106, 0x08}, {107, 0x04}, {109, 0x40}, {112, 0x10}, {125, 0x80},
};

// Later assignments override earlier ones: every key starts with the empty code (0x20, 0, 0), then
// usages, modifier bits and the special and macro codes are laid over it. Keys named nowhere
// below, such as 126-131, keep the empty code and so share the first slot holding it.
constexpr std::array<KeyItem, kKeyboardKeys> MakeKeyboardKeys() {
  std::array<KeyItem, kKeyboardKeys> keys{};
  for (int key = 0; key < kKeyboardKeys; ++key) keys[key] = {static_cast<uint16_t>(key), kUsageType, 0, 0, 0};
  // F1-F12 are consecutive usages, so key 1 gets 0x3A and key 12 gets 0x3A + 11 = 0x45.
  for (int key = 1; key <= 12; ++key) keys[key].data2 = static_cast<uint8_t>(0x3A + key - 1);    // F1-F12
  for (int key = 22; key <= 31; ++key) keys[key].data2 = static_cast<uint8_t>(0x1E + key - 22);  // 1-0
  for (const auto& [key, usage] : kUsages) keys[key].data2 = usage;
  // Only data 1 is set, so a modifier key's code is (0x20, bits, 0); left Ctrl (key 84) becomes
  // (0x20, 0x02, 0).
  for (const auto& [key, bits] : kModifiers) keys[key].data1 = bits;
  keys[16] = {16, kSpecialType, 0x1B, 0, 0};
  keys[17] = {17, kSpecialType, 0x24, 0, 0};
  keys[110] = {110, kSpecialType, 0x01, 0, 0};  // Fn
  // The macro keys are 120-124, each with data 1 = 0xA2 and its number 1-5 in data 2.
  for (int m = 1; m <= 5; ++m)
    keys[119 + m] = {static_cast<uint16_t>(119 + m), kMacroKeyType, 0xA2, static_cast<uint8_t>(m), 0};
  return keys;
}

}  // namespace

const std::array<KeyItem, kKeyboardKeys>& KeyboardKeys() {
  // Built once at compile time, so the returned reference stays valid for the whole program.
  static constexpr std::array<KeyItem, kKeyboardKeys> keys = MakeKeyboardKeys();
  return keys;
}

KeyboardSlotMap BuildKeyboardSlotMap(const std::vector<uint8_t>& table, int slotCount) {
  KeyboardSlotMap map;
  // Slot counts above 170 are cut to 170, so no more than 170 x 3 = 510 table bytes are examined.
  FillKeySlotMap(map, KeyboardKeys(), table, std::min(slotCount, kKeyboardMaxSlots), kKeyboardNoSlot);
  return map;
}

KeyboardLedMap BuildLedMap(const KeyboardSlotMap& slots, const std::vector<uint8_t>& attributes,
                           int slotCount) {
  KeyboardLedMap leds;
  leds.fill(kNoLed);
  // A negative slot count gives 0, which drops every LED.
  const int held = std::clamp(slotCount, 0, kKeyboardMaxSlots);  // LEDs the page and the frame hold
  for (size_t key = 0; key < leds.size(); ++key) {
    const uint8_t slot = slots[key];
    // Keys without a slot, or whose slot lies past the end of a short attribute table, keep
    // kNoLed.
    if (slot == kKeyboardNoSlot || slot >= attributes.size()) continue;
    const uint8_t led = attributes[slot];
    // With 104 slots, an attribute byte of 104 or more is dropped, because the page holds only
    // LEDs 0-103.
    if (led < held) leds[key] = led;
  }
  return leds;
}

KeyboardSettingsBlock BuildKeyboardSettings(const KeyboardSettingsSource& source) {
  // Value-initialised, so the reserved bytes 9-17 and 23-24 go out as zero.
  KeyboardSettingsBlock block{};
  const LightRecord& light = source.light;
  block[kb::kActiveProfile] = source.byte0;
  block[kb::kEffect] = EffectCodeFor(light.mode, source.effectCodes, kKeyboardEffectCount);
  block[kb::kBrightness] = ClampLevel(light.brightness);
  // The record stores the speed inverted; following the layout's "4 - speed level", speed level 1
  // is stored as 3.
  block[kb::kSpeed] = static_cast<uint8_t>(kHighestLightLevel - ClampLevel(light.speed));
  block[kb::kDirection] = light.direction;
  block[kb::kMulticolour] = light.multicolour;
  block[kb::kRed] = light.red;
  block[kb::kGreen] = light.green;
  block[kb::kBlue] = light.blue;
  block[kb::kSecondSelector] = light.zzccMode;
  block[kb::kWFlag] = static_cast<uint8_t>(source.system.wFlag);
  block[kb::kKey6Flag] = static_cast<uint8_t>(source.system.key6Flag);
  block[kb::kWinLock] = static_cast<uint8_t>(source.system.winFlag);
  block[kb::kPollingRate] = static_cast<uint8_t>(source.system.pollingRate);  // sent as it is, even 4
  block[kb::kCustomGroup] = light.customGroup;
  return block;
}

// Works on a copy and returns it; the caller's block is left as it was.
KeyboardSettingsBlock DecodeReadBack(KeyboardSettingsBlock block, const std::vector<uint8_t>& effectCodes) {
  block[kb::kEffect] = EffectIndexOf(block[kb::kEffect], effectCodes);
  block[kb::kClearedOnRead] = 0;
  return block;
}

LightRecord LightFromKeyboardSettings(const KeyboardSettingsBlock& block, const LightRecord& previous) {
  // Starting from `previous` keeps every field the record does not set, the custom colour group
  // among them.
  LightRecord light = previous;
  light.mode = block[kb::kEffect];
  light.brightness = ClampLevel(block[kb::kBrightness]);
  // Undoes the inversion made by BuildKeyboardSettings, so a stored 3 becomes speed level 1 again.
  light.speed = static_cast<uint8_t>(kHighestLightLevel - ClampLevel(block[kb::kSpeed]));
  light.direction = block[kb::kDirection];
  light.multicolour = block[kb::kMulticolour];
  light.red = block[kb::kRed];
  light.green = block[kb::kGreen];
  light.blue = block[kb::kBlue];
  light.zzccMode = block[kb::kSecondSelector];
  return light;
}

KeyboardSystemSettings SystemFromKeyboardSettings(const KeyboardSettingsBlock& block,
                                                  KeyboardSystemSettings settings) {
  // Any nonzero byte counts as set and is stored as 1.
  settings.key6Flag = block[kb::kKey6Flag] != 0 ? 1 : 0;
  settings.wFlag = block[kb::kWFlag] != 0 ? 1 : 0;
  settings.winFlag = block[kb::kWinLock] != 0 ? 1 : 0;
  return settings;
}

size_t KeyboardPageSize(int slotCount) {
  // For example, 104 slots give 312 bytes; a negative count gives an empty page.
  return 3u * static_cast<size_t>(std::clamp(slotCount, 0, kKeyboardMaxSlots));
}

void PackKeyColours(const KeyboardLedMap& leds, const std::vector<KeyColour>& perKey,
                    std::vector<uint8_t>& page) {
  std::fill(page.begin(), page.end(), 0);
  // Colours past the 170th key, or keys beyond the colours given, are not written.
  const size_t keys = std::min(perKey.size(), leds.size());
  for (size_t key = 0; key < keys; ++key) {
    const size_t at = 3u * leds[key];
    // A key whose LED lies past the page is skipped; with a 312-byte page, LED 103 writes bytes
    // 309-311, while LED 104 (at 312) is left out.
    if (leds[key] == kNoLed || at + 2 >= page.size()) continue;
    const KeyColour& c = perKey[key];
    // Colour 255 at alpha 255 gives 65025 >> 8 = 254. When two keys share an LED, the higher key's
    // colour is the one kept.
    page[at] = static_cast<uint8_t>(c.red * c.alpha >> 8);
    page[at + 1] = static_cast<uint8_t>(c.green * c.alpha >> 8);
    page[at + 2] = static_cast<uint8_t>(c.blue * c.alpha >> 8);
  }
}

}  // namespace korvath
