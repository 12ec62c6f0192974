// The statistics of a period on a real encrypted database: figures against a hand-counted
// fixture (outcomes, messages, exact costs, the first and last second of a month, other
// accounts' rows left out, repeated call records counted once), the periods and their
// previous periods, and the sent log's sums kept by the database beside its rows: equal
// to the rows after inserts, changes and deletes, made again for a file without them, and
// still equal after a writer was killed in the middle of its commits. A real SMS task
// against the stand-in service shows in the figures with its cost and its opt-outs.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "account/Statistics.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "sms/SendEngine.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

using namespace Statistics;

namespace {

// The key the encrypted database is both created and opened with. The sqlcipher script in
// summarySurvivesKill sends the same key.
const QByteArray kKey = "stats-key";
const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

// The summed rows as text, ordered, for comparing the summary with the rows.
QString sums(Database& db, const QString& sql) {
  // On a failed query the text returned is the error itself, so a comparison of two results fails
  // and shows the error instead of passing on two empty strings.
  const Database::Result r = db.exec(sql);
  if (!r.ok) return QStringLiteral("error: ") + r.error;
  QStringList lines;
  for (const QVariantList& row : r.rows) {
    QStringList cells;
    for (const QVariant& v : row) cells << v.toString();
    // Cells are joined with '|' and rows with newlines, so two results compare equal only if every
    // row and every value matches in order.
    lines << cells.join(u'|');
  }
  return lines.join(u'\n');
}

// Groups whose count of rows is zero are left out, since the grouped query on send can never
// produce such a group.
const QString kFromSummary = QStringLiteral(
    "SELECT uid, day, word, rows, numbers, messages, cost, unpriced FROM sendday WHERE rows <> 0 ORDER BY 1, 2, 3");
// Each group is an account, a day (the first ten characters of intime) and a word (the first two
// characters of tag), so "成功 3" falls in the same group as "成功". Messages are num times segments,
// with a missing segments value counted as 1. Unpriced counts the messages of successful rows that
// have no cost. Nulls become '' or 0.
const QString kFromRows = QStringLiteral(
    "SELECT ifnull(uid, ''), ifnull(substr(intime, 1, 10), ''), ifnull(substr(tag, 1, 2), ''), count(*), "
    "sum(ifnull(num, 0)), sum(ifnull(num, 0) * ifnull(segments, 1)), sum(ifnull(cost, 0)), "
    "sum(CASE WHEN cost IS NULL AND substr(tag, 1, 2) = '成功' THEN ifnull(num, 0) * ifnull(segments, 1) ELSE 0 END) "
    "FROM send GROUP BY 1, 2, 3 ORDER BY 1, 2, 3");
// Replies are counted per account and day. A reply without a time falls under the day ''.
const QString kRepliesFromSummary = QStringLiteral("SELECT uid, day, n FROM replyday ORDER BY 1, 2");
const QString kRepliesFromRows = QStringLiteral(
    "SELECT ifnull(uid, ''), ifnull(substr(intime, 1, 10), ''), count(*) FROM backsms GROUP BY 1, 2 ORDER BY 1, 2");
// These rows are compared with kRecordsFromRows. That query keeps only the highest id of each
// number in a task, counts a record as reached when its tag contains 成功, and turns tmoney into
// whole millionths by rounding.
const QString kRecordsFromSummary =
    QStringLiteral("SELECT log, snum, numbers, reached, notreached, charge FROM recordsum ORDER BY 1, 2");
// The latest record of each number of each task, summed per task, straight from the records.
const QString kRecordsFromRows = QStringLiteral(
    "SELECT log, snum, count(*), sum(instr(ifnull(tag, ''), '成功') > 0), sum(instr(ifnull(tag, ''), '成功') = 0), "
    "sum(CAST(round(ifnull(tmoney, 0) * 1000000) AS INTEGER)) FROM ("
    "SELECT 'faxlog' AS log, snum, tag, tmoney FROM faxlog l WHERE snum IS NOT NULL AND faxno IS NOT NULL AND "
    "NOT EXISTS (SELECT 1 FROM faxlog WHERE snum = l.snum AND faxno = l.faxno AND id > l.id) UNION ALL "
    "SELECT 'vlog', snum, tag, tmoney FROM vlog l WHERE snum IS NOT NULL AND vno IS NOT NULL AND "
    "NOT EXISTS (SELECT 1 FROM vlog WHERE snum = l.snum AND vno = l.vno AND id > l.id)) GROUP BY 1, 2 ORDER BY 1, 2");

}  // namespace

