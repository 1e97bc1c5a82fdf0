/*
 * Renders the lighting preview of the keyboard's 170 keys into frame_, one packed LED value per
 * key. Setters fill a shared Inputs record through inbox_, and Hand wakes the renderer whenever an
 * edit reports a change. Each pass, Drain copies the pending inputs into the render-side state and
 * resets the key state when an effect is started, then Render picks the frame function for the
 * effect. The per-key arrays (intensity_, reactive_, hue_, bar_) and the ripple masks carry over
 * from frame to frame. Only ClearKeyState and PrepareStartState reset them, and they run when
 * StartEffect asks for it.
 */
#include "devices/keyboard/keyboard_preview.h"

#include <algorithm>

#include "devices/device_core.h"

namespace korvath {

using namespace lighting;
using namespace keyboard;

namespace {

constexpr int kHueSteps = kWheelSize - 1;  // hues 0..191; entry 192 repeats 0
// Ticks between frames per speed level: level 0 waits 20 ticks, level 4 only 2.
constexpr std::array<uint8_t, kLevelCount> kFrameIntervalTicks = {20, 12, 8, 5, 2};
// Random drops per FrameRain frame; a key picked twice in one frame makes fewer distinct drops.
constexpr int kRainDropsPerFrame = 6;
constexpr uint8_t kTraceBar = 254;
constexpr uint8_t kTrailBar = 128;  // a ripple front one frame behind
// Cap on key events waiting for Drain; QueueKey drops the oldest to stay under it.
constexpr size_t kMaxPendingKeys = 64;
// One bit per matrix row 0-5, so 63 lights a whole column.
constexpr int kAllRows = (1 << kMatrixRows) - 1;

uint32_t WheelLed(int index, uint8_t alpha) {
  // Wraps any index, negative ones too, into 0-191: -1 gives 191 and 200 gives 8.
  const Rgb c = kColourWheel[((index % kHueSteps) + kHueSteps) % kHueSteps];
  return PackLed(c.r, c.g, c.b, alpha);
}

uint8_t Scale(uint8_t level, int value) {
  // level x value / 256: level 255 at value 128 gives 127.
  return static_cast<uint8_t>(level * value >> 8);
}

}  // namespace

uint32_t KeyboardPreview::FrameIntervalTicks(int effect, int speed) {
  const int s = std::clamp(speed, 0, kLevelCount - 1);
  // Custom effects return 0, checked before the fixed pacing of 29 and 30.
  if (IsCustomEffect(effect)) return 0;
  if (effect == 29) return 2;
  if (effect == 30) return s == 0 ? 2 : 1;
  return kFrameIntervalTicks[s];
}

bool KeyboardPreview::IsStillEffect(int effect) {
  // These four are the effects whose frames do not move on their own: fixed colour (17), the
  // per-key colours (20, 30) and effect 28, which Render draws dark.
  return effect == 17 || effect == 20 || effect == 28 || effect == 30;
}

// Maps the second effect selector to a wheel entry for FrameFixedColour; selector 0 and any
// unlisted value give entry 174.
int KeyboardPreview::FixedColourEntry(int secondSelector) {
  switch (secondSelector) {
    case 1:
      return 25;
    case 2:
      return 70;
    case 3:
      return 95;
    default:
      return 174;
  }
}

KeyboardPreview::KeyboardPreview(DeviceCore& core, Options options)
    : DevicePreview(core, std::move(options.clock), kKeyCount, options.joinTimeout),
      random_(options.randomSeed) {
  // The first pass takes the (default) setting and renders at once.
  inbox_.Edit([](Inputs&) { return true; });
}

KeyboardPreview::~KeyboardPreview() {
  Stop();  // the thread runs this preview's functions
}

// ---- inputs

template <typename Fn>
void KeyboardPreview::Hand(Fn&& edit) {
  // An edit that returns false, such as handing SetSetting an unchanged setting, does not wake the
  // renderer.
  if (inbox_.Edit(std::forward<Fn>(edit))) Wake();
}

namespace {

// A burst of keys faster than the frames keeps the newest.
void QueueKey(std::vector<std::pair<uint8_t, bool>>& keys, int key, bool down) {
  // At 64 waiting events, the oldest is erased before the new one is appended.
  if (keys.size() >= kMaxPendingKeys) keys.erase(keys.begin());
  keys.emplace_back(static_cast<uint8_t>(key), down);
}

}  // namespace

void KeyboardPreview::SetSetting(const KeyboardPreviewSetting& setting) {
  Hand([&](Inputs& in) {
    // An unchanged setting is ignored, so it neither wakes the renderer nor forces a frame.
    if (in.setting == setting) return false;
    in.setting = setting;
    in.settingChanged = true;
    return true;
  });
}

KeyboardPreviewSetting KeyboardPreview::Setting() const {
  // Reads the latest handed setting, which Drain may not have taken yet.
  return inbox_.Peek([](const Inputs& in) { return in.setting; });
}

void KeyboardPreview::StartEffect(int effect) {
  // Unlike SetSetting, only the effect changes here, and startEffect makes Drain reset the key
  // state. Clearing the waiting keys keeps presses made under the old effect from rippling into
  // the new one.
  Hand([&](Inputs& in) {
    in.setting.effect = effect;
    in.settingChanged = true;
    in.startEffect = effect;
    in.keys.clear();
    return true;
  });
}

void KeyboardPreview::SetEffectSteps(std::vector<LightEffectStep> steps) {
  Hand([&](Inputs& in) {
    // Drain later hands the steps to player_.
    in.steps = std::move(steps);
    in.stepsChanged = true;
    return true;
  });
}

void KeyboardPreview::SetKeyColours(const std::vector<KeyColour>& perKey) {
  Hand([&](Inputs& in) {
    // Keys beyond the given colours are reset to KeyColour{}; colours past the 170th are ignored.
    in.colours.fill(KeyColour{});
    std::copy_n(perKey.begin(), std::min<size_t>(perKey.size(), kKeyCount), in.colours.begin());
    in.coloursChanged = true;
    return true;
  });
}

void KeyboardPreview::SetKeyColour(int key, uint8_t red, uint8_t green, uint8_t blue) {
  // Keys outside 0-169 are dropped before the inbox is touched.
  if (!IsKey(key)) return;
  Hand([&](Inputs& in) {
    in.colours[key] = KeyColour{red, green, blue, 255};
    in.coloursChanged = true;
    return true;
  });
}

std::vector<KeyColour> KeyboardPreview::KeyColours() const {
  return inbox_.Peek(
      [](const Inputs& in) { return std::vector<KeyColour>(in.colours.begin(), in.colours.end()); });
}

// Key events reach the frames only through Drain: a press starts a ripple and a reactive rise, a
// release starts the fade.
void KeyboardPreview::StartKeyRipple(int key, bool down) {
  if (!IsKey(key)) return;
  Hand([&](Inputs& in) {
    QueueKey(in.keys, key, down);
    return true;
  });
}

void KeyboardPreview::AudioSpectrum(const std::array<int32_t, kAudioBandCount>& levels) {
  Hand([&](Inputs& in) {
    in.levels = levels;
    in.levelsChanged = true;
    // Beats are counted only for effect 14, or effect 29 in audio mode 2, judged by the latest
    // handed setting.
    const bool beats = (in.setting.effect == 29 && in.setting.audioMode == 2) || in.setting.effect == 14;
    if (beats) {
      int64_t sum = 0;
      for (int32_t l : levels) sum += std::max<int32_t>(l, 0);  // a negative level is silence
      // The average of each spectrum is summed across calls, so quiet input needs more calls to
      // reach the threshold. Once it is reached, the sum restarts at 0 and a press of
      // kAudioBeatKey is queued; Drain turns that press into a ripple.
      in.beatSum += sum / kAudioBandCount;
      if (in.beatSum >= kAudioBeatThreshold) {
        in.beatSum = 0;
        QueueKey(in.keys, kAudioBeatKey, true);
      }
    }
    return true;
  });
}

void KeyboardPreview::AudioParameters(const std::array<int32_t, kAudioParameterCount>& params) {
  Hand([&](Inputs& in) {
    // FrameAudio reads only params_[0], as the gain.
    in.params = params;
    in.paramsChanged = true;
    return true;
  });
}

// ---- the pass

bool KeyboardPreview::Drain() {
  // The waiting keys are swapped out inside TakeWith and handled after it, so the inbox is left
  // empty.
  std::vector<std::pair<uint8_t, bool>> keys;
  bool due = false;
  int start = -1;
  inbox_.TakeWith([&](Inputs& in) {
    if (std::exchange(in.settingChanged, false)) {
      setting_ = in.setting;
      due = true;  // a changed setting shows at once
    }
    // Read on every pass and reset to -1, so a start is acted on once.
    start = std::exchange(in.startEffect, -1);
    if (std::exchange(in.stepsChanged, false)) {
      player_.SetSteps(std::move(in.steps));
      // Clearing leaves the moved-from vector empty for the next SetEffectSteps.
      in.steps.clear();
    }
    if (std::exchange(in.coloursChanged, false)) {
      colours_ = in.colours;
      // setting_ is already updated at this point, so new colours force a frame only when the
      // effect that will render is 20 or 30.
      due |= setting_.effect == 20 || setting_.effect == 30;
    }
    keys.swap(in.keys);
    if (std::exchange(in.levelsChanged, false)) levels_ = in.levels;
    if (std::exchange(in.paramsChanged, false)) params_ = in.params;
  });
  // Set on every pass, so the base effects used by Render (Spectrum, BreathCycle, Blink and the
  // rest) always follow setting_.
  base_.SetLight(EngineLight{setting_.effect, setting_.brightness, setting_.speed, setting_.direction,
                             setting_.multicolour, setting_.red, setting_.green, setting_.blue});
  if (start >= 0) {
    // Clearing must come first, or it would wipe the seeds PrepareStartState lays down.
    ClearKeyState();
    PrepareStartState(start);
    due = true;
  }
  // Events are applied in arrival order. A press lights the key's row in its column's ripple masks
  // and starts a rise with a fresh random hue.
  for (const auto& [key, down] : keys) {
    if (down) {
      RippleAt(key);
      reactive_[key] = 1;
      hue_[key] = RandomHue();
    } else if (reactive_[key] == 1) {
      reactive_[key] = 2;
    }
  }
  return due;
}

void KeyboardPreview::ClearKeyState() {
  intensity_.fill(0);
  reactive_.fill(0);
  hue_.fill(0);
  bar_.fill(0);
  for (auto& m : masks_) m.fill(0);
  // step_ and tracePos_ are zeroed with the arrays, so each wave and the trace pointer start from
  // position 0.
  step_ = 0;
  tracePos_ = 0;
  StartOver();
}

void KeyboardPreview::PrepareStartState(int effect) {
  switch (effect) {
    case 13:
      // Effect 13 starts with a full column 10 of ripple fronts and effect 16 with column 2;
      // FrameRippleBars reseeds the same columns.
      SeedRipple(10);
      return;
    case 15:
      // Pulse phases seeded from the key matrix: 8 entries per column, 16 per row.
      for (int c = 0; c < kMatrixColumns; ++c)
        for (int r = 0; r < kMatrixRows; ++r)
          if (IsKey(kKeyMatrix[c][r]))
            intensity_[kKeyMatrix[c][r]] = static_cast<uint8_t>((8 * c + 16 * r) % kCurveSize);
      return;
    case 16:
      SeedRipple(2);
      return;
    case 22:
      // Diagonal seed over the 23 x 7 matrix: hue 8 and phase 6 entries per diagonal.
      for (int c = 0; c < kMatrixColumns; ++c)
        for (int r = 0; r < kMatrix7Rows; ++r) {
          const int key = kKeyMatrix7[c][r];
          if (!IsKey(key)) continue;
          hue_[key] = static_cast<uint8_t>(8 * (c + r) % kHueSteps);
          // The key at column 4, row 1 gets hue 40 and phase 30; keys on one diagonal share both.
          intensity_[key] = static_cast<uint8_t>(6 * (c + r) % kCurveSize);
        }
      return;
    default: {
      // The sweep hue ramp: each key 33 wheel entries further than the one before it in sweep order.
      int n = 0;
      for (uint8_t key : kSweepOrder) {
        if (!IsKey(key)) continue;
        // Position n in the sweep's real keys gets hue 33n mod 192, so n = 6 gives 198 - 192 = 6.
        // Every effect without a case here starts from this ramp.
        hue_[key] = static_cast<uint8_t>(33 * n % kHueSteps);
        ++n;
      }
      return;
    }
  }
}

void KeyboardPreview::Render() {
  // Each case draws one frame from the current setting_ and the per-key state.
  switch (setting_.effect) {
    case 1:
      FrameColumnWave(true);
      break;
    case 2:
      FrameColumnWave(setting_.multicolour != 0);
      break;
    case 3:
      FrameSweep();
      break;
    case 4:
      FillAll(base_.Spectrum());
      break;
    case 5:
      FillAll(base_.BreathCycle());
      break;
    case 6:
      FrameMatrixBreath();
      break;
    case 7:
    case 25:
      FrameReactive();
      break;
    case 8:
      FrameRippleBars(8, true, false);
      break;
    case 9:
      FrameRippleBars(9, false, false);
      break;
    case 10:
      FrameRain();
      break;
    case 11:
      FrameHueCycle();
      break;
    case 12:
      FrameRowWave();
      break;
    case 13:
      FrameRippleBars(13, false, true);
      break;
    case 14:
      FrameRippleBars(14, false, false);
      break;
    case 15:
      FramePulse(2);
      break;
    case 16:
      FrameRippleBars(16, false, true);
      break;
    case 17:
      FrameFixedColour();
      break;
    case 18:
      FrameRings();
      break;
    case 20:
    case 30:
      FrameKeyColours();
      break;
    case 21:
      FrameTrace();
      break;
    case 22:
      FramePulse(1);
      break;
    case 23:
      FillAll(base_.Blink());
      break;
    case 24:
      FramePattern52();
      break;
    case 26:
      FillAll(base_.BreathFixed());
      break;
    case 27:
      FillAll(base_.BlinkFixed());
      break;
    case 29:
      FrameAudio();
      break;
    default:
      // Effects with no case, such as 0, 19 and 28, light no key.
      FillAll(0);
      break;  // 28 off, and anything unknown
  }
}

// ---- helpers

uint8_t KeyboardPreview::Level() const {
  // Converts the brightness level into the alpha every frame function scales by.
  return BrightnessValue(setting_.brightness);
}

uint8_t KeyboardPreview::RandomHue() {
  // A hue in 0-191, drawn from the seeded generator.
  return static_cast<uint8_t>(random_() % kHueSteps);
}

uint32_t KeyboardPreview::KeyColourAt(int key, uint8_t alpha) const {
  // Multicolour uses the key's own hue_; otherwise every key takes the fixed red, green and blue.
  if (setting_.multicolour) return WheelLed(hue_[key], alpha);
  return PackLed(setting_.red, setting_.green, setting_.blue, alpha);
}

void KeyboardPreview::FillAll(uint32_t value) {
  std::fill_n(frame_, kKeyCount, value);
}

void KeyboardPreview::DecayBars(int style) {
  // Each bar loses the decay amount for its style and stops at 0.
  for (auto& bar : bar_)
    bar = static_cast<uint8_t>(std::max(0, bar - LightingEngine::AudioDecayAmount(bar, style)));
}

void KeyboardPreview::SeedRipple(int column) {
  // Sets all four masks of the column (both fronts and both trails) to every row.
  for (auto& m : masks_[column]) m = kAllRows;
}

void KeyboardPreview::RippleAt(int key) {
  MatrixPlace place;
  // Keys with no place in the matrix start no ripple.
  if (!FindInMatrix(key, place)) return;
  for (auto& m : masks_[place.column]) m |= static_cast<uint8_t>(1 << place.row);
}

void KeyboardPreview::RippleStep() {
  // Fronts move one column per frame, to the left and to the right, and
  // leave the board at its edges; the trails are the fronts of the frame before.
  std::array<std::array<uint8_t, 4>, kMatrixColumns> next{};
  for (int c = 0; c < kMatrixColumns; ++c) {
    next[c][0] = c + 1 < kMatrixColumns ? masks_[c + 1][0] : 0;
    next[c][1] = c > 0 ? masks_[c - 1][1] : 0;
    next[c][2] = masks_[c][0];
    next[c][3] = masks_[c][1];
  }
  masks_ = next;
}

// ---- frames

void KeyboardPreview::FrameColumnWave(bool multicolour) {
  // Only matrix keys are drawn, and the matrix has 138 places for 170 keys, so at least 32 keys
  // stay dark.
  FillAll(0);
  // NextStep moves step_ one place in the set direction, wrapping over 192 hues or the wave curve.
  step_ = BaseEffects::NextStep(step_, multicolour ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int c = 0; c < kMatrixColumns; ++c) {
    // Columns sit 7 wheel entries apart, so column 10 at step 0 shows entry 70.
    const uint32_t v = multicolour ? WheelLed(step_ + 7 * c, level)
                                   : PackLed(setting_.red, setting_.green, setting_.blue,
                                             Scale(level, kWaveCurve[(step_ + c) % kWaveSize]));
    for (uint8_t key : kKeyMatrix[c])
      if (IsKey(key)) frame_[key] = v;
  }
}

void KeyboardPreview::FrameSweep() {
  FillAll(0);
  const bool multi = setting_.multicolour != 0;
  step_ = BaseEffects::NextStep(step_, multi ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int p = 0; p < kKeyCount; ++p) {
    const int key = kSweepOrder[p];
    if (!IsKey(key)) continue;
    // Each sweep position is 5 entries further along than the one before it, on the wheel or on
    // the wave curve.
    frame_[key] = multi ? WheelLed(step_ + 5 * p, level)
                        : PackLed(setting_.red, setting_.green, setting_.blue,
                                  Scale(level, kWaveCurve[(step_ + 5 * p) % kWaveSize]));
  }
}

void KeyboardPreview::FrameMatrixBreath() {
  FillAll(0);
  step_ = BaseEffects::NextStep(step_, kCurveSize, setting_.direction);
  // One breath value is shared by every key in the matrix.
  const uint32_t v =
      PackLed(setting_.red, setting_.green, setting_.blue, Scale(Level(), kBreathCurve[step_]));
  for (const auto& column : kKeyMatrix)
    for (uint8_t key : column)
      if (IsKey(key)) frame_[key] = v;
}

void KeyboardPreview::FrameReactive() {
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    if (reactive_[k] == 1) {
      // A held key brightens 15 per frame, from 0 to 255 in 17 frames. A released key dims 5 per
      // frame, 51 frames from 255, and becomes idle at 0.
      intensity_[k] = static_cast<uint8_t>(std::min(255, intensity_[k] + 15));
    } else if (reactive_[k] == 2) {
      intensity_[k] = static_cast<uint8_t>(std::max(0, intensity_[k] - 5));
      if (intensity_[k] == 0) reactive_[k] = 0;
    }
    // Every key is drawn on every frame; keys that have never been pressed stay at intensity 0.
    frame_[k] = KeyColourAt(k, Scale(level, intensity_[k]));
  }
}

