/*
 * Reads and writes the mouse's sections of the profile object: DPI stages, system settings with
 * the report rate, and correction presets. Each getter reads from profile() through the json
 * helpers, brings values into the ranges of the held structs, stores the result in the matching
 * held member and returns it. Each setter first replaces the held member and then writes every
 * field through MutableMember on mutableProfile(). The getters and setters share only those held
 * members, so what a setter holds is what later held reads show until the next getter refreshes
 * it.
 */
#include "profiles/mouse_profile.h"

#include <algorithm>

#include "profiles/json_access.h"

namespace korvath {

using json::AsByte;
using json::AsWord;
using json::Member;

// Merges by position: a file with two stages over five held ones replaces stages 0 and 1 and
// leaves 2-4 as held, so the returned list can be longer than the file's. When "DPIStages" is
// missing, nothing is read and the held stages and active stage stay as they were.
std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
  const Json::Value& section = Member(profile(), "DPIStages");
  if (!section.isNull()) {
    const Json::Value& list = Member(section, "StageDPIs");
    // At most kMaxDpiStages stages; the active stage one of them.
    const uint32_t count = std::min<uint32_t>(json::ArraySize(list), kMaxDpiStages);
    // The upper bound is count - 1, or 0 for an empty list: with three stages a stored 7 becomes
    // 2, and an empty list gives 0.
    activeStage_ =
        static_cast<int32_t>(json::AsClamped(Member(section, "StageActive"), 0, count > 0 ? count - 1 : 0));
    for (uint32_t i = 0; i < count; ++i) {
      const Json::Value& element = list[i];
      DpiStage stage;
      stage.active = AsByte(Member(element, "StageActive"));
      stage.xy = AsByte(Member(element, "StageXY"));
      // Each axis is clamped to its 16-bit field, so a stored 70000 becomes 65535.
      stage.dpiX = static_cast<uint16_t>(json::AsClamped(Member(element, "StageDPIX"), 0, 0xFFFF));
      stage.dpiY = static_cast<uint16_t>(json::AsClamped(Member(element, "StageDPIY"), 0, 0xFFFF));
      stage.red = json::AsColour(Member(element, "StageColorR"));
      stage.green = json::AsColour(Member(element, "StageColorG"));
      stage.blue = json::AsColour(Member(element, "StageColorB"));
      if (i < stages_.size())
        stages_[i] = stage;
      else
        stages_.push_back(stage);
    }
  }
  return stages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& stages) {
  stages_ = stages;
  // Two nested members are reached through MutableMember, so this setter writes under
  // "DPIStages"."StageDPIs" and leaves the section's own "StageActive" alone.
  Json::Value& list = json::MutableMember(json::MutableMember(mutableProfile(), "DPIStages"), "StageDPIs");
  for (std::size_t i = 0; i < stages.size(); ++i) {
    Json::Value* element = json::MutableElement(list, static_cast<int64_t>(i));
    // Stops at the first index for which MutableElement gives no element; stages from there on are
    // held but not written.
    if (!element) break;
    const DpiStage& stage = stages[i];
    json::MutableMember(*element, "StageActive") = stage.active;
    json::MutableMember(*element, "StageColorB") = stage.blue;
    json::MutableMember(*element, "StageColorG") = stage.green;
    json::MutableMember(*element, "StageColorR") = stage.red;
    json::MutableMember(*element, "StageXY") = stage.xy;
    json::MutableMember(*element, "StageDPIX") = stage.dpiX;
    json::MutableMember(*element, "StageDPIY") = stage.dpiY;
  }
}

// Writes the section-level "StageActive", not a stage's own flag, as given; GetDpiStages clamps it
// when it is read back.
void CMouseProfiledata::SetActiveStage(int32_t stage) {
  activeStage_ = stage;
  json::MutableMember(json::MutableMember(mutableProfile(), "DPIStages"), "StageActive") = stage;
}

// The report rate lives in another section, "ReportStages", but is read only when "SystemStages"
// exists.
MouseSystemSettings CMouseProfiledata::GetMouseSystemSettings() {
  MouseSystemSettings settings;
  const Json::Value& system = Member(profile(), "SystemStages");
  if (!system.isNull()) {
    settings.doubleClickTime = AsWord(Member(system, "DoubleClickTime"));
    settings.mouseSpeed = AsWord(Member(system, "MouseSpeed"));
    settings.pointerPrecision = AsWord(Member(system, "PointerPrecision"));
    settings.scrollPage = AsWord(Member(system, "ScorllPage"));
    settings.wheelScrollLines = AsWord(Member(system, "WheelScorlllinse"));
    settings.reportRate = AsWord(Member(Member(profile(), "ReportStages"), "StageActive"));
  }
  // Held even when the section is missing, so the held settings are then all zero.
  settings_ = settings;
  return settings;
}

void CMouseProfiledata::SetMouseSystemSettings(const MouseSystemSettings& settings) {
  settings_ = settings;
  Json::Value& system = json::MutableMember(mutableProfile(), "SystemStages");
  json::MutableMember(system, "DoubleClickTime") = settings.doubleClickTime;
  json::MutableMember(system, "MouseSpeed") = settings.mouseSpeed;
  json::MutableMember(system, "PointerPrecision") = settings.pointerPrecision;
  json::MutableMember(system, "ScorllPage") = settings.scrollPage;
  json::MutableMember(system, "WheelScorlllinse") = settings.wheelScrollLines;
  // This setter touches two sections, "SystemStages" and "ReportStages".
  json::MutableMember(json::MutableMember(mutableProfile(), "ReportStages"), "StageActive") =
      settings.reportRate;
}

// Builds the list afresh on each call, so unlike the DPI stages nothing from an earlier read
// survives; names are converted from UTF-8 to wide strings.
std::vector<CorrectionEntry> CMouseProfiledata::GetCorrections() {
  std::vector<CorrectionEntry> entries;
  const Json::Value& list = Member(profile(), "CorrectInfo");
  uint32_t count = json::ArraySize(list);
  for (uint32_t i = 0; i < count; ++i) {
    const Json::Value& element = list[i];
    entries.push_back(CorrectionEntry{AsByte(Member(element, "CorrectPixThresh")),
                                      AsByte(Member(element, "CorrectMinSq")),
                                      AsByte(Member(element, "CorrectSelect")),
                                      Utf8ToWide(json::AsString(Member(element, "CorrectName")))});
  }
  corrections_ = entries;
  return entries;
}

}  // namespace korvath
