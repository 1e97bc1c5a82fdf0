#pragma once
// The PC-driven lighting engine of a device: effects computed in software
// into the device's LED values, which are packed into the 512-byte frame that
// command 0x12 streams to the keyboard. The device's frame sender packs and
// sends a frame when a value changed (the change hook wakes it), never on a
// fixed tick. Plain C++; the device page owns one engine and calls it.
//
// LED values are 32-bit words, red in the low byte, then green, blue and
// alpha. The synchronised-lighting and preview threads write them while the
// UI thread packs frames, so each value is one atomic word, always written
// whole; a packed frame may mix two effect steps, which is fine.
//
// Everything else (effect state, light settings, audio bars) belongs to the
// UI thread. The effect frames' state lives in a BaseEffects object: the
// engine keeps one for the UI thread, and a preview thread keeps its own, so
// no effect state is shared between threads.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace korvath {

class LedFrameSender;

namespace lighting {

struct Rgb {
  uint8_t r, g, b;
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr int kWheelSize = 193;  // entries 0..192; 192 repeats 0
inline constexpr int kCurveSize = 128;
inline constexpr int kWaveSize = 96;      // the wave curve of the single-colour waves
inline constexpr int kLevelCount = 5;     // brightness and speed levels 0..4
inline constexpr int kFrameSize = 512;    // bytes of one LED frame
inline constexpr int kFrameLeds = 170;    // LEDs that fit the frame: 3 x 170 = 510 bytes
inline constexpr int kMaxLedCount = 256;  // more LEDs than any device has
inline constexpr int kAudioLevelCount = 170;
inline constexpr int kAudioPeakCount = 23;
inline constexpr uint32_t kBlinkUnitMs = 200;  // speed level value x 200 ms between toggles

extern const std::array<Rgb, 4> kFixedColours;
extern const std::array<Rgb, kWheelSize> kColourWheel;
extern const std::array<uint8_t, kCurveSize> kBreathCurve;
// Rises from 22 to 255 over 48 entries, then the same values in reverse.
extern const std::array<uint8_t, kWaveSize> kWaveCurve;
extern const std::array<uint8_t, kLevelCount> kBrightnessLevels;
extern const std::array<uint8_t, kLevelCount> kSpeedLevels;

// The value of a level index; indices out of 0..4 (from files or devices)
// are clamped into it.
uint8_t BrightnessValue(int index);
uint8_t SpeedValue(int index);

constexpr uint32_t PackLed(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(alpha) << 24;
}
constexpr uint8_t LedRed(uint32_t v) {
  return uint8_t(v);
}
constexpr uint8_t LedGreen(uint32_t v) {
  return uint8_t(v >> 8);
}
constexpr uint8_t LedBlue(uint32_t v) {
  return uint8_t(v >> 16);
}
constexpr uint8_t LedAlpha(uint32_t v) {
  return uint8_t(v >> 24);
}

using Frame = std::array<uint8_t, kFrameSize>;

// Milliseconds from an arbitrary start, wrapping at 2^32 like a system tick.
using Clock = std::function<uint32_t()>;
// The steady clock in milliseconds.
uint32_t SteadyTickMs();

}  // namespace lighting

// The part of a light record the engine uses.
struct EngineLight {
  int mode = 0;
  int brightness = 0;  // level index 0..4
  int speed = 0;       // level index 0..4
  int direction = 0;   // non-zero: the step counter counts up
  int multicolour = 0;
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const EngineLight&, const EngineLight&) = default;
};

// The base effects (breathing, static, colour wheel, blinking, off) with
// their own step counter, colour index and blink phase. Every LED shows the
// same value in these effects, so each frame is one LED value. Used by one
// thread at a time; each thread that renders effects owns its own.
class BaseEffects {
 public:
  explicit BaseEffects(lighting::Clock clock = lighting::SteadyTickMs);

  void SetLight(const EngineLight& light) { light_ = light; }
  const EngineLight& GetLight() const { return light_; }

  struct State {
    uint8_t step = 0;  // step counter
    uint8_t colourIndex = 0;
    uint8_t blinkPhase = 0;   // non-zero: LEDs on
    uint32_t lastToggle = 0;  // tick of the last blink toggle
  };
  const State& GetState() const { return state_; }
  void SetState(const State& state) { state_ = state; }

  // One frame of each effect: the value every LED shows.
  uint32_t BreathCycle();
  uint32_t BreathFixed();
  uint32_t Static() const;
  uint32_t Spectrum();
  uint32_t Blink();
  uint32_t BlinkFixed();

