// The headset's profile: its audio record, the preset rows, the custom
// equaliser lists and their changes, hand-edited documents of the wrong
// shape, and a reset that keeps the custom curves.
#include "profiles/headset_profile.h"

#include <gtest/gtest.h>

#include <functional>

#include "profiles/json_access.h"
#include "profiles/json_test_util.h"
#include "profiles/profile_list.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// Builds a one-slot document {"Device": [slot]} in a scratch folder and loads it; the profile path
// is set before loading so that a later Save() with no argument writes to the same file that
// Saved() reads back.
struct HeadsetFixture {
  test::ScratchDir dir;
  CHs6533Profiledata headset;
  fs::path path;
  explicit HeadsetFixture(const std::string& slot) {
    path = dir.Write("p.Json", R"({"Device": [)" + slot + "]}");
    headset.SetProfilePath(path);
    headset.LoadProfile(path);
  }
  // "Device"[0] of the document on disk.
  Json::Value Saved() const { return json::Element(json::Member(ReadBack(path), "Device"), 0); }
};

// Returns JSON array text of {"value": g} objects, one per gain; the text starts as "[", so a size
// above 1 means an element is already in and a comma is needed, e.g. Row({1, 2}) gives [{"value":
// 1},{"value": 2}].
std::string Row(std::initializer_list<int> gains) {
  std::string row = "[";
  for (int g : gains) row += std::string(row.size() > 1 ? "," : "") + R"({"value": )" + std::to_string(g) + "}";
  return row + "]";
}

// Ten values in an arithmetic run: Ten(70, 1) is 70..79, Ten(-1, -1) is -1..-10, and a step of 0
// repeats the first value ten times.
std::vector<int32_t> Ten(int first, int step) {
  std::vector<int32_t> v;
  for (int i = 0; i < 10; ++i) v.push_back(first + i * step);
  return v;
}

// The array starts zeroed, so a vector shorter than the band count leaves the remaining bands at
// 0.
EqBands Bands(const std::vector<int32_t>& v) {
  EqBands b{};
  std::copy(v.begin(), v.end(), b.begin());
  return b;
}

// Rows 1-12 of "EQHzValueInfo", row r holding r*10, r*10+1, ...
std::string TwelveRows() {
  // Element 0 is null so that row r sits at index r, the index the preset type selects; row 7, for
  // example, holds 70..79, which is what Ten(70, 1) expects.
  std::string rows = "[null";
  for (int r = 1; r <= 12; ++r) {
    rows += ",[";
    for (int i = 0; i < 10; ++i) rows += std::string(i ? "," : "") + R"({"value": )" + std::to_string(r * 10 + i) + "}";
    rows += "]";
  }
  return rows + "]";
}

// Types 1 to 12 address their own row; 0, 14, 20 and -3 fall back to row 1; type 13 has no preset
// row, reads empty and leaves the profile untouched when written.
TEST(HeadsetProfile, PresetRowsByType) {
  struct Case {
    int32_t type;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {1, Ten(10, 1)},  {7, Ten(70, 1)}, {12, Ten(120, 1)}, {0, Ten(10, 1)},
      {20, Ten(10, 1)}, {14, Ten(10, 1)}, {-3, Ten(10, 1)}, {13, {}},
  };
  for (const Case& c : cases) {
    HeadsetFixture f(R"({"EQHzValueInfo": )" + TwelveRows() + "}");
    EXPECT_EQ(f.headset.GetPresetBands(c.type), c.expected) << "GetPresetBands(" << c.type << ")";
    // Writing goes to the same row; 13 writes nothing.
    const Json::Value before = f.headset.profile();
    f.headset.SetPresetBands(c.type, Bands(Ten(-5, 1)));
    if (c.type == 13) {
      EXPECT_EQ(f.headset.profile(), before) << "SetPresetBands(13) changes nothing";
    } else {
      EXPECT_EQ(f.headset.GetPresetBands(c.type), Ten(-5, 1)) << "SetPresetBands(" << c.type << ")";
      // The row the write must have landed on, with the same fallback to row 1 as reading; every
      // other row must still hold its original r*10 run.
      const int32_t row = c.type >= 1 && c.type <= 12 ? c.type : 1;
      for (int other = 1; other <= 12; ++other)
        if (other != row) {
          EXPECT_EQ(f.headset.GetPresetBands(other), Ten(other * 10, 1))
              << "type " << c.type << " left row " << other << " alone";
        }
    }
  }
}

