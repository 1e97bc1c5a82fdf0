#include "devices/led_frame_sender.h"

#include <algorithm>
#include <cstring>

namespace korvath {

LedFrameSender::LedFrameSender(StreamFn stream, LedFrameSenderOptions options, SourceFn source,
                               EnabledFn enabled)
    : stream_(std::move(stream)),
      options_(options),
      source_(std::move(source)),
      enabled_(std::move(enabled)),
      worker_(options.joinTimeout) {}

LedFrameSender::~LedFrameSender() {
  worker_.Stop();
}

bool LedFrameSender::Start() {
  return worker_.Start([this](std::stop_token stop) { Run(stop); });
}

bool LedFrameSender::Stop() {
  return worker_.Stop();
}

bool LedFrameSender::IsRunning() const {
  return worker_.IsRunning();
}

void LedFrameSender::Submit(const uint8_t* data, size_t length) {
  length = data ? std::min(length, kMaxFrameBytes) : 0;
  {
    std::lock_guard lock(lock_);
    ++stats_.submitted;
    if (hasPending_) ++stats_.dropped;
    if (length) std::memcpy(pending_.data(), data, length);
    pendingLength_ = length;
    hasPending_ = true;
  }
  wake_.notify_one();
}

void LedFrameSender::Wake() {
  // Only the first change after the worker took the last one notifies; the
  // lock makes sure the worker is either before its check or already waiting.
  if (sourceChanged_.exchange(true)) return;
  { std::lock_guard lock(lock_); }
  wake_.notify_one();
}

void LedFrameSender::ResendNext() {
  {
    std::lock_guard lock(lock_);
    resendNext_ = true;
    sourceChanged_ = true;
  }
  wake_.notify_one();
}

LedFrameSender::Stats LedFrameSender::GetStats() const {
  std::lock_guard lock(lock_);
  return stats_;
}

bool LedFrameSender::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  return idle_.wait_for(
      lock, timeout, [this] { return !hasPending_ && !streaming_ && !working_ && !sourceChanged_.load(); });
}

void LedFrameSender::Run(std::stop_token stop) {
  std::array<uint8_t, kMaxFrameBytes> frame{};
  std::unique_lock lock(lock_);
  const auto work = [this] { return hasPending_ || sourceChanged_.load(); };
  while (!stop.stop_requested()) {
    // Asleep until there is something to send, or, while the device holds a
    // frame of ours, until the keep-alive is due.
    bool quiet = false;
    if (hasLast_ && options_.keepAlive.count() > 0 && Enabled())
      quiet = !wake_.wait_until(lock, stop, lastSentAt_ + options_.keepAlive, work);
    else
      wake_.wait(lock, stop, work);
    if (stop.stop_requested()) break;
    // Busy from here until the next wait (WaitIdle waits for that), even
    // while the lock is let go to pack or to stream.
    working_ = true;
    const auto done = [this] {
      working_ = false;
      idle_.notify_all();
    };
    if (!Enabled()) {
      // Nothing is packed or sent; once enabled again the first frame goes
      // out whatever it holds (the device may have been given another's).
      if (hasPending_) ++stats_.withheld;
      sourceChanged_ = false;
      hasPending_ = false;
      hasLast_ = false;
      done();
      continue;
    }

    if (sourceChanged_.exchange(false) && source_) {
      lock.unlock();
      const size_t length = std::min(source_(frame.data()), kMaxFrameBytes);
      lock.lock();
      ++stats_.submitted;
      if (hasPending_) ++stats_.dropped;
      std::memcpy(pending_.data(), frame.data(), length);
      pendingLength_ = length;
      hasPending_ = true;
    }
    size_t length = 0;
    bool keepAlive = false;
    if (hasPending_) {
      length = pendingLength_;
      std::memcpy(frame.data(), pending_.data(), length);
      hasPending_ = false;
    } else if (quiet && hasLast_) {
      length = lastLength_;
      std::memcpy(frame.data(), last_.data(), length);
      keepAlive = true;
    } else {
      done();
      continue;
    }
    // An empty frame (a device without LEDs) has nothing to stream.
    if (length == 0 || (!keepAlive && !resendNext_ && hasLast_ && length == lastLength_ &&
                        std::memcmp(frame.data(), last_.data(), length) == 0)) {
      ++stats_.skipped;
      done();
      continue;
    }
    if (!Enabled()) {
      // Handed away while the frame was packed.
      if (!keepAlive) ++stats_.withheld;
      hasLast_ = false;
      done();
      continue;
    }
    resendNext_ = false;
    streaming_ = true;
    lock.unlock();
    const int result = stream_ ? stream_(frame.data(), length) : 0;
    lock.lock();
    streaming_ = false;
    if (result == 1) {
      ++stats_.sent;
      if (keepAlive) ++stats_.keptAlive;
      std::memcpy(last_.data(), frame.data(), length);
      lastLength_ = length;
      hasLast_ = true;
      lastSentAt_ = std::chrono::steady_clock::now();
    } else {
      ++stats_.failed;
      hasLast_ = false;
      // The device may not have the frame: the source's frame goes out again after the pause.
      if (source_) sourceChanged_ = true;
    }
    if (result != 1 && options_.failurePause.count() > 0) {
      // Wait out the pause; only a stop ends it early. Frames arriving
      // meanwhile replace each other and the newest goes out afterwards.
      idle_.notify_all();
      wake_.wait_for(lock, stop, options_.failurePause, [] { return false; });
    }
    done();
  }
  idle_.notify_all();
}

}  // namespace korvath
