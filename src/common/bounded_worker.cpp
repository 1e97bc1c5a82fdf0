#include "common/bounded_worker.h"

namespace korvath {

BoundedWorker::~BoundedWorker() {
  // Without the lock: a body that outlived the bounded stop takes it to finish.
  if (!Stop() && thread_.joinable()) thread_.join();
}

bool BoundedWorker::Start(Body body) {
  std::unique_lock<std::mutex> hold(lock_);
  if (thread_.joinable()) {
    if (!finished_) return false;
    thread_.join();  // a previous run that has already ended
  }
  finished_ = false;
  thread_ = std::jthread([this, body = std::move(body)](std::stop_token stop) {
    body(stop);
    std::lock_guard<std::mutex> done(lock_);
    finished_ = true;
    finishedSignal_.notify_all();
  });
  return true;
}

void BoundedWorker::RequestStop() {
  std::lock_guard<std::mutex> hold(lock_);
  if (thread_.joinable()) thread_.request_stop();
}

bool BoundedWorker::Stop() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!thread_.joinable()) return true;
  thread_.request_stop();
  if (!finishedSignal_.wait_for(hold, joinTimeout_, [this] { return finished_; })) return false;
  // The body has returned; the thread only has to leave its last lines.
  thread_.join();
  return true;
}

bool BoundedWorker::HasThread() const {
  std::lock_guard<std::mutex> hold(lock_);
  return thread_.joinable();
}

bool BoundedWorker::IsRunning() const {
  std::lock_guard<std::mutex> hold(lock_);
  return thread_.joinable() && !finished_;
}

}  // namespace korvath