// Every shape of missing or malformed "EQHzValueInfo" reads ten zeros for row 5, and the following
// save holds a six-element section whose index 5 is a zero row.
TEST(HeadsetProfile, MissingOrMisshapenPresetRowsReadZerosAndSaveTheRow) {
  struct Case {
    const char* name;
    const char* slot;
  };
  const Case cases[] = {
      {"no section", R"({"LightInfo": {}})"},
      {"section is a number", R"({"EQHzValueInfo": 5})"},
      {"section is an object", R"({"EQHzValueInfo": {"5": [1]}})"},
      {"row is a string", R"({"EQHzValueInfo": [null, [], [], [], [], "loud"]})"},
      {"row is null", R"({"EQHzValueInfo": [null, null, null, null, null, null]})"},
      {"section too short", R"({"EQHzValueInfo": [null, [{"value": 1}]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadsetFixture f(c.slot);
    EXPECT_EQ(f.headset.GetPresetBands(5), std::vector<int32_t>(10, 0));
    ASSERT_TRUE(f.headset.Save());
    const Json::Value rows = json::Member(f.Saved(), "EQHzValueInfo");
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5], Parse(Row({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
  }
  // Without any section the rows before 5 are null.
  HeadsetFixture f(R"({"LightInfo": {}})");
  // Only a read comes before the save, so any row written here comes from the read itself.
  f.headset.GetPresetBands(5);
  ASSERT_TRUE(f.headset.Save());
  for (int r = 0; r < 5; ++r) EXPECT_TRUE(f.Saved()["EQHzValueInfo"][r].isNull()) << "row " << r;
  // Band members of the wrong type read 0, the others their value.
  HeadsetFixture g(R"({"EQHzValueInfo": [null, [{"value": "x"}, {"value": 4}, 7, {"value": 2.9}]]})");
  // The string "x" and the bare 7 read 0, 2.9 is cut to 2, and the bands past the fourth element
  // are absent and read 0.
  EXPECT_EQ(g.headset.GetPresetBands(1), (std::vector<int32_t>{0, 4, 0, 2, 0, 0, 0, 0, 0, 0}));
}

// A missing or non-object "SystemSetStages" reads all zeros; inside the object each member of the
// wrong type reads 0 on its own, so MicInValue 33 still comes through. The expected record lists
// its eight fields in the order of the "all eight" case.
TEST(HeadsetProfile, AudioRecordReadsZerosWhereTheDocumentLacksIt) {
  struct Case {
    const char* name;
    const char* slot;
    HeadsetAudioSettings expected;
  };
  const Case cases[] = {
      {"no section", R"({"LightInfo": {}})", {}},
      {"section is an array", R"({"SystemSetStages": [1, 2, 3]})", {}},
      {"members of the wrong type", R"({"SystemSetStages": {"MagicEnable": "on", "EqType": [], "MicInValue": 33}})",
       {0, 0, 0, 0, 0, 33, 0, 0}},
      {"all eight",
       R"({"SystemSetStages": {"MagicEnable": 1, "MagicType": 4, "EqType": 13, "CustomEqSeletIndex": 2,
           "MicInSelect": 1, "MicInValue": 80, "MicMoniterSelect": 0, "MicMoniterValue": 50}})",
       {1, 4, 13, 2, 1, 80, 0, 50}},
  };
  for (const Case& c : cases) {
    HeadsetFixture f(c.slot);
    EXPECT_EQ(f.headset.GetHeadsetAudio(), c.expected) << c.name;
  }
  // Never loaded, so there is no document at all; the getter still answers with zeros.
  CHs6533Profiledata empty;
  EXPECT_EQ(empty.GetHeadsetAudio(), HeadsetAudioSettings{}) << "no profile at all";
}

