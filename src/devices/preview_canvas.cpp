/*
 * Implements the preview machinery that every device shares. PreviewCanvas lays the device core's
 * light list over the effect's frame and sends the changed LED words to the lighting engine.
 * FramePacer turns elapsed ticks into the number of frames owed. In each DevicePreview pass, the
 * UI's inputs are drained, then either the custom sequence or the paced effect frames are
 * rendered, and the canvas is published. DevicePreviewThread registers with the core's light-list
 * observer so that a replaced list wakes a sleeping preview. RecordPreview applies queued light
 * and step changes at the start of a pass and starts from dark when the mode changes.
 */
#include "devices/preview_canvas.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "devices/device_core.h"

namespace korvath {

PreviewCanvas::PreviewCanvas(DeviceCore& core, lighting::Clock clock, int ledCount)
    : core_(core), count_(std::clamp(ledCount, 0, lighting::kMaxLedCount)), painter_(std::move(clock)) {}

void PreviewCanvas::TakeLightList() {
  list_ = core_.GetLightList();
  painter_.Reset();
  animates_ = false;
  // Only modes 0, 2 and 3 count as self-changing, and only on valid records; one such record is
  // enough to keep the preview passing.
  for (const LightRecord& record : list_)
    if (record.valid && (record.mode == 0 || record.mode == 2 || record.mode == 3)) animates_ = true;
}

void PreviewCanvas::Publish(uint32_t elapsedTicks) {
  // The generation is read before the copy: a list replaced during the copy
  // is taken on the next pass.
  bool all = writeAll_.exchange(false);
  const uint64_t generation = core_.LightListGeneration();
  // generation_ starts at UINT64_MAX, so the first Publish always copies the list and writes every
  // word.
  if (generation != generation_) {
    generation_ = generation;
    TakeLightList();
    all = true;
  }
  // With no light list, the effect's frame goes out as rendered.
  if (!list_.empty()) painter_.Paint(list_, elapsedTicks, frame_.data(), count_);
  LightingEngine& engine = core_.Engine();
  if (all)
    engine.SetLedValues(frame_.data(), count_);
  else
    engine.SetChangedLedValues(frame_.data(), written_.data(), count_);
  // written_ keeps the published frame, which the next pass compares against to find changed
  // words.
  std::copy_n(frame_.begin(), count_, written_.begin());
}

}  // namespace korvath

namespace korvath {

DevicePreviewThread::DevicePreviewThread(DeviceCore& core, Pass pass, lighting::Clock clock,
                                         std::chrono::milliseconds joinTimeout)
    : PreviewWorker(std::move(pass), Options{std::move(clock), joinTimeout}), core_(core) {
  core_.SetLightListObserver([this] { Wake(); });
}

DevicePreviewThread::~DevicePreviewThread() {
  // The observer is cleared before Stop so a replaced list no longer calls Wake on this object
  // while it is going.
  core_.SetLightListObserver(nullptr);
  Stop();
}

uint32_t FramePacer::FramesDue(uint32_t elapsedTicks, uint32_t interval, bool due) {
  interval = std::max<uint32_t>(interval, 1);
  // Example: interval 16, counted_ 10, 40 ticks elapsed gives 50, so 3 frames with 2 ticks
  // carried; the cap of 16 intervals limits a long gap to 16 frames.
  counted_ = std::min(counted_ + elapsedTicks, kMaxFrames * interval);
  const uint32_t frames = counted_ / interval;
  counted_ %= interval;
  // `due` forces one frame even when no whole interval has passed, and the ticks counted are kept.
  return due && frames == 0 ? 1 : frames;
}

uint32_t FramePacer::TicksLeft(uint32_t interval) const {
  interval = std::max<uint32_t>(interval, 1);
  // Never 0, so the worker always gets a positive wait.
  return interval > counted_ ? interval - counted_ : 1;
}

}  // namespace korvath

namespace korvath {

DevicePreview::DevicePreview(DeviceCore& core, lighting::Clock clock, int ledCount,
                             std::chrono::milliseconds joinTimeout)
    : clock_(clock ? std::move(clock) : lighting::Clock(lighting::SteadyTickMs)),
      base_(clock_),
      player_(clock_, kPreviewTickMs),
      canvas_(core, clock_, ledCount),
      worker_(
          core, [this](uint32_t elapsed) { return Pass(elapsed); }, clock_, joinTimeout) {}

DevicePreview::~DevicePreview() {
  worker_.Stop();
}

void DevicePreview::StartOver() {
  base_.SetState({});
  player_.Restart();
  pacer_.Restart();
  canvas_.ResetLightList();
  canvas_.WriteAllNext();
}

uint32_t DevicePreview::Pass(uint32_t elapsedTicks) {
  const bool due = Drain() || std::exchange(renderNow_, false);
  uint32_t next = 0;
  bool still = false;
  if (CustomEffectNow()) {
    if (due) player_.RenderOnNextPass();
    if (player_.Pass(elapsedTicks, canvas_.Leds(), canvas_.Count()))
      frames_.fetch_add(1, std::memory_order_relaxed);
    next = player_.TicksUntilDue();
    still = next == CustomEffectPlayer::kNever;  // an empty list: every LED off
  } else {
    const uint32_t interval = FrameIntervalNow();
    for (uint32_t n = pacer_.FramesDue(elapsedTicks, interval, due); n > 0; --n) {
      Render();
      frames_.fetch_add(1, std::memory_order_relaxed);
    }
    next = pacer_.TicksLeft(interval);
    still = StillNow();
  }
  canvas_.Publish(elapsedTicks);
  // A still frame asks for no pass unless the light list animates, which keeps an 8-tick pace.
  if (still) return canvas_.LightListAnimates() ? kLightListPaceTicks : PreviewWorker::kIdle;
  return next;
}

void DevicePreview::RenderFrame() {
  renderNow_ = true;
  Pass(0);
}

// ---- RecordPreview

void RecordPreview::SetLight(const EngineLight& light) {
  if (light_.PutChanged(light)) Wake();
}

void RecordPreview::Restart() {
  restart_.store(true);
  Wake();
}

void RecordPreview::SetEffectSteps(const std::vector<LightEffectStep>& steps) {
  if (steps_.PutChanged(steps)) Wake();
}

bool RecordPreview::DrainRecord() {
  bool due = false;
  bool fresh = restart_.exchange(false);
  if (std::optional<EngineLight> light = light_.Take()) {
    // Only the first light or a change of mode restarts from dark; edits within the same mode keep
    // the effect's state.
    fresh |= !started_ || light->mode != setting_.mode;
    started_ = true;
    setting_ = *light;
    base_.SetLight(setting_);
    due = true;  // a changed setting shows at once
  }
  if (std::optional<std::vector<LightEffectStep>> steps = steps_.Take()) {
    player_.SetSteps(std::move(*steps));
    // New steps need an immediate frame only while the custom sequence is the shown effect.
    due |= CustomEffectNow();
  }
  if (fresh) {
    StartFromDark();
    due = true;
  }
  return due;
}

}  // namespace korvath
