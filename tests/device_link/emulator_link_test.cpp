// The device link against the device emulator: discovery, arrival and
// removal, the command protocol end to end, and the faults that matter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "device_link/command_channel.h"
#include "device_link/device_watcher.h"
#include "devices/catalogue.h"
#include "emulator/emulator.h"
#include "support/collection_path.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using emu::Product;

class RecordingTarget : public WatcherTarget {
 public:
  bool Send(MessageId id, uintptr_t w, intptr_t, std::stop_token) override {
    std::lock_guard<std::mutex> hold(lock_);
    sent_.emplace_back(id, w);
    changed_.notify_all();
    return true;
  }
  void Post(MessageId, uintptr_t, intptr_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++posted_;
    changed_.notify_all();
  }
  std::vector<std::pair<MessageId, uintptr_t>> WaitSent(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 30s, [&] { return sent_.size() >= count; });
    return sent_;
  }
  void WaitFirstScan() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, 30s, [&] { return posted_ > 0; });
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<MessageId, uintptr_t>> sent_;
  int posted_ = 0;
};

class EmulatedLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    roots_ = {emulator_.SysfsRoot().string(), emulator_.DevRoot().string()};
  }
  WatcherOptions Options() {
    WatcherOptions o;
    o.pollInterval = 5ms;
    o.roots = roots_;
    o.interfaces.assign(InterfaceTable().begin(), InterfaceTable().end());
    return o;
  }
  // The path of a product's collection as the HID layer lists it.
  std::string PathOf(uint16_t product, const char* collection) {
    return test::CollectionPath(roots_, product, collection);
  }
  void Attach(CommandChannel& channel, const std::string& path, bool receiver) {
    std::lock_guard<std::recursive_mutex> io(channel.ioLock);
    HidCollection& c = receiver ? channel.receiver : channel.cable;
    ASSERT_TRUE(c.OpenCollection(path, true, true, true, false)) << path;
    channel.connected = 1;
    channel.SetMode(receiver ? 2 : 1);
  }

  // A fence for "nothing else happened": waits (bounded) until the watcher
  // has completed two more passes, so the later one started after the change.
  static void WaitTwoPasses(const DeviceWatcher& watcher) {
    const uint64_t from = watcher.PassCount();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (watcher.PassCount() < from + 2) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the watcher stopped passing";
      std::this_thread::sleep_for(1ms);
    }
  }

  emu::Emulator emulator_;
  hid::Roots roots_;
};

// Paths that expect a reply wait long; only paths that expect none at all
// use the short time-out. kForever is longer than ctest lets a test run: a
// wait that is not cut short fails the test without a timing assertion.
constexpr ChannelTimeouts kReply = {10000, 10000, 0};
constexpr ChannelTimeouts kSilent = {150, 150, 0};
constexpr ChannelTimeouts kForever = {600000, 600000, 0};

