#include "devices/keyboard/keyboard_preview.h"

#include <algorithm>

#include "devices/device_core.h"

namespace korvath {

using namespace lighting;
using namespace keyboard;

namespace {

constexpr int kHueSteps = kWheelSize - 1;  // hues 0..191; entry 192 repeats 0
constexpr std::array<uint8_t, kLevelCount> kFrameIntervalTicks = {20, 12, 8, 5, 2};
constexpr int kRainDropsPerFrame = 6;
constexpr uint8_t kTraceBar = 254;
constexpr uint8_t kTrailBar = 128;  // a ripple front one frame behind
constexpr size_t kMaxPendingKeys = 64;
constexpr uint32_t kMaxFramesPerPass = 16;
// How often an animated light list is drawn when the effect itself never
// asks for a pass: 8 ticks, about the 60 pictures a second the page shows.
constexpr uint32_t kLightListPaceTicks = 8;
constexpr int kAllRows = (1 << kMatrixRows) - 1;

uint32_t WheelLed(int index, uint8_t alpha) {
  const Rgb c = kColourWheel[((index % kHueSteps) + kHueSteps) % kHueSteps];
  return PackLed(c.r, c.g, c.b, alpha);
}

uint8_t Scale(uint8_t level, int value) {
  return static_cast<uint8_t>(level * value >> 8);
}

}  // namespace

uint32_t KeyboardPreview::FrameIntervalTicks(int effect, int speed) {
  const int s = std::clamp(speed, 0, kLevelCount - 1);
  if (IsCustomEffect(effect)) return 0;
  if (effect == 29) return 2;
  if (effect == 30) return s == 0 ? 2 : 1;
  return kFrameIntervalTicks[s];
}

bool KeyboardPreview::IsStillEffect(int effect) {
  return effect == 17 || effect == 20 || effect == 28 || effect == 30;
}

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
    : core_(core),
      clock_(options.clock ? options.clock : Clock(SteadyTickMs)),
      base_(clock_),
      player_(clock_, kPreviewTickMs),
      painter_(clock_),
      random_(options.randomSeed),
      worker_([this](uint32_t elapsed) { return Pass(elapsed); },
              PreviewWorker::Options{clock_, options.joinTimeout}) {
  // A replaced light list wakes a preview asleep on a still frame.
  core_.SetLightListObserver([this] { worker_.Wake(); });
}

KeyboardPreview::~KeyboardPreview() {
  core_.SetLightListObserver(nullptr);
  worker_.Stop();
}

// ---- inputs

void KeyboardPreview::Notify() {
  worker_.Wake();
}

void KeyboardPreview::SetSetting(const KeyboardPreviewSetting& setting) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    if (inSetting_ == setting) return;
    inSetting_ = setting;
    settingChanged_ = true;
  }
  Notify();
}

KeyboardPreviewSetting KeyboardPreview::Setting() const {
  std::lock_guard<std::mutex> hold(inboxLock_);
  return inSetting_;
}

void KeyboardPreview::StartEffect(int effect) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inSetting_.effect = effect;
    settingChanged_ = true;
    startEffect_ = effect;
    inKeys_.clear();
  }
  Notify();
}

void KeyboardPreview::SetEffectSteps(std::vector<LightEffectStep> steps) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inSteps_ = std::move(steps);
    stepsChanged_ = true;
  }
  Notify();
}

void KeyboardPreview::SetKeyColours(const std::vector<KeyColour>& perKey) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inColours_.fill(KeyColour{});
    std::copy_n(perKey.begin(), std::min<size_t>(perKey.size(), kKeyCount), inColours_.begin());
    coloursChanged_ = true;
  }
  Notify();
}

void KeyboardPreview::SetKeyColour(int key, uint8_t red, uint8_t green, uint8_t blue) {
  if (!IsKey(key)) return;
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inColours_[key] = KeyColour{red, green, blue, 255};
    coloursChanged_ = true;
  }
  Notify();
}

std::vector<KeyColour> KeyboardPreview::KeyColours() const {
  std::lock_guard<std::mutex> hold(inboxLock_);
  return {inColours_.begin(), inColours_.end()};
}

void KeyboardPreview::StartKeyRipple(int key, bool down) {
  if (!IsKey(key)) return;
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    // A burst of keys faster than the frames keeps the newest.
    if (inKeys_.size() >= kMaxPendingKeys) inKeys_.erase(inKeys_.begin());
    inKeys_.emplace_back(static_cast<uint8_t>(key), down);
  }
  Notify();
}