class TstStatistics : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // The database file inside dir. The same path is reused by every test.
  QString path;
  // The connection for the current test. It is reset in cleanup, and in sentTaskShowsInTheFigures,
  // which uses the installed connection instead.
  std::unique_ptr<Database> db;

  // Stores one sent row with a fixed number and text. A failed insert fails the test, but QVERIFY2
  // returns only from this helper.
  void send(const QString& uid, const QString& intime, const QString& tag, int num, const QVariant& segments,
            const QVariant& cost) {
    const Database::Result r =
        db->exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime, segments, cost) "
                                "VALUES (?, '13800000000', ?, 'hi', ?, ?, ?, ?)"),
                 {uid, num, tag, intime, segments, cost});
    QVERIFY2(r.ok, qPrintable(r.error));
  }
  // Runs one statement. On failure the SQL is printed beside the error.
  void row(const QString& sql, const QVariantList& values) {
    const Database::Result r = db->exec(sql, values);
    QVERIFY2(r.ok, qPrintable(r.error + u' ' + sql));
  }

  // December 2026 of alice, counted by hand in figures(); bob's rows and the rows just
  // outside the month must not count.
  void fixture() {
    // Costs are in millionths, so 1000000 is 1.00. This row is 5 × 2 = 10 messages and 1.00,
    // counted only in November, the previous period.
    send(kAlice, "2026-11-30 23:59:59", "成功", 5, 2, 1000000);  // November: the previous period
    // The first second of December, which lands in day bucket 0.
    send(kAlice, "2026-12-01 00:00:00", "成功", 3, 1, 300000);
    send(kAlice, "2026-12-01 23:59:59", "失败", 2, 1, 0);
    // 4 numbers × 3 segments = 12 messages, counted as unknown.
    send(kAlice, "2026-12-02 00:00:00", "未知", 4, 3, 0);
    // The tag starts with 成功, so the row is a success: 7 × 3 = 21 messages at 1.47.
    send(kAlice, "2026-12-02 12:00:00", "成功 3", 7, 3, 1470000);             // 0.07 x 21
    // With no segments the row counts as 10 messages. With no cost its 10 messages are unpriced,
    // and are priced at the 0.1 passed in december(), which adds 1.00.
    send(kAlice, "2026-12-03 08:00:00", "成功", 10, QVariant(), QVariant());  // written before costs were kept
    // The outcome is other. It has no cost but is not a success, so it does not count as unpriced.
    send(kAlice, "2026-12-03 09:00:00", "草稿", 2, 1, QVariant());
    send(kAlice, "2026-12-31 23:59:59", "成功", 1, 1, 100000);
    // The first second of January, outside the month.
    send(kAlice, "2027-01-01 00:00:00", "成功", 9, 1, 900000);
    // Another account's row, which must not reach alice's figures.
    send(kBob, "2026-12-01 10:00:00", "成功", 100, 1, 10000000);
    // The opt-out skips are counted by kind: 3 for SMS and 1 for voice. Bob's 50 stay out.
    row("INSERT INTO optoutskip (uid, kind, num, intime) VALUES (?, ?, ?, ?)",
        {kAlice, "sms", 3, "2026-12-02 12:00:00"});
    row("INSERT INTO optoutskip (uid, kind, num, intime) VALUES (?, ?, ?, ?)",
        {kAlice, "voice", 1, "2026-12-05 10:00:00"});
    row("INSERT INTO optoutskip (uid, kind, num, intime) VALUES (?, ?, ?, ?)",
        {kBob, "sms", 50, "2026-12-02 12:00:00"});
    row("INSERT INTO mms_list (uid, snum, mobcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?)",
        {kAlice, "M1", 4, "成功", "2026-12-05 09:00:00", 1200000});
    row("INSERT INTO mms_list (uid, snum, mobcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?)",
        {kBob, "M2", 40, "成功", "2026-12-05 09:00:00", 12000000});
    row("INSERT INTO vlist (uid, snum, mode, fcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {kAlice, "V1", "1", 3, "成功", "2026-12-05 10:00:00", 600000});
    // Mode "5" is a placed call, so it is not counted as a voice task. It has no cost either.
    row("INSERT INTO vlist (uid, snum, mode, fcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {kAlice, "V9", "5", 1, "成功", "2026-12-05 11:00:00", QVariant()});  // a placed call
    row("INSERT INTO vlist (uid, snum, mode, fcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {kBob, "V2", "1", 30, "成功", "2026-12-05 10:00:00", 6000000});
    // Records as each refresh stores them again: the latest of a number counts.
    row("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"V1", "13800000001", "0", "0", "用户忙 10:01"});
    // The first record of the second number. The same record is stored again below, so only its
    // latest copy counts.
    row("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"V1", "13800000002", "0", "0", "无人接听 10:02"});
    // The latest record of the first number is a success worth 0.20, so that number counts as
    // reached with charge 0.20.
    row("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"V1", "13800000001", "40", "0.2", "呼叫成功 10:05"});
    // The second number stays not reached. V1 has 3 numbers and only 2 of them have records, so 1
    // is pending.
    row("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"V1", "13800000002", "0", "0", "无人接听 10:02"});
    // A record of bob's task V2, left out of alice's figures.
    row("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"V2", "13900000001", "60", "0.2", "呼叫成功 10:05"});
    // Sent at 23:00 on the 31st, so the fax task lands in the last day bucket. Its 0.6 cost counts
    // toward the total cost.
    row("INSERT INTO Faxlist (uid, snum, fcount, tag, intime, cost) VALUES (?, ?, ?, ?, ?, ?)",
        {kAlice, "F1", 2, "成功", "2026-12-31 23:00:00", 600000});
    // One of the two fax numbers is reached at 0.30, so the other is pending.
    row("INSERT INTO faxlog (snum, faxno, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)",
        {"F1", "01012345678", "50", "0.3", "发送成功 23:10"});
    // Of these four replies, the first two land on the first and last day of December, the January
    // one is outside the month, and the November one counts in the previous period.
    for (const char* t : {"2026-12-01 00:00:00", "2026-12-31 23:59:59", "2027-01-01 00:00:00", "2026-11-30 23:59:59"})
      row("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES (?, '13800000001', 'ok', '1', ?)",
          {kAlice, QString::fromLatin1(t)});
    row("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES (?, '13800000001', 'ok', '1', ?)",
        {kBob, "2026-12-10 10:00:00"});
    // Alice's one opt-out in December. Bob's, below, is left out.
    row("INSERT INTO optout (uid, mobno, intime) VALUES (?, ?, ?)", {kAlice, "13800000005", "2026-12-15 10:00:00"});
    row("INSERT INTO optout (uid, mobno, intime) VALUES (?, ?, ?)", {kBob, "13800000005", "2026-12-15 10:00:00"});
  }

  // The month around the 17th is December 1 to 31, compared with November. "0.1" is the price
  // given to unpriced messages.
  Report december(Grouping by) {
    const Period p = periodOf(PeriodKind::ThisMonth, QDate(2026, 12, 17));
    return compute(*db, kAlice, PeriodKind::ThisMonth, p, by, previousOf(PeriodKind::ThisMonth, p),
                   QStringLiteral("0.1"));
  }

 private Q_SLOTS:
  void init() {
    // The temporary folder is shared by all tests, so the previous test's file is removed before a
    // new database is made.
    path = dir.filePath(QStringLiteral("stats.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
  }
  void cleanup() { db.reset(); }

  // Outcomes count numbers, not messages. For example, success 21 is 3 + 7 + 10 + 1 numbers.
  void figures() {
    fixture();
    const Report r = december(Grouping::Day);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.buckets.size(), 31);
    const SmsFigures& s = r.total.sms;
    QCOMPARE(s.rows, 7);
    QCOMPARE(s.numbers, 29);   // 3 + 2 + 4 + 7 + 10 + 2 + 1
    QCOMPARE(s.messages, 51);  // 3 + 2 + 12 + 21 + 10 + 2 + 1
    QCOMPARE(s.success, 21);   // 3 + 7 + 10 + 1
    QCOMPARE(s.failed, 2);
    QCOMPARE(s.unknown, 4);
    QCOMPARE(s.other, 2);
    QCOMPARE(s.optedOut, 3);
    QCOMPARE(s.unpriced, 10);
    QCOMPARE(moneyText(s.cost), QStringLiteral("2.87"));  // 0.3 + 1.47 + 0.1 + 10 x 0.1
    // The first and the last second of the month, each in its own day.
    QCOMPARE(r.buckets[0].figures.sms.success, 3);
    QCOMPARE(r.buckets[0].figures.sms.failed, 2);
    // The reply at 00:00:00 on December 1 counts on the first day, not the day before.
    QCOMPARE(r.buckets[0].figures.replies, 1);
    QCOMPARE(r.buckets[1].figures.sms.unknown, 4);
    // December 2 holds the unknown row's 12 messages and the 21 of "成功 3", so 33.
    QCOMPARE(r.buckets[1].figures.sms.messages, 33);
    QCOMPARE(r.buckets[30].figures.sms.success, 1);
    QCOMPARE(r.buckets[30].figures.replies, 1);
    QCOMPARE(r.buckets[30].figures.fax.tasks, 1);

    QCOMPARE(r.total.mms.tasks, 1);
    QCOMPARE(r.total.mms.numbers, 4);
    QCOMPARE(moneyText(r.total.mms.cost), QStringLiteral("1.20"));
    QCOMPARE(r.total.voice.tasks, 1);  // the placed call is no task
    QCOMPARE(r.total.voice.numbers, 3);
    QCOMPARE(r.total.voice.optedOut, 1);
    QCOMPARE(r.total.voice.reached, 1);
    QCOMPARE(r.total.voice.notReached, 1);
    // Pending equals the 3 numbers less 1 reached and 1 not reached.
    QCOMPARE(r.total.voice.pending(), 1);
    QCOMPARE(moneyText(r.total.voice.recordCharge), QStringLiteral("0.20"));
    QCOMPARE(r.total.fax.reached, 1);
    QCOMPARE(r.total.fax.pending(), 1);
    QCOMPARE(moneyText(r.total.fax.recordCharge), QStringLiteral("0.30"));
    QCOMPARE(r.total.replies, 2);
    QCOMPARE(r.total.optOuts, 1);
    // The total cost adds the tasks' own costs (SMS 2.87, MMS 1.2, voice 0.6, fax 0.6). The record
    // charges 0.20 and 0.30 are not added in.
    QCOMPARE(moneyText(r.total.cost()), QStringLiteral("5.27"));  // 2.87 + 1.2 + 0.6 + 0.6

    QCOMPARE(r.previous.from, QDate(2026, 11, 1));
    QCOMPARE(r.previous.to, QDate(2026, 11, 30));
    QCOMPARE(r.previousTotal.sms.messages, 10);
    QCOMPARE(r.previousTotal.replies, 1);
    QCOMPARE(moneyText(r.previousTotal.cost()), QStringLiteral("1.00"));
    // (51 − 10) / 10 = 4.1, so +410%.
    QCOMPARE(changeText(r.total.sms.messages, r.previousTotal.sms.messages), QStringLiteral("+410%"));

    // The same figures by week (Tuesday the 1st to Sunday the 6th first) and by month.
    const Report weeks = december(Grouping::Week);
    // December 1, 2026 is a Tuesday. With weeks ending on Sunday and cut at the month's edges, the
    // weeks are 1–6, 7–13, 14–20, 21–27 and 28–31.
    QCOMPARE(weeks.buckets.size(), 5);
    QCOMPARE(weeks.buckets[0].days.from, QDate(2026, 12, 1));
    QCOMPARE(weeks.buckets[0].days.to, QDate(2026, 12, 6));
    QCOMPARE(weeks.buckets[4].days.from, QDate(2026, 12, 28));
    QCOMPARE(weeks.buckets[4].days.to, QDate(2026, 12, 31));
    // 28 is the month's 29 numbers less the one sent on the 31st.
    QCOMPARE(weeks.buckets[0].figures.sms.numbers, 28);
    QCOMPARE(weeks.buckets[0].figures.voice.numbers, 3);
    // Grouping only splits the period, so the cost is the same by day or by week.
    QCOMPARE(weeks.total.sms.cost, r.total.sms.cost);
    const Report months = december(Grouping::Month);
    QCOMPARE(months.buckets.size(), 1);
    QCOMPARE(months.buckets[0].figures.sms.messages, 51);

    // The tables show the same figures, money with its decimals.
    const QList<Table> ts = tables(r);
    QCOMPARE(ts.size(), 4);
    QCOMPARE(ts[kSmsTable].rows.size(), 32);  // 31 days and 合计
    QCOMPARE(ts[kSmsTable].rows.last()[0].text, QStringLiteral("合计"));
    QCOMPARE(ts[kSmsTable].rows.last()[kSmsCost].text, QStringLiteral("2.87"));
    // Row 1 is December 2, the day of the three SMS opt-out skips. Each cell also keeps a number
    // beside its text.
    QCOMPARE(ts[kSmsTable].rows[1][kSmsOptedOut].value, 3.0);
    // The last header is the comparison word for this month.
    QCOMPARE(ts[kSummaryTable].headers.last(), QStringLiteral("比上月"));
  }

  void periods_data() {
    // The kind is kept as an int in the data table and cast back with PeriodKind(kind).
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("prevFrom");
    QTest::addColumn<QDate>("prevTo");
    QTest::addColumn<QString>("word");
    // The day before March 1, 2024 is the leap day.
    QTest::newRow("today, after a leap day")
        << int(PeriodKind::Today) << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QDate(2024, 2, 29)
        << QDate(2024, 2, 29) << "比昨天";
    // The last seven days include today: February 24 to March 2, 2026 (February has 28 days), then
    // the seven days before that.
    QTest::newRow("last 7 days over a month end")
        << int(PeriodKind::Last7Days) << QDate(2026, 3, 2) << QDate(2026, 2, 24) << QDate(2026, 3, 2)
        << QDate(2026, 2, 17) << QDate(2026, 2, 23) << "比前7天";
    // A month compares with the whole previous month, here 28 days long.
    QTest::newRow("this month on its last day")
        << int(PeriodKind::ThisMonth) << QDate(2026, 3, 31) << QDate(2026, 3, 1) << QDate(2026, 3, 31)
        << QDate(2026, 2, 1) << QDate(2026, 2, 28) << "比上月";
    // Last month, seen from January 2027, is December 2026, compared with November.
    QTest::newRow("last month over a year end")
        << int(PeriodKind::LastMonth) << QDate(2027, 1, 31) << QDate(2026, 12, 1) << QDate(2026, 12, 31)
        << QDate(2026, 11, 1) << QDate(2026, 11, 30) << "比上月";
  }
  void periods() {
    QFETCH(int, kind);
    QFETCH(QDate, today);
    const Period p = periodOf(PeriodKind(kind), today);
    const Period before = previousOf(PeriodKind(kind), p);
    QTEST(p.from, "from");
    QTEST(p.to, "to");
    QTEST(before.from, "prevFrom");
    QTEST(before.to, "prevTo");
    QTEST(comparisonWord(PeriodKind(kind)), "word");
  }

  // The custom period runs December 1–10, which is 10 days, so the period before is November
  // 21–30.
  void customPeriod() {
    // Reversed dates are put in order; the period before is as long, just before it.
    const Period p = periodOf(PeriodKind::Custom, QDate(2026, 12, 17), QDate(2026, 12, 10), QDate(2026, 12, 1));
    QCOMPARE(p.from, QDate(2026, 12, 1));
    QCOMPARE(p.to, QDate(2026, 12, 10));
    const Period before = previousOf(PeriodKind::Custom, p);
    QCOMPARE(before.from, QDate(2026, 11, 21));
    QCOMPARE(before.to, QDate(2026, 11, 30));
  }

  void texts_data() {
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<QString>("change");
    // The change is (current − previous) / previous as a whole percent with its sign: 112 against
    // 100 gives +12%.
    QTest::newRow("up, rounded") << qint64(112) << qint64(100) << "+12%";
    QTest::newRow("down") << qint64(97) << qint64(100) << "-3%";
    QTest::newRow("half rounds away from zero") << qint64(1) << qint64(8) << "-88%";  // -87.5
    QTest::newRow("same") << qint64(5) << qint64(5) << "0%";
    // When there was nothing before, a word replaces the percentage. When both are zero the text
    // is a dash.
    QTest::newRow("nothing before") << qint64(5) << qint64(0) << "新增";
    QTest::newRow("nothing at all") << qint64(0) << qint64(0) << "—";
  }
  void texts() {
    QFETCH(qint64, current);
    QFETCH(qint64, previous);
    QTEST(changeText(current, previous), "change");
    // Money is in millionths and shows at least two decimals, with more kept when they are not
    // zero: 37500 gives 0.0375.
    QCOMPARE(moneyText(12300000), QStringLiteral("12.30"));
    QCOMPARE(moneyText(37500), QStringLiteral("0.0375"));
    QCOMPARE(moneyText(-1000000), QStringLiteral("-1.00"));
    QCOMPARE(moneyText(0), QStringLiteral("0.00"));
  }

  void sentTaskShowsInTheFigures() {
    // This test works on the installed database through Database::conn1, so the test's own
    // connection is closed.
    db.reset();
    StandinFixture service;
    QVERIFY(service.start());
    QVERIFY(service.createAccount({{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 100}}));
    TempInstall install({{"ServiceBaseUrl", service.baseUrl()}});
    DbMaintenance::openAtStartup();
    FakeClock clock;
    // The second number is opted out before the task runs, so 2 of the 3 numbers are sent.
    QCOMPARE(OptOutList::add(Database::conn1(), kAlice, {"13800000002"}), 1);

    SendTaskInput in;
    in.account = kAlice;
    in.password = "secret1";
    in.numbersText = "13800000001\n13800000002\n13800000003";
    in.numberCount = 3;
    in.segments = 2;
    in.messageText = "hello";
    in.balance = "100.00";
    in.price = ".08";
    in.pauseMs = 0;
    SendsmsThread task(in);
    // 2 numbers × 2 segments = 4 messages. At .08 each that is 0.32, and since the cost is stored,
    // none are unpriced.
    QCOMPARE(task.execute(), SendsmsThread::Outcome::Completed);

    // Rows are dated by the database's own clock.
    const QDate today = QDate::currentDate();
    const Period p = periodOf(PeriodKind::Today, today);
    const Report r = compute(Database::conn1(), kAlice, PeriodKind::Today, p, Grouping::Day,
                             previousOf(PeriodKind::Today, p), QStringLiteral(".08"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.total.sms.success, 2);
    QCOMPARE(r.total.sms.messages, 4);
    QCOMPARE(r.total.sms.optedOut, 1);
    QCOMPARE(r.total.sms.unpriced, 0);
    QCOMPARE(moneyText(r.total.sms.cost), QStringLiteral("0.32"));
    // The shared connection is closed here, before service and install are destroyed at the end of
    // the scope.
    Database::conn1().close();
  }

  // Each kept sum beside the same sum made from the rows, as one text.
  QString keptSums() {
    // Kept sums and sums from the rows are built the same way, so QCOMPARE shows the first
    // differing line.
    return sums(*db, kFromSummary) + u'\n' + sums(*db, kRepliesFromSummary) + u'\n' + sums(*db, kRecordsFromSummary);
  }
  QString rowSums() {
    return sums(*db, kFromRows) + u'\n' + sums(*db, kRepliesFromRows) + u'\n' + sums(*db, kRecordsFromRows);
  }

  void summaryFollowsRows() {
    fixture();
    QCOMPARE(keptSums(), rowSums());
    // A changed outcome, a row moved to another day, deleted rows.
    row("UPDATE send SET tag = '失败', cost = 0 WHERE intime = '2026-12-02 12:00:00'", {});
    // An unpriced row moves from December 3 to December 4.
    row("UPDATE send SET intime = '2026-12-04 08:00:00' WHERE intime = '2026-12-03 08:00:00'", {});
    // The emptied groups must disappear from the kept table.
    row("DELETE FROM send WHERE tag = '未知' OR uid = 'bob'", {});
    // A change of a column the sums do not read leaves them alone.
    row("UPDATE send SET resenttime = '2026-12-05 10:00:00'", {});
    QCOMPARE(sums(*db, kFromSummary), sums(*db, kFromRows));
    // All kept rows are counted here, whatever their count, so this shows that emptied groups
    // leave no row behind.
    QCOMPARE(db->exec(QStringLiteral("SELECT count(*) FROM sendday WHERE word = '未知' OR uid = 'bob'"))
                 .rows.value(0)
                 .value(0)
                 .toInt(),
             0);
    // Replies moved, deleted, written without a time.
    row("UPDATE backsms SET intime = '2026-12-20 10:00:00' WHERE intime = '2026-12-01 00:00:00'", {});
    row("DELETE FROM backsms WHERE uid = 'bob'", {});
    // A reply without a time must be kept under the day ''.
    row("INSERT INTO backsms (uid, mobno, msg, intime) VALUES ('alice', '1', 'x', NULL)", {});
    // Records: one stored with an earlier id than the latest of its number, the latest
    // deleted (the one before it counts again, not the earliest), one before the latest
    // deleted, one changed, one without a number, all records of a task deleted.
    row("INSERT INTO vlog (id, snum, vno, tmoney, tag) VALUES (-5, 'V1', '13800000002', 0.4, '呼叫成功')", {});
    QCOMPARE(keptSums(), rowSums());
    // This deletes the latest record of the second number. The second-latest (无人接听) must count
    // again, not the earlier-stored success at id −5.
    row("DELETE FROM vlog WHERE id = (SELECT max(id) FROM vlog WHERE vno = '13800000002')", {});
    // Removing the first number's success at 0.20 leaves its 用户忙 record: reached and charge both
    // drop.
    row("DELETE FROM vlog WHERE id = (SELECT max(id) FROM vlog WHERE vno = '13800000001')", {});
    QCOMPARE(keptSums(), rowSums());
    row("DELETE FROM vlog WHERE id = -5", {});
    // A record without a number is never counted.
    row("INSERT INTO vlog (snum, vno, tmoney, tag) VALUES ('V1', NULL, 0.4, '呼叫成功')", {});
    // A record without a tag counts as not reached, since instr of '' is 0.
    row("INSERT INTO faxlog (snum, faxno, tmoney, tag) VALUES ('F1', '01099999999', 0.3, NULL)", {});
    row("UPDATE faxlog SET tag = '发送失败', tmoney = 0 WHERE faxno = '01012345678'", {});
    QCOMPARE(keptSums(), rowSums());
    row("DELETE FROM vlog WHERE snum = 'V2'", {});
    QCOMPARE(keptSums(), rowSums());
    // Once all of a task's records are deleted, the task has no kept row at all.
    QVERIFY(!sums(*db, kRecordsFromSummary).contains(QStringLiteral("V2")));
  }

  void summaryMadeForOlderFile() {
    fixture();
    // A file from before the sums: no triggers, no table; the next open makes them from the rows.
    row("DROP TRIGGER sendday_insert", {});
    row("DROP TRIGGER sendday_update", {});
    row("DROP TRIGGER sendday_delete", {});
    row("DROP TABLE sendday", {});
    // ... nor the replies' and the records' sums.
    for (const char* t :
         {"replyday_insert", "replyday_update", "replyday_delete", "recordsum_vlog_insert", "recordsum_vlog_update",
          "recordsum_vlog_delete", "recordsum_faxlog_insert", "recordsum_faxlog_update", "recordsum_faxlog_delete"})
      row(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t)), {});
    row("DROP TABLE replyday", {});
    row("DROP TABLE recordsum", {});
    // Reopening must find the missing table and triggers and make the sums again from the rows.
    db->close();
    QVERIFY(db->open());
    QVERIFY(!sums(*db, kFromSummary).isEmpty());
    QVERIFY(!sums(*db, kRecordsFromSummary).isEmpty());
    QCOMPARE(keptSums(), rowSums());
    // New rows after the rebuild show that the triggers are back as well.
    send(kAlice, "2026-12-09 09:00:00", "成功", 6, 2, 1200000);
    row("INSERT INTO vlog (snum, vno, tmoney, tag) VALUES ('V1', '13800000002', 0.4, '呼叫成功')", {});
    QCOMPARE(keptSums(), rowSums());
  }

  void summarySurvivesKill() {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (cli.isEmpty()) QSKIP("the sqlcipher command-line program is not installed (package sqlcipher)");
    fixture();
    // The test's connection is closed while the other process writes.
    db->close();
    // Another process writes rows, one commit each, and is killed in the middle.
    QProcess writer;
    writer.start(cli, {path});
    QVERIFY(writer.waitForStarted());
    // The writer must unlock the file with the same key. Each statement runs outside a
    // transaction, so each insert commits on its own.
    QByteArray script = "PRAGMA key = '" + kKey + "';\n";
    // The values vary: num 1 to 7, every third row a failure with cost 0, days 10 to 18, and 40
    // voice numbers, so the rows touch many kept groups.
    for (int i = 0; i < 20000; ++i)
      script +=
          QStringLiteral(
              "INSERT INTO send (uid, mobno, num, msg, tag, intime, segments, cost) VALUES "
              "('alice', '1', %1, 'x', '%2', '2026-12-%3 10:00:00', 2, %4);\n")
              .arg(1 + i % 7)
              .arg(i % 3 ? QStringLiteral("成功") : QStringLiteral("失败"))
              .arg(10 + i % 9)
              .arg(i % 3 ? 200000 : 0)
              .toUtf8() +
          QStringLiteral(
              "INSERT INTO vlog (snum, vno, tmoney, tag) VALUES ('V1', '%1', 0.1, '%2');\n"
              "INSERT INTO backsms (uid, mobno, msg, intime) VALUES ('alice', '1', 'x', '2026-12-%3 10:00:00');\n")
              .arg(13800000000 + i % 40)
              .arg(i % 2 ? QStringLiteral("呼叫成功") : QStringLiteral("用户忙"))
              .arg(10 + i % 9)
              .toUtf8();
    writer.write(script);
    // The fixture holds 10 send rows, so this waits up to a minute until the writer has committed
    // at least 31 of its own.
    QTRY_VERIFY_WITH_TIMEOUT(sums(*db, QStringLiteral("SELECT count(*) FROM send")).toInt() > 40, 60000);
    // The test's connection is closed again before the kill, so only the writer is touching the
    // file when it dies.
    db->close();
    writer.kill();  // SIGKILL
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    QVERIFY(db->open());
    const int rows = sums(*db, QStringLiteral("SELECT count(*) FROM send")).toInt();
    // More than 10 rows means the writer committed some. Fewer than 10 + 20000 means it was killed
    // before it finished.
    QVERIFY2(rows > 10 && rows < 10 + 20000, qPrintable(QString::number(rows)));
    // Every commit that survived moved its rows and its sums together.
    QCOMPARE(keptSums(), rowSums());
  }
};

QTEST_GUILESS_MAIN(TstStatistics)
#include "tst_statistics.moc"
