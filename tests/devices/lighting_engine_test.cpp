/*
 * Tests for the shared lighting tables and for LightingEngine, which keeps a bounded array of
 * packed LED values and a small step state that each Frame method advances before it paints every
 * LED. Time-based effects read a Clock passed to the constructor; here a FakeClock is moved by
 * hand so toggles fall on exact milliseconds. PackFrame turns the LED values into a byte frame
 * scaled by alpha, and PushLedFrame either shows each LED through a callback or submits that frame
 * to a LedFrameSender. A change hook reports real value changes, and a separate set of audio bar
 * levels and peaks has its own decay and rotation rules.
 */
#include "devices/lighting_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "devices/led_frame_sender.h"

namespace korvath {
namespace {

using namespace lighting;

// A clock the test moves by hand.
struct FakeClock {
  // Starts far from zero, so the first blink frame sees a long time since a last toggle of 0 and
  // switches on at once.
  uint32_t now = 1000000;
  // The lambda captures this, so the FakeClock must outlive every engine built from it; each later
  // change to now is seen by the next frame.
  Clock AsClock() {
    return [this] { return now; };
  }
};

// Defaults give direction up, speed level 0, no multicolour and the colour 10, 20, 30.
EngineLight Light(int brightness, int direction = 1, int speed = 0, int multicolour = 0, uint8_t r = 10,
                  uint8_t g = 20, uint8_t b = 30) {
  EngineLight light;
  light.brightness = brightness;
  light.direction = direction;
  light.speed = speed;
  light.multicolour = multicolour;
  light.red = r;
  light.green = g;
  light.blue = b;
  return light;
}

// Every LED holds `value`.
void ExpectAll(const LightingEngine& engine, uint32_t value, const char* what) {
  // With a count of 0 the loop never runs, so the check passes with nothing asserted.
  for (int i = 0; i < engine.GetLedCount(); ++i)
    ASSERT_EQ(engine.GetLedValue(i), value) << what << ", LED " << i;
}

uint32_t Led(Rgb c, uint8_t alpha) {
  return PackLed(c.r, c.g, c.b, alpha);
}

TEST(LightingTables, WheelRunsCurveAndLevels) {
  struct WheelCase {
    int index;
    Rgb rgb;
  } wheel[] = {
      {0, {255, 1, 0}},   {31, {255, 255, 0}},  {32, {248, 255, 0}},  {63, {0, 255, 0}},
      {64, {0, 255, 1}},  {95, {0, 255, 255}},  {96, {0, 248, 255}},  {127, {0, 0, 255}},
      {128, {1, 0, 255}}, {159, {255, 0, 255}}, {160, {255, 0, 248}}, {191, {255, 0, 0}},
      {192, {255, 1, 0}}, {41, {134, 255, 0}},  {77, {0, 255, 57}},   {180, {255, 0, 41}},
  };
  // Entry 192 repeats entry 0, so the wheel has a readable index 192 as well as 0..191.
  for (const auto& c : wheel) EXPECT_EQ(kColourWheel[c.index], c.rgb) << "wheel " << c.index;

  EXPECT_EQ(kBreathCurve[0], 0);
  EXPECT_EQ(kBreathCurve[10], 10);
  EXPECT_EQ(kBreathCurve[11], 12);
  EXPECT_EQ(kBreathCurve[18], 27);
  EXPECT_EQ(kBreathCurve[63], 255);
  // Symmetric about the middle and strictly rising on 0..63, so the curve falls on 64..127 with
  // its peak at 63 and 64.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(kBreathCurve[i], kBreathCurve[127 - i]) << i;
    if (i > 0) {
      EXPECT_GT(kBreathCurve[i], kBreathCurve[i - 1]) << i;
    }
  }

