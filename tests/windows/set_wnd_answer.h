#pragma once
// Answers the next settings window in a test: once `ready` holds for it,
// `answer` runs in it; unless `leaveOpen`, the window is then closed (and
// it is closed in any case when it was not ready within 20 s).
//
// `ready` is checked by a timer of the window's own modal loop. A wait
// nested in the handler that found the window (a posted event) might not
// be handed what the update check's worker posts meanwhile; the modal loop
// always is.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "ui/ui_driver.h"
#include "windows/set_wnd.h"

namespace korvath::test {

inline constexpr int kSetWndReadyLimitMs = 20000;

// Call before the code that opens the window; `*answered` is set once the
// answer ran (or the window was given up). The functions must outlive the
// window's run.
inline void AnswerSetWnd(std::function<bool(CSetWnd&)> ready, std::function<void(CSetWnd&)> answer,
                         bool leaveOpen, bool* answered) {
  UiDriver::AnswerModal(
      [ready = std::move(ready), answer = std::move(answer), leaveOpen, answered](WindowImplBase& w) {
        auto* window = dynamic_cast<CSetWnd*>(&w);
        ASSERT_NE(window, nullptr) << "the modal window is the settings window";
        auto* poll = new QTimer(window);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(poll, &QTimer::timeout, window, [=] {
          const bool isReady = ready(*window);
          if (!isReady && clock->elapsed() < kSetWndReadyLimitMs) return;
          poll->stop();
          if (answered) *answered = true;
          EXPECT_TRUE(isReady) << "the settings window was not ready within 20 s";
          if (isReady) answer(*window);
          if (!leaveOpen || !isReady) window->Close(0);
        });
        poll->start(5);
      },
      kSetWndReadyLimitMs);
}

// The check has reported its overall status.
inline bool SetWndCheckFinished(CSetWnd& w) { return w.GetUpdateStatus() != update::kStatusChecking; }

}  // namespace korvath::test
