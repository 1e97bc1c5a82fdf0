#pragma once
// The battery of an emulated wireless device, as its power report (command
// 0x1A, the first bytes of the block read from offset 0) tells it:
//   0  charge level in percent
//   1  charging state: 0 full, 1 charging, 2 on battery
//   2  phone on the pad's charger: 1 iPhone, 2 Samsung, 3 another, 0 none
//   3  left for the program (it marks the link there)
//   4  this firmware repeats the level here
// The level moves with time: on battery it drops one percent every `step`,
// charging it climbs one percent every `step` and becomes full at 100. A
// zero step keeps it where it is. The level moves when the report is read,
// so nothing runs between reads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::emu {

enum class ChargeState : uint8_t { kFull = 0, kCharging = 1, kBattery = 2 };
enum class PhoneKind : uint8_t { kNone = 0, kIphone = 1, kSamsung = 2, kOther = 3 };

// "full", "charging", "battery"; "none", "iphone", "samsung", "other".
const char* ChargeStateName(ChargeState state);
std::optional<ChargeState> ChargeStateFromName(std::string_view name);
const char* PhoneKindName(PhoneKind phone);
std::optional<PhoneKind> PhoneKindFromName(std::string_view name);

struct Battery {
  using Clock = std::chrono::steady_clock;
  uint8_t level = 100;  // percent
  ChargeState state = ChargeState::kFull;
  PhoneKind phone = PhoneKind::kNone;
  std::chrono::milliseconds step{0};  // one percent per step; 0: steady
  Clock::time_point since{};          // when the level was set or last moved
};

inline constexpr uint8_t kBatteryFullPercent = 100;
inline constexpr size_t kBatteryLevelByte = 0;
inline constexpr size_t kBatteryStateByte = 1;
inline constexpr size_t kBatteryPhoneByte = 2;
inline constexpr size_t kBatteryLevelCopyByte = 4;

// Moves the level on to `now` by whole steps (the part of a step left over
// counts towards the next one). True when the level or the state changed.
bool AdvanceBattery(Battery& battery, Battery::Clock::time_point now);
// Writes the battery into the power report at the start of `block`.
void WriteBatteryReport(const Battery& battery, std::vector<uint8_t>& block);

}  // namespace korvath::emu
