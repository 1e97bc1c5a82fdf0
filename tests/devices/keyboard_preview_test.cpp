#include "devices/keyboard/keyboard_preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/custom_effect_player.h"
#include "devices/device_core.h"
#include "devices/keyboard/keyboard_layouts.h"
#include "devices/preview_worker.h"

namespace korvath {
namespace {

using namespace lighting;
using namespace keyboard;
using std::chrono::seconds;

constexpr auto kGenerous = seconds(20);

// Waits until `done` holds, at most `limit`; true when it did.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kGenerous) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

struct FakeClock {
  std::atomic<uint32_t> now{5000};
  Clock AsClock() {
    return [this] { return now.load(); };
  }
};

// Expected LED values, computed here from the tables alone.
uint32_t Wheel(int index, uint8_t alpha) {
  const Rgb c = kColourWheel[((index % 192) + 192) % 192];
  return PackLed(c.r, c.g, c.b, alpha);
}
uint8_t Scaled(uint8_t level, int value) {
  return static_cast<uint8_t>(level * value / 256);
}

// The keys of the key matrix, each with its column and row.
struct Place {
  int key, column, row;
};
std::vector<Place> MatrixKeys() {
  std::vector<Place> keys;
  for (int c = 0; c < 23; ++c)
    for (int r = 0; r < 6; ++r)
      if (kKeyMatrix[c][r] < 170) keys.push_back({kKeyMatrix[c][r], c, r});
  return keys;
}

// ---- layout tables

TEST(KeyboardLayouts, EveryMatrixKeyOnceInEachOrderAndNothingBeyondTheKeys) {
  const auto matrix = MatrixKeys();
  std::set<int> matrixKeys;
  for (const auto& p : matrix) matrixKeys.insert(p.key);
  ASSERT_EQ(matrixKeys.size(), matrix.size()) << "a key twice in the key matrix";

  auto flatten = [](const auto& table) {
    std::vector<int> out;
    for (const auto& row : table)
      for (uint8_t k : row) out.push_back(k);
    return out;
  };
  struct Case {
    std::string name;
    std::vector<int> entries;
  } cases[] = {
      {"sweep order", {kSweepOrder.begin(), kSweepOrder.end()}},
      {"trace order", {kTraceOrder.begin(), kTraceOrder.end()}},
      {"23 x 7 matrix", flatten(kKeyMatrix7)},
      {"rings", flatten(kRings)},
  };
  for (const auto& c : cases) {
    std::map<int, int> seen;
    for (int k : c.entries) {
      ASSERT_LE(k, 170) << c.name << ": an index beyond the no-key mark";
      if (k != 170) ++seen[k];
    }
    for (int k : matrixKeys) EXPECT_EQ(seen[k], 1) << c.name << ": key " << k;
    EXPECT_EQ(seen.size(), matrixKeys.size()) << c.name << ": keys that are not on the keyboard";
  }
  EXPECT_EQ(kSweepOrder.size(), 170u);
  EXPECT_EQ(kTraceOrder.size(), 170u);
}

TEST(KeyboardLayouts, OrientationAndShapes) {
  // The sweep starts at key 15 going left along the top row, then down the
  // second column and right along the bottom row.
  const std::vector<int> topRowLeftwards = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 18, 4, 3, 2, 1, 0};
  for (size_t i = 0; i < topRowLeftwards.size(); ++i)
    EXPECT_EQ(kSweepOrder[i], topRowLeftwards[i]) << "sweep entry " << i;
  const std::vector<int> then = {21, 42, 63, 84, 105, 106};
  for (size_t i = 0; i < then.size(); ++i)
    EXPECT_EQ(kSweepOrder[topRowLeftwards.size() + i], then[i])
        << "sweep entry " << topRowLeftwards.size() + i;

  // Ring i holds the keys of columns 11 - i and 11 + i.
  for (const auto& p : MatrixKeys()) {
    const int ring = std::abs(p.column - 11);
    bool found = false;
    for (uint8_t k : kRings[ring]) found |= k == p.key;
    EXPECT_TRUE(found) << "key " << p.key << " not in ring " << ring;
  }
  // The 52 steps: fronts going in over 0-25 and back over 26-51; together they cover every key.
  std::set<int> covered;
  for (int s = 0; s < 52; ++s)
    for (uint8_t k : kPatternSteps52[s]) {
      ASSERT_LE(k, 170) << "step " << s;
      if (k != 170) covered.insert(k);
    }
  EXPECT_EQ(covered.size(), MatrixKeys().size());
  for (int s = 0; s < 26; ++s) EXPECT_EQ(kPatternSteps52[s], kPatternSteps52[51 - s]) << "step " << s;
  // Step 0 is the two corners' keys: column 0 row 0 has none, so the left
  // front starts on nothing and the right one at column 22 row 0 (no key).
  // Step 1 reaches (1, 0) none, (0, 1) = 120 and (22, 1) = 41, (21, 0) none.
  std::set<int> step1;
  for (uint8_t k : kPatternSteps52[1])
    if (k != 170) step1.insert(k);
  EXPECT_EQ(step1, (std::set<int>{120, 41}));

