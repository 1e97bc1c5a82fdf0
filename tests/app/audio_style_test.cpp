// The audio-light record and its file: reading the record from a document,
// writing it back, the colour data copy, and the user's and factory copies
// of "AudioFile.json" (start-up, reset, save; an unusable user file kept as
// .bad-<time> before the factory copy replaces it).
#include "app/audio_style.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "profiles/file_notice.h"
#include "profiles/json_store.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// A text that does not parse is reported as a test failure that shows the text, so a typo in a
// case's JSON shows up as such instead of as a wrong record.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// Builds an expected record: the style, then four style names and four red-green-blue triples, one
// of each per style.
AudioStyleRecord Record(uint8_t style, std::array<std::string, 4> names,
                        std::array<std::array<uint8_t, 3>, 4> colours) {
  AudioStyleRecord r;
  r.style = style;
  r.names = std::move(names);
  r.colours = colours;
  return r;
}

TEST(AudioStyleRecord, ReadFromTheDeviceMember) {
  const std::string full =
      R"({"AudioLightInfo":{"nAudioStyle":2,"nStyleName1":"Pulse","nStyleName2":"Spectre \u00e9",)"
      R"("nStyleName3":"\u7b2c\u4e09\u7ec4","nStyleName4":"","nStyleR0":9,"nStyleG0":1,"nStyleB0":2,)"
      R"("nStyleR1":3,"nStyleG1":4,"nStyleB1":5,"nStyleR2":6,"nStyleG2":7,"nStyleB2":8,)"
      R"("nStyleR3":0,"nStyleG3":9,"nStyleB3":3}})";
  // Each case pairs a device document with the record it must read as; in the 8-bit case 259 reads
  // as 3 (259 - 256), 300 as 44 (300 - 256) and -1 as 255.
  struct Case {
    const char* name;
    std::string device;
    AudioStyleRecord expected;
  } cases[] = {
      {"every member", full,
       Record(2, {"Pulse", "Spectre \xC3\xA9", "\xE7\xAC\xAC\xE4\xB8\x89\xE7\xBB\x84", ""},
              {{{9, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 9, 3}}})},
      {"absent members read as 0 and empty", R"({"AudioLightInfo":{"nStyleName2":"B","nStyleG3":4}})",
       Record(0, {"", "B", "", ""}, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 4, 0}}})},
      {"numbers kept in 8 bits", R"({"AudioLightInfo":{"nAudioStyle":259,"nStyleR0":300,"nStyleB1":-1}})",
       Record(3, {"", "", "", ""}, {{{44, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}}})},
      {"wrong kinds read as 0 and empty",
       R"({"AudioLightInfo":{"nAudioStyle":"2","nStyleName1":5,"nStyleR0":[1]}})", AudioStyleRecord{}},
      {"no AudioLightInfo", R"({"Other":1})", AudioStyleRecord{}},
      {"AudioLightInfo not an object", R"({"AudioLightInfo":[1,2]})", AudioStyleRecord{}},
      {"null document", "null", AudioStyleRecord{}},
  };
  // The record is compared whole through its equality, and the case name says which one failed.
  for (const Case& c : cases) EXPECT_EQ(ReadAudioStyleRecord(Parse(c.device)), c.expected) << c.name;
}

TEST(AudioStyleRecord, WrittenWholeAndReadBack) {
  const AudioStyleRecord record =
      Record(1, {"A", "B b", "", "\xE7\xAC\xAC"}, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}}});
  Json::Value device = Parse(R"({"Keep":true,"AudioLightInfo":{"Extra":7,"nStyleR0":5}})");
  WriteAudioStyleRecord(device, record);
  EXPECT_EQ(ReadAudioStyleRecord(device), record);
  // 18 members: one style, four names, twelve colour levels (red, green and blue for four styles)
  // and "Extra", which was already there; "nStyleR0" is overwritten in place, not added a second
  // time.
  EXPECT_EQ(device["AudioLightInfo"].size(), 1u + 4u + 12u + 1u)
      << "style, four names, twelve levels and the member that was there";
  EXPECT_TRUE(device["Keep"].asBool());
  EXPECT_EQ(device["AudioLightInfo"]["nStyleName4"].asString(), "\xE7\xAC\xAC");
  // The level must be written as an integer, not as a string or a floating value.
  EXPECT_TRUE(device["AudioLightInfo"]["nStyleR0"].isInt());
  // Into a document that is no object.
  Json::Value none;
  // A default Json::Value is null; writing into it must still give a document that reads back the
  // same record.
  WriteAudioStyleRecord(none, record);
  EXPECT_EQ(ReadAudioStyleRecord(none), record);
}

