#include "devices/mouse/mouse_preview.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "devices/device_core.h"

namespace korvath {

using namespace lighting;

namespace mouse {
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

constexpr int kHueCount = kWheelSize - 1;  // hues 0..191; entry 192 repeats 0
constexpr int kWaveGroupSpacing = 7;       // wheel or wave entries between neighbouring groups
constexpr int kPulseHueSpacing = 12;       // wheel entries between the pulse's groups
constexpr int kReactiveStep = 15;          // intensity per frame, rising and falling
constexpr uint8_t kPeakLit = 255;

uint32_t WheelAt(int index, uint8_t alpha) {
  const Rgb& c = kColourWheel[static_cast<size_t>(((index % kHueCount) + kHueCount) % kHueCount)];
  return PackLed(c.r, c.g, c.b, alpha);
}

uint8_t Times(uint8_t level, int value) {
  return static_cast<uint8_t>(level * value / 256);
}

// The group whose bar a travelling peak reaches first: group 0 while the
// peaks rotate right (direction set), else group 6.
int EntryGroup(int direction) {
  return direction ? 0 : mouse::kLedGroupCount - 1;
}

}  // namespace

uint32_t MousePreview::FrameIntervalTicks(int effect, int speed) {
  // Effects 0-9 share the custom steps' pacing (28, 23, 18, 13, 7 ticks).
  return IsCustomEffect(effect) ? 0 : CustomStepIntervalTicks(0, speed);
}

MousePreview::MousePreview(DeviceCore& core, Options options)
    : DevicePreview(core, std::move(options.clock), mouse::kLedCount, options.joinTimeout),
      random_(options.randomSeed) {}

MousePreview::~MousePreview() {
  Stop();  // the thread runs this preview's functions
}

// ---- inputs

void MousePreview::SetLight(const EngineLight& light) {
  if (light_.PutChanged(light)) Wake();
}

void MousePreview::Restart() {
  restart_.store(true);
  Wake();
}

void MousePreview::SetEffectSteps(const std::vector<LightEffectStep>& steps) {
  if (steps_.PutChanged(steps)) Wake();
}

bool MousePreview::ButtonPressed() {
  if (light_.Last().mode != kReactiveEffect) return false;
  presses_.fetch_add(1);
  Wake();
  return true;
}

MousePreview::LedState MousePreview::StateOf(int led) const {
  return led >= 0 && led < mouse::kLedCount ? leds_[static_cast<size_t>(led)] : LedState{};
}

// ---- the pass

bool MousePreview::Drain() {
  bool due = false;
  bool fresh = restart_.exchange(false);
  if (std::optional<EngineLight> light = light_.Take()) {
    fresh |= !started_ || light->mode != setting_.mode;
    started_ = true;
    setting_ = *light;
    base_.SetLight(setting_);
    due = true;  // a changed setting shows at once
  }
  if (std::optional<std::vector<LightEffectStep>> steps = steps_.Take()) {
    player_.SetSteps(std::move(*steps));
    due |= IsCustomEffect(setting_.mode);
  }
  if (fresh) {
    StartFromDark();
    due = true;
  }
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
  bars_.fill(0);
  peaks_.fill(0);
  // The group pulse's one peak, at the entry end: it lights the groups one
  // after the other as it rotates, then comes round again.
  peaks_[static_cast<size_t>(EntryGroup(setting_.direction))] = kPeakLit;
  step_ = 0;
  for (int g = 0; g < mouse::kLedGroupCount; ++g) groupColours_[static_cast<size_t>(g)] = PulseColour(g);
  StartOver();
}

bool MousePreview::StillNow() const {
  switch (setting_.mode) {
    case 3:  // static colour
    case 9:  // off
      return true;
    case kReactiveEffect:
      return std::all_of(leds_.begin(), leds_.end(),
                         [](const LedState& led) { return led.reactive == 0 && led.intensity == 0; });
    default:
      return false;
  }
}

void MousePreview::Render() {
  using Kind = BaseEffects::Kind;
  // Effects 0-9; anything else (unknown) is off.
  static constexpr std::array<std::optional<Kind>, kFirstCustomEffect> kBaseKinds = {
      std::nullopt, Kind::kColourWheel, Kind::kBreathSpectrum, Kind::kStatic,    Kind::kBlink,
      std::nullopt, std::nullopt,       Kind::kBreathFour,     Kind::kBlinkFour, Kind::kOff};
  const int effect = setting_.mode;
  if (effect == kWaveEffect) {
    FrameWave();
  } else if (effect == kGroupPulseEffect) {
    FrameGroupPulse();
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

void MousePreview::FrameWave() {
  const bool multicolour = setting_.multicolour != 0;
  step_ = BaseEffects::NextStep(step_, multicolour ? kHueCount : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int g = 0; g < mouse::kLedGroupCount; ++g) {
    const int entry = step_ + 1 + kWaveGroupSpacing * g;
    GroupFill(g, multicolour ? WheelAt(entry, level)
                             : PackLed(setting_.red, setting_.green, setting_.blue,
                                       Times(level, kWaveCurve[static_cast<size_t>(entry % kWaveSize)])));
  }
}

void MousePreview::FrameGroupPulse() {
  step_ = BaseEffects::NextStep(step_, kHueCount, setting_.direction);
  // Audio peak: a peak over a group's place lights its bar; then the peaks
  // rotate one place in the record's direction.
  for (int g = 0; g < mouse::kLedGroupCount; ++g)
    if (peaks_[static_cast<size_t>(g)] != 0) bars_[static_cast<size_t>(g)] = 255;
  if (setting_.direction)
    std::rotate(peaks_.rbegin(), peaks_.rbegin() + 1, peaks_.rend());
  else
    std::rotate(peaks_.begin(), peaks_.begin() + 1, peaks_.end());
  for (uint8_t& bar : bars_)
    bar = static_cast<uint8_t>(std::max(0, bar - LightingEngine::AudioDecayAmount(bar, kGroupPulseEffect)));
  // While the entry group still glows, every group keeps the colour it shows.
  const bool keep = bars_[static_cast<size_t>(EntryGroup(setting_.direction))] != 0;
  const uint8_t level = Level();
  for (int g = 0; g < mouse::kLedGroupCount; ++g) {
    uint32_t& colour = groupColours_[static_cast<size_t>(g)];
    if (!keep) colour = PulseColour(g);
    GroupFill(g, colour | uint32_t(Times(level, bars_[static_cast<size_t>(g)])) << 24);
  }
}

uint32_t MousePreview::PulseColour(int group) const {
  if (setting_.multicolour) return WheelAt(step_ + kPulseHueSpacing * (group + 1), 0);
  return PackLed(setting_.red, setting_.green, setting_.blue, 0);
}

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
    const uint8_t alpha = Times(level, led.intensity);
    Leds()[i] = setting_.multicolour ? WheelAt(led.hue, alpha)
                                     : PackLed(setting_.red, setting_.green, setting_.blue, alpha);
  }
}

}  // namespace korvath
