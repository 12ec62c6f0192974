// The opt-out list on a real encrypted database: adding, removing and listing per
// account, taking listed numbers out of a number list, a database made before the list
// existed, and the road from an unsubscribe reply at the stand-in service to the next
// SMS task, which no longer sends to that number.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "sms/Replies.h"
#include "sms/SendEngine.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

#include <sqlcipher/sqlite3.h>

namespace {

// The one key used to create, open, check and configure every database in these tests; a
// connection configured with a different key would not read the files made here.
const QByteArray kKey = "optout-key";

}  // namespace

// Each test slot gets a newly made database from init, and cleanup releases it; only the last slot
// swaps it for the installed database the send engine uses.
class TstOptOut : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Owned here so cleanup and the reply test can release the connection before anything else opens
  // the file.
  std::unique_ptr<Database> db;
  // The two accounts are added to the same table, so the tests can check that one account's list
  // never shows or removes the other's numbers.
  const QString a = QStringLiteral("alice");
  const QString b = QStringLiteral("bob");

 private Q_SLOTS:
  // The temporary directory lives as long as the test object, so the old file is removed first to
  // give each slot an empty list.
  void init() {
    const QString path = dir.filePath(QStringLiteral("optout.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
  }
  void cleanup() { db.reset(); }

  void listPerAccount() {
    // Four inputs count as 2: the blank is dropped, the repeat counts once, and the padded, spaced
    // number is stored as 13800000001, as the listing below shows.
    QCOMPARE(OptOutList::add(*db, a, {"13800000002", " 138 0000 0001 ", "", "13800000002"}), 2);
    QCOMPARE(OptOutList::add(*db, b, {"13800000003"}), 1);
    // An already listed number is not counted again, so the return is the count of new rows only.
    QCOMPARE(OptOutList::add(*db, a, {"13800000001"}), 0);
    // Listed in ascending order, not the order they were added.
    QCOMPARE(OptOutList::numbers(*db, a), (QStringList{"13800000001", "13800000002"}));
    // Removing a number this account never listed (bob's) still succeeds and leaves bob's entry
    // alone.
    QVERIFY(OptOutList::remove(*db, a, {"13800000002", "13800000003"}));
    QCOMPARE(OptOutList::numbers(*db, a), QStringList{"13800000001"});
    QCOMPARE(OptOutList::numbers(*db, b), QStringList{"13800000003"});
  }

  // Before each row, removeListed lists 01 and 02 for alice and 03 for bob; kept is what must stay
  // in the list afterwards.
  void removeListed_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("listed ones out, order kept")
        << QStringList{"13800000009", "13800000001", "13800000008", "13800000002"}
        << QStringList{"13800000009", "13800000008"};
    QTest::newRow("each occurrence") << QStringList{"13800000001", "13800000001"} << QStringList{};
    QTest::newRow("blanks do not hide a number") << QStringList{"1380000 0001"} << QStringList{};
    QTest::newRow("another account's number stays") << QStringList{"13800000003"} << QStringList{"13800000003"};
    QTest::newRow("empty list") << QStringList{} << QStringList{};
  }
  void removeListed() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, kept);
    QCOMPARE(OptOutList::add(*db, a, {"13800000001", "13800000002"}), 2);
    QCOMPARE(OptOutList::add(*db, b, {"13800000003"}), 1);
    const qsizetype before = entries.size();
    // The list is changed in place and the return is the number taken out, e.g. 4 entries with 2
    // kept gives 2.
    QCOMPARE(OptOutList::removeListed(*db, a, &entries), int(before - kept.size()));
    QCOMPARE(entries, kept);
  }

  void wordsFromTheSetting() {
    Config config(dir.filePath(QStringLiteral("lumex.ini")));
    QStringList words = OptOutList::wordsFromSetting(config.unsubscribeWords());
    QCOMPARE(words, OptOutList::defaultWords());
    // The setting " STOP, 取 消 ,," becomes {"STOP", "取消"}: split on commas, blanks removed inside
    // each word, empty pieces dropped.
    QVERIFY(
        config.ini().writeString(QStringLiteral("optout"), QStringLiteral("words"), QStringLiteral(" STOP, 取 消 ,,")));
    words = OptOutList::wordsFromSetting(config.unsubscribeWords());
    QCOMPARE(words, (QStringList{"STOP", "取消"}));
    // Matching ignores case and surrounding blanks, and a reply of only blanks never matches.
    QVERIFY(OptOutList::isUnsubscribe(QStringLiteral(" stop "), words));
    QVERIFY(OptOutList::isUnsubscribe(QStringLiteral("取消"), words));
    QVERIFY(!OptOutList::isUnsubscribe(QStringLiteral("TD"), words));
    QVERIFY(!OptOutList::isUnsubscribe(QStringLiteral("  "), words));
  }

  void databaseMadeBeforeTheList() {
    const QString path = dir.filePath(QStringLiteral("old.db"));
    QFile::remove(path);
    QVERIFY(DbMaintenance::createDatabase(path, kKey));
    QString error;
    // A raw handle bypasses the Database class so the table can be dropped as if the file came
    // from before the list existed.
    sqlite3* raw = openEncrypted(path, kKey, false, &error);
    QVERIFY2(raw, qPrintable(error));
    QCOMPARE(sqlite3_exec(raw, "DROP TABLE optout", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // Still a usable database, and the list is there once the connection opens it.
    QString why;
    QVERIFY2(DbMaintenance::checkDatabase(path, kKey, &why), qPrintable(why));
    Database old;
    old.configure(path, kKey);
    QCOMPARE(OptOutList::add(old, a, {"13800000001"}), 1);
    QCOMPARE(OptOutList::numbers(old, a), QStringList{"13800000001"});
  }

  void unsubscribeReplyKeepsTheNumberOutOfTheNextTask() {
    // Releases this object's own connection; this test works on the installed database opened by
    // openAtStartup.
    db.reset();
    StandinFixture service;
    QVERIFY(service.start());
    QVERIFY(service.createAccount({{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 100}}));
    TempInstall install({{"ServiceBaseUrl", service.baseUrl()}});
    DbMaintenance::openAtStartup();
    FakeClock clock;

    QVERIFY(service.queueReply("alice", "13800000002", "退订"));
    const Replies::FetchReply reply = Replies::fetch(Replies::fetchUrl(service.baseUrl(), "alice", "secret1"));
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // Stores the fetched replies and, because the text matches a default word, puts 13800000002 on
    // alice's list.
    const Replies::StoreResult stored =
        Replies::store(Database::conn1(), "alice", reply.body, OptOutList::defaultWords());
    QCOMPARE(stored.optedOut, 1);

    SendTaskInput in;
    in.account = "alice";
    in.password = "secret1";
    in.numbersText = "13800000001\n13800000002\n13800000003";
    in.numberCount = 3;
    in.messageText = "hello";
    in.balance = "100.00";
    in.price = ".08";
    SendsmsThread task(in);
    QSignalSpy lines(&task, &SendsmsThread::line);
    // execute runs to the end before returning, so the spy already holds every line the task
    // emitted.
    QCOMPARE(task.execute(), SendsmsThread::Outcome::Completed);
    QStringList shown;
    for (const QList<QVariant>& l : lines) shown << l[0].toString();
    QVERIFY2(shown.contains(QStringLiteral("已排除退订号码 1 个。")), qPrintable(shown.join(u'|')));
    // Two numbers sent at .08 each gives the 0.16 in the summary line.
    QVERIFY2(shown.contains(QStringLiteral("成功发送 [2] 条  消费 [0.16] 元。")), qPrintable(shown.join(u'|')));

    QByteArray sms;
    QCOMPARE(service.admin("GET", "/_admin/sms/alice", {}, &sms), 200);
    QVERIFY(sms.contains("13800000001"));
    QVERIFY(sms.contains("13800000003"));
    QVERIFY(!sms.contains("13800000002"));
    // Closed before the install and service go out of scope at the end of the slot.
    Database::conn1().close();
  }
};

QTEST_GUILESS_MAIN(TstOptOut)
#include "tst_optout.moc"
