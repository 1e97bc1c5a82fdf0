#pragma once
// Streams a device's LED frames on a worker thread so that the UI thread
// never waits on the link. The UI thread only hands over the newest packed
// frame; a frame the worker has not taken yet is replaced by a newer one
// (latest frame wins). The worker streams each frame through the given
// callable (the command channel's 0x12 stream: 1 is success) and pauses
// after a failure.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace korvath {

struct LedFrameSenderOptions {
  std::chrono::milliseconds failurePause{200};
  std::chrono::milliseconds joinTimeout{1000};
};

class LedFrameSender {
 public:
  using StreamFn = std::function<int(const uint8_t* data, size_t length)>;
  static constexpr size_t kMaxFrameBytes = 510;  // 170 LEDs x 3

  explicit LedFrameSender(StreamFn stream, LedFrameSenderOptions options = {});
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

  struct Stats {
    uint64_t submitted = 0;
    uint64_t sent = 0;     // stream calls that returned 1
    uint64_t failed = 0;   // stream calls that returned anything else
    uint64_t dropped = 0;  // frames replaced before the worker took them
  };
  Stats GetStats() const;

  // Waits until no frame waits and no stream call runs (true), or until the
  // time-out (false). A frame waiting out a failure pause counts as waiting.
  bool WaitIdle(std::chrono::milliseconds timeout) const;

 private:
  void Run(std::stop_token stop);

  const StreamFn stream_;
  const LedFrameSenderOptions options_;

  mutable std::mutex lock_;
  std::condition_variable_any wake_;           // a frame arrived, or stop
  mutable std::condition_variable_any idle_;   // the worker went idle
  std::condition_variable finishedSignal_;
  std::array<uint8_t, kMaxFrameBytes> pending_{};
  size_t pendingLength_ = 0;
  bool hasPending_ = false;
  bool streaming_ = false;
  bool finished_ = true;
  Stats stats_;
  std::jthread worker_;
};

}  // namespace korvath
