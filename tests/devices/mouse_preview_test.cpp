/*
 * Tests a MousePreview that renders lighting effects into the 15 LED words of a DeviceCore, with
 * time taken from an injected clock instead of the real one. Expected frames are rebuilt
 * independently from the lighting tables (colour wheel, wave curve, audio bars) and compared LED
 * by LED for every frame. Pacing is checked twice: by calling Pass with tick counts directly, and
 * by running the worker thread while the test advances the fake clock and fences on the worker's
 * requested and handled wake counts before counting frames. The remaining tests cover an empty
 * custom list, skipping unchanged words and a disconnected preview that parks without rendering.
 */
#include "devices/mouse/mouse_preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_core.h"
#include "devices/lighting_engine.h"

namespace korvath {
namespace {

using namespace lighting;

// Upper bound for Eventually's polling, so a condition that never comes true fails its assertion
// instead of hanging the test.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr int kLeds = 15;

// True once `holds` does, false after kPatience.
bool Eventually(const std::function<bool()>& holds) {
  // The deadline is taken from the steady clock, so changes to the system time cannot shorten or
  // stretch the wait.
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    // The condition is checked before the deadline, so a condition that already holds returns true
    // at once.
    if (holds()) return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // Busy polling that only yields: the conditions are counters set by another thread, and no
    // notification is available to wait on.
    std::this_thread::yield();
  }
}

// The groups of the mouse's 15 LEDs, written out here: LED -> group.
constexpr int kGroupOf[kLeds] = {0, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 0, 6};
// The first LED of each group, whose colour the pulse keeps.
constexpr int kFirstLed[7] = {0, 1, 2, 3, 4, 5, 6};

// The entry is wrapped into 0..191 before indexing, so negative entries are valid: -1 gives ((-1 %
// 192) + 192) % 192 = 191.
uint32_t WheelColour(int entry, uint8_t alpha) {
  const Rgb c = kColourWheel[static_cast<size_t>(((entry % 192) + 192) % 192)];
  return PackLed(c.r, c.g, c.b, alpha);
}
// Scales a table value by a brightness level, truncating: level 135 and value 15 give 2025 / 256 =
// 7, and 255 with 255 gives 254, not 255.
uint8_t OfLevel(uint8_t level, int value) {
  return static_cast<uint8_t>(level * value / 256);
}
// The step counter after `frame` frames from 0, counting up or down over `limit`.
int StepAfter(int frame, int limit, bool up) {
  // Counting down starts at 0 and then wraps to the top: with limit 192, frame 1 gives 191, frame
  // 2 gives 190, and frame 192 gives 0 because of the outer modulo.
  return up ? frame % limit : (limit - frame % limit) % limit;
}

// The four settings the frame cases vary. MakeLight fills in everything else, with the fixed
// colour 200, 30, 60 and speed 4 unless a speed is given.
struct Light {
  int effect, brightness, direction, multicolour;
};
EngineLight MakeLight(const Light& l, int speed = 4) {
  EngineLight e;
  e.mode = l.effect;
  e.brightness = l.brightness;
  e.speed = speed;
  e.direction = l.direction;
  e.multicolour = l.multicolour;
  e.red = 200;
  e.green = 30;
  e.blue = 60;
  return e;
}
// Alpha 0, so an expected word is this value OR'd with the expected alpha shifted into bits 24 to
// 31.
constexpr uint32_t kOwnRgb = PackLed(200, 30, 60, 0);

class MousePreviewTest : public ::testing::Test {
 protected:
  // The LED count is set before any preview is built, so each preview renders all 15 words.
  MousePreviewTest() { core.SetLedCount(kLeds); }
  MousePreview::Options FakeTime() {
    MousePreview::Options o;
    // The clock reads `now`, which is atomic because the worker thread reads it while the test
    // thread advances it.
    o.clock = [this] { return now.load(); };
    return o;
  }
  std::atomic<uint32_t> now{1000};
  DeviceCore core;
};

// ---- frames against the tables

// The expected frames of the group pulse, played on the base's own audio
// bars: one peak entering at the entry end, rotating every frame.
std::vector<std::array<uint32_t, kLeds>> PulseFrames(const Light& l, int count) {
  // A separate engine whose audio bars model the pulse; the real preview never sees this instance.
  LightingEngine bars;
  // With direction set, the peak enters at group 0; otherwise it enters at group 6, the other end.
  bars.SetAudioPeak(l.direction ? 0 : 6, 255);
  const uint8_t level = BrightnessValue(l.brightness);
  std::array<uint32_t, 7> kept{};
  // Starting colours: with multicolour on, group g takes wheel entry 12 * (g + 1); otherwise every
  // group has the fixed colour.
  for (int g = 0; g < 7; ++g) kept[g] = l.multicolour ? WheelColour(12 * (g + 1), 0) : kOwnRgb;
  std::vector<std::array<uint32_t, kLeds>> frames;
  for (int f = 1; f <= count; ++f) {
    // Each frame peaks, rotates the bars in the effect's direction, then decays all seven groups
    // by 5, and only then reads the levels.
    bars.AudioPeakAll();
    bars.AudioRotate(l.direction);
    for (int g = 0; g < 7; ++g) bars.AudioDecayStep(g, 5);
    // Colours are refreshed only while the entry group is dark, so a pulse in flight keeps the hue
    // it entered with.
    const bool entryLit = bars.AudioLevel(l.direction ? 0 : 6) != 0;
    // Frames count from 1, so the step after the first frame is 1 going up and 191 going down.
    const int step = StepAfter(f, 192, l.direction != 0);
    std::array<uint32_t, kLeds> frame{};
    for (int g = 0; g < 7; ++g)
      if (!entryLit) kept[g] = l.multicolour ? WheelColour(step + 12 * (g + 1), 0) : kOwnRgb;
    for (int led = 0; led < kLeds; ++led) {
      const int g = kGroupOf[led];
      // The alpha of each LED is the brightness level scaled by its group's bar level, so a dark
      // bar gives alpha 0 whatever the colour.
      frame[led] = kept[g] | uint32_t(OfLevel(level, bars.AudioLevel(g))) << 24;
    }
    frames.push_back(frame);
  }
  return frames;
}

TEST_F(MousePreviewTest, MouseOwnEffectsFrameByFrame) {
  constexpr int kFrames = 60;
  using Expect = std::function<uint32_t(int led, int frame)>;
  std::vector<std::array<uint32_t, kLeds>> pulseSingle = PulseFrames({5, 4, 1, 0}, kFrames);
  std::vector<std::array<uint32_t, kLeds>> pulseMulti = PulseFrames({5, 3, 0, 1}, kFrames);
  // Reactive intensity rises by 15 per frame to 255 at frame 17, then falls by 15 per frame: frame
  // 18 gives 240 and frame 34 reaches 0.
  auto reactiveIntensity = [](int f) { return f <= 17 ? 15 * f : std::max(0, 255 - 15 * (f - 17)); };
  struct Case {
    std::string name;
    Light light;
    bool press;
    Expect expect;
  } cases[] = {
      {"wave multicolour, up, brightness 2",
       {0, 2, 1, 1},
       false,
       [](int led, int f) { return WheelColour(StepAfter(f, 192, true) + 1 + 7 * kGroupOf[led], 135); }},
      {"wave multicolour, down, brightness 4",
       {0, 4, 0, 1},
       false,
       [](int led, int f) { return WheelColour(StepAfter(f, 192, false) + 1 + 7 * kGroupOf[led], 255); }},
      {"wave single colour, up, brightness 3",
       {0, 3, 1, 0},
       false,
       [](int led, int f) {
         const int entry = (StepAfter(f, 96, true) + 1 + 7 * kGroupOf[led]) % 96;
         return kOwnRgb | uint32_t(OfLevel(195, kWaveCurve[entry])) << 24;
       }},
      {"wave single colour, down, brightness 0",
       {0, 0, 0, 0},
       false,
       [](int led, int f) {
         const int entry = (StepAfter(f, 96, false) + 1 + 7 * kGroupOf[led]) % 96;
         return kOwnRgb | uint32_t(OfLevel(30, kWaveCurve[entry])) << 24;
       }},
      {"group pulse single colour, entering at group 0",
       {5, 4, 1, 0},
       false,
       [&](int led, int f) { return pulseSingle[f - 1][led]; }},
      {"group pulse multicolour, entering at group 6",
       {5, 3, 0, 1},
       false,
       [&](int led, int f) { return pulseMulti[f - 1][led]; }},
      {"reactive after a press, single colour",
       {6, 4, 0, 0},
       true,
       [&](int, int f) { return kOwnRgb | uint32_t(OfLevel(255, reactiveIntensity(f))) << 24; }},
      {"reactive without a press stays dark", {6, 4, 0, 0}, false, [](int, int) { return kOwnRgb; }},
  };
  // Each case gets a fresh preview on the same core, so it starts from the preview's own defaults,
  // not from the previous case.
  for (const auto& c : cases) {
    MousePreview preview(core, FakeTime());
    preview.SetLight(MakeLight(c.light));
    // The press comes before the first frame, so frame 1 already shows intensity 15.
    if (c.press) {
      EXPECT_TRUE(preview.ButtonPressed()) << c.name;
    }
    for (int f = 1; f <= kFrames; ++f) {
      preview.RenderFrame();
      for (int led = 0; led < kLeds; ++led)
        ASSERT_EQ(core.GetLedValue(led), c.expect(led, f)) << c.name << ", frame " << f << ", LED " << led;
    }
  }
  // The pulse's sequence really travels: within one round every group was lit.
  for (int g = 0; g < 7; ++g) {
    bool lit = false;
    // Only the first 23 frames are checked, and only each group's first LED, which is enough to
    // show the pulse reached every group.
    for (int f = 0; f < 23; ++f) lit |= LedAlpha(pulseSingle[f][kFirstLed[g]]) != 0;
    EXPECT_TRUE(lit) << "group " << g << " never lit in the first round";
  }
}

TEST_F(MousePreviewTest, ReactiveMultiColourUsesEachLedsOwnHue) {
  MousePreview preview(core, FakeTime());
  // Before any SetLight the preview runs effect 0, so a press is refused.
  EXPECT_FALSE(preview.ButtonPressed()) << "no setting yet: effect 0 is not reactive";
  preview.SetLight(MakeLight({6, 2, 0, 1}));
  ASSERT_TRUE(preview.ButtonPressed());
  preview.RenderFrame();
  for (int led = 0; led < kLeds; ++led) {
    const MousePreview::LedState s = preview.StateOf(led);
    EXPECT_EQ(s.reactive, 1) << "LED " << led;
    EXPECT_LT(s.hue, 192) << "LED " << led;
    // Brightness 2 gives level 135, and the first reactive frame has intensity 15, so alpha is 135
    // * 15 / 256 = 7 on each LED's own hue.
    EXPECT_EQ(core.GetLedValue(led), WheelColour(s.hue, OfLevel(135, 15))) << "LED " << led;
  }
  // Another effect: a press changes nothing.
  preview.SetLight(MakeLight({1, 2, 0, 1}));
  // After a switch to a non-reactive effect, presses are refused again.
  EXPECT_FALSE(preview.ButtonPressed());
}

// ---- pacing

TEST_F(MousePreviewTest, FrameIntervalBySpeedInPasses) {
  // Ticks between frames for speeds 0 to 4 of effect 1.
  const uint32_t expected[5] = {28, 23, 18, 13, 7};
  for (int speed = 0; speed < 5; ++speed) {
    const std::string name = "speed " + std::to_string(speed);
    EXPECT_EQ(MousePreview::FrameIntervalTicks(1, speed), expected[speed]) << name;
    MousePreview preview(core, FakeTime());
    preview.SetLight(MakeLight({1, 4, 1, 0}, speed));
    // Pass returns the ticks until the next frame is due. A new setting renders at once, so the
    // first call already counts one frame.
    EXPECT_EQ(preview.Pass(0), expected[speed]) << name << ": a new setting shows at once";
    EXPECT_EQ(preview.FramesRendered(), 1u) << name;
    // One tick short of the interval: nothing renders and one tick is left.
    EXPECT_EQ(preview.Pass(expected[speed] - 1), 1u) << name << ": one tick short";
    EXPECT_EQ(preview.FramesRendered(), 1u) << name;
    preview.Pass(1);
    EXPECT_EQ(preview.FramesRendered(), 2u) << name << ": due";
    // Three intervals late: all three overdue frames render in one pass, bringing the count from 2
    // to 5.
    preview.Pass(3 * expected[speed]);
    EXPECT_EQ(preview.FramesRendered(), 5u) << name << ": the frames of a late pass are all rendered";
  }
  EXPECT_EQ(MousePreview::FrameIntervalTicks(12, 4), 0u) << "the custom sequence paces itself";
}

TEST_F(MousePreviewTest, ThreadPacesFramesByTheInjectedClock) {
  struct Case {
    int speed;
    uint32_t interval;
  } cases[] = {{4, 7}, {0, 28}};
  for (const auto& c : cases) {
    MousePreview preview(core, FakeTime());
    preview.SetLight(MakeLight({2, 4, 1, 0}, c.speed));
    // Connected before Start; an unconnected preview parks and renders nothing, as the last test
    // shows.
    preview.SetConnected(true);
    ASSERT_TRUE(preview.Start());
    ASSERT_TRUE(Eventually([&] { return preview.FramesRendered() >= 1; })) << "speed " << c.speed;
    // Each step: advance the clock, wake the thread, and wait until it has
    // handled the wake-up (a fence); then count the frames.
    const auto after = [&](uint32_t ticks) {
      // Ticks are converted to milliseconds, the unit the clock returns.
      now += ticks * kPreviewTickMs;
      preview.Wake();
      // The request count is read after Wake, so the fence waits for this wake-up and not only for
      // earlier ones.
      const uint64_t asked = preview.Worker().RequestedWakes();
      EXPECT_TRUE(Eventually([&] { return preview.Worker().HandledWakes() >= asked; }));
      return preview.FramesRendered();
    };
    // Restart renders a frame at once and restarts the interval count, so the steps below are
    // measured from a known point.
    preview.Restart();  // renders at once, then counts from zero
    const uint64_t base = after(0);
    EXPECT_EQ(after(c.interval - 1), base) << "speed " << c.speed << ": one tick short";
    EXPECT_EQ(after(1), base + 1) << "speed " << c.speed << ": due";
    EXPECT_EQ(after(c.interval - 1), base + 1) << "speed " << c.speed;
    // After the last frame, interval - 1 plus 1 + interval ticks have passed, two full intervals,
    // so two more frames are due: base + 1 + 2.
    EXPECT_EQ(after(1 + c.interval), base + 3) << "speed " << c.speed << ": two more due";
    EXPECT_TRUE(preview.Stop());
  }
}

// ---- the custom sequence, and writing only changed words

TEST_F(MousePreviewTest, EmptyCustomListTurnsEveryLedOffAndSleeps) {
  // Words are preset to nonzero values, so reading zeros afterwards shows the preview cleared
  // them.
  for (int led = 0; led < kLeds; ++led) core.SetLedValue(led, PackLed(1, 2, 3, 255));
  MousePreview preview(core, FakeTime());
  preview.SetLight(MakeLight({10, 4, 0, 0}));
  preview.SetEffectSteps({});
  // An empty custom step list leaves nothing to animate, so the pass sleeps instead of scheduling
  // a frame.
  EXPECT_EQ(preview.Pass(0), PreviewWorker::kIdle) << "nothing to animate";
  for (int led = 0; led < kLeds; ++led) EXPECT_EQ(core.GetLedValue(led), 0u) << "LED " << led;
}

TEST_F(MousePreviewTest, OnlyChangedWordsAreWritten) {
  MousePreview preview(core, FakeTime());
  // Effect 3 produces the same frame on every render, which is what the write-skipping check below
  // needs.
  preview.SetLight(MakeLight({3, 4, 0, 0}));  // static: the same frame every time
  EXPECT_EQ(preview.Pass(0), PreviewWorker::kIdle) << "a still frame sleeps";
  // Brightness 4 gives alpha 0xFF on the fixed colour.
  EXPECT_EQ(core.GetLedValue(4), kOwnRgb | 0xFF000000u);
  // Simulates another writer of the same word.
  core.SetLedValue(4, PackLed(9, 9, 9, 9));  // another writer
  preview.RenderFrame();
  // The preview compares against what it last wrote, not against the core, so the other writer's
  // value survives.
  EXPECT_EQ(core.GetLedValue(4), PackLed(9, 9, 9, 9)) << "an unchanged word is not written again";
  preview.SetLight(MakeLight({3, 0, 0, 0}));
  preview.RenderFrame();
  // Brightness 0 gives alpha 30; the word now differs from the last written one and is written
  // again.
  EXPECT_EQ(core.GetLedValue(4), kOwnRgb | uint32_t(30) << 24) << "a changed word is";
}

// ---- the thread

TEST_F(MousePreviewTest, NotConnectedRendersNothing) {
  MousePreview preview(core, FakeTime());
  preview.SetLight(MakeLight({0, 4, 1, 1}));
  ASSERT_TRUE(preview.Start());
  // Unconnected, the worker parks without rendering.
  ASSERT_TRUE(Eventually([&] { return preview.Worker().Parks() >= 1; }));
  // Fence: a wake-up the parked thread has handled.
  preview.SetLight(MakeLight({2, 4, 1, 1}));
  const uint64_t asked = preview.Worker().RequestedWakes();
  ASSERT_TRUE(Eventually([&] { return preview.Worker().HandledWakes() >= asked; }));
  EXPECT_EQ(preview.Worker().Passes(), 0u);
  EXPECT_EQ(preview.FramesRendered(), 0u);
  // The fixture's core starts with zero words, and nothing has written to them since.
  for (int led = 0; led < kLeds; ++led) EXPECT_EQ(core.GetLedValue(led), 0u) << "LED " << led;

  preview.SetConnected(true);
  ASSERT_TRUE(Eventually([&] { return preview.FramesRendered() >= 1; })) << "renders once connected";
  const uint64_t parks = preview.Worker().Parks();
  preview.SetConnected(false);
  // Disconnecting makes the worker park again, so the park count grows.
  ASSERT_TRUE(Eventually([&] { return preview.Worker().Parks() > parks; }));
  const uint64_t frames = preview.FramesRendered();
  // Restart would normally render at once; disconnected, the handled wake must add no frame.
  preview.Restart();
  const uint64_t asked2 = preview.Worker().RequestedWakes();
  ASSERT_TRUE(Eventually([&] { return preview.Worker().HandledWakes() >= asked2; }));
  EXPECT_EQ(preview.FramesRendered(), frames) << "disconnected again: nothing more";
  EXPECT_TRUE(preview.Stop());
}

}  // namespace
}  // namespace korvath
