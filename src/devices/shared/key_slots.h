#pragma once
// Key-slot maps, shared by every device class with a key table. A device's
// key table is `slot count` entries of three bytes (type, data 1, data 2);
// its logical keys are found in it by their factory codes. A map holds one
// slot per logical key (kNoSlot: the key has none) and is handed around as
// a span, so that the macro and key-table images serve any device. What
// marks "no slot" is the device class's (the mouse's 0xAA, the keyboard's
// 0xFF); every function here takes it.
#include <cstdint>
#include <span>
#include <vector>

#include "profiles/basic_profile.h"

namespace korvath {

inline constexpr uint8_t kNoSlot = 0xAA;

// Fills `map` (one entry per logical key, the same length as
// `factoryCodes`): every key starts as `none`, then takes the lowest of the
// first `slotCount` slots whose three bytes equal its factory code (several
// keys with one code all take that slot). Slots at or past `none` are not
// searched: they could not be told from it.
void FillKeySlotMap(std::span<uint8_t> map, std::span<const KeyItem> factoryCodes,
                    const std::vector<uint8_t>& table, int slotCount, uint8_t none = kNoSlot);

}  // namespace korvath
