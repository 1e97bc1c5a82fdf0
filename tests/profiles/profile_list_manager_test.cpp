// The profile list manager against real files: the list's edge cases as one
// table (each case starts from a list written by hand, runs one operation
// and compares the names, the selection and the documents on disk), then the
// mends: the deleted profile's successor, exports of missing documents,
// selections outside the list, unreadable lists and imports that are no
// profile.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "profiles/json_access.h"
#include "profiles/json_test_util.h"
#include "profiles/profile_list.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// The factory slot carries the string "factory" under "Mark", so a document built from it can be
// told apart from the user documents, whose "Mark" is a number.
constexpr const char* kFactory = R"({"Device": [{"LightInfo": {"SelectItem": 3}, "Mark": "factory"}]})";

// Members are initialised in declaration order, so `dir` exists before the factory document is
// written into it. Only WriteList puts anything under "user".
struct Folder {
  test::ScratchDir dir;
  fs::path factory = dir.Write("DefaultData/mouse.Json", kFactory);
  fs::path user = dir.path() / "user";

  // A list of `names` with identifiers "id0", "id1"... and a document for
  // each whose "Device"[0]."Mark" is its index.
  void WriteList(const std::vector<std::string>& names, int select) {
    // The list is built as text, so a test can store any names and any "profileselect", even one
    // outside the list.
    std::ostringstream list;
    list << R"({"profilelist": [)";
    for (size_t i = 0; i < names.size(); ++i) {
      list << (i ? "," : "") << R"({"profilename": ")" << names[i] << R"(", "profileUUID": "id)" << i
           << R"(", "profileislink": 0, "profilelinkmame": ""})";
      // Each document repeats its entry's name and identifier, which lets the checks at the end of
      // each case match documents to entries.
      dir.Write("user/id" + std::to_string(i) + ".Json",
                R"({"Device": [{"Mark": )" + std::to_string(i) + R"(}], "profilename": ")" + names[i] +
                    R"(", "profileUUID": "id)" + std::to_string(i) + R"("})");
    }
    list << R"(], "profileselect": )" << select << "}";
    dir.Write("user/ProfileList.ini", list.str());
  }
  // The list is read back from disk on every call, so these accessors report the file and never
  // what the manager holds.
  Json::Value List() const { return ReadBack(user / "ProfileList.ini"); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const Json::Value list = List();
    for (uint32_t i = 0; i < json::ArraySize(json::Member(list, "profilelist")); ++i)
      names.push_back(
          json::AsString(json::Member(json::Element(json::Member(list, "profilelist"), i), "profilename")));
    return names;
  }
  std::string IdAt(int i) const {
    return json::AsString(json::Member(json::Element(json::Member(List(), "profilelist"), i), "profileUUID"));
  }
  // The default of -99 makes a missing "profileselect" fail every expected value.
  int Select() const { return static_cast<int>(json::AsInt(json::Member(List(), "profileselect"), -99)); }
  Json::Value Document(const std::string& id) const { return ReadBack(user / (id + ".Json")); }
};

// This matches seven groups of digits joined by underscores: four digits, then five pairs, then
// three.
bool IsTimestampId(const std::string& id) {
  return std::regex_match(id, std::regex(R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3})"));
}

// Numbered("p", 3) gives {"p1", "p2", "p3"}.
std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(stem + std::to_string(i));
  return names;
}

