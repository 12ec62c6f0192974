// The address book's contacts on a real encrypted database: the number check, the lists
// (group, root, search with wildcard characters and an empty word), moving contacts to a
// group, deleting contacts and a group's own contacts; the list edited in place, with a
// new row appended while pages are still to come; imports that fail halfway.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "contacts/ContactBook.h"
#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"

using namespace ContactBook;

class TstContactBook : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Database> db;

  QStringList listed(const ListQuery& q) {
    QueryModel m(*db, gridColumns());
    if (!m.setQuery(q)) return {QStringLiteral("error: ") + m.error()};
    while (m.canFetchMore()) m.fetchMore();
    QStringList numbers;
    for (int r = 0; r < m.rowCount(); ++r) numbers << m.value(r, QStringLiteral("mobno")).toString();
    return numbers;
  }
  qint64 add(const QString& uid, int group, const QString& mobno, const QString& name) {
    return addContact(*db, uid, group, Contact{mobno, name, QString(), QString()});
  }

 private Q_SLOTS:
  void init() {
    const QString path = dir.filePath(QStringLiteral("contacts.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, "contact-book-key", &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, "contact-book-key");
    QVERIFY(add("demo", 0, "13800000001", "张三") > 0);
    QVERIFY(add("demo", 2, "13800000002", "李_四") > 0);
    QVERIFY(add("demo", 3, "13800000003", "王五") > 0);
    QVERIFY(add("other", 2, "13900000000", "张三") > 0);
    QVERIFY(db->exec(QStringLiteral("INSERT INTO telbook (mobno, uid, tid) VALUES ('13800000004', 'demo', 2)")).ok);
  }
  void cleanup() { db.reset(); }

  void numberCheck_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("check");
    QTest::newRow("eleven digits") << "13800000001" << int(NumberCheck::Ok);
    QTest::newRow("one inner point") << "12.5" << int(NumberCheck::Ok);
    QTest::newRow("hyphen") << "010-1234567" << int(NumberCheck::NotDigits);
    QTest::newRow("leading point") << ".5" << int(NumberCheck::NotDigits);
    QTest::newRow("trailing point") << "5." << int(NumberCheck::NotDigits);
    QTest::newRow("two points") << "1.2.3" << int(NumberCheck::NotDigits);
    QTest::newRow("letters") << "138abc" << int(NumberCheck::NotDigits);
    QTest::newRow("full-width digits") << "１３８" << int(NumberCheck::NotDigits);
    QTest::newRow("empty") << "" << int(NumberCheck::Empty);
  }
  void numberCheck() {
    QFETCH(QString, number);
    QFETCH(int, check);
    QCOMPARE(int(CheckNumber(number)), check);
  }

  void lists_data() {
    QTest::addColumn<int>("kind");  // 0 group, 1 search by name, 2 search by number
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("root: all of the account")
        << 0 << 0 << "" << QStringList{"13800000001", "13800000002", "13800000003", "13800000004"};
    QTest::newRow("one group") << 0 << 2 << "" << QStringList{"13800000002", "13800000004"};
    QTest::newRow("name, any group") << 1 << 0 << "张" << QStringList{"13800000001"};
    QTest::newRow("underscore matches only itself") << 1 << 0 << "_" << QStringList{"13800000002"};
    QTest::newRow("empty word: those with a name")
        << 1 << 0 << "  " << QStringList{"13800000001", "13800000002", "13800000003"};
    QTest::newRow("number") << 2 << 0 << "0003" << QStringList{"13800000003"};
  }
  void lists() {
    QFETCH(int, kind);
    QFETCH(int, group);
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    const ListQuery q =
        kind == 0 ? groupContacts(QStringLiteral(" demo "), group) : searchContacts("demo", kind == 1, word);
    QCOMPARE(listed(q), expected);
  }

  void moveAndDelete() {
    const QStringList all = listed(allContacts("demo"));
    QVERIFY(moveContacts(*db, {1, 3, 5}, 7));
    QCOMPARE(listed(groupContacts("demo", 7)), (QStringList{"13800000001", "13800000003", "13800000004"}));
    QVERIFY(deleteGroupContacts(*db, "demo", 2));
    QCOMPARE(listed(allContacts("demo")), (QStringList{"13800000001", "13800000003", "13800000004"}));
    QCOMPARE(listed(allContacts("other")), QStringList{"13900000000"});  // another account's, same group key
    QVERIFY(deleteContacts(*db, {1, 3}));
    QCOMPARE(listed(allContacts("demo")), QStringList{"13800000004"});
    QVERIFY(all.size() == 4);
  }

  // A sheet of 150 contacts imported into group 7 of account "imp" (the numbers come
  // round after 130, so the last 20 are duplicates), with a trigger refusing one number:
  // every row before the refused one is stored and counted, none after it.
  void importKeepsTheRowsBeforeAFailure_data() {
    QTest::addColumn<int>("refused");  // data row whose number cannot be stored; 0: none
    QTest::addColumn<int>("stored");
    QTest::newRow("none refused") << 0 << 150;
    QTest::newRow("the first row") << 1 << 0;
    QTest::newRow("inside the first batch of rows") << 10 << 9;
    QTest::newRow("a later full batch") << 70 << 69;
    QTest::newRow("the last, shorter batch") << 130 << 129;
  }
  void importKeepsTheRowsBeforeAFailure() {
    QFETCH(int, refused);
    QFETCH(int, stored);
    const auto number = [](int row) {
      return QStringLiteral("139%1").arg(row > 130 ? row - 130 : row, 8, 10, QLatin1Char('0'));
    };
    QByteArray csv = "号码,姓名,其它,备注\n";
    for (int row = 1; row <= 150; ++row)
      csv += QStringLiteral("%1,客户%2,010-%2,%3\n")
                 .arg(number(row))
                 .arg(row)
                 .arg(row == 3 ? QString(300, u'长') : QStringLiteral("备注%1").arg(row))
                 .toUtf8();
    csv += ",after the end\n13800009999,not read\n";
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(csv);
    file.close();
    if (refused)
      QVERIFY(db->exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON telbook WHEN NEW.mobno = '%1' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(number(refused)))
                  .ok);

    const ImportOutcome out = ImportContacts(*db, path, QStringLiteral("imp"), 7);
    QCOMPARE(out.result.ok, refused == 0);
    QCOMPARE(out.tally.taken, qint64(stored));
    QCOMPARE(out.tally.duplicates, qint64(std::max(0, stored - 130)));
    const Database::Result rows = db->exec(
        QStringLiteral("SELECT mobno, tname, othertel, memo, uid, tid FROM telbook WHERE uid = 'imp' ORDER BY id"));
    QVERIFY2(rows.ok, qPrintable(rows.error));
    QCOMPARE(rows.rows.size(), stored);
    for (int i = 0; i < stored; ++i) {
      const QVariantList& r = rows.rows[i];
      const int row = i + 1;
      QCOMPARE(r.value(0).toString(), number(row));
      QCOMPARE(r.value(1).toString(), QStringLiteral("客户%1").arg(row));
      QCOMPARE(r.value(2).toString(), QStringLiteral("010-%1").arg(row));
      QCOMPARE(r.value(3).toString(), row == 3 ? QString(255, u'长') : QStringLiteral("备注%1").arg(row));
      QCOMPARE(r.value(4).toString(), QStringLiteral("imp"));
      QCOMPARE(r.value(5).toLongLong(), 7);
    }
  }

  // A text sheet whose 152nd row passes the row limit after two full batches of rows were
  // stored: the import stores and counts nothing, and says which row of which file.
  void importOfAFilePastALimitStoresNothing() {
    QByteArray csv = "号码,姓名\n";
    for (int row = 1; row <= 150; ++row) csv += QByteArray::number(13900000000LL + row) + ",客户\n";
    csv += "13900009999," + QByteArray(5000, 'x') + "\n13900010000,after\n";
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(csv);
    file.close();
    const ImportOutcome out = ImportContacts(*db, path, QStringLiteral("imp"), 7);
    QVERIFY(!out.result.ok);
    QVERIFY(out.result.limitHit);
    QCOMPARE(out.message(), QStringLiteral("文件过大：“big.csv” 第 152 行超过 4096 个字符，未导入"));
    QCOMPARE(out.tally.taken, 0);
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM telbook WHERE uid = 'imp'")).rows.value(0).value(0).toInt(),
             0);
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM telbook")).rows.value(0).value(0).toInt(), 5);
  }

  void editingTheList() {
    QueryModel m(*db, gridColumns());
    m.setCheckColumn(kCheckTitle);
    m.setPageSize(2);
    m.setRowWriter([this](qint64 key, const QVariantList& v, qint64* newKey, QString* error) {
      const Contact c{v[0].toString(), v[1].toString(), v[2].toString(), v[3].toString()};
      if (key >= 0) return updateContact(*db, key, c, error);
      *newKey = addContact(*db, "demo", 5, c, error);
      return *newKey >= 0;
    });
    QVERIFY(m.setQuery(allContacts("demo")));
    QCOMPARE(m.rowCount(), 2);
    const auto cell = [&m](int row, int column) { return m.index(row, m.firstFieldColumn() + column); };

    // An edit shows at once and is dropped by a cancel.
    QVERIFY(m.setData(cell(0, 1), QStringLiteral("赵六")));
    QCOMPARE(m.data(cell(0, 1)).toString(), QStringLiteral("赵六"));
    m.cancelRow();
    QCOMPARE(m.data(cell(0, 1)).toString(), QStringLiteral("张三"));
    // A new row: cancelled it leaves, posted it is stored and stays last on screen.
    QCOMPARE(m.appendRow(), 2);
    m.cancelRow();
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.appendRow(), 2);
    QVERIFY(m.setData(cell(2, 0), QStringLiteral("13700000000")));
    // Editing another row posts the pending one first.
    QVERIFY(m.setData(cell(1, 1), QStringLiteral("李四")));
    QCOMPARE(m.editedRow(), 1);
    QVERIFY(m.postRow());
    QCOMPARE(m.totalRows(), 5);
    while (m.canFetchMore()) m.fetchMore();
    QStringList shown;
    for (int r = 0; r < m.rowCount(); ++r) shown << m.value(r, QStringLiteral("mobno")).toString();
    QCOMPARE(shown, (QStringList{"13800000001", "13800000002", "13700000000", "13800000003", "13800000004"}));
    // The posted row belongs to the list's statement: "check all" and the walks see it.
    m.setAllChecked(true);
    QCOMPARE(m.checkedCount(), 5);
    std::vector<qint64> keys;
    QVERIFY(m.checkedKeys(&keys));
    QCOMPARE(keys.size(), size_t(5));
    QCOMPARE(listed(groupContacts("demo", 5)), QStringList{"13700000000"});
    QCOMPARE(db->exec("SELECT tname FROM telbook WHERE mobno = '13800000002'").rows.value(0).value(0).toString(),
             QStringLiteral("李四"));
  }
};

QTEST_MAIN(TstContactBook)
#include "tst_contact_book.moc"
