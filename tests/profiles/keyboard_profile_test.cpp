/*
 * Tests for CKeyboardProfiledata against profile documents written to a scratch directory. Each
 * test points the object at a file, loads it, and then calls getters, setters and Save. A getter
 * returns a value clamped into range and also keeps a held copy (HeldSystemSettings,
 * HeldGroupIndex, HeldColours), which must equal what it returned. Getters write into the loaded
 * document only to add the colour entries they fill in. Setters change the document, and Save
 * writes it back, keeping members the object does not know.
 */
#include "profiles/keyboard_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_util.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// Builds the JSON text of one colour object. It is used both to seed documents and as the text
// expected after the object writes colours.
std::string Colour(int r, int g, int b, int a) {
  return R"({"Red": )" + std::to_string(r) + R"(, "Green": )" + std::to_string(g) + R"(, "Blue": )" +
         std::to_string(b) + R"(, "Alpha": )" + std::to_string(a) + "}";
}

// A user profile document holding `slot` at "Device"[0], loaded without a
// factory document (so wrong types reach the readers unrepaired).
struct KeyboardFixture {
  test::ScratchDir dir;
  CKeyboardProfiledata keyboard;
  fs::path path;
  // The slot becomes the only element of "Device". The path is set before loading, so a later Save
  // writes back to this same file.
  void Load(const std::string& slot) {
    path = dir.Write("p.Json", R"({"profilename": "Mine", "Device": [)" + slot + "]}");
    keyboard.SetProfilePath(path);
    keyboard.LoadProfile(path);
  }
};