TEST(ProfileListManager, EdgeCasesOfTheList) {
  struct Case {
    const char* name;
    std::vector<std::string> names;  // empty: no list yet (first start)
    int select;
    std::function<void(ProfileListManager&, Folder&)> run;
    std::vector<std::string> expectedNames;
    int expectedSelect;
  };
  // Fifty entries are where Add is expected to be refused while Copy still adds a 51st, named
  // after the selected "p1".
  const std::vector<std::string> fifty = Numbered("p", 50);
  std::vector<std::string> fiftyOne = fifty;
  fiftyOne.push_back("p1 copy");
  // The cases expect names compared without regard to case. Add takes "profile<n>" with the
  // smallest free n, so {"profile1", "PROFILE2"} gives "profile3" and {"profile2"} gives
  // "profile1". Copy appends " copy" until the name is free, so "A" beside "a copy" gives "A copy
  // copy". Import starts from the file's stem and appends "(<n>)" when taken. Rename refuses blank
  // names and other entries' names but allows the entry's own name in another case. Delete refuses
  // the last entry.
  const Case cases[] = {
      {"first start makes profile1", {}, 0, [](ProfileListManager&, Folder&) {}, {"profile1"}, 0},
      {"add after profile1 and PROFILE2 gives profile3",
       {"profile1", "PROFILE2"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Add(), ProfileOpResult::kDone); },
       {"profile1", "PROFILE2", "profile3"},
       0},
      {"add after profile2 alone gives profile1",
       {"profile2"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Add(), ProfileOpResult::kDone); },
       {"profile2", "profile1"},
       0},
      {"add keeps the selection",
       {"a", "b"},
       1,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Add(), ProfileOpResult::kDone); },
       {"a", "b", "profile1"},
       1},
      {"add with 50 entries does nothing", fifty, 0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Add(), ProfileOpResult::kRefused); }, fifty, 0},
      {"copy with 50 entries adds a 51st", fifty, 0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Copy(), ProfileOpResult::kDone); }, fiftyOne, 0},
      {"copy of A beside a copy gives A copy copy",
       {"A", "a copy"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Copy(), ProfileOpResult::kDone); },
       {"A", "a copy", "A copy copy"},
       0},
      {"import Game.json beside game and Game(1) gives Game(1)(2)",
       {"game", "Game(1)"},
       0,
       [](ProfileListManager& m, Folder& f) {
         // The source's own "profilename" and "profileUUID" differ from the expected result, which
         // shows that Import takes the name from the file's stem.
         const fs::path source =
             f.dir.Write("elsewhere/Game.json", R"({"profilename": "x", "profileUUID": "y",
                                                                       "Device": [{"Mark": "imported"}]})");
         EXPECT_EQ(m.Import(source), ProfileOpResult::kDone);
       },
       {"game", "Game(1)", "Game(1)(2)"},
       0},
      {"rename to two spaces gives 2",
       {"a", "b"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Rename("  "), kRenameBlank); },
       {"a", "b"},
       0},
      {"rename to the own name in other case gives 1",
       {"Fast", "b"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Rename("FAST"), kRenameDone); },
       {"FAST", "b"},
       0},
      {"rename to another entry's name gives 0",
       {"a", "Slow"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Rename("slow"), kRenameTaken); },
       {"a", "Slow"},
       0},
      {"delete with one entry does nothing",
       {"only"},
       0,
       [](ProfileListManager& m, Folder&) { EXPECT_EQ(m.Delete(), ProfileOpResult::kRefused); },
       {"only"},
       0},
      {"delete the first of three leaves select 0",
       {"a", "b", "c"},
       0,
       [](ProfileListManager& m, Folder&) {
         // Starting at -1 shows that Delete wrote the new index.
         int next = -1;
         EXPECT_EQ(m.Delete(&next), ProfileOpResult::kDone);
         EXPECT_EQ(next, 0);
       },
       {"b", "c"},
       0},
      {"delete the third of three leaves select 1",
       {"a", "b", "c"},
       2,
       [](ProfileListManager& m, Folder&) {
         int next = -1;
         EXPECT_EQ(m.Delete(&next), ProfileOpResult::kDone);
         EXPECT_EQ(next, 1);
       },
       {"a", "b"},
       1},
  };
  // Each case gets a fresh folder and manager. With no names, no list is written, so Init meets a
  // first start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    if (!c.names.empty()) f.WriteList(c.names, c.select);
    ProfileListManager m;
    // Kind 2 is the kind that the reset test below labels a mouse.
    m.SetOwnerKind(2);
    m.SetFolders(f.user, f.factory);
    ASSERT_TRUE(m.Init());
    c.run(m, f);
    // The file, the manager's held entries and selection, and every document are checked against
    // the same expectation.
    EXPECT_EQ(f.Names(), c.expectedNames);
    EXPECT_EQ(f.Select(), c.expectedSelect);
    // What the manager holds is what the file says.
    std::vector<std::string> held;
    for (const ProfileListEntry& e : m.Entries()) held.push_back(e.name);
    EXPECT_EQ(held, c.expectedNames);
    EXPECT_EQ(m.SelectedIndex(), c.expectedSelect);
    // Every listed profile has its document naming it.
    for (size_t i = 0; i < c.expectedNames.size(); ++i) {
      const std::string id = f.IdAt(static_cast<int>(i));
      const Json::Value document = f.Document(id);
      EXPECT_EQ(json::AsString(json::Member(document, "profilename")), c.expectedNames[i]) << id;
      EXPECT_EQ(json::AsString(json::Member(document, "profileUUID")), id);
    }
  }
}

