#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>

#include "support/scratch.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

class TwoProcesses : public testing::Test {
 protected:
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((runtime.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((runtime.path() / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KORVATH_TRACE", "app");
    return env;
  }
  void Start(QProcess& process) const {
    process.setProcessEnvironment(Env());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(KORVATH_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  // Reads the process's traces until `line` shows up.
  static bool WaitForTrace(QProcess& process, QByteArray& seen, const QByteArray& line, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(line) && clock.elapsed() < ms) {
      process.waitForReadyRead(100);
      seen += process.readAllStandardError();
    }
    return seen.contains(line);
  }
  test::ScratchDir runtime;
};

TEST_F(TwoProcesses, SecondStartBringsTheFirstToTheFrontAndExitsZero) {
  QProcess first;
  Start(first);
  QByteArray firstTraces;
  ASSERT_TRUE(WaitForTrace(first, firstTraces, "windowinit")) << firstTraces.toStdString();

  QProcess second;
  Start(second);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(second.readAllStandardError().contains("windowinit")) << "the second start builds no window";

  // The first received "Gaming device" with lParam 1 and came to the front.
  EXPECT_TRUE(WaitForTrace(first, firstTraces, "Gaming device 0 1")) << firstTraces.toStdString();

  // SIGTERM ends it the orderly way, like the tray menu's exit.
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  firstTraces += first.readAllStandardError();
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_TRUE(firstTraces.contains("退出测试")) << firstTraces.toStdString();
}

TEST_F(TwoProcesses, AStaleLockDoesNotBlockStartUp) {
  // A lock file left by a program of this machine that no longer runs, and its socket file.
  runtime.Write("korvath-q7.lock", "999999\nkorvath\n" + QSysInfo::machineHostName().toStdString() + "\n");
  runtime.Write("korvath-q7.socket", "");
  QProcess first;
  Start(first);
  QByteArray traces;
  EXPECT_TRUE(WaitForTrace(first, traces, "windowinit")) << traces.toStdString();
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstance, OnlyOneHolderAndMessagesReachTheListener) {
  test::ScratchDir dir;
  QString folder = QString::fromStdString(dir.path().string());
  SingleInstance first(folder);
  ASSERT_TRUE(first.TryAcquire());
  std::vector<std::pair<uintptr_t, intptr_t>> received;
  ASSERT_TRUE(first.Listen([&](uintptr_t w, intptr_t l) { received.emplace_back(w, l); }));

  SingleInstance second(folder);
  EXPECT_FALSE(second.TryAcquire());
  // The listener runs on this thread's event loop, so the sender runs beside it.
  std::thread sender([&] { EXPECT_TRUE(second.NotifyRunning(0, 1)); });
  QElapsedTimer clock;
  clock.start();
  while (received.empty() && clock.elapsed() < 10000) UiDriver::ProcessEvents(5);
  sender.join();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (std::pair<uintptr_t, intptr_t>{0, 1}));
}

}  // namespace
}  // namespace korvath
