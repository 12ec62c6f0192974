// The lazily-fetching list model of the record grids, on a real encrypted
// database: pages arrive on demand in list order and stop at the list's end
// or limit, the list is a snapshot, rows deleted meanwhile leave no gap or
// double, and the check boxes (one by one, or all at once over rows not yet
// loaded) select exactly the intended rows.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"

namespace {

const QByteArray kKey = "sentlog-model-key";

// 50 rows; every fifth belongs to account "b", the other 40 to "a".
void fill(Database& db) {
  db.transaction([&] {
    for (int i = 1; i <= 50; ++i) {
      Database::Result r =
          db.exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag) VALUES (?, ?, 1, ?, '成功')"),
                  {i % 5 == 0 ? QStringLiteral("b") : QStringLiteral("a"),
                   QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')), QStringLiteral("msg %1").arg(i)});
      if (!r.ok) return false;
    }
    return true;
  });
}

QList<ListColumn> columns() {
  return {{QStringLiteral("状态"), QStringLiteral("tag"), 5}, {QStringLiteral("短信内容"), QStringLiteral("msg"), 85}};
}

ListQuery listOf(const QString& account, bool descending, qint64 limit = 0) {
  ListQuery q;
  q.table = QStringLiteral("send");
  q.key = QStringLiteral("sid");
  q.where = QStringLiteral("uid = ?");
  q.params = {account};
  q.descending = descending;
  q.limit = limit;
  return q;
}

// The keys the list must show, by one plain statement.
QList<qint64> expectedKeys(Database& db, const QString& account, bool descending, qint64 limit) {
  QString sql = QStringLiteral("SELECT sid FROM send WHERE uid = ? ORDER BY sid ") +
                (descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
  if (limit > 0) sql += QStringLiteral(" LIMIT ") + QString::number(limit);
  QList<qint64> keys;
  for (const QVariantList& row : db.exec(sql, {account}).rows) keys << row[0].toLongLong();
  return keys;
}

QList<qint64> loadedKeys(const QueryModel& m) {
  QList<qint64> keys;
  for (int r = 0; r < m.rowCount(); ++r) keys << m.keyAt(r);
  return keys;
}

// Fetches until the model says the list is complete; the row counts seen.
QList<int> fetchAll(QueryModel& m) {
  QList<int> growth{m.rowCount()};
  while (m.canFetchMore()) {
    m.fetchMore();
    growth << m.rowCount();
    if (growth.size() > 10000) break;
  }
  return growth;
}

}  // namespace

class TstSentLogModel : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Database> db;

 private Q_SLOTS:
  void init() {
    const QString path = dir.filePath(QStringLiteral("model.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
    fill(*db);
  }
  void cleanup() { db.reset(); }

  void pagesArriveOnDemand_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QList<int>>("growth");

    QTest::newRow("newest first") << "a" << true << qint64(0) << 10 << QList<int>{10, 20, 30, 40};
    QTest::newRow("oldest first, uneven pages") << "a" << false << qint64(0) << 15 << QList<int>{15, 30, 40};
    QTest::newRow("limit cuts a page") << "a" << true << qint64(25) << 10 << QList<int>{10, 20, 25};
    QTest::newRow("limit, oldest first") << "a" << false << qint64(25) << 7 << QList<int>{7, 14, 21, 25};
    QTest::newRow("limit beyond the list") << "b" << true << qint64(100) << 4 << QList<int>{4, 8, 10};
    QTest::newRow("one page holds all") << "b" << true << qint64(0) << 200 << QList<int>{10};
    QTest::newRow("empty list") << "nobody" << true << qint64(0) << 10 << QList<int>{0};
  }
  void pagesArriveOnDemand() {
    QFETCH(QString, account);
    QFETCH(bool, descending);
    QFETCH(qint64, limit);
    QFETCH(int, pageSize);
    QFETCH(QList<int>, growth);

    QueryModel m(*db, columns());
    m.setPageSize(pageSize);
    QVERIFY2(m.setQuery(listOf(account, descending, limit)), qPrintable(m.error()));
    const QList<qint64> expected = expectedKeys(*db, account, descending, limit);
    QCOMPARE(m.totalRows(), qint64(expected.size()));
    QCOMPARE(fetchAll(m), growth);
    QCOMPARE(loadedKeys(m), expected);
    // The values belong to their rows.
    for (int r = 0; r < m.rowCount(); ++r) {
      QCOMPARE(m.value(r, QStringLiteral("msg")).toString(), QStringLiteral("msg %1").arg(m.keyAt(r)));
      QCOMPARE(m.data(m.index(r, 1)).toString(), QStringLiteral("msg %1").arg(m.keyAt(r)));
    }
  }

  // A list marked with its partition column counts as the plain condition does, next
  // to rows of other values, of no value and of other types; a condition that is more
  // than the partition's equality is counted as it is.
  void partitionCountsAsTheCondition_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("tag");  // a further condition on the tag; empty: none
    QTest::newRow("the larger account") << "a"
                                        << "";
    QTest::newRow("the smaller account") << "b"
                                         << "";
    QTest::newRow("no rows") << "nobody"
                             << "";
    QTest::newRow("the empty name") << ""
                                    << "";
    QTest::newRow("with a further condition") << "a"
                                              << "成功";
  }
  void partitionCountsAsTheCondition() {
    QFETCH(QString, account);
    QFETCH(QString, tag);
    for (const char* sql :
         {"INSERT INTO send (uid, tag) VALUES (NULL, '成功')", "INSERT INTO send (uid, tag) VALUES ('', '成功')",
          "INSERT INTO send (uid) VALUES ('A')", "INSERT INTO send (uid) VALUES ('a ')",
          "INSERT INTO send (uid) VALUES (5)", "INSERT INTO send (uid, tag) VALUES ('a', '失败')"})
      QVERIFY(db->exec(QString::fromUtf8(sql)).ok);
    ListQuery q = listOf(account, true);
    if (!tag.isEmpty()) {
      q.where += QStringLiteral(" AND tag = ?");
      q.params << tag;
    }
    const qint64 plain = db->exec(QStringLiteral("SELECT count(*) FROM send WHERE ") + q.where, q.params)
                             .rows.value(0)
                             .value(0)
                             .toLongLong();
    q.partition = QStringLiteral("uid");
    QueryModel m(*db, columns());
    QVERIFY2(m.setQuery(q), qPrintable(m.error()));
    QCOMPARE(m.totalRows(), plain);
    fetchAll(m);
    QCOMPARE(qint64(m.rowCount()), plain);
  }

