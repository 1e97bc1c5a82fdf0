/*
 * Computes the slot wave and bar pulse frames from the engine light record and hands each slot's
 * LED value to the fill callback. SlotWaveFrame keeps no state but the caller's step counter.
 * SlotPulse keeps its peak ring, per-slot bars and cached colours between frames, so Start has to
 * run before the first Frame to reset them. Both advance the hue step through
 * BaseEffects::NextStep and scale intensity by the record's brightness through LevelTimes.
 */
#include "devices/slot_effects.h"

#include <algorithm>

namespace korvath {

using namespace lighting;

namespace {

constexpr int kHueCount = kWheelSize - 1;  // hues 0..191; entry 192 repeats 0
constexpr int kWaveSlotSpacing = 7;        // wheel or wave entries between neighbouring slots
constexpr int kPulseHueSpacing = 12;       // wheel entries between the pulse's slots
constexpr uint8_t kPeakLit = 255;

}  // namespace

uint8_t LevelTimes(uint8_t level, int value) {
  // For example, level 128 and value 255 give 32640 / 256 = 127. Values up to 255 keep the result
  // within a byte.
  return static_cast<uint8_t>(level * value / 256);
}

uint32_t WheelColour(int index, uint8_t alpha) {
  // The double modulo maps negative indexes into range. For example, -5 % 192 is -5, and (-5 +
  // 192) % 192 = 187, so the repeated last wheel entry is never read.
  const Rgb& c = kColourWheel[static_cast<size_t>(((index % kHueCount) + kHueCount) % kHueCount)];
  return PackLed(c.r, c.g, c.b, alpha);
}

void SlotWaveFrame(uint8_t& step, const EngineLight& light, int slotCount, const SlotFill& fill) {
  const bool multicolour = light.multicolour != 0;
  // The step wraps over the hue count in multicolour and over the wave length otherwise.
  step = BaseEffects::NextStep(step, multicolour ? kHueCount : kWaveSize, light.direction);
  const uint8_t level = BrightnessValue(light.brightness);
  for (int s = 0; s < slotCount; ++s) {
    // For example, step 10 and slot 2 give entry 10 + 1 + 14 = 25. WheelColour wraps it, or it is
    // taken modulo the wave length.
    const int entry = step + 1 + kWaveSlotSpacing * s;
    fill(s, multicolour ? WheelColour(entry, level)
                        : PackLed(light.red, light.green, light.blue,
                                  LevelTimes(level, kWaveCurve[static_cast<size_t>(entry % kWaveSize)])));
  }
}

// A ring longer than the slot count adds unseen places, which lengthens the pause between sweeps.
// Clamping peakEvery to at least 1 keeps the modulo in Frame from dividing by zero.
SlotPulse::SlotPulse(int slots, int peaks, int peakEvery, int style)
    : slots_(std::clamp(slots, 1, kMaxSlots)),
      peakEvery_(std::max(peakEvery, 1)),
      style_(style),
      ring_(static_cast<size_t>(std::max(peaks, slots_)), 0) {}

uint32_t SlotPulse::Colour(const EngineLight& light, uint8_t step, int slot) const {
  // Alpha 0 stores the colour without intensity, because Frame ORs the bar's level into the top
  // byte.
  if (light.multicolour) return WheelColour(step + kPulseHueSpacing * (slot + 1), 0);
  return PackLed(light.red, light.green, light.blue, 0);
}

void SlotPulse::Start(const EngineLight& light, uint8_t step) {
  bars_.fill(0);
  std::fill(ring_.begin(), ring_.end(), 0);
  // The one peak, at the entry end: it lights the slots one after the other
  // as it rotates, then comes round again.
  ring_[static_cast<size_t>(EntrySlot(light.direction))] = kPeakLit;
  frame_ = 0;
  for (int s = 0; s < slots_; ++s) colours_[static_cast<size_t>(s)] = Colour(light, step, s);
}

void SlotPulse::Frame(const EngineLight& light, uint8_t& step, const SlotFill& fill) {
  step = BaseEffects::NextStep(step, kHueCount, light.direction);
  // With peakEvery 2, the peaks light and the ring rotates on frames 0, 2, 4 and so on.
  if (frame_++ % peakEvery_ == 0) {
    for (int s = 0; s < slots_; ++s)
      if (ring_[static_cast<size_t>(s)] != 0) bars_[static_cast<size_t>(s)] = 255;
    // Rotating the reversed range moves every place one slot toward the end, so a peak starting at
    // slot 0 reaches slot 1, then slot 2. The other branch moves it toward slot 0.
    if (light.direction)
      std::rotate(ring_.rbegin(), ring_.rbegin() + 1, ring_.rend());
    else
      std::rotate(ring_.begin(), ring_.begin() + 1, ring_.end());
  }
  for (int s = 0; s < slots_; ++s) {
    uint8_t& bar = bars_[static_cast<size_t>(s)];
    // The clamp at 0 stops a decay step larger than the bar from wrapping the byte round.
    bar = static_cast<uint8_t>(std::max(0, bar - LightingEngine::AudioDecayAmount(bar, style_)));
  }
  // New colours are taken only once the entry slot's bar has gone dark, so a sweep keeps one set
  // of colours from start to end.
  const bool keep = bars_[static_cast<size_t>(EntrySlot(light.direction))] != 0;
  const uint8_t level = BrightnessValue(light.brightness);
  for (int s = 0; s < slots_; ++s) {
    uint32_t& colour = colours_[static_cast<size_t>(s)];
    if (!keep) colour = Colour(light, step, s);
    fill(s, colour | uint32_t(LevelTimes(level, bars_[static_cast<size_t>(s)])) << 24);
  }
}

}  // namespace korvath
