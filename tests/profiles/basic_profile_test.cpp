/*
 * Checks CBasicProfiledata against profile JSON documents written into a scratch folder, and
 * checks the shipped factory documents against the device tables. Each test builds a
 * ProfileFixture, which writes a factory document and points the profile at it. LoadProfile then
 * reads a user document, creating it or replacing it from the factory's first Device slot when it
 * is absent or unusable. Getters read sections of that slot into records, setters write records
 * back into it, and Save writes the whole document to the path given by SetProfilePath. The tests
 * require that foreign members survive, that wrong types read as defaults without altering the
 * document, and that invalid slots or paths write nothing.
 */
#include "profiles/basic_profile.h"

#include <gtest/gtest.h>

#include "devices/catalogue.h"
#include "profiles/json_access.h"
#include "profiles/json_test_util.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// A user folder with a factory document beside it.
struct ProfileFixture {
  // Scratch folder that holds DefaultData/mouse.Json and the user folder.
  test::ScratchDir dir;
  fs::path factory;
  fs::path user;
  CBasicProfiledata profile;

  // By default the factory document has one slot with SelectItem 3. That value is how the tests
  // recognise factory content in what they load. The user folder starts empty, and no profile path
  // is set here.
  explicit ProfileFixture(const std::string& factoryText = R"({"Device": [{"LightInfo": {"SelectItem": 3}}]})") {
    factory = dir.Write("DefaultData/mouse.Json", factoryText);
    user = dir.path() / "user";
    fs::create_directories(user);
    profile.SetDefaultPath(factory);
  }
  // Always writes user/p.Json, which is why backups of an unusable file are looked for under the
  // prefix "p.Json.bad-".
  fs::path Doc(const std::string& text) { return dir.Write("user/p.Json", text); }
};

// LoadProfile returns only the first Device slot. The file it creates holds the whole factory
// document.
TEST(BasicProfile, FirstUseCreatesTheProfileFromTheFactoryDocument) {
  ProfileFixture f;
  fs::path path = f.user / "p.Json";
  Json::Value loaded = f.profile.LoadProfile(path);
  EXPECT_EQ(loaded, Parse(R"({"LightInfo": {"SelectItem": 3}})"));
  EXPECT_EQ(ReadBack(path), Parse(R"({"Device": [{"LightInfo": {"SelectItem": 3}}]})"));
  EXPECT_EQ(f.profile.GetLightInfo().mode, 3);
}

// An empty Device array gets slot 0 from the factory, and every other top-level member is written
// back unchanged.
TEST(BasicProfile, MissingSlotKeepsTheOtherTopLevelMembers) {
  ProfileFixture f;
  fs::path path = f.Doc(R"({"Device": [], "profilename": "Mine", "profileUUID": "p", "extra": [1]})");
  f.profile.LoadProfile(path);
  EXPECT_EQ(ReadBack(path), Parse(R"({"Device": [{"LightInfo": {"SelectItem": 3}}], "profilename": "Mine",
                                      "profileUUID": "p", "extra": [1]})"));
}

// Without a factory document, LoadProfile returns null and the getters return empty defaults. The
// user file is still written, as a Device array holding a single null slot.
TEST(BasicProfile, NoFactoryDocumentEither) {
  ProfileFixture f;
  fs::remove(f.factory);
  fs::path path = f.user / "p.Json";
  f.profile.SetProfilePath(path);
  EXPECT_TRUE(f.profile.LoadProfile(path).isNull());
  EXPECT_EQ(f.profile.GetLightInfo(), LightRecord{});
  EXPECT_TRUE(f.profile.GetKeyList().empty());
  EXPECT_TRUE(f.profile.GetLightList().empty());
  EXPECT_EQ(ReadBack(path), Parse(R"({"Device": [null]})"));
  // Setters then create what they write.
  LightRecord light;
  light.mode = 2;
  // SetLightInfo builds LightInfo inside the null slot, and Save writes it to the path set above.
  f.profile.SetLightInfo(light);
  EXPECT_TRUE(f.profile.Save());
  EXPECT_EQ(ReadBack(path)["Device"][0]["LightInfo"]["SelectItem"].asInt(), 2);
}

