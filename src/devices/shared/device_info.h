#pragma once
// What every device of the family answers alike: the information block
// (reply of 0x03), the power report (0x1A) and the companion report.
//
// Information block, 34 bytes: byte 5 the key-slot count, byte 6 the macro
// memory in units of 128 bytes; the other bytes belong to the device class
// (the mouse's sensor and DPI scale: mouse_memory.h).
// Power report, 6 bytes from offset 0 of 0x1A; byte 3 is set by the program
// (1 through the receiver, 0 by cable).
// Companion report: one 16-bit code, found where the companion collection's
// own report descriptor puts it: the first input field of 16 bits that is
// data (not constant) and variable, in the reports of that field's ID, at that
// field's bit offset (HID order: lowest bit first). A descriptor without such
// a field gets the protocol's layout: report ID 3, then the code, low byte
// first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_link/command_channel.h"
#include "device_link/hid/hid.h"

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

// Where the code sits in a companion report.
struct CompanionReportLayout {
  static constexpr uint32_t kCodeBits = 16;
  uint8_t reportId = kCompanionReportId;  // 0: the reports carry no report-ID byte
  uint32_t bitOffset = 8;                 // of the code's lowest bit, from the report's first byte
  // Bytes a report needs to hold the whole code.
  size_t MinimumLength() const { return (size_t{bitOffset} + kCodeBits + 7) / 8; }
  friend bool operator==(const CompanionReportLayout&, const CompanionReportLayout&) = default;
};

// The layout the input fields of a companion collection describe, or the
// protocol's when none of them carries the code. Found once per open.
CompanionReportLayout FindCompanionLayout(const std::vector<hid::InputField>& fields);

// The code one companion input report carries; 0 for a report of another ID,
// one too short to hold the code, or a null report. Never reads past `length`.
uint16_t DecodeCompanionCode(const CompanionReportLayout& layout, const uint8_t* report, size_t length);
// The same in the protocol's layout.
uint16_t DecodeCompanionCode(const uint8_t* report, size_t length);

}  // namespace korvath
