#pragma once
// The mouse's profile: DPI stages ("DPIStages"), pointer and wheel settings
// ("SystemStages") with the report rate ("ReportStages") and the sensor
// correction presets ("CorrectInfo"), on top of the common sections.
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/basic_profile.h"

namespace korvath {

// The mouse keeps five DPI stages.
inline constexpr uint32_t kMaxDpiStages = 5;

// One DPI stage; dpiX/dpiY are DPI slider positions, not DPI.
struct DpiStage {
  uint8_t active = 0;  // "StageActive" (enabled flag)
  uint8_t xy = 0;      // "StageXY" (separate X and Y)
  uint16_t dpiX = 0;
  uint16_t dpiY = 0;
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const DpiStage&, const DpiStage&) = default;
};

struct MouseSystemSettings {
  uint16_t doubleClickTime = 0;   // "DoubleClickTime"
  uint16_t mouseSpeed = 0;        // "MouseSpeed"
  uint16_t pointerPrecision = 0;  // "PointerPrecision"
  uint16_t scrollPage = 0;        // "ScorllPage"
  uint16_t wheelScrollLines = 0;  // "WheelScorlllinse"
  uint16_t reportRate = 0;        // "ReportStages"."StageActive"
  friend bool operator==(const MouseSystemSettings&, const MouseSystemSettings&) = default;
};

struct CorrectionEntry {
  uint8_t pixThresh = 0;  // "CorrectPixThresh"
  uint8_t minSq = 0;      // "CorrectMinSq"
  uint8_t selected = 0;   // "CorrectSelect"
  std::wstring name;      // "CorrectName"
};

class CMouseProfiledata : public CBasicProfiledata {
 public:
  // Reads "DPIStages" and merges the stages into the held ones position by
  // position (the held list never shrinks); also refreshes the active stage.
  // Values are clamped as read: at most kMaxDpiStages stages, the active
  // stage one of them, positions 0-65535 (the device's range is applied by
  // the mouse, which knows it), colours 0-255.
  // Returns a copy of the held stages.
  std::vector<DpiStage> GetDpiStages();
  // Holds `stages` and writes each into "StageDPIs"[i] (the tail stays).
  void SetDpiStages(const std::vector<DpiStage>& stages);
  // The held active stage (refreshed by GetDpiStages only).
  int32_t GetActiveStage() const { return activeStage_; }
  void SetActiveStage(int32_t stage);
  // "SystemStages" and "ReportStages"; all zero when "SystemStages" is missing.
  MouseSystemSettings GetMouseSystemSettings();
  void SetMouseSystemSettings(const MouseSystemSettings& settings);
  // "CorrectInfo", one entry per element (empty when missing).
  std::vector<CorrectionEntry> GetCorrections();

 private:
  std::vector<DpiStage> stages_;
  int32_t activeStage_ = 0;
  MouseSystemSettings settings_;
  std::vector<CorrectionEntry> corrections_;
};

}  // namespace korvath
