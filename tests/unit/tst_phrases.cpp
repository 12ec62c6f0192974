// The phrase library's statements on a real encrypted database: what each account sees
// (its own phrases and the shared "guest" ones), the newest-100 list, a category's list,
// the search, storing a new phrase and the category removal.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"
#include "sms/Phrases.h"

namespace {

// The same key creates the database in init and then opens it through configure.
const QByteArray kKey = "phrases-key";

}  // namespace

class TstPhrases : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Replaced in every init and reset in cleanup, so each test function starts from the same six
  // seeded rows.
  std::unique_ptr<Database> db;

  // Writes straight into mbsms rather than through Phrases::add, so seeding skips add's checks. On
  // failure, QVERIFY returns only from this helper, and the calling test goes on.
  void phrase(const QString& uid, int tid, const QString& msg) {
    QVERIFY(db->exec(QStringLiteral("INSERT INTO mbsms (uid, tid, msg) VALUES (?, ?, ?)"), {uid, tid, msg}).ok);
  }
  // Fetches every page before reading, so lists longer than one fetch come back whole; the 125-row
  // check depends on this. A failed setQuery comes back as a one-item list holding the error text,
  // so QCOMPARE prints that error.
  QStringList listed(const ListQuery& q) {
    QueryModel m(*db, Phrases::gridColumns());
    if (!m.setQuery(q)) return {m.error()};
    while (m.canFetchMore()) m.fetchMore();
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.value(r, QStringLiteral("msg")).toString();
    return out;
  }

 private Q_SLOTS:
  // The temporary directory outlives each test function, so the file left by the previous one is
  // removed first. Insertion order sets age: a-root is the oldest row and g-root the newest.
  void init() {
    const QString path = dir.filePath(QStringLiteral("phrases.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
    phrase("alice", 0, "a-root");
    phrase("guest", 1, "g-cat1");
    phrase("bob", 1, "b-cat1");
    phrase("alice", 1, "a-cat1");
    phrase("alice", 2, "a-cat2 开会");
    phrase("guest", 0, "g-root 开会");
  }
  void cleanup() { db.reset(); }

  void lists_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("category");  // -1: the search for "开会"; -2: the newest list
    QTest::addColumn<QStringList>("expected");
    // Alice sees her own rows and the guest rows, newest first, but never bob's b-cat1. Her root
    // list holds every category, so it matches the newest list here.
    QTest::newRow("alice, newest") << "alice" << -2
                                   << QStringList{"g-root 开会", "a-cat2 开会", "a-cat1", "g-cat1", "a-root"};
    QTest::newRow("bob, newest") << "bob" << -2 << QStringList{"g-root 开会", "b-cat1", "g-cat1"};
    QTest::newRow("alice, root: all she sees")
        << "alice" << 0 << QStringList{"g-root 开会", "a-cat2 开会", "a-cat1", "g-cat1", "a-root"};
    QTest::newRow("alice, category 1") << "alice" << 1 << QStringList{"a-cat1", "g-cat1"};
    QTest::newRow("bob, category 2") << "bob" << 2 << QStringList{};
    // The keyword carries a trailing blank that "a-cat2 开会" does not contain, so these matches
    // show that the keyword is trimmed before searching.
    QTest::newRow("alice, search across categories") << "alice" << -1 << QStringList{"g-root 开会", "a-cat2 开会"};
    QTest::newRow("bob, search") << "bob" << -1 << QStringList{"g-root 开会"};
  }
  void lists() {
    QFETCH(QString, account);
    QFETCH(int, category);
    QFETCH(QStringList, expected);
    const ListQuery q = category == -2   ? Phrases::newestList(account)
                        : category == -1 ? Phrases::searchList(account, QStringLiteral(" 开会 "))
                                         : Phrases::categoryList(account, category);
    QCOMPARE(listed(q), expected);
  }

  void newestListHoldsOneHundred() {
    // That makes 120 root rows plus the five seeded rows alice sees. The newest list keeps 100,
    // led by "119", the last inserted; category 0 keeps all 125.
    for (int i = 0; i < 120; ++i) phrase("alice", 0, QString::number(i));
    const QStringList newest = listed(Phrases::newestList("alice"));
    QCOMPARE(newest.size(), 100);
    QCOMPARE(newest.first(), QStringLiteral("119"));
    QCOMPARE(listed(Phrases::categoryList("alice", 0)).size(), 125);
  }

  // 255 characters is the longest text stored; 256 fails. Category 7 has no seeded rows, so its
  // list holds only what add stored.
  void adding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");
    QTest::newRow("stored") << "新年快乐" << int(Phrases::AddOutcome::Stored);
    QTest::newRow("255 characters") << QString(255, u'字') << int(Phrases::AddOutcome::Stored);
    QTest::newRow("empty") << "" << int(Phrases::AddOutcome::Empty);
    QTest::newRow("256 characters") << QString(256, u'字') << int(Phrases::AddOutcome::Failed);
  }
  void adding() {
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QCOMPARE(int(Phrases::add(*db, "alice", 7, text)), outcome);
    QCOMPARE(listed(Phrases::categoryList("alice", 7)),
             outcome == int(Phrases::AddOutcome::Stored) ? QStringList{text} : QStringList{});
  }

  void removingACategoryKeepsSharedPhrases() {
    // Only alice's own category-1 row goes. The shared g-cat1 stays visible to her, bob's rows are
    // untouched, and her own list keeps her other rows in insertion order.
    QVERIFY(Phrases::removeCategory(*db, "alice", 1));
    QCOMPARE(listed(Phrases::categoryList("alice", 1)), QStringList{"g-cat1"});
    QCOMPARE(listed(Phrases::categoryList("bob", 1)), (QStringList{"b-cat1", "g-cat1"}));
    QCOMPARE(listed(Phrases::ownList("alice")), (QStringList{"a-root", "a-cat2 开会"}));
  }
};

QTEST_GUILESS_MAIN(TstPhrases)
#include "tst_phrases.moc"
