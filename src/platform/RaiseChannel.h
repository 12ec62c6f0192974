#pragma once
// A running program's window can be asked to come to the front: the program
// listens on a local socket in the per-user runtime directory, and another
// program (a second start of comVesko; comVesko for the customer-service
// window it started) connects and sends "raise".
//
// The listener holds little for anyone who connects: a line longer than kMaxLine
// bytes, or a connection that has not sent its line within the idle time-out
// (kIdleTimeoutMs), is dropped, and at most kMaxConnections are open at a time
// (a connection past them is closed at once).
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The socket of the channel `name` ("DudEvar" for comVesko, "vistrel-<pid>" for webs).
QString raiseChannelPath(const QString& name);

class RaiseListener : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxLine = 64;
  static constexpr int kIdleTimeoutMs = 5000;
  static constexpr int kMaxConnections = 16;

  explicit RaiseListener(QObject* parent = nullptr);
  // Listens on the channel; a socket left behind by an ended program is replaced.
  bool listen(const QString& name);
  // For connections accepted from now on (tests use a short one).
  void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
  // The connections open now, and the bytes received on them and not yet read.
  int connections() const { return int(sockets_.size()); }
  qint64 bufferedBytes() const;

 Q_SIGNALS:
  void raiseRequested();

 private:
  void accept();
  void drop(QLocalSocket* socket);
  QLocalServer* server_ = nullptr;
  QList<QLocalSocket*> sockets_;
  int idleTimeoutMs_ = kIdleTimeoutMs;
};

// Sends "raise" on the channel; false when nothing listens there.
bool askToRaise(const QString& name, int timeoutMs = 1000);
