/*
 * Builds the lighting tables during static initialisation and implements the base effects and the
 * engine's LED store. Each BaseEffects frame advances its own State (step, colour index, blink
 * phase) and returns one packed value. The engine's Frame* methods pass that value to Fill, which
 * writes it to every LED and runs the change hook once if any LED changed. PackFrame and
 * PushLedFrame later read the atomic LED words into a 512-byte frame, scaling colour by alpha, and
 * hand it to the sender in cable mode. The audio bars are plain byte arrays kept beside the LEDs.
 */
#include "devices/lighting_engine.h"

#include <algorithm>
#include <chrono>

#include "devices/led_frame_sender.h"

namespace korvath {
namespace lighting {
namespace {

// The wheel is six runs of 32 built from a rising and a falling ramp (the
// falling ramp is not the rising one reversed).
constexpr std::array<uint8_t, 32> kRise = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                           44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                           140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                           114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                           29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

// In each run of 32 entries, one channel stays at 255 and another at 0 while the third follows
// kRise or kFall. Runs that follow kFall start below 255, so neighbouring runs do not repeat a
// colour where they meet.
constexpr std::array<Rgb, kWheelSize> BuildWheel() {
  std::array<Rgb, kWheelSize> wheel{};
  for (int k = 0; k < 32; ++k) {
    wheel[k] = {255, kRise[k], 0};
    wheel[32 + k] = {kFall[k], 255, 0};
    wheel[64 + k] = {0, 255, kRise[k]};
    wheel[96 + k] = {0, kFall[k], 255};
    wheel[128 + k] = {kRise[k], 0, 255};
    wheel[160 + k] = {255, 0, kFall[k]};
  }
  // Entry 192 copies entry 0. BreathCycle can land on index 192 (176 + 16), and it then shows the
  // same colour as index 0.
  wheel[192] = wheel[0];
  return wheel;
}

constexpr std::array<uint8_t, 64> kCurveHalf = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Mirrors the 64-entry half, so the curve rises over entries 0..63 and falls over 64..127. Entries
// 63 and 64 share the peak, and entries 0 and 127 share the floor.
constexpr std::array<uint8_t, kCurveSize> BuildCurve() {
  std::array<uint8_t, kCurveSize> curve{};
  for (int i = 0; i < 64; ++i) {
    curve[i] = kCurveHalf[i];
    curve[127 - i] = kCurveHalf[i];
  }
  return curve;
}

constexpr std::array<uint8_t, kWaveSize / 2> kWaveHalf = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// The same mirroring as BuildCurve, applied to 48 entries to give 96.
constexpr std::array<uint8_t, kWaveSize> BuildWave() {
  std::array<uint8_t, kWaveSize> wave{};
  for (int i = 0; i < kWaveSize / 2; ++i) {
    wave[i] = kWaveHalf[i];
    wave[kWaveSize - 1 - i] = kWaveHalf[i];
  }
  return wave;
}

// Level indices can come from files or devices. For example, -3 becomes 0 and 9 becomes 4.
int ClampLevel(int index) {
  return std::clamp(index, 0, kLevelCount - 1);
}

}  // namespace

const std::array<Rgb, 4> kFixedColours = {{{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};
const std::array<Rgb, kWheelSize> kColourWheel = BuildWheel();
const std::array<uint8_t, kCurveSize> kBreathCurve = BuildCurve();
const std::array<uint8_t, kWaveSize> kWaveCurve = BuildWave();
// These are read only through BrightnessValue and SpeedValue, which clamp the index first.
const std::array<uint8_t, kLevelCount> kBrightnessLevels = {30, 80, 135, 195, 255};
const std::array<uint8_t, kLevelCount> kSpeedLevels = {28, 23, 18, 13, 7};

uint8_t BrightnessValue(int index) {
  return kBrightnessLevels[ClampLevel(index)];
}
uint8_t SpeedValue(int index) {
  return kSpeedLevels[ClampLevel(index)];
}

uint32_t SteadyTickMs() {
  using namespace std::chrono;
  // Truncating the millisecond count to 32 bits gives the wrap at 2^32 that Clock promises.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace lighting

using namespace lighting;

// ---- base effects

BaseEffects::BaseEffects(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyTickMs)) {}

// Reducing modulo limit first keeps a step from a longer effect in range. For example, step 130
// with limit 128 becomes 2, then 3 going up. Going down from 0 gives 127.
uint8_t BaseEffects::NextStep(uint8_t step, int limit, int direction) {
  int s = step % limit;
  if (direction)
    s = s + 1 >= limit ? 0 : s + 1;
  else
    s = s == 0 ? limit - 1 : s - 1;
  return static_cast<uint8_t>(s);
}

// The colour index moves on by 16 only when the step reaches 0, which is once per full 128-step
// breath in either direction (127 to 0 going up, 1 to 0 going down).
uint32_t BaseEffects::BreathCycle() {
  state_.step = NextStep(state_.step, kCurveSize, light_.direction);
  if (state_.step == 0) {
    int next = state_.colourIndex + 16;
    state_.colourIndex = static_cast<uint8_t>(next > kWheelSize - 1 ? 0 : next);
  }
  // Guards against an index above the wheel that was left by SetState or BreathFixed.
  if (state_.colourIndex >= kWheelSize) state_.colourIndex = 0;
  const Rgb c = kColourWheel[state_.colourIndex];
  // Alpha is the curve value scaled by the brightness level. For example, 255 × 30 >> 8 = 29 at
  // level 0.
  const uint8_t alpha =
      static_cast<uint8_t>(kBreathCurve[state_.step] * BrightnessValue(light_.brightness) >> 8);
  return PackLed(c.r, c.g, c.b, alpha);
}

uint32_t BaseEffects::BreathFixed() {
  state_.step = NextStep(state_.step, kCurveSize, light_.direction);
  // The check comes before the advance because the shared colour index may hold a wheel index (up
  // to 192) from BreathCycle.
  if (state_.colourIndex >= kFixedColours.size()) state_.colourIndex = 0;
  if (state_.step == 0)
    state_.colourIndex = static_cast<uint8_t>((state_.colourIndex + 1) % kFixedColours.size());
  const Rgb c = kFixedColours[state_.colourIndex];
  const uint8_t alpha =
      static_cast<uint8_t>(kBreathCurve[state_.step] * BrightnessValue(light_.brightness) >> 8);
  return PackLed(c.r, c.g, c.b, alpha);
}

// Kind::kOff, and any value outside the listed kinds, falls through to 0, which means every
// channel and alpha are zero.
uint32_t BaseEffects::Frame(Kind kind) {
  switch (kind) {
    case Kind::kColourWheel:
      return Spectrum();
    case Kind::kBreathSpectrum:
      return BreathCycle();
    case Kind::kStatic:
      return Static();
    case Kind::kBlink:
      return Blink();
    case Kind::kBreathFour:
      return BreathFixed();
    case Kind::kBlinkFour:
      return BlinkFixed();
    case Kind::kOff:
      break;
  }
  return 0;
}

// Static keeps no state. Its alpha is the brightness level itself, not a curve value.
uint32_t BaseEffects::Static() const {
  return PackLed(light_.red, light_.green, light_.blue, BrightnessValue(light_.brightness));
}

// The step doubles as the wheel index. With a limit of 192 it runs 0..191 and never reads the
// repeated entry 192.
uint32_t BaseEffects::Spectrum() {
  state_.step = NextStep(state_.step, kWheelSize - 1, light_.direction);
  const Rgb c = kColourWheel[state_.step];
  return PackLed(c.r, c.g, c.b, BrightnessValue(light_.brightness));
}

// The period is the speed level's value times 200 ms. For example, level 0 gives 28 × 200 = 5600
// ms between toggles and level 4 gives 1400 ms. The first call compares against a lastToggle of 0.
bool BaseEffects::BlinkDue() {
  const uint32_t now = clock_();
  // Unsigned difference: correct across the wrap of the 32-bit tick.
  if (now - state_.lastToggle < uint32_t(SpeedValue(light_.speed)) * kBlinkUnitMs) return false;
  state_.blinkPhase = state_.blinkPhase ? 0 : 1;
  state_.lastToggle = now;
  return true;
}

// The colour step moves by 16 on every toggle, whether the LEDs are turning on or off. From 176 it
// goes to 192, which is at least 192, so it returns to 0.
uint32_t BaseEffects::Blink() {
  if (BlinkDue()) {
    int next = state_.step + 16;
    state_.step = static_cast<uint8_t>(next >= kWheelSize - 1 ? 0 : next);
  }
  // In the off phase the value is 0, which also clears alpha.
  if (!state_.blinkPhase) return 0;
  const uint8_t alpha = BrightnessValue(light_.brightness);
  if (light_.multicolour) {
    // The modulo keeps a step left by another effect (up to 255) inside 0..191.
    const Rgb c = kColourWheel[state_.step % (kWheelSize - 1)];
    return PackLed(c.r, c.g, c.b, alpha);
  }
  return PackLed(light_.red, light_.green, light_.blue, alpha);
}

uint32_t BaseEffects::BlinkFixed() {
  // Each toggle, on or off, moves to the next of the four fixed colours in the cycle 0, 1, 2, 3,
  // 0.
  if (BlinkDue()) state_.step = static_cast<uint8_t>((state_.step + 1) % kFixedColours.size());
  if (!state_.blinkPhase) return 0;
  const Rgb c = kFixedColours[state_.step % kFixedColours.size()];
  return PackLed(c.r, c.g, c.b, BrightnessValue(light_.brightness));
}

// ---- the engine

LightingEngine::LightingEngine(Clock clock) : effects_(std::move(clock)) {}

// Clamps the count, so 300 becomes 256 and -1 becomes 0. All 256 words are cleared, not just the
// new count. The hook runs even when nothing changed.
void LightingEngine::SetLedCount(int count) {
  ledCount_.store(std::clamp(count, 0, kMaxLedCount), std::memory_order_release);
  for (auto& led : leds_) led.store(0, std::memory_order_relaxed);
  if (changeHook_) changeHook_();
}

void LightingEngine::SetLedValue(int index, uint32_t value) {
  // The acquire load pairs with the release store in SetLedCount.
  if (index < 0 || index >= GetLedCount()) return;
  // The exchange returns the old word, so the hook runs only when the stored value actually
  // differs.
  if (leds_[index].exchange(value, std::memory_order_relaxed) != value && changeHook_) changeHook_();
}

void LightingEngine::SetLedValues(const uint32_t* values, int count) {
  // A negative count gives no iterations. Values beyond the LED count are not read.
  const int leds = std::min(count, GetLedCount());
  bool changed = false;
  for (int i = 0; i < leds; ++i)
    changed |= leds_[i].exchange(values[i], std::memory_order_relaxed) != values[i];
  if (changed && changeHook_) changeHook_();
}

void LightingEngine::SetChangedLedValues(const uint32_t* values, const uint32_t* before, int count) {
  const int leds = std::min(count, GetLedCount());
  bool changed = false;
  for (int i = 0; i < leds; ++i)
    if (values[i] != before[i]) changed |= leds_[i].exchange(values[i], std::memory_order_relaxed) != values[i];
  if (changed && changeHook_) changeHook_();
}

uint32_t LightingEngine::GetLedValue(int index) const {
  if (index < 0 || index >= GetLedCount()) return 0;
  return leds_[index].load(std::memory_order_relaxed);
}

void LightingEngine::Fill(uint32_t value) {
  const int count = GetLedCount();
  bool changed = false;
  // Only LEDs below the current count are written, and the hook runs at most once for the whole
  // fill.
  for (int i = 0; i < count; ++i) changed |= leds_[i].exchange(value, std::memory_order_relaxed) != value;
  if (changed && changeHook_) changeHook_();
}

void LightingEngine::FrameBreathCycle() {
  Fill(effects_.BreathCycle());
}
void LightingEngine::FrameBreathFixed() {
  Fill(effects_.BreathFixed());
}
void LightingEngine::FrameStatic() {
  Fill(effects_.Static());
}
void LightingEngine::FrameSpectrum() {
  Fill(effects_.Spectrum());
}
void LightingEngine::FrameBlink() {
  Fill(effects_.Blink());
}
void LightingEngine::FrameBlinkFixed() {
  Fill(effects_.BlinkFixed());
}
void LightingEngine::FrameOff() {
  Fill(0);
}

size_t LightingEngine::PackFrame(Frame& frame) const {
  // Zeroing first leaves bytes beyond 3 × leds at 0, including bytes 510 and 511 when 170 LEDs are
  // packed.
  frame.fill(0);
  const int leds = std::min(GetLedCount(), kFrameLeds);
  for (int i = 0; i < leds; ++i) {
    const uint32_t v = leds_[i].load(std::memory_order_relaxed);
    const unsigned alpha = LedAlpha(v);
    // For example, red 200 with alpha 128 packs as 200 × 128 >> 8 = 100.
    frame[3 * i] = static_cast<uint8_t>(LedRed(v) * alpha >> 8);
    frame[3 * i + 1] = static_cast<uint8_t>(LedGreen(v) * alpha >> 8);
    frame[3 * i + 2] = static_cast<uint8_t>(LedBlue(v) * alpha >> 8);
  }
  return static_cast<size_t>(3 * leds);
}

size_t LightingEngine::PushLedFrame(bool cableMode, LedFrameSender* sender,
                                    const std::function<void(int, uint32_t)>& show) {
  // Every LED below the count is shown in either mode, including LEDs above 170 that the frame
  // cannot carry.
  if (show) {
    const int count = GetLedCount();
    for (int i = 0; i < count; ++i) show(i, leds_[i].load(std::memory_order_relaxed));
  }
  // Without cable mode or a sender, nothing is packed and 0 is returned.
  if (!cableMode || !sender) return 0;
  Frame frame;
  const size_t length = PackFrame(frame);
  sender->Submit(frame.data(), length);
  return length;
}

// ---- audio bars

uint8_t LightingEngine::AudioLevel(int index) const {
  return index >= 0 && index < kAudioLevelCount ? audioLevels_[index] : 0;
}

void LightingEngine::SetAudioLevel(int index, uint8_t value) {
  if (index >= 0 && index < kAudioLevelCount) audioLevels_[index] = value;
}

uint8_t LightingEngine::AudioPeak(int index) const {
  return index >= 0 && index < kAudioPeakCount ? audioPeaks_[index] : 0;
}

void LightingEngine::SetAudioPeak(int index, uint8_t value) {
  if (index >= 0 && index < kAudioPeakCount) audioPeaks_[index] = value;
}

// Style 29 takes larger steps at high levels and smaller ones at low levels. Style 0 differs from
// other styles only for levels 32..63. For example, level 150 with style 29 loses 45, and level 10
// loses 1 in every style.
int LightingEngine::AudioDecayAmount(uint8_t level, int style) {
  const bool soft = style == 29;
  if (level >= 144) return soft ? 45 : 40;
  if (level >= 128) return 40;
  if (level >= 112) return soft ? 35 : 30;
  if (level >= 96) return 30;
  if (level >= 80) return soft ? 25 : 30;
  if (level >= 64) return soft ? 20 : 30;
  if (level >= 32) return style == 0 ? 15 : 10;
  if (level >= 17) return soft ? 5 : 8;
  if (level >= 1) return 1;
  return 0;
}

void LightingEngine::AudioDecayStep(int index, int style) {
  if (index < 0 || index >= kAudioLevelCount) return;
  const int level = audioLevels_[index];
  // The max with 0 keeps small levels from going negative. For example, level 5 with a step of 1
  // becomes 4, and level 0 stays 0.
  audioLevels_[index] =
      static_cast<uint8_t>(std::max(0, level - AudioDecayAmount(audioLevels_[index], style)));
}

void LightingEngine::AudioPeakAll() {
  // Only the first nine peak bytes are checked, out of 23.
  for (int i = 0; i < 9; ++i)
    if (audioPeaks_[i] != 0) audioLevels_[i] = 255;
}

void LightingEngine::AudioRotate(int direction) {
  // The reverse iterators rotate right, so peaks {a, b, …, w} become {w, a, b, …}.
  if (direction)
    std::rotate(audioPeaks_.rbegin(), audioPeaks_.rbegin() + 1, audioPeaks_.rend());
  else
    std::rotate(audioPeaks_.begin(), audioPeaks_.begin() + 1, audioPeaks_.end());
}

void LightingEngine::ClearAudioBars() {
  audioLevels_.fill(0);
  audioPeaks_.fill(0);
}

}  // namespace korvath
