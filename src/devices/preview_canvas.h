#pragma once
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
// newest value wins; the thread takes it at the start of a pass.
template <typename T>
class PreviewInbox {
 public:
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

}  // namespace korvath