// Setting the record overwrites its eight keys and keeps unrelated members such as "Other"; the
// values 1..8 go to the keys in the record's field order.
TEST(HeadsetProfile, AudioRecordIsWrittenWithItsKeysAsTheyAreSpelt) {
  HeadsetFixture f(R"({"SystemSetStages": {"Other": 9}})");
  f.headset.SetHeadsetAudio({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(f.headset.Save());
  EXPECT_EQ(json::Member(f.Saved(), "SystemSetStages"),
            Parse(R"({"MagicEnable": 1, "MagicType": 2, "EqType": 3, "CustomEqSeletIndex": 4, "MicInSelect": 5,
                      "MicInValue": 6, "MicMoniterSelect": 7, "MicMoniterValue": 8, "Other": 9})"));
}

// Three custom curves with matching names, one band each, with EqType 13 and curve 1 selected, so
// removals can be checked against both parallel lists and the selection.
const char* kABC = R"({"SystemSetStages": {"EqType": 13, "CustomEqSeletIndex": 1},
    "CustomEQNameInfo": [{"Name": "A"}, {"Name": "B"}, {"Name": "C"}],
    "CustomEQHzValueInfo": [[{"value": 1}], [{"value": 2}], [{"value": 3}]]})";

// Names and band lists lose the same index together; after every case the selection is 0, and
// removing the last curve also puts EqType back to 1 and leaves both lists as empty arrays.
TEST(HeadsetProfile, RemovingCustomCurvesKeepsTheListsInStep) {
  struct Case {
    const char* name;
    std::vector<int32_t> removals;
    std::vector<std::wstring> names;
    std::vector<int32_t> firstGains;  // band 0 of each remaining curve
    int32_t eqType;
    int32_t selection;
  };
  const Case cases[] = {
      {"remove B", {1}, {L"A", L"C"}, {1, 3}, 13, 0},
      {"remove C, the last one", {2}, {L"A", L"B"}, {1, 2}, 13, 0},
      {"remove A then C", {0, 1}, {L"B"}, {2}, 13, 0},
      {"remove all three", {0, 0, 0}, {}, {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadsetFixture f(kABC);
    // Each index refers to the list as it stands after the earlier removals: in "remove A then C",
    // C has moved to index 1 once A is gone.
    for (int32_t k : c.removals) ASSERT_TRUE(f.headset.RemoveCustomEq(k));
    ASSERT_TRUE(f.headset.Save());
    // Reloading from disk checks what Save wrote, not only the in-memory profile.
    CHs6533Profiledata saved;
    saved.LoadProfile(f.path);
    EXPECT_EQ(saved.GetCustomEqNames(), c.names);
    std::vector<int32_t> first;
    // Band 0 of each remaining curve tells which of the original curves survived.
    for (size_t i = 0; i < c.names.size(); ++i) first.push_back(saved.GetCustomEqBands(static_cast<int32_t>(i))[0]);
    EXPECT_EQ(first, c.firstGains);
    EXPECT_EQ(json::ArraySize(saved.profile()["CustomEQHzValueInfo"]), c.names.size());
    EXPECT_EQ(saved.GetHeadsetAudio().eqType, c.eqType);
    EXPECT_EQ(saved.GetHeadsetAudio().customEqSelect, c.selection);
    if (c.names.empty()) {
      // Both lists are left empty in the saved document, not missing.
      EXPECT_EQ(f.Saved()["CustomEQNameInfo"], Json::Value(Json::arrayValue));
      EXPECT_EQ(f.Saved()["CustomEQHzValueInfo"], Json::Value(Json::arrayValue));
    }
  }
}

// Each call must return false and leave the profile identical; overwriting and removing accept
// only existing curves, and setting bands refuses negative indices and indices from kMaxCustomEqs
// up.
TEST(HeadsetProfile, OutOfRangeCustomIndicesNeverCreateRows) {
  struct Case {
    const char* name;
    std::function<bool(CHs6533Profiledata&)> change;
  };
  const EqBands gains{9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  const Case cases[] = {
      {"bands at -1", [&](CHs6533Profiledata& p) { return p.SetCustomEqBands(-1, gains); }},
      {"bands at 10000", [&](CHs6533Profiledata& p) { return p.SetCustomEqBands(10000, gains); }},
      {"bands at 20", [&](CHs6533Profiledata& p) { return p.SetCustomEqBands(kMaxCustomEqs, gains); }},
      {"overwrite 3 of three", [&](CHs6533Profiledata& p) { return p.OverwriteCustomEq(3, gains); }},
      {"overwrite -1", [&](CHs6533Profiledata& p) { return p.OverwriteCustomEq(-1, gains); }},
      {"remove -1", [](CHs6533Profiledata& p) { return p.RemoveCustomEq(-1); }},
      {"remove 10000", [](CHs6533Profiledata& p) { return p.RemoveCustomEq(10000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadsetFixture f(kABC);
    const Json::Value before = f.headset.profile();
    EXPECT_FALSE(c.change(f.headset));
    EXPECT_EQ(f.headset.profile(), before);
  }
  HeadsetFixture f(kABC);
  // Reads at -1, one past the end and far past it all give zero bands.
  for (int32_t k : {-1, 3, 10000}) EXPECT_EQ(f.headset.GetCustomEqBands(k), EqBands{}) << "GetCustomEqBands " << k;
  // A hand-edited index of -1 or 10000 reads as it is; nothing is created by reading.
  HeadsetFixture g(R"({"SystemSetStages": {"CustomEqSeletIndex": 10000}, "CustomEQNameInfo": 5,
                       "CustomEQHzValueInfo": "x"})");
  // Snapshot to show that the getters below, run on lists that are a number and a string, add
  // nothing to the profile.
  const Json::Value before = g.headset.profile();
  EXPECT_EQ(g.headset.GetHeadsetAudio().customEqSelect, 10000);
  EXPECT_TRUE(g.headset.GetCustomEqNames().empty());
  EXPECT_EQ(g.headset.GetCustomEqBands(0), EqBands{});
  EXPECT_EQ(g.headset.CustomEqCount(), 0);
  EXPECT_EQ(g.headset.profile(), before);
}

// Writing bands at index 3 of an absent list is allowed because the index is below kMaxCustomEqs;
// the three elements before it are created as null, so the list ends with four elements.
TEST(HeadsetProfile, CustomBandsCreateTheMissingElementsBeforeThemAsNull) {
  HeadsetFixture f(R"({"LightInfo": {}})");
  ASSERT_TRUE(f.headset.SetCustomEqBands(3, Bands(Ten(1, 2))));
  ASSERT_TRUE(f.headset.Save());
  const Json::Value rows = f.Saved()["CustomEQHzValueInfo"];
  ASSERT_EQ(json::ArraySize(rows), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rows[i].isNull()) << "element " << i;
  // Ten(1, 2) gives the odd numbers 1 to 19.
  EXPECT_EQ(rows[3], Parse(Row({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})));
}

// Non-ASCII and empty names survive a save and reload; an empty list is written as a null member
// rather than being removed.
TEST(HeadsetProfile, NamesRoundTripAndAnEmptyListIsNull) {
  HeadsetFixture f(kABC);
  const std::vector<std::wstring> names = {L"Bässe", L"低音", L""};
  f.headset.SetCustomEqNames(names);
  ASSERT_TRUE(f.headset.Save());
  CHs6533Profiledata saved;
  saved.LoadProfile(f.path);
  EXPECT_EQ(saved.GetCustomEqNames(), names);
  // The second name is held as raw UTF-8 bytes in the parsed document.
  EXPECT_EQ(f.Saved()["CustomEQNameInfo"][1]["Name"].asString(), "\xe4\xbd\x8e\xe9\x9f\xb3");

  f.headset.SetCustomEqNames({});
  ASSERT_TRUE(f.headset.Save());
  EXPECT_TRUE(f.Saved().isMember("CustomEQNameInfo"));
  EXPECT_TRUE(f.Saved()["CustomEQNameInfo"].isNull());
  EXPECT_TRUE(f.headset.GetCustomEqNames().empty());
}

// Each add returns the new curve's index and selects it; once kMaxCustomEqs curves exist, one more
// returns -1 and changes nothing.
TEST(HeadsetProfile, AddingAppendsSelectsAndStopsAtTwenty) {
  HeadsetFixture f(R"({"SystemSetStages": {"EqType": 13, "CustomEqSeletIndex": 0}})");
  for (int i = 0; i < kMaxCustomEqs; ++i) {
    ASSERT_EQ(f.headset.AddCustomEq(L"c" + std::to_wstring(i), Bands(Ten(i, 0))), i);
    EXPECT_EQ(f.headset.GetHeadsetAudio().customEqSelect, i);
  }
  const Json::Value before = f.headset.profile();
  EXPECT_EQ(f.headset.AddCustomEq(L"c20", EqBands{}), -1);
  EXPECT_EQ(f.headset.profile(), before);
  // The last curve added before the refusal is still intact.
  EXPECT_EQ(f.headset.GetCustomEqBands(19), Bands(Ten(19, 0)));
  // Overwriting selects the curve and keeps the others.
  ASSERT_TRUE(f.headset.OverwriteCustomEq(4, Bands(Ten(-1, -1))));
  EXPECT_EQ(f.headset.GetHeadsetAudio().customEqSelect, 4);
  EXPECT_EQ(f.headset.GetCustomEqBands(4), Bands(Ten(-1, -1)));
  EXPECT_EQ(f.headset.GetCustomEqBands(5), Bands(Ten(5, 0)));
}

// A profile list with one entry, id0, stands for the user document; Reset replaces that document
// with the factory one except for the custom curve lists, which the factory leaves null.
TEST(HeadsetProfile, ResetKeepsTheCustomCurves) {
  test::ScratchDir dir;
  const fs::path factory = dir.Write("DefaultData/HD.Json", R"({"Device": [{"CustomEQHzValueInfo": null,
      "CustomEQNameInfo": null, "SystemSetStages": {"EqType": 5, "MicInValue": 80}}]})");
  dir.Write("user/ProfileList.ini", R"({"profilelist": [{"profilename": "P", "profileUUID": "id0",
      "profileislink": 0, "profilelinkmame": ""}], "profileselect": 0})");
  const fs::path document = dir.Write("user/id0.Json", R"({"Device": [{"SystemSetStages": {"EqType": 13, "MicInValue": 20},
      "CustomEQNameInfo": [{"Name": "Mine"}], "CustomEQHzValueInfo": [)" + Row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) +
                                                                         "]}]}");
  // Kind and folders are set before Init, which must succeed before Reset is called.
  ProfileListManager list;
  list.SetOwnerKind(ProfileListManager::kHeadsetKind);
  list.SetFolders(dir.path() / "user", factory);
  ASSERT_TRUE(list.Init());
  ASSERT_EQ(list.Reset(), ProfileOpResult::kDone);
  CHs6533Profiledata headset;
  headset.SetDefaultPath(factory);
  headset.LoadProfile(document);
  EXPECT_EQ(headset.GetCustomEqNames(), std::vector<std::wstring>{L"Mine"});
  EXPECT_EQ(headset.GetCustomEqBands(0), (EqBands{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // EqType and MicInValue now come from the factory's "SystemSetStages" (5 and 80), not the user's
  // 13 and 20.
  EXPECT_EQ(headset.GetHeadsetAudio().eqType, 5) << "the rest is the factory's";
  EXPECT_EQ(headset.GetHeadsetAudio().micInValue, 80);
}

}  // namespace
}  // namespace korvath