TEST(KeyboardProfile, SystemSettingsAreReadIntoRange) {
  struct Case {
    const char* name;
    std::string slot;
    // The fields are in the order Repeat, RepeatDelay, Key6Flag, PollingRate, WFlag, WinFlag, as
    // the plain-values case shows: {20, 2, 1, 3, 0, 1}.
    KeyboardSystemSettings expected;
  } cases[] = {
      {"no section", R"({"LightInfo": {}})", {}},
      {"section of the wrong type", R"({"SystemStages": [20, 1]})", {}},
      {"plain values",
       R"({"SystemStages": {"Repeat": 20, "RepeatDelay": 2, "Key6Flag": 1, "PollingRate": 3, "WFlag": 0, "WinFlag": 1}})",
       {20, 2, 1, 3, 0, 1}},
      // 65536 would wrap to 0 with the low 16 bits: the slider's far end is meant.
      {"repeat past 16 bits",
       R"({"SystemStages": {"Repeat": 65536, "RepeatDelay": 0}})",
       {65535, 0, 0, 0, 0, 0}},
      {"repeat negative", R"({"SystemStages": {"Repeat": -4}})", {}},
      // Four delay options: anything past them is the last one.
      {"delay past the options", R"({"SystemStages": {"RepeatDelay": 7}})", {0, 3, 0, 0, 0, 0}},
      {"delay negative", R"({"SystemStages": {"RepeatDelay": -1}})", {}},
      // An unknown polling code stays (the page shows option 0 and sends it unchanged)
      // as long as it fits the byte it travels in.
      {"polling code 4 kept", R"({"SystemStages": {"PollingRate": 4}})", {0, 0, 0, 4, 0, 0}},
      {"polling past a byte", R"({"SystemStages": {"PollingRate": 300}})", {0, 0, 0, 255, 0, 0}},
      {"flags read any non-zero as set",
       R"({"SystemStages": {"Key6Flag": 5, "WFlag": -1, "WinFlag": 65536}})",
       {0, 0, 1, 0, 1, 1}},
      {"flags as booleans", R"({"SystemStages": {"Key6Flag": true, "WFlag": false}})", {0, 0, 1, 0, 0, 0}},
      {"wrong-typed members read as zero",
       R"({"SystemStages": {"Repeat": "20", "RepeatDelay": [1], "PollingRate": {}, "WinFlag": "1", "WFlag": 1}})",
       {0, 0, 0, 0, 1, 0}},
      {"reals are truncated",
       R"({"SystemStages": {"Repeat": 31.9, "RepeatDelay": 1.5}})",
       {31, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    KeyboardFixture f;
    f.Load(c.slot);
    // The snapshot lets the last check prove that reading the settings wrote nothing.
    const Json::Value before = f.keyboard.profile();
    EXPECT_EQ(f.keyboard.GetKeyboardSystemSettings(), c.expected) << c.name;
    // The getter keeps the settings it returned as its held copy, so both must match the case.
    EXPECT_EQ(f.keyboard.HeldSystemSettings(), c.expected) << c.name;
    EXPECT_EQ(f.keyboard.profile(), before) << c.name << ": a getter changed the profile";
  }
}

TEST(KeyboardProfile, CustomGroupIndexIsAGroupTheKeyboardCanHold) {
  struct Case {
    const char* name;
    std::string slot;
    // The index is read into 0..127: 128 and 4000000000 give 127, while negatives, strings and a
    // section that is not an object give 0.
    int32_t expected;
  } cases[] = {
      {"no section", R"({})", 0},
      {"no member", R"({"CustomLightMode": {"LightColorInfo": []}})", 0},
      {"stored", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 2}})", 2},
      {"last group", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 127}})", 127},
      // Page 128 would start at offset 0x10000, past the 16-bit page offset.
      {"past the last group", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 128}})", 127},
      {"huge", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 4000000000}})", 127},
      {"negative", R"({"CustomLightMode": {"CustomLightModeGroupIndex": -3}})", 0},
      {"a string", R"({"CustomLightMode": {"CustomLightModeGroupIndex": "5"}})", 0},
      {"section is an array", R"({"CustomLightMode": [5]})", 0},
  };
  for (const Case& c : cases) {
    KeyboardFixture f;
    f.Load(c.slot);
    EXPECT_EQ(f.keyboard.GetCustomGroupIndex(), c.expected) << c.name;
    EXPECT_EQ(f.keyboard.HeldGroupIndex(), c.expected) << c.name;
  }

  KeyboardFixture f;
  // Here the section is a number, not an object. After the setter it still holds the index member,
  // so the setter must build the section as an object.
  f.Load(R"({"CustomLightMode": 7})");
  // Setting 200 stores 127 both in the held copy and in the document, and -1 reads back as 0.
  f.keyboard.SetCustomGroupIndex(200);
  EXPECT_EQ(f.keyboard.HeldGroupIndex(), 127);
  EXPECT_EQ(f.keyboard.profile()["CustomLightMode"]["CustomLightModeGroupIndex"].asInt(), 127);
  f.keyboard.SetCustomGroupIndex(-1);
  EXPECT_EQ(f.keyboard.GetCustomGroupIndex(), 0);
  f.keyboard.SetCustomGroupIndex(5);
  EXPECT_EQ(f.keyboard.GetCustomGroupIndex(), 5);
}

