// The power worker: the read runs on its own thread while the asking thread
// goes on, requests made while a read is pending fold into one read, a
// failed read reports nothing, and with nothing asked the worker reads nothing.
#include "devices/power_poller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvath {
namespace {

using namespace std::chrono_literals;

// A gate the read waits at until the test opens it; counts the reads.
class GatedRead {
 public:
  std::optional<PowerReport> operator()() {
    std::unique_lock<std::mutex> hold(lock_);
    ++entered_;
    readers_.push_back(std::this_thread::get_id());
    changed_.notify_all();
    changed_.wait(hold, [this] { return open_ > 0; });
    --open_;
    return fail_ ? std::nullopt : std::optional<PowerReport>(next_);
  }
  void Open(const PowerReport& report, bool fail = false) {
    std::lock_guard<std::mutex> hold(lock_);
    next_ = report;
    fail_ = fail;
    ++open_;
    changed_.notify_all();
  }
  bool WaitEntered(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 20s, [&] { return entered_ >= count; });
  }
  int Entered() {
    std::lock_guard<std::mutex> hold(lock_);
    return entered_;
  }
  std::vector<std::thread::id> Readers() {
    std::lock_guard<std::mutex> hold(lock_);
    return readers_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int entered_ = 0;
  int open_ = 0;
  bool fail_ = false;
  PowerReport next_{};
  std::vector<std::thread::id> readers_;
};

class Reports {
 public:
  void Add(const PowerReport& report) {
    std::lock_guard<std::mutex> hold(lock_);
    got_.push_back(report);
    changed_.notify_all();
  }
  bool WaitCount(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 20s, [&] { return got_.size() >= count; });
  }
  std::vector<PowerReport> Got() {
    std::lock_guard<std::mutex> hold(lock_);
    return got_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<PowerReport> got_;
};

TEST(PowerPoller, ReadsOnItsOwnThreadWhileTheAskerGoesOn) {
  GatedRead read;
  Reports reports;
  PowerPoller poller([&] { return read(); }, [&](const PowerReport& r) { reports.Add(r); });
  // The read cannot finish until the gate opens below: Request returning
  // first shows the asker never waits on it.
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(1));
  EXPECT_TRUE(reports.Got().empty());
  read.Open({57, 2, 0, 1, 0, 0});
  ASSERT_TRUE(reports.WaitCount(1));
  EXPECT_EQ(reports.Got()[0], (PowerReport{57, 2, 0, 1, 0, 0}));
  ASSERT_EQ(read.Readers().size(), 1u);
  EXPECT_NE(read.Readers()[0], std::this_thread::get_id());
}

TEST(PowerPoller, RequestsWhileOneIsPendingFoldIntoOneRead) {
  GatedRead read;
  Reports reports;
  PowerPoller poller([&] { return read(); }, [&](const PowerReport& r) { reports.Add(r); });
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(1));
  // Three more asked while the first read is under way: one more read.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(poller.Request());
  read.Open({10, 0, 0, 0, 0, 0});
  ASSERT_TRUE(read.WaitEntered(2));
  read.Open({11, 0, 0, 0, 0, 0});
  ASSERT_TRUE(reports.WaitCount(2));
  // Fence: one more request gives the third read; nothing came between.
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(3));
  EXPECT_EQ(read.Entered(), 3);
  read.Open({12, 0, 0, 0, 0, 0});
  ASSERT_TRUE(reports.WaitCount(3));
  const auto got = reports.Got();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2][0], 12);
  const PowerPoller::Stats stats = poller.GetStats();
  EXPECT_EQ(stats.requested, 5u);
  EXPECT_EQ(stats.reads, 3u);
}

TEST(PowerPoller, AFailedReadReportsNothing) {
  GatedRead read;
  Reports reports;
  PowerPoller poller([&] { return read(); }, [&](const PowerReport& r) { reports.Add(r); });
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(1));
  read.Open({99, 0, 0, 0, 0, 0}, /*fail=*/true);
  // Fence: the next read's report is the first one to arrive.
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(2));
  read.Open({42, 1, 0, 0, 0, 0});
  ASSERT_TRUE(reports.WaitCount(1));
  ASSERT_EQ(reports.Got().size(), 1u);
  EXPECT_EQ(reports.Got()[0][0], 42);
  EXPECT_EQ(poller.GetStats().reported, 1u);
}

TEST(PowerPoller, NothingAskedNothingReadAndStoppedRefuses) {
  GatedRead read;
  Reports reports;
  auto poller =
      std::make_unique<PowerPoller>([&] { return read(); }, [&](const PowerReport& r) { reports.Add(r); });
  EXPECT_FALSE(poller->IsRunning()) << "no thread before the first request";
  ASSERT_TRUE(poller->Request());
  ASSERT_TRUE(read.WaitEntered(1));
  read.Open({1, 0, 0, 0, 0, 0});
  ASSERT_TRUE(reports.WaitCount(1));
  EXPECT_TRUE(poller->IsRunning()) << "asleep, waiting for the next request";
  EXPECT_TRUE(poller->Stop());
  EXPECT_FALSE(poller->IsRunning());
  EXPECT_FALSE(poller->Request()) << "stopped: refused";
  EXPECT_EQ(read.Entered(), 1);
  EXPECT_EQ(poller->GetStats().reads, 1u);
}

TEST(PowerPoller, StopWaitsForAReadUnderWayWithinItsBound) {
  GatedRead read;
  Reports reports;
  PowerPoller poller([&] { return read(); }, [&](const PowerReport& r) { reports.Add(r); }, 50ms);
  ASSERT_TRUE(poller.Request());
  ASSERT_TRUE(read.WaitEntered(1));
  // The read is stuck: the bounded stop gives up and says so.
  EXPECT_FALSE(poller.Stop());
  read.Open({5, 0, 0, 0, 0, 0});
  // Once the read returns, its report is withheld (stopping) and the worker ends.
  EXPECT_TRUE(poller.Stop());
  EXPECT_TRUE(reports.Got().empty());
}

}  // namespace
}  // namespace korvath
