#include "app/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>

#include "common/messages.h"
#include "common/paths.h"
#include "common/trace.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

// One line per message: "<name>\t<wParam>\t<lParam>\n".
QByteArray Encode(uintptr_t wParam, intptr_t lParam) {
  return QByteArray(msgname::kGamingDevice.data(), static_cast<int>(msgname::kGamingDevice.size())) + '\t' +
         QByteArray::number(static_cast<qulonglong>(wParam)) + '\t' +
         QByteArray::number(static_cast<qlonglong>(lParam)) + '\n';
}

}  // namespace

QString PrivateRuntimeFolder(const QString& tempFolder, unsigned uid) {
  const QByteArray path = QFile::encodeName(tempFolder + "/korvath-q7-" + QString::number(uid));
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 077) != 0) {
    Trace("app", "per-user runtime folder not ours, not used: " + path.toStdString());
    return {};
  }
  return QFile::decodeName(path);
}

namespace {

// A runtime folder that can hold the lock: a folder (not a file), writable.
bool UsableFolder(const QString& folder) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.constData(), W_OK | X_OK) == 0;
}

enum class LockResult { kTaken, kHeld, kUnavailable };

LockResult TakeLock(std::unique_ptr<QLockFile>& lock, const QString& path) {
  lock = std::make_unique<QLockFile>(path);
  // QLockFile takes over a lock whose process no longer runs.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) return LockResult::kTaken;
  const bool held = lock->error() == QLockFile::LockFailedError;
  lock.reset();
  return held ? LockResult::kHeld : LockResult::kUnavailable;
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& dataFolder)
    : givenFolder_(folder),
      dataFolder_(!dataFolder.isEmpty() || !folder.isEmpty()
                      ? dataFolder
                      : QString::fromStdString(UserDataRoot().string())) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QStringList SingleInstance::CandidateFolders() const {
  if (!givenFolder_.isEmpty()) return {givenFolder_};
  QStringList folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    folders << QFile::decodeName(runtime);
  } else {
    // Without a runtime folder the temp folder is shared by every user: a
    // folder of our own in it, so that another user's lock never stops us.
    const QString own = PrivateRuntimeFolder(QDir::tempPath(), ::geteuid());
    if (!own.isEmpty()) folders << own;
  }
  folders << QString::fromStdString(UserConfigDir().string());
  return folders;
}

bool SingleInstance::TryAcquire() {
  folder_.clear();
  lock_.reset();
  for (const QString& folder : CandidateFolders()) {
    if (folder == givenFolder_ || folder == QString::fromStdString(UserConfigDir().string()))
      QDir().mkpath(folder);
    if (!UsableFolder(folder)) {
      Trace("app", "single-instance folder unusable: " + folder.toStdString());
      continue;
    }
    folder_ = folder;
    const LockResult result = TakeLock(lock_, LockPath());
    if (result == LockResult::kHeld) return false;
    if (result == LockResult::kTaken) break;
    Trace("app", "single-instance lock unavailable: " + LockPath().toStdString());
    folder_.clear();
  }
  if (!lock_) Trace("app", "no folder can hold the single-instance lock");
  // The data folder's own lock: never two instances on one data folder.
  if (!dataFolder_.isEmpty()) {
    EnsurePrivateFolder(dataFolder_.toStdString());
    if (TakeLock(dataLock_, DataLockPath()) == LockResult::kHeld) {
      Trace("app", "another instance works on the data folder " + dataFolder_.toStdString());
      lock_.reset();
      return false;
    }
  }
  if (folder_.isEmpty()) folder_ = CandidateFolders().value(0);
  return true;
}

bool SingleInstance::NotifyRunning(uintptr_t wParam, intptr_t lParam) {
  QLocalSocket socket;
  // The first program may still be starting: try for a short while.
  for (int attempt = 0; attempt < 20; ++attempt) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(100)) break;
    QThread::msleep(50);
  }
  if (socket.state() != QLocalSocket::ConnectedState) return false;
  socket.write(Encode(wParam, lParam));
  bool written = socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return written;
}

bool SingleInstance::Listen(std::function<void(uintptr_t, intptr_t)> onMessage) {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(SocketPath());  // a socket file left by a crash
  if (!server_->listen(SocketPath())) {
    Trace("app", "single-instance socket cannot listen: " + server_->errorString().toStdString());
    return false;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onMessage] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      auto readLines = [client, onMessage] {
        while (client->canReadLine()) {
          QList<QByteArray> parts = client->readLine(256).trimmed().split('\t');
          if (parts.size() != 3 || parts[0] != QByteArray(msgname::kGamingDevice.data())) continue;
          onMessage(static_cast<uintptr_t>(parts[1].toULongLong()),
                    static_cast<intptr_t>(parts[2].toLongLong()));
        }
        if (client->bytesAvailable() > 4096) client->abort();  // not one of ours
      };
      QObject::connect(client, &QLocalSocket::readyRead, client, readLines);
      // On a busy machine the sender may have written (and gone) before this
      // connection was taken: its line is already buffered and no readyRead
      // follows for it.
      readLines();
    }
  });
  return true;
}

}  // namespace korvath
