#include "devices/shared/key_slots.h"

#include <algorithm>

namespace korvath {

void FillKeySlotMap(std::span<uint8_t> map, std::span<const KeyItem> factoryCodes,
                    const std::vector<uint8_t>& table, int slotCount, uint8_t none) {
  // Every logical key, whatever the slot count: a key that a smaller table
  // no longer has must not keep a slot from an earlier read.
  std::fill(map.begin(), map.end(), none);
  const int slots = std::min<int>(std::max(slotCount, 0), static_cast<int>(table.size() / 3));
  const size_t keys = std::min(map.size(), factoryCodes.size());
  for (size_t key = 0; key < keys; ++key) {
    const KeyItem& code = factoryCodes[key];
    for (int slot = 0; slot < slots && slot < none; ++slot) {
      const uint8_t* bytes = &table[static_cast<size_t>(slot) * 3];
      if (bytes[0] == code.type && bytes[1] == code.data1 && bytes[2] == code.data2) {
        map[key] = static_cast<uint8_t>(slot);
        break;
      }
    }
  }
}

}  // namespace korvath
