// Two desks of one account in team mode, against the stand-in service and a real PostgreSQL
// server: desk A (a local file of its own and its team link) takes an opt-out, and desk B
// (the program's windows, logged in, another local file) leaves that number out of its next
// SMS task, as the gateway's record shows. With the server stopped, desk B's send still goes
// with the last copy of the team's list, the cost line says how old it is, and the sent rows
// reach the server once it is back, each exactly once; so do those of a two-batch task during
// which the server stops after the first batch's row was written.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QSignalSpy>

#include <memory>

#include "account/Amount.h"
#include "app/AppContext.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "data/TeamStore.h"
#include "platform/ProtectedData.h"
#include "settings/Config.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/SendEngine.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/PostgresFixture.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {
const QString kAccount = QStringLiteral("demo");
}

class TstE2eTeam : public QObject {
  Q_OBJECT

  StandinFixture service;
  PostgresFixture pg;
  QTemporaryDir work;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

  // Every number the gateway stored for the account.
  QStringList gatewayNumbers() {
    QByteArray stored;
    if (service.admin("GET", "/_admin/sms/demo", {}, &stored) != 200) return {QStringLiteral("<no answer>")};
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(stored).array())
      out += v.toObject().value("mobno").toString().split(u',');
    out.sort();
    return out;
  }
  QList<TeamStore::SmsRow> serverRows() {
    TeamStore store;
    if (!store.open(pg.settings(QStringLiteral("check")), kAccount)) return {};
    return store.smsRows();
  }
  void send(const QStringList& numbers) {
    TForm3* sms = ctx->form3;
    ctx->form2->showPane(PaneId::Sms);
    QTRY_VERIFY(sms->isVisible());
    sms->txt->setPlainText(QStringLiteral("周五下午三点开会"));
    sms->appendNumbers(numbers);
    QTRY_COMPARE(sms->numbers->count(), qint64(numbers.size()));
    QTest::mouseClick(sms->btsend, Qt::LeftButton);
    QTRY_VERIFY(!sms->btsend->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sms->btsend->isEnabled(), 60000);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(work.isValid());
    QVERIFY(service.start());
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    const Config::TeamConfig team = pg.teamConfig(QStringLiteral("desk-B"));
    QVERIFY(Config(install->file("lumex.ini")).setTeam(team));
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    QVERIFY(LogInThroughWindow(ctx->form1, kAccount, QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(ctx->teamLink());
    QTRY_VERIFY(ctx->teamLink()->isAvailable());
  }

  void cleanupTestCase() {
    if (ctx) QTRY_VERIFY_WITH_TIMEOUT(ctx->form3->btsend->isEnabled(), 60000);
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void optOutAtOneDeskKeepsNumberFromTheOther() {
    // Desk A: its own file and link, the same account.
    const QString path = work.filePath(QStringLiteral("deskA.db"));
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, "desk-a-key", &error), qPrintable(error));
    Database deskA;
    deskA.configure(path, "desk-a-key");
    {
      TeamLink linkA(deskA, pg.settings(QStringLiteral("desk-A")), kAccount);
      linkA.start();
      QTRY_VERIFY(linkA.isAvailable());
      QCOMPARE(OptOutList::add(deskA, kAccount, {QStringLiteral("13800000002")}), 1);
      TeamStore check;
      QVERIFY(check.open(pg.settings(QStringLiteral("check")), kAccount));
      QTRY_COMPARE(check.optOuts(), QStringList{"13800000002"});
    }

    // Desk B took its copy at login, before the opt-out: the send takes the list again.
    send({QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")});
    const QString log = ctx->form3->sendlog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("已排除退订号码 1 个。")), qPrintable(log));
    QCOMPARE(gatewayNumbers(), (QStringList{"13800000001", "13800000003"}));
    // Desk B's own list stays as it was.
    QCOMPARE(OptOutList::numbers(Database::conn1(), kAccount), QStringList());
    // The sent row's copy reaches the server with the desk's name.
    QTRY_COMPARE(serverRows().size(), 1);
    QCOMPARE(serverRows().first().desk, QStringLiteral("desk-B"));
    QCOMPARE(serverRows().first().mobno, QStringLiteral("13800000001,13800000003"));
    // With what it cost and the messages each number received, for the office's statistics.
    QCOMPARE(serverRows().first().segments, 1);
    QCOMPARE(Amount::parse(serverRows().first().cost).value_or(Amount()).micros(), qint64(160000));  // 0.08 x 2
    QCOMPARE(TeamOutbox::pending(Database::conn1(), kAccount), 0);
  }

  void serverAwaySendGoesWithTheCopy() {
    TeamLink* link = ctx->teamLink();
    QVERIFY(pg.stop());
    send({QStringLiteral("13800000002"), QStringLiteral("13800000004")});
    const QString log = ctx->form3->sendlog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("已排除退订号码 1 个。")), qPrintable(log));
    QCOMPARE(gatewayNumbers(), (QStringList{"13800000001", "13800000003", "13800000004"}));
    QVERIFY(!link->isAvailable());
    QTRY_VERIFY2(ctx->form3->costLine->text().contains(QStringLiteral("退订名单为")),
                 qPrintable(ctx->form3->costLine->text()));
    QVERIFY(!SaveScreenshot(ctx->form2, QStringLiteral("e2e-team"), QStringLiteral("server_away")).isEmpty());
    QCOMPARE(TeamOutbox::pending(Database::conn1(), kAccount), 1);

    // Back: the link's next round (the interval's, asked for now) writes the row once.
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    link->flushSoon();
    QTRY_VERIFY_WITH_TIMEOUT(link->isAvailable(), 15000);
    QTRY_COMPARE(TeamOutbox::pending(Database::conn1(), kAccount), 0);
    QList<TeamStore::SmsRow> rows = serverRows();
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].id != rows[1].id);
    QSignalSpy synced(link, &TeamLink::synced);
    link->flushSoon();
    QTRY_COMPARE(synced.size(), 1);
    QVERIFY(synced[0][0].toBool());
    QCOMPARE(serverRows().size(), 2);
    QTRY_VERIFY(!ctx->form3->costLine->text().contains(QStringLiteral("退订名单为")));
  }

  // A terminal command of the same desk (its own process, the same installation) leaves
  // out the team's opt-outs and writes its sent rows to the team database; with the server
  // away it sends with the last copy, says so, and leaves the row for the next connect.
  void commandSendsAsADeskOfTheTeam() {
    const QString program = install->file(QStringLiteral("comVesko"));
    QVERIFY(QFile::copy(QStringLiteral(VESKO_BIN_DIR "/comVesko"), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(QStringLiteral(VESKO_BIN_DIR "/comVesko"))));
    // The command unseals the team password with the user's key, found in its configuration folder.
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("comVesko"))));
    QVERIFY(QFile::link(ProtectedData::keyFilePath(), home.filePath(QStringLiteral("comVesko/user.key"))));
    const auto command = [&](const QStringList& numbers, QByteArray* err) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
      env.remove(QStringLiteral("DISPLAY"));
      p.setProcessEnvironment(env);
      p.start(program, {"send", "--account", kAccount, "--password-stdin", "--yes", "--text", "周五下午三点开会",
                        "--to", numbers.join(u',')});
      p.write("demo2026\n");
      p.closeWriteChannel();
      if (!p.waitForFinished(60000)) return -1;
      *err = p.readAllStandardError();
      return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    struct Step {
      bool serverUp;
      QStringList numbers;
      QString sent;  // what reaches the gateway
    };
    const Step steps[] = {{true, {"13800000002", "13800000005"}, "13800000005"},
                          {false, {"13800000002", "13800000006"}, "13800000006"}};
    for (const Step& step : steps) {
      const qsizetype before = serverRows().size();
      if (!step.serverUp) QVERIFY(pg.stop());
      const QStringList gatewayBefore = gatewayNumbers();
      QByteArray err;
      QCOMPARE(command(step.numbers, &err), 0);
      const QString said = QString::fromUtf8(err);
      QVERIFY2(said.contains(QStringLiteral("已排除退订号码 1 个。")), qPrintable(said));
      QCOMPARE(said.contains(QStringLiteral("团队数据库无法连接")), !step.serverUp);
      QStringList expected = gatewayBefore + QStringList{step.sent};
      expected.sort();
      QCOMPARE(gatewayNumbers(), expected);
      if (step.serverUp) {
        const QList<TeamStore::SmsRow> rows = serverRows();
        QCOMPARE(rows.size(), before + 1);
        QCOMPARE(std::count_if(rows.cbegin(), rows.cend(),
                               [&](const TeamStore::SmsRow& r) {
                                 return r.mobno == step.sent && r.desk == QStringLiteral("desk-B");
                               }),
                 1);
      } else {
        QVERIFY2(said.contains(QStringLiteral("退订名单为")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 条记录留在本机")), qPrintable(said));
        QCOMPARE(TeamOutbox::pending(Database::conn1(), kAccount), 1);
        // Back: the window's link writes the command's row, once.
        QVERIFY2(pg.start(), qPrintable(pg.errorText()));
        ctx->teamLink()->flushSoon();
        QTRY_COMPARE_WITH_TIMEOUT(TeamOutbox::pending(Database::conn1(), kAccount), 0, 15000);
        QCOMPARE(serverRows().size(), before + 1);
      }
    }
  }

  // A task of two batches; the server is stopped on the task's own thread as soon as the
  // first batch's row is written locally (its copy may be on its way to the server then),
  // and started again after the task. Every batch's row reaches the server once, under the
  // id it was queued with, and the gateway got every number once.
  void serverStoppedBetweenBatches() {
    TeamLink* link = ctx->teamLink();
    QTRY_VERIFY_WITH_TIMEOUT(link->isAvailable(), 15000);
    // Enough balance at the gateway for the task.
    QCOMPARE(service.admin("POST", "/_admin/accounts", R"({"uid":"demo","pwd":"demo2026","balance":10000})"), 200);
    const QStringList gatewayBefore = gatewayNumbers();
    const qsizetype serverBefore = serverRows().size();
    QStringList numbers;
    for (int i = 0; i <= SendsmsThread::kBatchSize; ++i) numbers << QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0'));

    SendTaskInput in = SendTaskInput::fromSession(ctx->session);
    in.numbersText = numbers.join(u'\n');
    in.numberCount = int(numbers.size());
    in.messageText = QStringLiteral("周五下午三点开会");
    in.balance = QStringLiteral("10000");
    in.pauseMs = 0;
    const auto localRows = [] {
      return Database::conn1()
          .exec(QStringLiteral("SELECT count(*) FROM send WHERE uid = ?"), {kAccount})
          .rows.value(0)
          .value(0)
          .toInt();
    };
    const int rowsBefore = localRows();
    auto* task = new SendsmsThread(in);
    QSignalSpy ended(task, &SendsmsThread::ended);
    bool stopped = false;
    int rowsAtStop = -1;  // the task's rows in the local file when the server went
    connect(
        task, &SendsmsThread::progress, this,
        [&](int done, int total) {
          if (done != 1 || total != 2) return;
          rowsAtStop = localRows() - rowsBefore;
          stopped = pg.stop();
        },
        Qt::DirectConnection);
    task->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QCOMPARE(ended[0][0].value<SendsmsThread::Outcome>(), SendsmsThread::Outcome::Completed);
    QVERIFY(stopped);
    QCOMPARE(rowsAtStop, 1);
    QCOMPARE(localRows() - rowsBefore, 2);

    // What waits for the server: the second batch's row, and the first one's unless its copy
    // got through before the stop.
    const Database::Result waiting =
        Database::conn1().exec(QStringLiteral("SELECT id FROM teamoutbox WHERE uid = ?"), {kAccount});
    QVERIFY(waiting.ok);
    QVERIFY2(waiting.rows.size() == 1 || waiting.rows.size() == 2, qPrintable(QString::number(waiting.rows.size())));
    QList<QUuid> waitingIds;
    for (const QVariantList& r : waiting.rows) waitingIds << QUuid::fromString(r[0].toString());

    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    link->flushSoon();
    QTRY_VERIFY_WITH_TIMEOUT(link->isAvailable(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(TeamOutbox::pending(Database::conn1(), kAccount), 0, 15000);

    // On the server: the task's two rows, one per batch, each once.
    const QList<TeamStore::SmsRow> all = serverRows();
    QCOMPARE(all.size(), serverBefore + 2);
    QList<TeamStore::SmsRow> rows;
    for (const TeamStore::SmsRow& r : all)
      if (r.mobno.startsWith(QStringLiteral("139"))) rows << r;
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].id != rows[1].id);
    QStringList serverNumbers;
    QList<int> counts;
    for (const TeamStore::SmsRow& r : rows) {
      serverNumbers += r.mobno.split(u',');
      counts << r.num;
      QCOMPARE(r.desk, QStringLiteral("desk-B"));
    }
    std::sort(counts.begin(), counts.end());
    QCOMPARE(counts, (QList<int>{1, SendsmsThread::kBatchSize}));
    serverNumbers.sort();
    QCOMPARE(serverNumbers, numbers);
    for (const QUuid& id : waitingIds) QVERIFY2(rows[0].id == id || rows[1].id == id, qPrintable(id.toString()));
    // The gateway got every number of the task once.
    QStringList expected = gatewayBefore + numbers;
    expected.sort();
    QCOMPARE(gatewayNumbers(), expected);
  }
};

QTEST_MAIN(TstE2eTeam)
#include "tst_e2e_team.moc"
