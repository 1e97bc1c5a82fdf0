#pragma once
// Streams a device's LED frames on a worker thread so that the UI thread
// never waits on the link. Frames reach the worker two ways: handed over
// packed (Submit), or packed by the worker itself from a frame source when
// told that the source changed (Wake; cheap enough to call for every LED
// value written). A frame the worker has not taken yet is replaced by a newer
// one (latest frame wins). The worker streams a frame through the given
// callable (the command channel's 0x12 stream: 1 is success) one at a time,
// so the link sets the pace, and pauses after a failure.
//
// What goes out: a frame identical to the last one sent is skipped; after
// `keepAlive` without a send the last frame goes out again, so a device that
// expects the stream keeps it; while the enable predicate says no (lighting
// handed to another program, no cable link) nothing goes out and the worker
// sleeps without a deadline. With nothing to send the worker sleeps: no
// polling.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "common/bounded_worker.h"

namespace korvath {

struct LedFrameSenderOptions {
  std::chrono::milliseconds failurePause{200};
  std::chrono::milliseconds joinTimeout{1000};
  // The longest quiet time of a stream that has sent a frame; 0: no resends.
  std::chrono::milliseconds keepAlive{1000};
};

class LedFrameSender {
 public:
  using StreamFn = std::function<int(const uint8_t* data, size_t length)>;
  // Packs the source's current frame into `frame` (kMaxFrameBytes long);
  // returns its length. Called on the worker.
  using SourceFn = std::function<size_t(uint8_t* frame)>;
  // Whether frames may go out now. Called on the worker; must not block.
  using EnabledFn = std::function<bool()>;
  static constexpr size_t kMaxFrameBytes = 510;  // 170 LEDs x 3

  explicit LedFrameSender(StreamFn stream, LedFrameSenderOptions options = {}, SourceFn source = {},
                          EnabledFn enabled = {});
  // Stops the worker; waits without bound only if the stream call ignores
  // the stop and outlasts the join time-out.
  ~LedFrameSender();
  LedFrameSender(const LedFrameSender&) = delete;
  LedFrameSender& operator=(const LedFrameSender&) = delete;

  // Starts the worker; false when it already runs.
  bool Start();
  // Signals the stop and waits up to the join time-out. True when the worker
  // has ended (or never ran); false while it is still inside a stream call.
  bool Stop();
  bool IsRunning() const;

  // Hands over the newest frame (copied; bytes beyond 510 are cut off).
  // Never blocks on the stream. A frame still waiting is dropped for it.
  void Submit(const uint8_t* data, size_t length);
  // The frame source changed: the worker packs its frame and sends it when it
  // differs from the last one sent. Any thread; never blocks on the stream.
  // Calls before the worker takes the change add nothing.
  void Wake();
  // The next frame goes out even when identical to the last one sent (the
  // device may have lost the stream: lighting handed back, link switched),
  // and the worker packs the source's frame for it.
  void ResendNext();

  // Once the worker is idle: submitted = sent - keptAlive + failed + dropped + skipped + withheld.
  struct Stats {
    uint64_t submitted = 0;  // frames handed over or packed from the source
    uint64_t sent = 0;       // stream calls that returned 1
    uint64_t failed = 0;     // stream calls that returned anything else
    uint64_t dropped = 0;    // frames replaced before the worker took them
    uint64_t skipped = 0;    // frames identical to the last one sent (or empty), not sent
    uint64_t keptAlive = 0;  // resends of the last frame after a quiet keepAlive
    uint64_t withheld = 0;   // frames handed over and not sent while the enable predicate said no
  };
  Stats GetStats() const;

  // Waits until no frame or source change waits and no stream call runs
  // (true), or until the time-out (false). A frame waiting out a failure
  // pause counts as waiting. Keep-alive resends still come afterwards.
  bool WaitIdle(std::chrono::milliseconds timeout) const;

 private:
  void Run(std::stop_token stop);
  bool Enabled() const { return !enabled_ || enabled_(); }

  const StreamFn stream_;
  const LedFrameSenderOptions options_;
  const SourceFn source_;
  const EnabledFn enabled_;
  std::atomic<bool> sourceChanged_{false};  // raised by Wake, taken by the worker

  mutable std::mutex lock_;
  std::condition_variable_any wake_;          // a frame arrived, or stop
  mutable std::condition_variable_any idle_;  // the worker went idle
  std::array<uint8_t, kMaxFrameBytes> pending_{};
  size_t pendingLength_ = 0;
  bool hasPending_ = false;
  bool streaming_ = false;
  bool working_ = false;  // the worker has taken work and not gone back to its wait
  bool resendNext_ = false;
  // The last frame the device took; empty after a failure (the device may not have it).
  std::array<uint8_t, kMaxFrameBytes> last_{};
  size_t lastLength_ = 0;
  bool hasLast_ = false;
  std::chrono::steady_clock::time_point lastSentAt_{};
  Stats stats_;
  BoundedWorker worker_;  // last: stopped before the state it streams from
};

}  // namespace korvath