// `style` is both the effect number and the decay style. Fronts set a bar to 255 and trails keep
// it at least 128, so a ripple leaves a dimmer tail behind it.
void KeyboardPreview::FrameRippleBars(int style, bool ownHues, bool reseed) {
  RippleStep();
  for (int c = 0; c < kMatrixColumns; ++c) {
    const uint8_t fronts = masks_[c][0] | masks_[c][1];
    const uint8_t trails = masks_[c][2] | masks_[c][3];
    for (int r = 0; r < kMatrixRows; ++r) {
      const int key = kKeyMatrix[c][r];
      if (!IsKey(key)) continue;
      if (fronts >> r & 1) {
        // In effect 14, a key that has gone fully dark takes a new random hue when a front reaches
        // it again.
        if (style == 14 && bar_[key] == 0) hue_[key] = RandomHue();
        bar_[key] = 255;
      } else if (trails >> r & 1) {
        bar_[key] = std::max(bar_[key], kTrailBar);
      }
    }
  }
  DecayBars(style);
  // The check runs after the step, so a seeded ripple restarts on the first frame in which no
  // front remains.
  if (reseed) {
    // A seeded ripple starts again from its column once it has left the board.
    bool any = false;
    for (const auto& m : masks_) any |= (m[0] | m[1]) != 0;
    if (!any) SeedRipple(style == 13 ? 10 : 2);
  }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    if (ownHues) {
      // Effect 8 moves every key 7 wheel entries per frame, lit or not.
      hue_[k] = static_cast<uint8_t>((hue_[k] + 7) % kHueSteps);
      frame_[k] = WheelLed(hue_[k], Scale(level, bar_[k]));
    } else {
      frame_[k] = KeyColourAt(k, Scale(level, bar_[k]));
    }
  }
}