void KeyboardPreview::AudioSpectrum(const std::array<int32_t, kAudioBandCount>& levels) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inLevels_ = levels;
    levelsChanged_ = true;
    const bool beats = (inSetting_.effect == 29 && inSetting_.audioMode == 2) || inSetting_.effect == 14;
    if (beats) {
      int64_t sum = 0;
      for (int32_t l : levels) sum += std::max<int32_t>(l, 0);  // a negative level is silence
      beatSum_ += sum / kAudioBandCount;
      if (beatSum_ >= kAudioBeatThreshold) {
        beatSum_ = 0;
        if (inKeys_.size() >= kMaxPendingKeys) inKeys_.erase(inKeys_.begin());
        inKeys_.emplace_back(static_cast<uint8_t>(kAudioBeatKey), true);
      }
    }
  }
  Notify();
}

void KeyboardPreview::AudioParameters(const std::array<int32_t, kAudioParameterCount>& params) {
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    inParams_ = params;
    paramsChanged_ = true;
  }
  Notify();
}

void KeyboardPreview::SetPaused(bool paused) {
  worker_.SetPaused(paused);
}
void KeyboardPreview::SetConnected(bool connected) {
  worker_.SetConnected(connected);
}

bool KeyboardPreview::Start() {
  return worker_.Start();
}
bool KeyboardPreview::Stop() {
  return worker_.Stop();
}

// ---- the pass

bool KeyboardPreview::Drain() {
  std::vector<std::pair<uint8_t, bool>> keys;
  bool due = false;
  int start = -1;
  {
    std::lock_guard<std::mutex> hold(inboxLock_);
    if (settingChanged_) {
      // A changed setting shows at once.
      setting_ = inSetting_;
      settingChanged_ = false;
      due = true;
    }
    start = startEffect_;
    startEffect_ = -1;
    if (stepsChanged_) {
      player_.SetSteps(std::move(inSteps_));
      inSteps_.clear();
      stepsChanged_ = false;
    }
    if (coloursChanged_) {
      colours_ = inColours_;
      coloursChanged_ = false;
      due |= setting_.effect == 20 || setting_.effect == 30;
    }
    keys.swap(inKeys_);
    if (levelsChanged_) {
      levels_ = inLevels_;
      levelsChanged_ = false;
    }
    if (paramsChanged_) {
      params_ = inParams_;
      paramsChanged_ = false;
    }
  }
  base_.SetLight(EngineLight{setting_.effect, setting_.brightness, setting_.speed, setting_.direction,
                             setting_.multicolour, setting_.red, setting_.green, setting_.blue});
  if (start >= 0) {
    ClearKeyState();
    PrepareStartState(start);
    due = true;
  }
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
  step_ = 0;
  tracePos_ = 0;
  tickCount_ = 0;
  base_.SetState({});
  player_.Restart();
  painter_.Reset();
}

void KeyboardPreview::PrepareStartState(int effect) {
  switch (effect) {
    case 13:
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
          intensity_[key] = static_cast<uint8_t>(6 * (c + r) % kCurveSize);
        }
      return;
    default: {
      // The sweep hue ramp: each key 33 wheel entries further than the one before it in sweep order.
      int n = 0;
      for (uint8_t key : kSweepOrder) {
        if (!IsKey(key)) continue;
        hue_[key] = static_cast<uint8_t>(33 * n % kHueSteps);
        ++n;
      }
      return;
    }
  }
}

uint32_t KeyboardPreview::Pass(uint32_t elapsedTicks) {
  const bool due = Drain();
  uint32_t next;
  if (IsCustomEffect(setting_.effect)) {
    if (due) player_.Restart();
    if (player_.Pass(elapsedTicks, frame_.data(), kKeyCount)) frames_.fetch_add(1, std::memory_order_relaxed);
    next = player_.TicksUntilDue();
  } else {
    const uint32_t interval = FrameIntervalTicks(setting_.effect, setting_.speed);
    // Every interval that passed is one frame: the thread wakes at most
    // about 60 times a second and renders the frames due since its last
    // pass, so the animation keeps its speed; only the last is published.
    // After a long gap (paused) the count is capped.
    tickCount_ = std::min(tickCount_ + elapsedTicks, kMaxFramesPerPass * interval);
    uint32_t frames = tickCount_ / interval;
    tickCount_ %= interval;
    if (due && frames == 0) frames = 1;
    while (frames-- > 0) Render();
    next = interval - tickCount_;
  }
  Publish(elapsedTicks);
  // A frame that cannot change (a fixed effect, or an empty custom list)
  // under a light list that does not animate needs no pass until an input
  // or a replaced light list (the device core's observer) wakes the thread.
  const bool still =
      IsCustomEffect(setting_.effect) ? next == CustomEffectPlayer::kNever : IsStillEffect(setting_.effect);
  if (still && !lightListAnimates_) return PreviewWorker::kIdle;
  // An empty custom list under an animated light list: the list's own pace.
  if (next == CustomEffectPlayer::kNever) return kLightListPaceTicks;
  return next;
}

