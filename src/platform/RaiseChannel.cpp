/*
 * Carries the raise request over a local socket in the runtime directory. RaiseListener accepts
 * connections and emits raiseRequested() for a line equal to "raise\n", and askToRaise() is the
 * client that writes it. Each accepted socket is tracked in sockets_ until drop() removes it.
 * drop() is called on disconnect, on the idle timer, on an overlong line, or after the first line
 * is read.
 */
#include "platform/RaiseChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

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
  server_->setMaxPendingConnections(kMaxConnections);
  connect(server_, &QLocalServer::newConnection, this, &RaiseListener::accept);
}

bool RaiseListener::listen(const QString& name) {
  const QString path = raiseChannelPath(name);
  if (server_->listen(path)) return true;
  // Only the holder of the program's lock listens, so a socket already there is stale.
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

qint64 RaiseListener::bufferedBytes() const {
  qint64 total = 0;
  for (const QLocalSocket* socket : sockets_) total += socket->bytesAvailable();
  return total;
}

void RaiseListener::drop(QLocalSocket* socket) {
  // False means the socket was already dropped, for example when the idle timer fires after
  // readyRead handled it. A second call then does nothing.
  if (!sockets_.removeOne(socket)) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void RaiseListener::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (sockets_.size() >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    sockets_.append(socket);
    // The socket reads no more than a line may hold; the rest waits in the system.
    socket->setReadBufferSize(kMaxLine);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
    idle->start(idleTimeoutMs_);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        // The read buffer is capped at kMaxLine, so a full buffer without a newline means the line
        // is too long.
        if (socket->bytesAvailable() >= kMaxLine) drop(socket);  // no line fits: not a raise
        return;
      }
      // readLine(kMaxLine + 1) reads at most kMaxLine bytes. Only an exact "raise\n" counts, and
      // the socket is dropped either way, so one connection raises at most once.
      if (socket->readLine(kMaxLine + 1) == kRaise) Q_EMIT raiseRequested();
      drop(socket);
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
