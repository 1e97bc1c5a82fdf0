/*
 * Maps charge states and phone kinds to and from their names, advances a battery's level over
 * elapsed time in whole steps, and writes the battery into the first five bytes of the power
 * report.
 */
#include "emulator/battery.h"

#include <algorithm>

namespace korvath::emu {

const char* ChargeStateName(ChargeState state) {
  switch (state) {
    case ChargeState::kFull:
      return "full";
    case ChargeState::kCharging:
      return "charging";
    case ChargeState::kBattery:
      return "battery";
  }
  // Reached only for a value outside the named enumerators, such as a cast byte.
  return "?";
}

std::optional<ChargeState> ChargeStateFromName(std::string_view name) {
  for (ChargeState state : {ChargeState::kFull, ChargeState::kCharging, ChargeState::kBattery})
    if (name == ChargeStateName(state)) return state;
  return std::nullopt;
}

const char* PhoneKindName(PhoneKind phone) {
  switch (phone) {
    case PhoneKind::kNone:
      return "none";
    case PhoneKind::kIphone:
      return "iphone";
    case PhoneKind::kSamsung:
      return "samsung";
    case PhoneKind::kOther:
      return "other";
  }
  return "?";
}

std::optional<PhoneKind> PhoneKindFromName(std::string_view name) {
  for (PhoneKind phone : {PhoneKind::kNone, PhoneKind::kIphone, PhoneKind::kSamsung, PhoneKind::kOther})
    if (name == PhoneKindName(phone)) return phone;
  return std::nullopt;
}

bool AdvanceBattery(Battery& battery, Battery::Clock::time_point now) {
  if (battery.step.count() <= 0 || battery.state == ChargeState::kFull || now <= battery.since) return false;
  // Integer division drops the remainder: a 1000 ms step and 2500 ms elapsed give 2 steps.
  const auto steps = (now - battery.since) / battery.step;
  if (steps <= 0) return false;
  // Moves `since` by whole steps only, so the leftover 500 ms counts towards the next step.
  battery.since += steps * battery.step;
  const int level = battery.level;
  const ChargeState before = battery.state;
  if (battery.state == ChargeState::kBattery) {
    // Worked in long long and clamped at 0 so a long gap cannot wrap the byte: level 3 after 5
    // steps becomes 0.
    battery.level = static_cast<uint8_t>(std::max<long long>(0, level - static_cast<long long>(steps)));
  } else {
    battery.level =
        static_cast<uint8_t>(std::min<long long>(kBatteryFullPercent, level + static_cast<long long>(steps)));
    // Reaching 100 switches to full, which stops any further advancing.
    if (battery.level >= kBatteryFullPercent) battery.state = ChargeState::kFull;
  }
  return battery.level != level || battery.state != before;
}

void WriteBatteryReport(const Battery& battery, std::vector<uint8_t>& block) {
  // Grows a short block to five zeroed bytes; byte 3 is never written here.
  if (block.size() <= kBatteryLevelCopyByte) block.resize(kBatteryLevelCopyByte + 1, 0);
  block[kBatteryLevelByte] = battery.level;
  block[kBatteryStateByte] = static_cast<uint8_t>(battery.state);
  block[kBatteryPhoneByte] = static_cast<uint8_t>(battery.phone);
  block[kBatteryLevelCopyByte] = battery.level;
}

}  // namespace korvath::emu