// GetCustomColours reads one group and writes the entries it lacks as zero
// colours; the table gives the group as stored, the call, the colours
// returned and the group as it must be afterwards.
TEST(KeyboardProfile, CustomColoursFillWhatIsMissing) {
  const std::string zero = Colour(0, 0, 0, 0);
  const std::string a = Colour(1, 2, 3, 4);
  const std::string b = Colour(250, 0, 9, 255);
  // An entry that is already an object is read with each component clamped to 0..255 (300 gives
  // 255, -5 gives 0, a string or a missing member gives 0) and is left as stored. Null entries,
  // entries that are not objects, and a missing tail up to count are written as zero colours. A
  // group that is not an array is replaced as a whole. Entries past count are left alone, and a
  // group that was never stored is created.
  struct Case {
    const char* name;
    std::string slot;
    int32_t group, count;
    std::vector<KeyColour> expected;
    std::string groupAfter;  // "LightColorInfo"[group] afterwards
  } cases[] = {
      {"present entries as stored",
       R"({"CustomLightMode": {"LightColorInfo": [[)" + a + "," + b + "]]}}",
       0,
       2,
       {{1, 2, 3, 4}, {250, 0, 9, 255}},
       "[" + a + "," + b + "]"},
      {"short group gets its tail",
       R"({"CustomLightMode": {"LightColorInfo": [[)" + a + "]]}}",
       0,
       3,
       {{1, 2, 3, 4}, {}, {}},
       "[" + a + "," + zero + "," + zero + "]"},
      {"null entry in the middle",
       R"({"CustomLightMode": {"LightColorInfo": [[)" + a + ", null," + b + "]]}}",
       0,
       3,
       {{1, 2, 3, 4}, {}, {250, 0, 9, 255}},
       "[" + a + "," + zero + "," + b + "]"},
      {"entries that are no colour",
       R"({"CustomLightMode": {"LightColorInfo": [[7, "red", [1, 2]]]}})",
       0,
       3,
       {{}, {}, {}},
       "[" + zero + "," + zero + "," + zero + "]"},
      {"entries past count untouched",
       R"({"CustomLightMode": {"LightColorInfo": [[)" + a + "," + b + ", 7, null]]}}",
       0,
       1,
       {{1, 2, 3, 4}},
       "[" + a + "," + b + ", 7, null]"},
      {"other groups stay, the asked one is made",
       R"({"CustomLightMode": {"CustomLightModeGroupIndex": 0, "LightColorInfo": [[)" + a + "]]}}",
       2,
       2,
       {{}, {}},
       "[" + zero + "," + zero + "]"},
      {"components clamped, missing ones zero",
       R"({"CustomLightMode": {"LightColorInfo": [[{"Red": 300, "Green": -5, "Blue": "x", "Extra": 1}]]}})",
       0,
       1,
       {{255, 0, 0, 0}},
       R"([{"Red": 300, "Green": -5, "Blue": "x", "Extra": 1}])"},
      {"group is an object",
       R"({"CustomLightMode": {"LightColorInfo": [{"0": 1}]}})",
       0,
       1,
       {{}},
       "[" + zero + "]"},
      {"count 0", R"({"CustomLightMode": {"LightColorInfo": [[)" + a + "]]}}", 0, 0, {}, "[" + a + "]"},
  };
  for (const Case& c : cases) {
    KeyboardFixture f;
    f.Load(c.slot);
    // The held list is filled from group 5 first. The later check then shows that GetCustomColours
    // replaces the held list instead of merging into it.
    f.keyboard.SetCustomColours({{9, 9, 9, 9}}, 5);  // held colours from before, in another group
    const Json::Value before = f.keyboard.profile()["CustomLightMode"]["LightColorInfo"];
    EXPECT_EQ(f.keyboard.GetCustomColours(c.group, c.count), c.expected) << c.name;
    EXPECT_EQ(f.keyboard.HeldColours(), c.expected) << c.name;
    const Json::Value& groups = f.keyboard.profile()["CustomLightMode"]["LightColorInfo"];
    EXPECT_EQ(groups[c.group], Parse(c.groupAfter)) << c.name;
    // Every group except the one asked for must be unchanged, including group 5 and any groups
    // created on the way to it.
    for (Json::ArrayIndex g = 0; g < before.size(); ++g) {
      if (static_cast<int32_t>(g) == c.group) continue;
      EXPECT_EQ(groups[g], before[g]) << c.name << ": group " << g;
    }
  }
}

TEST(KeyboardProfile, ProfileWithoutColoursGetsAWholeZeroGroupOnSave) {
  KeyboardFixture f;
  f.Load(R"({"LightInfo": {"SelectItem": 20}})");
  // There is no CustomLightMode section, so this read creates group 0 with 104 zero colours.
  std::vector<KeyColour> colours = f.keyboard.GetCustomColours(0, 104);
  ASSERT_EQ(colours.size(), 104u);
  for (const KeyColour& c : colours) EXPECT_EQ(c, KeyColour{});
  // Save writes the whole document, so the top-level "profilename" survives next to the new group.
  ASSERT_TRUE(f.keyboard.Save());
  Json::Value doc = ReadBack(f.path);
  EXPECT_EQ(doc["profilename"].asString(), "Mine");
  const Json::Value& group = doc["Device"][0]["CustomLightMode"]["LightColorInfo"][0];
  ASSERT_EQ(group.size(), 104u);
  for (const Json::Value& entry : group) EXPECT_EQ(entry, Parse(Colour(0, 0, 0, 0)));
  // Reading colours adds the group but not the group index member.
  EXPECT_FALSE(doc["Device"][0]["CustomLightMode"].isMember("CustomLightModeGroupIndex"));
}

