#pragma once
// One running program per user and data folder: a lock file plus a local
// socket. A second start finds the lock held, tells the first program
// "Gaming device" (wParam 0, lParam 1) through the socket and ends. A lock
// left by a crashed program is taken over.
//
// Where the lock and the socket live (the first that can hold the lock):
//   1. $XDG_RUNTIME_DIR, when it is set and a folder we can write;
//   2. without $XDG_RUNTIME_DIR: a per-user folder in the temp folder,
//      "korvath-q7-<uid>", mode 0700, used only when it is ours (a folder, no
//      symlink, owned by us, closed to others), so two users never share a lock;
//   3. the per-user configuration folder (a runtime folder that is read-only,
//      a file, or someone else's).
// On top of that the program holds a second lock in its user data folder:
// two instances never work on one data folder, even when their runtime
// folders differ (one with a usable runtime folder, one without).
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace korvath {

class SingleInstance {
 public:
  // `folder` holds the lock and the socket; empty: chosen as above.
  // `dataFolder` gets the data-folder lock; empty with an empty `folder`:
  // the user data folder; empty with a given `folder`: none (tests of the socket).
  explicit SingleInstance(const QString& folder = QString(), const QString& dataFolder = QString());
  ~SingleInstance();

  // True when this process is the first: it holds the lock(s) from now on.
  // False when another instance holds the lock of the chosen folder or of
  // the data folder. When no folder can hold a lock at all the program runs
  // (nothing it could save would reach the disk either).
  bool TryAcquire();
  // Sends "Gaming device" with `wParam` and `lParam` to the first instance;
  // false when it cannot be reached.
  bool NotifyRunning(uintptr_t wParam, intptr_t lParam);
  // The first instance starts listening; `onMessage` runs on the UI thread
  // for each message of a later start. False when the socket cannot listen.
  bool Listen(std::function<void(uintptr_t wParam, intptr_t lParam)> onMessage);

  // The folders tried, in order (the given one alone when one was given).
  QStringList CandidateFolders() const;
  // The folder chosen by TryAcquire (empty before).
  QString Folder() const { return folder_; }
  QString LockPath() const { return folder_ + "/korvath-q7.lock"; }
  QString SocketPath() const { return folder_ + "/korvath-q7.socket"; }
  QString DataLockPath() const {
    return dataFolder_.isEmpty() ? QString() : dataFolder_ + "/.korvath-q7.lock";
  }

 private:
  QString givenFolder_;
  QString folder_;
  QString dataFolder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLockFile> dataLock_;
  std::unique_ptr<QLocalServer> server_;
};

// The per-user fallback folder for `uid` under `tempFolder`, created with
// mode 0700 when missing; empty when what stands there is not ours (not a
// folder, a symlink, another owner, open to others).
QString PrivateRuntimeFolder(const QString& tempFolder, unsigned uid);

}  // namespace korvath
