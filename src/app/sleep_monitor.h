#pragma once
// Suspend and resume of the machine, as logind announces them on the system
// bus ("PrepareForSleep" of org.freedesktop.login1.Manager: true before the
// machine sleeps, false after it woke up), turned into two callbacks on the
// thread that created the monitor.
//
// While the machine is awake the monitor holds a "delay" sleep inhibitor, so
// that logind waits (up to its InhibitDelayMaxSec) until the suspend callback
// has run; the lock is let go right after the callback and taken again on
// resume. Without a system bus, or without logind, the monitor stays inert.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <functional>
#include <memory>

namespace korvath {

class SleepSignalReceiver;

class CSleepMonitor {
 public:
  // `logindService` is logind's bus name; tests put a fake of their own there.
  CSleepMonitor(std::function<void()> onSuspend, std::function<void()> onResume,
                QDBusConnection connection = QDBusConnection::systemBus(),
                QString logindService = QStringLiteral("org.freedesktop.login1"));
  ~CSleepMonitor();
  CSleepMonitor(const CSleepMonitor&) = delete;
  CSleepMonitor& operator=(const CSleepMonitor&) = delete;

  // Subscribes to "PrepareForSleep" and asks for the delay lock. False (and
  // inert) when there is no bus.
  bool Start();
  bool IsActive() const { return active_; }
  // Whether the delay lock is held right now.
  bool HoldsInhibitor() const { return inhibitor_.isValid(); }
  bool IsSleeping() const { return sleeping_; }

 private:
  friend class SleepSignalReceiver;
  void OnPrepareForSleep(bool start);
  void TakeInhibitor();

  std::function<void()> onSuspend_;
  std::function<void()> onResume_;
  QDBusConnection connection_;
  QString service_;
  std::unique_ptr<SleepSignalReceiver> receiver_;
  QDBusUnixFileDescriptor inhibitor_;
  bool active_ = false;
  bool sleeping_ = false;
};

}  // namespace korvath