TEST(ProfileListManager, NewProfilesTakeTheirContentFromTheRightDocument) {
  // add: the factory slot; copy: the source's; import: the file's, with the
  // list's names; first start: a time-stamp identifier.
  Folder f;
  ProfileListManager m;
  m.SetFolders(f.user, f.factory);
  ASSERT_TRUE(m.Init());
  // On a first start, the created profile's identifier is expected to be a time stamp and its
  // "Device" a copy of the factory's.
  EXPECT_TRUE(IsTimestampId(f.IdAt(0))) << f.IdAt(0);
  EXPECT_EQ(json::Member(f.Document(f.IdAt(0)), "Device"), Parse(kFactory)["Device"]);

  f.WriteList({"a", "b"}, 1);  // the file wins over the held list
  int index = -1;
  // Copy works from the rewritten file, where "b" at index 1 is selected. The copy gets index 2
  // and the "Device" of "b", whose Mark is 1.
  ASSERT_EQ(m.Copy(&index), ProfileOpResult::kDone);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "b", "b copy"}));
  EXPECT_EQ(json::Member(f.Document(f.IdAt(2)), "Device"), Parse(R"([{"Mark": 1}])"));

  // Add takes the factory "Device" and is expected to get a new time-stamp identifier, distinct
  // from the copy's even when both are made within moments.
  ASSERT_EQ(m.Add(&index), ProfileOpResult::kDone);
  EXPECT_EQ(json::Member(f.Document(f.IdAt(3)), "Device"), Parse(kFactory)["Device"]);
  EXPECT_TRUE(IsTimestampId(f.IdAt(3)));
  EXPECT_NE(f.IdAt(3), f.IdAt(2));

  // The source carries a path-like identifier, a stale name and an extra member. The imported
  // document is expected to take its name from the file's stem and the list's identifier, while
  // "Device" and "Extra" are kept.
  const fs::path source = f.dir.Write("in/Mine.json", R"({"profilename": "old", "profileUUID": "../../x",
                                                         "Device": [{"Mark": "mine"}], "Extra": 5})");
  ASSERT_EQ(m.Import(source, &index), ProfileOpResult::kDone);
  const Json::Value imported = f.Document(f.IdAt(4));
  EXPECT_EQ(json::AsString(json::Member(imported, "profilename")), "Mine");
  EXPECT_EQ(json::AsString(json::Member(imported, "profileUUID")), f.IdAt(4));
  EXPECT_EQ(json::Member(imported, "Device"), Parse(R"([{"Mark": "mine"}])"));
  EXPECT_EQ(json::AsInt(json::Member(imported, "Extra")), 5);
  // The selection stayed with "b" through all of it.
  EXPECT_EQ(f.Select(), 1);
  // The selection is followed by identifier, so "id1" stays selected while entries are appended
  // after it.
  EXPECT_EQ(m.SelectedId(), "id1");
}

