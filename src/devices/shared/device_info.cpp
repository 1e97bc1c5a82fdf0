#include "devices/shared/device_info.h"

#include <algorithm>

namespace korvath {

uint8_t ClampLevel(int level) {
  return static_cast<uint8_t>(std::clamp(level, 0, kHighestLightLevel));
}

CompanionReportLayout FindCompanionLayout(const std::vector<hid::InputField>& fields) {
  for (const hid::InputField& field : fields) {
    const bool data = (field.flags & hid::InputField::kConstant) == 0;
    const bool variable = (field.flags & hid::InputField::kVariable) != 0;
    if (!data || !variable || field.bitSize != CompanionReportLayout::kCodeBits || field.count == 0) continue;
    CompanionReportLayout layout;
    layout.reportId = field.reportId;
    // A numbered report's data starts after its ID byte.
    layout.bitOffset = field.bitOffset + (field.reportId != 0 ? 8 : 0);
    return layout;
  }
  return CompanionReportLayout();
}

uint16_t DecodeCompanionCode(const CompanionReportLayout& layout, const uint8_t* report, size_t length) {
  if (!report || length < layout.MinimumLength()) return 0;
  if (layout.reportId != 0 && report[0] != layout.reportId) return 0;
  // The code spans two bytes, or three when it does not start on a byte;
  // MinimumLength counts the third exactly then.
  const size_t first = layout.bitOffset / 8;
  const unsigned shift = layout.bitOffset % 8;
  uint32_t bits = report[first] | static_cast<uint32_t>(report[first + 1]) << 8;
  if (shift != 0) bits |= static_cast<uint32_t>(report[first + 2]) << 16;
  return static_cast<uint16_t>(bits >> shift);
}

uint16_t DecodeCompanionCode(const uint8_t* report, size_t length) {
  return DecodeCompanionCode(CompanionReportLayout(), report, length);
}

}  // namespace korvath
