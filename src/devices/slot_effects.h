#pragma once
// The wave and the bar pulse over a device's LED slots, for the previews
// that run them: the mouse over its seven LED groups, the pad and the
// headset over single LEDs or LED pairs. A slot is one or more LEDs that
// always show the same value; the preview fills them through a callback.
//
//   wave   each frame the step counter moves one entry in the record's
//          direction; slot s shows colour wheel entry step + 1 + 7 s
//          (multicolour) or the record's colour at
//          level x wave[(step + 1 + 7 s) mod 96] / 256
//   pulse  a ring of peaks rotates over the slots (a peak in places
//          0..slots-1 lights that slot's bar to 255), every frame or every
//          second frame; each bar falls by the audio decay step of the
//          effect's style; while the bar of the slot a travelling peak
//          reaches first (slot 0 while the ring rotates right, direction
//          set, else the last slot) still glows, every slot keeps its
//          colour, else it takes the record's colour or, in multicolour,
//          the wheel 12 entries further per slot; intensity level x bar / 256
//
// Plain C++, owned by one preview thread.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/lighting_engine.h"

namespace korvath {

// Fills slot `slot` with LED value `value`.
using SlotFill = std::function<void(int slot, uint32_t value)>;

// level x value / 256.
uint8_t LevelTimes(uint8_t level, int value);
// Colour wheel entry `index` (any integer, taken modulo the 192 hues) at `alpha`.
uint32_t WheelColour(int index, uint8_t alpha);

// One wave frame over `slotCount` slots; advances `step`.
void SlotWaveFrame(uint8_t& step, const EngineLight& light, int slotCount, const SlotFill& fill);

class SlotPulse {
 public:
  static constexpr int kMaxSlots = 32;
  // `slots` slots (1..kMaxSlots), a ring of `peaks` places (at least
  // `slots`), a peak and a rotation every `peakEvery` frames, the decay
  // style of the effect.
  SlotPulse(int slots, int peaks, int peakEvery, int style);

  // Dark bars and one peak at the entry end; the colours from `light` at `step`.
  void Start(const EngineLight& light, uint8_t step);
  // One frame; advances `step` (the hue counter).
  void Frame(const EngineLight& light, uint8_t& step, const SlotFill& fill);

  int Slots() const { return slots_; }
  uint8_t Bar(int slot) const { return slot >= 0 && slot < slots_ ? bars_[static_cast<size_t>(slot)] : 0; }

 private:
  int EntrySlot(int direction) const { return direction ? 0 : slots_ - 1; }
  uint32_t Colour(const EngineLight& light, uint8_t step, int slot) const;

  const int slots_;
  const int peakEvery_;
  const int style_;
  int frame_ = 0;
  std::vector<uint8_t> ring_;
  std::array<uint8_t, kMaxSlots> bars_{};
  std::array<uint32_t, kMaxSlots> colours_{};  // alpha 0
};

}  // namespace korvath