void KeyboardPreview::FrameRain() {
  // Decaying comes first, so this frame's new drops show at full 255.
  DecayBars(10);
  for (int i = 0; i < kRainDropsPerFrame; ++i) {
    const int key = kRainKeys[random_() % kRainKeyCount];
    bar_[key] = 255;
    hue_[key] = RandomHue();
  }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) frame_[k] = WheelLed(hue_[k], Scale(level, bar_[k]));
}

void KeyboardPreview::FrameHueCycle() {
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    // Cycles from whatever hues the effect started with, which after a start is the sweep ramp.
    hue_[k] = static_cast<uint8_t>((hue_[k] + 1) % kHueSteps);
    frame_[k] = WheelLed(hue_[k], level);
  }
}

void KeyboardPreview::FrameRowWave() {
  FillAll(0);
  const bool multi = setting_.multicolour != 0;
  step_ = BaseEffects::NextStep(step_, multi ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int r = 0; r < kMatrixRows; ++r) {
    // Rows sit 24 wheel entries, or 11 wave-curve entries, apart.
    const uint32_t v = multi ? WheelLed(step_ + 24 * r, level)
                             : PackLed(setting_.red, setting_.green, setting_.blue,
                                       Scale(level, kWaveCurve[(step_ + 11 * r) % kWaveSize]));
    for (const auto& column : kKeyMatrix)
      if (IsKey(column[r])) frame_[column[r]] = v;
  }
}

