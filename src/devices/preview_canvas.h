#pragma once
// What every device's lighting preview shares (DevicePreview at the end is
// the whole of it, on which a device's preview adds its effects).
//
// PreviewCanvas: where a device's lighting preview draws a frame and how the
// frame reaches the device's LED values, the same for every device kind.
// The effect draws into Leds(); Publish then draws the per-LED light list
// over it (LightListPainter) and writes into the device's lighting engine
// only the 32-bit LED words that changed since the last published frame. A
// word another writer (the synchronised lighting) put on an LED stays until
// the preview's frame changes there. Every word is written again after
// WriteAllNext, and whenever the device core's light-list generation moved
// (a replaced list, or a new LED count, which clears every value).
//
// Threads: owned by the preview thread. WriteAllNext may be called from any
// thread.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "devices/custom_effect_player.h"
#include "devices/lighting_engine.h"
#include "devices/preview_worker.h"
#include "profiles/basic_profile.h"

namespace korvath {

class DeviceCore;

class PreviewCanvas {
 public:
  // `ledCount`: the LEDs this preview draws, 0..kMaxLedCount (clamped).
  PreviewCanvas(DeviceCore& core, lighting::Clock clock, int ledCount);

  int Count() const { return count_; }
  uint32_t* Leds() { return frame_.data(); }
  const uint32_t* Leds() const { return frame_.data(); }
  uint32_t Led(int index) const { return index >= 0 && index < count_ ? frame_[index] : 0; }

  // The next Publish writes every word, changed or not.
  void WriteAllNext() { writeAll_.store(true); }
  // Forgets the light list's per-LED phases (a new effect).
  void ResetLightList() { painter_.Reset(); }
  // The light list over the frame, then the changed words to the device.
  void Publish(uint32_t elapsedTicks);
  // True when the copied light list has an entry that changes by itself
  // (breathing, blinking, colour wheel): the preview must keep passing.
  bool LightListAnimates() const { return animates_; }

 private:
  void TakeLightList();

  DeviceCore& core_;
  const int count_;
  LightListPainter painter_;
  std::array<uint32_t, lighting::kMaxLedCount> frame_{};
  std::array<uint32_t, lighting::kMaxLedCount> written_{};
  std::atomic<bool> writeAll_{true};
  uint64_t generation_ = UINT64_MAX;  // of list_
  std::vector<LightRecord> list_;
  bool animates_ = false;
};

}  // namespace korvath

namespace korvath {

// Frames due in a preview pass: the ticks counted towards the next frame
// grow by the ticks that passed, and every whole interval in them is one
// frame, so an effect keeps its speed when the thread wakes less often
// than its frames fall due. After a long gap (a paused preview) at most
// kMaxFrames are owed.
class FramePacer {
 public:
  static constexpr uint32_t kMaxFrames = 16;
  // `interval` in ticks (0 is taken as 1); `due`: one frame at least.
  uint32_t FramesDue(uint32_t elapsedTicks, uint32_t interval, bool due);
  // Ticks until the next frame of `interval` is due.
  uint32_t TicksLeft(uint32_t interval) const;
  void Restart() { counted_ = 0; }

 private:
  uint32_t counted_ = 0;
};

// The preview thread of a device: a PreviewWorker running `pass` that a
// replaced light list of the device core also wakes (a preview asleep on a
// still frame must draw the new list). Stops the thread when it goes.
class DevicePreviewThread : public PreviewWorker {
 public:
  DevicePreviewThread(DeviceCore& core, Pass pass, lighting::Clock clock,
                      std::chrono::milliseconds joinTimeout);
  ~DevicePreviewThread();

 private:
  DeviceCore& core_;
};

// The inbox of one input that the UI thread hands to a preview thread: the
// newest value wins; the thread takes it at the start of a pass. A value
// made of several inputs (a queue among them) is edited in place and taken
// whole under the one lock, so the thread never sees half of a change.
template <typename T>
class PreviewInbox {
 public:
  // Changes the value in place (`edit(T&)` returns false: nothing changed).
  template <typename Fn>
  bool Edit(Fn&& edit) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!edit(value_)) return false;
    fresh_ = true;
    return true;
  }
  // When a value came since the last take, `take(T&)` reads it (and may
  // move parts out of it) under the lock; false when nothing came.
  template <typename Fn>
  bool TakeWith(Fn&& take) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!fresh_) return false;
    fresh_ = false;
    take(value_);
    return true;
  }
  // Hands `value` over; false (nothing handed over) when it equals the
  // value handed over last.
  bool PutChanged(const T& value) {
    std::lock_guard<std::mutex> hold(lock_);
    if (value_ == value) return false;
    value_ = value;
    fresh_ = true;
    return true;
  }
  void Put(T value) {
    std::lock_guard<std::mutex> hold(lock_);
    value_ = std::move(value);
    fresh_ = true;
  }
  // What `read(const T&)` makes of the value handed over last.
  template <typename Fn>
  auto Peek(Fn&& read) const {
    std::lock_guard<std::mutex> hold(lock_);
    return read(value_);
  }
  // The value handed over last.
  T Last() const {
    std::lock_guard<std::mutex> hold(lock_);
    return value_;
  }
  // The value, when one came since the last Take.
  std::optional<T> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!fresh_) return std::nullopt;
    fresh_ = false;
    return value_;
  }

 private:
  mutable std::mutex lock_;
  T value_{};
  bool fresh_ = false;
};

