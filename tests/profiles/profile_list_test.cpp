/*
 * Tests EnsureProfileList, which returns the identifier of the selected profile in a user folder.
 * When no usable list exists, it makes one with a "profile1" entry whose document copies the
 * factory's "Device". The expected results also show that the selection is clamped into the list
 * and when a list that cannot serve is kept aside as a ".bad-" copy.
 */
#include "profiles/profile_list.h"

#include <gtest/gtest.h>

#include "profiles/json_access.h"
#include "profiles/json_test_util.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// A scratch folder holds a factory document and an unused "user" path that EnsureProfileList
// fills.
struct ListFixture {
  test::ScratchDir dir;
  fs::path factory = dir.Write("DefaultData/mouse.Json", R"({"Device": [{"LightInfo": {"SelectItem": 3}}]})");
  fs::path user = dir.path() / "user";
};

TEST(ProfileList, FirstUseMakesProfile1FromTheFactoryDocument) {
  ListFixture f;
  // The user folder is empty here, so this call creates the list and the first document.
  const std::string id = EnsureProfileList(f.user, f.factory);
  ASSERT_FALSE(id.empty());
  const Json::Value list = ReadBack(f.user / "ProfileList.ini");
  EXPECT_EQ(json::AsString(json::Member(json::Element(json::Member(list, "profilelist"), 0), "profilename")), "profile1");
  EXPECT_EQ(json::AsString(json::Member(json::Element(json::Member(list, "profilelist"), 0), "profileUUID")), id);
  EXPECT_EQ(json::AsInt(json::Member(list, "profileselect"), -1), 0);
  const Json::Value document = ReadBack(f.user / (id + ".Json"));
  EXPECT_EQ(json::Member(document, "Device"), Parse(R"([{"LightInfo": {"SelectItem": 3}}])"));
  EXPECT_EQ(json::AsString(json::Member(document, "profileUUID")), id);
  // The next start finds the same profile.
  EXPECT_EQ(EnsureProfileList(f.user, f.factory), id);
}

TEST(ProfileList, SelectedEntryAndTheListsThatCannotServe) {
  struct Case {
    const char* list;
    const char* expected;  // nullptr: a fresh "profile1"
    bool keptAside;
  };
  // A path-like identifier, a non-array "profilelist", text that is not JSON and a top-level array
  // are expected to be kept aside. An empty list yields a fresh profile with no copy kept. A
  // selection of -1 falls to the first entry.
  const Case cases[] = {
      {R"({"profilelist": [{"profileUUID": "a"}, {"profileUUID": "b"}], "profileselect": 1})", "b", false},
      // A selection beyond the list is clamped to its last entry.
      {R"({"profilelist": [{"profileUUID": "a"}, {"profileUUID": "b"}], "profileselect": 7})", "b", false},
      {R"({"profilelist": [{"profileUUID": "a"}], "profileselect": -1})", "a", false},
      {R"({"profilelist": [{"profileUUID": "../../x"}], "profileselect": 0})", nullptr, true},
      {R"({"profilelist": [], "profileselect": 0})", nullptr, false},
      {R"({"profilelist": "yes"})", nullptr, true},
      {R"(not json at all)", nullptr, true},
      {R"([1, 2])", nullptr, true},
  };
  for (const Case& c : cases) {
    ListFixture f;
    f.dir.Write("user/ProfileList.ini", c.list);
    const std::string id = EnsureProfileList(f.user, f.factory);
    if (c.expected) {
      EXPECT_EQ(id, c.expected) << c.list;
      continue;
    }
    // For the fresh cases, any non-empty identifier is accepted, as long as its document exists.
    EXPECT_FALSE(id.empty()) << c.list;
    EXPECT_TRUE(fs::exists(f.user / (id + ".Json"))) << c.list;
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(f.user))
      kept |= entry.path().filename().string().rfind("ProfileList.ini.bad-", 0) == 0;
    EXPECT_EQ(kept, c.keptAside) << c.list;
  }
}

}  // namespace
}  // namespace korvath