void KeyboardPreview::RenderFrame() {
  Drain();
  if (IsCustomEffect(setting_.effect)) {
    player_.RenderOnNextPass();
    if (player_.Pass(0, frame_.data(), kKeyCount)) frames_.fetch_add(1, std::memory_order_relaxed);
  } else {
    tickCount_ = 0;
    Render();
  }
  Publish(0);
}

void KeyboardPreview::Publish(uint32_t elapsedTicks) {
  // The light list is copied only when it changed (the generation is read
  // before the copy, so a change during the copy is taken on the next pass).
  const uint64_t generation = core_.LightListGeneration();
  bool writeAll = republish_.exchange(false);
  if (generation != lightListGeneration_) {
    writeAll = true;  // also moves when the LED count was set (which clears every value)
    lightListGeneration_ = generation;
    lightList_ = core_.GetLightList();
    painter_.Reset();
    lightListAnimates_ = std::any_of(lightList_.begin(), lightList_.end(), [](const LightRecord& r) {
      return r.valid && (r.mode == 0 || r.mode == 2 || r.mode == 3);  // breathing, blinking, colour wheel
    });
  }
  if (!lightList_.empty()) painter_.Paint(lightList_, elapsedTicks, frame_.data(), kKeyCount);
  // Only the words this frame changed since the last one published: a value
  // another writer (the synchronised lighting) put on a key stays until the
  // effect changes that key. Everything is written after a start and after
  // the LED count or the light list changed.
  if (writeAll) {
    core_.Engine().SetLedValues(frame_.data(), kKeyCount);
  } else {
    core_.Engine().SetChangedLedValues(frame_.data(), published_.data(), kKeyCount);
  }
  published_ = frame_;
}

void KeyboardPreview::Render() {
  frames_.fetch_add(1, std::memory_order_relaxed);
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
      FillAll(0);
      break;  // 28 off, and anything unknown
  }
}

// ---- helpers

uint8_t KeyboardPreview::Level() const {
  return BrightnessValue(setting_.brightness);
}

uint8_t KeyboardPreview::RandomHue() {
  return static_cast<uint8_t>(random_() % kHueSteps);
}

uint32_t KeyboardPreview::KeyColourAt(int key, uint8_t alpha) const {
  if (setting_.multicolour) return WheelLed(hue_[key], alpha);
  return PackLed(setting_.red, setting_.green, setting_.blue, alpha);
}

void KeyboardPreview::FillAll(uint32_t value) {
  frame_.fill(value);
}

void KeyboardPreview::DecayBars(int style) {
  for (auto& bar : bar_)
    bar = static_cast<uint8_t>(std::max(0, bar - LightingEngine::AudioDecayAmount(bar, style)));
}

void KeyboardPreview::SeedRipple(int column) {
  for (auto& m : masks_[column]) m = kAllRows;
}

void KeyboardPreview::RippleAt(int key) {
  MatrixPlace place;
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
  frame_.fill(0);
  step_ = BaseEffects::NextStep(step_, multicolour ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int c = 0; c < kMatrixColumns; ++c) {
    const uint32_t v = multicolour ? WheelLed(step_ + 7 * c, level)
                                   : PackLed(setting_.red, setting_.green, setting_.blue,
                                             Scale(level, kWaveCurve[(step_ + c) % kWaveSize]));
    for (uint8_t key : kKeyMatrix[c])
      if (IsKey(key)) frame_[key] = v;
  }
}

void KeyboardPreview::FrameSweep() {
  frame_.fill(0);
  const bool multi = setting_.multicolour != 0;
  step_ = BaseEffects::NextStep(step_, multi ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int p = 0; p < kKeyCount; ++p) {
    const int key = kSweepOrder[p];
    if (!IsKey(key)) continue;
    frame_[key] = multi ? WheelLed(step_ + 5 * p, level)
                        : PackLed(setting_.red, setting_.green, setting_.blue,
                                  Scale(level, kWaveCurve[(step_ + 5 * p) % kWaveSize]));
  }
}

void KeyboardPreview::FrameMatrixBreath() {
  frame_.fill(0);
  step_ = BaseEffects::NextStep(step_, kCurveSize, setting_.direction);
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
      intensity_[k] = static_cast<uint8_t>(std::min(255, intensity_[k] + 15));
    } else if (reactive_[k] == 2) {
      intensity_[k] = static_cast<uint8_t>(std::max(0, intensity_[k] - 5));
      if (intensity_[k] == 0) reactive_[k] = 0;
    }
    frame_[k] = KeyColourAt(k, Scale(level, intensity_[k]));
  }
}