  // Rain: 104 different keys below the F-key row, none of the M keys or the filler keys.
  std::set<int> rain(kRainKeys.begin(), kRainKeys.end());
  EXPECT_EQ(rain.size(), 104u);
  std::map<int, Place> where;
  for (const auto& p : MatrixKeys()) where[p.key] = p;
  for (int k : rain) {
    ASSERT_TRUE(where.count(k)) << "rain key " << k << " is not on the keyboard";
    EXPECT_GE(where[k].row, 1) << "rain key " << k;
    EXPECT_GE(where[k].column, 1) << "rain key " << k;
    EXPECT_FALSE(k >= 126 && k <= 131) << "rain key " << k;
  }
}

// ---- frames

class PreviewFrames : public ::testing::Test {
 protected:
  PreviewFrames() { core.SetLedCount(170); }
  KeyboardPreview::Options Opts() {
    KeyboardPreview::Options o;
    o.clock = clock.AsClock();
    return o;
  }
  KeyboardPreviewSetting Setting(int effect, int brightness = 4, int direction = 1, int multicolour = 0) {
    KeyboardPreviewSetting s;
    s.effect = effect;
    s.brightness = brightness;
    s.direction = direction;
    s.multicolour = multicolour;
    s.red = 40;
    s.green = 90;
    s.blue = 200;
    return s;
  }
  uint32_t Led(int key) const { return core.GetLedValue(key); }
  // The setting's colour (40, 90, 200) with a bar at full brightness.
  static uint32_t own_colour(int bar) { return PackLed(40, 90, 200, Scaled(255, bar)); }

  FakeClock clock;
  DeviceCore core;
};

// Frame f (1-based) of each effect, for every key, from the tables alone.
TEST_F(PreviewFrames, KeyboardEffectsFrameByFrame) {
  std::map<int, int> sweepPos;
  for (int p = 0; p < 170; ++p)
    if (kSweepOrder[p] < 170) sweepPos[kSweepOrder[p]] = p;
  std::map<int, int> ringOf;
  for (int i = 0; i < 12; ++i)
    for (uint8_t k : kRings[i])
      if (k < 170) ringOf[k] = i;
  std::map<int, Place> at;
  for (const auto& p : MatrixKeys()) at[p.key] = p;
  const uint32_t colour40 = PackLed(40, 90, 200, 0);
  auto own = [&](uint8_t alpha) { return colour40 | uint32_t(alpha) << 24; };

  using Expect = std::function<uint32_t(int key, int frame)>;
  struct Case {
    const char* name;
    KeyboardPreviewSetting setting;
    Expect expect;
  } cases[] = {
      {"1 column wave, up", Setting(1, 2, 1),
       [&](int k, int f) { return at.count(k) ? Wheel(f + 7 * at[k].column, 135) : 0; }},
      {"1 column wave, down", Setting(1, 4, 0),
       [&](int k, int f) { return at.count(k) ? Wheel(192 - f + 7 * at[k].column, 255) : 0; }},
      {"2 column wave, one colour", Setting(2, 3, 1, 0),
       [&](int k, int f) { return at.count(k) ? own(Scaled(195, kWaveCurve[(f + at[k].column) % 96])) : 0; }},
      {"2 column wave, multicolour", Setting(2, 0, 1, 1),
       [&](int k, int f) { return at.count(k) ? Wheel(f + 7 * at[k].column, 30) : 0; }},
      {"3 sweep, multicolour", Setting(3, 4, 1, 1),
       [&](int k, int f) { return sweepPos.count(k) ? Wheel(f + 5 * sweepPos[k], 255) : 0; }},
      {"3 sweep, one colour", Setting(3, 1, 1, 0),
       [&](int k, int f) {
         return sweepPos.count(k) ? own(Scaled(80, kWaveCurve[(f + 5 * sweepPos[k]) % 96])) : 0;
       }},
      {"6 breathing over the key matrix", Setting(6, 4, 1),
       [&](int k, int f) { return at.count(k) ? own(Scaled(255, kBreathCurve[f])) : 0; }},
      {"12 row wave, multicolour", Setting(12, 4, 1, 1),
       [&](int k, int f) { return at.count(k) ? Wheel(f + 24 * at[k].row, 255) : 0; }},
      {"12 row wave, one colour", Setting(12, 2, 1, 0),
       [&](int k, int f) {
         return at.count(k) ? own(Scaled(135, kWaveCurve[(f + 11 * at[k].row) % 96])) : 0;
       }},
      {"18 rings", Setting(18, 4, 1),
       [&](int k, int f) { return ringOf.count(k) ? Wheel(f + 7 * (ringOf[k] + 1), 255) : 0; }},
  };
  for (const auto& c : cases) {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(c.setting);
    preview.StartEffect(c.setting.effect);
    for (int f = 1; f <= 3; ++f) {
      preview.RenderFrame();
      for (int k = 0; k < 170; ++k)
        ASSERT_EQ(Led(k), c.expect(k, f)) << c.name << ", frame " << f << ", key " << k;
    }
  }
}

TEST_F(PreviewFrames, StartStatesReactiveAndTrace) {
  std::map<int, int> sweepN;  // the key's place among the sweep order's keys
  int n = 0;
  for (uint8_t k : kSweepOrder)
    if (k < 170) sweepN[k] = n++;
  std::map<int, Place> at;
  for (const auto& p : MatrixKeys()) at[p.key] = p;
  // The trace order's first keys, in order.
  std::vector<int> trace;
  for (uint8_t k : kTraceOrder)
    if (k < 170) trace.push_back(k);

  // 11: every key's hue is the sweep ramp (33 entries per key) plus one per frame.
  {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(11, 2));
    preview.StartEffect(11);
    for (int f = 1; f <= 2; ++f) {
      preview.RenderFrame();
      for (const auto& [key, place] : sweepN)
        ASSERT_EQ(Led(key), Wheel(33 * place + f, 135)) << "11, frame " << f << ", key " << key;
    }
  }
  // 13: seeded at column 10; the first frame's fronts are columns 9 and 11
  // (bar 255 less 40), the trail column 10 (128 less 40).
  {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(13, 4));
    preview.StartEffect(13);
    preview.RenderFrame();
    for (const auto& [key, p] : at) {
      const int bar = p.column == 9 || p.column == 11 ? 215 : p.column == 10 ? 88 : 0;
      ASSERT_EQ(Led(key), own_colour(bar)) << "13, key " << key << " at column " << p.column;
    }
  }
  // 22: the diagonal seed over the 23 x 7 matrix (rows below the F-key row one further down).
  {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(22, 4));
    preview.StartEffect(22);
    preview.RenderFrame();
    for (const auto& [key, p] : at) {
      const int diagonal = p.column + (p.row == 0 ? 0 : p.row + 1);
      const int phase = 6 * diagonal % 128 + 1;  // one step per frame
      ASSERT_EQ(Led(key), Wheel(8 * diagonal, Scaled(255, kBreathCurve[phase]))) << "22, key " << key;
    }
  }
  // 7 reactive: a held key rises by 15 per frame to 255; released it falls by 5 to 0.
  {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(7, 4));
    preview.StartEffect(7);
    preview.StartKeyRipple(30, true);
    struct Step {
      int frames;
      bool release;
      int intensity;
    } steps[] = {{1, false, 15}, {3, false, 60},   {20, false, 255},
                 {1, true, 250}, {10, false, 200}, {60, false, 0}};
    for (const auto& st : steps) {
      if (st.release) preview.StartKeyRipple(30, false);
      for (int f = 0; f < st.frames; ++f) preview.RenderFrame();
      ASSERT_EQ(Led(30), own_colour(st.intensity)) << "7, intensity " << st.intensity;
      ASSERT_EQ(Led(31), own_colour(0)) << "7, a key not pressed";
    }
  }
  // 21 trace: the pointer lights each key of the trace order at 254, then they decay (-40, -40, ...).
  {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(21, 4, 1));
    preview.StartEffect(21);
    for (int f = 1; f <= 3; ++f) preview.RenderFrame();
    // Up: the pointer moved from 0 to 1, 2, 3.
    EXPECT_EQ(Led(trace[3]), own_colour(254));
    EXPECT_EQ(Led(trace[2]), own_colour(214));
    EXPECT_EQ(Led(trace[1]), own_colour(174));
    EXPECT_EQ(Led(trace[0]), own_colour(0));
    KeyboardPreview down(core, Opts());
    down.SetSetting(Setting(21, 4, 0));
    down.StartEffect(21);
    down.RenderFrame();
    EXPECT_EQ(Led(trace.back()), own_colour(254)) << "down: the pointer wraps to the last key";
  }
}

