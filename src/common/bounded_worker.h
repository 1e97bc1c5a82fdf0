#pragma once
// BoundedWorker: the start/stop/join skeleton every worker thread of the
// program shares (the LED frame sender, the companion listeners, the device
// watcher). The worker's body runs on a std::jthread and gets its stop token;
// the body must return soon after the stop is requested.
//
// Stop requests the stop and waits at most the join time-out for the body to
// return, so that the UI thread is never held by a worker that hangs in a
// transfer. Only the destructor waits without bound, and only when a bounded
// stop timed out: the body may still use the object that owns the worker.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace korvath {

class BoundedWorker {
 public:
  using Body = std::function<void(std::stop_token)>;

  explicit BoundedWorker(std::chrono::milliseconds joinTimeout) : joinTimeout_(joinTimeout) {}
  // Stops (bounded), then joins whatever still runs.
  ~BoundedWorker();
  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  // Runs `body` on a new thread; false (and nothing started) while a run is
  // still going. A run that has already ended is joined first.
  bool Start(Body body);
  // Asks the running body to stop without waiting (Stop then waits).
  void RequestStop();
  // Requests the stop and waits up to the join time-out for the body to
  // return. True when the worker has ended (or never ran); false while the
  // body still runs.
  bool Stop();
  // A run has been started and not yet joined (it may have ended).
  bool HasThread() const;
  // The body of a run is executing.
  bool IsRunning() const;
  std::chrono::milliseconds JoinTimeout() const { return joinTimeout_; }

 private:
  const std::chrono::milliseconds joinTimeout_;
  mutable std::mutex lock_;
  std::condition_variable finishedSignal_;
  bool finished_ = true;
  std::jthread thread_;
};

}  // namespace korvath
