// The sound data of the audio-recording program as the program takes it:
// frames become group levels, every third frame reaches the first keyboard,
// parameter blocks pass through; cut, ignored and keyboard-less cases.
// Expected levels are worked out by hand in each case's comment.
#include "app/audio_link.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace korvath {
namespace {

struct Call {
  bool spectrum;  // false: parameters
  std::vector<int32_t> values;
};

struct FakeKeyboard : IAudioKeyboardInput {
  void AudioSpectrumInput(const int32_t* values, size_t count) override {
    calls.push_back({true, std::vector<int32_t>(values, values + count)});
  }
  void AudioParametersInput(const int32_t* values, size_t count) override {
    calls.push_back({false, std::vector<int32_t>(values, values + count)});
  }
  int Spectra() const {
    int n = 0;
    for (const Call& c : calls) n += c.spectrum;
    return n;
  }
  std::vector<Call> calls;
};

// Values as the wire has them: low byte first.
std::vector<uint8_t> Bytes(const std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes;
  for (int32_t v : values) {
    const auto u = static_cast<uint32_t>(v);
    bytes.insert(bytes.end(), {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
  }
  return bytes;
}

std::vector<int32_t> Frame(int32_t everywhere) {
  return std::vector<int32_t>(500, everywhere);
}

// A frame with `value` at the given indexes, 0 elsewhere.
std::vector<int32_t> FrameAt(const std::vector<size_t>& indexes, int32_t value) {
  std::vector<int32_t> f(500, 0);
  for (size_t i : indexes) f[i] = value;
  return f;
}

std::vector<uint32_t> Levels(const CSoundFrameLink& link) {
  return std::vector<uint32_t>(link.Levels().begin(), link.Levels().end());
}

std::vector<uint32_t> AllLevels(uint32_t value) {
  return std::vector<uint32_t>(25, value);
}

struct FrameCase {
  std::string name;
  std::vector<std::vector<int32_t>> frames;
  std::vector<std::vector<uint32_t>> levelsAfterEach;
};

TEST(SoundFrames, LevelsFollowTheDifferencesOfFourValuesInFive) {
  std::vector<size_t> fifths, beyond125;
  for (size_t j = 0; j < 25; ++j) fifths.push_back(5 * j + 4);
  for (size_t i = 125; i < 500; ++i) beyond125.push_back(i);
  std::vector<uint32_t> group2(25, 0);
  group2[2] = 1000 * 3 / 4;  // bins 10, 11, 13 of group 2 (12 stays 0): s = 3000, (0 + 3000) / 4
  std::vector<uint32_t> group2Back(25, 0);
  group2Back[2] = (750 + 3000) / 4;  // back to 0: the same differences again on top of 750
  const std::vector<FrameCase> cases = {
      // 100 everywhere: s = 4 x 100, level (0 + 400) / 4 = 100; then the
      // same frame: differences 0, so 100 / 4 = 25, then 25 / 4 = 6.
      {"repeated frames quarter the levels",
       {Frame(100), Frame(100), Frame(100)},
       {AllLevels(100), AllLevels(25), AllLevels(6)}},
      // Falling values count like rising ones: |60 - 100| x 4 = 160; (100 + 160) / 4 = 65.
      {"a fall counts as much as a rise", {Frame(100), Frame(60)}, {AllLevels(100), AllLevels(65)}},
      {"negative values: |-100 - 0| x 4 / 4", {Frame(-100)}, {AllLevels(100)}},
      {"the fifth value of each group takes no part", {FrameAt(fifths, 1000)}, {AllLevels(0)}},
      {"values beyond the first 125 take no part", {FrameAt(beyond125, 1000)}, {AllLevels(0)}},
      {"one group", {FrameAt({10, 11, 13}, 1000), Frame(0)}, {group2, group2Back}},
  };
  for (const FrameCase& c : cases) {
    CSoundFrameLink link;
    FakeKeyboard keyboard;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      const std::vector<uint8_t> bytes = Bytes(c.frames[f]);
      ASSERT_TRUE(link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard)) << c.name;
      EXPECT_EQ(Levels(link), c.levelsAfterEach[f]) << c.name << ", after frame " << f + 1;
    }
  }
}

TEST(SoundFrames, DifferencesAreTakenIn64BitsThenSummedInUnsigned32Bits) {
  // INT32_MIN to INT32_MAX is 2^32 - 1 apart: 32-bit signed arithmetic
  // overflows there; as an unsigned 32-bit value it fits exactly.
  constexpr uint32_t kSpan = 0xFFFFFFFFu;
  struct Case {
    std::string name;
    std::vector<int32_t> first, second;
    uint32_t group0AfterSecond;
  } cases[] = {
      // First frame INT32_MIN at bin 0: |INT32_MIN - 0| = 2^31, level 2^31 / 4 = 0x20000000.
      // Second INT32_MAX: difference 2^32 - 1; (0x20000000 + 0xFFFFFFFF) wraps to
      // 0x1FFFFFFF, / 4 = 0x07FFFFFF.
      {"the widest difference", FrameAt({0}, INT32_MIN), FrameAt({0}, INT32_MAX), 0x07FFFFFFu},
      // Two such bins: s = 2 x (2^32 - 1) wraps to 2^32 - 2; first level
      // 2 x 2^31 = 2^32 wraps to 0 (so 0 / 4); then (0 + 0xFFFFFFFE) / 4 = 0x3FFFFFFF.
      {"the sum wraps", FrameAt({0, 1}, INT32_MIN), FrameAt({0, 1}, INT32_MAX), 0x3FFFFFFFu},
  };
  for (const Case& c : cases) {
    CSoundFrameLink link;
    const std::vector<uint8_t> a = Bytes(c.first), b = Bytes(c.second);
    link.OnCopyData(1, a.data(), a.size(), nullptr);
    link.OnCopyData(1, b.data(), b.size(), nullptr);
    EXPECT_EQ(link.Levels()[0], c.group0AfterSecond) << c.name;
    EXPECT_EQ(link.Levels()[1], 0u) << c.name;
  }
  static_assert(kSpan / 4 == 0x3FFFFFFFu);
}

TEST(SoundFrames, EveryThirdFrameIsOneSpectrumInputOfTheLevelsThenZeros) {
  struct Case {
    int frames;
    int spectra;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 3}};
  for (const Case& c : cases) {
    CSoundFrameLink link;
    FakeKeyboard keyboard;
    const std::vector<uint8_t> bytes = Bytes(Frame(100));
    for (int f = 0; f < c.frames; ++f) link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard);
    EXPECT_EQ(keyboard.Spectra(), c.spectra) << c.frames << " frames";
    EXPECT_EQ(link.FrameCounter(), uint32_t(c.frames % 3)) << c.frames << " frames";
  }
  // The input of the third frame of 100s: the levels 100, 25, 6 end at 6.
  CSoundFrameLink link;
  FakeKeyboard keyboard;
  const std::vector<uint8_t> bytes = Bytes(Frame(100));
  for (int f = 0; f < 3; ++f) link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard);
  ASSERT_EQ(keyboard.calls.size(), 1u);
  std::vector<int32_t> expected(500, 0);
  for (size_t j = 0; j < 25; ++j) expected[j] = 6;
  EXPECT_TRUE(keyboard.calls[0].spectrum);
  EXPECT_EQ(keyboard.calls[0].values, expected);
}

