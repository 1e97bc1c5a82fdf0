#pragma once
// What every device of the family answers alike: the information block
// (reply of 0x03), the power report (0x1A) and the companion report.
//
// Information block, 34 bytes: byte 5 the key-slot count, byte 6 the macro
// memory in units of 128 bytes; the other bytes belong to the device class
// (the mouse's sensor and DPI scale: mouse_memory.h).
// Power report, 6 bytes from offset 0 of 0x1A; byte 3 is set by the program
// (1 through the receiver, 0 by cable).
// Companion report: report ID 3, then a 16-bit code, low byte first.
#include <array>
#include <cstddef>
#include <cstdint>

#include "device_link/command_channel.h"

namespace korvath {

struct DeviceInfoBlock {
  static constexpr size_t kSlotCountOffset = 5;
  static constexpr size_t kMacroUnitsOffset = 6;
  static constexpr uint32_t kMacroUnitBytes = 128;

  std::array<uint8_t, kDeviceInfoSize> bytes{};

  int KeySlotCount() const { return bytes[kSlotCountOffset]; }
  uint32_t MacroCapacity() const { return bytes[kMacroUnitsOffset] * kMacroUnitBytes; }
  friend bool operator==(const DeviceInfoBlock&, const DeviceInfoBlock&) = default;
};

inline constexpr size_t kPowerReportSize = 6;
inline constexpr size_t kPowerLinkByte = 3;
using PowerReport = std::array<uint8_t, kPowerReportSize>;

// Brightness and speed levels run 0..4; values from files or devices outside
// that are taken as the nearest level.
inline constexpr int kHighestLightLevel = 4;
uint8_t ClampLevel(int level);

inline constexpr uint8_t kCompanionReportId = 0x03;
// The code one companion input report carries; 0 for anything else.
uint16_t DecodeCompanionCode(const uint8_t* report, size_t length);

}  // namespace korvath
