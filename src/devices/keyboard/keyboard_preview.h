#pragma once
// KeyboardPreview: the keyboard's lighting preview. Renders the keyboard's
// current effect (31 of them) key by key into the device's light values,
// indexed by logical key 0..169, on its own thread (a DevicePreview: pacing,
// the custom sequence, the light list over the frame and the writing of
// only the LED words the frame changed are what every device's preview
// shares); the page shows them. Plain C++.
//
// Effects by index (the on-board state's effect):
//   0, 19, 31+  the custom effect sequence (SetEffectSteps)
//   1  column wave (colour wheel, 7 entries per column)
//   2  column wave in the setting's colour (96-entry wave, 1 per column)
//   3  sweep (sweep order, 5 entries apart)
//   4  colour wheel            5  breathing spectrum      (base effects)
//   6  breathing of the setting's colour over the key matrix
//   7, 25  reactive (key down rises by 15 to 255, release falls by 5)
//   8, 9, 16  ripples on per-key bars with the audio decay step
//   10 rain (6 keys of the rain list per frame)   11 per-key colour cycle
//   12 row wave                 13, 14 ripples from the wave masks
//   15, 22 per-key pulse with new random hues     17 fixed colour (selector)
//   18 rings                    20, 30 per-key colours   21 trace
//   23 blinking  26 breathing four colours  27 blinking four colours  28 off
//   24 52-step pattern          29 audio lighting (seven styles)
// Frame interval: 20, 12, 8, 5, 2 ticks of 2 ms for speed 0-4; effect 29
// every 2 ticks; effect 30 every 2 ticks at speed 0, else every tick; the
// custom sequence paces itself.
//
// Threads: the preview thread owns every piece of per-key state. The UI
// thread's inputs (setting, StartEffect, steps, key colours, ripples, audio)
// go through one inbox (PreviewInbox) that the thread takes whole at the
// start of a pass; each input wakes the thread. RenderFrame and Pass run the same
// code on the calling thread, for tests: only while the thread is not running.
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "devices/custom_effect_player.h"
#include "devices/keyboard/keyboard_layouts.h"
#include "devices/lighting_engine.h"
#include "devices/preview_canvas.h"
#include "devices/preview_worker.h"
#include "profiles/basic_profile.h"
#include "profiles/keyboard_profile.h"

namespace korvath {

class DeviceCore;

struct KeyboardPreviewSetting {
  int effect = 0;
  int speed = 0;       // level index 0..4
  int brightness = 0;  // level index 0..4
  int direction = 0;
  int multicolour = 0;
  uint8_t red = 0, green = 0, blue = 0;
  int secondSelector = 0;  // effect 17's colour: 1, 2, 3 or other
  int audioMode = 0;       // effect 29's style 0..6
  friend bool operator==(const KeyboardPreviewSetting&, const KeyboardPreviewSetting&) = default;
};

inline constexpr int kAudioBandCount = 25;
inline constexpr int kAudioParameterCount = 6;
// The audio beat's running sum that starts a ripple, and the key it starts at.
inline constexpr int kAudioBeatThreshold = 71;
inline constexpr int kAudioBeatKey = 51;

class KeyboardPreview : public DevicePreview {
 public:
  struct Options {
    lighting::Clock clock = lighting::SteadyTickMs;
    std::chrono::milliseconds joinTimeout{1000};
    uint32_t randomSeed = 0x5EED;  // rain, pulses and ripples draw hues from it
  };

  KeyboardPreview(DeviceCore& core, Options options);
  explicit KeyboardPreview(DeviceCore& core) : KeyboardPreview(core, Options{}) {}
  // Stops the thread.
  ~KeyboardPreview();

  // ---- inputs (UI thread, any time)
  void SetSetting(const KeyboardPreviewSetting& setting);
  KeyboardPreviewSetting Setting() const;
  // The effect changed on the keyboard: becomes the setting's effect, clears
  // the per-key state and prepares the effect's start state.
  void StartEffect(int effect);
  // The custom effect sequence (effects 0, 19 and 31 and above).
  void SetEffectSteps(std::vector<LightEffectStep> steps);
  // Per-key colours of effects 20 and 30 (alpha: the key's intensity);
  // entries beyond 170 are ignored, missing ones are black.
  void SetKeyColours(const std::vector<KeyColour>& perKey);
  // Key `key`'s colour at full intensity; a key outside 0..169 is ignored.
  void SetKeyColour(int key, uint8_t red, uint8_t green, uint8_t blue);
  std::vector<KeyColour> KeyColours() const;
  // A key went down (down) or up. Down starts a ripple from the key's place
  // in the key matrix and lights it in the reactive effects; up lets it fade
  // there. A key outside 0..169 is ignored.
  void StartKeyRipple(int key, bool down);
  // Only in effect 29 with audio style 2 (and effect 14): the 25 levels'
  // average is added to a running sum; when it reaches 71 a ripple starts at
  // key 51 and the sum restarts. The levels also feed the audio styles.
  void AudioSpectrum(const std::array<int32_t, kAudioBandCount>& levels);
  // Stored for the audio styles: [0] the gain in percent (1-400; anything
  // else is 100); the others are kept for the styles to come.
  void AudioParameters(const std::array<int32_t, kAudioParameterCount>& params);

