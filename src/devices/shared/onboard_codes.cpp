/*
 * Maps effect indexes to firmware codes and back through a panel kind's effect-code list, and
 * sorts a 16-bit companion code into a kind with its profile and stage fields; each function reads
 * only its arguments.
 */
#include "devices/shared/onboard_codes.h"

#include <algorithm>

namespace korvath {

uint8_t EffectCodeFor(uint8_t mode, const std::vector<uint8_t>& effectCodes, int effectCount) {
  // With effectCount 5, mode 5 goes as entry 0; mode 3 with a two-entry list has no entry and goes
  // as code 3.
  const size_t index = mode >= effectCount ? 0 : mode;
  return index < effectCodes.size() ? effectCodes[index] : static_cast<uint8_t>(index);
}

uint8_t EffectIndexOf(uint8_t code, const std::vector<uint8_t>& effectCodes) {
  auto it = std::find(effectCodes.begin(), effectCodes.end(), code);
  return it == effectCodes.end() ? code : static_cast<uint8_t>(it - effectCodes.begin());
}

CompanionCode ClassifyCompanionCode(uint16_t code, bool cableListener) {
  CompanionCode result;
  const int high = code >> 8;
  const int low = code & 0xFF;
  if (code == kCodeSettingsChanged) {
    result.kind = CompanionKind::kSettingsChanged;
  } else if (code == kCodeButtonPressed) {
    if (cableListener) result.kind = CompanionKind::kButtonPressed;
  } else if (high == 0x10) {
    result.kind = CompanionKind::kProfileSwitched;
    result.profile = low & 0x0F;
  } else if (high == 0x11) {
    result.kind = CompanionKind::kStageSwitched;
    result.profile = low & 0x0F;
    result.stage = (low >> 4) & 0x0F;
  }
  return result;
}

}  // namespace korvath
