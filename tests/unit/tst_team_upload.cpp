// Uploading a desk's local address book, phrases and opt-out list into the team store of a
// real PostgreSQL server: the report's counts, merging by number into what another desk
// already stored, groups found again by name, another account's local rows left behind, a
// second upload that adds nothing, and a failed upload that leaves the team store as it was.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/TeamStore.h"
#include "data/TeamUpload.h"
#include "support/PostgresFixture.h"

class TstTeamUpload : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  QTemporaryDir dir;
  std::unique_ptr<Database> local;
  int run = 0;

  void exec(const QString& sql, const QVariantList& params) {
    const auto r = local->exec(sql, params);
    QVERIFY2(r.ok, qPrintable(r.error));
  }
  // The desk's local rows: two accounts, groups, a number twice, an empty number, a phrase
  // twice, shared phrases of "guest".
  void fillLocal(const QString& acme) {
    exec("INSERT INTO tel (ID, PID, Caption, uid) VALUES (1, 0, '客户', ?), (2, 1, 'VIP', ?), (3, 0, '别的', 'other')",
         {acme, acme});
    exec(
        "INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) VALUES "
        "('13800000001', '张三', '', '', ?, 2), (' 138 0000 0002', '李四(本机)', '0571-1', '老客户', ?, 1), "
        "('', '无号码', '', '', ?, 0), ('13800000001', '', '', 'second', ?, 0), ('13900000009', 'X', '', '', 'other', "
        "3)",
        {acme, acme, acme, acme});
    exec("INSERT INTO mb (ID, PID, Caption, uid) VALUES (1, 0, '节日', ?)", {acme});
    exec(
        "INSERT INTO mbsms (msg, tid, uid) VALUES ('新年快乐', 1, ?), ('新年快乐', 0, ?), ('  ', 0, ?), "
        "('shared', 0, 'guest')",
        {acme, acme, acme});
    QCOMPARE(OptOutList::add(*local, acme, {"13700000001", "13700000002"}), 2);
    QCOMPARE(OptOutList::add(*local, QStringLiteral("other"), {"13700000009"}), 1);
  }
  bool openStore(TeamStore& store, const QString& account, const QString& desk) {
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
    QVERIFY2(DbMaintenance::createDatabase(path, "upload-key", &error), qPrintable(error));
    local = std::make_unique<Database>();
    local->configure(path, "upload-key");
  }
  void cleanup() { local.reset(); }

  void mergedWithReport() {
    const QString acme = QStringLiteral("acme");
    fillLocal(acme);
    // What the back desk stored before.
    TeamStore back;
    QVERIFY(openStore(back, acme, QStringLiteral("back")));
    const qint64 customers = back.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("客户"));
    TeamStore::Contact li;
    li.group = customers;
    li.mobno = QStringLiteral("13800000002");
    li.tname = QStringLiteral("李四");
    QVERIFY(back.addContact(&li) > 0);
    QCOMPARE(back.addOptOuts({QStringLiteral("13700000002")}), 1);

    TeamStore front;
    QVERIFY(openStore(front, acme, QStringLiteral("front")));
    TeamUploadReport report;
    QString error;
    QVERIFY2(TeamUpload::run(*local, front, acme, &report, &error), qPrintable(error));
    QCOMPARE(report.summary(), QStringLiteral("上传完成：分组新增 2；联系人新增 1、合并 2、跳过 1；短语新增 1、跳过 2；"
                                              "退订号码新增 1、跳过 1"));

    // The groups: 客户 found again, VIP under it, 节日 among the phrase groups.
    const auto groups = back.groups(TeamStore::GroupKind::Contacts);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[1].caption, QStringLiteral("VIP"));
    QCOMPARE(groups[1].parent, customers);
    const auto contacts = back.contacts();
    QCOMPARE(contacts.size(), 2);
    // The team's name stays; empty fields are filled from the desk.
    QCOMPARE(contacts[0].tname, QStringLiteral("李四"));
    QCOMPARE(contacts[0].othertel, QStringLiteral("0571-1"));
    QCOMPARE(contacts[0].memo, QStringLiteral("老客户"));
    QCOMPARE(contacts[0].changedBy, QStringLiteral("front"));
    QCOMPARE(contacts[1].mobno, QStringLiteral("13800000001"));
    QCOMPARE(contacts[1].group, groups[1].id);
    QCOMPARE(contacts[1].memo, QStringLiteral("second"));
    const auto phraseGroups = back.groups(TeamStore::GroupKind::Phrases);
    QCOMPARE(phraseGroups.size(), 1);
    const auto phrases = back.phrases();
    QCOMPARE(phrases.size(), 1);
    QCOMPARE(phrases[0].group, phraseGroups[0].id);
    QCOMPARE(back.optOuts(), (QStringList{"13700000001", "13700000002"}));

    // Once more: nothing new.
    QVERIFY2(TeamUpload::run(*local, front, acme, &report, &error), qPrintable(error));
    QCOMPARE(report.summary(), QStringLiteral("上传完成：分组新增 0；联系人新增 0、合并 0、跳过 4；短语新增 0、跳过 3；"
                                              "退订号码新增 0、跳过 2"));
    QCOMPARE(back.contacts().size(), 2);
    QCOMPARE(back.groups(TeamStore::GroupKind::Contacts).size(), 2);
    QCOMPARE(back.phrases().size(), 1);

    // The other account's local rows went nowhere.
    TeamStore other;
    QVERIFY(openStore(other, QStringLiteral("other"), QStringLiteral("front")));
    QVERIFY(other.contacts().isEmpty());
    QVERIFY(other.optOuts().isEmpty());
  }

  // A value the server refuses, met after contacts and groups were written: the team store
  // keeps none of this upload.
  void failedUploadChangesNothing() {
    const QString acme = QStringLiteral("atomic");
    fillLocal(acme);
    exec("INSERT INTO mbsms (msg, tid, uid) VALUES (?, 0, ?)", {QStringLiteral("bad") + QChar(0) + "text", acme});
    TeamStore front;
    QVERIFY(openStore(front, acme, QStringLiteral("front")));
    TeamUploadReport report;
    QString error;
    QVERIFY(!TeamUpload::run(*local, front, acme, &report, &error));
    QVERIFY2(error.startsWith(QStringLiteral("上传到团队数据库失败，团队数据库没有任何改变：")), qPrintable(error));
    QVERIFY(front.contacts().isEmpty());
    QVERIFY(front.groups(TeamStore::GroupKind::Contacts).isEmpty());
    QVERIFY(front.phrases().isEmpty());
    QVERIFY(front.optOuts().isEmpty());
    // The store is usable afterwards.
    QCOMPARE(front.addOptOuts({QStringLiteral("13700000005")}), 1);
  }

  void wrongAccountRefused() {
    TeamStore front;
    QVERIFY(openStore(front, QStringLiteral("acme"), QStringLiteral("front")));
    TeamUploadReport report;
    QString error;
    QVERIFY(!TeamUpload::run(*local, front, QStringLiteral("other"), &report, &error));
    QVERIFY2(error.contains(QStringLiteral("other")), qPrintable(error));
  }
};

QTEST_GUILESS_MAIN(TstTeamUpload)
#include "tst_team_upload.moc"
