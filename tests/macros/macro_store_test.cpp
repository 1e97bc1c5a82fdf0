/*
 * Checks MacroStore against real files in a scratch folder: the macro list macro.config with its
 * MacroInfo entries of MacroName and Guid, one .mac file per macro named after its Guid, and
 * profile files whose key assignments refer to macros by index. Each test builds a StoreFixture,
 * which points the store at its folder before any list is loaded, then adds, renames, deletes,
 * saves, imports or exports and reads the files back with the test helpers. Lists and macro files
 * that cannot be used are expected to be renamed aside under a .bad- name rather than overwritten.
 * The last two tests cover the four-byte device encoding and event names, which touch no files.
 */
#include "macros/macro_store.h"

#include <gtest/gtest.h>

#include "profiles/json_test_util.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

struct StoreFixture {
  // Declared first, so the scratch directory outlives the store, which is destroyed before it.
  test::ScratchDir dir;
  fs::path folder;
  MacroStore store;
  StoreFixture() {
    // The store works inside a mouse subfolder, so files written at the scratch root lie outside
    // its folder. The identifier test relies on that.
    folder = dir.path() / "mouse";
    fs::create_directories(folder);
    store.SetUserFolder(folder);
  }
  void WriteList(const std::string& text) {
    dir.Write("mouse/macro.config", text);
    // LoadMacroList must follow each write for the store to see the new list.
    store.LoadMacroList();
  }
  int FileCount(const std::string& extension) const {
    int n = 0;
    // Matches the extension only and does not recurse, so .bad- copies and files in subfolders are
    // not counted.
    for (auto& e : fs::directory_iterator(folder)) n += e.path().extension() == extension;
    return n;
  }
};

TEST(MacroStore, AddPicksTheFirstFreeNameIgnoringCase) {
  StoreFixture f;
  f.WriteList(R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "g1"}, {"MacroName": "MACRO_3", "Guid": "g3"}]})");
  // Names compare ignoring case: MACRO_3 blocks macro_3, so the two adds take macro_2 and then
  // macro_4.
  EXPECT_EQ(f.store.AddMacro(), L"macro_2");
  EXPECT_EQ(f.store.AddMacro(), L"macro_4");
  Json::Value list = ReadBack(f.store.ListFilePath())["MacroInfo"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2]["MacroName"].asString(), "macro_2");
  EXPECT_EQ(list[3]["MacroName"].asString(), "macro_4");
  EXPECT_NE(list[2]["Guid"].asString(), list[3]["Guid"].asString());  // added within one millisecond
  EXPECT_EQ(f.store.Entries()[3].guid, list[3]["Guid"].asString());
  // Adding writes only the list; a macro's file appears when it is first saved.
  EXPECT_EQ(f.FileCount(".mac"), 0);  // no file until first saved
  EXPECT_EQ(f.store.GetMacroNames(), (std::vector<std::wstring>{L"macro_1", L"MACRO_3"}));
}

TEST(MacroStore, AFullStoreAddsNothing) {
  StoreFixture f;
  // Fifty adds fill the store, and each must return a name.
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(f.store.AddMacro().empty()) << i;
  std::string before = test::ReadFile(f.store.ListFilePath());
  fs::path source = f.dir.Write("import.mac", R"({"Events": []})");
  // The 51st add and an import both return an empty name and leave the list file byte-for-byte
  // unchanged.
  EXPECT_EQ(f.store.AddMacro(), L"");
  EXPECT_EQ(f.store.ImportMacro(source), L"");
  EXPECT_EQ(test::ReadFile(f.store.ListFilePath()), before);
  EXPECT_EQ(f.FileCount(".mac"), 0);
  EXPECT_EQ(f.store.Entries().size(), 50u);
}