void KeyboardPreview::FrameRippleBars(int style, bool ownHues, bool reseed) {
  RippleStep();
  for (int c = 0; c < kMatrixColumns; ++c) {
    const uint8_t fronts = masks_[c][0] | masks_[c][1];
    const uint8_t trails = masks_[c][2] | masks_[c][3];
    for (int r = 0; r < kMatrixRows; ++r) {
      const int key = kKeyMatrix[c][r];
      if (!IsKey(key)) continue;
      if (fronts >> r & 1) {
        if (style == 14 && bar_[key] == 0) hue_[key] = RandomHue();
        bar_[key] = 255;
      } else if (trails >> r & 1) {
        bar_[key] = std::max(bar_[key], kTrailBar);
      }
    }
  }
  DecayBars(style);
  if (reseed) {
    // A seeded ripple starts again from its column once it has left the board.
    bool any = false;
    for (const auto& m : masks_) any |= (m[0] | m[1]) != 0;
    if (!any) SeedRipple(style == 13 ? 10 : 2);
  }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    if (ownHues) {
      hue_[k] = static_cast<uint8_t>((hue_[k] + 7) % kHueSteps);
      frame_[k] = WheelLed(hue_[k], Scale(level, bar_[k]));
    } else {
      frame_[k] = KeyColourAt(k, Scale(level, bar_[k]));
    }
  }
}

void KeyboardPreview::FrameRain() {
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
    hue_[k] = static_cast<uint8_t>((hue_[k] + 1) % kHueSteps);
    frame_[k] = WheelLed(hue_[k], level);
  }
}

void KeyboardPreview::FrameRowWave() {
  frame_.fill(0);
  const bool multi = setting_.multicolour != 0;
  step_ = BaseEffects::NextStep(step_, multi ? kHueSteps : kWaveSize, setting_.direction);
  const uint8_t level = Level();
  for (int r = 0; r < kMatrixRows; ++r) {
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
  frame_.fill(0);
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
    frame_[k] = PackLed(c.red, c.green, c.blue, static_cast<uint8_t>(level * c.alpha / 255));
  }
}

void KeyboardPreview::FrameTrace() {
  DecayBars(21);
  // The pointer walks the trace order's keys, wrapping at both ends.
  int keys = 0;
  while (keys < kKeyCount && IsKey(kTraceOrder[keys])) ++keys;
  if (keys > 0) {
    tracePos_ = setting_.direction ? (tracePos_ + 1) % keys : (tracePos_ + keys - 1) % keys;
    bar_[kTraceOrder[tracePos_]] = kTraceBar;
  }
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) frame_[k] = KeyColourAt(k, Scale(level, bar_[k]));
}

void KeyboardPreview::FramePattern52() {
  step_ = BaseEffects::NextStep(step_, kPatternSteps, setting_.direction);
  for (int k = 0; k < kKeyCount; ++k) {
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
      const int rings = average * kRingCount / 256;
      for (int i = 0; i <= rings && i < kRingCount; ++i)
        for (uint8_t key : kRings[i])
          if (IsKey(key) && average > 0) bar_[key] = 255;
      break;
    }
    case 4:  // rain, more drops the louder
      for (int i = 0; i < average / 43; ++i) {
        const int key = kRainKeys[random_() % kRainKeyCount];
        bar_[key] = 255;
        hue_[key] = RandomHue();
      }
      break;
    case 5:  // rows as level meters from the left, one band per row
      for (int r = 0; r < kMatrixRows; ++r) {
        const int columns = (band[r * 4] * kMatrixColumns + 254) / 255;
        for (int c = 0; c < columns; ++c)
          if (IsKey(kKeyMatrix[c][r])) bar_[kKeyMatrix[c][r]] = 255;
      }
      break;
    case 6:  // a mirrored spectrum: the low bands in the middle
      for (int c = 0; c < kMatrixColumns; ++c) lightColumn(c, band[std::abs(c - 11) * 2]);
      break;
  }
  DecayBars(29);
  const uint8_t level = Level();
  for (int k = 0; k < kKeyCount; ++k) {
    if (setting_.multicolour || setting_.audioMode == 4) {
      frame_[k] = WheelLed(hue_[k], Scale(level, bar_[k]));
    } else {
      frame_[k] = PackLed(setting_.red, setting_.green, setting_.blue, Scale(level, bar_[k]));
    }
  }
  for (int k = 0; k < kKeyCount; ++k)
    if (setting_.multicolour && setting_.audioMode != 4)
      hue_[k] = static_cast<uint8_t>((hue_[k] + 1) % kHueSteps);
}

}  // namespace korvath