TEST(ProfileListManager, DeletingTheSelectedProfileSelectsTheNextAndItsFileIsGone) {
  Folder f;
  f.WriteList({"a", "b", "c"}, 1);
  ProfileListManager m;
  m.SetFolders(f.user, f.factory);
  ASSERT_TRUE(m.Init());
  int next = -1;
  // Deleting "b", the selected middle entry, is expected to remove its document and move the
  // selection to index 0.
  ASSERT_EQ(m.Delete(&next), ProfileOpResult::kDone);
  EXPECT_FALSE(fs::exists(f.user / "id1.Json"));
  EXPECT_EQ(next, 0);
  // The owner loads this one: a later save goes to "id0", never to "id1".
  EXPECT_EQ(m.SelectedId(), "id0");
  EXPECT_EQ(f.IdAt(f.Select()), "id0");
  EXPECT_TRUE(fs::exists(f.user / "id0.Json"));
  EXPECT_TRUE(fs::exists(f.user / "id2.Json"));
}

// Export is expected to copy a document that parses and to give kNoDocument, with no target file,
// when the document is missing or is not JSON.
TEST(ProfileListManager, ExportWritesTheDocumentOrNothing) {
  struct Case {
    const char* name;
    const char* document;  // nullptr: no document
    ProfileOpResult expected;
  };
  const Case cases[] = {
      {"present", R"({"Device": [{"Mark": 7}], "profilename": "a", "profileUUID": "id0"})",
       ProfileOpResult::kDone},
      {"missing", nullptr, ProfileOpResult::kNoDocument},
      {"not JSON", "{nope", ProfileOpResult::kNoDocument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.WriteList({"a"}, 0);
    // WriteList always writes id0.Json, so it is removed and written again only when the case has
    // a document.
    fs::remove(f.user / "id0.Json");
    if (c.document) f.dir.Write("user/id0.Json", c.document);
    ProfileListManager m;
    m.SetFolders(f.user, f.factory);
    ASSERT_TRUE(m.Init());
    const fs::path target = f.dir.path() / "out" / "a.json";
    // The test creates the target's folder itself, so Export is not asked to make folders.
    fs::create_directories(target.parent_path());
    EXPECT_EQ(m.Export(target), c.expected);
    EXPECT_EQ(fs::exists(target), c.expected == ProfileOpResult::kDone);
    if (c.expected == ProfileOpResult::kDone) {
      // The target is compared as parsed JSON, so formatting may differ from the source text.
      EXPECT_EQ(ReadBack(target), Parse(c.document));
    }
  }
}

// Out-of-range selections are expected to be clamped into the three entries both by Init, which
// writes the clamped value back, and by Select. No entry is ever added to make an index valid.
TEST(ProfileListManager, SelectionsOutsideTheListAreClampedAndTheListNeverGrows) {
  struct Case {
    const char* name;
    int stored;  // "profileselect" in the file
    int asked;   // Select's argument
    int expected;
  };
  const Case cases[] = {
      {"stored beyond the end", 9, 1, 1},
      {"stored negative", -4, 0, 0},
      {"asked beyond the end", 0, 1000, 2},
      {"asked negative", 2, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.WriteList({"a", "b", "c"}, c.stored);
    ProfileListManager m;
    m.SetFolders(f.user, f.factory);
    ASSERT_TRUE(m.Init());
    // The stored value itself came back clamped.
    EXPECT_EQ(f.Select(), c.stored < 0 ? 0 : std::min(c.stored, 2));
    // Select returns the index it actually chose, and it is written to the file.
    EXPECT_EQ(m.Select(c.asked), c.expected);
    EXPECT_EQ(f.Select(), c.expected);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m.SelectedId(), "id" + std::to_string(c.expected));
  }
}

// A list that does not parse is expected to be kept byte for byte as
// "ProfileList.ini.bad-<suffix>", and a fresh list with "profile1" is written in its place.
TEST(ProfileListManager, AnUnreadableListIsKeptAsBadBeforeAFreshOne) {
  Folder f;
  const std::string garbage = "{\"profilelist\": [ this is not JSON";
  f.dir.Write("user/ProfileList.ini", garbage);
  ProfileListManager m;
  m.SetFolders(f.user, f.factory);
  ASSERT_TRUE(m.Init());
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"profile1"}));
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(f.user))
    if (entry.path().filename().string().rfind("ProfileList.ini.bad-", 0) == 0) {
      ++kept;
      EXPECT_EQ(test::ReadFile(entry.path()), garbage);
    }
  EXPECT_EQ(kept, 1);
}

