// An SMS task killed halfway (SIGKILL, in a process of its own) against the stand-in
// gateway: the next start opens the database, finds the task in the journal with exactly
// the batches the service did not take, sets a batch that was in flight apart, and
// continuing sends every remaining number once.
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "settings/InstallSettings.h"
#include "sms/SendEngine.h"
#include "sms/SendJournal.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

const QString kChild = QStringLiteral(VESKO_BIN_DIR "/sms_task_child");
const QString kGatewayPath = QStringLiteral("/sys_port/gateway/index.asp");
constexpr int kNumbers = 10001;  // three batches: 5000, 5000, 1

QStringList allNumbers() {
  QStringList out;
  for (int i = 0; i < kNumbers; ++i) out << QString::number(13800000000LL + i);
  return out;
}

// The numbers of the sent-log rows tagged `tag`, in the order they were written.
QList<QStringList> loggedBatches(const QString& tag) {
  QList<QStringList> out;
  const Database::Result r =
      Database::conn1().exec(QStringLiteral("SELECT mobno FROM send WHERE tag = ? ORDER BY sid"), {tag});
  for (const QVariantList& row : r.rows) out << row.value(0).toString().split(u',');
  return out;
}

QStringList sorted(QStringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Reads the child's lines until one equals `wanted`; false when it ends or stays silent.
bool waitForLine(QProcess& child, const QString& wanted, QStringList* seen) {
  for (;;) {
    while (child.canReadLine()) {
      const QString l = QString::fromUtf8(child.readLine()).trimmed();
      *seen << l;
      if (l == wanted) return true;
    }
    if (child.state() != QProcess::Running || !child.waitForReadyRead(20000)) return false;
  }
}

}  // namespace

class TstSendJournal : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void killedTask_data();
  void killedTask();
  void olderDatabase();
  void numbersReadBack_data();
  void numbersReadBack();
  void journalOfAnEarlierVersion();
  void oneRowPerTransmission_data();
  void oneRowPerTransmission();

 private:
  // The numbers of every gateway request the stand-in received, in order.
  QList<QStringList> postedBatches();

  StandinFixture standin_;
  TempInstall* install_ = nullptr;
};

void TstSendJournal::initTestCase() {
  QVERIFY(standin_.start());
}

void TstSendJournal::init() {
  QVERIFY(standin_.createAccount({{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 100000}, {"sms_price", 0.08}}));
  standin_.failNext("http500", 0);
  standin_.clearRequests();
  install_ = new TempInstall({{"ServiceBaseUrl", standin_.baseUrl()}});
  // The first start makes the database; the child opens it as the program would.
  QVERIFY(DbMaintenance::openAtStartup().isEmpty());
  Database::conn1().close();
}

void TstSendJournal::cleanup() {
  delete install_;
  install_ = nullptr;
}