  struct LevelCase {
    int index;
    uint8_t brightness, speed;
  } levels[] = {{-5, 30, 28}, {0, 30, 28}, {1, 80, 23}, {2, 135, 18},
                {3, 195, 13}, {4, 255, 7}, {5, 255, 7}, {255, 255, 7}};
  // Levels are clamped: any index below 0 reads as level 0 and any above 4 as level 4; the speed
  // values are the same 28..7 thresholds the sync setting uses.
  for (const auto& c : levels) {
    EXPECT_EQ(BrightnessValue(c.index), c.brightness) << c.index;
    EXPECT_EQ(SpeedValue(c.index), c.speed) << c.index;
  }
  EXPECT_EQ(kFixedColours[0], (Rgb{0, 255, 180}));
  EXPECT_EQ(kFixedColours[3], (Rgb{255, 0, 0}));
}

TEST(LightingEngine, LedValuesAreRangeChecked) {
  LightingEngine engine;
  engine.SetLedCount(15);
  engine.SetLedValue(14, 0x11223344);
  // Index 15 equals the count and so is out of range, as is -1; both writes are dropped and reads
  // there return 0.
  engine.SetLedValue(15, 0x55);
  engine.SetLedValue(-1, 0x55);
  EXPECT_EQ(engine.GetLedValue(14), 0x11223344u);
  EXPECT_EQ(engine.GetLedValue(15), 0u);
  EXPECT_EQ(engine.GetLedValue(-1), 0u);
  EXPECT_EQ(engine.GetLedValue(100000), 0u);

  // Setting the same count again still clears every value.
  engine.SetLedCount(15);  // setting the count clears the values
  EXPECT_EQ(engine.GetLedValue(14), 0u);
  // Oversized counts clamp to kMaxLedCount and negative ones to 0; with 0 LEDs every index is out
  // of range, so the write to 0 is dropped.
  engine.SetLedCount(100000);
  EXPECT_EQ(engine.GetLedCount(), kMaxLedCount);
  engine.SetLedCount(-3);
  EXPECT_EQ(engine.GetLedCount(), 0);
  engine.SetLedValue(0, 1);
  EXPECT_EQ(engine.GetLedValue(0), 0u);
}

TEST(LightingEngine, StaticUsesRecordColourAndBrightnessLevel) {
  LightingEngine engine;
  engine.SetLedCount(20);
  // 9 and -1 test brightness clamping: they give 255 and 30.
  for (int b : {0, 2, 4, 9, -1}) {
    engine.SetLight(Light(b, 1, 0, 0, 200, 100, 50));
    engine.FrameStatic();
    ExpectAll(engine, PackLed(200, 100, 50, BrightnessValue(b)), "static");
  }
  engine.SetLight(Light(0));
  engine.FrameStatic();
  EXPECT_EQ(LedAlpha(engine.GetLedValue(0)), 30) << "level 0 is dim, not dark";
  engine.FrameOff();
  ExpectAll(engine, 0, "off");
}

TEST(LightingEngine, SpectrumWalksTheWheelAndWrapsAt192) {
  LightingEngine engine;
  engine.SetLedCount(3);
  engine.SetLight(Light(4, /*direction=*/1));
  std::vector<int> steps;
  // 193 frames cover one full wrap: each frame advances the step before drawing, so it runs
  // 1..191, then 0, then 1 again; step 192 is never shown.
  for (int i = 0; i < 193; ++i) {
    engine.FrameSpectrum();
    steps.push_back(engine.GetState().step);
    ASSERT_EQ(engine.GetLedValue(2), Led(kColourWheel[steps.back()], 255)) << "frame " << i;
  }
  EXPECT_EQ(steps[0], 1);
  EXPECT_EQ(steps[190], 191);
  EXPECT_EQ(steps[191], 0);
  EXPECT_EQ(steps[192], 1);

  // Counting down from 0 wraps to 191, the wheel entry {255, 0, 0}; brightness level 1 gives alpha
  // 80.
  engine.SetState({});
  engine.SetLight(Light(1, /*direction=*/0));
  engine.FrameSpectrum();
  EXPECT_EQ(engine.GetState().step, 191);
  EXPECT_EQ(engine.GetLedValue(0), Led({255, 0, 0}, 80));
}

TEST(LightingEngine, BreathCycleFollowsCurveAndStepsColourOnEachCycle) {
  LightingEngine engine;
  engine.SetLedCount(4);
  engine.SetLight(Light(4, 1));
  for (int i = 1; i < 128; ++i) {
    engine.FrameBreathCycle();
    ASSERT_EQ(engine.GetState().step, i);
    ASSERT_EQ(engine.GetState().colourIndex, 0);
    // Alpha is the curve value times 255 shifted right by 8, e.g. 255 x 255 >> 8 = 254 at step 63.
    ASSERT_EQ(engine.GetLedValue(3), Led(kColourWheel[0], uint8_t(kBreathCurve[i] * 255 >> 8))) << i;
  }
  // At step 0 the curve is 0, so the new colour shows with alpha 0.
  engine.FrameBreathCycle();  // the counter becomes 0: next colour
  EXPECT_EQ(engine.GetState().step, 0);
  EXPECT_EQ(engine.GetState().colourIndex, 16);
  EXPECT_EQ(engine.GetLedValue(0), Led(kColourWheel[16], 0));

  // The colour index reaches 192 and then goes back to 0.
  engine.SetState({127, 176, 0, 0});
  // From 176 the index reaches 192 and is kept there; only the next wrap from 192 returns it to 0,
  // which the extra wheel entry at 192 allows.
  engine.FrameBreathCycle();
  EXPECT_EQ(engine.GetState().colourIndex, 192);
  engine.SetState({127, 192, 0, 0});
  engine.FrameBreathCycle();
  EXPECT_EQ(engine.GetState().colourIndex, 0);

  // Brightness level 0 at the top of the curve: 255 x 30 >> 8.
  engine.SetLight(Light(0, 1));
  // Starting at 62 the frame moves to 63, the top of the curve.
  engine.SetState({62, 0, 0, 0});
  engine.FrameBreathCycle();
  // 7650 >> 8 is 29, one below the level 0 value of 30 itself.
  EXPECT_EQ(LedAlpha(engine.GetLedValue(0)), 29);
}

TEST(LightingEngine, BreathFixedStepsOverTheFourColours) {
  LightingEngine engine;
  engine.SetLedCount(2);
  engine.SetLight(Light(4, 0));  // counting down: 127, 126, ... 0
  std::vector<int> colours;
  // Five downward cycles of 128 frames; the colour index recorded each time the step reaches 0
  // shows it advancing by one and wrapping from 3 to 0.
  for (int i = 0; i < 128 * 5; ++i) {
    engine.FrameBreathFixed();
    if (engine.GetState().step == 0) colours.push_back(engine.GetState().colourIndex);
    const Rgb c = kFixedColours[engine.GetState().colourIndex];
    ASSERT_EQ(engine.GetLedValue(1), Led(c, uint8_t(kBreathCurve[engine.GetState().step] * 255 >> 8)));
  }
  EXPECT_EQ(colours, (std::vector<int>{1, 2, 3, 0, 1}));

  // A colour index left by the wheel effect is brought back to the fixed colours.
  engine.SetState({5, 176, 0, 0});
  engine.FrameBreathFixed();
  // Only the bound is asserted, not which fixed colour is chosen.
  EXPECT_LT(engine.GetState().colourIndex, 4);
}

TEST(LightingEngine, StepCounterStaysBelowEveryLimit) {
  // Counters left by another effect (or any byte) never index past a table.
  struct Effect {
    const char* name;
    // A pointer to member lets one loop drive every effect through the same checks.
    void (LightingEngine::*frame)();
    int limit;
  } effects[] = {{"breath cycle", &LightingEngine::FrameBreathCycle, 128},
                 {"breath fixed", &LightingEngine::FrameBreathFixed, 128},
                 {"spectrum", &LightingEngine::FrameSpectrum, 192},
                 {"blink", &LightingEngine::FrameBlink, 192},
                 {"blink fixed", &LightingEngine::FrameBlinkFixed, 4}};
  FakeClock clock;
  for (const auto& e : effects) {
    for (int direction : {0, 1}) {
      // Starts include 128, 192 and 255, past the end of each table, and step and colour index are
      // both set to the start value.
      for (int start : {0, 3, 127, 128, 176, 191, 192, 255}) {
        LightingEngine engine(clock.AsClock());
        engine.SetLedCount(1);
        engine.SetLight(Light(4, direction, 4, 1));
        engine.SetState({uint8_t(start), uint8_t(start), 1, 0});
        for (int i = 0; i < 3; ++i) {
          // 5000 ms exceeds the 1400 ms period at speed level 4, so the blink effects toggle on
          // every frame and advance their counters.
          clock.now += 5000;
          (engine.*e.frame)();
          ASSERT_LT(engine.GetState().step, e.limit) << e.name << " from " << start << " dir " << direction;
        }
      }
    }
  }
}

TEST(LightingEngine, BlinkTogglesAfterSpeedTimesTwoHundredMs) {
  struct Case {
    int speed;
    uint32_t period;
  } cases[] = {{4, 1400}, {0, 5600}, {2, 3600}, {9, 1400}};
  for (const Case& c : cases) {
    FakeClock clock;
    LightingEngine engine(clock.AsClock());
    engine.SetLedCount(5);
    engine.SetLight(Light(4, 1, c.speed, 0, 1, 2, 3));
    engine.FrameBlink();  // long since the last toggle: on
    ExpectAll(engine, PackLed(1, 2, 3, 255), "first frame on");
    // One millisecond short of the period keeps the phase.
    clock.now += c.period - 1;
    engine.FrameBlink();
    ExpectAll(engine, PackLed(1, 2, 3, 255), "still on");
    // Reaching the period exactly toggles, so the comparison includes equality.
    clock.now += 1;
    engine.FrameBlink();
    ExpectAll(engine, 0, "off after one period");
    clock.now += c.period;
    engine.FrameBlink();
    ExpectAll(engine, PackLed(1, 2, 3, 255), "on again");
  }
}

TEST(LightingEngine, BlinkMulticolourStepsTheWheelBySixteen) {
  FakeClock clock;
  LightingEngine engine(clock.AsClock());
  engine.SetLedCount(1);
  // Brightness level 3 gives alpha 195, as in the expectation below.
  engine.SetLight(Light(3, 1, 4, /*multicolour=*/1));
  std::vector<int> steps;
  for (int i = 0; i < 14; ++i) {
    engine.FrameBlink();
    steps.push_back(engine.GetState().step);
    const bool on = i % 2 == 0;  // the first frame switches on, each period flips
    ASSERT_EQ(engine.GetState().blinkPhase, on ? 1 : 0) << i;
    ASSERT_EQ(engine.GetLedValue(0), on ? Led(kColourWheel[steps.back()], 195) : 0u) << i;
    // A full period between frames, so every frame toggles.
    clock.now += 1400;
  }
  // Every toggle adds 16; from 192 on the counter goes back to 0.
  EXPECT_EQ(steps, (std::vector<int>{16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 0, 16, 32}));
}

TEST(LightingEngine, BlinkFixedCyclesTheFixedColours) {
  FakeClock clock;
  LightingEngine engine(clock.AsClock());
  engine.SetLedCount(2);
  // The record colour 9, 9, 9 never appears; the on-phases show fixed colours only.
  engine.SetLight(Light(4, 1, 4, 1, 9, 9, 9));
  std::vector<uint32_t> shown;
  for (int i = 0; i < 16; ++i) {
    engine.FrameBlinkFixed();
    if (engine.GetState().blinkPhase)
      shown.push_back(engine.GetLedValue(1));
    else
      ASSERT_EQ(engine.GetLedValue(1), 0u);
    clock.now += 1400;
  }
  // Toggles step 0..3; the on-phases fall on odd toggles: 1, 3, 1, 3, ...
  std::vector<uint32_t> expected;
  // Even on-phases expect fixed colour 1, odd ones colour 3.
  for (int i = 0; i < 8; ++i) expected.push_back(Led(kFixedColours[i % 2 ? 3 : 1], 255));
  EXPECT_EQ(shown, expected);
}

TEST(LightingEngine, BlinkSurvivesTheTickWrap) {
  FakeClock clock;
  // Both the clock and the last toggle sit 256 ms before the 32-bit wrap.
  clock.now = 0xFFFFFF00u;
  LightingEngine engine(clock.AsClock());
  engine.SetLedCount(1);
  engine.SetLight(Light(4, 1, 4));
  engine.SetState({0, 0, 1, 0xFFFFFF00u});
  clock.now = 0x100;  // 512 ms later, past the wrap
  engine.FrameBlink();
  EXPECT_EQ(engine.GetState().blinkPhase, 1) << "512 ms is not a period";
  // This wraps to 1144; the unsigned difference from the last toggle is still exactly 1400, one
  // period.
  clock.now = 0xFFFFFF00u + 1400;
  engine.FrameBlink();
  EXPECT_EQ(engine.GetState().blinkPhase, 0);
}

// Each channel is scaled by alpha with >> 8: 200 x 128 >> 8 = 100, 100 x 128 >> 8 = 50, 255 x 128
// >> 8 = 127, and at alpha 255, 255 becomes 254 and 1 becomes 0; three bytes per LED, at most 170
// LEDs, hence 510.
TEST(LightingEngine, PackFrameScalesByAlphaAndNeverPassesLed169) {
  LightingEngine engine;
  engine.SetLedCount(200);
  for (int i = 0; i < 200; ++i) engine.SetLedValue(i, PackLed(255, 128, 1, 255));
  engine.SetLedValue(0, PackLed(200, 100, 255, 128));
  engine.SetLedValue(1, PackLed(255, 255, 255, 0));
  Frame frame;
  // 0xEE marks unwritten bytes; the zero checks past the packed LEDs show PackFrame clears the
  // rest of the frame.
  frame.fill(0xEE);
  EXPECT_EQ(engine.PackFrame(frame), 510u);
  EXPECT_EQ(frame[0], 100);
  EXPECT_EQ(frame[1], 50);
  EXPECT_EQ(frame[2], 127);
  EXPECT_EQ(frame[3], 0);
  EXPECT_EQ(frame[5], 0);
  EXPECT_EQ(frame[3 * 169], 254);
  EXPECT_EQ(frame[3 * 169 + 1], 127);
  EXPECT_EQ(frame[3 * 169 + 2], 0);
  EXPECT_EQ(frame[510], 0) << "LED 170 is never written";
  EXPECT_EQ(frame[511], 0);

  engine.SetLedCount(15);
  engine.SetLedValue(14, PackLed(255, 255, 255, 255));
  // 15 LEDs give 45 bytes; LED 14 fills bytes 42..44.
  EXPECT_EQ(engine.PackFrame(frame), 45u);
  EXPECT_EQ(frame[44], 254);
  for (size_t i = 45; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0) << i;
}

TEST(LightingEngine, PushLedFrameShowsAlwaysAndStreamsOnlyByCable) {
  std::vector<std::vector<uint8_t>> streamed;
  std::mutex streamedLock;
  LedFrameSenderOptions noKeepAlive;  // the count of frames below is exact
  noKeepAlive.keepAlive = std::chrono::milliseconds(0);
  // Records every buffer the sender delivers; the mutex guards the vector between the sender's
  // calls and the test's reads.
  LedFrameSender sender(
      [&](const uint8_t* data, size_t length) {
        std::lock_guard lock(streamedLock);
        streamed.emplace_back(data, data + length);
        return 1;
      },
      noKeepAlive);
  ASSERT_TRUE(sender.Start());

  LightingEngine engine;
  // 171 LEDs, one more than a frame holds.
  engine.SetLedCount(171);
  engine.SetLight(Light(4, 1, 0, 0, 255, 0, 255));
  engine.FrameStatic();
  std::vector<uint32_t> shown;
  auto show = [&](int index, uint32_t value) {
    EXPECT_EQ(index, int(shown.size()));
    shown.push_back(value);
  };

  // Receiver mode shows all 171 LEDs in index order, including LED 170, and returns 0 bytes sent.
  EXPECT_EQ(engine.PushLedFrame(/*cableMode=*/false, &sender, show), 0u);
  EXPECT_EQ(shown.size(), 171u);
  EXPECT_EQ(shown[170], PackLed(255, 0, 255, 255));
  ASSERT_TRUE(sender.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(sender.GetStats().submitted, 0u) << "receiver mode sends nothing";

  // Cable mode submits one 510-byte frame; magenta at alpha 255 packs each 255 channel to 254.
  EXPECT_EQ(engine.PushLedFrame(/*cableMode=*/true, &sender), 510u);
  ASSERT_TRUE(sender.WaitIdle(std::chrono::seconds(10)));
  std::lock_guard lock(streamedLock);
  ASSERT_EQ(streamed.size(), 1u);
  ASSERT_EQ(streamed[0].size(), 510u);
  for (size_t i = 0; i < 510; i += 3) {
    ASSERT_EQ(streamed[0][i], 254);
    ASSERT_EQ(streamed[0][i + 1], 0);
    ASSERT_EQ(streamed[0][i + 2], 254);
  }
}

// The change hook wakes the device's frame sender: it must fire for every
// real change and never for a write of the value already there, or an idle
// device would stream (or sleep through a change).
TEST(LightingEngine, ChangeHookFiresOnlyWhenAValueChanges) {
  struct Case {
    const char* name;
    std::function<void(LightingEngine&)> act;
    bool fires;
  };
  const Case cases[] = {
      {"new value", [](LightingEngine& e) { e.SetLedValue(3, PackLed(1, 2, 3, 255)); }, true},
      {"same value", [](LightingEngine& e) { e.SetLedValue(3, e.GetLedValue(3)); }, false},
      {"alpha only", [](LightingEngine& e) { e.SetLedValue(3, e.GetLedValue(3) ^ 0x01000000u); }, true},
      {"index out of range", [](LightingEngine& e) { e.SetLedValue(10, PackLed(1, 1, 1, 255)); }, false},
      {"negative index", [](LightingEngine& e) { e.SetLedValue(-1, PackLed(1, 1, 1, 255)); }, false},
      {"effect to the same colour",
       [](LightingEngine& e) {
         e.SetLight(Light(4, 1, 0, 0, 9, 9, 9));
         e.FrameStatic();
       },
       false},
      {"effect to another colour",
       [](LightingEngine& e) {
         e.SetLight(Light(4, 1, 0, 0, 200, 0, 0));
         e.FrameStatic();
       },
       true},
      {"LED count", [](LightingEngine& e) { e.SetLedCount(10); }, true},
  };
  for (const Case& c : cases) {
    LightingEngine engine;
    engine.SetLedCount(10);
    engine.SetLight(Light(4, 1, 0, 0, 9, 9, 9));
    engine.FrameStatic();
    // Precondition: the first case must really write a different value.
    ASSERT_NE(engine.GetLedValue(3), PackLed(1, 2, 3, 255));
    int calls = 0;
    engine.SetChangeHook([&] { ++calls; });
    c.act(engine);
    EXPECT_EQ(calls > 0, c.fires) << c.name;
  }
}

// SetLedValues writes at most the LED count of values and calls the hook at most once per call,
// and not at all when nothing differs; values past the count are dropped.
TEST(LightingEngine, SetLedValuesStoresAFrameAndTellsOnce) {
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    int calls;                    // of the change hook
    std::vector<uint32_t> after;  // LED values 0..9 afterwards
  } cases[] = {
      {"three new values", {1, 2, 3}, 1, {1, 2, 3, 7, 7, 7, 7, 7, 7, 7}},
      {"the values already there", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
      {"beyond the LED count ignored",
       {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 99, 99},
       0,
       {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
      {"one change among many", {7, 7, 7, 7, 7, 7, 7, 7, 7, 8}, 1, {7, 7, 7, 7, 7, 7, 7, 7, 7, 8}},
  };
  for (const auto& c : cases) {
    LightingEngine engine;
    engine.SetLedCount(10);
    for (int i = 0; i < 10; ++i) engine.SetLedValue(i, 7);
    int calls = 0;
    engine.SetChangeHook([&] { ++calls; });
    engine.SetLedValues(c.values.data(), static_cast<int>(c.values.size()));
    EXPECT_EQ(calls, c.calls) << c.name;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(engine.GetLedValue(i), c.after[i]) << c.name << ", LED " << i;
    EXPECT_EQ(engine.GetLedValue(10), 0u) << c.name;
  }
}

// SetChangedLedValues compares each new value with the previous frame and writes only where they
// differ, so an LED set by another writer keeps its value unless the frame itself changed it; the
// hook fires only if a written value differs from the LED's current one.
TEST(LightingEngine, SetChangedLedValuesLeavesWhatTheFrameDidNotChange) {
  struct Case {
    const char* name;
    std::vector<uint32_t> before, values;
    int calls;
    std::vector<uint32_t> after;  // LED values 0..3; LED 1 holds 50 from another writer
  } cases[] = {
      {"same frame again: another writer's value stays", {7, 7, 7, 7}, {7, 7, 7, 7}, 0, {7, 50, 7, 7}},
      {"the frame changed LED 1: written", {7, 7, 7, 7}, {7, 8, 7, 7}, 1, {7, 8, 7, 7}},
      {"the frame changed LED 3 only", {7, 7, 7, 7}, {7, 7, 7, 9}, 1, {7, 50, 7, 9}},
      {"changed to what the LED holds: no notice", {7, 7, 7, 7}, {7, 50, 7, 7}, 0, {7, 50, 7, 7}},
  };
  for (const auto& c : cases) {
    LightingEngine engine;
    engine.SetLedCount(4);
    engine.SetLedValues(c.before.data(), 4);
    // Written after the frame, LED 1 stands for a value from another writer.
    engine.SetLedValue(1, 50);
    int calls = 0;
    engine.SetChangeHook([&] { ++calls; });
    engine.SetChangedLedValues(c.values.data(), c.before.data(), 4);
    EXPECT_EQ(calls, c.calls) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.GetLedValue(i), c.after[i]) << c.name << ", LED " << i;
  }
}

// 96 entries, symmetric about the middle, strictly rising on 0..47 with a flat top at 47 and 48.
TEST(LightingTables, WaveCurveRisesFrom22To255AndBack) {
  EXPECT_EQ(kWaveCurve[0], 22);
  EXPECT_EQ(kWaveCurve[9], 49);
  EXPECT_EQ(kWaveCurve[47], 255);
  EXPECT_EQ(kWaveCurve[48], 255);
  EXPECT_EQ(kWaveCurve[95], 22);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(kWaveCurve[i], kWaveCurve[95 - i]) << i;
    if (i > 0) {
      EXPECT_GT(kWaveCurve[i], kWaveCurve[i - 1]) << i;
    }
  }
}

TEST(BaseEffects, EachOwnerKeepsItsOwnStepCounter) {
  // The preview thread's effects and the UI thread's engine never share a counter.
  LightingEngine engine;
  engine.SetLedCount(1);
  engine.SetLight(Light(4, 1));
  BaseEffects preview;
  preview.SetLight(Light(4, 1));
  for (int i = 0; i < 5; ++i) engine.FrameSpectrum();
  EXPECT_EQ(engine.GetState().step, 5);
  // The preview's first spectrum frame is step 1 whatever the engine's counter holds.
  EXPECT_EQ(preview.Spectrum(), Led(kColourWheel[1], 255)) << "its own first step";
  EXPECT_EQ(preview.GetState().step, 1);
  EXPECT_EQ(engine.GetState().step, 5);
}

TEST(LightingEngine, LedWordsAreNeverTorn) {
  // A writer thread flips whole values while frames are packed: each LED's
  // bytes always come from one value.
  LightingEngine engine;
  engine.SetLedCount(170);
  const uint32_t red = PackLed(255, 0, 0, 255), green = PackLed(0, 255, 0, 255);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; !done.load(); ++round)
      for (int i = 0; i < 170; ++i) engine.SetLedValue(i, round % 2 ? red : green);
  });
  Frame frame;
  for (int n = 0; n < 300; ++n) {
    engine.PackFrame(frame);
    for (int i = 0; i < 170; ++i) {
      // 255 at alpha 255 packs to 254; an all-zero LED is allowed because a frame may be packed
      // before the writer's first pass reaches it.
      const bool isRed = frame[3 * i] == 254 && frame[3 * i + 1] == 0;
      const bool isGreen = frame[3 * i] == 0 && frame[3 * i + 1] == 254;
      const bool isOff = frame[3 * i] == 0 && frame[3 * i + 1] == 0;
      ASSERT_TRUE(isRed || isGreen || isOff) << "LED " << i;
    }
  }
  // Ends the writer's loop before the join.
  done = true;
  writer.join();
}

