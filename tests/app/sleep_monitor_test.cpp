/*
 * Tests CSleepMonitor against a fake logind manager that is exported on its own session-bus
 * connection under a unique name. The fake records each Inhibit request as "what/mode" and hands
 * out the write end of a fresh pipe as the lock. It keeps the read end, so reading EOF there shows
 * that every copy of that lock has been closed. The first test sends PrepareForSleep true, then
 * false, and checks three things: the suspend and resume callbacks, the release of the lock, and a
 * new lock being taken. The second test checks that an unreachable bus leaves the monitor inactive
 * and runs no callback.
 */
#include "app/sleep_monitor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <vector>

#include "app/dbus_test_support.h"

namespace korvath {

// logind's manager as far as the monitor uses it. A lock is one end of a
// pipe: the fake keeps the other end and sees the lock go when it reads EOF.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  ~FakeLogind() override {
    for (int fd : readEnds) close(fd);
  }
  // True when every lock handed out so far has been let go.
  bool LockReleased(size_t n) const {
    // n counts locks in the order they were handed out; an index not yet handed out counts as
    // held.
    if (n >= readEnds.size()) return false;
    pollfd p{readEnds[n], POLLIN, 0};
    // Nothing ever writes to the pipe, so with a zero timeout it reads as ready only at EOF.
    if (poll(&p, 1, 0) != 1) return false;
    char byte;
    // A read of 0 bytes means EOF: the monitor's copy of the write end is closed.
    return read(readEnds[n], &byte, 1) == 0;
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode) {
    requests.push_back(what + "/" + mode);
    Q_UNUSED(who);
    Q_UNUSED(why);
    int fds[2];
    // If pipe fails, the request is still recorded, but no read end is kept.
    if (pipe(fds) != 0) return {};
    readEnds.push_back(fds[0]);
    QDBusUnixFileDescriptor lock(fds[1]);  // duplicates the descriptor
    // The fake's own write end must close, or the pipe could never reach EOF.
    close(fds[1]);
    return lock;
  }

 public:
  std::vector<QString> requests;
  std::vector<int> readEnds;
};

namespace {

using test::BusConnection;
using test::UniqueName;
using test::WaitUntil;

TEST(SleepMonitor, PrepareForSleepBecomesSuspendAndResumeAndTheDelayLockIsLetGo) {
  BusConnection monitorBus("korvath-sleep");
  BusConnection logindBus("korvath-logind");
  if (!monitorBus.connected()) GTEST_SKIP() << "no session bus (the CI runs the tests in dbus-run-session)";

  const QString logindName = UniqueName("org.freedesktop.login1");
  FakeLogind logind;
  ASSERT_TRUE(
      logindBus.get().registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(logindBus.get().registerService(logindName));

  std::vector<std::string> events;
  CSleepMonitor monitor([&] { events.push_back("suspend"); }, [&] { events.push_back("resume"); },
                        monitorBus.get(), logindName);
  ASSERT_TRUE(monitor.Start());
  // The lock may arrive after Start returns, so the test waits for it.
  ASSERT_TRUE(WaitUntil([&] { return monitor.HoldsInhibitor(); }));
  EXPECT_EQ(logind.requests, (std::vector<QString>{"sleep/delay"}));

  auto announce = [&](bool start) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << start;
    ASSERT_TRUE(logindBus.get().send(signal));
  };
  announce(true);
  ASSERT_TRUE(WaitUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "suspend");
  EXPECT_TRUE(monitor.IsSleeping());
  EXPECT_FALSE(monitor.HoldsInhibitor());
  EXPECT_TRUE(logind.LockReleased(0)) << "the machine may sleep once the program is done";

  announce(false);
  // Both the resume event and a second Inhibit must arrive before checking.
  ASSERT_TRUE(WaitUntil([&] { return events.size() == 2 && monitor.HoldsInhibitor(); }));
  EXPECT_EQ(events[1], "resume");
  EXPECT_EQ(logind.requests.size(), 2u) << "the lock is taken again after resume";
  EXPECT_FALSE(logind.LockReleased(1));
}

TEST(SleepMonitor, WithoutABusItStaysInert) {
  // The socket path does not exist, so this connection never connects.
  QDBusConnection none = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/korvath-system-bus"), QStringLiteral("korvath-no-system-bus"));
  int calls = 0;
  {
    CSleepMonitor monitor([&] { ++calls; }, [&] { ++calls; }, none);
    EXPECT_FALSE(monitor.Start());
    EXPECT_FALSE(monitor.IsActive());
    EXPECT_FALSE(monitor.HoldsInhibitor());
  }
  EXPECT_EQ(calls, 0);
  QDBusConnection::disconnectFromBus(QStringLiteral("korvath-no-system-bus"));
}

}  // namespace
}  // namespace korvath

#include "sleep_monitor_test.moc"