  // The frame interval of an effect at a speed, in ticks; 0 for the custom
  // sequence, which paces itself.
  static uint32_t FrameIntervalTicks(int effect, int speed);
  static bool IsCustomEffect(int effect) { return effect == 0 || effect == 19 || effect >= 31; }
  // Effects whose frame only changes with an input (fixed colour, per-key
  // colours, off): the thread then sleeps until an input or a replaced
  // light list wakes it.
  static bool IsStillEffect(int effect);
  // Effect 17's colour wheel entry for a second selector.
  static int FixedColourEntry(int secondSelector);

 private:
  // What the UI thread hands over, taken whole at the start of a pass.
  struct Inputs {
    KeyboardPreviewSetting setting;
    bool settingChanged = true;
    int startEffect = -1;  // -1: no start pending
    bool stepsChanged = false;
    std::vector<LightEffectStep> steps;
    std::array<KeyColour, keyboard::kKeyCount> colours{};
    bool coloursChanged = false;
    std::vector<std::pair<uint8_t, bool>> keys;  // key events, oldest first
    std::array<int32_t, kAudioBandCount> levels{};
    bool levelsChanged = false;
    std::array<int32_t, kAudioParameterCount> params{};
    bool paramsChanged = false;
    int64_t beatSum = 0;
  };
  // Changes the inbox under its lock and wakes the thread when `edit`
  // (Inputs&) returns true.
  template <typename Fn>
  void Hand(Fn&& edit);

  bool Drain() override;
  bool CustomEffectNow() const override { return IsCustomEffect(setting_.effect); }
  uint32_t FrameIntervalNow() const override { return FrameIntervalTicks(setting_.effect, setting_.speed); }
  void Render() override;
  bool StillNow() const override { return IsStillEffect(setting_.effect); }
  void ClearKeyState();
  void PrepareStartState(int effect);

  // Frames.
  void FrameColumnWave(bool multicolour);
  void FrameSweep();
  void FrameMatrixBreath();
  void FrameReactive();
  void FrameRippleBars(int style, bool ownHues, bool reseed);
  void FrameRain();
  void FrameHueCycle();
  void FrameRowWave();
  void FramePulse(int by);
  void FrameFixedColour();
  void FrameRings();
  void FrameKeyColours();
  void FrameTrace();
  void FramePattern52();
  void FrameAudio();
  void FillAll(uint32_t value);

  void RippleStep();
  void SeedRipple(int column);
  void RippleAt(int key);
  void DecayBars(int style);
  uint32_t KeyColourAt(int key, uint8_t alpha) const;  // hue or setting colour
  uint8_t Level() const;
  uint8_t RandomHue();

  PreviewInbox<Inputs> inbox_;

  // ---- the thread's own state
  KeyboardPreviewSetting setting_;
  std::minstd_rand random_;
  uint8_t step_ = 0;  // the keyboard frames' step counter
  int tracePos_ = 0;
  std::array<uint8_t, keyboard::kKeyCount> intensity_{};  // reactive intensity; pulse phase
  std::array<uint8_t, keyboard::kKeyCount> reactive_{};   // 0 idle, 1 held, 2 released
  std::array<uint8_t, keyboard::kKeyCount> hue_{};        // colour wheel index 0..191
  std::array<uint8_t, keyboard::kKeyCount> bar_{};        // per-key bar 0..255
  // Wave masks per column, one bit per row: 0 front moving left, 1 front
  // moving right, 2 and 3 the same fronts one frame behind.
  std::array<std::array<uint8_t, 4>, keyboard::kMatrixColumns> masks_{};
  std::array<KeyColour, keyboard::kKeyCount> colours_{};
  std::array<int32_t, kAudioBandCount> levels_{};
  std::array<int32_t, kAudioParameterCount> params_{};
  uint32_t* const frame_ = Leds();  // the canvas's frame, keys 0..169
};

}  // namespace korvath