TEST_F(EmulatedLink, DiscoversEveryProductOnceAndFollowsUnplug) {
  for (Product p : {Product::kKeyboard, Product::kKeyboardReceiver, Product::kMouse,
                    Product::kMouseReceiver, Product::kMousePad, Product::kHeadset})
    ASSERT_TRUE(emulator_.Plug(p));
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  ASSERT_TRUE(watcher.Start());
  auto sent = target.WaitSent(11);
  target.WaitFirstScan();
  ASSERT_EQ(sent.size(), 11u);
  std::vector<uintptr_t> indices;
  for (const auto& [id, index] : sent) {
    EXPECT_EQ(id, kMsgDeviceArrival);
    indices.push_back(index);
  }
  // Every watch-list entry bound once; the interface-0 decoys bind nothing.
  EXPECT_THAT(indices, ::testing::UnorderedElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  for (int i = 0; i < kInterfaceRowCount; ++i) EXPECT_EQ(watcher.Entry(i).bound, 1) << i;

  // A second identical mouse finds no free entry.
  ASSERT_TRUE(emulator_.Plug(Product::kMouse, 1));
  WaitTwoPasses(watcher);
  EXPECT_EQ(target.SentCount(), 11u);

  // Unplugging the pad: one removal per bound collection.
  ASSERT_TRUE(emulator_.Unplug(Product::kMousePad));
  sent = target.WaitSent(13);
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_EQ(sent[11], std::make_pair(kMsgDeviceRemoval, uintptr_t{8}));
  EXPECT_EQ(sent[12], std::make_pair(kMsgDeviceRemoval, uintptr_t{9}));
  WaitTwoPasses(watcher);
  EXPECT_EQ(target.SentCount(), 13u);
  ASSERT_TRUE(watcher.Stop());
}

TEST_F(EmulatedLink, TruncatedDescriptorIsIgnored) {
  emu::Fault fault;
  fault.kind = emu::FaultKind::kTruncatedDescriptor;
  emulator_.InjectFault(Product::kMousePad, fault);
  ASSERT_TRUE(emulator_.Plug(Product::kMousePad));
  ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
  RecordingTarget target;
  DeviceWatcher watcher(target, Options());
  ASSERT_TRUE(watcher.Start());
  target.WaitFirstScan();
  auto sent = target.WaitSent(1);
  WaitTwoPasses(watcher);
  ASSERT_TRUE(watcher.Stop());
  sent = target.WaitSent(1);
  EXPECT_EQ(sent, (std::vector<std::pair<MessageId, uintptr_t>>{{kMsgDeviceArrival, 10}}));
}

TEST_F(EmulatedLink, ReadsTheInfoBlockOfEachCommandCollection) {
  struct Case {
    Product product;
    emu::Model model;
    const char* collection;
  };
  for (const Case& c : {Case{Product::kMouse, emu::Model::kMouse, "&col04#"},
                        Case{Product::kKeyboard, emu::Model::kKeyboard, "&col04#"},
                        Case{Product::kMousePad, emu::Model::kMousePad, "&col04#"}}) {
    ASSERT_TRUE(emulator_.Plug(c.product));
    CommandChannel channel(roots_, kReply);
    Attach(channel, PathOf(emu::ProductIdOf(c.product), c.collection), false);
    uint8_t info[34];
    ASSERT_EQ(channel.BeginWrite(), 1);
    ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
    ASSERT_EQ(channel.EndWrite(), 1);
    const auto image = emulator_.Memory(c.model);
    EXPECT_TRUE(std::equal(info, info + 34, image.info.begin())) << emu::ProductName(c.product);
  }
  // The headset's single collection carries the same frames.
  ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
  CommandChannel headset(roots_, kReply);
  Attach(headset, PathOf(0x1630, "&col00#"), false);
  EXPECT_EQ(headset.BeginWrite(), 1);
  EXPECT_EQ(headset.EndWrite(), 1);
  EXPECT_TRUE(emulator_.Violations().empty()) << emulator_.Violations().front();
}

TEST_F(EmulatedLink, ReceiverLinkAndChunking) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouseReceiver));
  CommandChannel channel(roots_, kReply);
  Attach(channel, PathOf(0x221D, "&col04#"), true);
  EXPECT_TRUE(channel.QueryLink());
  uint8_t table[512];
  ASSERT_EQ(channel.ReadKeyTable(table), 1);  // 22 reports of 24 bytes or fewer
  const auto image = emulator_.Memory(emu::Model::kMouse);
  EXPECT_TRUE(std::equal(table, table + 512, image.keyTable.begin()));

  ASSERT_TRUE(emulator_.SetLinked(Product::kMouseReceiver, false));
  EXPECT_FALSE(channel.QueryLink());
  EXPECT_EQ(channel.BeginWrite(), -101);
  EXPECT_TRUE(emulator_.Violations().empty()) << emulator_.Violations().front();
}

