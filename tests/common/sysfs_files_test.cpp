// The bounded readers of small sysfs files: hex ids, decimal numbers,
// numbered entry names, and the bound on what is read.
#include <gtest/gtest.h>

#include "common/sysfs_files.h"
#include "support/scratch.h"

namespace korvath {
namespace {

// Accepted are up to eight hex digits in either case with trailing whitespace; refused are empty
// text, a 0x prefix, nine digits, inner spaces and a sign.
TEST(SysfsFilesTest, ParsesHexFields) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"0c76\n", true, 0x0C76}, {"1630", true, 0x1630},      {"FFFFFFFF\n", true, 0xFFFFFFFF},
      {"abc \n", true, 0xABC},  {"", false, 0},              {"\n", false, 0},
      {"0x12", false, 0},       {"123456789", false, 0},     {"12 34", false, 0},
      {"-1", false, 0},
  };
  for (const Case& c : cases) {
    // The output starts at 77 so a failed parse can be seen to leave it untouched.
    uint32_t value = 77;
    EXPECT_EQ(ParseHexField(c.text, &value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.ok ? c.value : 77u) << '"' << c.text << '"';
  }
}

TEST(SysfsFilesTest, NumbersOfEntriesAndFiles) {
  struct Entry {
    const char* name;
    const char* prefix;
    long number;
  } entries[] = {
      {"hidraw12", "hidraw", 12}, {"card0", "card", 0},      {"card70", "card", 70},
      {"card", "card", -1},       {"controlC0", "card", -1}, {"card7a", "card", -1},
      {"hidraw3", "card", -1},    {"card99999999", "card", -1}, {"42", "", 42},
  };
  // A name counts only as the prefix followed by digits alone; a missing number, other text,
  // another prefix or eight nines after card all give -1, and an empty prefix reads a bare number.
  for (const Entry& e : entries) EXPECT_EQ(NumberedEntry(e.name, e.prefix), e.number) << e.name;

  test::ScratchDir scratch;
  struct File {
    const char* text;
    bool ok;
    uint32_t value;
  } files[] = {{"7\n", true, 7}, {"123", true, 123}, {"", false, 0}, {"7 8\n", false, 0}, {"x\n", false, 0}};
  // ReadDecimalFile wants a single decimal number, with or without a newline; empty text, two
  // numbers or a letter fail and leave the 5 in place.
  for (const File& f : files) {
    uint32_t value = 5;
    EXPECT_EQ(ReadDecimalFile(scratch.Write("devnum", f.text).string(), &value), f.ok) << '"' << f.text << '"';
    EXPECT_EQ(value, f.ok ? f.value : 5u) << '"' << f.text << '"';
  }
  uint32_t value = 5;
  // A missing file fails as well.
  EXPECT_FALSE(ReadDecimalFile((scratch.path() / "missing").string(), &value));
}

TEST(SysfsFilesTest, ReadsAreBounded) {
  test::ScratchDir scratch;
  // A 1 MiB file is far larger than each limit tried.
  const std::string big(1 << 20, 'x');
  const std::string file = scratch.Write("big", big).string();
  struct Case {
    size_t limit;
  } cases[] = {{64}, {4096}, {kSmallFileLimitBytes}};
  // The text read runs past the limit, but never by more than 4096 bytes.
  for (const Case& c : cases) {
    std::string text;
    ASSERT_TRUE(ReadSmallFile(file, &text, c.limit)) << c.limit;
    EXPECT_GT(text.size(), c.limit) << "reads up to just past the limit, " << c.limit;
    EXPECT_LE(text.size(), c.limit + 4096) << c.limit;
  }
  std::string small;
  // With no limit given, a small file is read whole.
  ASSERT_TRUE(ReadSmallFile(scratch.Write("small", "0c76\n").string(), &small));
  EXPECT_EQ(small, "0c76\n");
  EXPECT_FALSE(ReadSmallFile((scratch.path() / "missing").string(), &small));
}

}  // namespace
}  // namespace korvath
