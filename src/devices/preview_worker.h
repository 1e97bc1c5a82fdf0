#pragma once
// PreviewWorker: the thread of a device's lighting preview. It runs the
// device's pass function when the pass's next frame is due (the pass says
// when) or when woken, and sleeps in between: no polling, and no wake-up at all
// while the device is not connected or the preview is paused (it waits on a
// condition that SetConnected, SetPaused, Wake and Stop signal).
//
// Time is counted in ticks of kPreviewTickMs (2 ms), the tick the device
// firmware's own preview timing is given in: the keyboard's frame intervals
// of 20, 12, 8, 5 and 2 ticks are 40, 24, 16, 10 and 4 ms. The pass gets the
// ticks that passed since the last pass (read from the clock, which tests
// replace) and returns the ticks until it wants to run again.
//
// Threads: the pass runs on the worker thread only; SetConnected, SetPaused
// and Wake may be called from any thread. Stop signals the thread and waits
// a bounded time (1000 ms by default) for it to end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/bounded_worker.h"
#include "devices/lighting_engine.h"

namespace korvath {

inline constexpr uint32_t kPreviewTickMs = 2;

class PreviewWorker {
 public:
  // Runs one pass after `elapsedTicks` ticks (0 when woken early); returns
  // the ticks until the next pass is due (0 is taken as 1; kIdle: only when
  // woken). The pass keeps its own count towards its frame interval.
  using Pass = std::function<uint32_t(uint32_t elapsedTicks)>;
  static constexpr uint32_t kIdle = UINT32_MAX;

  struct Options {
    lighting::Clock clock = lighting::SteadyTickMs;
    std::chrono::milliseconds joinTimeout{1000};
    // The thread sleeps at least this many ticks between passes that it
    // plans itself (a Wake still runs one at once): 8 ticks = 16 ms, about
    // the 60 pictures a second the page shows. The pass renders every frame
    // due in that time, so effects keep their speed at a fraction of the
    // wake-ups.
    uint32_t minSleepTicks = 8;
  };

  PreviewWorker(Pass pass, Options options);
  explicit PreviewWorker(Pass pass) : PreviewWorker(std::move(pass), Options{}) {}
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // Starts the thread; false while one runs.
  bool Start();
  // Signals the thread and waits (bounded) for it; true when it has ended.
  bool Stop();
  bool IsRunning() const { return worker_.IsRunning(); }

  // The thread renders only while connected and not paused.
  void SetConnected(bool connected);
  void SetPaused(bool paused);
  bool IsConnected() const;
  bool IsPaused() const;
  // Something the pass depends on changed (effect, speed, inputs): the thread
  // runs a pass now (with the ticks elapsed so far) and re-plans from its answer.
  void Wake();

  // For tests and benchmarks: passes run so far; how often the thread went
  // to wait for connection or un-pausing; the last Wake the thread has
  // handled (every Wake before it has been seen). A test waits for these as
  // fences instead of pausing.
  uint64_t Passes() const { return passes_.load(); }
  uint64_t Parks() const { return parks_.load(); }
  uint64_t HandledWakes() const { return handledWakes_.load(); }
  uint64_t RequestedWakes() const;

 private:
  void Run(std::stop_token stop);

  Pass pass_;
  lighting::Clock clock_;
  const uint32_t minSleepTicks_;
  mutable std::mutex lock_;
  std::condition_variable_any signal_;
  bool connected_ = false;
  bool paused_ = false;
  uint64_t wakes_ = 0;
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> parks_{0};
  std::atomic<uint64_t> handledWakes_{0};
  BoundedWorker worker_;  // last: stopped before the members its body uses go
};

}  // namespace korvath
