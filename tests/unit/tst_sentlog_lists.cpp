// The sent log's lists over table `send` on a real encrypted database: the
// filter tree's nodes, the search by date range and text (its bounds, its
// order, a keyword with wildcard characters), the initial list of the newest
// 10000 rows, deleting rows of the account, and the numbers file.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"
#include "platform/Gbk.h"
#include "sms/SentLog.h"

namespace {

// Both `createDatabase` and `configure` receive this same key, so the `Database` built in `init`
// can read the encrypted file that `init` has just created.
const QByteArray kKey = "sentlog-lists-key";

struct Row {
  QString uid;
  QString tag;  // null QString: NULL
  QString msg;  // null QString: NULL
  QString intime;
};

// sid is the position in this table, from 1.
const QList<Row>& rows() {
  // The rows cover the filter and search edge cases. Row 5 is the only one of account "other", so
  // no "demo" expectation contains 5. Rows 6, 7 and 8 sit one second apart around midnight of the
  // 16th and 17th. Row 9's tag "成" is shorter than "成功".
  static const QList<Row> r = {
      {"demo", "成功", "开会通知 50%", "2026-12-09 00:00:00"},   // 1
      {"demo", "失败", "50 pct off", "2026-12-09 08:00:00"},     // 2
      {"demo", "失败:余额不足", "a_b", "2026-12-10 12:00:00"},   // 3
      {"demo", "草稿", "axb", "2026-12-10 18:30:00"},            // 4
      {"other", "成功", "开会通知 50%", "2026-12-10 12:00:00"},  // 5
      {"demo", "成功 000", QString(), "2026-12-16 23:59:58"},    // 6
      {"demo", "未知", "back\\slash", "2026-12-16 23:59:59"},    // 7
      {"demo", QString(), "开会", "2026-12-17 00:00:01"},        // 8
      {"demo", "成", "short tag", "2026-12-11 09:00:00"},        // 9
  };
  return r;
}

// Sets up a model with the sent log's grid columns, fetches every page and returns each row's key
// in model order. When the query cannot be set it returns {-1}, so a broken query cannot pass as
// an expected empty list.
QList<qint64> keysOf(Database& db, const ListQuery& q) {
  QueryModel m(db, SentLog::gridColumns());
  if (!m.setQuery(q)) return {-1};
  while (m.canFetchMore()) m.fetchMore();
  QList<qint64> keys;
  for (int r = 0; r < m.rowCount(); ++r) keys << m.keyAt(r);
  return keys;
}

}  // namespace

