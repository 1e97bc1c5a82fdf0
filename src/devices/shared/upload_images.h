#pragma once
// The memory images of macros (command 0x15) and shooting tables (0x17),
// which macros the keys use, and the key table a key write sends.
//
// An image: 0x55AA, its total length and the number n of tables (16-bit,
// little-endian), 10 zero bytes, n 16-bit offsets from the image's start,
// then the tables back to back. A table: its 16-bit event count, 2 zero
// bytes, then 4 bytes per event (EncodeMacroEvent). Every length and offset
// is 16 bits wide, so an image never exceeds 65535 bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <span>

#include "devices/shared/key_slots.h"
#include "macros/macro_store.h"
#include "profiles/basic_profile.h"

namespace korvath {

inline constexpr size_t kImageHeaderSize = 16;
inline constexpr size_t kMaxImageSize = 0xFFFF;
inline constexpr size_t kShootTableCount = 4;

// 16 + 6 n + 4 x (all events): the size of an image of these tables.
size_t ImageSize(const std::vector<size_t>& eventCounts);
// The image of `tables`, in order; nullopt when it would exceed 65535 bytes.
std::optional<std::vector<uint8_t>> BuildTableImage(const std::vector<std::vector<MacroEvent>>& tables);

// The "Events" of a macro or shooting file; none when the file is missing or unusable.
std::vector<MacroEvent> ReadEventFile(const std::filesystem::path& file);
// <folder>/ShootData_<k>.Shoot
std::filesystem::path ShootFilePath(const std::filesystem::path& folder, int table);

// The macro-store indexes a key list refers to, each once, in order of first
// reference; a macro's position here is its number on the device.
using UsedMacroList = std::vector<int>;

// The macros (below `macroCount`) that the keys with a slot refer to, walking
// the logical keys in order (one slot-map entry each; `none`: no slot). A
// slot that several logical keys share (one factory code, such as the
// keyboard's empty rows) belongs to the first of them: only its item is
// written there, and only its macro counts.
UsedMacroList UsedMacros(const std::vector<KeyListEntry>& keys, std::span<const uint8_t> slots,
                         int macroCount, uint8_t none = kNoSlot);

// The key table a key write sends: `table` (as read from the device) with each
// logical key that has a slot (its own, see above) and a key-list entry put
// at its slot. A macro assignment carries its position among the used
// macros; one whose macro the store does not have goes as the key's default
// item.
std::vector<uint8_t> KeyTableForWrite(std::vector<uint8_t> table, const std::vector<KeyListEntry>& keys,
                                      std::span<const uint8_t> slots, int macroCount, uint8_t none = kNoSlot);

}  // namespace korvath
