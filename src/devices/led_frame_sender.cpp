#include "devices/led_frame_sender.h"

#include <algorithm>
#include <cstring>

namespace korvath {

LedFrameSender::LedFrameSender(StreamFn stream, LedFrameSenderOptions options)
    : stream_(std::move(stream)), options_(options) {}

LedFrameSender::~LedFrameSender() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

bool LedFrameSender::Start() {
  std::unique_lock lock(lock_);
  if (worker_.joinable()) {
    if (!finished_) return false;
    lock.unlock();
    worker_.join();  // a previous run that has already ended
    lock.lock();
  }
  finished_ = false;
  worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  return true;
}

bool LedFrameSender::Stop() {
  if (!worker_.joinable()) return true;
  worker_.request_stop();
  {
    std::unique_lock lock(lock_);
    if (!finishedSignal_.wait_for(lock, options_.joinTimeout, [this] { return finished_; })) return false;
  }
  worker_.join();
  return true;
}

bool LedFrameSender::IsRunning() const {
  std::lock_guard lock(lock_);
  return !finished_;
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

LedFrameSender::Stats LedFrameSender::GetStats() const {
  std::lock_guard lock(lock_);
  return stats_;
}

bool LedFrameSender::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  return idle_.wait_for(lock, timeout, [this] { return !hasPending_ && !streaming_; });
}

void LedFrameSender::Run(std::stop_token stop) {
  std::array<uint8_t, kMaxFrameBytes> frame{};
  std::unique_lock lock(lock_);
  while (!stop.stop_requested()) {
    if (!wake_.wait(lock, stop, [this] { return hasPending_; })) break;
    const size_t length = pendingLength_;
    std::memcpy(frame.data(), pending_.data(), length);
    hasPending_ = false;
    streaming_ = true;
    lock.unlock();
    const int result = stream_ ? stream_(frame.data(), length) : 0;
    lock.lock();
    streaming_ = false;
    if (result == 1)
      ++stats_.sent;
    else
      ++stats_.failed;
    idle_.notify_all();
    if (result != 1 && options_.failurePause.count() > 0) {
      // Wait out the pause; only a stop ends it early. Frames arriving
      // meanwhile replace each other and the newest goes out afterwards.
      wake_.wait_for(lock, stop, options_.failurePause, [] { return false; });
    }
  }
  finished_ = true;
  idle_.notify_all();
  finishedSignal_.notify_all();
}

}  // namespace korvath