TEST(MacroStore, RenameRules) {
  StoreFixture f;
  f.WriteList(R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "g1", "Extra": 1},
                                 {"MacroName": "Jump", "Guid": "g2"}]})");
  // A rename returns the index and the new name. Index 0 with an empty name means the entry exists
  // but was not changed, both for its own name in another case and for another entry's name
  // ignoring case.
  EXPECT_EQ(f.store.RenameMacro(0, L"Macro_1"), std::make_pair(0, std::wstring()));  // own name, other case
  EXPECT_EQ(f.store.RenameMacro(0, L"JUMP"), std::make_pair(0, std::wstring()));     // another's name
  // Blank or empty text, and indexes outside 0..size-1, return -1.
  EXPECT_EQ(f.store.RenameMacro(0, L"   "), std::make_pair(-1, std::wstring()));
  EXPECT_EQ(f.store.RenameMacro(0, L""), std::make_pair(-1, std::wstring()));
  EXPECT_EQ(f.store.RenameMacro(-1, L"x"), std::make_pair(-1, std::wstring()));
  EXPECT_EQ(f.store.RenameMacro(2, L"x"), std::make_pair(-1, std::wstring()));
  // None of the refused renames rewrote the list.
  EXPECT_EQ(ReadBack(f.store.ListFilePath())["MacroInfo"][0]["MacroName"].asString(), "macro_1");
  // Surrounding spaces and non-ASCII text are kept exactly, not trimmed.
  EXPECT_EQ(f.store.RenameMacro(0, L" Fire 中 "), std::make_pair(0, std::wstring(L" Fire 中 ")));
  Json::Value first = ReadBack(f.store.ListFilePath())["MacroInfo"][0];
  EXPECT_EQ(first["MacroName"].asString(), " Fire 中 ");
  // Members the store does not use, such as Extra, survive the rewrite of the entry.
  EXPECT_EQ(first["Extra"].asInt(), 1);
  EXPECT_EQ(f.store.Entries()[0].name, L" Fire 中 ");
}

TEST(MacroStore, DeleteRenumbersEveryProfileOfTheDevice) {
  StoreFixture f;
  f.WriteList(R"({"MacroInfo": [{"MacroName": "a", "Guid": "ga"}, {"MacroName": "b", "Guid": "gb"},
                                 {"MacroName": "c", "Guid": "gc"}]})");
  for (const char* g : {"ga", "gb", "gc"}) f.dir.Write(std::string("mouse/") + g + ".mac", R"({"Events": []})");
  // Macro 1 used by key 1, macro 2 by keys 2 and 3, macro 0 by key 0; key 4 is no macro.
  const std::string keys = R"({"KeyList": [
      {"Assignment": 7340032, "DefaultAssignment": 1048832},
      {"Assignment": 7340291, "DefaultAssignment": 1049600},
      {"Assignment": 7340544, "DefaultAssignment": 1},
      {"Assignment": 7406085, "DefaultAssignment": 2},
      {"Assignment": 1049088, "DefaultAssignment": 3}], "Other": true})";
  // p1 keeps its key list at Device[0] beside another top-level member. p2 puts an unrelated
  // object first, so its updated key list is at Device[1] while Device[0] stays as written.
  fs::path p1 = f.dir.Write("mouse/p1.Json", R"({"Device": [)" + keys + R"(], "profilename": "one"})");
  fs::path p2 = f.dir.Write("mouse/p2.Json", R"({"Device": [{"LightInfo": {}}, )" + keys + "]}");
  // ProfileList.ini lies in the same folder but must stay byte-for-byte as written.
  fs::path list = f.dir.Write("mouse/ProfileList.ini", R"({"profilelist": [], "profileselect": 0})");
  std::string listBefore = test::ReadFile(list);

  EXPECT_EQ(f.store.DeleteMacro(1), 1);
  EXPECT_FALSE(fs::exists(f.folder / "gb.mac"));
  EXPECT_TRUE(fs::exists(f.folder / "ga.mac"));
  EXPECT_EQ(ReadBack(f.store.ListFilePath()),
            Parse(R"({"MacroInfo": [{"MacroName": "a", "Guid": "ga"}, {"MacroName": "c", "Guid": "gc"}]})"));
  Json::Value expected = Parse(keys);
  expected["KeyList"][1]["Assignment"] = 1049600;  // reset to its default
  // Deleting index 1 resets key 1, which used it, to its DefaultAssignment and lowers later
  // indexes by one. Key 2 goes from 0x700200 (7340544) to 0x700100, and key 3 from 0x710205 to
  // 0x710105. Key 0, using index 0, and key 4 keep their values.
  expected["KeyList"][2]["Assignment"] = 0x700100;
  expected["KeyList"][3]["Assignment"] = 0x710105;
  EXPECT_EQ(ReadBack(p1)["Device"][0], expected);
  EXPECT_EQ(ReadBack(p1)["profilename"].asString(), "one");
  EXPECT_EQ(ReadBack(p2)["Device"][1], expected);
  EXPECT_EQ(ReadBack(p2)["Device"][0], Parse(R"({"LightInfo": {}})"));
  EXPECT_EQ(test::ReadFile(list), listBefore);

  // Out-of-range indexes return -1 and delete nothing.
  EXPECT_EQ(f.store.DeleteMacro(-1), -1);
  EXPECT_EQ(f.store.DeleteMacro(2), -1);
  EXPECT_EQ(f.store.Entries().size(), 2u);
}