// Ten 32-bit values low byte first, written out here byte by byte.
std::vector<uint8_t> Copy(uint8_t r, uint8_t g, uint8_t b) {
  // Red goes in the first 32-bit value (offset 0), green in the second (offset 4) and blue in the
  // third (offset 8); each value's upper three bytes and the other seven values stay zero.
  std::vector<uint8_t> bytes(40, 0);
  bytes[0] = r;
  bytes[4] = g;
  bytes[8] = b;
  return bytes;
}

TEST(AudioStyleRecord, TheColourCopySendsTheActiveStyleWithGreenZeroAsOne) {
  // Style 0 is black, so its green 0 shows the 0-to-1 rule; style 9 is out of range and must fall
  // back to style 0's colour, giving the same bytes as the first case.
  const std::array<std::array<uint8_t, 3>, 4> colours{{{0, 0, 0}, {9, 5, 3}, {2, 0, 7}, {255, 128, 1}}};
  struct Case {
    const char* name;
    uint8_t style;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"black: green 0 sent as 1", 0, Copy(0, 1, 0)},
      {"style 1 as it is", 1, Copy(9, 5, 3)},
      {"green 0 beside others", 2, Copy(2, 1, 7)},
      {"8-bit values", 3, Copy(255, 128, 1)},
      {"a style outside 0-3 sends style 0's", 9, Copy(0, 1, 0)},
  };
  for (const Case& c : cases) {
    // Only the style and the colours are set; names keep their defaults because the copy carries
    // no names.
    AudioStyleRecord record;
    record.style = c.style;
    record.colours = colours;
    EXPECT_EQ(BuildAudioColourCopy(record), c.expected) << c.name;
  }
}

class AudioStyleFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The factory copy lives under DefaultData and the user file in a separate "user" folder, so a
    // replacement can be told apart from the original.
    factory_ = scratch_.Write("DefaultData/AudioFile.json", kFactory);
    user_ = scratch_.path() / "user" / "AudioFile.json";
    fs::create_directories(user_.parent_path());
    // The sink gathers file notices in notices_; the previous sink is kept so TearDown can put it
    // back before this fixture, which the lambda captures, is destroyed.
    previous_ = SetFileNoticeSink([this](const FileNotice& n) { notices_.push_back(n); });
  }
  void TearDown() override { SetFileNoticeSink(previous_); }
  // Lists the files in the user folder whose name starts with "AudioFile.json.bad-"; rfind with
  // position 0 is a prefix test.
  std::vector<fs::path> BadFiles() const {
    std::vector<fs::path> bad;
    for (const auto& entry : fs::directory_iterator(user_.parent_path()))
      if (entry.path().filename().string().rfind("AudioFile.json.bad-", 0) == 0) bad.push_back(entry.path());
    return bad;
  }
  // A new AudioStyleFile on each call, so every step sees only what is on disk.
  AudioStyleFile File() const { return AudioStyleFile(user_, factory_); }

  // Its exact bytes are compared with the user file after a replacement, and it holds style 1,
  // which tells a factory load from the user file's style 3.
  static constexpr const char* kFactory =
      "{\n \"Device\" : { \"AudioLightInfo\" : { \"nAudioStyle\" : 1, \"nStyleName1\" : \"F\", \"nStyleG1\" "
      ": 6 } }\n}\n";
  test::ScratchDir scratch_;
  fs::path factory_, user_;
  FileNoticeSink previous_;
  std::vector<FileNotice> notices_;
};

