/*
 * Checks the JSON file store and its helpers: the exact styled text it writes, 0600 files and 0700
 * folders, failed writes that return a negative errno and keep the old file, and the status and
 * null value returned for missing, malformed, oddly typed or oversized input. It also covers
 * timestamp identifiers, which identifiers may become file names, UTF-8 and wide-string conversion
 * with replacement characters, and the json:: accessors, whose readers leave a document unchanged
 * and whose writers replace values of the wrong type. Tests that touch files build them in a
 * scratch folder.
 */
#include "profiles/json_store.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "profiles/json_access.h"
#include "profiles/json_test_util.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::Parse;
using test::ReadBack;

// Masks to the permission bits so the file-type bits drop out; if stat fails the check is reported
// and the zeroed struct gives 0.
unsigned Mode(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(JsonFileStore, WritesTheStyledFormatExactly) {
  test::ScratchDir dir;
  JsonFileStore store;
  Json::Value doc = Parse(R"({"b": 1, "a": [1, 2], "c": {"z": "中", "y": null}})");
  ASSERT_EQ(store.WriteJsonFile(dir.path() / "d.Json", doc), 0);
  EXPECT_EQ(test::ReadFile(dir.path() / "d.Json"),
            "{\n"
            "   \"a\" : [ 1, 2 ],\n"
            "   \"b\" : 1,\n"
            "   \"c\" : {\n"
            "      \"y\" : null,\n"
            "      \"z\" : \"\\u4e2d\"\n"
            "   }\n"
            "}\n"
            "\n");
  EXPECT_EQ(store.ReadJsonFile(dir.path() / "d.Json"), doc);
}

TEST(JsonFileStore, MemberNamesWithNulAreLeftOut) {
  // Read from a hand-made file, "Type\u0000x" must not come back as "Type".
  Json::Value doc = Parse(R"({"e": [{"Type\u0000x": 1, "Button": 2}], "s": "a\u0000b"})");
  // A round trip through the styled writer drops only the member whose name holds a NUL; a NUL
  // inside a string value is kept.
  Json::Value back = Parse(StyledJsonText(doc));
  EXPECT_EQ(back, Parse(R"({"e": [{"Button": 2}], "s": "a\u0000b"})"));
}

// The second write replaces the first; a single entry in the folder afterwards shows that no
// temporary file is left next to the document.
TEST(JsonFileStore, WritesPrivateFilesAndLeavesNoTemporaries) {
  test::ScratchDir dir;
  JsonFileStore store;
  fs::path file = dir.path() / "x.config";
  ASSERT_EQ(store.WriteJsonFile(file, Parse(R"({"a": 1})")), 0);
  ASSERT_EQ(store.WriteJsonFile(file, Parse(R"({"a": 2})")), 0);
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(store.ReadJsonFile(file)["a"].asInt(), 2);
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 1);
}

TEST(JsonFileStore, ReportsAFailedWriteAndKeepsTheOldFile) {
  test::ScratchDir dir;
  JsonFileStore store;
  // A folder that does not exist, and a "folder" that is a file.
  EXPECT_EQ(store.WriteJsonFile(dir.path() / "missing" / "a.Json", Json::Value(1)), -ENOENT);
  fs::path plain = dir.Write("plain", "x");
  EXPECT_EQ(store.WriteJsonFile(plain / "a.Json", Json::Value(1)), -ENOTDIR);

  // A disk that fills up half-way: the file size limit makes write() fail.
  fs::path file = dir.Write("doc.Json", R"({"old": true})");
  // The size limit is set in a forked child so that it never applies to the test process itself.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    Json::Value big(Json::objectValue);
    // 5000 characters are far over the 100-byte limit, so the write fails part-way through.
    big["text"] = std::string(5000, 'x');
    // The size limit shows as EFBIG, the full disk's ENOSPC: either way a negative errno.
    const int result = store.WriteJsonFile(file, big);
    // _exit skips the test framework's exit handlers in the forked copy; the exit code is the only
    // result the parent sees.
    _exit(result == -EFBIG || result == -ENOSPC ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
  // The old contents must be intact byte for byte.
  EXPECT_EQ(test::ReadFile(file), R"({"old": true})");
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 2);  // plain and doc.Json: no temporary left behind
}