TEST_F(EmulatedLink, ResultCodesFromInjectedFaults) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  CommandChannel channel(roots_, kReply);
  Attach(channel, PathOf(0x221C, "&col04#"), false);
  const struct {
    emu::FaultKind kind;
    int want;
  } cases[] = {
      {emu::FaultKind::kStatusFF, -102},
      {emu::FaultKind::kStatusFE, -103},
      {emu::FaultKind::kWrongCommand, 0},
      {emu::FaultKind::kNoReply, 0},
  };
  uint8_t info[34];
  for (const auto& c : cases) {
    emu::Fault fault;
    fault.kind = c.kind;
    fault.frame = 1;
    emulator_.InjectFault(Product::kMouse, fault);
    channel.SetTimeouts(c.want == 0 ? kSilent : kReply);
    EXPECT_EQ(channel.ReadDeviceInfo(info), c.want) << emu::FaultName(c.kind);
    emulator_.ClearFaults(Product::kMouse);
    channel.SetTimeouts(kReply);
    EXPECT_EQ(channel.ReadDeviceInfo(info), 1) << "after " << emu::FaultName(c.kind);
  }
}

TEST_F(EmulatedLink, UnplugDuringAChunkedTransferEndsItPromptly) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  // No time-out ends a wait here: only ending at once lets the test finish.
  CommandChannel channel(roots_, kForever);
  Attach(channel, PathOf(0x221C, "&col04#"), false);
  emu::Fault fault;
  fault.kind = emu::FaultKind::kDisconnect;
  fault.frame = 4;
  emulator_.InjectFault(Product::kMouse, fault);
  uint8_t table[512] = {};
  const int result = channel.WriteKeyTable(table, 0);
  EXPECT_TRUE(result == 0 || result == -1) << result;
  EXPECT_TRUE(channel.IsGone());
  EXPECT_FALSE(emulator_.IsPlugged(Product::kMouse));
  // Further commands fail at once.
  EXPECT_NE(channel.BeginWrite(), 1);
}

TEST_F(EmulatedLink, CommandStillAnsweredAfterAFloodOfCompanionReports) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  CommandChannel channel(roots_, kReply);
  Attach(channel, PathOf(0x221C, "&col04#"), false);
  HidCollection companion(roots_);
  ASSERT_TRUE(companion.OpenCollection(PathOf(0x221C, "&col03#"), true, false, true, false));
  ASSERT_TRUE(emulator_.Notify(Product::kMouse, 0x0401, 500));
  uint8_t info[34];
  EXPECT_EQ(channel.ReadDeviceInfo(info), 1);
  // Notifications sent right before the reply itself are skipped while
  // waiting. (Hundreds sent in the same instant as the reply would overflow
  // the 64-report queue and drop the reply in the kernel already; a real
  // device cannot send that fast.)
  emu::Fault flood;
  flood.kind = emu::FaultKind::kCompanionFlood;
  flood.count = 60;
  emulator_.InjectFault(Product::kMouse, flood);
  EXPECT_EQ(channel.ReadDeviceInfo(info), 1);
  const auto image = emulator_.Memory(emu::Model::kMouse);
  EXPECT_TRUE(std::equal(info, info + 34, image.info.begin()));
  // The companion collection still reads notifications.
  uint8_t report[64];
  size_t got = 0;
  ASSERT_EQ(companion.ReadReport(report, sizeof report, 10000, &got), 1);
  EXPECT_EQ(report[0], emu::kCompanionReportId);
}

TEST_F(EmulatedLink, CloseCancelsACommandWaitingOnAnotherThread) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  // No time-out ends the wait: only the cancel lets the test finish.
  CommandChannel channel(roots_, kForever);
  Attach(channel, PathOf(0x221C, "&col04#"), false);
  emu::Fault fault;
  fault.kind = emu::FaultKind::kNoReply;
  emulator_.InjectFault(Product::kMouse, fault);
  std::atomic<int> result{99};
  std::thread waiter([&] { result = channel.BeginWrite(); });
  while (emulator_.Stats(Product::kMouse).framesIn == 0) std::this_thread::sleep_for(1ms);
  {
    // What detaching does; ioLock is held by the waiting exchange, so the
    // close comes from outside it, as the destructor's close does.
    channel.connected = 0;
    channel.cable.CloseCollection();
  }
  waiter.join();
  EXPECT_EQ(result.load(), 0);
}

}  // namespace
}  // namespace korvath