TEST_F(PreviewFrames, FixedColourBySecondSelector) {
  struct Case {
    int selector;
    int entry;
  } cases[] = {{1, 25}, {2, 70}, {3, 95}, {0, 174}, {4, 174}, {-1, 174}};
  for (const auto& c : cases) {
    KeyboardPreview preview(core, Opts());
    auto s = Setting(17, 3);
    s.secondSelector = c.selector;
    preview.SetSetting(s);
    preview.StartEffect(17);
    preview.RenderFrame();
    for (int k = 0; k < 170; ++k)
      ASSERT_EQ(Led(k), Wheel(c.entry, 195)) << "selector " << c.selector << ", key " << k;
  }
  // The read-back's edge case, by value: wheel entry 95 is cyan.
  EXPECT_EQ(kColourWheel[95], (Rgb{0, 255, 255}));
}

TEST_F(PreviewFrames, PerKeyColoursAtTheBrightnessLevel) {
  KeyboardPreview preview(core, Opts());
  preview.SetSetting(Setting(20, 1));
  preview.StartEffect(20);
  preview.SetKeyColour(5, 10, 20, 30);
  preview.SetKeyColour(169, 255, 0, 0);
  std::vector<KeyColour> group(170);
  preview.RenderFrame();
  for (int k = 0; k < 170; ++k) {
    const uint32_t want = k == 5 ? PackLed(10, 20, 30, 80) : k == 169 ? PackLed(255, 0, 0, 80) : 0;
    ASSERT_EQ(Led(k), want) << "key " << k;
  }
  // A whole group with intensities: alpha = level x intensity / 255.
  group[7] = {1, 2, 3, 128};
  preview.SetKeyColours(group);
  preview.RenderFrame();
  EXPECT_EQ(Led(7), PackLed(1, 2, 3, 80 * 128 / 255));
  EXPECT_EQ(Led(5), 0u) << "SetKeyColours replaces every key";
}

TEST_F(PreviewFrames, FiftyTwoStepPattern) {
  // Closed form: a key last lit j frames ago has bar 255 - 5 j and hue 3 j;
  // a key never lit has bar 0 and has advanced 3 per frame from the sweep ramp.
  std::map<int, int> rampHue;
  int n = 0;
  for (uint8_t k : kSweepOrder)
    if (k < 170) rampHue[k] = 33 * n++ % 192;
  for (int multicolour : {0, 1}) {
    KeyboardPreview preview(core, Opts());
    preview.SetSetting(Setting(24, 4, 1, multicolour));
    preview.StartEffect(24);
    for (int f = 1; f <= 4; ++f) {
      preview.RenderFrame();
      for (int k = 0; k < 170; ++k) {
        int ago = -1;
        for (int j = f; j >= 1 && ago < 0; --j)
          for (uint8_t key : kPatternSteps52[j % 52])
            if (key == k) ago = f - j;
        const int bar = ago < 0 ? 0 : std::max(0, 255 - 5 * ago);
        const int hue = ago < 0 ? (rampHue.count(k) ? rampHue[k] : 0) + 3 * f : 3 * ago;
        const uint32_t want = multicolour ? Wheel(hue, 255) : PackLed(40, 90, 200, Scaled(255, bar));
        ASSERT_EQ(Led(k), want) << "multicolour " << multicolour << ", frame " << f << ", key " << k;
      }
    }
  }
}

