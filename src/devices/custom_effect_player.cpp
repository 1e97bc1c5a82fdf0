/*
 * Plays a custom effect's list of steps over a device's LEDs and paints the per-LED light list
 * over the frame it drew. Pass changes step by the clock, in milliseconds since the step began,
 * but paces frames by the ticks the caller reports, so each call must pass the ticks since the
 * previous one. The renderers and the painter keep their animation position in small phase, hue
 * and blink fields. BeginStep, Restart and Reset zero those fields. Blinking alone reads the clock
 * for its toggles; the other animations advance one phase step per frame.
 */
#include "devices/custom_effect_player.h"

#include <algorithm>

namespace korvath {

using namespace lighting;

namespace {

// Mode 5 cycles faster than the other step modes.
constexpr std::array<uint8_t, kLevelCount> kCycleIntervalTicks = {20, 12, 8, 5, 2};
// Ticks counted towards the next frame are capped: after a long gap (a
// paused preview) the animation goes on from where it was instead of racing
// through the frames it missed.
constexpr uint32_t kCounterLimit = 255;

// Returns the value it filled with so a caller can use it in one expression; a count of zero
// writes nothing.
uint32_t Fill(uint32_t* leds, int count, uint32_t value) {
  std::fill(leds, leds + count, value);
  return value;
}

// Reports true at most once per blink period, which is the speed level's value times kBlinkUnitMs;
// lastToggle moves to now only when a toggle is reported, so the next period is measured from this
// toggle.
bool BlinkToggleDue(uint32_t now, uint32_t& lastToggle, int speed) {
  // Unsigned difference: correct across the wrap of the 32-bit tick.
  if (now - lastToggle < uint32_t(SpeedValue(speed)) * kBlinkUnitMs) return false;
  lastToggle = now;
  return true;
}

// The sum wraps below kWheelSize - 1, so the result is always a valid index into the colour wheel.
uint8_t NextHue(uint8_t hue, int by) {
  return static_cast<uint8_t>((hue + by) % (kWheelSize - 1));
}

}  // namespace

// Out-of-range speeds clamp to the nearest level, so a negative speed uses level 0; mode 5 reads
// its own table (speed 2 gives 8 ticks), every other mode the shared speed table.
uint32_t CustomStepIntervalTicks(int mode, int speed) {
  const int level = std::clamp(speed, 0, kLevelCount - 1);
  return mode == 5 ? kCycleIntervalTicks[level] : kSpeedLevels[level];
}

// ---- custom effect player

CustomEffectPlayer::CustomEffectPlayer(Clock clock, uint32_t tickMs)
    : clock_(clock ? std::move(clock) : Clock(SteadyTickMs)), tickMs_(std::max<uint32_t>(tickMs, 1)) {}

void CustomEffectPlayer::SetSteps(std::vector<LightEffectStep> steps) {
  steps_ = std::move(steps);
  Restart();
}

// Clearing started_ defers the step's start time to the next Pass, which calls BeginStep with that
// pass's clock value; stepStart_ and lastToggle_ are left because BeginStep sets both.
void CustomEffectPlayer::Restart() {
  started_ = false;
  index_ = 0;
  renderNow_ = true;
  counter_ = 0;
  phase_ = 0;
  hue_ = 0;
  blinkOn_ = 0;
}

// Setting lastToggle_ to now with blinkOn_ cleared means a blinking step stays dark for one full
// blink period before it first lights.
void CustomEffectPlayer::BeginStep(uint32_t now) {
  stepStart_ = now;
  counter_ = 0;
  renderNow_ = true;
  phase_ = 0;
  blinkOn_ = 0;
  lastToggle_ = now;
}

bool CustomEffectPlayer::Pass(uint32_t elapsedTicks, uint32_t* leds, int count) {
  // An empty list writes zeros on every call and counts as rendered.
  if (steps_.empty()) {
    Fill(leds, count, 0);
    return true;
  }
  const uint32_t now = clock_();
  // The first pass after a restart only starts step 0; it never skips ahead, however much time
  // passed before it.
  if (!started_) {
    started_ = true;
    index_ = 0;
    BeginStep(now);
  } else {
    const int32_t time = steps_[index_].time;
    // A step without a positive time lasts one frame.
    if (time <= 0 ? !renderNow_ : now - stepStart_ >= uint32_t(time)) {
      // Wraps to step 0 after the last. At most one step is advanced per pass, even when several
      // steps' times have gone by.
      index_ = (index_ + 1) % steps_.size();
      BeginStep(now);
    }
  }
  const LightEffectStep& step = steps_[index_];
  const uint32_t interval = CustomStepIntervalTicks(step.mode, step.speed);
  counter_ = std::min(counter_ + elapsedTicks, kCounterLimit);
  if (!renderNow_ && counter_ < interval) return false;
  // Every interval that passed is one frame: a pass that comes late renders
  // the frames it missed, so the animation keeps its speed.
  uint32_t frames = renderNow_ ? 1 : counter_ / interval;
  // Example: interval 13 with counter 30 gives 2 frames and carries 4 ticks. Because counter_
  // saturates at 255, one pass renders at most 255 / interval frames (19 at 13 ticks).
  counter_ = renderNow_ ? 0 : counter_ % interval;
  renderNow_ = false;
  while (frames-- > 0) Render(step, now, leds, count);
  return true;
}

// 0 means the next Pass has work now: before the first step, after a step change or
// RenderOnNextPass. A step without a positive time always returns 0 because it ends after one
// frame.
uint32_t CustomEffectPlayer::TicksUntilDue() const {
  if (steps_.empty()) return kNever;
  if (!started_ || renderNow_) return 0;
  const LightEffectStep& step = steps_[index_];
  const uint32_t interval = CustomStepIntervalTicks(step.mode, step.speed);
  uint32_t due = interval > counter_ ? interval - counter_ : 0;
  if (step.time <= 0) return 0;
  const uint32_t spent = clock_() - stepStart_;
  const uint32_t left = uint32_t(step.time) > spent ? uint32_t(step.time) - spent : 0;
  // The step's remaining milliseconds round up to whole ticks: 25 ms left at 2 ms per tick gives
  // 13. The smaller of that and the frame wait wins.
  return std::min(due, (left + tickMs_ - 1) / tickMs_);
}

void CustomEffectPlayer::Render(const LightEffectStep& step, uint32_t now, uint32_t* leds, int count) {
  const uint8_t level = BrightnessValue(step.brightness);
  const auto colour = [&](uint8_t alpha) { return PackLed(step.red, step.green, step.blue, alpha); };
  switch (step.mode) {
    case 0: {  // breathing
      phase_ = BaseEffects::NextStep(phase_, kCurveSize, step.direction);
      if (phase_ == 0 && step.multicolour) hue_ = NextHue(hue_, 16);
      // The right shift scales the curve entry by level/256: a curve value 200 at level 128 gives
      // alpha 100.
      const uint8_t alpha = static_cast<uint8_t>(kBreathCurve[phase_] * level >> 8);
      const Rgb c = kColourWheel[hue_];
      Fill(leds, count, step.multicolour ? PackLed(c.r, c.g, c.b, alpha) : colour(alpha));
      break;
    }
    case 2: {  // blinking
      if (BlinkToggleDue(now, lastToggle_, step.speed)) {
        blinkOn_ = !blinkOn_;
        // The hue changes only as the LEDs turn on, so each lit period keeps one colour.
        if (blinkOn_ && step.multicolour) hue_ = NextHue(hue_, 16);
      }
      const Rgb c = kColourWheel[hue_];
      Fill(leds, count, !blinkOn_ ? 0 : step.multicolour ? PackLed(c.r, c.g, c.b, level) : colour(level));
      break;
    }
    case 4: {  // gradient across the LEDs
      // The phase wraps at the size of the table it indexes, so phase_ stays a valid index for
      // either branch.
      const int limit = step.multicolour ? kWheelSize - 1 : kWaveSize;
      phase_ = BaseEffects::NextStep(phase_, limit, step.direction);
      for (int i = 0; i < count; ++i) {
        if (step.multicolour) {
          // Neighbouring LEDs sit 12 wheel entries apart: with phase 5, LED 2 takes entry 29,
          // taken modulo kWheelSize - 1.
          const Rgb c = kColourWheel[(phase_ + 12 * i) % (kWheelSize - 1)];
          leds[i] = PackLed(c.r, c.g, c.b, level);
        } else {
          leds[i] = colour(static_cast<uint8_t>(level * kWaveCurve[(phase_ + i) % kWaveSize] >> 8));
        }
      }
      break;
    }
    case 5: {  // whole-device hue cycle
      phase_ = BaseEffects::NextStep(phase_, kWheelSize - 1, step.direction);
      const Rgb c = kColourWheel[phase_];
      Fill(leds, count, PackLed(c.r, c.g, c.b, level));
      break;
    }
    default:  // 1 static, and modes without a renderer of their own
      Fill(leds, count, colour(level));
      break;
  }
}

// ---- per-LED light list

LightListPainter::LightListPainter(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyTickMs)) {}