void KeyboardPreview::FramePulse(int by) {
  const uint8_t level = Level();
  for (uint8_t key : kSweepOrder) {
    if (!IsKey(key)) continue;
    // intensity_ is used here as the phase into the breath curve, moving 2 per frame for effect 15
    // and 1 for effect 22.
    const int phase = intensity_[key] + by;
    if (phase >= kCurveSize) hue_[key] = RandomHue();  // a new breath, a new colour
    intensity_[key] = static_cast<uint8_t>(phase % kCurveSize);
    frame_[key] = WheelLed(hue_[key], Scale(level, kBreathCurve[intensity_[key]]));
  }
}

void KeyboardPreview::FrameFixedColour() {
  FillAll(WheelLed(FixedColourEntry(setting_.secondSelector), Level()));
}

void KeyboardPreview::FrameRings() {
  FillAll(0);
  // Ring i shows step_ + 7(i + 1), so ring 0 at step 0 shows entry 7; keys outside the rings stay
  // dark.
  step_ = BaseEffects::NextStep(step_, kHueSteps, setting_.direction);
  const uint8_t level = Level();
  for (int i = 0; i < kRingCount; ++i)
    for (uint8_t key : kRings[i])
      if (IsKey(key)) frame_[key] = WheelLed(step_ + 7 * (i + 1), level);
}

