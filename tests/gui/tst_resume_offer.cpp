// The offer of an unfinished SMS task in the send pane, against a journal written here:
// who is offered what, and what "以后再说" and "放弃任务" leave behind. (Continuing runs
// end to end in tests/e2e/tst_e2e_resume_road.cpp.)
#include <QApplication>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "sms/ResumeDialog.h"
#include "sms/SendJournal.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"

namespace {

TResumeDialog* shownOffer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TResumeDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// "uid|mobno|tag|msg|intime|taskid" of every sent-log row.
QStringList sendRows() {
  QStringList out;
  for (const QVariantList& r :
       Database::conn1()
           .exec(QStringLiteral("SELECT uid, mobno, tag, msg, intime, taskid FROM send ORDER BY sid"))
           .rows)
    out << r.value(0).toString() + u'|' + r.value(1).toString() + u'|' + r.value(2).toString() + u'|' +
               r.value(3).toString() + u'|' + r.value(4).toString() + u'|' + r.value(5).toString();
  return out;
}

}  // namespace

class TstResumeOffer : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<AppContext> ctx;

  // A task of "demo" (its sent-log rows numbered 7): batch 1 accepted, batch 2 in flight
  // when the program ended (unless `inFlight` is false; with `settled` the task had
  // settled it as unknown and written its row), batch 3 failed, batch 4 waiting.
  // The batches went out at 09:30 (the clock's start); the program ended a minute later.
  qint64 journalTask(bool inFlight, bool settled = false) {
    JournalTask t;
    t.account = QStringLiteral("demo");
    t.text = QStringLiteral("年终通知");
    t.logTask = 7;
    for (int b = 1; b <= 4; ++b) t.batches << JournalBatch{b, QStringLiteral("1380000000%1,1390000000%1").arg(b), 2};
    SendJournal journal(Database::conn1());
    const qint64 id = journal.begin(t).value_or(0);
    journal.mark(id, 1, JournalBatch::State::Accepted);
    journal.mark(id, 2, inFlight ? JournalBatch::State::InFlight : JournalBatch::State::Accepted);
    journal.mark(id, 3, JournalBatch::State::Failed);
    clock->advance(60 * 1000);
    // Marked again (by a step that failed and was repeated): it still went out at 09:30.
    if (inFlight) journal.mark(id, 2, JournalBatch::State::InFlight);
    if (settled) {
      journal.mark(id, 2, JournalBatch::State::Unknown);
      Database::conn1().exec(
          QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime, taskid) VALUES ('demo', "
                         "'13800000002,13900000002', 2, '年终通知', '未知', '2026-12-16 09:30:00', 7)"));
    }
    return id;
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
    ctx->session.dj = QStringLiteral("0.08");
  }
  void cleanup() {
    if (TResumeDialog* d = shownOffer()) d->close();
    ctx.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  // Only the account's own task is offered; a guest is offered nothing.
  void offeredToItsAccountOnly_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("offered");
    QTest::newRow("its account") << " demo " << true;
    QTest::newRow("another account") << "other" << false;
    QTest::newRow("guest") << "" << false;
  }
  void offeredToItsAccountOnly() {
    QFETCH(QString, uid);
    QFETCH(bool, offered);
    QVERIFY(journalTask(true) > 0);
    ctx->session.uid = uid;
    ctx->offerUnfinishedTask();
    QCOMPARE(shownOffer() != nullptr, offered);
  }

  // What the offer lists, and what each way of leaving it does to the journal and the log.
  void leavingTheOffer_data() {
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("journalKept");
    QTest::addColumn<QStringList>("rows");
    const QStringList none;
    // Dated when the batch went out, not when it was given up; a row of its task.
    const QStringList unknownRow{QStringLiteral("demo|13800000002,13900000002|未知|年终通知|2026-12-16 09:30:00|7")};
    QTest::newRow("later, with an unknown batch") << true << false << "btlater" << true << none;
    QTest::newRow("drop, with an unknown batch") << true << false << "btdrop" << false << unknownRow;
    // Its row is there already: not a second one.
    QTest::newRow("drop, unknown batch the task logged") << true << true << "btdrop" << false << unknownRow;
    QTest::newRow("drop, nothing unknown") << false << false << "btdrop" << false << none;
  }
  void leavingTheOffer() {
    QFETCH(bool, inFlight);
    QFETCH(bool, settled);
    QFETCH(QString, button);
    QFETCH(bool, journalKept);
    QFETCH(QStringList, rows);
    journalTask(inFlight, settled);
    ctx->offerUnfinishedTask();
    TResumeDialog* offer = shownOffer();
    QVERIFY(offer);
    QCOMPARE(offer->resendableTitle->text(), QStringLiteral("未发出或发送失败：2 批，4 个号码"));
    QCOMPARE(offer->resendableNumbers->toPlainText(),
             QStringLiteral("13800000003\n13900000003\n13800000004\n13900000004"));
    QCOMPARE(offer->unknownBox->isVisible(), inFlight);
    if (inFlight) {
      QCOMPARE(offer->unknownNumbers->toPlainText(), QStringLiteral("13800000002\n13900000002"));
      // 2 numbers of one message at 0.08 may have been billed.
      QVERIFY2(offer->unknownTitle->text().endsWith(
                   QStringLiteral("结果未知的 2 个号码可能已经发出，余额可能已扣除约 0.16 元。")),
               qPrintable(offer->unknownTitle->text()));
    }

    // What continuing sends and costs, with the unknown batch only when chosen.
    QCOMPARE(offer->costNote->text(), QStringLiteral("继续发送：4 个号码，费用约 0.32 元。"));
    if (inFlight) {
      offer->unknownResend->click();
      QCOMPARE(offer->costNote->text(), QStringLiteral("继续发送：6 个号码，费用约 0.48 元。"));
      offer->unknownDrop->click();
    }

    offer->findChild<QPushButton*>(button)->click();
    QVERIFY(shownOffer() == nullptr);
    QCOMPARE(SendJournal(Database::conn1()).unfinished(QStringLiteral("demo")).has_value(), journalKept);
    QCOMPARE(sendRows(), rows);
    // Nothing was sent: the send pane was not touched.
    QCOMPARE(ctx->form3->mob->toPlainText(), QString());
    QVERIFY(dialogs->shown.isEmpty());
  }
};

QTEST_MAIN(TstResumeOffer)
#include "tst_resume_offer.moc"
