#pragma once
// Measures how long the UI thread's event loop goes unanswered: a precise
// 1 ms timer notes the time between its firings. A gap well beyond 1 ms is a
// stall of the UI thread. Header only, for the whole-program benchmarks.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace korvath::bench {

class EventLoopProbe {
 public:
  // `onGap` (optional) sees every gap, in nanoseconds, on the UI thread.
  explicit EventLoopProbe(std::function<void(qint64)> onGap = {}) : onGap_(std::move(onGap)) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 gapNs = clock_.nsecsElapsed();
      longestGapNs_ = std::max(longestGapNs_, gapNs);
      if (onGap_) onGap_(gapNs);
      clock_.restart();
    });
  }
  void Start() {
    longestGapNs_ = 0;
    clock_.start();
    timer_.start(1);
  }
  void Stop() { timer_.stop(); }
  qint64 LongestGapNs() const { return longestGapNs_; }

 private:
  std::function<void(qint64)> onGap_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longestGapNs_ = 0;
};

}  // namespace korvath::bench
