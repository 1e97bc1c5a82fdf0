/*
 * Pure functions over the mouse's firmware bytes, with no state of their own. The DPI pair
 * converts between slider positions and DPI using the information block. The key-slot map finds
 * each logical key's slot by its factory code. The settings pair packs the 71-byte on-board record
 * from a SettingsSource, with stage i at 14 + 9 x i, and reads the light back out of a record.
 */
#include "devices/mouse/mouse_memory.h"

#include <algorithm>

namespace korvath {

// Negative positions count as 0. On the split-scale sensor, positions past 48 add 200 each: with
// lowest 100 and step 50, position 50 gives 100 + 48 x 50 + 2 x 200 = 2900.
int PositionToDpi(const MouseInfoBlock& info, int position) {
  position = std::max(position, 0);
  const int lowest = info.LowestDpi();
  const int step = info.DpiStep();
  if (info.Sensor() == kSplitScaleSensor && position > kSplitScalePosition)
    return lowest + kSplitScalePosition * step + (position - kSplitScalePosition) * kSplitScaleStep;
  return lowest + position * step;
}

// A DPI below the lowest counts as the lowest, and integer division rounds down. On the
// split-scale sensor 5400 gives (5400 - 5000) / 200 + 48 = 50. A step of 0 keeps position 0.
int DpiToPosition(const MouseInfoBlock& info, int dpi) {
  const int lowest = info.LowestDpi();
  const int step = info.DpiStep();
  const int value = std::max(dpi, lowest);
  int position = 0;
  if (info.Sensor() == kSplitScaleSensor && value > kSplitScaleDpi)
    position = (value - kSplitScaleDpi) / kSplitScaleStep + kSplitScalePosition;
  else if (step > 0)
    position = (value - lowest) / step;
  return std::clamp(position, 0, info.HighestPosition());
}

// Entry order is the logical key index, which is also each entry's first field.
const std::array<KeyItem, kMouseLogicalKeys>& MouseDefaultKeys() {
  static constexpr std::array<KeyItem, kMouseLogicalKeys> keys = {{
      {0, 0x10, 0x01, 0x00, 0},  // button 1 (left)
      {1, 0x10, 0x02, 0x00, 0},  // button 2 (right)
      {2, 0x10, 0x04, 0x00, 0},  // button 3 (middle)
      {3, 0x10, 0x10, 0x00, 0},  // button 5
      {4, 0x10, 0x08, 0x00, 0},  // button 4
      {5, 0x13, 0x01, 0x00, 0},  // DPI function 1
      {6, 0x13, 0x02, 0x00, 0},  // DPI function 2
      {7, 0x13, 0x03, 0x00, 0},  // DPI function 3
      {8, 0xA0, 0x1B, 0x00, 0},
      {9, 0x16, 0x90, 0x01, 0},
      {10, 0x14, 0x78, 0x02, 0},  // fire, interval 120, count 2
  }};
  return keys;
}

KeySlotMap BuildKeySlotMap(const std::vector<uint8_t>& table, int slotCount) {
  KeySlotMap map;
  FillKeySlotMap(map, MouseDefaultKeys(), table, slotCount);
  return map;
}

// The DPI values are stored low byte first.
StageRecord MakeStageRecord(const DpiStage& stage) {
  return {stage.active,
          stage.xy,
          static_cast<uint8_t>(stage.dpiX & 0xFF),
          static_cast<uint8_t>(stage.dpiX >> 8),
          static_cast<uint8_t>(stage.dpiY & 0xFF),
          static_cast<uint8_t>(stage.dpiY >> 8),
          stage.red,
          stage.green,
          stage.blue};
}

// Bytes never assigned stay 0, as do 64 and 65 when no correction entry is selected. Speed is
// stored inverted, so speed 4 becomes 0 and speed 0 becomes 4. The fifth stage ends at byte 58,
// just before byte 59.
MouseSettingsBlock BuildSettingsBlock(const SettingsSource& source) {
  MouseSettingsBlock block{};
  const LightRecord& light = source.light;
  block[0] = source.byte0;
  block[1] = EffectCodeFor(light.mode, source.effectCodes);
  block[2] = ClampLevel(light.brightness);
  block[3] = static_cast<uint8_t>(4 - ClampLevel(light.speed));
  block[4] = light.direction;
  block[5] = light.multicolour;
  block[6] = light.red;
  block[7] = light.green;
  block[8] = light.blue;
  block[11] = static_cast<uint8_t>(source.system.reportRate & 0xFF);
  block[12] = static_cast<uint8_t>(source.activeStage);
  const size_t stages = std::min<size_t>(source.stages.size(), kStageCount);
  for (size_t i = 0; i < stages; ++i) {
    const StageRecord record = MakeStageRecord(source.stages[i]);
    std::copy(record.begin(), record.end(), block.begin() + kStagesOffset + kStageRecordSize * i);
  }
  block[59] = source.byte59;
  block[60] = static_cast<uint8_t>(source.screenWidth & 0xFF);
  block[61] = static_cast<uint8_t>(source.screenWidth >> 8);
  block[62] = static_cast<uint8_t>(source.screenHeight & 0xFF);
  block[63] = static_cast<uint8_t>(source.screenHeight >> 8);
  // Only the first selected correction entry is used.
  auto chosen = std::find_if(source.corrections.begin(), source.corrections.end(),
                             [](const CorrectionEntry& entry) { return entry.selected != 0; });
  if (chosen != source.corrections.end()) {
    block[64] = chosen->minSq;
    block[65] = chosen->pixThresh;
  }
  return block;
}

// Byte 4 is not read, so the previous record's direction and every field not assigned here carry
// over. Speed undoes the inversion the writer applies.
LightRecord LightFromSettingsBlock(const MouseSettingsBlock& block, const LightRecord& previous) {
  LightRecord light = previous;
  light.mode = block[1];
  light.brightness = ClampLevel(block[2]);
  light.speed = static_cast<uint8_t>(4 - ClampLevel(block[3]));
  light.multicolour = block[5];
  light.red = block[6];
  light.green = block[7];
  light.blue = block[8];
  return light;
}

}  // namespace korvath