TEST_F(PreviewFrames, CustomSequenceForEffectsZeroNineteenAndBeyondThirty) {
  LightEffectStep red;
  red.mode = 1;
  red.brightness = 4;
  red.red = 255;
  red.time = 100;
  LightEffectStep blue = red;
  blue.red = 0;
  blue.blue = 200;
  blue.brightness = 1;
  for (int effect : {0, 19, 31, 40, 255}) {
    KeyboardPreview preview(core, Opts());
    preview.SetEffectSteps({red, blue});
    preview.SetSetting(Setting(effect));
    preview.StartEffect(effect);
    preview.RenderFrame();
    for (int k = 0; k < 170; ++k)
      ASSERT_EQ(Led(k), PackLed(255, 0, 0, 255)) << "effect " << effect << ", key " << k;
    // The first step's 100 ms are up: the next pass plays the second step.
    clock.now += 100;
    preview.Pass(1);
    for (int k = 0; k < 170; ++k)
      ASSERT_EQ(Led(k), PackLed(0, 0, 200, 80)) << "effect " << effect << ", key " << k;
    clock.now += 100;
    preview.Pass(1);
    EXPECT_EQ(Led(0), PackLed(255, 0, 0, 255)) << "effect " << effect << ": the list wraps to its first step";
  }
  // An empty list: every key off, also after a lit frame.
  KeyboardPreview preview(core, Opts());
  preview.SetSetting(Setting(17));
  preview.StartEffect(17);
  preview.RenderFrame();
  ASSERT_NE(Led(3), 0u);
  preview.SetEffectSteps({});
  preview.StartEffect(31);
  preview.RenderFrame();
  for (int k = 0; k < 170; ++k) ASSERT_EQ(Led(k), 0u) << "empty custom list, key " << k;
}

TEST_F(PreviewFrames, KeysBeyondTheKeyboardAreIgnored) {
  KeyboardPreview preview(core, Opts());
  preview.SetSetting(Setting(20));
  preview.StartEffect(20);
  for (int key : {170, 171, 255, 1000, -1}) preview.SetKeyColour(key, 9, 9, 9);
  const auto colours = preview.KeyColours();
  ASSERT_EQ(colours.size(), 170u);
  for (int k = 0; k < 170; ++k) EXPECT_EQ(colours[k], KeyColour{}) << "key " << k;

  // Ripples: a key beyond the keyboard starts none; key 51 (column 10, row 2) does.
  struct Case {
    const char* name;
    int key;
    bool lights;
  } cases[] = {{"key 170", 170, false}, {"key 200", 200, false}, {"key -3", -3, false}, {"key 51", 51, true}};
  for (const auto& c : cases) {
    KeyboardPreview ripple(core, Opts());
    ripple.SetSetting(Setting(9, 4));
    ripple.StartEffect(9);
    ripple.StartKeyRipple(c.key, true);
    ripple.RenderFrame();
    int lit = 0;
    for (int k = 0; k < 170; ++k) lit += Led(k) >> 24 != 0;
    if (c.lights) {
      // The fronts reached columns 9 and 11 of row 2 (keys 50 and 52): bar 255, decayed once by 40.
      EXPECT_EQ(Led(50), own_colour(215)) << c.name;
      EXPECT_EQ(Led(52), own_colour(215)) << c.name;
      EXPECT_EQ(lit, 3) << c.name << ": both fronts and the trail at the key";
    } else {
      EXPECT_EQ(lit, 0) << c.name;
    }
  }
}

TEST_F(PreviewFrames, AudioBeatStartsARippleAtKey51) {
  struct Case {
    const char* name;
    int effect, audioMode;
    std::vector<int> levels;  // one spectrum per entry, all 25 bands at that level
    bool ripple;
  } cases[] = {
      {"style 2, sum reaches 71 on the third", 29, 2, {30, 30, 30}, true},
      {"style 2, sum 60 stays below", 29, 2, {30, 30}, false},
      {"style 0 has no beat", 29, 0, {0, 0, 0, 0}, false},
      {"style 2, negative levels are silence", 29, 2, {-500, -500, -500}, false},
  };
  for (const auto& c : cases) {
    KeyboardPreview preview(core, Opts());
    auto s = Setting(c.effect, 4);
    s.audioMode = c.audioMode;
    preview.SetSetting(s);
    preview.StartEffect(c.effect);
    for (int level : c.levels) {
      std::array<int32_t, 25> bands;
      bands.fill(level);
      preview.AudioSpectrum(bands);
    }
    // Silence for the frame itself, so that only the beat's ripple can light keys.
    preview.AudioSpectrum({});
    preview.RenderFrame();
    // Key 51 sits at column 10, row 2: its fronts reach keys 50 and 52, decayed once (style 29: -45).
    EXPECT_EQ(Led(50), own_colour(c.ripple ? 210 : 0)) << c.name;
    EXPECT_EQ(Led(52), own_colour(c.ripple ? 210 : 0)) << c.name;
    EXPECT_EQ(Led(0), own_colour(0)) << c.name;
  }
}

