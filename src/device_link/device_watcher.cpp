/*
 * Runs a background thread that binds watched interface entries to HID device paths and tells a
 * target of arrivals and removals. Each pass lists HID paths while some entry is free and filters
 * them in two stages: first the path's identity against the interface table, then the opened
 * collection's reported IDs and usages. It binds the fitting free entry and sends
 * kMsgDeviceArrival with its index. It then checks every bound path and, when one is gone, clears
 * the entry and sends kMsgDeviceRemoval. Between passes the thread waits on an inotify watch of
 * the dev directory and on an eventfd that the stop token signals. watchList_ is shared with
 * readers through listLock_.
 */
#include "device_link/device_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/trace.h"

namespace korvath {
namespace {
constexpr const char* kTrace = "watcher";
}

DeviceWatcher::DeviceWatcher(WatcherTarget& target, WatcherOptions options)
    : target_(target), options_(std::move(options)), worker_(options_.joinTimeout) {
  // The watch list starts as a copy of the interface table with every binding cleared, whatever
  // the table held; options_.interfaces stays the template for matching.
  watchList_ = options_.interfaces;
  for (InterfaceEntry& e : watchList_) {
    e.bound = 0;
    e.devicePath.clear();
  }
}

DeviceWatcher::~DeviceWatcher() {
  // A Stop that misses the join time-out is only traced here.
  if (!Stop()) Trace(kTrace, "watcher did not stop in time; waiting for it");
}

bool DeviceWatcher::Start() {
  return worker_.Start([this](std::stop_token stop) { Run(stop); });
}

bool DeviceWatcher::Stop() { return worker_.Stop(); }

bool DeviceWatcher::IsRunning() const { return worker_.IsRunning(); }

InterfaceEntry DeviceWatcher::Entry(int index) const {
  std::lock_guard<std::mutex> hold(listLock_);
  // An out-of-range index gives a default entry; otherwise the caller gets a copy taken under the
  // lock.
  if (index < 0 || index >= static_cast<int>(watchList_.size())) return InterfaceEntry{};
  return watchList_[static_cast<size_t>(index)];
}

bool DeviceWatcher::AnyUnbound() const {
  std::lock_guard<std::mutex> hold(listLock_);
  for (const auto& e : watchList_)
    if (e.bound == 0 && e.devicePath.empty()) return true;
  return false;
}

void DeviceWatcher::Run(std::stop_token stop) {
  // Without the eventfd the loop below never runs. Without inotify the wait uses stopFd alone and
  // never turns idle, so passes keep the short interval.
  const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int watchFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watchFd >= 0 &&
      ::inotify_add_watch(watchFd, options_.roots.dev.c_str(),
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
    ::close(watchFd);
    watchFd = -1;
  }
  {
    // The stop request wakes the wait below through the eventfd. The
    // callback is deregistered (and waited for) before the descriptor closes.
    std::stop_callback wakeOnStop(stop, [stopFd] {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(stopFd, &one, sizeof one);
    });
    using Clock = std::chrono::steady_clock;
    // The loop starts out settling, so the first passes after start come at the short poll
    // interval.
    auto settleUntil = Clock::now() + options_.settleTime;
    bool firstScanPending = true;
    while (!stop.stop_requested() && stopFd >= 0) {
      if (!Pass(stop, &firstScanPending)) break;
      ++passes_;
      const bool idle = watchFd >= 0 && Clock::now() >= settleUntil;
      const auto wait = idle ? options_.idleCheckInterval : options_.pollInterval;
      pollfd fds[2] = {{stopFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
      idle_ = idle;
      const int r = ::poll(fds, watchFd >= 0 ? 2 : 1, static_cast<int>(wait.count()));
      idle_ = false;
      // An interrupted wait just leads to another pass.
      if (r < 0 && errno != EINTR) break;
      // Any event on the eventfd, an error included, ends the loop.
      if (fds[0].revents) break;
      if (r > 0 && (fds[1].revents & POLLIN)) {
        // A node came or went: look closely for a while.
        char events[4096];
        // The watch is non-blocking; every queued event is read away so the same burst does not
        // wake the next wait.
        while (::read(watchFd, events, sizeof events) > 0) {
        }
        settleUntil = Clock::now() + options_.settleTime;
      }
    }
  }
  if (watchFd >= 0) ::close(watchFd);
  if (stopFd >= 0) ::close(stopFd);
  idle_ = false;
  Trace(kTrace, "抓取设备线程设定退出");
}

bool DeviceWatcher::Pass(std::stop_token stop, bool* firstScanPending) {
  // The probe is made on first use and reused by every later pass.
  if (!probe_) probe_ = std::make_unique<HidCollection>(options_.roots);
  const std::vector<InterfaceEntry>& table = options_.interfaces;

  bool listed = false;
  // Listing happens only while some entry is free; otherwise a pass only checks the bound paths.
  if (AnyUnbound()) {
    // A failed listing is a pass that sees nothing; the next pass tries again.
    listed = probe_->EnumeratePaths();
    if (!listed) Trace(kTrace, "listing HID devices failed");
    while (auto path = probe_->NextPath()) {
      if (stop.stop_requested()) return false;
      const PathIdentity id = ParsePathIdentity(*path);
      // Stage one: the path's identity alone.
      bool known = false;
      for (const auto& row : table)
        known = known || MatchesPathIdentity(row, id.vendorId, id.productId, id.interfaceNumber,
                                             id.collectionNumber);
      if (!known) continue;
      // A known path is opened only if a free entry would still take it.
      bool wanted = false;
      {
        std::lock_guard<std::mutex> hold(listLock_);
        for (const auto& e : watchList_)
          wanted = wanted || (e.bound == 0 && e.devicePath.empty() &&
                              MatchesPathIdentity(e, id.vendorId, id.productId,
                                                  id.interfaceNumber, id.collectionNumber));
      }
      if (!wanted) continue;
      // The collection is opened just long enough to read its attributes and caps.
      if (!probe_->OpenCollection(*path, false, false, true, false)) continue;

      // Stage two: what the collection itself reports.
      const HidAttributes attributes = probe_->attributes();
      const HidCaps caps = probe_->caps();
      probe_->CloseCollection();
      // The first table row that matches the reported IDs, usage page and usage decides kind and
      // role. The first free entry with that kind and role that also matches is bound.
      int rowIndex = -1;
      for (int i = 0; i < static_cast<int>(table.size()) && rowIndex < 0; ++i)
        if (MatchesCollection(table[static_cast<size_t>(i)], attributes.vendorId, attributes.productId,
                              id.interfaceNumber, id.collectionNumber, caps.usagePage, caps.usage))
          rowIndex = i;
      if (rowIndex < 0) continue;
      const uint16_t kind = table[static_cast<size_t>(rowIndex)].kindCode;
      const uint16_t role = table[static_cast<size_t>(rowIndex)].role;
      int entryIndex = -1;
      {
        std::lock_guard<std::mutex> hold(listLock_);
        for (int i = 0; i < static_cast<int>(watchList_.size()) && entryIndex < 0; ++i) {
          InterfaceEntry& e = watchList_[static_cast<size_t>(i)];
          if (e.bound == 0 && e.devicePath.empty() && e.kindCode == kind && e.role == role &&
              MatchesCollection(e, attributes.vendorId, attributes.productId, id.interfaceNumber,
                                id.collectionNumber, caps.usagePage, caps.usage)) {
            // The entry is bound before the arrival is sent, so the target finds the path through
            // Entry(index).
            e.bound = 1;
            e.devicePath = *path;
            entryIndex = i;
          }
        }
      }
      if (entryIndex < 0) continue;
      if (!target_.Send(kMsgDeviceArrival, static_cast<uintptr_t>(entryIndex), 0, stop)) {
        // Not delivered: undo the binding so the receiver's view and ours agree.
        std::lock_guard<std::mutex> hold(listLock_);
        InterfaceEntry& e = watchList_[static_cast<size_t>(entryIndex)];
        e.bound = 0;
        e.devicePath.clear();
        if (stop.stop_requested()) return false;
      }
    }
    // Posted once, after the first pass that lists devices.
    if (*firstScanPending) {
      *firstScanPending = false;
      target_.Post(NamedMessage(msgname::kGamingDevice), 0, 0);
    }
  }

  for (int i = 0; i < static_cast<int>(watchList_.size()); ++i) {
    if (stop.stop_requested()) return false;
    std::string path;
    {
      std::lock_guard<std::mutex> hold(listLock_);
      const InterfaceEntry& e = watchList_[static_cast<size_t>(i)];
      if (e.bound == 0) continue;
      path = e.devicePath;
    }
    // A fresh listing already says whether the path is there (same node, same
    // HID instance); without one, look at the node and its sysfs entry.
    const bool present =
        listed ? std::find(probe_->Paths().begin(), probe_->Paths().end(), path) !=
                     probe_->Paths().end()
               : hid::PathPresent(options_.roots, path);
    if (present) continue;
    {
      std::lock_guard<std::mutex> hold(listLock_);
      InterfaceEntry& e = watchList_[static_cast<size_t>(i)];
      e.bound = 0;
      e.devicePath.clear();
    }
    // The entry stays cleared even when the removal is not delivered; the pass goes on unless stop
    // was requested.
    if (!target_.Send(kMsgDeviceRemoval, static_cast<uintptr_t>(i), 0, stop) &&
        stop.stop_requested())
      return false;
  }
  // Frees the listing whether or not this pass made one.
  probe_->FreePaths();
  return true;
}

}  // namespace korvath
