// The device watcher against a fake hidraw tree and stand-ins for the main window.
#include "device_link/device_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "device_link/fake_hid.h"
#include "devices/catalogue.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using test::FakeHidTree;

struct Message {
  MessageId id;
  uintptr_t wParam;
  intptr_t lParam;
  InterfaceEntry entry;  // the watch-list entry as the handler sees it
};

// Handles every message at once on the watcher's thread, reading the entry the
// way the main window's handler does.
class RecordingTarget : public WatcherTarget {
 public:
  DeviceWatcher* watcher = nullptr;

  bool Send(MessageId id, uintptr_t w, intptr_t l, std::stop_token) override {
    InterfaceEntry entry = watcher->Entry(static_cast<int>(w));
    std::lock_guard<std::mutex> hold(lock_);
    sent_.push_back({id, w, l, entry});
    changed_.notify_all();
    return true;
  }
  void Post(MessageId id, uintptr_t w, intptr_t l) override {
    std::lock_guard<std::mutex> hold(lock_);
    posted_.push_back({id, w, l, {}});
    changed_.notify_all();
  }
  // Waits (bounded) until `count` messages were sent; returns them.
  std::vector<Message> WaitSent(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 30s, [&] { return sent_.size() >= count; });
    return sent_;
  }
  std::vector<Message> WaitPosted(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 30s, [&] { return posted_.size() >= count; });
    return posted_;
  }
  std::vector<Message> Sent() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Message> sent_, posted_;
};

// Delivers through a queue that a receiving thread pumps, like the windowing
// layer's thread-safe send: waits for the handler or for the stop request.
class QueuedTarget : public WatcherTarget {
 public:
  bool Send(MessageId id, uintptr_t w, intptr_t l, std::stop_token stop) override {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t ticket = ++queuedCount_;
    queue_.push_back({id, w, l, {}});
    changed_.notify_all();
    return changed_.wait(hold, stop, [&] { return handledCount_ >= ticket; });
  }
  void Post(MessageId, uintptr_t, intptr_t) override {}
  bool WaitQueued(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [&] { return !queue_.empty(); });
  }
  void HandleAll() {
    std::lock_guard<std::mutex> hold(lock_);
    handledCount_ += queue_.size();
    queue_.clear();
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::deque<Message> queue_;
  uint64_t queuedCount_ = 0;
  uint64_t handledCount_ = 0;
};

class Watcher : public ::testing::Test {
 protected:
  WatcherOptions Options() {
    WatcherOptions o;
    o.pollInterval = 5ms;
    o.roots = tree_.roots();
    o.interfaces.assign(InterfaceTable().begin(), InterfaceTable().end());
    return o;
  }
  test::FakeNodeSpec Mouse(int number, int sequence) {
    return {.number = number, .product = 0x221C, .interfaceNumber = 1, .hidSequence = sequence};
  }
  test::FakeNodeSpec MouseDecoy(int number, int sequence) {
    return {.number = number, .product = 0x221C, .interfaceNumber = 0,
            .descriptor = test::DecoyDescriptor(), .hidSequence = sequence};
  }
  // A fence for "nothing else happened": waits (bounded) until the watcher
  // has completed two more passes, so the later one started after the
  // caller's change and has looked at it.
  static void WaitTwoPasses(const DeviceWatcher& watcher) {
    const uint64_t from = watcher.PassCount();
    ASSERT_TRUE(WaitFor([&] { return watcher.PassCount() >= from + 2; })) << "the watcher stopped passing";
  }
  template <typename Predicate>
  static bool WaitFor(Predicate ready) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  FakeHidTree tree_;
};

std::vector<std::pair<MessageId, uintptr_t>> Ids(const std::vector<Message>& messages) {
  std::vector<std::pair<MessageId, uintptr_t>> out;
  for (const auto& m : messages) out.emplace_back(m.id, m.wParam);
  return out;
}

