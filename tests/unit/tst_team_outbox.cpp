// The desk's local side of the team database, against a real PostgreSQL server and a real
// encrypted file: sent rows queued in the outbox and written to the server exactly once
// (batches, an answer lost on the way, the server away and back), and the local copy of the
// team's opt-out list with its age.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/TeamOutbox.h"
#include "data/TeamStore.h"
#include "support/PostgresFixture.h"

namespace {

TeamStore::SmsRow sms(const QString& mobno) {
  TeamStore::SmsRow r;
  r.mobno = mobno;
  r.num = 1;
  r.msg = QStringLiteral("会议通知 \"A\"");
  r.tag = QStringLiteral("成功");
  r.intime = QStringLiteral("2026-05-01 10:00:00");
  return r;
}

TeamStore::TaskRow task(TeamStore::TaskKind kind, const QString& snum) {
  TeamStore::TaskRow t;
  t.kind = kind;
  t.snum = snum;
  t.numbers = QStringLiteral("13800000001");
  t.count = 1;
  t.amount = QStringLiteral("0.1200");
  t.intime = QStringLiteral("2026-05-01 10:05:00");
  return t;
}

}  // namespace

class TstTeamOutbox : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  QTemporaryDir dir;
  std::unique_ptr<Database> local;
  int run = 0;

  bool openStore(TeamStore& store, const QString& account, const QString& desk = QStringLiteral("front")) {
    QString error;
    const bool ok = store.open(pg.settings(desk), account, &error);
    if (!ok) qWarning("%s", qPrintable(error));
    return ok;
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.errorText())); }
  void init() {
    const QString path = dir.filePath(QStringLiteral("desk%1.db").arg(++run));
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, "outbox-key", &error), qPrintable(error));
    local = std::make_unique<Database>();
    local->configure(path, "outbox-key");
  }
  void cleanup() { local.reset(); }

  void rowsWrittenOnce() {
    const QString acme = QStringLiteral("outbox");
    TeamStore team;
    QVERIFY(openStore(team, acme));
    for (int i = 1; i <= 3; ++i) QVERIFY(TeamOutbox::add(*local, acme, sms(QStringLiteral("1380000000%1").arg(i))));
    QVERIFY(TeamOutbox::add(*local, acme, task(TeamStore::TaskKind::Voice, QStringLiteral("V1"))));
    QVERIFY(TeamOutbox::add(*local, acme, task(TeamStore::TaskKind::Fax, QStringLiteral("F1"))));
    QVERIFY(TeamOutbox::add(*local, QStringLiteral("someone-else"), sms(QStringLiteral("13900000000"))));
    QCOMPARE(TeamOutbox::pending(*local, acme), 5);

    // Two rows a batch: three round trips, every row once.
    QString error;
    QCOMPARE(TeamOutbox::flush(*local, team, 2, &error), 5);
    QCOMPARE(TeamOutbox::pending(*local, acme), 0);
    QCOMPARE(TeamOutbox::pending(*local, QStringLiteral("someone-else")), 1);
    const auto stored = team.smsRows();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[0].msg, QStringLiteral("会议通知 \"A\""));
    QCOMPARE(stored[0].desk, QStringLiteral("front"));
    QCOMPARE(team.taskRows(TeamStore::TaskKind::Voice).size(), 1);
    QCOMPARE(team.taskRows(TeamStore::TaskKind::Fax).value(0).amount, QStringLiteral("0.1200"));
    QCOMPARE(TeamOutbox::flush(*local, team), 0);

    // The server got a row but its answer was lost: the row is still queued here. Writing it
    // again leaves one copy and empties the outbox.
    TeamStore::SmsRow lost = sms(QStringLiteral("13800000009"));
    lost.id = QUuid::createUuid();
    QVERIFY(TeamOutbox::add(*local, acme, lost));
    QCOMPARE(team.uploadSmsRows({lost}), 1);
    QCOMPARE(TeamOutbox::flush(*local, team, 500, &error), 0);
    QCOMPARE(TeamOutbox::pending(*local, acme), 0);
    QCOMPARE(team.smsRows().size(), 4);
    // Queuing the same row twice keeps it once.
    QVERIFY(TeamOutbox::add(*local, acme, lost));
    QVERIFY(TeamOutbox::add(*local, acme, lost));
    QCOMPARE(TeamOutbox::pending(*local, acme), 1);
  }

  void optOutCopy() {
    const QString acme = QStringLiteral("copy");
    TeamStore team;
    QVERIFY(openStore(team, acme));
    QVERIFY(!TeamOptOutCopy::takenAt(*local, acme).isValid());
    QCOMPARE(team.addOptOuts({QStringLiteral("13700000001"), QStringLiteral("13700000002")}), 2);
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30, 0));
    QVERIFY(TeamOptOutCopy::refresh(*local, team, now));
    QCOMPARE(TeamOptOutCopy::numbers(*local, acme), (QStringList{"13700000001", "13700000002"}));
    QCOMPARE(TeamOptOutCopy::takenAt(*local, acme), now);

    // Another desk's change reaches the copy at the next refresh; a number taken off goes.
    TeamStore back;
    QVERIFY(openStore(back, acme, QStringLiteral("back")));
    QCOMPARE(back.addOptOuts({QStringLiteral("13700000003")}), 1);
    QVERIFY(back.removeOptOuts({QStringLiteral("13700000001")}));
    QCOMPARE(TeamOptOutCopy::numbers(*local, acme).size(), 2);
    QVERIFY(TeamOptOutCopy::refresh(*local, team, now.addSecs(60)));
    QCOMPARE(TeamOptOutCopy::numbers(*local, acme), (QStringList{"13700000002", "13700000003"}));
    QCOMPARE(TeamOptOutCopy::takenAt(*local, acme), now.addSecs(60));
    QVERIFY(TeamOptOutCopy::numbers(*local, QStringLiteral("other")).isEmpty());
  }

  void ageText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("just taken") << qint64(30) << "退订名单为刚取得的副本";
    QTest::newRow("minutes") << qint64(59 * 60 + 59) << "退订名单为 59 分钟前的副本";
    QTest::newRow("an hour") << qint64(60 * 60) << "退订名单为 1 小时前的副本";
    QTest::newRow("still hours") << qint64(47 * 3600 + 59 * 60) << "退订名单为 47 小时前的副本";
    QTest::newRow("days") << qint64(72 * 3600) << "退订名单为 3 天前的副本";
    QTest::newRow("clock set back") << qint64(-600) << "退订名单为刚取得的副本";
  }
  void ageText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    const QDateTime taken(QDate(2026, 5, 1), QTime(9, 0, 0));
    QCOMPARE(TeamOptOutCopy::ageText(taken, taken.addSecs(seconds)), text);
    QCOMPARE(TeamOptOutCopy::ageText(QDateTime(), taken), QStringLiteral("没有团队退订名单的副本"));
  }

  // Last: the server goes away with rows queued, and comes back.
  void serverAwayRowsWait() {
    const QString acme = QStringLiteral("away");
    TeamStore team;
    QVERIFY(openStore(team, acme));
    QCOMPARE(team.addOptOuts({QStringLiteral("13700000001")}), 1);
    QVERIFY(TeamOptOutCopy::refresh(*local, team, QDateTime::currentDateTime()));
    QVERIFY(TeamOutbox::add(*local, acme, sms(QStringLiteral("13800000001"))));
    QVERIFY(TeamOutbox::add(*local, acme, task(TeamStore::TaskKind::Mms, QStringLiteral("M1"))));
    QVERIFY(pg.stop());

    QString error;
    QCOMPARE(TeamOutbox::flush(*local, team, 500, &error), -1);
    QVERIFY2(error.startsWith(QStringLiteral("记录暂时无法写入团队数据库，将在下次连接时再写")), qPrintable(error));
    QCOMPARE(TeamOutbox::pending(*local, acme), 2);
    QVERIFY(!TeamOptOutCopy::refresh(*local, team, QDateTime::currentDateTime(), &error));
    // The copy stays for the sends meanwhile.
    QCOMPARE(TeamOptOutCopy::numbers(*local, acme), QStringList{"13700000001"});
    QVERIFY(TeamOutbox::add(*local, acme, sms(QStringLiteral("13800000002"))));

    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    QVERIFY(openStore(team, acme));
    QCOMPARE(TeamOutbox::flush(*local, team, 500, &error), 3);
    QCOMPARE(TeamOutbox::pending(*local, acme), 0);
    QCOMPARE(team.smsRows().size(), 2);
    QCOMPARE(team.taskRows(TeamStore::TaskKind::Mms).size(), 1);
  }
};

QTEST_GUILESS_MAIN(TstTeamOutbox)
#include "tst_team_outbox.moc"