  void listIsASnapshotAndSurvivesDeletions() {
    QueryModel m(*db, columns());
    m.setPageSize(10);
    QVERIFY(m.setQuery(listOf(QStringLiteral("a"), true)));
    QCOMPARE(m.rowCount(), 10);
    // Rows stored after the list ran stay out of it; rows deleted from the
    // pages not loaded yet leave neither a gap nor a double.
    QVERIFY(db->exec(QStringLiteral("INSERT INTO send (uid, msg) VALUES ('a', 'late')")).ok);
    QVERIFY(db->exec(QStringLiteral("DELETE FROM send WHERE sid IN (3, 4, 6)")).ok);
    fetchAll(m);
    const QList<qint64> expected = expectedKeys(*db, QStringLiteral("a"), true, 0).mid(1);  // without "late"
    QCOMPARE(loadedKeys(m), expected);
    QCOMPARE(m.totalRows(), qint64(37));
    QVERIFY(!m.canFetchMore());
    // Running the list again shows the new row.
    QVERIFY(m.reload());
    QCOMPARE(m.totalRows(), qint64(38));
    QCOMPARE(m.value(0, QStringLiteral("msg")).toString(), QStringLiteral("late"));
  }

  void checksSelectRowsLoadedOrNot() {
    QueryModel m(*db, columns());
    m.setCheckColumn(QStringLiteral("选择"));
    m.setPageSize(10);
    QVERIFY(m.setQuery(listOf(QStringLiteral("a"), true)));
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("选择"));
    QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m.flags(m.index(0, 1)) & Qt::ItemIsEditable));
    const QList<qint64> all = expectedKeys(*db, QStringLiteral("a"), true, 0);

    // Three ticked through the view's role, one unticked again.
    QSignalSpy counts(&m, &QueryModel::checkedCountChanged);
    for (int row : {5, 0, 2}) QVERIFY(m.setData(m.index(row, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(m.checkedCount(), qint64(2));
    QCOMPARE(counts.last().first().toLongLong(), qint64(2));
    QCOMPARE(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m.data(m.index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    std::vector<qint64> keys;
    QVERIFY(m.checkedKeys(&keys));
    QCOMPARE(keys, (std::vector<qint64>{all[0], all[5]}));  // list order, not ticking order
    QList<QVariantList> rows;
    QVERIFY(m.forEachChecked({QStringLiteral("msg")}, [&rows](const QVariantList& r) {
      rows << r;
      return true;
    }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1], (QVariantList{all[5], QStringLiteral("msg %1").arg(all[5])}));

    // All of them, with 30 not loaded yet; one unticked.
    m.setAllChecked(true);
    QCOMPARE(m.checkedCount(), qint64(40));
    QCOMPARE(m.rowCount(), 10);
    m.setChecked(1, false);
    QCOMPARE(m.checkedCount(), qint64(39));
    QVERIFY(m.checkedKeys(&keys));
    QCOMPARE(qsizetype(keys.size()), qsizetype(39));
    QVERIFY(std::find(keys.begin(), keys.end(), all[1]) == keys.end());
    QCOMPARE(keys.back(), all.last());
    // A page loaded later arrives ticked.
    m.fetchMore();
    QVERIFY(m.isChecked(15));
    m.setAllChecked(false);
    QCOMPARE(m.checkedCount(), qint64(0));
    QVERIFY(!m.isChecked(15));

    // A reload clears the ticks.
    m.setChecked(0, true);
    QVERIFY(m.reload());
    QCOMPARE(m.checkedCount(), qint64(0));
  }

  void droppingTickedRowsKeepsTheRest() {
    QueryModel m(*db, columns());
    m.setCheckColumn(QStringLiteral("选择"));
    m.setPageSize(10);
    QVERIFY(m.setQuery(listOf(QStringLiteral("a"), true)));
    QList<qint64> all = expectedKeys(*db, QStringLiteral("a"), true, 0);

    // Two ticked rows deleted and dropped; the next pages follow on.
    m.setChecked(3, true);
    m.setChecked(9, true);
    std::vector<qint64> keys;
    QVERIFY(m.checkedKeys(&keys));
    for (qint64 k : keys) QVERIFY(db->exec(QStringLiteral("DELETE FROM send WHERE sid = ?"), {k}).ok);
    m.dropChecked();
    QCOMPARE(m.checkedCount(), qint64(0));
    QCOMPARE(m.totalRows(), qint64(38));
    QCOMPARE(m.rowCount(), 8);
    fetchAll(m);
    all.removeAll(keys[0]);
    all.removeAll(keys[1]);
    QCOMPARE(loadedKeys(m), all);

    // All ticked but one: the one stays, alone.
    m.setAllChecked(true);
    m.setChecked(4, false);
    const qint64 kept = m.keyAt(4);
    QVERIFY(m.checkedKeys(&keys));
    for (qint64 k : keys) QVERIFY(db->exec(QStringLiteral("DELETE FROM send WHERE sid = ?"), {k}).ok);
    m.dropChecked();
    QCOMPARE(loadedKeys(m), QList<qint64>{kept});
    QCOMPARE(m.totalRows(), qint64(1));
    QVERIFY(!m.canFetchMore());
  }

  void rowsOfTheWholeListStream() {
    QueryModel m(*db, columns());
    m.setPageSize(5);
    QVERIFY(m.setQuery(listOf(QStringLiteral("a"), false, 12)));
    QList<qint64> seen;
    QVERIFY(m.forEachRow({QStringLiteral("sid"), QStringLiteral("msg")}, [&seen](const QVariantList& r) {
      seen << r[0].toLongLong();
      return true;
    }));
    QCOMPARE(seen, expectedKeys(*db, QStringLiteral("a"), false, 12));
    QCOMPARE(m.rowCount(), 5);  // streaming loads nothing into the model
  }

  // What a view relies on: a new list is a reset, a page an insertion at the
  // end, a tick a change of that one cell.
  void viewsAreTold() {
    QueryModel m(*db, columns());
    m.setCheckColumn(QStringLiteral("选择"));
    m.setPageSize(10);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QVERIFY(m.setQuery(listOf(QStringLiteral("a"), true)));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserted.size(), 0);
    m.fetchMore();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 10);
    QCOMPARE(inserted[0][2].toInt(), 19);
    m.setChecked(12, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), m.index(12, 0));
    QCOMPARE(changed[0][1].toModelIndex(), m.index(12, 0));
    m.setChecked(12, true);  // no change, no signal
    QCOMPARE(changed.size(), 1);
    m.dropChecked();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m.rowCount(), 19);
  }

  void failedStatementLeavesAnEmptyList() {
    QueryModel m(*db, columns());
    ListQuery q = listOf(QStringLiteral("a"), true);
    QVERIFY(m.setQuery(q));
    q.table = QStringLiteral("no_such_table");
    QVERIFY(!m.setQuery(q));
    QVERIFY(!m.error().isEmpty());
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.totalRows(), qint64(0));
    QVERIFY(!m.canFetchMore());
  }
};

QTEST_GUILESS_MAIN(TstSentLogModel)
#include "tst_sentlog_model.moc"
