// Programs started by this one and the raise channel between running programs:
// a watched program counts as running exactly while it runs; "raise" reaches the
// listener of a channel and nobody when nothing listens.
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TstPlatformProcesses)
#include "tst_platform_processes.moc"