void KeyboardPreview::FrameKeyColours() {
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    const KeyColour& c = colours_[k];
    // Unlike Scale, alpha is divided by 255, so full brightness at alpha 255 gives 255.
    frame_[k] = PackLed(c.red, c.green, c.blue, static_cast<uint8_t>(level * c.alpha / 255));
  }
}

void KeyboardPreview::FrameTrace() {
  DecayBars(21);
  // The pointer walks the trace order's keys, wrapping at both ends.
  int keys = 0;
  while (keys < kKeyCount && IsKey(kTraceOrder[keys])) ++keys;
  if (keys > 0) {
    // A nonzero direction moves forward. Otherwise the first frame goes from position 0 to the
    // last real key.
    tracePos_ = setting_.direction ? (tracePos_ + 1) % keys : (tracePos_ + keys - 1) % keys;
    // Decay runs before this, so the new key shows at 254 while earlier ones fade.
    bar_[kTraceOrder[tracePos_]] = kTraceBar;
  }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) frame_[k] = KeyColourAt(k, Scale(level, bar_[k]));
}

void KeyboardPreview::FramePattern52() {
  step_ = BaseEffects::NextStep(step_, kPatternSteps, setting_.direction);
  for (int k = 0; k < kKeyCount; ++k) {
    // Every key fades 5 and moves 3 hues per frame. Keys on the current step are then set back to
    // full and hue 0, leaving a trail of hues behind the fronts.
    bar_[k] = static_cast<uint8_t>(std::max(0, bar_[k] - 5));
    hue_[k] = static_cast<uint8_t>((hue_[k] + 3) % kHueSteps);
  }
  for (uint8_t key : kPatternSteps52[step_])
    if (IsKey(key)) {
      bar_[key] = 255;
      hue_[key] = 0;
    }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k)
    frame_[k] = setting_.multicolour
                    ? WheelLed(hue_[k], level)
                    : PackLed(setting_.red, setting_.green, setting_.blue, Scale(level, bar_[k]));
}