// Empty, non-JSON, truncated and very deeply nested text is unreadable; a byte order mark, invalid
// UTF-8 inside a string and text after the document are accepted.
TEST(JsonFileStore, BadInputReadsAsNull) {
  test::ScratchDir dir;
  JsonFileStore store;
  struct Case {
    const char* name;
    std::string text;
    ReadStatus expected;
  } cases[] = {
      {"empty", "", ReadStatus::kUnreadable},
      {"not json", "profile=1", ReadStatus::kUnreadable},
      {"truncated", R"({"Device": [ {"LightInfo": )", ReadStatus::kUnreadable},
      {"deep arrays", std::string(100000, '['), ReadStatus::kUnreadable},
      {"deep objects", [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "{\"a\":";
         return s;
       }(), ReadStatus::kUnreadable},
      {"bom", "\xEF\xBB\xBF{\"a\": 1}", ReadStatus::kOk},
      {"invalid utf-8", "{\"a\": \"\xC3\x28\xFF\xFE\"}", ReadStatus::kOk},
      {"trailing garbage", "{\"a\": 1} xyz", ReadStatus::kOk},
  };
  for (const Case& c : cases) {
    fs::path file = dir.Write(c.name, c.text);
    Json::Value v;
    EXPECT_EQ(store.ReadJsonFile(file, v), c.expected) << c.name;
    // The output value is null exactly when the status is not kOk.
    EXPECT_EQ(v.isNull(), c.expected != ReadStatus::kOk) << c.name;
    // Whatever was read can be written again.
    EXPECT_EQ(store.WriteJsonFile(dir.path() / "out.Json", v), 0) << c.name;
  }
  Json::Value v;
  EXPECT_EQ(store.ReadJsonFile(dir.path() / "bom", v), ReadStatus::kOk);
  EXPECT_EQ(v["a"].asInt(), 1);
  EXPECT_EQ(store.ReadJsonFile(dir.path() / "nope", v), ReadStatus::kMissing);
  EXPECT_EQ(store.ReadJsonFile(dir.path(), v), ReadStatus::kNotAFile);  // a folder

  // A FIFO under a document's name must not block the reader.
  fs::path fifo = dir.path() / "fifo.Json";
  // Opening a FIFO for reading waits for a writer, so the store has to turn it away before any
  // read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(store.ReadJsonFile(fifo, v), ReadStatus::kNotAFile);

  // Over 16 MiB is unreadable, even when it is valid JSON.
  std::string huge = "[\"" + std::string(kMaxDocumentBytes, 'a') + "\"]";
  fs::path big = dir.Write("huge.Json", huge);
  EXPECT_EQ(store.ReadJsonFile(big, v), ReadStatus::kUnreadable);
  // The raw reader applies the same limit and returns empty.
  EXPECT_TRUE(store.ReadWholeFile(big).empty());
}

// Identifiers keep a fixed-width date, time and millisecond format, and 2000 calls in quick
// succession never repeat, so the generator has to move on even within one millisecond.
TEST(JsonFileStore, TimestampIdsKeepTheFormatAndNeverRepeat) {
  JsonFileStore store;
  std::regex format(R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3})");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string id = store.MakeTimestampId();
    EXPECT_TRUE(std::regex_match(id, format)) << id;
    EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
  }
  // Identifiers already taken by a list or a file are skipped.
  std::string next = store.MakeTimestampId();
  std::set<std::string> taken;
  // The predicate reports the first five candidates as taken, so the generator has to try at least
  // six; the result must be none of those five.
  std::string skipped = store.MakeTimestampId([&](const std::string& id) {
    if (taken.size() < 5) {
      taken.insert(id);
      return true;
    }
    return taken.count(id) > 0;
  });
  EXPECT_EQ(taken.size(), 5u);
  EXPECT_EQ(taken.count(skipped), 0u);
  // Fixed-width digits make string order match time order, so a later identifier compares greater.
  EXPECT_GT(skipped, next);
}

// Identifiers are refused when empty, "." or "..", when they hold a slash, backslash, NUL or
// control character, or when longer than kMaxFileIdLength; FileForId gives an empty path for
// exactly those.
TEST(JsonFileStore, FileTitleAndSafeIdentifiers) {
  JsonFileStore store;
  EXPECT_EQ(store.FileTitleOf("/a/b/2019_07_05.Json"), "2019_07_05");
  struct {
    std::string id;
    bool safe;
  } cases[] = {{"2019_07_05_14_03_09_045", true}, {"macro one", true}, {"中文", true},
               {"", false}, {".", false}, {"..", false}, {"../../x", false}, {"a/b", false},
               {"a\\b", false}, {std::string("a\0b", 3), false}, {"a\nb", false}, {"\x7F", false},
               {std::string(kMaxFileIdLength, 'a'), true}, {std::string(kMaxFileIdLength + 1, 'a'), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeFileId(c.id), c.safe) << c.id;
    EXPECT_EQ(FileForId("/u", c.id, ".mac").empty(), !c.safe) << c.id;
  }
}