// `init` rebuilds the database before every test function, so each test may insert, delete or drop
// tables without affecting the others.
class TstSentLogLists : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Database> db;

 private Q_SLOTS:
  void init() {
    const QString path = dir.filePath(QStringLiteral("lists.db"));
    // The file name is the same in every test. Removing the file makes `createDatabase` start from
    // an empty table, so the fixture's sids begin at 1 again.
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
    for (const Row& r : rows()) {
      // A null `QString` becomes a null `QVariant`, so that column is stored as NULL. Every
      // fixture row has mobno '1' and num 1.
      Database::Result ins =
          db->exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime) VALUES (?, '1', 1, ?, ?, ?)"),
                   {r.uid, r.msg.isNull() ? QVariant() : r.msg, r.tag.isNull() ? QVariant() : r.tag, r.intime});
      QVERIFY2(ins.ok, qPrintable(ins.error));
    }
  }
  // Drops the `Database` before the next `init` removes and recreates its file.
  void cleanup() { db.reset(); }

  void treeNodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<qint64>>("expected");
    // Newest first here follows sid, not intime: row 9, dated the 11th, comes before row 8, dated
    // the 17th. Row 5 belongs to another account and is left out.
    QTest::newRow("root: all of the account, newest first")
        << int(SentLog::kAll) << QList<qint64>{9, 8, 7, 6, 4, 3, 2, 1};
    // Row 1 ("成功") and row 6 ("成功 000") match. Row 9's one-character "成" does not.
    QTest::newRow("成功: first two characters") << int(SentLog::kSuccess) << QList<qint64>{6, 1};
    // Row 2 ("失败") and row 3 ("失败:余额不足") match.
    QTest::newRow("失败, also with text after it") << int(SentLog::kFailed) << QList<qint64>{3, 2};
    QTest::newRow("草稿") << int(SentLog::kDraft) << QList<qint64>{4};
    // Row 8 has a NULL tag and appears only under the root node.
    QTest::newRow("未知, apart from 失败") << int(SentLog::kUnknown) << QList<qint64>{7};
  }
  void treeNodes() {
    QFETCH(int, key);
    QFETCH(QList<qint64>, expected);
    QCOMPARE(keysOf(*db, SentLog::filteredList(QStringLiteral("demo"), key)), expected);
  }

  void filterNodesAreTheFixedTree() {
    const QList<SentLog::FilterNode> nodes = SentLog::filterNodes();
    // The tree is a fixed list: the test checks its length, some captions and two keys against
    // literal values.
    QCOMPARE(nodes.size(), 5);
    QCOMPARE(nodes[0].caption, QStringLiteral("短信发送记录[全部]"));
    QCOMPARE(nodes[0].key, 800);
    QCOMPARE(nodes[3].caption, QStringLiteral("待发送"));
    QCOMPARE(nodes[3].key, -2);
    QCOMPARE(nodes[4].caption, QStringLiteral("结果未知"));
  }

  void search_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<qint64>>("expected");
    const QDate d9(2026, 12, 9), d10(2026, 12, 10), d16(2026, 12, 16), d17(2026, 12, 17);
    // Rows 3 and 4 are the demo rows of the 10th and come oldest first, unlike the tree lists. Row
    // 5 has the same date but belongs to "other".
    QTest::newRow("one day, oldest first, other account left out") << d10 << d10 << "" << QList<qint64>{3, 4};
    // Whole days: 00:00:00 of the first day and 23:59:59 of the last are in, the next
    // second (row 8) is not.
    QTest::newRow("bounds") << d9 << d16 << "" << QList<qint64>{1, 2, 3, 4, 6, 7, 9};
    // A keyword of only spaces trims to empty, which keeps row 6 even though its msg is NULL.
    QTest::newRow("empty keyword takes a row without text") << d16 << d17 << "   " << QList<qint64>{6, 7, 8};
    // "  开会 " trims to "开会", which matches row 1 ("开会通知 50%") and row 8 ("开会"). Row 5 carries the
    // same text but belongs to "other".
    QTest::newRow("keyword, trimmed") << d9 << d17 << "  开会 " << QList<qint64>{1, 8};
    // From the 10th, row 1 is out of range. Row 2 ("50 pct off") would match only if % acted as a
    // wildcard, so the result is empty.
    QTest::newRow("% is a character") << d10 << d17 << "50%" << QList<qint64>{};
    // Starting on the 8th brings row 1 into range, and its text contains "50%" literally.
    QTest::newRow("% is a character (2)") << QDate(2026, 12, 8) << d17 << "50%" << QList<qint64>{1};
    // "a_b" matches row 3 but not row 4 ("axb"), so _ is not a single-character wildcard.
    QTest::newRow("_ is a character") << d9 << d17 << "a_b" << QList<qint64>{3};
    // The C++ literal is k\s, which matches the literal backslash in row 7's "back\slash".
    QTest::newRow("backslash is a character") << d9 << d17 << "k\\s" << QList<qint64>{7};
    // "PCT" matches row 2's lower-case "pct".
    QTest::newRow("ASCII letters in any case") << d9 << d17 << "PCT" << QList<qint64>{2};
    // A start date later than the end date gives no rows at all rather than swapping the bounds.
    QTest::newRow("end before start") << d16 << d10 << "" << QList<qint64>{};
  }
  void search() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, keyword);
    QFETCH(QList<qint64>, expected);
    QCOMPARE(keysOf(*db, SentLog::searchList(QStringLiteral("demo"), from, to, keyword)), expected);
  }

  void initialListHoldsTheNewest10000() {
    // 10003 more rows for the account in one statement.
    QVERIFY(db->exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10003) "
                                    "INSERT INTO send (uid, mobno, num, msg, tag) "
                                    "SELECT 'demo', '1', 1, 'bulk ' || i, '成功' FROM c"))
                .ok);
    const QList<qint64> initial = keysOf(*db, SentLog::initialList(QStringLiteral("demo")));
    QCOMPARE(initial.size(), 10000);
    // The bulk rows take sids 10 to 10012. Newest first, the list starts at 10012 and ends at
    // 10012 - 9999 = 13.
    QCOMPARE(initial.first(), qint64(9 + 10003));
    QCOMPARE(initial.last(), qint64(9 + 10003 - 9999));
    // The root filter has no cap: 10003 bulk rows plus the fixture's 8 demo rows gives 10011.
    QCOMPARE(keysOf(*db, SentLog::filteredList(QStringLiteral("demo"), SentLog::kAll)).size(), 10003 + 8);
  }

  void deleteTakesOnlyTheAccountsRows() {
    // Row 5 belongs to another account: it stays.
    QString error;
    // Rows 1 and 7 are deleted. Row 5 is asked for as well, but belongs to "other".
    QVERIFY2(SentLog::deleteRows(*db, QStringLiteral("demo"), {1, 5, 7}, &error), qPrintable(error));
    QCOMPARE(keysOf(*db, SentLog::filteredList(QStringLiteral("demo"), SentLog::kAll)),
             (QList<qint64>{9, 8, 6, 4, 3, 2}));
    QCOMPARE(db->exec(QStringLiteral("SELECT count(*) FROM send WHERE sid = 5")).rows[0][0].toInt(), 1);
    // More keys than one statement takes.
    QVERIFY(db->exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1200) "
                                    "INSERT INTO send (uid, msg) SELECT 'demo', 'x' FROM c"))
                .ok);
    std::vector<qint64> many;
    // Row 9 still exists, so the 1200 rows just inserted took sids 10 to 1209; these keys name
    // exactly those rows.
    for (qint64 k = 10; k < 10 + 1200; ++k) many.push_back(k);
    QVERIFY(SentLog::deleteRows(*db, QStringLiteral("demo"), many, &error));
    // After the first delete, 7 of the 9 fixture rows remain, and all 1200 bulk rows are gone: 9 -
    // 2 = 7.
    QCOMPARE(db->exec(QStringLiteral("SELECT count(*) FROM send")).rows[0][0].toInt(), 9 - 2);
  }

  void numbersOfARow() {
    QVERIFY(db->exec(QStringLiteral("UPDATE send SET mobno = '13800000001,13800000002' WHERE sid = 2")).ok);
    bool ok = false;
    // Row 2 belongs to "demo", so its full mobno list comes back and ok is set to true.
    QCOMPARE(SentLog::numbersOf(*db, QStringLiteral("demo"), 2, &ok), QStringLiteral("13800000001,13800000002"));
    QVERIFY(ok);
    // Another account's row is not handed out.
    QCOMPARE(SentLog::numbersOf(*db, QStringLiteral("demo"), 5), QString());
  }

  // "重发失败" with nothing ticked: the failed rows of the account's latest task not sent
  // again yet. Rows "uid|task|tag|msg|mobno|resenttime" (task empty: written before tasks
  // were numbered), oldest first.
  void latestTaskFailures_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<bool>("mixed");
    QTest::newRow("the newest task only, each number once")
        << QStringList{"t|1|失败|A|111|", "t|2|失败|B|221|", "t|2|成功|B|222|", "t|2|失败:余额不足|B|223,221|"}
        << "221,223" << false;
    // Only the newest task counts, so task 1's failure is not offered.
    QTest::newRow("newest task without failures") << QStringList{"t|1|失败|A|111|", "t|2|成功|B|222|"} << "" << false;
    // Row 221 already has a resent time, so only 222 remains.
    QTest::newRow("rows sent again are left")
        << QStringList{"t|2|失败|B|221|2026-12-16 10:00:00", "t|2|失败|B|222|"} << "222" << false;
    // The newer task 2 belongs to account "u", so t's latest task is task 1.
    QTest::newRow("another account's newer task is not ours")
        << QStringList{"t|1|失败|A|111|", "u|2|失败|B|221|"} << "111" << false;
    QTest::newRow("unnumbered rows: one run of one text")
        << QStringList{"t||失败|A|111|", "t||失败|B|221|", "t||成功|B|222|", "t||失败|B|223|"} << "221,223" << false;
    QTest::newRow("unnumbered rows after a numbered task")
        << QStringList{"t|1|失败|B|111|", "t||失败|B|221|"} << "221" << false;
    // Both failures are offered, and mixedTexts reports that they carry different messages.
    QTest::newRow("one task, two texts") << QStringList{"t|3|失败|A|1|", "t|3|失败|B|2|"} << "1,2" << true;
    QTest::newRow("no rows") << QStringList{} << "" << false;
  }
  void latestTaskFailures() {
    QFETCH(QStringList, rows);
    QFETCH(QString, numbers);
    QFETCH(bool, mixed);
    QList<qint64> failedSids;
    for (const QString& line : rows) {
      const QStringList f = line.split(u'|');
      const Database::Result r =
          db->exec(QStringLiteral(
                       "INSERT INTO send (uid, taskid, tag, msg, mobno, resenttime, intime) VALUES (?, ?, ?, ?, ?, ?, "
                       "'2026-12-16 09:00:00')"),
                   {f[0], f[1].isEmpty() ? QVariant() : QVariant(f[1].toLongLong()), f[2], f[3], f[4],
                    f[5].isEmpty() ? QVariant() : QVariant(f[5])});
      QVERIFY2(r.ok, qPrintable(r.error));
    }
    bool ok = false;
    const SentLog::Resend found = SentLog::latestTaskFailures(*db, QStringLiteral("t"), &ok);
    QVERIFY(ok);
    QCOMPARE(found.numbers, numbers);
    // The count is the number of commas plus one, e.g. "221,223" gives 2; an empty string gives 0.
    QCOMPARE(found.count, qint64(numbers.isEmpty() ? 0 : numbers.count(u',') + 1));
    QCOMPARE(found.mixedTexts, mixed);
    // The task time is the rows' intime cut to minutes: "2026-12-16 09:00:00" becomes "2026-12-16
    // 09:00".
    QCOMPARE(found.taskTime, rows.isEmpty() ? QString() : QStringLiteral("2026-12-16 09:00"));
    // The rows to mark are exactly those the numbers came from.
    for (qint64 sid : found.sids)
      QVERIFY(db->exec(QStringLiteral("SELECT 1 FROM send WHERE sid = ? AND uid = 't' AND tag LIKE '失败%' AND "
                                      "resenttime IS NULL"),
                       {sid})
                  .rows.size() == 1);
  }

  // A row is marked once, by the first task that sent it again; only the account's own.
  void markResentOnce() {
    // Rows 2 and 3 are marked by task 9. Row 5 is listed too, but belongs to "other" and stays
    // unmarked.
    QVERIFY(SentLog::markResent(*db, QStringLiteral("demo"), {2, 3, 5}, 9, QStringLiteral("2026-12-16 10:00:00"),
                                QStringLiteral("发送中")));
    // Row 3 already carries task 9's mark, so task 10 leaves its time and task unchanged.
    QVERIFY(SentLog::markResent(*db, QStringLiteral("demo"), {3}, 10, QStringLiteral("2026-12-16 11:00:00"),
                                QStringLiteral("发送中")));
    // The result text for task 9 replaces "发送中" on both rows that task 9 marked.
    QVERIFY(SentLog::setResentResult(*db, 9, SentLog::resentResult(2, 1, 0, false)));
    QStringList marks;
    for (const QVariantList& r :
         db->exec(QStringLiteral("SELECT sid, resenttime, resenttask, resentresult FROM send WHERE resenttime IS NOT "
                                 "NULL ORDER BY sid"))
             .rows)
      marks << r.value(0).toString() + u'|' + r.value(1).toString() + u'|' + r.value(2).toString() + u'|' +
                   r.value(3).toString();
    QCOMPARE(marks, (QStringList{"2|2026-12-16 10:00:00|9|成功 2 失败 1", "3|2026-12-16 10:00:00|9|成功 2 失败 1"}));
    // The next task's number lies above every one in use.
    QCOMPARE(SentLog::nextTaskId(*db), qint64(1));
    QVERIFY(db->exec(QStringLiteral("UPDATE send SET taskid = 4 WHERE sid = 1")).ok);
    QCOMPARE(SentLog::nextTaskId(*db), qint64(5));
  }

  // A log written before tasks were numbered: the file opens, the table gains the columns,
  // its rows read as before.
  void olderSendTable() {
    QVERIFY(db->exec(QStringLiteral("DROP TABLE send")).ok);
    // Recreates send in its old layout, without taskid or the resent columns, holding one failed
    // row.
    QVERIFY(db->exec(QStringLiteral("CREATE TABLE send (sid INTEGER PRIMARY KEY AUTOINCREMENT, uid VARCHAR(50), mobno "
                                    "TEXT, num INTEGER, msg VARCHAR(255), tag VARCHAR(50), intime DATETIME)"))
                .ok);
    QVERIFY(db->exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime) VALUES ('demo', '138', 1, "
                                    "'hi', '失败', '2026-12-01 08:00:00')"))
                .ok);
    db->close();
    // Reopening the file adds the missing columns; the calls below need them.
    QVERIFY(db->open());
    bool ok = false;
    const SentLog::Resend found = SentLog::latestTaskFailures(*db, QStringLiteral("demo"), &ok);
    QVERIFY(ok);
    QCOMPARE(found.numbers, QStringLiteral("138"));
    QVERIFY(SentLog::markResent(*db, QStringLiteral("demo"), found.sids, SentLog::nextTaskId(*db),
                                QStringLiteral("2026-12-16 10:00:00"), QStringLiteral("成功 1")));
    QCOMPARE(keysOf(*db, SentLog::filteredList(QStringLiteral("demo"), SentLog::kFailed)), QList<qint64>{1});
    // The row still lists under 失败, but having been sent again it is no longer offered.
    QVERIFY(SentLog::latestTaskFailures(*db, QStringLiteral("demo")).numbers.isEmpty());
    // Opened once more: nothing is added twice.
    db->close();
    QVERIFY(db->open());
    // This select succeeds only if the columns exist, after a second open that must not try to add
    // them again.
    QVERIFY(db->exec(QStringLiteral("SELECT taskid, resenttime, resenttask, resentresult FROM send")).ok);
  }

  void numbersFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // ".text" is always appended, even to a name that already ends in ".txt" or ".text".
    QTest::newRow("name ending in .txt") << "numbers.txt"
                                         << "numbers.txt.text";
    QTest::newRow("name without type") << "numbers"
                                       << "numbers.text";
    QTest::newRow("name ending in .text") << "n.text"
                                          << "n.text.text";
  }
  void numbersFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir out;
    const QString target = SentLog::numbersFileName(out.filePath(chosen));
    QCOMPARE(target, out.filePath(written));
    QVERIFY(SentLog::writeNumbersFile(target, QStringLiteral("138,139,小灵通0571")));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is GBK-encoded, with one number per line in place of the commas and no trailing
    // newline.
    QCOMPARE(f.readAll(), Gbk::encode(QStringLiteral("138\n139\n小灵通0571")));
  }

  void numbersFileThatCannotBeWritten() {
    QTemporaryDir out;
    // The parent directories do not exist. The write must fail, report an error and leave no file
    // behind.
    const QString target = out.filePath(QStringLiteral("missing/dir/n.txt.text"));
    QString error;
    QVERIFY(!SentLog::writeNumbersFile(target, QStringLiteral("138"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(target));
  }
};

QTEST_GUILESS_MAIN(TstSentLogLists)
#include "tst_sentlog_lists.moc"
