#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include "common/messages.h"
#include "common/paths.h"
#include "common/trace.h"

namespace korvath {
namespace {

// One line per message: "<name>\t<wParam>\t<lParam>\n".
QByteArray Encode(uintptr_t wParam, intptr_t lParam) {
  return QByteArray(msgname::kGamingDevice.data(), static_cast<int>(msgname::kGamingDevice.size())) + '\t' +
         QByteArray::number(static_cast<qulonglong>(wParam)) + '\t' + QByteArray::number(static_cast<qlonglong>(lParam)) +
         '\n';
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder)
    : folder_(folder.isEmpty() ? QString::fromStdString(RuntimeDir().string()) : folder) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::TryAcquire() {
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(LockPath());
  // QLockFile takes over a lock whose process no longer runs.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  if (lock_->error() == QLockFile::LockFailedError) return false;
  // The lock cannot be made at all: run without the guard rather than not at all.
  Trace("app", "single-instance lock unavailable: " + LockPath().toStdString());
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
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, onMessage] {
        while (client->canReadLine()) {
          QList<QByteArray> parts = client->readLine(256).trimmed().split('\t');
          if (parts.size() != 3 || parts[0] != QByteArray(msgname::kGamingDevice.data())) continue;
          onMessage(static_cast<uintptr_t>(parts[1].toULongLong()), static_cast<intptr_t>(parts[2].toLongLong()));
        }
        if (client->bytesAvailable() > 4096) client->abort();  // not one of ours
      });
    }
  });
  return true;
}

}  // namespace korvath