TEST_F(Watcher, FirstScanIsPostedOnceEvenWithoutDevices) {
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  target.watcher = &watcher;
  ASSERT_TRUE(watcher.Start());
  auto posted = target.WaitPosted(1);
  WaitTwoPasses(watcher);  // several more passes
  EXPECT_TRUE(target.Sent().empty());
  ASSERT_TRUE(watcher.Stop());
  posted = target.WaitPosted(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, NamedMessage(msgname::kGamingDevice));
  EXPECT_EQ(posted[0].wParam, 0u);
  EXPECT_EQ(posted[0].lParam, 0);
}

TEST_F(Watcher, ArrivalRemovalAndReplugOfAMouse) {
  tree_.Plug(MouseDecoy(0, 1));
  tree_.Plug(Mouse(1, 2));
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  target.watcher = &watcher;
  ASSERT_TRUE(watcher.Start());

  // One arrival per matching collection, in path order (col03 before col04);
  // the decoy on interface 0 and collections 1 and 2 bind nothing.
  auto sent = target.WaitSent(2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Ids(sent), (std::vector<std::pair<MessageId, uintptr_t>>{{kMsgDeviceArrival, 5},
                                                                     {kMsgDeviceArrival, 4}}));
  EXPECT_EQ(sent[1].entry.bound, 1);
  EXPECT_NE(sent[1].entry.devicePath.find("&mi_01&col04#0003:320F:221C.0002#"), std::string::npos);
  EXPECT_NE(sent[0].entry.devicePath.find("&col03#"), std::string::npos);
  EXPECT_EQ(sent[0].lParam, 0);
  const std::string firstPath = sent[1].entry.devicePath;

  // A second identical device finds no unbound entry.
  tree_.Plug(Mouse(2, 3));
  WaitTwoPasses(watcher);
  EXPECT_EQ(target.Sent().size(), 2u);

  // Unplugging the first: exactly one removal per bound collection; then the
  // second device takes the freed entries.
  tree_.Unplug(1);
  sent = target.WaitSent(6);
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(Ids(sent)[2], std::make_pair(kMsgDeviceRemoval, uintptr_t{4}));
  EXPECT_EQ(Ids(sent)[3], std::make_pair(kMsgDeviceRemoval, uintptr_t{5}));
  EXPECT_EQ(sent[2].entry.bound, 0);
  EXPECT_TRUE(sent[2].entry.devicePath.empty());
  EXPECT_EQ(Ids(sent)[4], std::make_pair(kMsgDeviceArrival, uintptr_t{5}));
  EXPECT_EQ(Ids(sent)[5], std::make_pair(kMsgDeviceArrival, uintptr_t{4}));
  EXPECT_NE(sent[5].entry.devicePath.find(".0003#"), std::string::npos);

  // Unplug the second and plug the first back on the same node number.
  tree_.Unplug(2);
  sent = target.WaitSent(8);
  tree_.Plug(Mouse(1, 9));
  sent = target.WaitSent(10);
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(Ids(sent)[8], std::make_pair(kMsgDeviceArrival, uintptr_t{5}));
  EXPECT_EQ(Ids(sent)[9], std::make_pair(kMsgDeviceArrival, uintptr_t{4}));
  EXPECT_NE(sent[9].entry.devicePath, firstPath);  // the node number was reused
  ASSERT_TRUE(watcher.Stop());
  EXPECT_EQ(target.Sent().size(), 10u);
}

TEST_F(Watcher, MatchesOnUsageAndOnPathsWithoutACollectionNumber) {
  // A known product and collection number with the wrong usage page: stage
  // two rejects it. The headset's single collection has collection number 0.
  test::Bytes wrongPage = test::CommandInterfaceDescriptor();
  wrongPage[wrongPage.size() - 20 + 1] = 0x00;  // 06 1C FF -> 06 00 FF
  ASSERT_EQ(wrongPage[wrongPage.size() - 20], 0x06);
  tree_.Plug({.number = 3, .product = 0x1004, .descriptor = wrongPage});
  tree_.Plug({.number = 4, .vendor = 0x0C76, .product = 0x1630, .interfaceNumber = 3,
              .descriptor = test::HeadsetDescriptor(), .hidSequence = 4});
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  target.watcher = &watcher;
  ASSERT_TRUE(watcher.Start());
  target.WaitPosted(1);
  auto sent = target.WaitSent(2);
  ASSERT_TRUE(watcher.Stop());
  // The pad's companion (collection 3) is fine; its command collection is not.
  EXPECT_EQ(Ids(sent), (std::vector<std::pair<MessageId, uintptr_t>>{{kMsgDeviceArrival, 9},
                                                                     {kMsgDeviceArrival, 10}}));
  EXPECT_NE(sent[1].entry.devicePath.find("&col00#"), std::string::npos);
}