TEST(KeyboardProfile, GroupsAndCountsOutsideTheKeyboardAreRefused) {
  KeyboardFixture f;
  const std::string stored = R"({"CustomLightMode": {"LightColorInfo": [[)" + Colour(1, 2, 3, 4) + "]]}}";
  f.Load(stored);
  const Json::Value before = f.keyboard.profile();
  struct Case {
    const char* name;
    int32_t group, count;
    std::size_t size;
  } cases[] = {
      {"negative group", -1, 3, 3},
      {"group past the page offsets", kKeyColourGroups, 3, 3},
      {"huge group", 2000000000, 2, 2},
      {"negative count", 0, -5, 0},
  };
  for (const Case& c : cases) {
    std::vector<KeyColour> colours = f.keyboard.GetCustomColours(c.group, c.count);
    // A refused request still returns count default colours, so the caller gets a vector of the
    // size it asked for. A negative count gives none, and nothing is written in either case.
    EXPECT_EQ(colours, std::vector<KeyColour>(c.size)) << c.name;
    EXPECT_EQ(f.keyboard.profile(), before) << c.name << ": nothing may be written";
  }
  // Groups outside 0..kKeyColourGroups-1 make the setter return false, and the document stays as
  // it was.
  EXPECT_FALSE(f.keyboard.SetCustomColours({{1, 1, 1, 1}}, -1));
  EXPECT_FALSE(f.keyboard.SetCustomColours({{1, 1, 1, 1}}, kKeyColourGroups));
  EXPECT_EQ(f.keyboard.profile(), before);

  // At most one colour per LED slot is read (and filled in).
  std::vector<KeyColour> all = f.keyboard.GetCustomColours(0, 100000);
  // A count of 100000 is capped at kKeyboardColourKeys. The stored entry is kept, and the group is
  // filled in up to that same size.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kKeyboardColourKeys));
  EXPECT_EQ(all[0], (KeyColour{1, 2, 3, 4}));
  EXPECT_EQ(f.keyboard.profile()["CustomLightMode"]["LightColorInfo"][0].size(),
            static_cast<Json::ArrayIndex>(kKeyboardColourKeys));
  // The last group the keyboard holds is usable.
  EXPECT_TRUE(f.keyboard.SetCustomColours({{7, 7, 7, 7}}, kKeyColourGroups - 1));
  EXPECT_EQ(f.keyboard.GetCustomColours(kKeyColourGroups - 1, 1), (std::vector<KeyColour>{{7, 7, 7, 7}}));
}

