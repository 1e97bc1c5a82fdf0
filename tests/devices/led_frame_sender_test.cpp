#include "devices/led_frame_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Options without keep-alive resends, for tests that count stream calls.
LedFrameSenderOptions Quiet() {
  LedFrameSenderOptions options;
  options.keepAlive = 0ms;
  return options;
}

TEST(LedFrameSender, StreamsTheSubmittedFrame) {
  FakeStream stream;
  LedFrameSender sender(stream.Fn(), Quiet());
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
  LedFrameSender sender(stream.Fn(), Quiet());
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
  LedFrameSenderOptions options = Quiet();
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
  LedFrameSenderOptions options = Quiet();
  options.failurePause = 1h;
  options.joinTimeout = 30s;  // against the hour-long pause: a slow machine still passes
  LedFrameSender sender(stream.Fn(), options);
  ASSERT_TRUE(sender.Start());
  auto frame = Bytes(1, 3);
  sender.Submit(frame.data(), frame.size());
  ASSERT_TRUE(stream.WaitCalls(1));
  sender.Submit(frame.data(), frame.size());  // held back by the pause
  EXPECT_TRUE(sender.Stop());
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
    // Returning false while the stream still hangs is the bound.
    EXPECT_FALSE(sender.Stop()) << "the worker is still inside the stream";
    EXPECT_TRUE(sender.IsRunning());
    stream.SetOpen(true);  // the destructor then joins the worker
  }
  EXPECT_EQ(stream.Calls().size(), 1u);
}

// What goes out of a sequence of submitted frames: a frame identical to the
// last one sent is skipped, a changed one is sent; after a failure the same
// frame goes out again (the device may not have it).
TEST(LedFrameSender, SendsOnlyFramesThatDifferFromTheLastOneSent) {
  struct Step {
    uint8_t fill;
    size_t length;
    int result;  // the stream's answer if the frame is streamed
    bool streamed;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"repeat", {{1, 30, 1, true}, {1, 30, 1, false}, {1, 30, 1, false}}},
      {"change and back", {{1, 30, 1, true}, {2, 30, 1, true}, {1, 30, 1, true}}},
      {"same bytes, other length", {{1, 30, 1, true}, {1, 33, 1, true}}},
      {"after a failure", {{1, 30, 0, true}, {1, 30, 1, true}, {1, 30, 1, false}}},
      {"empty frame", {{0, 0, 1, false}}},
  };
  for (const Case& c : cases) {
    FakeStream stream;
    LedFrameSenderOptions options = Quiet();
    options.failurePause = 0ms;
    LedFrameSender sender(stream.Fn(), options);
    ASSERT_TRUE(sender.Start());
    std::vector<std::vector<uint8_t>> expected;
    for (const Step& step : c.steps) {
      stream.SetResult(step.result);
      auto frame = Bytes(step.fill, step.length);
      sender.Submit(frame.data(), frame.size());
      // One frame at a time: each is taken before the next comes.
      ASSERT_TRUE(sender.WaitIdle(10s)) << c.name;
      if (step.streamed) expected.push_back(frame);
    }
    std::vector<std::vector<uint8_t>> streamed;
    for (const auto& call : stream.Calls()) streamed.push_back(call.data);
    EXPECT_EQ(streamed, expected) << c.name;
    const auto stats = sender.GetStats();
    EXPECT_EQ(stats.sent + stats.failed + stats.skipped, c.steps.size()) << c.name;
  }
}

TEST(LedFrameSender, ResendsTheLastFrameAfterAQuietKeepAlive) {
  FakeStream stream;
  LedFrameSenderOptions options;
  options.keepAlive = 30ms;
  LedFrameSender sender(stream.Fn(), options);
  ASSERT_TRUE(sender.Start());
  auto frame = Bytes(4, 12);
  sender.Submit(frame.data(), frame.size());
  // Nothing new is handed over; the device still gets the frame again.
  ASSERT_TRUE(stream.WaitCalls(3));
  ASSERT_TRUE(sender.Stop());  // the counts below are final
  const auto calls = stream.Calls();
  for (const auto& call : calls) EXPECT_EQ(call.data, frame);
  const auto stats = sender.GetStats();
  EXPECT_EQ(stats.submitted, 1u);
  EXPECT_EQ(stats.sent, calls.size());
  EXPECT_EQ(stats.keptAlive, calls.size() - 1);
}

