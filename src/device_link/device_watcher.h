#pragma once
// The device watcher: a worker that follows plugging and unplugging of the
// vendor's HID collections and reports them to the main window.
//
// The watch list is a copy of the interface rows given in the options (the
// device catalogue's interface table in the program). While some
// entry is unbound, every pass lists the present collection paths and binds
// each that matches an unbound entry in two stages (path identity, then the
// collection's vendor, product, usage page and usage), sending arrival
// 0x0C12 with the entry's index. Every bound entry whose device is no longer
// present is unbound and removal 0x0C13 is sent. After the first complete
// pass of a run, "Gaming device" is posted once (wParam 0, lParam 0).
//
// The watcher never opens a node: descriptions come from sysfs, and removal
// is seen when the node or its sysfs entry goes away or now belongs to
// another HID instance. Opening hidraw would wake the device every pass.
//
// Passes run every pollInterval while something may be changing. When the
// device folder can be watched with inotify, an idle watcher instead sleeps
// until a node appears or goes (then polls for settleTime, since the sysfs
// entry and the node do not appear at the same instant), with a safety pass
// every idleCheckInterval: a poll every 100 ms would cost more CPU than an
// idle program may.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "common/bounded_worker.h"
#include "common/messages.h"
#include "device_link/hid_collection.h"
#include "device_link/interface_entry.h"

namespace korvath {

// Where the watcher delivers its messages (the main window, or a stand-in).
class WatcherTarget {
 public:
  virtual ~WatcherTarget() = default;
  // Delivers the message on the receiving thread and returns once it has
  // been handled: true. Must return false promptly as soon as `stop` is
  // requested (the receiving thread may itself be the one stopping the
  // watcher and so never get to the message), and may return false when
  // the receiver is shutting down. Register a std::stop_callback on `stop`
  // to wake whatever the send waits on.
  virtual bool Send(MessageId message, uintptr_t wParam, intptr_t lParam,
                    std::stop_token stop) = 0;
  // Queues the message and returns at once.
  virtual void Post(MessageId message, uintptr_t wParam, intptr_t lParam) = 0;
};

struct WatcherOptions {
  std::chrono::milliseconds pollInterval{100};
  std::chrono::milliseconds settleTime{1000};
  std::chrono::milliseconds idleCheckInterval{1000};
  std::chrono::milliseconds joinTimeout{1000};
  hid::Roots roots = hid::Roots::FromEnvironment();
  // The collections to watch for; an arrival or removal names its row.
  std::vector<InterfaceEntry> interfaces;
};

class DeviceWatcher {
 public:
  explicit DeviceWatcher(WatcherTarget& target, WatcherOptions options = {});
  // Stops the worker; waits for it without bound only if the target's Send
  // ignored the stop request.
  ~DeviceWatcher();
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // Starts the worker (false when it already runs). Each run posts the
  // first-scan message once.
  bool Start();
  // Signals the stop and waits up to joinTimeout. True when the worker has
  // ended (or never ran); false when it is still inside the target's Send.
  bool Stop();
  bool IsRunning() const;

  // A copy of watch-list entry `index` (an empty entry out of range). The arrival and removal
  // handlers read the entry the message names; it does not change while the
  // watcher waits in its send.
  InterfaceEntry Entry(int index) const;
  int EntryCount() const { return static_cast<int>(watchList_.size()); }

  // For tests that must know the worker has looked again (a fence, not a
  // pause): passes completed since construction, and whether the worker
  // sleeps in its idle wait (only node events or the safety pass wake it).
  uint64_t PassCount() const { return passes_.load(); }
  bool IsIdle() const { return idle_.load(); }

 private:
  void Run(std::stop_token stop);
  // One pass; false when the pass ended because of a stop request.
  bool Pass(std::stop_token stop, bool* firstScanPending);
  bool AnyUnbound() const;

  WatcherTarget& target_;
  const WatcherOptions options_;
  mutable std::mutex listLock_;  // guards watchList_
  std::vector<InterfaceEntry> watchList_;
  std::unique_ptr<HidCollection> probe_;  // used by the worker alone

  std::atomic<uint64_t> passes_{0};
  std::atomic<bool> idle_{false};
  BoundedWorker worker_;  // last: stopped before the watch list goes
};

}  // namespace korvath
