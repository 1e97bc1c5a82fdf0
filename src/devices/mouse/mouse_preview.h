#pragma once
// MousePreview: the mouse's lighting preview. Renders the mouse's current
// effect into its 15 LED values on its own thread (a DevicePreview: pacing,
// the custom sequence, the light list and the writing of the changed LED
// words are what every device's preview shares). Plain C++.
//
// Effects by index (the on-board state's effect, the light record's mode):
//   0  wave over the LED groups: colour wheel 7 entries per group, or the
//      record's colour along the 96-entry wave
//   1  colour wheel   2  breathing spectrum   3  static colour
//   4  blinking       7  breathing four colours   8  blinking four colours
//   9  off                                                (base effects)
//   5  group pulse: a pulse travels over the groups on the audio bars
//   6  reactive: a button press (companion code 0x0403) lights every LED,
//      which rises by 15 to 255 and falls back by 15 to 0
//   10 and above: the custom effect sequence (SetEffectSteps)
// Frame interval: 28, 23, 18, 13, 7 ticks of 2 ms for speed 0-4; the custom
// sequence paces itself.
//
// The 15 LEDs form 7 groups for the wave and the pulse (up to three LEDs a
// group, -1 none): {0, 13}, {1, 12}, {2, 11}, {3, 10}, {4, 9}, {5, 8},
// {6, 14, 7}.
//
// Threads: the preview thread owns the per-LED state. The UI thread's inputs
// (light record, steps, button presses) go through inboxes that the thread
// takes at the start of each pass; each input wakes the thread. RenderFrame
// and Pass run the same code on the calling thread, for tests: only while the
// thread is not running.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "devices/custom_effect_player.h"
#include "devices/lighting_engine.h"
#include "devices/preview_canvas.h"
#include "devices/preview_worker.h"
#include "devices/slot_effects.h"
#include "profiles/basic_profile.h"

namespace korvath {

class DeviceCore;

namespace mouse {
inline constexpr int kLedCount = 15;
inline constexpr int kLedGroupCount = 7;
inline constexpr int kLedsPerGroup = 3;
// MouseLedGroups: the LED indexes of each group, -1 for none.
extern const std::array<std::array<int8_t, kLedsPerGroup>, kLedGroupCount> kLedGroups;
// The audio bars of the group pulse: one per group, and the 23 peaks that
// rotate over them (a peak in places 0..6 lights the bar of its place).
inline constexpr int kPulsePeakCount = 23;
}  // namespace mouse

class MousePreview : public RecordPreview {
 public:
  static constexpr int kWaveEffect = 0;
  static constexpr int kGroupPulseEffect = 5;
  static constexpr int kReactiveEffect = 6;
  static constexpr int kFirstCustomEffect = 10;

  struct Options {
    lighting::Clock clock = lighting::SteadyTickMs;
    std::chrono::milliseconds joinTimeout{1000};
    uint32_t randomSeed = 0x221C;  // the reactive effect's hues
  };

  MousePreview(DeviceCore& core, Options options);
  explicit MousePreview(DeviceCore& core) : MousePreview(core, Options{}) {}
  // Stops the thread.
  ~MousePreview();

  // Per LED: the reactive effect's intensity and state, and its hue.
  struct LedState {
    uint8_t intensity = 0;
    uint8_t reactive = 0;  // 0 idle, 1 rising, 2 falling
    uint8_t hue = 0;       // colour wheel index 0..191
  };

  // ---- inputs (UI thread, any time): the light record's and the custom
  // steps' (RecordPreview), and
  // A button press (companion code 0x0403): in the reactive effect every
  // LED starts rising, with a new random hue. False (nothing done) in any
  // other effect.
  bool ButtonPressed();

  // For tests (while the thread is not running): an LED's reactive state.
  LedState StateOf(int led) const;

  // The frame interval at a speed, in ticks; 0 for the custom sequence.
  static uint32_t FrameIntervalTicks(int effect, int speed);
  static bool IsCustomEffect(int effect) { return effect >= kFirstCustomEffect; }

 private:
  bool Drain() override;
  bool CustomEffectNow() const override { return IsCustomEffect(setting_.mode); }
  uint32_t FrameIntervalNow() const override { return FrameIntervalTicks(setting_.mode, setting_.speed); }
  void Render() override;
  bool StillNow() const override;
  void StartFromDark() override;
  uint8_t Level() const;
  void Fill(uint32_t value);
  void GroupFill(int group, uint32_t value);

  void FrameReactive();

  std::atomic<uint64_t> presses_{0};  // button presses in the reactive effect (UI thread puts)

  // ---- the thread's own state
  uint64_t pressesSeen_ = 0;
  std::minstd_rand random_;
  uint8_t step_ = 0;  // the wave's and the pulse's step counter
  std::array<LedState, mouse::kLedCount> leds_{};
  SlotPulse pulse_{mouse::kLedGroupCount, mouse::kPulsePeakCount, 1, kGroupPulseEffect};
};

}  // namespace korvath
