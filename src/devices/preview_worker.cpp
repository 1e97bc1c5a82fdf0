#include "devices/preview_worker.h"

#include <algorithm>

namespace korvath {

PreviewWorker::PreviewWorker(Pass pass, Options options)
    : pass_(std::move(pass)),
      clock_(options.clock ? std::move(options.clock) : lighting::Clock(lighting::SteadyTickMs)),
      minSleepTicks_(std::max<uint32_t>(options.minSleepTicks, 1)),
      worker_(options.joinTimeout) {}

PreviewWorker::~PreviewWorker() {
  Stop();
}

bool PreviewWorker::Start() {
  return worker_.Start([this](std::stop_token stop) { Run(stop); });
}

bool PreviewWorker::Stop() {
  worker_.RequestStop();
  {
    // Taken so that the notification cannot slip in between the thread's
    // check of the stop token and its wait.
    std::lock_guard<std::mutex> hold(lock_);
  }
  signal_.notify_all();
  return worker_.Stop();
}

void PreviewWorker::SetConnected(bool connected) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    connected_ = connected;
    ++wakes_;
  }
  signal_.notify_all();
}

void PreviewWorker::SetPaused(bool paused) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = paused;
    ++wakes_;
  }
  signal_.notify_all();
}

bool PreviewWorker::IsConnected() const {
  std::lock_guard<std::mutex> hold(lock_);
  return connected_;
}

bool PreviewWorker::IsPaused() const {
  std::lock_guard<std::mutex> hold(lock_);
  return paused_;
}

void PreviewWorker::Wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++wakes_;
  }
  signal_.notify_all();
}

uint64_t PreviewWorker::RequestedWakes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return wakes_;
}

void PreviewWorker::Run(std::stop_token stop) {
  std::unique_lock<std::mutex> hold(lock_);
  bool counting = false;  // a tick count runs since the last (re)start
  uint32_t counted = 0;   // clock value of the last counted tick
  while (!stop.stop_requested()) {
    uint64_t seenWakes = wakes_;
    if (!connected_ || paused_) {
      // Nothing to render: wait for a change, without any timer.
      parks_.fetch_add(1);
      handledWakes_.store(seenWakes);
      signal_.wait(hold, stop, [&] { return (connected_ && !paused_) || wakes_ != seenWakes; });
      counting = false;  // the time spent parked is not counted
      continue;
    }
    const uint32_t now = clock_();
    uint32_t elapsed = 0;
    if (!counting) {
      counting = true;
      counted = now;
    } else {
      // Unsigned difference: correct across the wrap of the 32-bit tick;
      // the part of a tick not yet complete is carried to the next pass.
      elapsed = (now - counted) / kPreviewTickMs;
      counted += elapsed * kPreviewTickMs;
    }
    hold.unlock();
    const uint32_t next = pass_(elapsed);
    hold.lock();
    passes_.fetch_add(1);
    handledWakes_.store(seenWakes);
    const auto woken = [&] { return wakes_ != seenWakes; };
    if (next == kIdle) {
      signal_.wait(hold, stop, woken);
    } else {
      // Sleep until the due tick; the time already run since the last counted tick counts.
      const uint32_t dueMs = std::max(next, minSleepTicks_) * kPreviewTickMs;
      const uint32_t sinceCounted = clock_() - counted;
      if (dueMs > sinceCounted)
        signal_.wait_for(hold, stop, std::chrono::milliseconds(dueMs - sinceCounted), woken);
    }
  }
}

}  // namespace korvath