TEST(MacroStore, AdjustMacroReferenceInMemory) {
  KeyItem defaults{0, 0x10, 0x01, 0};
  KeyItem used{7, 0x70, 2, 1};
  // The item uses the deleted index 2, so it is replaced by the defaults. It then compares equal
  // to them although its id stays 7, so KeyItem equality does not include id.
  EXPECT_TRUE(AdjustMacroReference(used, defaults, 2));
  EXPECT_EQ(used, defaults);
  EXPECT_EQ(used.id, 7);
  KeyItem higher{0, 0x71, 5, 9};
  EXPECT_TRUE(AdjustMacroReference(higher, defaults, 2));
  // Only the index drops, 5 to 4; the type and the last field stay.
  EXPECT_EQ(higher, (KeyItem{0, 0x71, 4, 9}));
  KeyItem lower{0, 0x70, 1, 0};
  // An index below the deleted one, or a type other than 0x70 and 0x71, is left alone and returns
  // false.
  EXPECT_FALSE(AdjustMacroReference(lower, defaults, 2));
  KeyItem other{0, 0x14, 5, 0};
  EXPECT_FALSE(AdjustMacroReference(other, defaults, 2));
}

TEST(MacroStore, SaveNormalisesDelaysAndKeepsForeignMembers) {
  StoreFixture f;
  f.store.AddMacro();
  std::vector<MacroRow> rows;
  // Saving normalises the delay text. Empty and non-numeric text give 0, "0065" gives 65 and
  // negatives give 0. Anything over 65535, including a number too long for any integer type, gives
  // 65535.
  const wchar_t* delays[] = {L"", L"12", L"0065", L"-5", L"70000", L"abc", L"99999999999999999999999"};
  for (const wchar_t* d : delays) rows.push_back(MacroRow{MacroEvent::Make(true, 10, 4, 0), d});
  // The event is rebuilt from its JSON with an extra member, to check that save writes the event's
  // whole object.
  Json::Value withExtra = rows[1].event->json();
  withExtra["Note"] = "kept";
  rows[1].event = MacroEvent(withExtra);
  // A row with no event ends the save, so the row after it is dropped and 7 of the 9 rows are
  // written.
  rows.push_back(MacroRow{std::nullopt, L"1"});
  rows.push_back(MacroRow{MacroEvent::Make(false, 10, 4, 0), L"5"});  // after the gap: not saved
  ASSERT_TRUE(f.store.SaveMacro(0, rows));
  Json::Value doc = ReadBack(f.store.MacroFilePath(0));
  EXPECT_EQ(doc["Version"].asInt(), 64);
  EXPECT_EQ(doc["MacroName"].asString(), "macro_1");
  EXPECT_EQ(doc["Guid"].asString(), f.store.Entries()[0].guid);
  const char* written[] = {"0", "12", "65", "0", "65535", "0", "65535"};
  ASSERT_EQ(doc["Events"].size(), 7u);
  // Delays are written as strings.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(doc["Events"][i]["Delay"].asString(), written[i]) << i;
  EXPECT_EQ(doc["Events"][1]["Note"].asString(), "kept");
  // SaveMacro writes the normalised text back into the caller's rows.
  EXPECT_EQ(rows[0].delayText, L"0");
  EXPECT_EQ(rows[2].delayText, L"65");
  auto events = f.store.ReadMacroEvents(0);
  ASSERT_TRUE(events.has_value());
  ASSERT_EQ(events->size(), 7u);
  EXPECT_EQ((*events)[2].Delay(), 65);
  EXPECT_TRUE((*events)[2].IsDown());
  // The saved file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(f.store.MacroFilePath(0)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(MacroStore, ImportAndExport) {
  StoreFixture f;
  f.store.AddMacro();
  fs::path out = f.dir.path() / "out.mac";
  // Before any save there is no macro file. Export fails and creates nothing at the target, and
  // reading gives no value rather than an empty list.
  EXPECT_FALSE(f.store.ExportMacro(0, out));  // never saved: nothing to export
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(f.store.ReadMacroEvents(0).has_value());

  // The trailing spaces and newline check that import and export copy the bytes as they are rather
  // than re-serialising the JSON.
  const std::string content = "{\"MacroName\": \"Theirs\", \"Events\": [{\"Action\": \"down\", \"Button\": 4, "
                              "\"Type\": 10, \"Delay\": \"30\"}]}   \n";
  fs::path source = f.dir.Write("shared.mac", content);
  // The imported macro takes the next free macro_N name.
  EXPECT_EQ(f.store.ImportMacro(source), L"macro_2");  // the file's own name is ignored
  EXPECT_EQ(test::ReadFile(f.store.MacroFilePath(1)), content);
  ASSERT_EQ(f.store.ReadMacroEvents(1)->size(), 1u);
  ASSERT_TRUE(f.store.ExportMacro(1, out));
  EXPECT_EQ(test::ReadFile(out), content);

  // A source that is no macro document, or cannot be read, adds nothing.
  fs::path notMacro = f.dir.Write("text.mac", "hello");
  EXPECT_EQ(f.store.ImportMacro(notMacro), L"");
  // A JSON array parses but is not a macro document, so it is refused like plain text, a missing
  // file and an empty path.
  EXPECT_EQ(f.store.ImportMacro(f.dir.Write("array.mac", "[1, 2]")), L"");
  EXPECT_EQ(f.store.ImportMacro(f.dir.path() / "missing.mac"), L"");
  EXPECT_EQ(f.store.ImportMacro(""), L"");
  EXPECT_EQ(f.store.Entries().size(), 2u);
  EXPECT_EQ(ReadBack(f.store.ListFilePath())["MacroInfo"].size(), 2u);
  // Only the imported macro's file is on disk; the refused sources left nothing in the folder.
  EXPECT_EQ(f.FileCount(".mac"), 1);
}

