#include "platform/RaiseChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

QString raiseChannelPath(const QString& name) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name + QStringLiteral(".sock");
}

RaiseListener::RaiseListener(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &RaiseListener::accept);
}

bool RaiseListener::listen(const QString& name) {
  const QString path = raiseChannelPath(name);
  if (server_->listen(path)) return true;
  // Only the holder of the program's lock listens, so a socket already there is stale.
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

void RaiseListener::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      if (socket->readLine() == kRaise) Q_EMIT raiseRequested();
      socket->disconnectFromServer();
    });
  }
}

bool askToRaise(const QString& name, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(raiseChannelPath(name));
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaise);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}
