/*
 * Exercises CMouseProfiledata on small documents whose "Device" array holds one slot. It covers
 * DPI stages, the active stage, system settings and correction presets as loaded, then the setters
 * after Save and a reload into a fresh object. Repeated loads go through one object and one path,
 * so tests can see what a later load keeps. Wrongly typed members are expected to read as empty or
 * zero.
 */
#include "profiles/mouse_profile.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// Text of one stage object with X and Y both set to `dpi` and a fixed colour of 1, 2, 3, so
// Stage(11, 0) is expected to load as DpiStage{0, 0, 11, 11, 1, 2, 3}.
std::string Stage(int dpi, int active = 1) {
  return R"({"StageActive": )" + std::to_string(active) + R"(, "StageXY": 0, "StageDPIX": )" + std::to_string(dpi) +
         R"(, "StageDPIY": )" + std::to_string(dpi) + R"(, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3})";
}

// Each Load writes the slot as the only element of "Device" under the same file name, then points
// the same object at it and loads it.
struct MouseFixture {
  test::ScratchDir dir;
  CMouseProfiledata mouse;
  fs::path path;
  void Load(const std::string& slot) {
    path = dir.Write("p.Json", R"({"Device": [)" + slot + "]}");
    mouse.SetProfilePath(path);
    mouse.LoadProfile(path);
  }
};

TEST(MouseProfile, StagesMergeAndNeverShrink) {
  MouseFixture f;
  f.Load(R"({"DPIStages": {"StageActive": 4, "StageDPIs": [)" + Stage(10) + "," + Stage(20) + "," + Stage(30) + "," +
         Stage(40) + "," + Stage(50) + "]}}");
  ASSERT_EQ(f.mouse.GetDpiStages().size(), 5u);
  EXPECT_EQ(f.mouse.GetActiveStage(), 4);
  // This load has only three stages. It is expected to overwrite the first three, clamp 70000 and
  // keep the fourth and fifth stages from the first load.
  f.Load(R"({"DPIStages": {"StageActive": 1, "StageDPIs": [)" + Stage(11, 0) + "," + Stage(70000) + "," +
         Stage(33) + "]}}");
  std::vector<DpiStage> stages = f.mouse.GetDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  EXPECT_EQ(stages[0], (DpiStage{0, 0, 11, 11, 1, 2, 3}));
  EXPECT_EQ(stages[1].dpiX, 65535);  // clamped; the mouse clamps further to its own range
  EXPECT_EQ(stages[2].dpiX, 33);
  EXPECT_EQ(stages[3].dpiX, 40);  // kept from before
  EXPECT_EQ(stages[4].dpiX, 50);
  EXPECT_EQ(f.mouse.GetActiveStage(), 1);
  // Without "DPIStages" nothing changes.
  f.Load(R"({"LightInfo": {}})");
  // A slot with only "LightInfo" leaves the held stages and the active stage as they were.
  EXPECT_EQ(f.mouse.GetDpiStages().size(), 5u);
  EXPECT_EQ(f.mouse.GetActiveStage(), 1);
  CMouseProfiledata fresh;
  EXPECT_TRUE(fresh.GetDpiStages().empty());
}

TEST(MouseProfile, SetStagesAndActiveStageSurviveSaveAndReload) {
  MouseFixture f;
  f.Load(R"({"DPIStages": {"StageActive": 0, "StageDPIs": [)" + Stage(10) + "," + Stage(20) + "," + Stage(30) +
         R"(, {"Foreign": 1}]}})");
  // Two stages are set over the three loaded ones. After the reload, the third stage and the
  // fourth, foreign element are expected unchanged.
  f.mouse.SetDpiStages({DpiStage{1, 1, 100, 200, 9, 8, 7}, DpiStage{0, 0, 5, 5, 0, 0, 0}});
  f.mouse.SetActiveStage(2);
  ASSERT_TRUE(f.mouse.Save());
  CMouseProfiledata reloaded;
  reloaded.LoadProfile(f.path);
  std::vector<DpiStage> stages = reloaded.GetDpiStages();
  ASSERT_EQ(stages.size(), 4u);  // elements beyond the list stay
  EXPECT_EQ(stages[0], (DpiStage{1, 1, 100, 200, 9, 8, 7}));
  EXPECT_EQ(stages[2].dpiX, 30);
  EXPECT_EQ(reloaded.GetActiveStage(), 2);
  EXPECT_EQ(reloaded.profile()["DPIStages"]["StageDPIs"][3]["Foreign"].asInt(), 1);
}

