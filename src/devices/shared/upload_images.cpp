/*
 * Builds the byte images a device takes for its macro tables and key table, and reads macro event
 * files. A table image is a header (0xAA, 0x55, total size, table count), one offset per table,
 * then each table's count and its four-byte events. The key table is rewritten slot by slot from
 * the key list, with macros renumbered in their order of first use.
 */
#include "devices/shared/upload_images.h"

#include <algorithm>

#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

void PutLe16(std::vector<uint8_t>& out, size_t at, size_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// Each table costs 6 bytes (2 for its offset, 4 for its count field) plus 4 per event; tables of 3
// and 0 events give kImageHeaderSize + 12 + 12.
size_t ImageSize(const std::vector<size_t>& eventCounts) {
  size_t size = kImageHeaderSize + 6 * eventCounts.size();
  for (size_t count : eventCounts) size += 4 * count;
  return size;
}

std::optional<std::vector<uint8_t>> BuildTableImage(const std::vector<std::vector<MacroEvent>>& tables) {
  std::vector<size_t> counts;
  for (const auto& table : tables) counts.push_back(table.size());
  const size_t size = ImageSize(counts);
  // Checked before anything is allocated: an image over kMaxImageSize gives no image at all.
  if (size > kMaxImageSize) return std::nullopt;
  std::vector<uint8_t> image(size, 0);
  image[0] = 0xAA;
  image[1] = 0x55;
  // Size and table count are kept to 16 bits, low byte first; higher bits are masked off.
  PutLe16(image, 2, size);
  PutLe16(image, 4, tables.size());
  // Table data starts after the offset array of two bytes per table; each table's offset is filled
  // in as its data is laid out.
  size_t at = kImageHeaderSize + 2 * tables.size();
  for (size_t i = 0; i < tables.size(); ++i) {
    PutLe16(image, kImageHeaderSize + 2 * i, at);
    // The count takes two bytes of a four-byte field; the upper two stay zero.
    PutLe16(image, at, tables[i].size());
    at += 4;
    for (const MacroEvent& event : tables[i]) {
      const std::array<uint8_t, 4> bytes = EncodeMacroEvent(event);
      std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
      at += 4;
    }
  }
  return image;
}

std::vector<MacroEvent> ReadEventFile(const std::filesystem::path& file) {
  std::vector<MacroEvent> events;
  if (file.empty()) return events;
  const Json::Value document = JsonFileStore().ReadJsonFile(file);
  const Json::Value& list = json::Member(document, "Events");
  const uint32_t count = json::ArraySize(list);
  events.reserve(count);
  for (uint32_t i = 0; i < count; ++i) events.emplace_back(json::Element(list, i));
  return events;
}

std::filesystem::path ShootFilePath(const std::filesystem::path& folder, int table) {
  if (folder.empty()) return {};
  return folder / ("ShootData_" + std::to_string(table) + ".Shoot");
}

namespace {

// Whether an earlier logical key has the slot of `key` (several keys of one
// factory code share its first slot; the first of them owns it).
bool SlotTakenBefore(std::span<const uint8_t> slots, size_t key) {
  // For slots {2, 5, 2}, key 2 finds slot 2 at key 0, so its slot is taken.
  return std::find(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(key), slots[key]) !=
         slots.begin() + static_cast<std::ptrdiff_t>(key);
}

}  // namespace

UsedMacroList UsedMacros(const std::vector<KeyListEntry>& keys, std::span<const uint8_t> slots,
                         int macroCount, uint8_t none) {
  UsedMacroList used;
  for (size_t key = 0; key < slots.size() && key < keys.size(); ++key) {
    // Only the first key of a shared slot counts, since only its item is written to the table.
    if (slots[key] == none || SlotTakenBefore(slots, key)) continue;
    const KeyItem& item = keys[key].current;
    if (!IsMacroItem(item) || item.data1 >= macroCount) continue;
    if (std::find(used.begin(), used.end(), item.data1) == used.end()) used.push_back(item.data1);
  }
  return used;
}

std::vector<uint8_t> KeyTableForWrite(std::vector<uint8_t> table, const std::vector<KeyListEntry>& keys,
                                      std::span<const uint8_t> slots, int macroCount, uint8_t none) {
  std::vector<int> used;
  for (size_t key = 0; key < slots.size() && key < keys.size(); ++key) {
    const size_t slot = slots[key];
    // A slot whose three bytes would end past the table is skipped, so every write stays inside
    // it.
    if (slot == none || slot * 3 + 2 >= table.size() || SlotTakenBefore(slots, key)) continue;
    KeyItem item = keys[key].current;
    if (IsMacroItem(item)) {
      if (item.data1 < macroCount) {
        auto it = std::find(used.begin(), used.end(), item.data1);
        if (it == used.end()) it = used.insert(used.end(), item.data1);
        // The macro number becomes its position among the macros used so far: keys on macros 7, 2,
        // 7 write 0, 1, 0.
        item.data1 = static_cast<uint8_t>(it - used.begin());
      } else {
        // A macro at or past macroCount has no place in the image, so the key gets its default
        // item.
        item = keys[key].defaults;
      }
    }
    table[slot * 3] = item.type;
    table[slot * 3 + 1] = item.data1;
    table[slot * 3 + 2] = item.data2;
  }
  return table;
}

}  // namespace korvath