void KeyboardPreview::FrameAudio() {
  // The levels as bar heights 0..255, with the gain of the audio parameters.
  const int gain = params_[0] >= 1 && params_[0] <= 400 ? params_[0] : 100;
  std::array<int, kAudioBandCount> band{};
  int sum = 0;
  for (int i = 0; i < kAudioBandCount; ++i) {
    band[i] = std::clamp(static_cast<int>(int64_t(std::max(levels_[i], 0)) * gain / 100), 0, 255);
    sum += band[i];
  }
  const int average = sum / kAudioBandCount;
  const auto lightColumn = [&](int c, int height) {
    // Rows light from the bottom (row 5) up, six rows for 255.
    const int rows = (height * kMatrixRows + 254) / 255;
    for (int r = kMatrixRows - rows; r < kMatrixRows; ++r)
      if (IsKey(kKeyMatrix[c][r])) bar_[kKeyMatrix[c][r]] = 255;
  };
  switch (std::clamp(setting_.audioMode, 0, 6)) {
    case 0:  // spectrum: one band per column
      for (int c = 0; c < kMatrixColumns; ++c) lightColumn(c, band[c]);
      break;
    case 1:  // the whole keyboard pulses with the loudness
      for (auto& bar : bar_) bar = std::max<uint8_t>(bar, static_cast<uint8_t>(average));
      break;
    case 2:  // ripples on the beat (started by the spectrum input)
      RippleStep();
      for (int c = 0; c < kMatrixColumns; ++c)
        for (int r = 0; r < kMatrixRows; ++r)
          if ((masks_[c][0] | masks_[c][1]) >> r & 1 && IsKey(kKeyMatrix[c][r])) bar_[kKeyMatrix[c][r]] = 255;
      break;
    case 3: {  // rings from the centre, as many as the loudness
      // An average of 128 gives 6, lighting rings 0-6. The average > 0 test keeps silence from
      // lighting ring 0.
      const int rings = average * kRingCount / 256;
      for (int i = 0; i <= rings && i < kRingCount; ++i)
        for (uint8_t key : kRings[i])
          if (IsKey(key) && average > 0) bar_[key] = 255;
      break;
    }
    case 4:  // rain, more drops the louder
      // At most 255 / 43 = 5 drops per frame.
      for (int i = 0; i < average / 43; ++i) {
        const int key = kRainKeys[random_() % kRainKeyCount];
        bar_[key] = 255;
        hue_[key] = RandomHue();
      }
      break;
    case 5:  // rows as level meters from the left, one band per row
      for (int r = 0; r < kMatrixRows; ++r) {
        // Row r follows band 4r; band 128 gives (2944 + 254) / 255 = 12 columns.
        const int columns = (band[r * 4] * kMatrixColumns + 254) / 255;
        for (int c = 0; c < columns; ++c)
          if (IsKey(kKeyMatrix[c][r])) bar_[kKeyMatrix[c][r]] = 255;
      }
      break;
    case 6:  // a mirrored spectrum: the low bands in the middle
      // Column 11 shows band 0, and columns 0 and 22 show band 22.
      for (int c = 0; c < kMatrixColumns; ++c) lightColumn(c, band[std::abs(c - 11) * 2]);
      break;
  }
  // The decay runs after this frame's bars are lit, so even a freshly lit key is drawn one decay
  // step below 255.
  DecayBars(29);
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    // Rain (mode 4) always draws with the per-key hues its drops picked.
    if (setting_.multicolour || setting_.audioMode == 4) {
      frame_[k] = WheelLed(hue_[k], Scale(level, bar_[k]));
    } else {
      frame_[k] = PackLed(setting_.red, setting_.green, setting_.blue, Scale(level, bar_[k]));
    }
  }
  // Hues advance after drawing, and not in rain, so each drop keeps its own colour.
  for (int k = 0; k < kKeyCount; ++k)
    if (setting_.multicolour && setting_.audioMode != 4)
      hue_[k] = static_cast<uint8_t>((hue_[k] + 1) % kHueSteps);
}

}  // namespace korvath