// Each source is expected to give kNotAProfile and to leave the list and the user folder as they
// were.
TEST(ProfileListManager, ImportsThatAreNoProfileAreIgnored) {
  struct Case {
    const char* name;
    std::function<fs::path(Folder&)> source;
  };
  const Case cases[] = {
      {"not JSON", [](Folder& f) { return f.dir.Write("in/x.json", "{not json"); }},
      {"an array", [](Folder& f) { return f.dir.Write("in/x.json", R"([{"profilename": "a"}])"); }},
      {"no profilename", [](Folder& f) { return f.dir.Write("in/x.json", R"({"profileUUID": "a"})"); }},
      {"null profileUUID",
       [](Folder& f) { return f.dir.Write("in/x.json", R"({"profilename": "a", "profileUUID": null})"); }},
      {"missing file", [](Folder& f) { return f.dir.path() / "in" / "none.json"; }},
      {"over 16 MiB",
       [](Folder& f) {
         // A valid profile padded past the cap with white space.
         const fs::path path = f.dir.path() / "in" / "big.json";
         fs::create_directories(path.parent_path());
         std::ofstream out(path, std::ios::binary);
         out << R"({"profilename": "a", "profileUUID": "b", "Device": []})";
         // The JSON text plus 16 MiB of spaces is still valid JSON but is larger than 16 * 1024 *
         // 1024 bytes, so only its size can cause the refusal.
         out << std::string(16u * 1024u * 1024u, ' ');
         return path;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.WriteList({"a"}, 0);
    ProfileListManager m;
    m.SetFolders(f.user, f.factory);
    ASSERT_TRUE(m.Init());
    const fs::path source = c.source(f);
    EXPECT_EQ(m.Import(source), ProfileOpResult::kNotAProfile);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a"}));
    int documents = 0;
    // Only ".Json" files are counted, the extension the user documents use. After a refused
    // import, only id0.Json should be there.
    for (const auto& entry : fs::directory_iterator(f.user)) documents += entry.path().extension() == ".Json";
    EXPECT_EQ(documents, 1);
  }
}

// Reset is expected to replace "Device" with the factory's, dropping "Extra", while the name and
// identifier stay. For kind 7 the custom equaliser members "CustomEQNameInfo" and
// "CustomEQHzValueInfo" are expected to be kept from the user's document; for kind 2 they come
// from the factory.
TEST(ProfileListManager, HeadsetResetKeepsItsCustomEqualiser) {
  Folder f;
  // This factory document replaces the Folder's one and is passed to SetFolders for each case.
  const fs::path factory = f.dir.Write(
      "DefaultData/HD.Json",
      R"({"Device": [{"EQ": 0, "Mic": 5, "CustomEQNameInfo": ["factory"], "CustomEQHzValueInfo": [[0]]}]})");
  f.WriteList({"mine"}, 0);
  f.dir.Write("user/id0.Json", R"({"profilename": "mine", "profileUUID": "id0",
      "Device": [{"EQ": 9, "Mic": 1, "Extra": 3, "CustomEQNameInfo": ["Bass", "Voice"],
                  "CustomEQHzValueInfo": [[1, 2], [3, 4]]}]})");
  struct Case {
    const char* name;
    int kind;
    const char* expectedDevice;
  };
  const Case cases[] = {
      {"headset keeps its equaliser", 7,
       R"([{"EQ": 0, "Mic": 5, "CustomEQNameInfo": ["Bass", "Voice"], "CustomEQHzValueInfo": [[1, 2], [3, 4]]}])"},
      {"mouse takes the factory's", 2,
       R"([{"EQ": 0, "Mic": 5, "CustomEQNameInfo": ["factory"], "CustomEQHzValueInfo": [[0]]}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The document is written again because the previous case's Reset changed it.
    f.dir.Write("user/id0.Json", R"({"profilename": "mine", "profileUUID": "id0",
        "Device": [{"EQ": 9, "Mic": 1, "Extra": 3, "CustomEQNameInfo": ["Bass", "Voice"],
                    "CustomEQHzValueInfo": [[1, 2], [3, 4]]}]})");
    ProfileListManager m;
    m.SetOwnerKind(c.kind);
    m.SetFolders(f.user, factory);
    ASSERT_TRUE(m.Init());
    ASSERT_EQ(m.Reset(), ProfileOpResult::kDone);
    const Json::Value document = f.Document("id0");
    EXPECT_EQ(json::Member(document, "Device"), Parse(c.expectedDevice));
    EXPECT_EQ(json::AsString(json::Member(document, "profilename")), "mine");
    EXPECT_EQ(json::AsString(json::Member(document, "profileUUID")), "id0");
  }
}

TEST(ProfileListManager, ResetWithoutAFactoryDocumentLeavesTheProfile) {
  Folder f;
  f.WriteList({"mine"}, 0);
  ProfileListManager m;
  // The factory path names a file that does not exist, so Reset has nothing to copy and is
  // expected to leave "Device" untouched.
  m.SetFolders(f.user, f.dir.path() / "DefaultData" / "missing.Json");
  ASSERT_TRUE(m.Init());
  EXPECT_EQ(m.Reset(), ProfileOpResult::kNoDocument);
  EXPECT_EQ(json::Member(f.Document("id0"), "Device"), Parse(R"([{"Mark": 0}])"));
}

TEST(ProfileListManager, ChangesReadTheFileFirstAndFollowTheShownProfile) {
  Folder f;
  f.WriteList({"a", "b"}, 1);
  ProfileListManager m;
  m.SetFolders(f.user, f.factory);
  ASSERT_TRUE(m.Init());
  // Another writer put a profile before "b" and left "profileselect" at 1.
  f.dir.Write("user/ext.Json", R"({"Device": [], "profilename": "profile1", "profileUUID": "ext"})");
  f.dir.Write("user/ProfileList.ini", R"({"profilelist": [
      {"profilename": "a", "profileUUID": "id0", "profileislink": 0, "profilelinkmame": ""},
      {"profilename": "profile1", "profileUUID": "ext", "profileislink": 0, "profilelinkmame": ""},
      {"profilename": "b", "profileUUID": "id1", "profileislink": 0, "profilelinkmame": ""}],
      "profileselect": 1})");
  // The rename is expected to follow the shown profile by identifier ("id1"), not index 1 of the
  // new file, and to move "profileselect" to 2.
  ASSERT_EQ(m.Rename("renamed"), kRenameDone);
  // "b" is the one renamed, the file's "profile1" is not.
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "profile1", "renamed"}));
  EXPECT_EQ(json::AsString(json::Member(f.Document("id1"), "profilename")), "renamed");
  EXPECT_EQ(json::AsString(json::Member(f.Document("ext"), "profilename")), "profile1");
  EXPECT_EQ(f.Select(), 2);
  // The added name counts the file's entries.
  ASSERT_EQ(m.Add(), ProfileOpResult::kDone);
  EXPECT_EQ(f.Names().back(), "profile2");
}

}  // namespace
}  // namespace korvath
