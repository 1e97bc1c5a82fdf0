#include "devices/power_poller.h"

namespace korvath {

PowerPoller::PowerPoller(ReadFn read, ReportFn report, std::chrono::milliseconds joinTimeout)
    : read_(std::move(read)), report_(std::move(report)), worker_(joinTimeout) {}

PowerPoller::~PowerPoller() {
  Stop();
}

bool PowerPoller::Request() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_) return false;
    pending_ = true;
    ++stats_.requested;
  }
  wake_.notify_one();
  // Started on first use (a running worker refuses a second start).
  if (!worker_.HasThread()) worker_.Start([this](std::stop_token stop) { Run(stop); });
  return true;
}

bool PowerPoller::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    pending_ = false;
  }
  return worker_.Stop();
}

PowerPoller::Stats PowerPoller::GetStats() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stats_;
}

void PowerPoller::Run(std::stop_token stop) {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop.stop_requested()) {
    // Asleep until asked (or stopped): no deadline.
    if (!wake_.wait(hold, stop, [this] { return pending_; })) return;
    pending_ = false;
    ++stats_.reads;
    hold.unlock();
    const std::optional<PowerReport> report = read_ ? read_() : std::nullopt;
    const bool hand = report && report_ && !stop.stop_requested();
    hold.lock();
    if (!hand) continue;
    ++stats_.reported;  // counted before it is handed over, so a receiver sees it counted
    hold.unlock();
    report_(*report);
    hold.lock();
  }
}

}  // namespace korvath
