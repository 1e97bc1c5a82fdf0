#pragma once
// One listener thread on a companion collection: it reads the collection's
// input reports and hands each report's code to a callback, on the listener
// thread. The code's place comes from the collection's report descriptor
// (FindCompanionLayout, device_info.h), learnt again after each open. The
// callback must not touch widgets: it posts to the UI thread.
//
// Stopping signals the stop, closes the collection (which cancels a read the
// thread is waiting in) and waits a bounded time for the thread to end.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "common/bounded_worker.h"

namespace korvath {

class HidCollection;

class CompanionListener {
 public:
  using OnCode = std::function<void(uint16_t code)>;
  static constexpr std::chrono::milliseconds kJoinTimeout{500};

  // `collection` must outlive the listener.
  CompanionListener(HidCollection& collection, OnCode onCode, std::string exitTrace,
                    std::chrono::milliseconds joinTimeout = kJoinTimeout);
  // Stops; waits without bound only when the bounded stop timed out.
  ~CompanionListener();
  CompanionListener(const CompanionListener&) = delete;
  CompanionListener& operator=(const CompanionListener&) = delete;

  // Starts the thread; false when it already runs.
  bool Start();
  // Signals the stop, closes the collection and waits up to the join time-out.
  // True when the thread has ended (or never ran).
  bool Stop();
  bool IsRunning() const;

 private:
  void Run(std::stop_token stop);

  HidCollection& collection_;
  const OnCode onCode_;
  const std::string exitTrace_;
  std::mutex pauseLock_;
  std::condition_variable_any pause_;
  BoundedWorker worker_;  // last: stopped before the rest goes
};

}  // namespace korvath
