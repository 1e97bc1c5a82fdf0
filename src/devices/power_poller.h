#pragma once
// PowerPoller: reads a device's power report (command 0x1A) on a worker
// thread, so that the UI thread never waits on the link for it. The UI asks
// for a read (Request, never blocks); the worker runs the device's read and
// hands a report it got to the report callback, which only hands it over
// (posts it to the UI thread). Requests made while a read is pending fold
// into that read. With nothing asked the worker sleeps without a deadline:
// the cadence (how often to ask, and not at all while nobody can see the
// panel) belongs to the caller.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "common/bounded_worker.h"
#include "devices/shared/device_info.h"

namespace korvath {

class PowerPoller {
 public:
  // Runs on the worker: the power read, nullopt when it failed (nothing is shown then).
  using ReadFn = std::function<std::optional<PowerReport>()>;
  // Runs on the worker with a report read: must only hand it over.
  using ReportFn = std::function<void(const PowerReport& report)>;

  PowerPoller(ReadFn read, ReportFn report,
              std::chrono::milliseconds joinTimeout = std::chrono::milliseconds(1000));
  // Stops the worker (a read under way finishes first, bounded by the join time-out).
  ~PowerPoller();
  PowerPoller(const PowerPoller&) = delete;
  PowerPoller& operator=(const PowerPoller&) = delete;

  // Asks for one read; starts the worker on first use. False after Stop.
  bool Request();
  // Ends the worker; later requests are refused. True when it has ended.
  bool Stop();
  bool IsRunning() const { return worker_.IsRunning(); }

  struct Stats {
    uint64_t requested = 0;  // Request calls taken
    uint64_t reads = 0;      // reads the worker ran
    uint64_t reported = 0;   // reports handed over
  };
  Stats GetStats() const;

 private:
  void Run(std::stop_token stop);

  const ReadFn read_;
  const ReportFn report_;
  mutable std::mutex lock_;
  std::condition_variable_any wake_;
  bool pending_ = false;
  bool stopped_ = false;
  Stats stats_;
  BoundedWorker worker_;  // last: stopped before the members it uses go
};

}  // namespace korvath
