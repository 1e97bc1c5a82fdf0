#pragma once
// What the keyboard firmware keeps and how it is laid out: its logical keys
// and their factory codes, the maps from logical key to key slot and to LED,
// the on-board settings record, the per-key colour page and the LED frame.
// Pure functions over bytes; the keyboard core and the tests use them.
//
// Key table (0x07 read, 0x09 write): slot count x 3 bytes, one code (type,
// data 1, data 2) per key slot, slots in the firmware's order. The slot
// count is byte 5 of the information block, at most 170 (170 x 3 = 510
// bytes, the largest table a transfer carries).
// Key attribute table (0x1B read): slot count bytes; byte s is the LED index
// of key slot s.
// Logical keys: 170, each found in the key table by its factory code
// (KeyboardKeys). Several logical keys share the empty code (0x20, 0, 0):
// all of them take the first slot holding it.
//
// On-board settings record, 26 bytes; on-board profile p's record starts at
// p x 25 of the settings memory, so byte 25 of record p is byte 0 of record
// p + 1, and byte 0 of the memory is the active on-board profile:
//    0  active on-board profile (written as the caller's byte 0)
//    1  effect code (effect-code list entry of the effect index)
//    2  brightness level 0-4       3  4 - speed level
//    4  direction                  5  multicolour flag
//    6  red  7  green  8  blue
//    9-17 reserved (16 is cleared on read-back; 17 is set by the companion
//         code 0x11nn)
//   18  second effect selector     19  W-key flag
//   20  6-key flag                 21  Windows-key lock
//   22  polling-rate code          23-24 reserved
//   25  custom colour group
//
// Per-key colour page (0x0B, page g at page offset g x 512) and the LED
// frame (0x12): slot count x 3 bytes; LED index L holds red, green, blue of
// its key at bytes 3L, 3L + 1, 3L + 2, each colour x intensity >> 8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/shared/device_info.h"
#include "devices/shared/key_slots.h"
#include "devices/shared/onboard_codes.h"
#include "profiles/basic_profile.h"
#include "profiles/keyboard_profile.h"

namespace korvath {

// ---- keys and maps

inline constexpr int kKeyboardKeys = 170;
// The most key slots a keyboard has: its table must fit one 512-byte transfer.
inline constexpr int kKeyboardMaxSlots = 170;
// "No slot" in the keyboard's slot map, "no LED" in its LED map.
inline constexpr uint8_t kKeyboardNoSlot = 0xFF;
inline constexpr uint8_t kNoLed = 0xFF;

// The factory code of each logical key, by which it is found in the key table.
const std::array<KeyItem, kKeyboardKeys>& KeyboardKeys();

// Logical key -> key slot (kKeyboardNoSlot: none).
using KeyboardSlotMap = std::array<uint8_t, kKeyboardKeys>;
// Logical key -> LED index (kNoLed: none).
using KeyboardLedMap = std::array<uint8_t, kKeyboardKeys>;

// Every logical key takes the first of the first `slotCount` slots holding
// its factory code.
KeyboardSlotMap BuildKeyboardSlotMap(const std::vector<uint8_t>& table, int slotCount);
// Each key with a slot s takes byte s of the attribute table as its LED
// index. An index that the frame and the colour page (slot count x 3 bytes,
// at most 170 LEDs) do not hold is ignored: the key has no LED.
KeyboardLedMap BuildLedMap(const KeyboardSlotMap& slots, const std::vector<uint8_t>& attributes,
                           int slotCount);

// ---- the on-board settings record

inline constexpr size_t kKeyboardSettingsSize = 26;
inline constexpr uint16_t kKeyboardProfileStride = 25;  // record p at p x 25
using KeyboardSettingsBlock = std::array<uint8_t, kKeyboardSettingsSize>;

namespace kb {
inline constexpr size_t kActiveProfile = 0;
inline constexpr size_t kEffect = 1;
inline constexpr size_t kBrightness = 2;
inline constexpr size_t kSpeed = 3;  // 4 - speed level
inline constexpr size_t kDirection = 4;
inline constexpr size_t kMulticolour = 5;
inline constexpr size_t kRed = 6;
inline constexpr size_t kGreen = 7;
inline constexpr size_t kBlue = 8;
inline constexpr size_t kClearedOnRead = 16;
inline constexpr size_t kStage = 17;  // set by the companion code 0x11nn
inline constexpr size_t kSecondSelector = 18;
inline constexpr size_t kWFlag = 19;
inline constexpr size_t kKey6Flag = 20;
inline constexpr size_t kWinLock = 21;
inline constexpr size_t kPollingRate = 22;
inline constexpr size_t kCustomGroup = 25;
}  // namespace kb

// The keyboard's 31 built-in effects (indices 0-30); 29 and 30 are driven
// from the PC (the LED frame stream). Indices from 31 on are custom effects.
inline constexpr int kKeyboardEffectCount = 31;
inline constexpr uint8_t kAudioEffect = 29;
inline constexpr uint8_t kPcColourEffect = 30;
inline constexpr uint8_t kCustomColourEffect = 20;
constexpr bool IsStreamedEffect(int effect) {
  return effect == kAudioEffect || effect == kPcColourEffect;
}

struct KeyboardSettingsSource {
  LightRecord light;
  KeyboardSystemSettings system;
  std::vector<uint8_t> effectCodes;  // the firmware's code of each effect index
  uint8_t byte0 = 0;
};
// The record a settings write sends; "Repeat" and "RepeatDelay" are the
// PC's and not in it.
KeyboardSettingsBlock BuildKeyboardSettings(const KeyboardSettingsSource& source);
// A record as read back: byte 1 turned into an effect index, byte 16 cleared.
KeyboardSettingsBlock DecodeReadBack(KeyboardSettingsBlock block, const std::vector<uint8_t>& effectCodes);
// The light a read-back record describes (byte 1 already an effect index).
// The custom colour group stays `previous`'s: byte 25 belongs to the on-board
// state only.
LightRecord LightFromKeyboardSettings(const KeyboardSettingsBlock& block, const LightRecord& previous);
// The flags a read-back record carries into `settings` (6-key, W, Windows
// lock); repeat, repeat delay and polling rate stay.
KeyboardSystemSettings SystemFromKeyboardSettings(const KeyboardSettingsBlock& block,
                                                  KeyboardSystemSettings settings);

// ---- the colour page and the LED frame

// The bytes of `slotCount` LEDs (at most 170): slotCount x 3.
size_t KeyboardPageSize(int slotCount);
// Puts each key's colour x alpha >> 8 at 3L of `page` (L = its LED index),
// keys in ascending order; keys without an LED, without a colour or whose
// LED the page does not hold are left out. `page` is cleared first.
void PackKeyColours(const KeyboardLedMap& leds, const std::vector<KeyColour>& perKey,
                    std::vector<uint8_t>& page);

}  // namespace korvath