TEST_F(PreviewFrames, AudioStylesFromTheSpectrum) {
  std::map<int, Place> at;
  for (const auto& p : MatrixKeys()) at[p.key] = p;
  std::array<int32_t, 25> column4{};
  column4[4] = 255;
  std::array<int32_t, 25> all100;
  all100.fill(100);
  using Expect = std::function<int(int key)>;  // the bar after one frame
  struct Case {
    const char* name;
    int style;
    std::array<int32_t, 25> levels;
    int32_t gain;
    Expect bar;
  } cases[] = {
      // Style 0: band c is column c's height; a full band lights the whole column (255, decayed by 45).
      {"0, column 4 full", 0, column4, 0, [&](int k) { return at.count(k) && at[k].column == 4 ? 210 : 0; }},
      // Style 1: every key takes the loudness (100, decayed by 30).
      {"1, loudness 100", 1, all100, 0, [](int) { return 70; }},
      // The gain parameter in percent: 100 x 200 % = 200, decayed by 45.
      {"1, gain 200 %", 1, all100, 200, [](int) { return 155; }},
      {"1, gain out of range is 100 %", 1, all100, 5000, [](int) { return 70; }},
      {"0, silence", 0, {}, 0, [](int) { return 0; }},
  };
  for (const auto& c : cases) {
    KeyboardPreview preview(core, Opts());
    auto s = Setting(29, 4);
    s.audioMode = c.style;
    preview.SetSetting(s);
    preview.StartEffect(29);
    preview.AudioParameters({c.gain, 0, 0, 0, 0, 0});
    preview.AudioSpectrum(c.levels);
    preview.RenderFrame();
    for (int k = 0; k < 170; ++k)
      ASSERT_EQ(Led(k), own_colour(c.bar(k))) << "style " << c.name << ", key " << k;
  }
}

TEST_F(PreviewFrames, AWordAnotherWriterSetStaysUntilTheEffectChangesIt) {
  KeyboardPreview preview(core, Opts());
  preview.SetSetting(Setting(17, 4));
  preview.StartEffect(17);
  preview.RenderFrame();
  const uint32_t other = PackLed(1, 2, 3, 4);
  core.SetLedValue(5, other);
  preview.RenderFrame();
  EXPECT_EQ(Led(5), other) << "a still frame leaves it";
  EXPECT_EQ(Led(6), Wheel(174, 255));
  // The effect changes every key: the preview's colour comes back.
  auto s = Setting(17, 4);
  s.secondSelector = 3;
  preview.SetSetting(s);
  preview.RenderFrame();
  EXPECT_EQ(Led(5), Wheel(95, 255));
  // After the LED count changed (every value cleared), the whole frame is written again.
  core.SetLedCount(170);
  preview.RenderFrame();
  for (int k = 0; k < 170; ++k) ASSERT_EQ(Led(k), Wheel(95, 255)) << "key " << k;
}

TEST_F(PreviewFrames, LightListDrawnOverTheEffect) {
  std::vector<LightRecord> list(170);
  auto record = [](uint8_t mode, uint8_t brightness, uint8_t r, uint8_t g, uint8_t b) {
    LightRecord rec;
    rec.mode = mode;
    rec.brightness = brightness;
    rec.red = r;
    rec.green = g;
    rec.blue = b;
    rec.valid = 1;
    return rec;
  };
  list[3] = record(1, 0, 1, 2, 3);  // static at level 0 (30)
  list[4] = record(4, 4, 9, 9, 9);  // off
  list[5] = record(7, 4, 9, 9, 9);  // a mode without a drawing: the effect stays
  list[6] = record(1, 4, 9, 9, 9);
  list[6].valid = 0;  // not a valid record: skipped
  core.SetLightList(list);
  KeyboardPreview preview(core, Opts());
  preview.SetSetting(Setting(17, 4));
  preview.StartEffect(17);
  preview.RenderFrame();
  const uint32_t effect = Wheel(174, 255);
  struct Case {
    int key;
    uint32_t want;
  } cases[] = {{3, PackLed(1, 2, 3, 30)}, {4, 0}, {5, effect}, {6, effect}, {7, effect}, {0, effect}};
  for (const auto& c : cases) EXPECT_EQ(Led(c.key), c.want) << "key " << c.key;
}

// ---- pacing and the thread