// Only Red is changed. The second Device slot, the unknown "Future" member and the extra top-level
// members must all survive the load and save.
TEST(BasicProfile, LoadAndSaveKeepForeignMembers) {
  ProfileFixture f;
  fs::path path = f.Doc(R"({"Device": [{"LightInfo": {"SelectItem": 1}, "Future": {"x": 1}}, {"slot": 1}],
                            "profilename": "Mine", "profileUUID": "p", "profileOther": 5})");
  f.profile.SetProfilePath(path);
  f.profile.LoadProfile(path);
  LightRecord light = f.profile.GetLightInfo();
  light.red = 200;
  f.profile.SetLightInfo(light);
  ASSERT_TRUE(f.profile.Save());
  Json::Value doc = ReadBack(path);
  EXPECT_EQ(doc["profilename"].asString(), "Mine");
  EXPECT_EQ(doc["profileUUID"].asString(), "p");
  EXPECT_EQ(doc["profileOther"].asInt(), 5);
  EXPECT_EQ(doc["Device"][1], Parse(R"({"slot": 1})"));
  EXPECT_EQ(doc["Device"][0]["Future"], Parse(R"({"x": 1})"));
  EXPECT_EQ(doc["Device"][0]["LightInfo"]["Red"].asInt(), 200);
  // Getters never add members: loading and saving unchanged keeps the object as it was.
  ProfileFixture g;
  fs::path other = g.Doc(R"({"Device": [{"Only": 1}]})");
  g.profile.SetProfilePath(other);
  g.profile.LoadProfile(other);
  g.profile.GetLightInfo();
  g.profile.ReadAudioLight();
  g.profile.GetLightList();
  g.profile.GetKeyList();
  g.profile.GetLightEffects();
  ASSERT_TRUE(g.profile.Save());
  EXPECT_EQ(ReadBack(other), Parse(R"({"Device": [{"Only": 1}]})"));
}

// Each text is unusable in a different way: it is not JSON, it is not an object, or its Device is
// not an array. Each one is replaced by the factory slot (SelectItem 3). Exactly one backup with
// the "p.Json.bad-" prefix must hold the original bytes. A fresh fixture per text keeps backups
// from earlier texts out of the count.
TEST(BasicProfile, AnUnusableFileIsKeptBesideBeforeItIsReplaced) {
  for (const char* text : {"{ not json", "[1, 2]", R"({"Device": "text", "profilename": "x"})"}) {
    ProfileFixture f;
    fs::path path = f.Doc(text);
    f.profile.LoadProfile(path);
    EXPECT_EQ(ReadBack(path)["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3) << text;
    int kept = 0;
    for (auto& e : fs::directory_iterator(f.user)) {
      // rfind with position 0 matches only at the start, so this is a prefix test on the file
      // name.
      if (e.path().filename().string().rfind("p.Json.bad-", 0) == 0) {
        ++kept;
        EXPECT_EQ(test::ReadFile(e.path()), text);
      }
    }
    EXPECT_EQ(kept, 1) << text;
  }
}

TEST(BasicProfile, LightInfoRoundTripAndFlags) {
  ProfileFixture f;
  f.profile.LoadProfile(f.Doc(R"({"Device": [{"LightInfo": {"MultiColor": 5, "Red": 300, "Fx": -1}}]})"));
  LightRecord read = f.profile.GetLightInfo();
  // A MultiColor value of 5 reads as 1, and an Fx value of -1 reads back as 0xFF in direction.
  EXPECT_EQ(read.multicolour, 1);
  EXPECT_EQ(read.red, 255) << "a colour out of range is clamped, as the page shows it";
  EXPECT_EQ(read.direction, 0xFF);
  LightRecord record{1, 2, 3, 4, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  f.profile.SetLightInfo(record);
  LightRecord expected = record;
  // spare1, spare2 and valid are not stored and read back as 0. The other 11 of the 14 fields
  // become the 11 members checked below.
  expected.spare1 = expected.spare2 = expected.valid = 0;
  EXPECT_EQ(f.profile.GetLightInfo(), expected);
  EXPECT_EQ(f.profile.profile()["LightInfo"].size(), 11u);

  AudioLightRecord audio{1, 2, 3, 4, 5, 6, 7, 1, 0};
  f.profile.WriteAudioLight(audio);
  EXPECT_EQ(f.profile.ReadAudioLight(), audio);
}

// A null element reads as an all-default record with valid 0. An element that is present reads as
// valid 1, even when it is not an object. In the object element, 258 is clamped to 255 and an
// LEDDirection of 7 reads as 1.
TEST(BasicProfile, LightListNullElementsAreInvalid) {
  ProfileFixture f;
  f.profile.LoadProfile(f.Doc(R"({"Device": [{"LightList": [null, {"LEDREGMode": 2, "LEDDirection": 7,
      "LEDMultiColor": 0, "red": 1, "green": 2, "blue": 258}, 5]}]})"));
  std::vector<LightRecord> list = f.profile.GetLightList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], LightRecord{});
  EXPECT_EQ(list[1].valid, 1);
  EXPECT_EQ(list[1].mode, 2);
  EXPECT_EQ(list[1].direction, 1);
  EXPECT_EQ(list[1].blue, 255);  // clamped
  EXPECT_EQ(list[2].valid, 1);  // present but not an object: valid, zero fields
  EXPECT_EQ(list[2].mode, 0);
}

