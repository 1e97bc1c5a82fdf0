#pragma once
// What every device's lighting preview shares besides the base effects:
//  - CustomEffectPlayer plays a custom effect, a list of LightEffectStep
//    (mode, brightness, speed, direction, multicolour, colour, "Time" in ms),
//    over a device's LEDs: steps in order, wrapping to the first; a step lasts
//    its time from the moment it began; within a step a frame counter paces
//    the step's renderer by the step's speed. An empty list shows all LEDs off.
//  - LightListPainter draws the per-LED light list (one LightRecord per LED,
//    records without the valid flag skipped) over a frame the effect drew.
//
// Both count time in preview ticks (kPreviewTickMs, preview_worker.h): the
// caller says how many ticks passed since its last call. Both are
// single-threaded: the preview thread owns them.
//
// Step modes: 0 breathing (128-entry breathing curve; multicolour walks the
// colour wheel by 16 at each breath), 1 static colour, 2 blinking (toggles
// every speed-level value x 200 ms), 4 gradient across the LEDs (colour wheel
// 12 entries apart per LED, or the 96-entry wave one entry apart in the
// step's colour), 5 whole-device colour wheel cycle. Other modes show the
// static colour. Render intervals by speed 0-4: 28, 23, 18, 13, 7 ticks, and
// 20, 12, 8, 5, 2 ticks for mode 5.
//
// Light-list modes per LED: 0 breathing in the LED's colour (multicolour: its
// hue), 1 static colour at the LED's brightness level, 2 blinking every
// speed-level value x 200 ms, 3 colour wheel cycle, 4 off; other modes leave
// the LED as the effect drew it.
#include <array>
#include <cstdint>
#include <vector>

#include "devices/lighting_engine.h"
#include "profiles/basic_profile.h"

namespace korvath {

// Render interval, in ticks, of a custom-effect step of `mode` at speed level `speed`.
uint32_t CustomStepIntervalTicks(int mode, int speed);

class CustomEffectPlayer {
 public:
  // `tickMs`: the length of one tick, to turn a step's time into ticks.
  explicit CustomEffectPlayer(lighting::Clock clock = lighting::SteadyTickMs, uint32_t tickMs = 2);

  // Replaces the steps and starts over at the first (rendered on the next pass).
  void SetSteps(std::vector<LightEffectStep> steps);
  const std::vector<LightEffectStep>& Steps() const { return steps_; }
  // Starts the current list over.
  void Restart();
  // The next pass renders one frame whatever the count (for a frame on demand).
  void RenderOnNextPass() { renderNow_ = true; }

  // One pass after `elapsedTicks` ticks: moves to the next step when the
  // current one's time is up and renders into leds[0..count) one frame per
  // step interval that passed (one at once after a step change). Returns
  // true when it rendered.
  bool Pass(uint32_t elapsedTicks, uint32_t* leds, int count);
  // Ticks until the next pass has something to do; kNever while the list is empty
  // (all LEDs are off and stay off).
  static constexpr uint32_t kNever = UINT32_MAX;
  uint32_t TicksUntilDue() const;

  size_t CurrentStep() const { return index_; }

 private:
  void BeginStep(uint32_t now);
  void Render(const LightEffectStep& step, uint32_t now, uint32_t* leds, int count);

  lighting::Clock clock_;
  uint32_t tickMs_;
  std::vector<LightEffectStep> steps_;
  bool started_ = false;
  size_t index_ = 0;
  uint32_t stepStart_ = 0;  // clock value when the current step began
  uint32_t counter_ = 0;    // ticks since the last render (saturates at 255)
  bool renderNow_ = true;
  uint8_t phase_ = 0;
  uint8_t hue_ = 0;
  uint8_t blinkOn_ = 0;
  uint32_t lastToggle_ = 0;
};

class LightListPainter {
 public:
  explicit LightListPainter(lighting::Clock clock = lighting::SteadyTickMs);
  // Draws `list` over leds[0..count): entry i over LED i, for i below both sizes.
  void Paint(const std::vector<LightRecord>& list, uint32_t elapsedTicks, uint32_t* leds, int count);
  // Forgets every LED's phase (a new list or effect).
  void Reset();

 private:
  struct LedState {
    uint32_t counter = 0;
    uint8_t phase = 0;
    uint8_t hue = 0;
    uint8_t blinkOn = 0;
    uint32_t lastToggle = 0;
  };
  lighting::Clock clock_;
  std::array<LedState, lighting::kMaxLedCount> state_{};
};

}  // namespace korvath