TEST_F(PreviewFrames, FrameIntervalBySpeedInCountedTicks) {
  struct Case {
    int effect, speed;
    uint32_t ticks;
  } cases[] = {{1, 0, 20}, {1, 1, 12}, {1, 2, 8},  {1, 3, 5},  {1, 4, 2},  {12, 0, 20},
               {12, 9, 2}, {29, 0, 2}, {29, 4, 2}, {30, 0, 2}, {30, 1, 1}, {30, 4, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(KeyboardPreview::FrameIntervalTicks(c.effect, c.speed), c.ticks)
        << "effect " << c.effect << ", speed " << c.speed;
    KeyboardPreview preview(core, Opts());
    auto s = Setting(c.effect);
    s.speed = c.speed;
    preview.SetSetting(s);
    preview.StartEffect(c.effect);
    preview.Pass(0);  // the new effect's first frame at once
    const uint64_t first = preview.FramesRendered();
    ASSERT_EQ(first, 1u) << "effect " << c.effect << ", speed " << c.speed;
    // One tick at a time: the next frame comes exactly when the interval is reached.
    uint32_t ticks = 0;
    while (preview.FramesRendered() == first && ticks < 100) {
      const uint32_t left = preview.Pass(1);
      ++ticks;
      if (preview.FramesRendered() == first) {
        // A still effect (30) still renders at its interval but asks for no pass until woken.
        EXPECT_EQ(left, KeyboardPreview::IsStillEffect(c.effect) ? PreviewWorker::kIdle : c.ticks - ticks)
            << "effect " << c.effect;
      }
    }
    EXPECT_EQ(ticks, c.ticks) << "effect " << c.effect << ", speed " << c.speed;
  }
}

TEST_F(PreviewFrames, ALatePassRendersEveryFrameItMissed) {
  std::map<int, int> columnOf;
  for (const auto& p : MatrixKeys()) columnOf[p.key] = p.column;
  struct Case {
    const char* name;
    uint32_t ticks;  // of the late pass
    int frame;       // the column wave's frame shown after it
  } cases[] = {
      {"three intervals", 3 * 8, 4},
      {"three and a half", 3 * 8 + 4, 4},
      {"a long pause: at most 16 frames", 1000 * 8, 17},
  };
  for (const auto& c : cases) {
    KeyboardPreview preview(core, Opts());
    auto s = Setting(1, 4, 1);
    s.speed = 2;  // 8 ticks
    preview.SetSetting(s);
    preview.StartEffect(1);
    preview.Pass(0);  // frame 1 at once
    const uint32_t left = preview.Pass(c.ticks);
    EXPECT_EQ(preview.FramesRendered(), uint64_t(c.frame)) << c.name;
    EXPECT_EQ(left, 8 - c.ticks % 8) << c.name;
    for (const auto& [key, column] : columnOf)
      ASSERT_EQ(Led(key), Wheel(c.frame + 7 * column, 255)) << c.name << ", key " << key;
  }
  // The custom sequence keeps its pace the same way: a hue cycle at speed 4 steps every 2 ticks.
  LightEffectStep cycle;
  cycle.mode = 5;
  cycle.speed = 4;
  cycle.brightness = 4;
  cycle.direction = 1;
  cycle.time = 100000;
  KeyboardPreview preview(core, Opts());
  preview.SetEffectSteps({cycle});
  preview.SetSetting(Setting(31));
  preview.StartEffect(31);
  preview.Pass(0);
  EXPECT_EQ(Led(0), Wheel(1, 255));
  preview.Pass(10);
  EXPECT_EQ(Led(0), Wheel(6, 255)) << "five steps in 10 ticks";
}

TEST_F(PreviewFrames, StillFramesAskForNoPassUntilWoken) {
  std::vector<LightRecord> breathing(170);
  breathing[9].valid = 1;
  breathing[9].mode = 0;
  std::vector<LightRecord> fixed(170);
  fixed[9].valid = 1;
  fixed[9].mode = 1;
  struct Case {
    const char* name;
    int effect;
    bool steps;
    std::vector<LightRecord> list;
    uint32_t next;
  } cases[] = {
      {"17 fixed colour", 17, false, {}, PreviewWorker::kIdle},
      {"20 per-key colours", 20, false, {}, PreviewWorker::kIdle},
      {"28 off", 28, false, {}, PreviewWorker::kIdle},
      {"30 streamed colours", 30, false, fixed, PreviewWorker::kIdle},
      {"31 with an empty list", 31, false, {}, PreviewWorker::kIdle},
      {"17 under a breathing LED", 17, false, breathing, 8},
      {"1 column wave", 1, false, {}, 8},
      {"31 with steps", 31, true, {}, 7},
      {"31 with an empty list under a breathing LED", 31, false, breathing, 8},
  };
  for (const auto& c : cases) {
    core.SetLightList(c.list);
    KeyboardPreview preview(core, Opts());
    auto s = Setting(c.effect);
    s.speed = 2;
    preview.SetSetting(s);
    LightEffectStep step;
    step.mode = 1;
    step.speed = 4;
    step.time = 100000;
    if (c.steps) preview.SetEffectSteps({step});
    preview.StartEffect(c.effect);
    preview.Pass(0);
    EXPECT_EQ(preview.Pass(0), c.next) << c.name;
  }
  core.SetLightList({});
}

TEST(PreviewWorker, CountsTwoMillisecondTicksOfItsClock) {
  FakeClock clock;
  std::atomic<uint32_t> lastElapsed{999};
  PreviewWorker worker(
      [&](uint32_t elapsed) {
        lastElapsed = elapsed;
        return PreviewWorker::kIdle;  // only woken
      },
      PreviewWorker::Options{clock.AsClock(), std::chrono::milliseconds(1000)});
  ASSERT_TRUE(worker.Start());
  worker.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return worker.Passes() >= 1; }));
  EXPECT_EQ(lastElapsed.load(), 0u) << "the first pass counts from now";
  struct Case {
    uint32_t advanceMs, ticks;
  } cases[] = {{7, 3}, {1, 1}, {0, 0}, {1, 0}, {3, 2}, {40, 20}};
  for (const auto& c : cases) {
    clock.now += c.advanceMs;
    const uint64_t passes = worker.Passes();
    worker.Wake();
    const uint64_t asked = worker.RequestedWakes();
    ASSERT_TRUE(WaitFor([&] { return worker.HandledWakes() >= asked; }));
    EXPECT_EQ(worker.Passes(), passes + 1) << "+" << c.advanceMs << " ms";
    EXPECT_EQ(lastElapsed.load(), c.ticks) << "+" << c.advanceMs << " ms (the part of a tick is carried)";
  }
  EXPECT_TRUE(worker.Stop());
}

