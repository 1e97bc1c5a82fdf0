#include "devices/shared/device_info.h"

#include <algorithm>

namespace korvath {

uint8_t ClampLevel(int level) {
  return static_cast<uint8_t>(std::clamp(level, 0, kHighestLightLevel));
}

uint16_t DecodeCompanionCode(const uint8_t* report, size_t length) {
  if (!report || length < 3 || report[0] != kCompanionReportId) return 0;
  return static_cast<uint16_t>(report[1] | report[2] << 8);
}

}  // namespace korvath