TEST_F(Watcher, IdleWatcherWakesOnNodeEventsAndChecksNowAndThen) {
  // Idle soon, with a safety pass far away: only the device folder's events
  // can bring the plug in quickly. The node appears before the sysfs entry,
  // so the watcher keeps looking for a short while after an event.
  RecordingTarget target;
  WatcherOptions options = Options();
  // The safety pass is further away than the test waits for the arrivals.
  options.settleTime = 300ms;
  options.idleCheckInterval = 600s;
  DeviceWatcher watcher(target, options);
  target.watcher = &watcher;
  ASSERT_TRUE(watcher.Start());
  target.WaitPosted(1);
  ASSERT_TRUE(WaitFor([&] { return watcher.IsIdle(); }));  // settled: idle now
  tree_.Plug(Mouse(1, 1));
  ASSERT_EQ(target.WaitSent(2).size(), 2u);
  ASSERT_TRUE(watcher.Stop());

  // A change sysfs alone shows (no node event) is found by the safety pass.
  WatcherOptions often = Options();
  often.settleTime = 0ms;
  often.idleCheckInterval = 20ms;
  RecordingTarget second;
  DeviceWatcher again(second, often);
  second.watcher = &again;
  ASSERT_TRUE(again.Start());
  ASSERT_EQ(second.WaitSent(2).size(), 2u);
  std::filesystem::remove(tree_.root() / "sys/class/hidraw/hidraw1");
  auto sent = second.WaitSent(4);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].id, kMsgDeviceRemoval);
  EXPECT_EQ(sent[3].id, kMsgDeviceRemoval);
  ASSERT_TRUE(again.Stop());
}

TEST_F(Watcher, AFailedListingDoesNotEndTheWatcher) {
  // class/hidraw that cannot be listed (a link to itself).
  std::filesystem::create_directory_symlink("hidraw", tree_.root() / "sys/class/hidraw");
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  target.watcher = &watcher;
  ASSERT_TRUE(watcher.Start());
  ASSERT_EQ(target.WaitPosted(1).size(), 1u);  // the first scan still completes
  std::filesystem::remove(tree_.root() / "sys/class/hidraw");
  tree_.Plug(Mouse(1, 1));
  EXPECT_EQ(target.WaitSent(2).size(), 2u);
  EXPECT_TRUE(watcher.IsRunning());
  ASSERT_TRUE(watcher.Stop());
}

TEST_F(Watcher, StoppingFromTheReceivingThreadDuringASendDoesNotDeadlock) {
  tree_.Plug(Mouse(1, 1));
  QueuedTarget target;
  WatcherOptions options = Options();
  options.joinTimeout = 30000ms;  // a deadlock fails the stop; a slow machine does not
  DeviceWatcher watcher(target, options);
  ASSERT_TRUE(watcher.Start());
  // The watcher now waits in its send for this thread, which instead stops it.
  ASSERT_TRUE(target.WaitQueued(30s));
  EXPECT_TRUE(watcher.Stop());
  EXPECT_FALSE(watcher.IsRunning());
  // An undelivered arrival leaves its entry unbound.
  EXPECT_EQ(watcher.Entry(5).bound, 0);
  EXPECT_TRUE(watcher.Entry(5).devicePath.empty());

  // It can run again; a pumping receiver gets both arrivals.
  ASSERT_TRUE(watcher.Start());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(target.WaitQueued(30s));
    target.HandleAll();
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (watcher.Entry(4).bound == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(watcher.Entry(4).bound, 1);
  EXPECT_EQ(watcher.Entry(5).bound, 1);
  EXPECT_TRUE(watcher.Stop());
}

}  // namespace
}  // namespace korvath