TEST_F(PreviewFrames, ThreadRendersOnlyWhileConnectedAndNotPaused) {
  KeyboardPreview::Options o;  // the real clock
  KeyboardPreview preview(core, o);
  preview.SetSetting(Setting(1, 4, 1));
  preview.StartEffect(1);
  ASSERT_TRUE(preview.Start());
  EXPECT_FALSE(preview.Start()) << "a second thread";
  // Not connected: the thread parks; a wake-up it handles shows it rendered nothing.
  ASSERT_TRUE(WaitFor([&] { return preview.Worker().Parks() >= 1; }));
  preview.SetSetting(Setting(1, 3, 1));
  const uint64_t asked = preview.Worker().RequestedWakes();
  ASSERT_TRUE(WaitFor([&] { return preview.Worker().HandledWakes() >= asked; }));
  EXPECT_EQ(preview.Worker().Passes(), 0u);
  EXPECT_EQ(preview.FramesRendered(), 0u);
  for (int k = 0; k < 170; ++k) ASSERT_EQ(Led(k), 0u) << "key " << k;

  preview.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return preview.FramesRendered() >= 3; })) << "frames while connected";
  EXPECT_NE(Led(0), 0u);

  // Paused: once parked, nothing more.
  const uint64_t parks = preview.Worker().Parks();
  preview.SetPaused(true);
  ASSERT_TRUE(WaitFor([&] { return preview.Worker().Parks() > parks; }));
  const uint64_t frames = preview.FramesRendered();
  preview.StartKeyRipple(51, true);
  const uint64_t asked2 = preview.Worker().RequestedWakes();
  ASSERT_TRUE(WaitFor([&] { return preview.Worker().HandledWakes() >= asked2; }));
  EXPECT_EQ(preview.FramesRendered(), frames) << "a paused preview renders nothing";

  preview.SetPaused(false);
  ASSERT_TRUE(WaitFor([&] { return preview.FramesRendered() > frames; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(preview.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGenerous) << "bounded stop";
  EXPECT_FALSE(preview.IsRunning());
  // It starts again after a stop.
  ASSERT_TRUE(preview.Start());
  EXPECT_TRUE(preview.Stop());
}

TEST_F(PreviewFrames, AReplacedLightListWakesAPreviewAsleepOnAStillFrame) {
  KeyboardPreview::Options o;  // the real clock
  KeyboardPreview preview(core, o);
  preview.SetSetting(Setting(28));  // off: a frame that never changes
  preview.StartEffect(28);
  preview.SetConnected(true);
  ASSERT_TRUE(preview.Start());
  ASSERT_TRUE(WaitFor([&] { return preview.FramesRendered() >= 1; }));
  // The still frame asks for no further pass: only the new list can wake the
  // thread to draw LED 9's static colour (no periodic look exists).
  std::vector<LightRecord> list(170);
  list[9].valid = 1;
  list[9].mode = 1;
  list[9].brightness = 4;
  list[9].red = 7;
  list[9].green = 8;
  list[9].blue = 9;
  core.SetLightList(list);
  EXPECT_TRUE(WaitFor([&] { return Led(9) == PackLed(7, 8, 9, 255); })) << "the new light list was never drawn";
  EXPECT_TRUE(preview.Stop());
  core.SetLightList({});
}

TEST_F(PreviewFrames, InputsFromAnotherThreadWhileTheThreadRenders) {
  KeyboardPreview::Options o;  // the real clock
  KeyboardPreview preview(core, o);
  preview.SetConnected(true);
  ASSERT_TRUE(preview.Start());
  LightEffectStep step;
  step.mode = 5;
  step.speed = 4;
  step.time = 3;
  std::vector<LightRecord> list(170);
  for (int i = 0; i < 300; ++i) {
    const int effect = i % 32;
    auto s = Setting(effect, i % 5, i % 2, i % 3 == 0);
    s.speed = 4;
    s.audioMode = i % 7;
    preview.SetSetting(s);
    if (i % 10 == 0) preview.StartEffect(effect);
    preview.SetKeyColour(i % 170, uint8_t(i), 1, 2);
    preview.StartKeyRipple(i % 170, i % 2 == 0);
    std::array<int32_t, 25> bands;
    bands.fill(i);
    preview.AudioSpectrum(bands);
    preview.AudioParameters({i, 0, 0, 0, 0, 0});
    if (i % 50 == 0) preview.SetEffectSteps({step, step});
    if (i % 60 == 0) {
      list[i % 170].valid = 1;
      list[i % 170].mode = uint8_t(i % 5);
      core.SetLightList(list);
    }
    (void)core.GetLedValue(i % 170);
  }
  core.SetLightList(std::vector<LightRecord>(170));
  // The last setting wins: effect 17 with selector 3 shows wheel entry 95 on every key.
  auto last = Setting(17, 2);
  last.secondSelector = 3;
  preview.SetSetting(last);
  ASSERT_TRUE(WaitFor([&] {
    for (int k = 0; k < 170; ++k)
      if (core.GetLedValue(k) != Wheel(95, 135)) return false;
    return true;
  })) << "the last input is shown";
  EXPECT_TRUE(preview.Stop());
}

// ---- the custom effect player and the light list, as the mouse will use them

TEST(CustomEffectPlayer, StepModesFrameByFrame) {
  FakeClock clock;
  auto step = [](uint8_t mode, uint8_t multicolour, uint8_t direction) {
    LightEffectStep s;
    s.mode = mode;
    s.multicolour = multicolour;
    s.direction = direction;
    s.brightness = 3;  // 195
    s.speed = 2;
    s.red = 11;
    s.green = 22;
    s.blue = 33;
    s.time = 100000;
    return s;
  };
  using Expect = std::function<uint32_t(int led, int frame)>;
  struct Case {
    const char* name;
    LightEffectStep step;
    Expect expect;
  } cases[] = {
      {"breathing up", step(0, 0, 1),
       [](int, int f) { return PackLed(11, 22, 33, Scaled(195, kBreathCurve[f])); }},
      {"breathing down", step(0, 0, 0),
       [](int, int f) { return PackLed(11, 22, 33, Scaled(195, kBreathCurve[128 - f])); }},
      {"static", step(1, 0, 1), [](int, int) { return PackLed(11, 22, 33, 195); }},
      {"gradient, multicolour", step(4, 1, 1), [](int i, int f) { return Wheel(f + 12 * i, 195); }},
      {"gradient, wave", step(4, 0, 1),
       [](int i, int f) { return PackLed(11, 22, 33, Scaled(195, kWaveCurve[(f + i) % 96])); }},
      {"hue cycle", step(5, 0, 1), [](int, int f) { return Wheel(f, 195); }},
  };
  for (const auto& c : cases) {
    CustomEffectPlayer player(clock.AsClock(), 2);
    player.SetSteps({c.step});
    std::array<uint32_t, 15> leds{};
    const uint32_t interval = CustomStepIntervalTicks(c.step.mode, c.step.speed);
    for (int f = 0; f < 3; ++f) {
      // The first pass renders at once; the next ones after the interval, counted in ticks.
      if (f > 0) {
        EXPECT_FALSE(player.Pass(interval - 1, leds.data(), 15)) << c.name << ", frame " << f;
        EXPECT_EQ(player.TicksUntilDue(), 1u) << c.name;
      }
      ASSERT_TRUE(player.Pass(f == 0 ? 0 : 1, leds.data(), 15)) << c.name << ", frame " << f;
      for (int i = 0; i < 15; ++i)
        ASSERT_EQ(leds[i], c.expect(i, f + 1)) << c.name << ", frame " << f + 1 << ", LED " << i;
    }
  }
  EXPECT_EQ(CustomStepIntervalTicks(5, 0), 20u);
  EXPECT_EQ(CustomStepIntervalTicks(5, 4), 2u);
  EXPECT_EQ(CustomStepIntervalTicks(0, 0), 28u);
  EXPECT_EQ(CustomStepIntervalTicks(2, 4), 7u);
}

TEST(CustomEffectPlayer, BlinkTogglesBySpeedTimesTwoHundredMs) {
  FakeClock clock;
  LightEffectStep blink;
  blink.mode = 2;
  blink.speed = 4;  // 7 x 200 = 1400 ms
  blink.brightness = 4;
  blink.red = 200;
  blink.time = 100000;
  CustomEffectPlayer player(clock.AsClock(), 2);
  player.SetSteps({blink});
  std::array<uint32_t, 4> leds{};
  struct Case {
    uint32_t advanceMs;
    bool on;
  } cases[] = {{0, false}, {1399, false}, {1, true}, {1000, true}, {400, false}, {1400, true}};
  uint32_t at = 0;
  for (const auto& c : cases) {
    clock.now += c.advanceMs;
    at += c.advanceMs;
    ASSERT_TRUE(player.Pass(255, leds.data(), 4)) << "at +" << at << " ms";
    EXPECT_EQ(leds[0], c.on ? PackLed(200, 0, 0, 255) : 0u) << "at +" << at << " ms";
  }
}

TEST(LightListPainter, ModesOverTheEffectsFrame) {
  FakeClock clock;
  auto rec = [](uint8_t mode, uint8_t speed, uint8_t multicolour) {
    LightRecord r;
    r.mode = mode;
    r.speed = speed;
    r.brightness = 2;  // 135
    r.multicolour = multicolour;
    r.direction = 1;
    r.red = 7;
    r.green = 8;
    r.blue = 9;
    r.valid = 1;
    return r;
  };
  std::vector<LightRecord> list = {rec(0, 4, 0), rec(1, 0, 0), rec(3, 4, 0), rec(4, 0, 0), rec(6, 0, 0)};
  list.push_back(rec(1, 0, 0));
  list.back().valid = 0;
  LightListPainter painter(clock.AsClock());
  const uint32_t drawn = 0xAABBCCDD;
  // Speed 4: the breathing and the wheel step every 7 ticks; a late pass takes every step it missed.
  struct Case {
    uint32_t ticks;
    int phase;
  } cases[] = {{0, 0}, {6, 0}, {1, 1}, {7, 2}, {20, 4}, {1, 5}};
  for (const auto& c : cases) {
    std::array<uint32_t, 8> leds;
    leds.fill(drawn);
    painter.Paint(list, c.ticks, leds.data(), 8);
    EXPECT_EQ(leds[0], PackLed(7, 8, 9, Scaled(135, kBreathCurve[c.phase])))
        << "breathing, phase " << c.phase;
    EXPECT_EQ(leds[1], PackLed(7, 8, 9, 135)) << "static";
    EXPECT_EQ(leds[2], Wheel(c.phase, 135)) << "wheel, phase " << c.phase;
    EXPECT_EQ(leds[3], 0u) << "off";
    EXPECT_EQ(leds[4], drawn) << "a mode without drawing";
    EXPECT_EQ(leds[5], drawn) << "an invalid record";
    EXPECT_EQ(leds[6], drawn) << "beyond the list";
  }
}

}  // namespace
}  // namespace korvath