  // The base effects by kind, for a device's table of its effect indices.
  enum class Kind { kColourWheel, kBreathSpectrum, kStatic, kBlink, kBreathFour, kBlinkFour, kOff };
  // One frame of `kind`: the value every LED shows.
  uint32_t Frame(Kind kind);

  // Advances `step` by one in `direction` (non-zero: up), keeping it below
  // `limit`: up wraps from limit - 1 to 0, down from 0 to limit - 1. A step
  // left by an effect with a larger limit is brought into range first.
  static uint8_t NextStep(uint8_t step, int limit, int direction);

 private:
  // True when the blink phase flipped on this call.
  bool BlinkDue();

  lighting::Clock clock_;
  EngineLight light_;
  State state_;
};

class LightingEngine {
 public:
  explicit LightingEngine(lighting::Clock clock = lighting::SteadyTickMs);
  LightingEngine(const LightingEngine&) = delete;
  LightingEngine& operator=(const LightingEngine&) = delete;

  // The light setting the frames follow.
  void SetLight(const EngineLight& light) { effects_.SetLight(light); }
  const EngineLight& GetLight() const { return effects_.GetLight(); }

  // Called on the writing thread whenever an LED value changed (a write of
  // the value already there is no change). Set it before any thread writes
  // LED values; it runs once per changed value, so it must be cheap (the
  // device's hook only raises flags).
  void SetChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

  // LED count: 0..kMaxLedCount (clamped). Setting it clears every LED value.
  void SetLedCount(int count);
  int GetLedCount() const { return ledCount_.load(std::memory_order_acquire); }
  // Stores the value when 0 <= index < LED count; other indices are ignored.
  void SetLedValue(int index, uint32_t value);
  // The value, or 0 for an index out of range.
  uint32_t GetLedValue(int index) const;
  // Stores values[0..count) as LED values 0..count-1 (indices at or beyond
  // the LED count are ignored); the change hook runs once when any changed.
  // For a thread that renders a whole frame at once.
  void SetLedValues(const uint32_t* values, int count);
  // As SetLedValues, but only the values that differ from before[i] (the
  // caller's own last frame) are stored: a value another writer put on an
  // LED stays until the caller's frame changes there.
  void SetChangedLedValues(const uint32_t* values, const uint32_t* before, int count);

  // Effect frames: each fills every LED value.
  void FrameBreathCycle();
  void FrameBreathFixed();
  void FrameStatic();
  void FrameSpectrum();
  void FrameBlink();
  void FrameBlinkFixed();
  void FrameOff();

  // Packs the LED values into `frame` (zeroed first): for each LED index i
  // below the LED count and below 170, bytes 3i..3i+2 are red, green and blue
  // scaled by alpha (c x alpha >> 8). Returns the bytes to stream:
  // 3 x min(LED count, 170), never more than 510.
  size_t PackFrame(lighting::Frame& frame) const;

  // One lighting tick's output: shows every LED value through `show` (when
  // given) and, in cable mode, packs the frame and hands it to `sender`.
  // Through the receiver nothing is sent. Returns the bytes handed over.
  size_t PushLedFrame(bool cableMode, LedFrameSender* sender,
                      const std::function<void(int index, uint32_t value)>& show = {});

  // Engine state, for tests and for restoring an effect.
  using State = BaseEffects::State;
  const State& GetState() const { return effects_.GetState(); }
  void SetState(const State& state) { effects_.SetState(state); }

  // Audio bars of the sound-driven effects.
  uint8_t AudioLevel(int index) const;
  void SetAudioLevel(int index, uint8_t value);
  uint8_t AudioPeak(int index) const;
  void SetAudioPeak(int index, uint8_t value);
  // Lowers level byte `index` by a step that depends on its value and on
  // `style` (0, 29 or any other); never below 0. Indices out of range are ignored.
  void AudioDecayStep(int index, int style);
  // For each of peak bytes 0..8 that is non-zero, level byte i := 255.
  void AudioPeakAll();
  // Rotates the 23 peak bytes by one place: to the right when `direction`
  // is non-zero (the last becomes the first), else to the left.
  void AudioRotate(int direction);
  void ClearAudioBars();

  // The step of AudioDecayStep for a level value and style.
  static int AudioDecayAmount(uint8_t level, int style);

 private:
  void Fill(uint32_t value);

  std::function<void()> changeHook_;
  BaseEffects effects_;
  std::atomic<int> ledCount_{0};
  std::array<std::atomic<uint32_t>, lighting::kMaxLedCount> leds_{};
  std::array<uint8_t, lighting::kAudioLevelCount> audioLevels_{};
  std::array<uint8_t, lighting::kAudioPeakCount> audioPeaks_{};
};

}  // namespace korvath