// A frame source the worker packs from: a frame the test changes under a lock.
class FakeSource {
 public:
  LedFrameSender::SourceFn Fn() {
    return [this](uint8_t* out) {
      std::lock_guard lock(mutex_);
      ++packs_;
      std::copy(frame_.begin(), frame_.end(), out);
      return frame_.size();
    };
  }
  void Set(std::vector<uint8_t> frame) {
    std::lock_guard lock(mutex_);
    frame_ = std::move(frame);
  }
  int Packs() {
    std::lock_guard lock(mutex_);
    return packs_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> frame_;
  int packs_ = 0;
};

TEST(LedFrameSender, PacksTheSourceWhenWokenAndSendsOnlyChanges) {
  FakeStream stream;
  FakeSource source;
  source.Set(Bytes(1, 9));
  LedFrameSender sender(stream.Fn(), Quiet(), source.Fn());
  ASSERT_TRUE(sender.Start());
  ASSERT_TRUE(sender.WaitIdle(10s));
  EXPECT_EQ(source.Packs(), 0) << "asleep until woken";

  sender.Wake();
  ASSERT_TRUE(stream.WaitCalls(1));
  ASSERT_TRUE(sender.WaitIdle(10s));
  sender.Wake();  // woken, but the frame is the one the device has
  ASSERT_TRUE(sender.WaitIdle(10s));
  source.Set(Bytes(2, 9));
  sender.Wake();
  ASSERT_TRUE(stream.WaitCalls(2));
  ASSERT_TRUE(sender.WaitIdle(10s));
  sender.ResendNext();  // unchanged, but sent again on request
  ASSERT_TRUE(stream.WaitCalls(3));
  ASSERT_TRUE(sender.WaitIdle(10s));

  const auto calls = stream.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].data, Bytes(1, 9));
  EXPECT_EQ(calls[1].data, Bytes(2, 9));
  EXPECT_EQ(calls[2].data, Bytes(2, 9));
  EXPECT_EQ(sender.GetStats().skipped, 1u);
}

TEST(LedFrameSender, WithholdsEveryFrameWhileDisabled) {
  FakeStream stream;
  FakeSource source;
  source.Set(Bytes(5, 6));
  std::atomic<bool> enabled{false};
  LedFrameSenderOptions options;
  options.keepAlive = 20ms;  // no keep-alive either while disabled
  LedFrameSender sender(stream.Fn(), options, source.Fn(), [&] { return enabled.load(); });
  ASSERT_TRUE(sender.Start());
  for (uint8_t fill : {5, 6, 7}) {
    source.Set(Bytes(fill, 6));
    sender.Wake();
    ASSERT_TRUE(sender.WaitIdle(10s));
    auto pushed = Bytes(fill, 3);
    sender.Submit(pushed.data(), pushed.size());
    ASSERT_TRUE(sender.WaitIdle(10s));
  }
  EXPECT_EQ(source.Packs(), 0) << "nothing is packed while disabled";
  EXPECT_EQ(sender.GetStats().withheld, 3u);

  // Enabled again (lighting handed back): the current frame goes out, and is kept alive.
  enabled = true;
  sender.ResendNext();
  ASSERT_TRUE(stream.WaitCalls(2));
  for (const auto& call : stream.Calls()) EXPECT_EQ(call.data, Bytes(7, 6));

  // Disabled once more: the next keep-alive is withheld, and nothing follows
  // a change; the fence is the worker going idle after taking the change.
  enabled = false;
  source.Set(Bytes(8, 6));
  sender.Wake();
  ASSERT_TRUE(sender.WaitIdle(10s));
  const size_t calls = stream.Calls().size();
  sender.Wake();
  ASSERT_TRUE(sender.WaitIdle(10s));
  EXPECT_EQ(stream.Calls().size(), calls);
  for (const auto& call : stream.Calls()) EXPECT_NE(call.data, Bytes(8, 6));
}

TEST(LedFrameSender, SendsTheSourceAgainAfterAFailure) {
  FakeStream stream;
  stream.SetResult(0);
  FakeSource source;
  source.Set(Bytes(3, 15));
  LedFrameSenderOptions options = Quiet();
  options.failurePause = 10ms;
  LedFrameSender sender(stream.Fn(), options, source.Fn());
  ASSERT_TRUE(sender.Start());
  sender.Wake();
  ASSERT_TRUE(stream.WaitCalls(1));
  stream.SetResult(1);
  // No new change: the failed frame is retried after the pause on its own.
  ASSERT_TRUE(stream.WaitCalls(2));
  ASSERT_TRUE(sender.WaitIdle(10s));
  const auto calls = stream.Calls();
  EXPECT_EQ(calls[1].data, Bytes(3, 15));
  EXPECT_GE(sender.GetStats().sent, 1u);
}

}  // namespace
}  // namespace korvath
