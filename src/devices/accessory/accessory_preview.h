#pragma once
// AccessoryPreview: the lighting preview of the lit accessories (the mouse
// pad's 15 LEDs, the headset's 13), on the shared preview thread pieces
// (DevicePreview). It shows the on-board lighting state's effect:
//   0      wave over the single LEDs (slot_effects.h)
//   1      colour wheel   2  breathing spectrum   3  static colour
//   4      blinking       8  off                          (base effects)
//   6      bars over the single LEDs: a ring of 23 peaks, a peak every
//          second frame, decay style 6
//   7      the same over the LED pairs with a ring of 8 peaks, decay style 7;
//          both LEDs of a pair show the pair's value
//   5, 9+  the custom effect sequence (SetEffectSteps)
// Frame interval 28, 23, 18, 13, 7 ticks for speed 0-4.
//
// Threads: as every DevicePreview, the inputs go through inboxes the thread
// takes at the start of a pass; RenderFrame and Pass only while it is not running.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "devices/lighting_engine.h"
#include "devices/preview_canvas.h"
#include "devices/slot_effects.h"
#include "profiles/basic_profile.h"

namespace korvath {

class DeviceCore;

namespace accessory {
// Two LEDs that show one value in the pair effect.
using LedPair = std::array<int8_t, 2>;
// The pad's pairs (LED 0 belongs to none).
inline constexpr std::array<LedPair, 7> kPadLedPairs = {
    {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};
// The pairs whose both LEDs a device of `ledCount` LEDs has, in order.
std::vector<LedPair> PairsWithin(int ledCount);
}  // namespace accessory

class AccessoryPreview : public RecordPreview {
 public:
  static constexpr int kWaveEffect = 0;
  static constexpr int kBarsEffect = 6;
  static constexpr int kPairBarsEffect = 7;
  static constexpr int kOffEffect = 8;
  static constexpr int kBarPeaks = 23;
  static constexpr int kPairPeaks = 8;

  struct Options {
    lighting::Clock clock = lighting::SteadyTickMs;
    std::chrono::milliseconds joinTimeout{1000};
  };

  // `ledCount` LEDs (at most SlotPulse::kMaxSlots); the pairs of the pair effect.
  AccessoryPreview(DeviceCore& core, int ledCount, std::vector<accessory::LedPair> pairs, Options options);
  AccessoryPreview(DeviceCore& core, int ledCount, std::vector<accessory::LedPair> pairs)
      : AccessoryPreview(core, ledCount, std::move(pairs), Options{}) {}
  ~AccessoryPreview() override;

  // Inputs (RecordPreview): the on-board state's effect index, levels,
  // direction, multicolour and colour, and the custom steps.

  static bool IsCustomEffect(int effect) { return effect == 5 || effect > kOffEffect; }
  static uint32_t FrameIntervalTicks(int effect, int speed);
  int LedCount() const { return ledCount_; }
  const std::vector<accessory::LedPair>& Pairs() const { return pairs_; }

 private:
  bool Drain() override { return DrainRecord(); }
  bool CustomEffectNow() const override { return IsCustomEffect(setting_.mode); }
  uint32_t FrameIntervalNow() const override { return FrameIntervalTicks(setting_.mode, setting_.speed); }
  void Render() override;
  bool StillNow() const override;
  void StartFromDark() override;

  const int ledCount_;
  const std::vector<accessory::LedPair> pairs_;
  // ---- the thread's own state
  uint8_t step_ = 0;
  SlotPulse bars_;
  SlotPulse pairBars_;
};

}  // namespace korvath