TEST(SoundFrames, WithoutAKeyboardNothingPassesButTheCountStillRestarts) {
  CSoundFrameLink link;
  const std::vector<uint8_t> bytes = Bytes(Frame(7));
  for (int f = 0; f < 3; ++f) link.OnCopyData(1, bytes.data(), bytes.size(), nullptr);
  EXPECT_EQ(link.FrameCounter(), 0u);
  const std::vector<uint8_t> block = Bytes({1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(link.OnCopyData(2, block.data(), block.size(), nullptr));
  // A keyboard from now on: had the count gone on to 4, 5, 6 the next input
  // would come after one frame; it comes after three.
  FakeKeyboard keyboard;
  link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard);
  link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard);
  EXPECT_EQ(keyboard.Spectra(), 0);
  link.OnCopyData(1, bytes.data(), bytes.size(), &keyboard);
  EXPECT_EQ(keyboard.Spectra(), 1);
}

TEST(SoundFrames, CopiesAreCutToTheirBuffersAndOtherIdentifiersIgnored) {
  struct Case {
    std::string name;
    uint32_t id;
    std::vector<int32_t> values;
    bool taken;
    std::vector<int32_t> parameters;  // what the keyboard gets, when a block
  } cases[] = {
      {"a block of six", 2, {1, -2, 3, -4, 5, -6}, true, {1, -2, 3, -4, 5, -6}},
      {"a block of eight is cut to six", 2, {1, 2, 3, 4, 5, 6, 7, 8}, true, {1, 2, 3, 4, 5, 6}},
      // Over the held block (1..6 from the setup): only the first two change.
      {"a block of two changes only the first two", 2, {9, 9}, true, {9, 9, 3, 4, 5, 6}},
      {"identifier 0", 0, {1, 2, 3}, false, {}},
      {"identifier 3", 3, {1, 2, 3}, false, {}},
      {"identifier 5 (the device table)", 5, {1, 2, 3}, false, {}},
      {"identifier 10 (the style colour)", 10, {1, 2, 3}, false, {}},
      {"no data", 2, {}, false, {}},
  };
  for (const Case& c : cases) {
    CSoundFrameLink link;
    FakeKeyboard keyboard;
    const std::vector<uint8_t> setup = Bytes({1, 2, 3, 4, 5, 6});
    link.OnCopyData(2, setup.data(), setup.size(), nullptr);
    const std::vector<uint8_t> bytes = Bytes(c.values);
    EXPECT_EQ(link.OnCopyData(c.id, bytes.data(), bytes.size(), &keyboard), c.taken) << c.name;
    if (c.parameters.empty()) {
      EXPECT_TRUE(keyboard.calls.empty()) << c.name;
      EXPECT_EQ(link.FrameCounter(), 0u) << c.name;
      continue;
    }
    ASSERT_EQ(keyboard.calls.size(), 1u) << c.name;
    EXPECT_FALSE(keyboard.calls[0].spectrum) << c.name;
    EXPECT_EQ(keyboard.calls[0].values, c.parameters) << c.name;
  }
  // A frame of 501 values: the 501st is cut, not read past the buffer or
  // carried into the next frame (its difference would show in group 0).
  CSoundFrameLink link;
  std::vector<int32_t> longFrame(501, 0);
  longFrame[500] = 1 << 20;
  const std::vector<uint8_t> bytes = Bytes(longFrame);
  EXPECT_TRUE(link.OnCopyData(1, bytes.data(), bytes.size(), nullptr));
  EXPECT_EQ(Levels(link), AllLevels(0));
  // A short frame overwrites only the start: bin 0 alone changes, 0 -> 400.
  const std::vector<uint8_t> shortFrame = Bytes({400});
  EXPECT_TRUE(link.OnCopyData(1, shortFrame.data(), shortFrame.size(), nullptr));
  std::vector<uint32_t> expected(25, 0);
  expected[0] = 400 / 4;
  EXPECT_EQ(Levels(link), expected);
}

}  // namespace
}  // namespace korvath