// Zeroes counter, phase, hue, blink state and last toggle of every slot, including slots beyond
// the current list.
void LightListPainter::Reset() {
  state_.fill(LedState{});
}

void LightListPainter::Paint(const std::vector<LightRecord>& list, uint32_t elapsedTicks, uint32_t* leds,
                             int count) {
  // Paints only entries that have both a record and an LED, never more than the state array holds;
  // LEDs past that keep the effect's frame.
  const int n = std::min({static_cast<int>(list.size()), count, kMaxLedCount});
  // The clock is read lazily, at most once per pass and only if some LED blinks, so all blinking
  // LEDs share one reading.
  uint32_t now = 0;
  bool haveNow = false;
  for (int i = 0; i < n; ++i) {
    const LightRecord& r = list[i];
    // An invalid record leaves its LED as the effect drew it, and its state stops counting ticks.
    if (!r.valid) continue;
    LedState& s = state_[i];
    const uint8_t level = BrightnessValue(r.brightness);
    s.counter = std::min(s.counter + elapsedTicks, kCounterLimit);
    // Phase steps due since the last pass (a late pass takes every one).
    const uint32_t steps = s.counter / SpeedValue(r.speed);
    s.counter %= SpeedValue(r.speed);
    switch (r.mode) {
      case 0: {
        for (uint32_t n = 0; n < steps; ++n) {
          s.phase = BaseEffects::NextStep(s.phase, kCurveSize, r.direction);
          if (s.phase == 0 && r.multicolour) s.hue = NextHue(s.hue, 16);
        }
        const uint8_t alpha = static_cast<uint8_t>(kBreathCurve[s.phase % kCurveSize] * level >> 8);
        const Rgb c = kColourWheel[s.hue];
        leds[i] = r.multicolour ? PackLed(c.r, c.g, c.b, alpha) : PackLed(r.red, r.green, r.blue, alpha);
        break;
      }
      case 1:
        leds[i] = PackLed(r.red, r.green, r.blue, level);
        break;
      case 2: {
        if (!haveNow) {
          now = clock_();
          haveNow = true;
        }
        // Blinking toggles by the clock, not by due steps, so its period is in milliseconds.
        if (BlinkToggleDue(now, s.lastToggle, r.speed)) s.blinkOn = !s.blinkOn;
        leds[i] = s.blinkOn ? PackLed(r.red, r.green, r.blue, level) : 0;
        break;
      }
      case 3: {
        // Mode 3 advances its hue one wheel entry per due step.
        for (uint32_t n = 0; n < steps; ++n)
          s.hue = BaseEffects::NextStep(s.hue, kWheelSize - 1, r.direction);
        const Rgb c = kColourWheel[s.hue];
        leds[i] = PackLed(c.r, c.g, c.b, level);
        break;
      }
      case 4:
        leds[i] = 0;
        break;
      default:
        break;  // the effect's frame stays
    }
  }
}

}  // namespace korvath
