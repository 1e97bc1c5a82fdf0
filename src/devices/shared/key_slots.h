#pragma once
// Key-slot maps, shared by every device class with a key table. A device's
// key table is `slot count` entries of three bytes (type, data 1, data 2);
// its logical keys are found in it by their factory codes. A map holds one
// slot per logical key (kNoSlot: the key has none) and is handed around as
// a span, so that the macro and key-table images serve any device.
#include <cstdint>
#include <span>
#include <vector>

#include "profiles/basic_profile.h"

namespace korvath {

inline constexpr uint8_t kNoSlot = 0xAA;

// Fills `map` (one entry per logical key, the same length as
// `factoryCodes`): every key starts without a slot, then takes the lowest
// of the first `slotCount` slots whose three bytes equal its factory code.
void FillKeySlotMap(std::span<uint8_t> map, std::span<const KeyItem> factoryCodes,
                    const std::vector<uint8_t>& table, int slotCount);

}  // namespace korvath
