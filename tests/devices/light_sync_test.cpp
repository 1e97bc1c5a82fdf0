// Synchronised lighting: the frames of the common effect against the
// lighting tables, which devices take part and in what order they receive a
// frame, the tick counting, and the worker with real device cores.
#include "devices/light_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/trace.h"
#include "devices/device_core.h"

namespace korvath {
namespace {

using lighting::BrightnessValue;
using lighting::kBreathCurve;
using lighting::kColourWheel;
using lighting::PackLed;

uint32_t Wheel(int index, uint8_t alpha) {
  const lighting::Rgb c = kColourWheel[index];
  return PackLed(c.r, c.g, c.b, alpha);
}

// A device core with `leds` LEDs, its command channel marked connected or
// not, and its synchronisation flag.
std::unique_ptr<DeviceCore> MakeDevice(int leds, bool connected, bool synchronised) {
  auto device = std::make_unique<DeviceCore>();
  device->SetLedCount(leds);
  device->Channel().connected = connected ? 1 : 0;
  device->SetSynchronised(synchronised);
  return device;
}

bool AllLeds(DeviceCore& device, uint32_t value) {
  for (int i = 0; i < device.GetLedCount(); ++i)
    if (device.GetLedValue(i) != value) return false;
  return device.GetLedCount() > 0;
}

// Polls `done` until it holds or a generous deadline passes (the machines
// are shared; nothing is asserted about time).
template <class Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// ---- setting

TEST(SyncLight, SettingIsSanitised) {
  SyncLightSetting setting;
  setting.Set({.effect = 9,
               .brightness = 7,
               .speed = -2,
               .direction = 1,
               .multicolour = 1,
               .red = 1,
               .green = 2,
               .blue = 3});
  const SyncLight got = setting.Get();
  EXPECT_EQ(got.effect, kSyncOff);
  EXPECT_EQ(got.brightness, 4);
  EXPECT_EQ(got.speed, 0);
  EXPECT_EQ(got.red, 1);
  EXPECT_EQ(got.blue, 3);
  EXPECT_EQ(SanitiseSyncLight({.effect = -1}).effect, kSyncOff);
  EXPECT_EQ(SanitiseSyncLight({.effect = kSyncColourWheel}).effect, kSyncColourWheel);

  const int thresholds[] = {28, 23, 18, 13, 7};
  for (int level = 0; level < 5; ++level) EXPECT_EQ(SyncThreshold(level), thresholds[level]);
  EXPECT_EQ(SyncThreshold(-1), 28);
  EXPECT_EQ(SyncThreshold(12), 7);
}

// ---- frames

TEST(SyncFrames, StaticIsThePackedColourAtTheLevelBrightness) {
  SyncFrameMaker maker;
  for (int level = 0; level < 5; ++level) {
    const SyncLight light{.effect = kSyncStatic, .brightness = level, .red = 10, .green = 20, .blue = 30};
    EXPECT_EQ(maker.Next(light), PackLed(10, 20, 30, BrightnessValue(level))) << "level " << level;
  }
  // Level 0 is dim, not dark.
  EXPECT_EQ(lighting::LedAlpha(maker.Next({.effect = kSyncStatic})), 30);
}

TEST(SyncFrames, OffAndUnknownEffectsAreDark) {
  SyncFrameMaker maker;
  for (int effect : {int(kSyncOff), 5, -1, 200})
    EXPECT_EQ(maker.Next({.effect = effect, .brightness = 4, .red = 255}), 0u) << "effect " << effect;
}

TEST(SyncFrames, BreathingFollowsTheCurveInEitherDirection) {
  const SyncLight up{
      .effect = kSyncBreathing, .brightness = 4, .direction = 1, .red = 9, .green = 8, .blue = 7};
  SyncFrameMaker maker;
  for (int frame = 1; frame <= 300; ++frame) {
    const uint32_t v = maker.Next(up);
    const int step = frame % 128;
    ASSERT_EQ(maker.GetState().step, step);
    ASSERT_EQ(v, PackLed(9, 8, 7, uint8_t(255 * kBreathCurve[step] >> 8))) << "frame " << frame;
  }
  EXPECT_EQ(kBreathCurve[63], 255);
  maker.SetState({.step = 62});
  EXPECT_EQ(lighting::LedAlpha(maker.Next(up)), 254);  // step 63: the top of the curve

  // Counting down wraps below 0 to 127.
  SyncLight down = up;
  down.direction = 0;
  down.brightness = 0;
  maker.SetState({.step = 0});
  maker.Next(down);
  EXPECT_EQ(maker.GetState().step, 127);
  maker.SetState({.step = 65});
  EXPECT_EQ(maker.Next(down), PackLed(9, 8, 7, uint8_t(30 * 255 >> 8)));  // level 0: 30 x 255 >> 8
  EXPECT_EQ(maker.GetState().step, 64);
  // Without the multicolour flag the colour index stays put.
  EXPECT_EQ(maker.GetState().colourIndex, 0);
}

TEST(SyncFrames, MulticolourBreathingWalksTheWheelNearTheBottomOfTheCurve) {
  const SyncLight light{.effect = kSyncBreathing, .brightness = 4, .direction = 1, .multicolour = 1};
  SyncFrameMaker maker;
  // Step 1: below 2, the index advances by 16.
  EXPECT_EQ(maker.Next(light), Wheel(16, uint8_t(255 * kBreathCurve[1] >> 8)));
  // Steps 2..127 keep it.
  for (int step = 2; step < 128; ++step)
    ASSERT_EQ(maker.Next(light), Wheel(16, uint8_t(255 * kBreathCurve[step] >> 8)));
  // Steps 0 and 1 each advance it.
  maker.Next(light);
  EXPECT_EQ(maker.GetState().colourIndex, 32);
  maker.Next(light);
  EXPECT_EQ(maker.GetState().colourIndex, 48);

  // 176 + 16 reaches 192: back to 0; the index never reaches 192.
  maker.SetState({.step = 0, .colourIndex = 176});
  EXPECT_EQ(maker.Next(light), Wheel(0, 0));
  EXPECT_EQ(maker.GetState().colourIndex, 0);
}

TEST(SyncFrames, BlinkingTogglesAfterThresholdTimes200Ms) {
  uint32_t now = 0;
  SyncFrameMaker maker([&now] { return now; });
  const SyncLight light{
      .effect = kSyncBlinking, .brightness = 2, .speed = 4, .red = 200, .green = 100, .blue = 50};
  const uint32_t on = PackLed(200, 100, 50, 135);

  EXPECT_EQ(maker.Next(light), 0u);  // off until 7 x 200 ms have passed
  now = 1399;
  EXPECT_EQ(maker.Next(light), 0u);
  now = 1400;
  EXPECT_EQ(maker.Next(light), on);
  EXPECT_EQ(maker.GetState().lastToggle, 1400u);
  EXPECT_EQ(maker.GetState().colourIndex, 14);
  now = 2799;
  EXPECT_EQ(maker.Next(light), on);
  now = 2800;
  EXPECT_EQ(maker.Next(light), 0u);
  EXPECT_EQ(maker.GetState().colourIndex, 28);

  // Speed level 0: 28 x 200 ms.
  SyncLight slow = light;
  slow.speed = 0;
  now = 2800 + 5599;
  EXPECT_EQ(maker.Next(slow), 0u);
  now = 2800 + 5600;
  EXPECT_EQ(maker.Next(slow), on);

  // The multicolour flag shows the wheel at the colour index; +14 from 182
  // passes 192 and starts again at 0.
  SyncLight multi = light;
  multi.multicolour = 1;
  maker.SetState({.colourIndex = 182, .blinkPhase = 0, .lastToggle = 0});
  now = 1400;
  EXPECT_EQ(maker.Next(multi), Wheel(0, 135));
  maker.SetState({.colourIndex = 0, .blinkPhase = 0, .lastToggle = 0});
  EXPECT_EQ(maker.Next(multi), Wheel(14, 135));

  // Across the wrap of the 32-bit tick.
  maker.SetState({.blinkPhase = 1, .lastToggle = 0xFFFFFF00u});
  now = 0x100;  // 512 ms later
  EXPECT_EQ(maker.Next(light), on);
  now = 0xFFFFFF00u + 1400;  // wraps to 1144
  EXPECT_EQ(maker.Next(light), 0u);
}

TEST(SyncFrames, ColourWheelCountsUpBelow192) {
  const SyncLight light{.effect = kSyncColourWheel, .brightness = 3, .direction = 0};
  SyncFrameMaker maker;
  for (int frame = 1; frame <= 400; ++frame) {
    const int counter = frame % 192;
    ASSERT_EQ(maker.Next(light), Wheel(counter, 195)) << "frame " << frame;
    ASSERT_EQ(maker.GetState().wheel, counter);
  }
}

// ---- devices

TEST(SyncDevicesTest, OnlyDevicesThatTakePartReceiveInFrameOrder) {
  auto mouse = MakeDevice(3, true, true);
  auto keyboard = MakeDevice(104, true, true);
  auto pad = MakeDevice(2, true, true);
  auto padNotSynchronised = MakeDevice(2, true, false);
  auto headset = MakeDevice(1, true, true);
  auto headsetUnplugged = MakeDevice(1, false, true);
  SyncDevices devices{.mice = {mouse.get()},
                      .keyboards = {keyboard.get()},
                      .pads = {padNotSynchronised.get(), pad.get()},
                      .headsets = {headsetUnplugged.get(), nullptr, headset.get()}};

  EXPECT_TRUE(AnyTakesPart(devices));
  EXPECT_EQ(FrameOrder(devices),
            (std::vector<DeviceCore*>{mouse.get(), pad.get(), headset.get(), keyboard.get()}));

  const uint32_t value = PackLed(1, 2, 3, 4);
  GiveFrame(devices, value);
  for (DeviceCore* d : {mouse.get(), keyboard.get(), pad.get(), headset.get()})
    EXPECT_TRUE(AllLeds(*d, value));
  EXPECT_TRUE(AllLeds(*padNotSynchronised, 0));
  EXPECT_TRUE(AllLeds(*headsetUnplugged, 0));

  EXPECT_FALSE(AnyTakesPart({.pads = {padNotSynchronised.get()}, .headsets = {headsetUnplugged.get()}}));
  EXPECT_TRUE(FrameOrder({.pads = {padNotSynchronised.get()}}).empty());
}

TEST(SyncDevicesTest, KindCodesPickTheList) {
  const std::pair<uint32_t, SyncClass> kinds[] = {
      {kKindMouse, SyncClass::kMouse},       {kKindMouseReceiver, SyncClass::kMouse},
      {kKindKeyboard, SyncClass::kKeyboard}, {kKindKeyboardReceiver, SyncClass::kKeyboard},
      {kKindMousePad, SyncClass::kMousePad}, {kKindHeadset, SyncClass::kHeadset},
  };
  for (const auto& [kind, expected] : kinds) {
    SyncClass cls = SyncClass::kHeadset;
    ASSERT_TRUE(SyncClassForKind(kind, &cls)) << kind;
    EXPECT_EQ(cls, expected) << kind;
  }
  EXPECT_FALSE(SyncClassForKind(0, nullptr));
  EXPECT_FALSE(SyncClassForKind(4, nullptr));
}

// ---- ticks

TEST(SyncTicks, ChangesOfOneMillisecondAreNotCounted) {
  struct Step {
    uint32_t tick;
    int count;
  };
  const Step steps[] = {
      {0, 0},            // no change
      {16, 1},           // a change of 16
      {17, 1},           // a change of exactly 1: not counted
      {17, 1},           // no change
      {19, 2},           // a change of 2
      {0xFFFFFFF0u, 3},  // backwards is a change too
      {0xFFFFFFFFu, 4},  // 15
      {0, 4},            // 1 across the wrap: not counted
      {15, 5},
  };
  TickCounter counter(0);
  for (const Step& s : steps) EXPECT_EQ(counter.Observe(s.tick), s.count) << "tick " << s.tick;
  counter.Restart();
  EXPECT_EQ(counter.Count(), 0);
}

TEST(SyncTicks, CoarseTickMovesIn15Or16MsSteps) {
  uint32_t last = CoarseTickMs();
  int changes = 0;
  while (changes < 3) {
    const uint32_t now = CoarseTickMs();
    if (now != last) {
      // Whole steps of 15.625 ms, floored to the millisecond.
      const double d = now - last;
      const double steps = std::round(d / 15.625);
      EXPECT_GE(steps, 1.0) << d;
      EXPECT_LT(std::abs(d - 15.625 * steps), 1.0) << d;
      last = now;
      ++changes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---- the worker

class LightSyncThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceSink([this](std::string_view, std::string_view line) {
      std::lock_guard hold(traceLock_);
      traces_.emplace_back(line);
    });
  }
  void TearDown() override { SetTraceSink({}); }

  int ExitTraces() {
    std::lock_guard hold(traceLock_);
    int n = 0;
    for (const auto& t : traces_) n += t == "同步灯光线程设定退出";
    return n;
  }

  // A tick that moves by 2 ms per look: every round counts.
  static lighting::Clock FastTick() {
    auto tick = std::make_shared<std::atomic<uint32_t>>(0);
    return [tick] { return tick->fetch_add(2); };
  }

  std::mutex traceLock_;
  std::vector<std::string> traces_;
};

TEST_F(LightSyncThreadTest, DevicesTakingPartReceiveTheCommonEffect) {
  SyncLightSetting setting;
  setting.Set({.effect = kSyncStatic, .brightness = 4, .speed = 4, .red = 255, .green = 0, .blue = 0});
  auto mouse = MakeDevice(6, true, true);
  auto keyboard = MakeDevice(104, true, true);
  auto pad = MakeDevice(4, true, true);
  auto bystander = MakeDevice(4, true, false);

  LightSyncThread sync({.clock = FastTick(),
                        .setting = &setting,
                        .idleSleep = std::chrono::milliseconds(5),
                        .joinTimeout = std::chrono::seconds(30)});
  sync.AddDevice(SyncClass::kMouse, mouse.get());
  sync.AddDevice(SyncClass::kMouse, mouse.get());  // a repeat is ignored
  sync.AddDevice(SyncClass::kKeyboard, keyboard.get());
  sync.AddDevice(SyncClass::kMousePad, bystander.get());
  EXPECT_EQ(sync.Devices().mice.size(), 1u);
  ASSERT_TRUE(sync.Start());
  EXPECT_FALSE(sync.Start());

  const uint32_t red = PackLed(255, 0, 0, 255);
  EXPECT_TRUE(Eventually([&] { return AllLeds(*mouse, red) && AllLeds(*keyboard, red); }));

  // The UI thread changes the setting and adds a pad while the worker runs.
  setting.Set({.effect = kSyncStatic, .brightness = 0, .speed = 4, .red = 0, .green = 0, .blue = 255});
  sync.AddDevice(SyncClass::kMousePad, pad.get());
  const uint32_t blue = PackLed(0, 0, 255, 30);
  EXPECT_TRUE(
      Eventually([&] { return AllLeds(*mouse, blue) && AllLeds(*keyboard, blue) && AllLeds(*pad, blue); }));

  // A device that leaves synchronisation keeps its last value.
  keyboard->SetSynchronised(false);
  setting.Set({.effect = kSyncOff});
  EXPECT_TRUE(Eventually([&] { return AllLeds(*mouse, 0) && AllLeds(*pad, 0); }));
  EXPECT_TRUE(AllLeds(*keyboard, blue));
  EXPECT_TRUE(AllLeds(*bystander, 0));
  EXPECT_GE(sync.FrameCount(), 3u);

  EXPECT_TRUE(sync.Stop());
  EXPECT_FALSE(sync.IsRunning());
  EXPECT_EQ(ExitTraces(), 1);
}

TEST_F(LightSyncThreadTest, BetweenFramesTheWorkerSleeps) {
  // Ticks of an hour: after the first frame nothing is due. A worker that
  // woke to look (every millisecond, say) would count rounds while the test
  // waits for its fence.
  struct Case {
    const char* name;
    SyncLight light;
  } cases[] = {
      {"static", {.effect = kSyncStatic, .brightness = 4, .speed = 4, .red = 255}},
      {"colour wheel", {.effect = kSyncColourWheel, .brightness = 4, .speed = 4}},
      {"breathing at speed 0", {.effect = kSyncBreathing, .brightness = 4, .speed = 0, .green = 255}},
  };
  for (const Case& c : cases) {
    SyncLightSetting setting;
    setting.Set(c.light);
    auto mouse = MakeDevice(6, true, true);
    auto pad = MakeDevice(4, true, true);
    LightSyncThread sync({.clock = FastTick(),
                          .setting = &setting,
                          .tickPeriod = std::chrono::hours(1),
                          .joinTimeout = std::chrono::seconds(30)});
    sync.AddDevice(SyncClass::kMouse, mouse.get());
    ASSERT_TRUE(sync.Start()) << c.name;
    // The device that takes part gets the first frame at once.
    ASSERT_TRUE(Eventually([&] { return sync.FrameCount() == 1; })) << c.name;
    const uint32_t first = mouse->GetLedValue(0);
    EXPECT_NE(first, 0u) << c.name;
    EXPECT_TRUE(AllLeds(*mouse, first)) << c.name;
    const uint64_t rounds = sync.RoundCount();
    EXPECT_EQ(rounds, 1u) << c.name << ": woke before anything happened";
    // Fence: a device added wakes the worker once; it is not yet due a frame.
    sync.AddDevice(SyncClass::kMousePad, pad.get());
    ASSERT_TRUE(Eventually([&] { return sync.RoundCount() > rounds; })) << c.name;
    EXPECT_EQ(sync.RoundCount(), rounds + 1) << c.name;
    EXPECT_EQ(sync.FrameCount(), 1u) << c.name;
    EXPECT_TRUE(AllLeds(*pad, 0)) << c.name << ": no frame before it is due";
    EXPECT_TRUE(sync.Stop()) << c.name;
  }
}

TEST_F(LightSyncThreadTest, StopInterruptsTheIdleSleep) {
  auto unplugged = MakeDevice(4, false, true);
  SyncLightSetting setting;
  // Nothing takes part: the worker sleeps; a sleep that ignored the stop
  // would outlast the join time-out by far.
  LightSyncThread sync({.clock = FastTick(),
                        .setting = &setting,
                        .idleSleep = std::chrono::hours(1),
                        .joinTimeout = std::chrono::seconds(30)});
  sync.AddDevice(SyncClass::kHeadset, unplugged.get());
  ASSERT_TRUE(sync.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(sync.Stop());
  EXPECT_EQ(ExitTraces(), 1);
  EXPECT_EQ(sync.FrameCount(), 0u);
  EXPECT_TRUE(AllLeds(*unplugged, 0));
  // It starts again after a stop.
  ASSERT_TRUE(sync.Start());
  EXPECT_TRUE(sync.Stop());
  EXPECT_EQ(ExitTraces(), 2);
}

TEST_F(LightSyncThreadTest, AWorkerThatDoesNotEndIsNotWaitedOnWithoutBound) {
  // A tick source that hangs until released holds the worker.
  struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    bool entered = false;
  };
  auto gate = std::make_shared<Gate>();
  lighting::Clock hanging = [gate] {
    std::unique_lock hold(gate->lock);
    gate->entered = true;
    gate->opened.notify_all();
    gate->opened.wait(hold, [&] { return gate->open; });
    return uint32_t(0);
  };
  // The blinking reads the tick for the first frame of a device that takes part.
  SyncLightSetting setting;
  setting.Set({.effect = kSyncBlinking, .brightness = 4, .speed = 4, .red = 255});
  auto mouse = MakeDevice(4, true, true);
  LightSyncThread sync({.clock = hanging, .setting = &setting, .joinTimeout = std::chrono::milliseconds(50)});
  sync.AddDevice(SyncClass::kMouse, mouse.get());
  ASSERT_TRUE(sync.Start());
  {
    std::unique_lock hold(gate->lock);
    gate->opened.wait(hold, [&] { return gate->entered; });
  }
  EXPECT_FALSE(sync.Stop());
  EXPECT_TRUE(sync.IsRunning());
  EXPECT_FALSE(sync.Start());
  {
    std::lock_guard hold(gate->lock);
    gate->open = true;
  }
  gate->opened.notify_all();
  // Released, it sees the stop and a later Stop collects it.
  EXPECT_TRUE(Eventually([&] { return !sync.IsRunning(); }));
  EXPECT_TRUE(sync.Stop());
  EXPECT_EQ(ExitTraces(), 1);
}

}  // namespace
}  // namespace korvath
