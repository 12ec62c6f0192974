#pragma once
// A running program's window can be asked to come to the front: the program
// listens on a local socket in the per-user runtime directory, and another
// program (a second start of comVesko; comVesko for the customer-service
// window it started) connects and sends "raise".
#include <QObject>
#include <QString>

class QLocalServer;

// The socket of the channel `name` ("DudEvar" for comVesko, "vistrel-<pid>" for webs).
QString raiseChannelPath(const QString& name);

class RaiseListener : public QObject {
  Q_OBJECT
 public:
  explicit RaiseListener(QObject* parent = nullptr);
  // Listens on the channel; a socket left behind by an ended program is replaced.
  bool listen(const QString& name);

 Q_SIGNALS:
  void raiseRequested();

 private:
  void accept();
  QLocalServer* server_ = nullptr;
};

// Sends "raise" on the channel; false when nothing listens there.
bool askToRaise(const QString& name, int timeoutMs = 1000);