TEST(JsonFileStore, Utf8Conversions) {
  EXPECT_EQ(Utf8ToWide("macro_1 中 😀"), L"macro_1 中 😀");
  EXPECT_EQ(WideToUtf8(L"macro_1 中 😀"), "macro_1 中 😀");
  // Invalid input never throws or drops the rest of the text.
  EXPECT_EQ(Utf8ToWide("a\xC3(b"), L"a\uFFFD(b");
  EXPECT_EQ(Utf8ToWide("a\xFF"), L"a\uFFFD");
  // A sequence cut short at the end, an overlong form and an encoded surrogate each give a single
  // replacement character.
  EXPECT_EQ(Utf8ToWide("\xE4\xB8"), L"\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD");      // overlong '/'
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), L"\uFFFD");  // surrogate
  // A lone surrogate in a wide string becomes U+FFFD encoded in UTF-8.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

// With XDG_DATA_HOME redirected, the type folder and its parent are created with mode 0700; a type
// that would climb out with ".." gives an empty path and creates nothing.
TEST(JsonFileStore, FoldersAreCreatedPrivate) {
  test::ScratchDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
  fs::path folder = UserTypeFolder("mouse");
  EXPECT_EQ(folder, dir.path() / "Tarnwell Korvath Q7" / "mouse");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(folder.parent_path()), 0700u);
  EXPECT_TRUE(UserTypeFolder("../x").empty());
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(JsonFileStore, DefaultDataFromTheEnvironment) {
  test::ScopedEnv env("KORVATH_DATA_DIR", "/opt/k");
  // The folder is the environment variable's value with DefaultData appended.
  EXPECT_EQ(DefaultDataDir(), fs::path("/opt/k/DefaultData"));
}

// Readers return null or the given default for a wrong type, a negative or too large index, or a
// value outside the int range, and reading through a const reference leaves the document
// unchanged.
TEST(JsonAccess, WrongTypesReadAsDefaultsAndCreateNothing) {
  Json::Value doc = Parse(R"({"obj": {"a": 1}, "arr": [1, "2", null], "num": 7, "str": "s",
                               "real": 1e20, "neg": -1, "big": 18446744073709551615, "t": true, "half": 0.5})");
  const Json::Value before = doc;
  const Json::Value& c = doc;
  using json::AsInt;
  using json::Element;
  using json::Member;
  EXPECT_TRUE(Member(Member(c, "arr"), "a").isNull());    // key on an array
  EXPECT_TRUE(Member(Member(c, "num"), "a").isNull());    // key on a number
  EXPECT_TRUE(Element(Member(c, "obj"), 0).isNull());     // index on an object
  EXPECT_TRUE(Element(Member(c, "arr"), -1).isNull());
  EXPECT_TRUE(Element(Member(c, "arr"), 3).isNull());
  EXPECT_TRUE(Element(Member(c, "arr"), int64_t{1} << 40).isNull());
  EXPECT_EQ(AsInt(Element(Member(c, "arr"), 1), 9), 9);  // asInt of a string
  EXPECT_EQ(AsInt(Member(c, "obj"), 9), 9);
  EXPECT_EQ(AsInt(Member(c, "real"), 9), 9);              // out of range
  EXPECT_EQ(AsInt(Member(c, "neg")), -1);
  // A value above the byte range reads 0xFF.
  EXPECT_EQ(json::AsByte(Member(c, "big")), 0xFF);
  // A boolean reads as 1; for flags a nonzero number counts as true and a string as false.
  EXPECT_EQ(AsInt(Member(c, "t")), 1);
  EXPECT_TRUE(json::AsFlag(Member(c, "half")));
  EXPECT_TRUE(json::AsFlag(Member(c, "num")));
  EXPECT_FALSE(json::AsFlag(Member(c, "str")));
  EXPECT_EQ(json::AsString(Member(c, "num"), "d"), "d");
  EXPECT_EQ(json::ArraySize(Member(c, "obj")), 0u);
  EXPECT_EQ(doc, before);

  // Writers replace wrong types and refuse absurd indices.
  EXPECT_EQ(json::MutableElement(doc["arr"], -1), nullptr);
  EXPECT_EQ(json::MutableElement(doc["arr"], json::kMaxWriteIndex + 1), nullptr);
  EXPECT_EQ(doc["arr"].size(), 3u);
  *json::MutableElement(doc["num"], 1) = 5;
  EXPECT_EQ(doc["num"], Parse("[null, 5]"));
  // An array is likewise replaced by an object when a member is written to it.
  json::MutableMember(doc["arr"], "k") = 1;
  EXPECT_EQ(doc["arr"], Parse(R"({"k": 1})"));
  // Removal fails on a non-array or on an index past the end.
  EXPECT_FALSE(json::RemoveElement(doc["obj"], 0));
  EXPECT_FALSE(json::RemoveElement(doc["num"], 5));
  EXPECT_TRUE(json::RemoveElement(doc["num"], 0));
  EXPECT_EQ(doc["num"], Parse("[5]"));
}

}  // namespace
}  // namespace korvath
