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
  QTest::newRow("before the first post") << 0 << false;
  QTest::newRow("between batches") << 1 << false;
  QTest::newRow("before the last batch") << 2 << false;
  QTest::newRow("first post in flight") << 0 << true;
  QTest::newRow("middle post in flight") << 1 << true;
}

void TstSendJournal::killedTask() {
  QFETCH(int, holdAt);
  QFETCH(bool, inFlight);

  const int billedBefore = standin_.account("alice").value("sms_count").toInt();
  QProcess child;
  child.start(kChild, {install_->path(), standin_.baseUrl() + kGatewayPath, "alice", "secret1",
                       QString::number(kNumbers), "--hold", QString::number(holdAt)});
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
  QStringList notTaken;
  for (const QString& n : allNumbers())
    if (!taken.contains(n)) notTaken << n;

  // The next start.
  QCOMPARE(DbMaintenance::openAtStartup(), QString());
  QVERIFY(Database::conn1().open());
  SendJournal journal(Database::conn1());
  const std::optional<JournalTask> task = journal.unfinished(QStringLiteral("alice"));
  QVERIFY(task.has_value());
  QCOMPARE(task->text, QStringLiteral("journal test"));
  QCOMPARE(task->batches.size(), 3);
  QCOMPARE(sorted(JournalTask::numbersOf(task->resendable())), sorted(notTaken));
  QCOMPARE(JournalTask::numbersOf(task->unknown()), inFlight ? posted.last() : QStringList());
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

  QStringList everySent;
  for (const QStringList& b : postedBatches()) everySent << b;
  QCOMPARE(sorted(everySent), sorted(allNumbers()));
  QVERIFY(!journal.unfinished(QStringLiteral("alice")).has_value());
  const Database::Result unknownRows =
      Database::conn1().exec(QStringLiteral("SELECT num FROM send WHERE tag = '未知'"));
  QCOMPARE(unknownRows.rows.size(), inFlight ? 1 : 0);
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

QTEST_GUILESS_MAIN(TstSendJournal)
#include "tst_send_journal.moc"
