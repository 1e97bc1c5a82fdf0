// The shared start/stop/join skeleton of the program's worker threads.
#include "common/bounded_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvath {
namespace {

using namespace std::chrono_literals;

// A gate the body waits at, ignoring the stop, until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  void Pass() {
    std::unique_lock hold(lock);
    entered = true;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  void WaitEntered() {
    std::unique_lock hold(lock);
    changed.wait(hold, [&] { return entered; });
  }
  void Open() {
    std::lock_guard hold(lock);
    open = true;
    changed.notify_all();
  }
};

TEST(BoundedWorker, StartsOnceRunsUntilStoppedAndStartsAgain) {
  BoundedWorker worker(30s);  // a slow machine never fails the stop
  EXPECT_TRUE(worker.Stop()) << "never started";
  EXPECT_FALSE(worker.HasThread());
  std::atomic<int> runs{0};
  auto body = [&](std::stop_token stop) {
    ++runs;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock hold(m);
    cv.wait(hold, stop, [] { return false; });  // only the stop ends it
  };
  ASSERT_TRUE(worker.Start(body));
  EXPECT_FALSE(worker.Start(body)) << "a second start while the first runs";
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(worker.Stop());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.HasThread());
  ASSERT_TRUE(worker.Start(body));
  EXPECT_TRUE(worker.Stop());
  EXPECT_EQ(runs.load(), 2);
}

TEST(BoundedWorker, ABodyThatEndedByItselfIsJoinedByTheNextStart) {
  BoundedWorker worker(30s);
  std::atomic<bool> done{false};
  ASSERT_TRUE(worker.Start([&](std::stop_token) { done = true; }));
  while (worker.IsRunning()) std::this_thread::yield();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(worker.HasThread()) << "ended, not yet joined";
  EXPECT_TRUE(worker.Start([](std::stop_token) {}));
  EXPECT_TRUE(worker.Stop());
}

TEST(BoundedWorker, StopReturnsWhileABodyIgnoresItAndTheDestructorWaits) {
  Gate gate;
  std::atomic<bool> finished{false};
  {
    BoundedWorker worker(10ms);
    ASSERT_TRUE(worker.Start([&](std::stop_token) {
      gate.Pass();
      finished = true;
    }));
    gate.WaitEntered();
    // Returning false while the body is still held is the bound.
    EXPECT_FALSE(worker.Stop());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start([](std::stop_token) {}));
    gate.Open();  // the destructor then joins the body
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace korvath