TEST(MacroStore, HostileIdentifiersTouchNothingOutsideTheFolder) {
  StoreFixture f;
  // The file sits at the scratch root, where a Guid of ../x would point from the mouse folder.
  fs::path victim = f.dir.Write("x.mac", R"({"Events": [{"Type": 1}]})");
  f.dir.Write("mouse/a/b.mac", R"({"Events": []})");
  f.WriteList(R"({"MacroInfo": [{"MacroName": "m1", "Guid": "../x"}, {"MacroName": "m2", "Guid": ""},
      {"MacroName": "m3", "Guid": "a/b"}, {"MacroName": "m4", "Guid": ".."}, {"MacroName": 5, "Guid": 7}, 3]})");
  ASSERT_EQ(f.store.Entries().size(), 6u);
  EXPECT_EQ(f.store.Entries()[4].name, L"");
  fs::path out = f.dir.path() / "out.mac";
  for (int i = 0; i < 6; ++i) {
    // For each of these Guids the file path comes back empty, and read, save and export all fail.
    EXPECT_TRUE(f.store.MacroFilePath(i).empty()) << i;
    EXPECT_FALSE(f.store.ReadMacroEvents(i).has_value()) << i;
    std::vector<MacroRow> rows{MacroRow{MacroEvent(), L"1"}};
    EXPECT_FALSE(f.store.SaveMacro(i, rows)) << i;
    EXPECT_FALSE(f.store.ExportMacro(i, out)) << i;
  }
  // Deleting from the highest index down keeps each remaining index valid, and each call returns
  // its index. No file outside the folder or under a/ is removed.
  for (int i = 5; i >= 0; --i) EXPECT_EQ(f.store.DeleteMacro(i), i);
  EXPECT_EQ(test::ReadFile(victim), R"({"Events": [{"Type": 1}]})");
  EXPECT_TRUE(fs::exists(f.folder / "a" / "b.mac"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(MacroStore, UnusableListIsKeptBeforeItIsReplaced) {
  StoreFixture f;
  // A list that does not parse loads no entries.
  f.WriteList("{ broken");
  EXPECT_TRUE(f.store.Entries().empty());
  // The first add renames the unreadable list with a macro.config.bad- prefix, then writes a fresh
  // list holding only the new entry.
  EXPECT_EQ(f.store.AddMacro(), L"macro_1");
  int kept = 0;
  for (auto& e : fs::directory_iterator(f.folder))
    kept += e.path().filename().string().rfind("macro.config.bad-", 0) == 0;
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(ReadBack(f.store.ListFilePath())["MacroInfo"].size(), 1u);
  // A store with no folder loads nothing and refuses to add.
  MacroStore noFolder;
  noFolder.LoadMacroList();
  EXPECT_EQ(noFolder.AddMacro(), L"");
}

// Reading a macro file is bounded in bytes and in events before anything is
// built; a file over a bound is refused as unreadable and kept aside, so no
// later save replaces it.
TEST(MacroStore, MacroFilesAreReadWithinTheirBounds) {
  // Builds a complete macro document with count identical down events.
  auto events = [](size_t count) {
    std::string text = R"({"MacroName": "m", "Guid": "g", "Version": 64, "Events": [)";
    for (size_t i = 0; i < count; ++i) {
      if (i) text += ',';
      text += R"({"Action": "down", "Button": 4, "Type": 10, "Delay": "10"})";
    }
    return text + "]}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  };
  std::string tiny = R"({"Events": [)";
  while (tiny.size() < 16u * 1024 * 1024 - 16) tiny += "{},";
  tiny += "{}]}";
  const Case cases[] = {
      {"recording's limit", events(kMaxMacroEvents), true},
      {"the file limit", events(kMaxMacroFileEvents), true},
      {"one event over the file limit", events(kMaxMacroFileEvents + 1), false},
      {"16 MiB of empty events", tiny, false},
      {"not JSON", "{\"Events\": [", false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture so a .bad- copy from one case cannot count for the next.
    StoreFixture f;
    f.WriteList(R"({"MacroInfo": [{"MacroName": "m", "Guid": "g"}]})");
    f.dir.Write("mouse/g.mac", c.text);
    std::optional<std::vector<MacroEvent>> read = f.store.ReadMacroEvents(0);
    EXPECT_EQ(read.has_value(), c.readable) << c.name;
    bool kept = false;
    // Refused files are found by the g.mac.bad- prefix; what follows the prefix is not checked.
    for (const auto& e : fs::directory_iterator(f.folder)) kept |= e.path().filename().string().rfind("g.mac.bad-", 0) == 0;
    EXPECT_EQ(kept, !c.readable) << c.name;
    EXPECT_EQ(fs::exists(f.folder / "g.mac"), c.readable) << c.name;
    // Importing the same file follows the same bounds and adds nothing when refused.
    const fs::path source = f.dir.Write("import.mac", c.text);
    // A readable file imports as a second entry; a refused one adds none.
    EXPECT_EQ(f.store.ImportMacro(source).empty(), !c.readable) << c.name;
    EXPECT_EQ(f.store.Entries().size(), c.readable ? 2u : 1u) << c.name;
  }
}

TEST(MacroStore, AListOverTheMacroLimitIsKeptAsideAndStartsEmpty) {
  StoreFixture f;
  std::string list = R"({"MacroInfo": [)";
  // The <= makes kMaxMacros + 1 entries, one over the limit.
  for (size_t i = 0; i <= kMaxMacros; ++i) list += std::string(i ? "," : "") + R"({"MacroName": "m", "Guid": "g"})";
  f.WriteList(list + "]}");
  EXPECT_TRUE(f.store.Entries().empty());
  // Unlike the broken list, this one is already moved aside by LoadMacroList, so the list path is
  // gone before any add.
  EXPECT_FALSE(fs::exists(f.store.ListFilePath())) << "the list is kept aside before anything replaces it";
  EXPECT_EQ(f.store.AddMacro(), L"macro_1");
  bool kept = false;
  for (const auto& e : fs::directory_iterator(f.folder))
    kept |= e.path().filename().string().rfind("macro.config.bad-", 0) == 0;
  EXPECT_TRUE(kept);
}

// The four bytes are the delay's low byte, the delay's high byte, the type with 0x80 added for an
// exact lowercase "down", and the button. For example, delay 300 = 0x012C gives 0x2C 0x01 and type
// 1 down gives 0x81, while "Down" with a capital leaves 0x01.
TEST(MacroEncoding, FourByteDeviceForm) {
  struct Case {
    const char* event;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {R"({"Action": "down", "Button": 4, "Type": 1, "Delay": "300"})", {0x2C, 0x01, 0x81, 0x04}},
      {R"({"Action": "Down", "Button": 4, "Type": 1, "Delay": "300"})", {0x2C, 0x01, 0x01, 0x04}},
      {R"({"Action": "up", "Button": 4, "Type": 1, "Delay": 70000})", {0x70, 0x11, 0x01, 0x04}},
      {R"({"Action": "up", "Button": 300, "Type": 133, "Delay": "12ms"})", {0x0C, 0x00, 0x85, 0x2C}},
      {R"({"Action": "down", "Button": 7, "Type": 10, "Delay": 12.9})", {0x0C, 0x00, 0x8A, 0x07}},
      {R"({"Action": "down", "Button": 7, "Type": 10, "Delay": " +42"})", {0x2A, 0x00, 0x8A, 0x07}},
      {R"({"Action": "down", "Button": 7, "Type": 10, "Delay": "-1"})", {0xFF, 0xFF, 0x8A, 0x07}},
      {R"({"Action": 1, "Button": "7", "Type": [10], "Delay": {}})", {0x00, 0x00, 0x00, 0x00}},
      {R"([1, 2])", {0x00, 0x00, 0x00, 0x00}},
  };
  // Delay 70000 is stored as 70000 - 65536 = 4464 = 0x1170, so the delay wraps to 16 bits. Button
  // 300 keeps its low byte 0x2C. "12ms" and 12.9 both give 12, " +42" gives 42 and "-1" gives
  // 0xFFFF. Members of the wrong JSON type, or a document that is not an object, encode as zeros.
  for (const Case& c : cases) EXPECT_EQ(EncodeMacroEvent(MacroEvent(Parse(c.event))), c.bytes) << c.event;
}

// For mouse moves of types 4 and 5, the type and action pick the name whatever the button is. A
// type or key with no name gives nullptr.
TEST(MacroEncoding, EventNames) {
  EXPECT_STREQ(MacroEventName(MacroEvent::Make(true, 1, 0x08, 0)), "mouse_key_back");
  EXPECT_STREQ(MacroEventName(MacroEvent::Make(true, 4, 30, 0)), "mouse_move_to_left_text");
  EXPECT_STREQ(MacroEventName(MacroEvent::Make(false, 5, 30, 0)), "mouse_move_to_down_text");
  EXPECT_STREQ(MacroEventName(MacroEvent::Make(true, 9, 0x20, 0)), "keyboard_key_RShift");
  EXPECT_STREQ(MacroEventName(MacroEvent::Make(false, 10, 0x04, 0)), "keyboard_key_A");
  EXPECT_EQ(MacroEventName(MacroEvent::Make(true, 2, 1, 0)), nullptr);
  EXPECT_EQ(MacroEventName(MacroEvent::Make(true, 10, 0xF0, 0)), nullptr);
}

}  // namespace
}  // namespace korvath
