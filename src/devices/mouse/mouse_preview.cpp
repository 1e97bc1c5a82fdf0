/*
 * Renders the mouse preview's frames on the preview thread. Drain takes the record inbox and the
 * button-press counter, Render picks a frame routine by effect index, and each routine writes LED
 * values through Fill or GroupFill. The reactive effect keeps per-LED intensity and hue, advanced
 * once per frame. StillNow tells the base when redrawing can stop, and StartFromDark resets the
 * LED state, the step and the pulse.
 */
#include "devices/mouse/mouse_preview.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "devices/device_core.h"

namespace korvath {

using namespace lighting;

namespace mouse {
// GroupFill skips the -1 entries.
const std::array<std::array<int8_t, kLedsPerGroup>, kLedGroupCount> kLedGroups = {{
    {0, -1, 13},
    {1, -1, 12},
    {2, -1, 11},
    {3, -1, 10},
    {4, -1, 9},
    {5, -1, 8},
    {6, 14, 7},
}};
}  // namespace mouse

namespace {

// The reactive hue is a random value taken modulo this count.
constexpr int kHueCount = kWheelSize - 1;  // hues 0..191
constexpr int kReactiveStep = 15;          // intensity per frame, rising and falling

}  // namespace

// Effects below 10 reuse the pacing of custom step 0. The custom sequence gets 0 because it paces
// itself.
uint32_t MousePreview::FrameIntervalTicks(int effect, int speed) {
  // Effects 0-9 share the custom steps' pacing (28, 23, 18, 13, 7 ticks).
  return IsCustomEffect(effect) ? 0 : CustomStepIntervalTicks(0, speed);
}

MousePreview::MousePreview(DeviceCore& core, Options options)
    : RecordPreview(core, std::move(options.clock), mouse::kLedCount, options.joinTimeout),
      random_(options.randomSeed) {}

MousePreview::~MousePreview() {
  // The thread is stopped before any member it reads is destroyed.
  Stop();  // the thread runs this preview's functions
}

// ---- inputs

bool MousePreview::ButtonPressed() {
  // The mode is checked on the UI thread. Only the atomic counter changes here; the LEDs
  // themselves change in Drain on the preview thread.
  if (Light().mode != kReactiveEffect) return false;
  presses_.fetch_add(1);
  Wake();
  return true;
}

MousePreview::LedState MousePreview::StateOf(int led) const {
  return led >= 0 && led < mouse::kLedCount ? leds_[static_cast<size_t>(led)] : LedState{};
}

// ---- the pass

bool MousePreview::Drain() {
  // DrainRecord runs first so that setting_ holds the newest record. A press made just before a
  // switch away from reactive is then dropped. Several presses between passes restart the LEDs
  // once, because only a change in the count is seen.
  bool due = DrainRecord();
  const uint64_t presses = presses_.load();
  if (presses != pressesSeen_) {
    pressesSeen_ = presses;
    if (setting_.mode == kReactiveEffect) {
      for (LedState& led : leds_) {
        led.reactive = 1;
        led.hue = static_cast<uint8_t>(random_() % kHueCount);
      }
      due = true;
    }
  }
  return due;
}

void MousePreview::StartFromDark() {
  leds_.fill(LedState{});
  step_ = 0;
  pulse_.Start(setting_, step_);
  StartOver();
}

bool MousePreview::StillNow() const {
  switch (setting_.mode) {
    case 3:  // static colour
    case 9:  // off
      return true;
    // The reactive effect is still once every LED is idle and dark.
    case kReactiveEffect:
      return std::all_of(leds_.begin(), leds_.end(),
                         [](const LedState& led) { return led.reactive == 0 && led.intensity == 0; });
    default:
      return false;
  }
}

// Effects 0, 5 and 6 are handled by their own branches, so their empty entries in the kind table
// are never dereferenced. Indexes outside 0..9 fall back to off.
void MousePreview::Render() {
  using Kind = BaseEffects::Kind;
  // Effects 0-9; anything else (unknown) is off.
  static constexpr std::array<std::optional<Kind>, kFirstCustomEffect> kBaseKinds = {
      std::nullopt, Kind::kColourWheel, Kind::kBreathSpectrum, Kind::kStatic,    Kind::kBlink,
      std::nullopt, std::nullopt,       Kind::kBreathFour,     Kind::kBlinkFour, Kind::kOff};
  const int effect = setting_.mode;
  const SlotFill fill = [this](int group, uint32_t value) { GroupFill(group, value); };
  if (effect == kWaveEffect) {
    SlotWaveFrame(step_, setting_, mouse::kLedGroupCount, fill);
  } else if (effect == kGroupPulseEffect) {
    pulse_.Frame(setting_, step_, fill);
  } else if (effect == kReactiveEffect) {
    FrameReactive();
  } else {
    const bool known = effect >= 0 && effect < kFirstCustomEffect;
    Fill(base_.Frame(known ? *kBaseKinds[static_cast<size_t>(effect)] : Kind::kOff));
  }
}

// ---- frames

uint8_t MousePreview::Level() const {
  return BrightnessValue(setting_.brightness);
}

void MousePreview::Fill(uint32_t value) {
  std::fill_n(Leds(), mouse::kLedCount, value);
}

void MousePreview::GroupFill(int group, uint32_t value) {
  for (int8_t led : mouse::kLedGroups[static_cast<size_t>(group)])
    if (led >= 0) Leds()[led] = value;
}

// Each frame moves a rising LED up 15, so 0 reaches 255 in 17 frames, then it falls by 15 back to
// 0 in 17 more. The result is scaled by the brightness level. Multicolour uses each LED's random
// hue; otherwise the record's colour is used.
void MousePreview::FrameReactive() {
  const uint8_t level = Level();
  for (int i = 0; i < mouse::kLedCount; ++i) {
    LedState& led = leds_[static_cast<size_t>(i)];
    if (led.reactive == 1) {
      led.intensity = static_cast<uint8_t>(std::min(255, led.intensity + kReactiveStep));
      if (led.intensity == 255) led.reactive = 2;
    } else if (led.reactive == 2) {
      led.intensity = static_cast<uint8_t>(std::max(0, led.intensity - kReactiveStep));
      if (led.intensity == 0) led.reactive = 0;
    }
    const uint8_t alpha = LevelTimes(level, led.intensity);
    Leds()[i] = setting_.multicolour ? WheelColour(led.hue, alpha)
                                     : PackLed(setting_.red, setting_.green, setting_.blue, alpha);
  }
}

}  // namespace korvath