QList<QStringList> TstSendJournal::postedBatches() {
  QList<QStringList> out;
  for (const RecordedRequest& r : standin_.requests()) {
    if (r.path.compare(kGatewayPath, Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& part : r.body.split('&'))
      if (part.startsWith("to=")) out << QString::fromLatin1(QByteArray::fromPercentEncoding(part.mid(3))).split(u',');
  }
  return out;
}

void TstSendJournal::killedTask_data() {
  QTest::addColumn<int>("holdAt");     // the child is killed after this many batches...
  QTest::addColumn<bool>("inFlight");  // ...or while the next one waits for its answer
  QTest::addColumn<int>("pauseMs");    // the task's pause after each batch
  QTest::newRow("before the first post") << 0 << false << 1000;
  QTest::newRow("between batches") << 1 << false << 1000;
  QTest::newRow("before the last batch") << 2 << false << 1000;
  QTest::newRow("first post in flight") << 0 << true << 1000;
  QTest::newRow("middle post in flight") << 1 << true << 1000;
  // Without a pause the next batch is marked in flight in the commit of the one before:
  // killed right after it, that batch is of unknown outcome though it never went out.
  QTest::newRow("between batches, no pause") << 1 << false << 0;
  QTest::newRow("middle post in flight, no pause") << 1 << true << 0;
}

void TstSendJournal::killedTask() {
  QFETCH(int, holdAt);
  QFETCH(bool, inFlight);
  QFETCH(int, pauseMs);

  const int billedBefore = standin_.account("alice").value("sms_count").toInt();
  QProcess child;
  child.start(kChild,
              {install_->path(), standin_.baseUrl() + kGatewayPath, "alice", "secret1", QString::number(kNumbers),
               "--hold", QString::number(holdAt), "--pause", QString::number(pauseMs)});
  QVERIFY(child.waitForStarted(10000));
  QStringList seen;
  QVERIFY2(waitForLine(child, QStringLiteral("hold %1").arg(holdAt), &seen), qPrintable(seen.join(u'\n')));
  if (inFlight) {
    // The service takes the batch, but answers only after the program is gone.
    QVERIFY(standin_.failNext(QStringLiteral("slow"), 1, 1500, kGatewayPath));
    child.write("\n");
    QTRY_COMPARE(postedBatches().size(), holdAt + 1);
  }
  child.kill();
  QVERIFY(child.waitForFinished(10000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);

  // What the service took, once it has answered everything it received.
  const QList<QStringList> posted = postedBatches();
  QCOMPARE(posted.size(), holdAt + (inFlight ? 1 : 0));
  QSet<QString> taken;
  for (const QStringList& b : posted)
    for (const QString& n : b) taken.insert(n);
  QTRY_COMPARE(standin_.account("alice").value("sms_count").toInt() - billedBefore, int(taken.size()));
  // The batch of unknown outcome: the one on the wire, or the one marked in flight with
  // the batch before when there is no pause.
  QStringList unknown = inFlight ? posted.last() : QStringList();
  if (!inFlight && pauseMs == 0 && holdAt > 0) unknown = allNumbers().mid(holdAt * 5000, 5000);
  QStringList notTaken;
  for (const QString& n : allNumbers())
    if (!taken.contains(n) && !unknown.contains(n)) notTaken << n;

  // The batches were committed through the write-ahead log, left behind by the kill.
  const QString logFile = install_->file("db.db") + QStringLiteral("-wal");
  if (holdAt > 0) QVERIFY(QFile::exists(logFile));

  // The next start.
  QCOMPARE(DbMaintenance::openAtStartup(), QString());
  QVERIFY(Database::conn1().open());
  SendJournal journal(Database::conn1());
  const std::optional<JournalTask> task = journal.unfinished(QStringLiteral("alice"));
  QVERIFY(task.has_value());
  QCOMPARE(task->text, QStringLiteral("journal test"));
  // Each batch the service answered was logged before the next one went out.
  QCOMPARE(loggedBatches(QStringLiteral("成功")), posted.mid(0, holdAt));
  QCOMPARE(task->batches.size(), 3);
  QCOMPARE(sorted(JournalTask::numbersOf(task->resendable())), sorted(notTaken));
  QCOMPARE(JournalTask::numbersOf(task->unknown()), unknown);
  QVERIFY(!journal.unfinished(QStringLiteral("bob")).has_value());

  // Continuing without the batch of unknown outcome: it is logged apart instead.
  QVERIFY(journal.dropUnknown(*task));
  QCOMPARE(journal.unfinished(QStringLiteral("alice"))->unknown().size(), 0);
  FakeClock clock;
  SendTaskInput in;
  in.account = QStringLiteral("alice");
  in.password = QStringLiteral("secret1");
  in.numbersText = JournalTask::numbersOf(task->resendable()).join(u'\n');
  in.numberCount = int(notTaken.size());
  in.messageText = task->text;
  in.balance = QStringLiteral("100000");
  in.price = QStringLiteral("0.08");
  in.replacesTask = task->id;
  SendsmsThread resumed(in);
  QCOMPARE(resumed.execute(), SendsmsThread::Outcome::Completed);

  // Every number reached the service once, but those of a batch given up that had not.
  QStringList everySent;
  for (const QStringList& b : postedBatches()) everySent << b;
  QStringList expected = allNumbers();
  if (!inFlight) expected.removeIf([&unknown](const QString& n) { return unknown.contains(n); });
  QCOMPARE(sorted(everySent), sorted(expected));
  QVERIFY(!journal.unfinished(QStringLiteral("alice")).has_value());
  QCOMPARE(loggedBatches(QStringLiteral("未知")),
           unknown.isEmpty() ? QList<QStringList>() : QList<QStringList>{unknown});
  // A task that ends leaves the file in its usual mode, with no log beside it.
  QVERIFY(!QFile::exists(logFile));
  QCOMPARE(Database::conn1().exec(QStringLiteral("PRAGMA journal_mode")).rows.value(0).value(0).toString(),
           QStringLiteral("delete"));
}

// A database made before the journal existed gets its tables when it opens.
void TstSendJournal::olderDatabase() {
  QVERIFY(Database::conn1().exec(QStringLiteral("DROP TABLE sendmark")).ok);
  QVERIFY(Database::conn1().exec(QStringLiteral("DROP TABLE sendbatch")).ok);
  QVERIFY(Database::conn1().exec(QStringLiteral("DROP TABLE sendtask")).ok);
  Database::conn1().close();
  QVERIFY(Database::conn1().open());
  JournalTask task;
  task.account = QStringLiteral("alice");
  task.text = QStringLiteral("hi");
  task.batches << JournalBatch{1, QStringLiteral("13800000000"), 1};
  SendJournal journal(Database::conn1());
  const std::optional<qint64> id = journal.begin(task);
  QVERIFY(id.has_value());
  QVERIFY(journal.mark(*id, 1, JournalBatch::State::InFlight));
  const std::optional<JournalTask> back = journal.unfinished(QStringLiteral("alice"));
  QVERIFY(back.has_value());
  QCOMPARE(back->unknown().size(), 1);
  QVERIFY(back->resendable().isEmpty());
}

// The journal keeps digit-only numbers packed and any other text as it is; either way a
// batch reads back exactly as it was written.
void TstSendJournal::numbersReadBack_data() {
  QTest::addColumn<QString>("numbers");
  QTest::newRow("even length") << QStringLiteral("13800000000,13800000001,1380000000");
  QTest::newRow("odd length") << QStringLiteral("13800000000,13800000001");
  QTest::newRow("leading zeros") << QStringLiteral("013800000003,0000000000");
  QTest::newRow("one number") << QStringLiteral("138000000009");
  QTest::newRow("a plus sign") << QStringLiteral("+8613800000,13800000001");
  QTest::newRow("letters and a full-width digit") << QStringLiteral("1380000000x,１3800000001");
  QTest::newRow("empty") << QString();
}

void TstSendJournal::numbersReadBack() {
  QFETCH(QString, numbers);
  QVERIFY(Database::conn1().open());
  JournalTask task;
  task.account = QStringLiteral("alice");
  task.text = QStringLiteral("hi");
  task.batches << JournalBatch{1, numbers, int(numbers.split(u',', Qt::SkipEmptyParts).size())}
               << JournalBatch{2, QStringLiteral("13900000000"), 1};
  SendJournal journal(Database::conn1());
  const std::optional<qint64> id = journal.begin(task);
  QVERIFY(id.has_value());
  QVERIFY(journal.mark(*id, 2, JournalBatch::State::Failed));
  const std::optional<JournalTask> back = journal.unfinished(QStringLiteral("alice"));
  QVERIFY(back.has_value());
  QCOMPARE(back->batches.size(), 2);
  QCOMPARE(back->batches[0].numbers, numbers);
  QCOMPARE(back->batches[0].state, JournalBatch::State::Waiting);
  QCOMPARE(back->batches[1].numbers, QStringLiteral("13900000000"));
  QCOMPARE(back->batches[1].state, JournalBatch::State::Failed);
  QVERIFY(journal.finish(*id));
}

// A task journalled by the version before (numbers as text, each batch's state in its
// own row) reads as it was left.
void TstSendJournal::journalOfAnEarlierVersion() {
  QVERIFY(Database::conn1().open());
  Database& db = Database::conn1();
  const Database::Result t =
      db.exec(QStringLiteral("INSERT INTO sendtask (uid, msg, sendtime, segments) VALUES ('alice', 'hi', '', 1)"));
  QVERIFY(t.ok);
  const QList<QPair<QString, QString>> batches{{QStringLiteral("13800000000"), QStringLiteral("accepted")},
                                               {QStringLiteral("13800000001"), QStringLiteral("inflight")},
                                               {QStringLiteral("13800000002,13800000003"), QStringLiteral("failed")},
                                               {QStringLiteral("13800000004"), QStringLiteral("waiting")}};
  for (int b = 0; b < batches.size(); ++b)
    QVERIFY(db.exec(QStringLiteral("INSERT INTO sendbatch (tid, bno, mobno, num, state) VALUES (?, ?, ?, ?, ?)"),
                    {t.lastInsertId, b + 1, batches[b].first, 1, batches[b].second})
                .ok);
  const std::optional<JournalTask> back = SendJournal(db).unfinished(QStringLiteral("alice"));
  QVERIFY(back.has_value());
  QCOMPARE(JournalTask::numbersOf(back->unknown()), QStringList{QStringLiteral("13800000001")});
  QCOMPARE(JournalTask::numbersOf(back->resendable()),
           (QStringList{QStringLiteral("13800000002"), QStringLiteral("13800000003"), QStringLiteral("13800000004")}));
}

// A batch in flight when the program ended may have been billed: whether it is given up or
// sent again, that transmission has exactly one "未知" row, dated when it went out; a batch
// the task had already logged "未知" gets no second one.
void TstSendJournal::oneRowPerTransmission_data() {
  QTest::addColumn<bool>("alreadyLogged");
  QTest::addColumn<bool>("sentAgain");
  QTest::newRow("in flight, given up") << false << false;
  QTest::newRow("in flight, sent again") << false << true;
  QTest::newRow("logged unknown, given up") << true << false;
  QTest::newRow("logged unknown, sent again") << true << true;
}

void TstSendJournal::oneRowPerTransmission() {
  QFETCH(bool, alreadyLogged);
  QFETCH(bool, sentAgain);
  FakeClock clock;
  SendJournal journal(Database::conn1());
  JournalTask task;
  task.account = QStringLiteral("alice");
  task.text = QStringLiteral("journal test");
  for (int b = 1; b <= 2; ++b) {
    JournalBatch batch;
    batch.number = b;
    batch.numbers = QStringLiteral("1380000000%1").arg(b);
    batch.count = 1;
    task.batches << batch;
  }
  const std::optional<qint64> id = journal.begin(task);
  QVERIFY(id.has_value());
  QVERIFY(journal.mark(*id, 1, JournalBatch::State::InFlight));
  const QString wentOut = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (alreadyLogged) {
    // The task settled it as unknown and wrote its row then.
    QVERIFY(Database::conn1()
                .exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime) VALUES (?, ?, 1, ?, ?, ?)"),
                      {"alice", "13800000001", "journal test", QStringLiteral("未知"), wentOut})
                .ok);
    QVERIFY(journal.mark(*id, 1, JournalBatch::State::Unknown));
  }
  clock.advance(60 * 1000);  // the offer comes a minute later

  std::optional<JournalTask> offer = journal.unfinished(QStringLiteral("alice"));
  QVERIFY(offer.has_value());
  QCOMPARE(offer->unknown().size(), 1);
  QVERIFY(sentAgain ? journal.logUnknown(*offer) : journal.dropUnknown(*offer));
  if (sentAgain) {
    // Asked again (the send was cancelled, say): still no second row.
    offer = journal.unfinished(QStringLiteral("alice"));
    QVERIFY(offer.has_value());
    QVERIFY(journal.logUnknown(*offer));
  }
  const Database::Result rows = Database::conn1().exec(
      QStringLiteral("SELECT mobno, intime FROM send WHERE tag = ? ORDER BY sid"), {QStringLiteral("未知")});
  QCOMPARE(rows.rows.size(), 1);
  QCOMPARE(rows.rows[0].value(0).toString(), QStringLiteral("13800000001"));
  QCOMPARE(rows.rows[0].value(1).toString(), wentOut);
}

QTEST_GUILESS_MAIN(TstSendJournal)
#include "tst_send_journal.moc"