TEST(MouseProfile, SystemSettingsNeedTheSystemSection) {
  MouseFixture f;
  // With only "ReportStages" present, the settings are expected to stay default-constructed.
  f.Load(R"({"ReportStages": {"StageActive": 3}})");
  EXPECT_EQ(f.mouse.GetMouseSystemSettings(), MouseSystemSettings{});
  // A "MouseSpeed" of 65546 is expected to read back as 10.
  f.Load(R"({"SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 65546, "PointerPrecision": 1,
             "ScorllPage": 1, "WheelScorlllinse": 3}, "ReportStages": {"StageActive": 3}})");
  EXPECT_EQ(f.mouse.GetMouseSystemSettings(), (MouseSystemSettings{500, 10, 1, 1, 3, 3}));
  f.mouse.SetMouseSystemSettings(MouseSystemSettings{1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(f.mouse.Save());
  CMouseProfiledata reloaded;
  reloaded.LoadProfile(f.path);
  EXPECT_EQ(reloaded.GetMouseSystemSettings(), (MouseSystemSettings{1, 2, 3, 4, 5, 6}));
  // The fifth field is stored under the member "WheelScorlllinse".
  EXPECT_EQ(reloaded.profile()["SystemStages"]["WheelScorlllinse"].asInt(), 5);
}

TEST(MouseProfile, CorrectionsReplaceTheHeldPresets) {
  MouseFixture f;
  // The last element is a bare string, yet it still yields an entry, with an empty name. A
  // "CorrectMinSq" of 260 is expected to read as 4, and the UTF-8 name as a wide string.
  f.Load(R"({"CorrectInfo": [{"CorrectPixThresh": 8, "CorrectMinSq": 260, "CorrectSelect": 0, "CorrectName": "A"},
             {"CorrectSelect": 1, "CorrectName": "中\u00e9"}, "junk"]})");
  std::vector<CorrectionEntry> entries = f.mouse.GetCorrections();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].minSq, 4);
  EXPECT_EQ(entries[1].selected, 1);
  EXPECT_EQ(entries[1].name, L"中é");
  EXPECT_EQ(entries[2].name, L"");
  // An empty slot has no "CorrectInfo", and the presets from the earlier load are dropped, not
  // kept.
  f.Load("{}");
  EXPECT_TRUE(f.mouse.GetCorrections().empty());
}

TEST(MouseProfile, WrongTypesReadAsZeros) {
  MouseFixture f;
  // Every member here has the wrong JSON type. The getters below are expected to give empty or
  // zero results and to leave profile() equal to its earlier value.
  f.Load(R"({"DPIStages": {"StageActive": "2", "StageDPIs": {"0": {}}}, "SystemStages": [1, 2],
             "ReportStages": 7, "CorrectInfo": {"a": 1}})");
  Json::Value before = f.mouse.profile();
  EXPECT_TRUE(f.mouse.GetDpiStages().empty());
  EXPECT_EQ(f.mouse.GetActiveStage(), 0);
  EXPECT_EQ(f.mouse.GetMouseSystemSettings(), MouseSystemSettings{});
  EXPECT_TRUE(f.mouse.GetCorrections().empty());
  EXPECT_EQ(f.mouse.profile(), before);
  // The setters still work on such a document: the stage written is read back.
  f.mouse.SetDpiStages({DpiStage{1, 0, 2, 2, 0, 0, 0}});
  f.mouse.SetActiveStage(0);
  EXPECT_EQ(f.mouse.GetDpiStages().size(), 1u);
}

}  // namespace
}  // namespace korvath
