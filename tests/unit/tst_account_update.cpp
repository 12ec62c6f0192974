// The update check against the stand-in's update file, the updater start
// (folders removed, program started without arguments in the installation
// directory) and the update-check thread.
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QtTest>

#include "account/UpdateCheck.h"
#include "platform/Launcher.h"
#include "service/HttpClient.h"
#include "support/FakeClock.h"
#include "support/FakeLauncher.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// The updater's folders with something in them, hidden and read-only files included.
void fillUpdaterFolders(const QString& dir) {
  // QVERIFY inside this void helper returns from the helper only. A failure is still recorded
  // against the running test.
  QDir d(dir);
  QVERIFY(d.mkpath("backup/old/deeper"));
  QVERIFY(d.mkpath("updatedir"));
  // Includes a nested file and a dot-file, so removing the folders has to handle both.
  for (const char* name : {"backup/old/deeper/a.bin", "backup/.hidden", "updatedir/comVesko"}) {
    QFile f(d.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // Makes one file read-only for its owner, so removing the folders has to handle it.
  QFile::setPermissions(d.filePath("updatedir/comVesko"), QFile::ReadOwner);
}

// True only when both updater folders are gone.
bool updaterFoldersGone(const QString& dir) {
  return !QFileInfo::exists(dir + "/backup") && !QFileInfo::exists(dir + "/updatedir");
}

}  // namespace

class TstAccountUpdate : public QObject {
  Q_OBJECT
 private:
  StandinFixture standin;

 private Q_SLOTS:
  void initTestCase() {
    SetDefaultHttpTimeouts({2000, 5000});
    QVERIFY(standin.start());
  }
  // Calls failNext for "close" with a count of zero before every test, so no test starts with a
  // close fault armed.
  void init() { standin.failNext("close", 0); }

  // The local version compared against the update file's version=.
  void localVersion() { QCOMPARE(LocalVersion(), QStringLiteral("4.4.0.0")); }

  void check_data() {
    QTest::addColumn<QString>("updateText");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<UpdateCheckResult>("result");
    QTest::newRow("equal") << "vesko\r\nversion=4.4.0.0"
                           << "" << UpdateCheckResult::Current;
    QTest::newRow("newer") << "vesko\r\nversion=4.5.0.0"
                           << "" << UpdateCheckResult::UpdaterStarted;
    // An older remote version also starts the updater: the versions are tested for equality, not
    // for order.
    QTest::newRow("older") << "vesko\r\nversion=4.3.0.0"
                           << "" << UpdateCheckResult::UpdaterStarted;
    // A file with only one item has no version to compare.
    QTest::newRow("single item") << "vesko"
                                 << "" << UpdateCheckResult::NoRemoteVersion;
    // A blank separates items just as a line break does, so version= is still found.
    QTest::newRow("blank separates items") << "vesko version=4.4.0.0\r\nmore"
                                           << "" << UpdateCheckResult::Current;
    // Compared exactly: another spelling of the same version is a difference.
    QTest::newRow("case counts") << "vesko\nVersion=4.4.0.0"
                                 << "" << UpdateCheckResult::UpdaterStarted;
    // A failed fetch is treated as having no remote version, so nothing is started or removed.
    QTest::newRow("status 500") << "vesko\r\nversion=4.5.0.0"
                                << "http500" << UpdateCheckResult::NoRemoteVersion;
    QTest::newRow("connection closed") << "vesko\r\nversion=4.5.0.0"
                                       << "close" << UpdateCheckResult::NoRemoteVersion;
  }
  // Each row makes exactly one request. The updater folders are removed only when the updater is
  // started.
  void check() {
    QFETCH(QString, updateText);
    QFETCH(QString, fault);
    QFETCH(UpdateCheckResult, result);
    TempInstall install;
    // Records each program start, so the launch can be checked.
    FakeLauncher launcher;
    fillUpdaterFolders(install.path());
    QVERIFY(standin.setUpdateText(updateText));
    if (!fault.isEmpty()) QVERIFY(standin.failNext(fault));
    // Clears the requests after setting the update text, so the count below covers only the check.
    standin.clearRequests();

    QCOMPARE(CheckForUpdate(standin.baseUrl(), install.path()), result);

    const QList<RecordedRequest> req = standin.requests();
    QCOMPARE(req.size(), 1);
    QCOMPARE(req[0].path, QStringLiteral("/download/vesko.txt"));
    const bool started = result == UpdateCheckResult::UpdaterStarted;
    const auto starts = launcher.starts();
    QCOMPARE(starts.size(), started ? 1 : 0);
    QCOMPARE(updaterFoldersGone(install.path()), started);
    if (started) {
      // Starts Update from the installation directory, with no arguments and that directory as the
      // working directory.
      QCOMPARE(starts[0].program, install.path() + "/Update");
      QVERIFY(starts[0].arguments.isEmpty());
      QCOMPARE(starts[0].workingDir, install.path());
    }
  }

  void unreachableSite() {
    TempInstall install;
    FakeLauncher launcher;
    // Port 1 on loopback is unreachable, and that counts as no remote version.
    QCOMPARE(CheckForUpdate("http://127.0.0.1:1", install.path()), UpdateCheckResult::NoRemoteVersion);
    QVERIFY(launcher.starts().isEmpty());
  }

  void noLocalVersion() {
    TempInstall install;
    FakeLauncher launcher;
    QVERIFY(standin.setUpdateText("vesko\r\nversion=4.5.0.0"));
    standin.clearRequests();
    // An empty local version stops the check before any request is made.
    QCOMPARE(CheckForUpdate(standin.baseUrl(), install.path(), QString()), UpdateCheckResult::NoLocalVersion);
    QVERIFY(standin.requests().isEmpty());
    QVERIFY(launcher.starts().isEmpty());
  }

  // The real start: a stand-in updater script records how it was started.
  void updaterRuns() {
    TempInstall install;
    fillUpdaterFolders(install.path());
    const QString record = install.file("started.txt");
    install.writeFile("Update",
                      "#!/bin/sh\necho \"$#\" > started.tmp\npwd >> started.tmp\nmv started.tmp started.txt\n");
    // Without the owner execute bit the script could not be started.
    QVERIFY(QFile::setPermissions(install.file("Update"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(StartUpdater());
    QVERIFY(updaterFoldersGone(install.path()));
    // The updater runs apart from the test, so the test waits up to ten seconds for its record.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("0"));  // no arguments
    // Canonical paths are compared, so links in the temporary path do not cause a false mismatch.
    QCOMPARE(QFileInfo(lines.value(1)).canonicalFilePath(), QFileInfo(install.path()).canonicalFilePath());
  }

  void updaterMissing() {
    TempInstall install;
    fillUpdaterFolders(install.path());
    // A missing Update program makes the start fail, but the folders are removed first anyway.
    QVERIFY(!StartUpdater());
    QVERIFY(updaterFoldersGone(install.path()));
  }

  // The thread waits five seconds through the clock, checks once and frees itself.
  void thread() {
    TempInstall install({{"SiteBaseUrl", standin.baseUrl()}});
    FakeClock clock;
    FakeLauncher launcher;
    QVERIFY(standin.setUpdateText("vesko\r\nversion=4.4.0.1"));
    std::optional<UpdateCheckResult> result;
    // QPointer turns null once the thread deletes itself, and the wait below uses that.
    QPointer<GETHTTPThread> t = new GETHTTPThread;
    connect(t, &GETHTTPThread::checked, this, [&result](UpdateCheckResult r) { result = r; });
    t->start();
    QTRY_VERIFY(t.isNull());
    QVERIFY(result.has_value());
    QCOMPARE(*result, UpdateCheckResult::UpdaterStarted);
    // The fake clock records the single 5000 ms wait instead of sleeping.
    QCOMPARE(clock.sleeps(), QList<int>{5000});
    QCOMPARE(launcher.starts().size(), 1);
    QCOMPARE(launcher.starts()[0].workingDir, install.path());
  }
};

QTEST_GUILESS_MAIN(TstAccountUpdate)
#include "tst_account_update.moc"