// An Assignment's bytes, from high to low, fill the last three KeyItem fields. For example,
// 1048832 is 0x100100 and gives {0, 0x10, 0x01, 0x00}; 7340545 is 0x700201 and gives {0, 0x70,
// 0x02, 0x01}, whose last field is id 1. Writing reverses this: {0, 0x20, 0, 4} becomes 0x200004,
// and {0, 0x30, 0xCD, 0} becomes 3198208, which is 0x30CD00.
TEST(BasicProfile, KeyListPacksAndKeepsTheTail) {
  ProfileFixture f;
  f.profile.LoadProfile(f.Doc(R"({"Device": [{"KeyList": [
      {"Assignment": 1048832, "DefaultAssignment": 1048832},
      {"Assignment": 7340545, "DefaultAssignment": 1049600},
      {"Assignment": 1, "DefaultAssignment": 2}]}]})"));
  std::vector<KeyListEntry> list = f.profile.GetKeyList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].current, (KeyItem{0, 0x10, 0x01, 0x00}));
  EXPECT_EQ(list[1].current, (KeyItem{0, 0x70, 0x02, 0x01}));
  EXPECT_EQ(list[1].current.id, 1);
  EXPECT_EQ(list[1].defaults, (KeyItem{0, 0x10, 0x04, 0x00}));
  // Fewer entries: the tail stays; more: new elements hold only "Assignment".
  f.profile.SetKeyList({KeyListEntry{KeyItem{0, 0x20, 0, 4}, KeyItem{}}});
  // keys refers into the live document, so the checks after the next SetKeyList see that call's
  // writes.
  const Json::Value& keys = f.profile.profile()["KeyList"];
  EXPECT_EQ(keys[0]["Assignment"].asInt(), 0x200004);
  // The entry's defaults are empty, yet the stored DefaultAssignment is unchanged. SetKeyList
  // therefore writes only Assignment.
  EXPECT_EQ(keys[0]["DefaultAssignment"].asInt(), 1048832);
  EXPECT_EQ(keys[2]["Assignment"].asInt(), 1);
  std::vector<KeyListEntry> longer(4);
  longer[3].current = KeyItem{0, 0x30, 0xCD, 0};
  f.profile.SetKeyList(longer);
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[3], Parse(R"({"Assignment": 3198208})"));
}

