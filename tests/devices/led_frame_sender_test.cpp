#include "devices/led_frame_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace korvath {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stream stand-in: records each call, answers with a settable result and
// can hold calls at a gate until the test opens it.
class FakeStream {
 public:
  int operator()(const uint8_t* data, size_t length) {
    std::unique_lock lock(mutex_);
    calls_.push_back({std::vector<uint8_t>(data, data + length), Clock::now()});
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return result_;
  }
  LedFrameSender::StreamFn Fn() {
    return [this](const uint8_t* data, size_t length) { return (*this)(data, length); };
  }
  void SetOpen(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  void SetResult(int result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }
  // Waits until at least `count` calls have started.
  bool WaitCalls(size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  }
  struct Call {
    std::vector<uint8_t> data;
    Clock::time_point at;
  };
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool open_ = true;
  int result_ = 1;
};

std::vector<uint8_t> Bytes(uint8_t fill, size_t length) { return std::vector<uint8_t>(length, fill); }

TEST(LedFrameSender, StreamsTheSubmittedFrame) {
  FakeStream stream;
  LedFrameSender sender(stream.Fn());
  auto frame = Bytes(7, 45);
  frame[44] = 9;
  sender.Submit(frame.data(), frame.size());  // waits until the worker runs
  ASSERT_TRUE(sender.Start());
  EXPECT_FALSE(sender.Start()) << "already running";
  ASSERT_TRUE(sender.WaitIdle(10s));
  auto calls = stream.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, frame);

  auto big = Bytes(3, 600);  // more than a frame holds: cut at 510
  sender.Submit(big.data(), big.size());
  ASSERT_TRUE(sender.WaitIdle(10s));
  calls = stream.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].data, Bytes(3, 510));
  EXPECT_EQ(sender.GetStats().sent, 2u);
  EXPECT_EQ(sender.GetStats().failed, 0u);
  EXPECT_TRUE(sender.Stop());
  EXPECT_FALSE(sender.IsRunning());
}

TEST(LedFrameSender, LatestFrameWinsWhileTheStreamIsBusy) {
  FakeStream stream;
  LedFrameSender sender(stream.Fn());
  ASSERT_TRUE(sender.Start());
  stream.SetOpen(false);
  auto first = Bytes(1, 30);
  sender.Submit(first.data(), first.size());
  ASSERT_TRUE(stream.WaitCalls(1));
  // The stream is stuck in frame 1; the UI thread keeps handing over frames
  // without waiting.
  for (uint8_t n = 2; n <= 5; ++n) {
    auto frame = Bytes(n, 30);
    sender.Submit(frame.data(), frame.size());
  }
  stream.SetOpen(true);
  ASSERT_TRUE(sender.WaitIdle(10s));
  auto calls = stream.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].data, first);
  EXPECT_EQ(calls[1].data, Bytes(5, 30));
  const auto stats = sender.GetStats();
  EXPECT_EQ(stats.submitted, 5u);
  EXPECT_EQ(stats.dropped, 3u);
  EXPECT_EQ(stats.sent, 2u);
}

TEST(LedFrameSender, PausesAfterAFailure) {
  FakeStream stream;
  LedFrameSenderOptions options;
  options.failurePause = 80ms;
  LedFrameSender sender(stream.Fn(), options);
  ASSERT_TRUE(sender.Start());
  for (int result : {0, -1, -102}) {
    stream.SetResult(result);
    const size_t before = stream.Calls().size();
    auto failing = Bytes(1, 3);
    sender.Submit(failing.data(), failing.size());
    ASSERT_TRUE(stream.WaitCalls(before + 1));
    stream.SetResult(1);
    auto next = Bytes(2, 3);
    sender.Submit(next.data(), next.size());
    ASSERT_TRUE(stream.WaitCalls(before + 2));
    auto calls = stream.Calls();
    EXPECT_GE(calls[before + 1].at - calls[before].at, 80ms) << "result " << result;
    ASSERT_TRUE(sender.WaitIdle(10s));
  }
  const auto stats = sender.GetStats();
  EXPECT_EQ(stats.failed, 3u);
  EXPECT_EQ(stats.sent, 3u);
}

TEST(LedFrameSender, StopEndsAFailurePauseAtOnce) {
  FakeStream stream;
  stream.SetResult(0);
  LedFrameSenderOptions options;
  options.failurePause = 1h;
  LedFrameSender sender(stream.Fn(), options);
  ASSERT_TRUE(sender.Start());
  auto frame = Bytes(1, 3);
  sender.Submit(frame.data(), frame.size());
  ASSERT_TRUE(stream.WaitCalls(1));
  sender.Submit(frame.data(), frame.size());  // held back by the pause
  const auto start = Clock::now();
  EXPECT_TRUE(sender.Stop());
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(stream.Calls().size(), 1u);
  EXPECT_FALSE(sender.IsRunning());

  // A stopped sender starts again and sends the frame still waiting.
  stream.SetResult(1);
  ASSERT_TRUE(sender.Start());
  ASSERT_TRUE(stream.WaitCalls(2));
  ASSERT_TRUE(sender.WaitIdle(10s));
  EXPECT_EQ(sender.GetStats().sent, 1u);
}

TEST(LedFrameSender, StopIsBoundedWhileTheStreamHangs) {
  FakeStream stream;
  LedFrameSenderOptions options;
  options.joinTimeout = 50ms;
  {
    LedFrameSender sender(stream.Fn(), options);
    ASSERT_TRUE(sender.Start());
    stream.SetOpen(false);
    auto frame = Bytes(1, 3);
    sender.Submit(frame.data(), frame.size());
    ASSERT_TRUE(stream.WaitCalls(1));
    const auto start = Clock::now();
    EXPECT_FALSE(sender.Stop()) << "the worker is still inside the stream";
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(sender.IsRunning());
    stream.SetOpen(true);  // the destructor then joins the worker
  }
  EXPECT_EQ(stream.Calls().size(), 1u);
}

}  // namespace
}  // namespace korvath