// Everything the keyboard writes comes back from the file in a fresh object.
TEST(KeyboardProfile, RoundTripThroughTheStore) {
  KeyboardFixture f;
  // Group 0 is empty, and group 1 has three entries, the middle one with an extra "Note" member.
  // SystemStages carries a member the object does not read.
  f.Load(R"({"CustomLightMode": {"LightColorInfo": [[], [)" + Colour(5, 5, 5, 5) + "," +
         R"({"Red": 1, "Green": 1, "Blue": 1, "Alpha": 1, "Note": "kept"}, )" + Colour(6, 6, 6, 6) +
         R"(]]}, "SystemStages": {"Foreign": 3}})");
  const KeyboardSystemSettings settings{33, 2, 1, 4, 1, 0};
  const std::vector<KeyColour> colours{{10, 20, 30, 255}, {0, 255, 128, 64}};
  const AudioLightRecord audio{2, 10, 20, 30, 40, 50, 60, 1, 0};
  LightRecord light;
  light.mode = 20;
  light.brightness = 4;
  light.customGroup = 1;
  f.keyboard.SetKeyboardSystemSettings(settings);
  ASSERT_TRUE(f.keyboard.SetCustomColours(colours, 1));
  // The index must name the group just written, so that the reload below finds the colours in
  // group 1.
  f.keyboard.SetCustomGroupIndex(1);
  f.keyboard.WriteAudioLight(audio);
  f.keyboard.SetLightInfo(light);
  ASSERT_TRUE(f.keyboard.Save());

  CKeyboardProfiledata reloaded;
  // The fresh object loads the same file without setting its own profile path, since it only
  // reads.
  reloaded.LoadProfile(f.path);
  EXPECT_EQ(reloaded.GetKeyboardSystemSettings(), settings);
  EXPECT_EQ(reloaded.GetCustomGroupIndex(), 1);
  // Writing two colours to group 1 replaces its first two entries, and the third stored entry,
  // 6,6,6,6, stays.
  EXPECT_EQ(reloaded.GetCustomColours(1, 3), (std::vector<KeyColour>{colours[0], colours[1], {6, 6, 6, 6}}));
  EXPECT_EQ(reloaded.ReadAudioLight(), audio);
  EXPECT_EQ(reloaded.GetLightInfo(), light);

  Json::Value doc = ReadBack(f.path);
  EXPECT_EQ(doc["profilename"].asString(), "Mine");
  const Json::Value& slot = doc["Device"][0];
  // Unknown members survive a write, and the written settings, such as PollingRate 4, sit beside
  // them.
  EXPECT_EQ(slot["SystemStages"]["Foreign"].asInt(), 3);
  EXPECT_EQ(slot["SystemStages"]["PollingRate"].asInt(), 4);
  // The setter updates the members of an existing colour object instead of replacing it, so "Note"
  // stays while Red takes the new value 0.
  EXPECT_EQ(slot["CustomLightMode"]["LightColorInfo"][1][1]["Note"].asString(), "kept");
  EXPECT_EQ(slot["CustomLightMode"]["LightColorInfo"][1][1]["Red"].asInt(), 0);
  // Group 0 was not written and stays an empty array.
  EXPECT_EQ(slot["CustomLightMode"]["LightColorInfo"][0], Json::Value(Json::arrayValue));
  EXPECT_EQ(slot["AudioLightInfo"]["7ColorFlags"].asInt(), 1);
}

// A keyboard profile made from the shipped factory document: every section
// the keyboard reads is there, and reading the groups it ships changes nothing.
TEST(KeyboardProfile, FactoryDocumentReadsCompletely) {
  test::ScratchDir dir;
  CKeyboardProfiledata keyboard;
  // The profile file does not exist yet, so loading must fall back to the factory document and
  // still yield an object.
  keyboard.SetDefaultPath(FactoryProfilePath("keyboard"));
  fs::path path = dir.path() / "new.Json";
  keyboard.SetProfilePath(path);
  ASSERT_TRUE(keyboard.LoadProfile(path).isObject());
  // The factory defaults are Repeat 20, RepeatDelay 1, and zero for everything else.
  EXPECT_EQ(keyboard.GetKeyboardSystemSettings(), (KeyboardSystemSettings{20, 1, 0, 0, 0, 0}));
  EXPECT_EQ(keyboard.GetCustomGroupIndex(), 0);
  const Json::Value before = keyboard.profile();
  // The three shipped groups: every key white, red, blue.
  const KeyColour shipped[] = {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
  ASSERT_EQ(before["CustomLightMode"]["LightColorInfo"].size(), std::size(shipped));
  for (int32_t g = 0; g < static_cast<int32_t>(std::size(shipped)); ++g) {
    EXPECT_EQ(keyboard.GetCustomColours(g, kKeyboardColourKeys),
              std::vector<KeyColour>(kKeyboardColourKeys, shipped[g]))
        << "group " << g;
  }
  // Each shipped group already holds kKeyboardColourKeys colours, so reading whole groups adds
  // nothing.
  EXPECT_EQ(keyboard.profile(), before) << "the shipped groups hold every key";
  // The key list holds one entry per LED slot.
  EXPECT_EQ(keyboard.GetKeyList().size(), static_cast<std::size_t>(kKeyboardColourKeys));
  EXPECT_EQ(keyboard.ReadAudioLight(), (AudioLightRecord{0, 0, 0, 255, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace korvath