// The config lists four entries: one with an existing Guid, one whose Guid leads out of the user
// folder, one with an empty Guid and one with a numeric Guid. Only g1.light lies in the user
// folder, and outside.light lies at the scratch root. Mode 0 picks the first entry, so its single
// step comes from g1.light: red 511 reads as 0xFF, while Time and the negative Cyle are kept as
// written.
TEST(BasicProfile, CustomEffectsComeFromTheUserFolder) {
  ProfileFixture f;
  f.dir.Write("user/pelin_light.config", R"({"LightInfo": [[{"LightName": "a", "Guid": "g1"},
      {"LightName": "b", "Guid": "../../outside"}, {"LightName": "c", "Guid": ""}, {"Guid": 5}]]})");
  f.dir.Write("user/g1.light", R"({"LEDEffectList": [{"LEDREGMode": 1, "LEDBrightness": 2, "LEDSpeed": 3,
      "LEDDirection": 1, "LEDMultiColor": 0, "red": 511, "green": 6, "blue": 7, "Time": 100, "Cyle": -2}]})");
  f.dir.Write("outside.light", R"({"LEDEffectList": [{"LEDREGMode": 9}]})");
  f.profile.SetLightConfigPath(LightConfigPath(f.user, "pelin_light"));
  f.profile.LoadLightConfig(f.profile.GetLightConfigPath());
  f.profile.LoadProfile(f.Doc(R"({"Device": [{"LightInfo": {"SelectItem": 0}}]})"));
  // Run from another working directory: the effect must still be found.
  fs::path old = fs::current_path();
  fs::current_path(f.dir.path());
  f.profile.GetLightInfo();
  std::vector<LightEffectStep> steps = f.profile.GetLightEffects();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].red, 0xFF);
  EXPECT_EQ(steps[0].time, 100);
  EXPECT_EQ(steps[0].cycle, -2);
  // Hostile, empty, wrong-typed and out-of-range Guids give no steps.
  for (int mode : {1, 2, 3, 4, 200}) {
    LightRecord light;
    light.mode = static_cast<uint8_t>(mode);
    f.profile.SetLightInfo(light);
    EXPECT_TRUE(f.profile.GetLightEffects().empty()) << mode;
  }
  fs::current_path(old);
}

// The first two documents put wrong types in each section and in the members inside them. The
// others have a Device slot that is not an object, a Device that is not an array, a nested array,
// a top-level array or a bare string.
TEST(BasicProfile, WrongTypesInEverySectionReadAsDefaults) {
  const char* documents[] = {
      R"({"Device": [{"LightInfo": [1, 2], "AudioLightInfo": "x", "LightList": {"a": 1}, "KeyList": 5}]})",
      R"({"Device": [{"LightInfo": {"SelectItem": "3", "Light": {}, "MultiColor": "yes", "Red": 1e300},
          "AudioLightInfo": {"AudioMode": [], "7ColorFlags": "1"},
          "LightList": [[], "s", {"LEDREGMode": "1", "red": null}],
          "KeyList": [{"Assignment": "65536"}, [], {"Assignment": -1, "DefaultAssignment": 1e30}]}]})",
      R"({"Device": [5]})",
      R"({"Device": {"0": {}}})",
      R"({"Device": [[{"LightInfo": {"SelectItem": 1}}]]})",
      R"([{"Device": 1}])",
      R"("just text")",
  };
  for (const char* text : documents) {
    // The factory slot is empty, so documents replaced from it also read as defaults, and mode 0
    // holds whether a document is kept or replaced.
    ProfileFixture f(R"({"Device": [{}]})");
    fs::path path = f.Doc(text);
    f.profile.SetProfilePath(path);
    f.profile.LoadProfile(path);
    // Taken after loading, so the later comparison shows that the getters changed nothing.
    Json::Value before = f.profile.profile();
    LightRecord light = f.profile.GetLightInfo();
    EXPECT_EQ(light.mode, 0) << text;
    EXPECT_EQ(light.multicolour, 0) << text;
    f.profile.ReadAudioLight();
    for (const LightRecord& r : f.profile.GetLightList()) EXPECT_EQ(r.mode, 0) << text;
    for (const KeyListEntry& e : f.profile.GetKeyList()) EXPECT_EQ(e.defaults.type, 0) << text;
    EXPECT_EQ(f.profile.profile(), before) << text;
    // And the setters still work on it.
    f.profile.SetLightInfo(LightRecord{});
    f.profile.SetKeyList(std::vector<KeyListEntry>(2));
    EXPECT_TRUE(f.profile.Save()) << text;
    // The two default entries write Assignment 0, even for documents whose KeyList or Device had
    // the wrong type.
    EXPECT_EQ(ReadBack(path)["Device"][0]["KeyList"][1]["Assignment"].asInt(), 0) << text;
  }
}

