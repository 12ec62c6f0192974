// The link of one desk to the team database, against a real PostgreSQL server and real
// encrypted files: it connects in the background, takes the team's opt-out list into the
// local copy and writes what the desk queued; a stopped server makes it unavailable and it
// comes back by itself on its interval; the send list holds the team's numbers only while a
// link serves the file; opt-outs added and taken off at a desk reach the server in order.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "data/TeamStore.h"
#include "support/PostgresFixture.h"

class TstTeamLink : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  QTemporaryDir dir;
  int files = 0;

  std::unique_ptr<Database> newDesk() {
    const QString path = dir.filePath(QStringLiteral("desk%1.db").arg(++files));
    QString error;
    if (!DbMaintenance::createDatabase(path, "link-key", &error)) qWarning("%s", qPrintable(error));
    auto db = std::make_unique<Database>();
    db->configure(path, "link-key");
    return db;
  }
  QStringList teamOptOuts(const QString& account) {
    TeamStore store;
    if (!store.open(pg.settings(QStringLiteral("check")), account)) return {QStringLiteral("<no server>")};
    return store.optOuts();
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.errorText())); }
  void cleanupTestCase() {}

  void sendListOnlyInTeamMode() {
    const QString acct = QStringLiteral("listacct");
    auto desk = newDesk();
    {
      TeamStore store;
      QVERIFY(store.open(pg.settings(), acct));
      QCOMPARE(store.addOptOuts({QStringLiteral("13900000009")}), 1);
    }
    QCOMPARE(OptOutList::add(*desk, acct, {QStringLiteral("13800000001")}), 1);
    {
      TeamLink link(*desk, pg.settings(QStringLiteral("front")), acct);
      QSignalSpy up(&link, &TeamLink::availabilityChanged);
      link.start(60000);
      QTRY_COMPARE(up.size(), 1);
      QCOMPARE(up[0][0].toBool(), true);
      QVERIFY(TeamLink::serves(*desk, acct));
      QVERIFY(!TeamLink::serves(*desk, QStringLiteral("other")));
      QTRY_COMPARE(TeamOptOutCopy::numbers(*desk, acct), QStringList{"13900000009"});
      QCOMPARE(OptOutList::sendList(*desk, acct), (QStringList{"13800000001", "13900000009"}));
      QStringList entries{"13800000001", "13800000002", "139 0000 0009"};
      QCOMPARE(OptOutList::removeListed(*desk, acct, &entries), 2);
      QCOMPARE(entries, QStringList{"13800000002"});
      // The desk's own list stays its own.
      QCOMPARE(OptOutList::numbers(*desk, acct), QStringList{"13800000001"});
      QCOMPARE(link.optOutNote(), QString());
    }
    // Team mode off: the copy is still in the file, and nothing of it counts.
    QVERIFY(!TeamLink::serves(*desk, acct));
    QCOMPARE(TeamOptOutCopy::numbers(*desk, acct).size(), 1);
    QCOMPARE(OptOutList::sendList(*desk, acct), QStringList{"13800000001"});
    QCOMPARE(TeamOutbox::pendingOptOutChanges(*desk, acct), 0);
    // Nor is an opt-out queued for the team.
    QCOMPARE(OptOutList::add(*desk, acct, {QStringLiteral("13800000005")}), 1);
    QCOMPARE(TeamOutbox::pendingOptOutChanges(*desk, acct), 0);
  }

  void changesInOrderAndServerAway() {
    const QString acct = QStringLiteral("awayacct");
    auto desk = newDesk();
    TeamLink link(*desk, pg.settings(QStringLiteral("front")), acct);
    QSignalSpy availability(&link, &TeamLink::availabilityChanged);
    link.start(300);
    QTRY_VERIFY(link.isAvailable());

    // Added here: on the server at once.
    QCOMPARE(OptOutList::add(*desk, acct, {QStringLiteral("13700000001"), QStringLiteral("13700000002")}), 2);
    QTRY_COMPARE(teamOptOuts(acct), (QStringList{"13700000001", "13700000002"}));
    QTRY_COMPARE(TeamOutbox::pendingOptOutChanges(*desk, acct), 0);

    QVERIFY(pg.stop());
    QTRY_VERIFY(!link.isAvailable());
    QVERIFY(link.lastError().contains(QStringLiteral("团队数据库")));
    QTRY_COMPARE(availability.last()[0].toBool(), false);
    QVERIFY2(link.optOutNote().startsWith(QStringLiteral("退订名单为")), qPrintable(link.optOutNote()));
    QString error;
    QVERIFY(!link.refreshOptOuts(1, &error));
    QVERIFY(!error.isEmpty());

    // Made while the server is away: an addition, then the same number taken off again, and
    // one taken off that was listed before; the send list drops it at once.
    QVERIFY(OptOutList::add(*desk, acct, {QStringLiteral("13700000003")}) == 1);
    QVERIFY(OptOutList::remove(*desk, acct, {QStringLiteral("13700000003"), QStringLiteral("13700000001")}));
    QCOMPARE(OptOutList::sendList(*desk, acct), QStringList{"13700000002"});
    QCOMPARE(TeamOutbox::pendingOptOutChanges(*desk, acct), 3);
    TeamStore::SmsRow row;
    row.mobno = QStringLiteral("13600000000");
    row.num = 1;
    row.msg = QStringLiteral("通知");
    row.tag = QStringLiteral("成功");
    row.intime = QStringLiteral("2026-05-01 09:00:00");
    QVERIFY(TeamOutbox::add(*desk, acct, row));

    // Back: the interval brings the link up again and everything across, in order, once.
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(link.isAvailable(), 15000);
    QTRY_COMPARE(availability.last()[0].toBool(), true);
    QTRY_COMPARE(TeamOutbox::pendingOptOutChanges(*desk, acct), 0);
    QTRY_COMPARE(TeamOutbox::pending(*desk, acct), 0);
    QCOMPARE(teamOptOuts(acct), QStringList{"13700000002"});
    TeamStore store;
    QVERIFY(store.open(pg.settings(QStringLiteral("check")), acct));
    QCOMPARE(store.smsRows().size(), 1);
    QCOMPARE(store.smsRows().first().desk, QStringLiteral("front"));
    QTRY_COMPARE(TeamOptOutCopy::numbers(*desk, acct), QStringList{"13700000002"});
  }
};

QTEST_GUILESS_MAIN(TstTeamLink)
#include "tst_team_link.moc"