TEST(AudioBars, DecayStepsByLevelAndStyle) {
  struct Case {
    int level, style, expected;
  } cases[] = {
      {255, 0, 215}, {255, 29, 210}, {255, 3, 215}, {144, 29, 99}, {143, 29, 103}, {128, 0, 88}, {127, 0, 97},
      {127, 29, 92}, {112, 29, 77},  {111, 29, 81}, {96, 0, 66},   {95, 29, 70},   {80, 0, 50},  {79, 29, 59},
      {64, 29, 44},  {64, 7, 34},    {63, 0, 48},   {63, 29, 53},  {63, 7, 53},    {32, 0, 17},  {31, 0, 23},
      {31, 29, 26},  {17, 7, 9},     {16, 0, 15},   {1, 29, 0},    {0, 0, 0},      {0, 29, 0},
  };
  LightingEngine engine;
  for (const Case& c : cases) {
    // Each case sets bar 5 afresh before a single decay step, so the cases do not interact.
    engine.SetAudioLevel(5, uint8_t(c.level));
    engine.AudioDecayStep(5, c.style);
    EXPECT_EQ(engine.AudioLevel(5), c.expected) << "level " << c.level << " style " << c.style;
  }
  // Repeated decay ends at 0 and stays there; other bars are untouched.
  engine.SetAudioLevel(169, 255);
  engine.SetAudioLevel(168, 77);
  for (int i = 0; i < 100; ++i) engine.AudioDecayStep(169, 29);
  EXPECT_EQ(engine.AudioLevel(169), 0);
  EXPECT_EQ(engine.AudioLevel(168), 77);
  // Bars run 0..169; indices 170 and -1 are ignored and out-of-range reads return 0.
  engine.AudioDecayStep(170, 0);  // out of range: ignored
  engine.AudioDecayStep(-1, 0);
  EXPECT_EQ(engine.AudioLevel(170), 0);
}