// DevicePreview: what every device's lighting preview does around its own
// effects, on its DevicePreviewThread. A pass takes what the UI thread handed
// over (Drain), renders the frames due into the canvas (the custom effect
// sequence, which paces itself, or every frame of the effect's interval that
// passed: FramePacer) and publishes the frame (PreviewCanvas). A frame that
// cannot change by itself asks for no pass at all until an input or a
// replaced light list wakes the thread, or for the light list's own pace
// while the list animates.
//
// A device's preview derives from it and gives its effects. The derived
// class's destructor calls Stop() first: the thread runs its functions.
class DevicePreview {
 public:
  // How often an animated light list is drawn when the effect itself asks
  // for no pass: 8 ticks, about the 60 pictures a second the page shows.
  static constexpr uint32_t kLightListPaceTicks = 8;

  DevicePreview(const DevicePreview&) = delete;
  DevicePreview& operator=(const DevicePreview&) = delete;

  // ---- the thread
  bool Start() { return worker_.Start(); }
  bool Stop() { return worker_.Stop(); }
  bool IsRunning() const { return worker_.IsRunning(); }
  const PreviewWorker& Worker() const { return worker_; }
  void SetPaused(bool paused) { worker_.SetPaused(paused); }
  // Renders only while connected (false at construction).
  void SetConnected(bool connected) { worker_.SetConnected(connected); }
  // The thread runs a pass now (with the ticks elapsed so far).
  void Wake() { worker_.Wake(); }

  // ---- the same work without the thread (tests, benchmarks): only while
  // the thread is not running.
  // One frame of the current effect now, then the light list.
  void RenderFrame();
  // One pass as the thread runs it: after `elapsedTicks` ticks, renders the
  // frames due (one at once after an input changed the effect); then the
  // light list. Returns the ticks until the next frame, or
  // PreviewWorker::kIdle for a frame that cannot change by itself.
  uint32_t Pass(uint32_t elapsedTicks);
  uint64_t FramesRendered() const { return frames_.load(std::memory_order_relaxed); }

 protected:
  DevicePreview(DeviceCore& core, lighting::Clock clock, int ledCount, std::chrono::milliseconds joinTimeout);
  virtual ~DevicePreview();

  // Takes what the UI thread handed over; true when a frame is due at once.
  virtual bool Drain() = 0;
  // The current effect is the custom sequence (the player renders it).
  virtual bool CustomEffectNow() const = 0;
  // The current effect's frame interval, in ticks.
  virtual uint32_t FrameIntervalNow() const = 0;
  // One frame of the current effect into Leds().
  virtual void Render() = 0;
  // The current effect's frame cannot change by itself (asked of effects
  // other than the custom sequence).
  virtual bool StillNow() const = 0;

  // The current effect starts over: the base effects' and the custom
  // sequence's state, the frame count and the light list's phases; every
  // word is written on the next publish.
  void StartOver();
  uint32_t* Leds() { return canvas_.Leds(); }

  const lighting::Clock clock_;
  BaseEffects base_;
  CustomEffectPlayer player_;

 private:
  PreviewCanvas canvas_;
  FramePacer pacer_;
  bool renderNow_ = false;  // RenderFrame: one frame whatever the count
  std::atomic<uint64_t> frames_{0};
  DevicePreviewThread worker_;  // last: stopped before the state its passes use goes
};

// RecordPreview: a DevicePreview fed by a light record (effect, levels,
// direction, multicolour, colour) and the custom effect's steps: the inputs
// of the mouse's and the lit accessories' previews. A new effect, or a
// Restart, starts from dark.
class RecordPreview : public DevicePreview {
 public:
  // ---- inputs (UI thread, any time); each change wakes the thread
  void SetLight(const EngineLight& light);
  EngineLight Light() const { return light_.Last(); }
  // Starts the current effect over from dark.
  void Restart();
  // The custom effect sequence; a list equal to the last one changes nothing.
  void SetEffectSteps(const std::vector<LightEffectStep>& steps);

 protected:
  using DevicePreview::DevicePreview;
  // Takes the light, the steps and a restart (StartFromDark when the effect
  // changed or a restart was asked); true when a frame is due at once.
  bool DrainRecord();
  // The derived preview's own state from dark, then StartOver().
  virtual void StartFromDark() = 0;

  EngineLight setting_;  // the light the thread renders (its own copy)

 private:
  PreviewInbox<EngineLight> light_;
  PreviewInbox<std::vector<LightEffectStep>> steps_;
  std::atomic<bool> restart_{false};
  bool started_ = false;  // a setting has been taken
};

}  // namespace korvath
