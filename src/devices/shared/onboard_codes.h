#pragma once
// The codes an on-board settings record and the companion reports carry,
// read alike by every device class that has them.
//
// Effect codes: the firmware's code of each lighting effect comes from the
// effect-code list of the device's panel kind ("default_light.json"); entry
// i is the code of effect index i. A device has `effectCount` built-in
// effects; an index at or past it (a custom effect) goes as entry 0. An
// index past the list's end goes as itself, never as a read past the list.
//
// Companion codes (16 bits):
//   0x0401  the firmware asks for a settings read-back
//   0x0403  a button was pressed (heard on the cable's companion only)
//   0x10nn  the active on-board profile is now nn & 0x0F
//   0x11nn  profile nn & 0x0F, and (nn >> 4) & 0x0F: the mouse's active DPI
//           stage, byte 17 of the keyboard's record
//   others  ignored
#include <cstdint>
#include <vector>

namespace korvath {

// The code effect `mode` is written as.
uint8_t EffectCodeFor(uint8_t mode, const std::vector<uint8_t>& effectCodes, int effectCount);
// The first effect index whose code is `code`, or the code itself.
uint8_t EffectIndexOf(uint8_t code, const std::vector<uint8_t>& effectCodes);

inline constexpr uint16_t kCodeSettingsChanged = 0x0401;
inline constexpr uint16_t kCodeButtonPressed = 0x0403;

enum class CompanionKind {
  kIgnored,
  kSettingsChanged,  // read the settings back
  kButtonPressed,    // cable listener only
  kProfileSwitched,  // 0x10nn: profile nn & 0x0F
  kStageSwitched,    // 0x11nn: profile nn & 0x0F, stage nn >> 4
};
struct CompanionCode {
  CompanionKind kind = CompanionKind::kIgnored;
  int profile = 0;
  int stage = 0;
};
CompanionCode ClassifyCompanionCode(uint16_t code, bool cableListener);

}  // namespace korvath
