#pragma once
// One running program per user session: a lock file plus a local socket in
// the runtime folder. A second start finds the lock held, tells the first
// program "Gaming device" (wParam 0, lParam 1) through the socket and ends.
// A lock left by a crashed program is taken over.
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace korvath {

class SingleInstance {
 public:
  // `folder` holds the lock and the socket (the runtime folder by default).
  explicit SingleInstance(const QString& folder = QString());
  ~SingleInstance();

  // True when this process is the first: it holds the lock from now on.
  bool TryAcquire();
  // Sends "Gaming device" with `wParam` and `lParam` to the first instance;
  // false when it cannot be reached.
  bool NotifyRunning(uintptr_t wParam, intptr_t lParam);
  // The first instance starts listening; `onMessage` runs on the UI thread
  // for each message of a later start. False when the socket cannot listen.
  bool Listen(std::function<void(uintptr_t wParam, intptr_t lParam)> onMessage);

  QString LockPath() const { return folder_ + "/korvath-q7.lock"; }
  QString SocketPath() const { return folder_ + "/korvath-q7.socket"; }

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace korvath
