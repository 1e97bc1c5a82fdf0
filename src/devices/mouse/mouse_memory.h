#pragma once
// What the mouse firmware keeps and how it is laid out: the information
// block, the key table with its slot map, the DPI scale, the stage records
// and the on-board settings record, and the companion codes. Pure functions
// over bytes; the mouse core and the tests use them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_link/command_channel.h"
#include "devices/shared/device_info.h"
#include "devices/shared/key_slots.h"
#include "devices/shared/onboard_codes.h"
#include "profiles/basic_profile.h"
#include "profiles/mouse_profile.h"

namespace korvath {

// ---- the information block (reply of 0x03)

inline constexpr uint16_t kSplitScaleSensor = 0x3325;
// On that sensor positions above this one step 200 DPI each.
inline constexpr int kSplitScalePosition = 48;
inline constexpr int kSplitScaleStep = 200;
inline constexpr int kSplitScaleDpi = 5000;

// The 34-byte block as the mouse reads it: the shared fields (slot count,
// macro memory) and the mouse's own, little-endian.
struct MouseInfoBlock : DeviceInfoBlock {
  static constexpr size_t kSensorOffset = 9;      // 16 bits
  static constexpr size_t kDpiStepOffset = 11;
  static constexpr size_t kHighestOffset = 12;    // 16 bits, a slider position
  static constexpr size_t kLowestDpiOffset = 14;  // 16 bits

  MouseInfoBlock() = default;
  MouseInfoBlock(const DeviceInfoBlock& block) : DeviceInfoBlock(block) {}  // NOLINT: a view of the same bytes

  uint16_t Sensor() const { return Word(kSensorOffset); }
  int DpiStep() const { return bytes[kDpiStepOffset]; }
  int HighestPosition() const { return Word(kHighestOffset); }
  int LowestDpi() const { return Word(kLowestDpiOffset); }

 private:
  uint16_t Word(size_t offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
};

// Slider position to DPI. A DPI step of 0 (no block read yet, or a faulty
// device) gives the lowest DPI for every position.
int PositionToDpi(const MouseInfoBlock& info, int position);
// A typed DPI to the nearest lower slider position, kept inside the slider's
// range 0..highest position; never divides by a DPI step of 0.
int DpiToPosition(const MouseInfoBlock& info, int dpi);
// The highest DPI the slider reaches.
inline int HighestDpi(const MouseInfoBlock& info) {
  return PositionToDpi(info, info.HighestPosition());
}

// ---- keys

inline constexpr int kMouseLogicalKeys = 11;
// The factory code of each logical key, by which it is found in the table.
const std::array<KeyItem, kMouseLogicalKeys>& MouseDefaultKeys();

// Logical key -> key slot, kNoSlot when the key has no slot (key_slots.h).
using KeySlotMap = std::array<uint8_t, kMouseLogicalKeys>;
KeySlotMap BuildKeySlotMap(const std::vector<uint8_t>& table, int slotCount);

// ---- DPI stages and the settings record

inline constexpr int kStageCount = 5;
inline constexpr size_t kStageRecordSize = 9;
using StageRecord = std::array<uint8_t, kStageRecordSize>;
// Active flag, separate-axes flag, DPI X and Y (positions, little-endian), red, green, blue.
StageRecord MakeStageRecord(const DpiStage& stage);

inline constexpr size_t kSettingsReadSize = 71;
inline constexpr size_t kSettingsWriteSize = 66;
inline constexpr uint16_t kProfileStride = 128;  // on-board profile p lives at p x 128
inline constexpr size_t kStagesOffset = 14;
using MouseSettingsBlock = std::array<uint8_t, kSettingsReadSize>;


// What one settings record is made of.
struct SettingsSource {
  std::vector<DpiStage> stages;  // only the first five count
  MouseSystemSettings system;    // the report rate goes to byte 11
  int activeStage = 0;
  LightRecord light;
  std::vector<CorrectionEntry> corrections;
  std::vector<uint8_t> effectCodes;  // the firmware's code of each effect index
  uint8_t byte0 = 0;
  uint8_t byte59 = 1;
  uint16_t screenWidth = 0;
  uint16_t screenHeight = 0;
};
MouseSettingsBlock BuildSettingsBlock(const SettingsSource& source);

// The mouse has ten built-in effects; the code of effect `mode` (effect
// codes: onboard_codes.h).
inline constexpr int kMouseEffectCount = 10;
inline uint8_t EffectCodeFor(uint8_t mode, const std::vector<uint8_t>& effectCodes) {
  return EffectCodeFor(mode, effectCodes, kMouseEffectCount);
}
// The light a read-back record describes (byte 1 already an effect index);
// the direction is not in the record and is taken from `previous`.
LightRecord LightFromSettingsBlock(const MouseSettingsBlock& block, const LightRecord& previous);

}  // namespace korvath
