#pragma once
// Helpers of the session-bus tests: private connections, unique names (the
// tests of one run share one bus and run side by side) and waiting on the
// event loop, since the service and its fake peers live in the test's thread
// (a blocking call to a service of the same thread would never be answered).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

namespace korvath::test {

// Processes events until `done` holds or a generous bound has passed.
inline bool WaitUntil(const std::function<bool()>& done, int boundMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

inline bool WaitFor(QDBusPendingCall& call) {
  return WaitUntil([&] { return call.isFinished(); });
}

// A private connection to the session bus (not connected when there is none).
class BusConnection {
 public:
  explicit BusConnection(const QString& role)
      : name_(role + QString::number(QCoreApplication::applicationPid())),
        connection_(
            std::getenv("DBUS_SESSION_BUS_ADDRESS")
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)
                : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name_)) {}
  ~BusConnection() { QDBusConnection::disconnectFromBus(name_); }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  QDBusConnection& get() { return connection_; }
  bool connected() const { return connection_.isConnected(); }

 private:
  QString name_;
  QDBusConnection connection_;
};

// A bus name of this test process below `base`.
inline QString UniqueName(const QString& base) {
  return base + QStringLiteral(".T") + QString::number(QCoreApplication::applicationPid());
}

}  // namespace korvath::test