TEST(BasicProfile, InvalidSlotsAndPathsWriteNothing) {
  ProfileFixture f;
  fs::path path = f.user / "p.Json";
  // With slot -1, LoadProfile returns null and creates no file.
  f.profile.SetDeviceSlot(-1);
  EXPECT_TRUE(f.profile.LoadProfile(path).isNull());
  EXPECT_FALSE(fs::exists(path));
  f.profile.SetDeviceSlot(0);
  // An invalid profile identifier gives no path: the factory slot is loaded, nothing is written.
  EXPECT_TRUE(ProfileDocumentPath(f.user, "../../x").empty());
  EXPECT_TRUE(ProfileDocumentPath(f.user, "").empty());
  EXPECT_TRUE(ProfileDocumentPath(f.user, "a/b").empty());
  // Loading the empty path returns the factory slot (SelectItem 3) but creates no user file.
  EXPECT_EQ(f.profile.LoadProfile(ProfileDocumentPath(f.user, "../../x"))["LightInfo"]["SelectItem"].asInt(), 3);
  EXPECT_FALSE(f.profile.Save());  // no profile path was ever set
  int entries = 0;
  for (auto& e : fs::recursive_directory_iterator(f.dir.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 3);  // DefaultData, its document and the empty user folder
}

// The shipped factory documents hold every section their device reads.
TEST(FactoryDocuments, EveryDeviceTypeHasACompleteProfile) {
  // Row order must match DeviceTypeTable, which is why typeName is ASSERTed before the other
  // checks. The leds value is compared with both the layout table's ledCount and the LightList
  // size, and a keys value of 0 skips the KeyList count.
  struct Expect {
    const char* typeName;
    unsigned leds;
    unsigned keys;
    std::vector<const char*> sections;
  } expects[] = {
      {"mouse", 15, 11, {"LightInfo", "LightList", "KeyList", "DPIStages", "SystemStages", "ReportStages", "CorrectInfo"}},
      {"keyboard", 170, 170, {"LightInfo", "AudioLightInfo", "LightList", "KeyList", "SystemStages", "CustomLightMode"}},
      {"MousePad", 15, 0, {"LightInfo", "LightList"}},
      {"HD", 13, 0, {"LightInfo", "LightList", "SystemSetStages", "EQHzValueInfo"}},
  };
  for (int row = 0; row < kDeviceTypeRowCount; ++row) {
    const Expect& e = expects[row];
    ASSERT_STREQ(DeviceTypeTable()[row].typeName, e.typeName);
    EXPECT_EQ(static_cast<int>(e.leds), DeviceLayoutTable()[row].ledCount);
    fs::path path = FactoryProfilePath(e.typeName);
    Json::Value doc = ReadBack(path);
    ASSERT_TRUE(doc.isObject()) << path;
    // The factory document must have Device as its only top-level member.
    EXPECT_EQ(doc.getMemberNames(), std::vector<std::string>{"Device"}) << path;
    const Json::Value& slot = doc["Device"][0];
    for (const char* section : e.sections) EXPECT_FALSE(json::Member(slot, section).isNull()) << e.typeName << section;
    EXPECT_EQ(slot["LightList"].size(), e.leds) << e.typeName;
    if (e.keys) {
      EXPECT_EQ(slot["KeyList"].size(), e.keys) << e.typeName;
    }
    // Every factory key starts with its Assignment equal to its DefaultAssignment.
    for (const Json::Value& key : json::Member(slot, "KeyList"))
      EXPECT_EQ(key["Assignment"], key["DefaultAssignment"]) << e.typeName;
  }
  Json::Value mouse = ReadBack(FactoryProfilePath("mouse"))["Device"][0];
  EXPECT_EQ(mouse["DPIStages"]["StageDPIs"].size(), 5u);
  EXPECT_EQ(mouse["KeyList"][10]["DefaultAssignment"].asInt(), 0x147802);  // fire, interval 120, count 2
  Json::Value hd = ReadBack(FactoryProfilePath("HD"))["Device"][0];
  ASSERT_EQ(hd["EQHzValueInfo"].size(), 13u);
  // Entry 0 is not checked. Entries 1 to 12 each hold ten values.
  for (unsigned t = 1; t <= 12; ++t) EXPECT_EQ(hd["EQHzValueInfo"][t].size(), 10u);
  EXPECT_EQ(hd["EQHzValueInfo"][1][0]["value"].asInt(), 7);
}

TEST(FactoryDocuments, SharedDocumentsParseWithTheirMembers) {
  fs::path data = DefaultDataDir();
  Json::Value languages = ReadBack(data / "Language.config")["Language"];
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0]["Language_ID"].asInt(), 1033);  // English first: the default
  EXPECT_EQ(languages[1]["Language_ID"].asInt(), 2052);
  // Each language entry needs all three members as strings.
  for (const Json::Value& l : languages)
    for (const char* key : {"Language_name", "Language_file", "Language_text"}) EXPECT_TRUE(l[key].isString()) << key;

  Json::Value lights = ReadBack(data / "default_light.json");
  EXPECT_EQ(lights["DefaultLightName"].size(), 4u);
  EXPECT_EQ(lights["AreaLightName"].size(), 4u);
  EXPECT_LE(lights["DefaultLightName"][1].size(), 10u);  // the mouse takes modes below 10

  EXPECT_TRUE(ReadBack(data / "AudioFile.json")["Device"]["AudioLightInfo"]["nStyleB3"].isInt());

  Json::Value palette = ReadBack(data / "color_option_info.config")["coloroptioninfo"];
  // Both palette lists must have exactly 20 entries, and each colour string is checked to be 8
  // characters long.
  ASSERT_EQ(palette["palletDialogcoloroption"].size(), 20u);
  ASSERT_EQ(palette["palletDialogcollectcoloroption"].size(), 20u);
  for (const Json::Value& c : palette["palletDialogcoloroption"]) EXPECT_EQ(c["color"].asString().size(), 8u);

  // ShootData_0 to ShootData_3 are read from the default data folder.
  for (int gun = 0; gun < 4; ++gun) {
    Json::Value events = ReadBack(data / ("ShootData_" + std::to_string(gun) + ".Shoot"))["Events"];
    ASSERT_EQ(events.size(), 180u) << gun;  // 30 bullets of six events
    // Bullet b takes events 6b to 6b+5. The test fixes the first event's Action, the Type of the
    // third and fourth events, and the Button of the fifth.
    for (unsigned b = 0; b < 30; ++b) {
      EXPECT_EQ(events[6 * b]["Action"].asString(), "down");
      EXPECT_EQ(events[6 * b + 2]["Type"].asInt(), 4);
      EXPECT_EQ(events[6 * b + 3]["Type"].asInt(), 5);
      EXPECT_EQ(events[6 * b + 4]["Button"].asInt(), 0);
    }
  }
}

}  // namespace
}  // namespace korvath
