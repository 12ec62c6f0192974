// Programs started by this one and the raise channel between running programs:
// a watched program counts as running exactly while it runs; "raise" reaches the
// listener of a channel and nobody when nothing listens; the listener holds a bounded
// line, for a bounded time, on a bounded number of connections.
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <vector>

#include "platform/Launcher.h"
#include "platform/RaiseChannel.h"

class TstPlatformProcesses : public QObject {
  Q_OBJECT
  QTemporaryDir runtime_;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }

  void watchedProgramRunsUntilItEnds() {
    ProcessLauncher launcher;
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("end"));
    // Runs until the flag file appears.
    const std::shared_ptr<StartedProgram> started = launcher.startWatched(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(flag)}, dir.path());
    QVERIFY(started);
    QVERIFY(started->processId() > 0);
    QVERIFY(started->running());
    QFile f(flag);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QTRY_VERIFY_WITH_TIMEOUT(!started->running(), 10000);

    QVERIFY(!launcher.startWatched(dir.filePath(QStringLiteral("no-such-program")), {}, dir.path()));
  }

  void raiseReachesTheListener() {
    QVERIFY(!askToRaise(QStringLiteral("nobody"), 500));
    RaiseListener listener;
    QVERIFY(listener.listen(QStringLiteral("DudEvar")));
    QSignalSpy raised(&listener, &RaiseListener::raiseRequested);
    QVERIFY(askToRaise(QStringLiteral("DudEvar")));
    QTRY_COMPARE(raised.size(), 1);
    QVERIFY(askToRaise(QStringLiteral("DudEvar")));
    QTRY_COMPARE(raised.size(), 2);
  }

  void staleSocketIsReplaced() {
    const QString path = raiseChannelPath(QStringLiteral("stale"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));  // left behind by a program that ended
    f.close();
    RaiseListener listener;
    QVERIFY(listener.listen(QStringLiteral("stale")));
    QSignalSpy raised(&listener, &RaiseListener::raiseRequested);
    QVERIFY(askToRaise(QStringLiteral("stale")));
    QTRY_COMPARE(raised.size(), 1);
  }

  // A line that cannot be "raise" is dropped once the listener has read as much as a line
  // may hold, however much the other side sends; meanwhile the channel holds that much.
  void longLineIsDropped() {
    RaiseListener listener;
    QVERIFY(listener.listen(QStringLiteral("long")));
    QSignalSpy raised(&listener, &RaiseListener::raiseRequested);
    QLocalSocket client;
    client.connectToServer(raiseChannelPath(QStringLiteral("long")));
    QVERIFY(client.waitForConnected(1000));
    client.write(QByteArray(RaiseListener::kMaxLine - 4, 'r'));
    QTRY_COMPARE(listener.bufferedBytes(), RaiseListener::kMaxLine - 4);
    QCOMPARE(listener.connections(), 1);
    client.write(QByteArray(16 << 20, 'r'));
    qint64 most = 0;
    QElapsedTimer waited;
    waited.start();
    while (listener.connections() > 0 && waited.elapsed() < 10000) {
      most = qMax(most, listener.bufferedBytes());
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(listener.connections(), 0);
    QVERIFY2(most <= RaiseListener::kMaxLine, qPrintable(QString::number(most)));
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(raised.size(), 0);
    QVERIFY(askToRaise(QStringLiteral("long")));
    QTRY_COMPARE(raised.size(), 1);
  }

  // A connection that sends no line within the idle time-out is closed.
  void idleConnectionIsClosed() {
    RaiseListener listener;
    listener.setIdleTimeout(1000);
    QVERIFY(listener.listen(QStringLiteral("idle")));
    QLocalSocket client;
    client.connectToServer(raiseChannelPath(QStringLiteral("idle")));
    QVERIFY(client.waitForConnected(1000));
    client.write("rai");  // a line begun, never ended
    QTRY_COMPARE(listener.bufferedBytes(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(listener.connections(), 0, 5000);
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
  }

  // Past the cap a new connection is closed at once; a place that frees up takes the next.
  void connectionsAreCapped() {
    RaiseListener listener;
    listener.setIdleTimeout(60000);
    QVERIFY(listener.listen(QStringLiteral("cap")));
    QSignalSpy raised(&listener, &RaiseListener::raiseRequested);
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < RaiseListener::kMaxConnections + 4; ++i) {
      clients.push_back(std::make_unique<QLocalSocket>());
      clients.back()->connectToServer(raiseChannelPath(QStringLiteral("cap")));
      QVERIFY(clients.back()->waitForConnected(1000));
    }
    QTRY_COMPARE(listener.connections(), RaiseListener::kMaxConnections);
    for (int i = RaiseListener::kMaxConnections; i < int(clients.size()); ++i)
      QTRY_COMPARE(clients[size_t(i)]->state(), QLocalSocket::UnconnectedState);
    for (int i = 0; i < RaiseListener::kMaxConnections; ++i)
      QCOMPARE(clients[size_t(i)]->state(), QLocalSocket::ConnectedState);
    clients.front()->disconnectFromServer();
    QTRY_COMPARE(listener.connections(), RaiseListener::kMaxConnections - 1);
    QVERIFY(askToRaise(QStringLiteral("cap")));
    QTRY_COMPARE(raised.size(), 1);
  }
};

QTEST_GUILESS_MAIN(TstPlatformProcesses)
#include "tst_platform_processes.moc"