// Start-up: a usable user file is taken as it is; any other is replaced by
// the factory copy byte for byte, an unusable one kept aside first.
TEST_F(AudioStyleFiles, StartUpTakesTheUsersFileOrTheFactoryCopy) {
  // Style 3 and the extra "More" member show the user's file is taken as it is, not rewritten.
  const std::string good = R"({"Device":{"AudioLightInfo":{"nAudioStyle":3,"nStyleName4":"Mine"}},"More":1})";
  struct Case {
    const char* name;
    std::optional<std::string> user;  // nullopt: no file
    uint8_t style;
    bool replaced;
    bool keptAsBad;
  } cases[] = {
      {"a usable file", good, 3, false, false},
      {"no file", std::nullopt, 1, true, false},
      {"not JSON", std::string("{\"Device\": "), 1, true, true},
      {"no Device member", std::string(R"({"Other":{}})"), 1, true, true},
      {"Device not an object", std::string(R"({"Device":7})"), 1, true, true},
      {"empty", std::string(""), 1, true, true},
      {"larger than any document", std::string(17u * 1024u * 1024u, ' '), 1, true, true},
  };
  for (const Case& c : cases) {
    // Kept-aside files and the user file from the previous case are removed so each case's count
    // starts from zero.
    for (const fs::path& bad : BadFiles()) fs::remove(bad);
    fs::remove(user_);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // Load reads it.
    if (c.user) std::ofstream(user_, std::ios::binary) << *c.user;
    const Json::Value device = File().Load();
    EXPECT_EQ(ReadAudioStyleRecord(device).style, c.style) << c.name;
    // In the "no file" case `replaced` is true, so *c.user, which holds nothing, is never read.
    EXPECT_EQ(test::ReadFile(user_), c.replaced ? std::string(kFactory) : *c.user) << c.name;
    const std::vector<fs::path> bad = BadFiles();
    // ASSERT rather than EXPECT, so bad[0] is not read when the count is wrong.
    ASSERT_EQ(bad.size(), c.keptAsBad ? 1u : 0u) << c.name;
    if (c.keptAsBad) {
      EXPECT_TRUE(test::ReadFile(bad[0]) == *c.user) << c.name << ": the old bytes are kept";
    }
  }
}

TEST_F(AudioStyleFiles, NeitherCopyUsableGivesTheEmptyRecordAndWritesNothing) {
  // With no factory copy, Load gives a null value and creates no user file; a null document reads
  // as the empty record.
  fs::remove(factory_);
  EXPECT_TRUE(File().Load().isNull());
  EXPECT_FALSE(fs::exists(user_));
  EXPECT_EQ(ReadAudioStyleRecord(File().Load()), AudioStyleRecord{});
  // A user file that cannot be used stays where it is when there is nothing to replace it.
  std::ofstream(user_) << "broken";
  EXPECT_TRUE(File().Load().isNull());
  EXPECT_EQ(test::ReadFile(user_), "broken");
  EXPECT_TRUE(File().Reset().isNull());
  EXPECT_EQ(test::ReadFile(user_), "broken");
}

TEST_F(AudioStyleFiles, ResetWritesTheFactoryCopyAndSaveReplacesOnlyTheDevice) {
  std::ofstream(user_) << R"({"Device":{"AudioLightInfo":{"nAudioStyle":3}},"More":1})";
  const Json::Value reset = File().Reset();
  EXPECT_EQ(ReadAudioStyleRecord(reset).style, 1);
  EXPECT_EQ(test::ReadFile(user_), kFactory);

  // The user file now has a Device member with "Old" and a top-level "More"; Save must replace
  // Device and keep "More".
  std::ofstream(user_, std::ios::trunc) << R"({"Device":{"Old":1},"More":1})";
  // Starts null; writing the record turns it into a Device object holding AudioLightInfo.
  Json::Value device;
  const AudioStyleRecord record =
      Record(2, {"a", "b", "c", "d"}, {{{1, 1, 1}, {2, 2, 2}, {3, 0, 3}, {4, 4, 4}}});
  WriteAudioStyleRecord(device, record);
  ASSERT_EQ(File().Save(device), 0);
  // Read back through JsonFileStore directly, apart from AudioStyleFile, to check what is really
  // on disk.
  const Json::Value written = JsonFileStore().ReadJsonFile(user_);
  EXPECT_EQ(written["More"].asInt(), 1) << "the rest of the file stays";
  EXPECT_FALSE(written["Device"].isMember("Old")) << "the Device member is replaced";
  EXPECT_EQ(ReadAudioStyleRecord(written["Device"]), record);
  EXPECT_EQ(ReadAudioStyleRecord(File().Load()), record) << "read back at the next start";
}

}  // namespace
}  // namespace korvath
