/*
 * Drives the accessory's lighting preview on RecordPreview's thread. For the current mode, Render
 * fills the LED buffer either from the wave and bar pulses or with one base-effect colour on every
 * LED. The LED count is clamped to SlotPulse::kMaxSlots at construction, and each pulse has
 * between 1 and kMaxSlots slots.
 */
#include "devices/accessory/accessory_preview.h"

#include <algorithm>
#include <optional>

#include "devices/custom_effect_player.h"

namespace korvath {

namespace accessory {
std::vector<LedPair> PairsWithin(int ledCount) {
  std::vector<LedPair> pairs;
  for (const LedPair& pair : kPadLedPairs)
    if (pair[0] < ledCount && pair[1] < ledCount) pairs.push_back(pair);
  return pairs;
}
}  // namespace accessory

namespace {
// A pulse has at least one slot (a device without pairs draws none of them).
int SlotCount(size_t count) {
  // Zero pairs still gives one slot; Render then skips the pair index that has no entry.
  return std::clamp(static_cast<int>(count), 1, SlotPulse::kMaxSlots);
}
}  // namespace

uint32_t AccessoryPreview::FrameIntervalTicks(int effect, int speed) {
  // The custom sequence paces itself; every other effect at 28, 23, 18, 13, 7 ticks.
  return IsCustomEffect(effect) ? 0 : CustomStepIntervalTicks(0, speed);
}

AccessoryPreview::AccessoryPreview(DeviceCore& core, int ledCount, std::vector<accessory::LedPair> pairs,
                                   Options options)
    : RecordPreview(core, std::move(options.clock), std::clamp(ledCount, 0, SlotPulse::kMaxSlots),
                    options.joinTimeout),
      ledCount_(std::clamp(ledCount, 0, SlotPulse::kMaxSlots)),
      pairs_(std::move(pairs)),
      bars_(SlotCount(static_cast<size_t>(ledCount_)), kBarPeaks, 2, kBarsEffect),
      pairBars_(SlotCount(pairs_.size()), kPairPeaks, 2, kPairBarsEffect) {}

AccessoryPreview::~AccessoryPreview() {
  Stop();  // the thread runs this preview's functions
}

void AccessoryPreview::StartFromDark() {
  step_ = 0;
  // The LEDs are blanked and both pulses restart at step 0 before StartOver.
  std::fill_n(Leds(), ledCount_, 0u);
  bars_.Start(setting_, step_);
  pairBars_.Start(setting_, step_);
  StartOver();
}

bool AccessoryPreview::StillNow() const {
  // Render maps mode 3 to the static kind, so it and the off effect need no animation.
  return setting_.mode == 3 || setting_.mode == kOffEffect;
}

void AccessoryPreview::Render() {
  using Kind = BaseEffects::Kind;
  uint32_t* leds = Leds();
  const SlotFill single = [leds](int led, uint32_t value) { leds[led] = value; };
  switch (setting_.mode) {
    case kWaveEffect:
      SlotWaveFrame(step_, setting_, ledCount_, single);
      return;
    case kBarsEffect:
      bars_.Frame(setting_, step_, single);
      return;
    case kPairBarsEffect:
      pairBars_.Frame(setting_, step_, [&](int pair, uint32_t value) {
        // A pair index past pairs_ draws nothing, which covers the placeholder slot on a device
        // without pairs.
        if (pair >= static_cast<int>(pairs_.size())) return;
        for (int8_t led : pairs_[static_cast<size_t>(pair)]) leds[led] = value;
      });
      return;
    default:
      break;
  }
  static constexpr std::array<Kind, 5> kBaseKinds = {Kind::kOff, Kind::kColourWheel, Kind::kBreathSpectrum,
                                                     Kind::kStatic, Kind::kBlink};
  const int effect = setting_.mode;
  // Modes 1 to 4 index kBaseKinds, so mode 2 gives kBreathSpectrum; any other mode, 0 included,
  // renders as off.
  const uint32_t value = effect >= 1 && effect <= 4 ? base_.Frame(kBaseKinds[static_cast<size_t>(effect)])
                                                    : base_.Frame(Kind::kOff);
  // The one value goes to every LED.
  std::fill_n(leds, ledCount_, value);
}

}  // namespace korvath