TEST(AudioBars, PeakAllRotateAndClear) {
  LightingEngine engine;
  // Per the expectation, peaks on bars 0, 5 and 8 raise those levels to 255 while peaks on 9 and
  // 22 leave their levels at 0.
  for (int i : {0, 5, 8, 9, 22}) engine.SetAudioPeak(i, uint8_t(i + 1));
  engine.AudioPeakAll();
  for (int i = 0; i < 23; ++i) {
    const bool raised = i == 0 || i == 5 || i == 8;
    EXPECT_EQ(engine.AudioLevel(i), raised ? 255 : 0) << i;
  }

  for (int i = 0; i < 23; ++i) engine.SetAudioPeak(i, uint8_t(i));
  // With 23 peaks, direction 1 moves each one up a place with the last to the front; direction 0
  // moves them down with the first to the back, so the two undo each other.
  engine.AudioRotate(1);
  EXPECT_EQ(engine.AudioPeak(0), 22);
  EXPECT_EQ(engine.AudioPeak(1), 0);
  EXPECT_EQ(engine.AudioPeak(22), 21);
  engine.AudioRotate(0);
  engine.AudioRotate(0);
  EXPECT_EQ(engine.AudioPeak(0), 1);
  EXPECT_EQ(engine.AudioPeak(21), 22);
  EXPECT_EQ(engine.AudioPeak(22), 0);

  // Clears all 170 levels and all 23 peaks.
  engine.ClearAudioBars();
  for (int i = 0; i < 170; ++i) ASSERT_EQ(engine.AudioLevel(i), 0);
  for (int i = 0; i < 23; ++i) ASSERT_EQ(engine.AudioPeak(i), 0);
}

}  // namespace
}  // namespace korvath
