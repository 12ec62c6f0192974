// The sent-log pane in the real program windows over a real database: the
// first showing (initial list, dates, counters), the tree and the search, the
// tick counter, deleting after a question, the search by number, a send shown at once with
// its cost and schedule, handing numbers to the SMS and MMS panes, sending failed rows
// again through the SMS pane against the stand-in service, the
// clipboard, the numbers file and the workbook export read back. Also
// renders the pane to PNG (SENTLOG_SHOTS_DIR, else a temporary folder).
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/SheetReader.h"
#include "media/MMS.h"
#include "platform/Gbk.h"
#include "shell/Unit2.h"
#include "sms/SentLog.h"
#include "sms/Unit3.h"
#include "sms/Unit8.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// Stores one row of `send`; its sid.
qint64 addRow(const QString& uid, const QString& mobno, const QString& tag, const QString& msg, const QString& intime) {
  Database::Result r = Database::conn1().exec(
      QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime) VALUES (?, ?, ?, ?, ?, ?)"),
      {uid, mobno, int(mobno.count(u',') + 1), msg, tag, intime});
  return r.ok ? r.lastInsertId : -1;
}

// Stores one row of `send` written by task `task`; its sid.
qint64 addTaskRow(qint64 task, const QString& mobno, const QString& tag, const QString& msg, const QString& intime) {
  Database::Result r = Database::conn1().exec(
      QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime, taskid) VALUES ('demo', ?, ?, ?, ?, ?, ?)"),
      {mobno, int(mobno.count(u',') + 1), msg, tag, intime, task});
  return r.ok ? r.lastInsertId : -1;
}

// "resenttime|resenttask|resentresult" of row `sid`; "||" when it was not sent again.
QString resentMark(qint64 sid) {
  const QVariantList r =
      Database::conn1()
          .exec(QStringLiteral("SELECT resenttime, resenttask, resentresult FROM send WHERE sid = ?"), {sid})
          .rows.value(0);
  return r.value(0).toString() + u'|' + r.value(1).toString() + u'|' + r.value(2).toString();
}

const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");

// The recipients of every gateway request the service received, in order.
QStringList postedBatches(StandinFixture& service) {
  QStringList out;
  for (const RecordedRequest& r : service.requests()) {
    if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& field : r.body.split('&'))
      if (field.startsWith("to=")) out << QString::fromLatin1(QByteArray::fromPercentEncoding(field.mid(3)));
  }
  return out;
}

qint64 rowsInTable() {
  return Database::conn1().exec(QStringLiteral("SELECT count(*) FROM send")).rows.value(0).value(0).toLongLong();
}

}  // namespace

class TstSentLogPane : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<AppContext> ctx;
  TForm8* pane = nullptr;
  QTemporaryDir out;
  QMap<QString, QString> settings;  // of the next test installation

  void showPane() {
    pane->resize(800, 468);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane));
  }
  QTreeWidgetItem* node(int i) const {
    QTreeWidgetItem* root = pane->tv1->topLevelItem(0);
    return i == 0 ? root : root->child(i - 1);
  }
  void clickNode(int i) {
    QTreeWidgetItem* n = node(i);
    pane->tv1->scrollToItem(n);
    QTest::mouseClick(pane->tv1->viewport(), Qt::LeftButton, {}, pane->tv1->visualItemRect(n).center());
  }
  void tick(int row, bool on = true) {
    QueryModel* m = pane->model();
    QVERIFY(m->setData(m->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
  }
  QList<qint64> listed() const {
    QList<qint64> keys;
    for (int r = 0; r < pane->model()->rowCount(); ++r) keys << pane->model()->keyAt(r);
    return keys;
  }
  QString counters() const { return pane->allmobno->text() + u'/' + pane->selmobno->text(); }

  // Six rows of the account "demo" and one of another account.
  QList<qint64> sample() {
    QList<qint64> sids;
    sids << addRow("demo", "13800000001", "成功", "周一例会", "2026-12-08 09:00:00");
    sids << addRow("demo", "13800000002,13800000003", "失败", "周二例会", "2026-12-09 10:00:00");
    sids << addRow("other", "13900000000", "成功", "别人的", "2026-12-10 10:00:00");
    sids << addRow("demo", "13800000004", "失败:余额不足", "周三例会", "2026-12-10 11:00:00");
    sids << addRow("demo", "13800000005", "成功", "放假通知", "2026-12-10 15:00:00");
    sids << addRow("demo", "a,b", "成功", "周四例会", "2026-12-11 08:00:00");
    sids << addRow("demo", "c", "成功", "周五例会", "2026-12-12 08:00:00");
    return sids;
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>(settings);
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0)));
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
    pane = ctx->form8;
  }
  void cleanup() {
    ctx.reset();
    pane = nullptr;
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void firstShowingLoadsOnceAndSetsTheDates() {
    const QList<qint64> s = sample();
    QVERIFY(!pane->loaded());
    showPane();
    QCOMPARE(listed(), (QList<qint64>{s[6], s[5], s[4], s[3], s[1], s[0]}));
    QCOMPARE(counters(), QStringLiteral("6/0"));
    QVERIFY(pane->tv1->topLevelItem(0)->isExpanded());
    QCOMPARE(pane->sdate->date(), QDate(2026, 12, 9));
    QCOMPARE(pane->edate->date(), QDate(2026, 12, 16));
    // The current row is the first; its numbers are shown below the grid.
    QCOMPARE(pane->grid->currentIndex().row(), 0);
    QCOMPARE(pane->mobno->toPlainText(), QStringLiteral("c"));
    pane->btnextClick();
    QCOMPARE(pane->mobno->toPlainText(), QStringLiteral("a,b"));
    pane->btprevClick();
    pane->btprevClick();  // already the first row
    QCOMPARE(pane->grid->currentIndex().row(), 0);

    // Shown again later: the dates are set again, the list is not reloaded.
    addRow("demo", "1", "成功", "later", "2026-12-16 09:00:00");
    pane->sdate->setDate(QDate(2026, 1, 1));
    pane->tv1->topLevelItem(0)->setExpanded(false);
    pane->hide();
    clock->advance(24LL * 3600 * 1000);
    showPane();
    QCOMPARE(pane->sdate->date(), QDate(2026, 12, 10));
    QCOMPARE(pane->edate->date(), QDate(2026, 12, 17));
    QVERIFY(pane->tv1->topLevelItem(0)->isExpanded());
    QCOMPARE(counters(), QStringLiteral("6/0"));
  }

  void treeAndSearch() {
    const QList<qint64> s = sample();
    showPane();
    clickNode(2);  // 发送失败
    QCOMPARE(listed(), (QList<qint64>{s[3], s[1]}));
    QCOMPARE(counters(), QStringLiteral("2/0"));
    clickNode(1);  // 发送成功
    QCOMPARE(listed(), (QList<qint64>{s[6], s[5], s[4], s[0]}));
    clickNode(3);  // 待发送
    QCOMPARE(counters(), QStringLiteral("0/0"));
    QCOMPARE(pane->mobno->toPlainText(), QString());
    // The search ignores the tree and lists oldest first.
    pane->sdate->setDate(QDate(2026, 12, 9));
    pane->edate->setDate(QDate(2026, 12, 11));
    pane->mobkey->setText(QStringLiteral(" 例会 "));
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), (QList<qint64>{s[1], s[3], s[5]}));
    QCOMPARE(counters(), QStringLiteral("3/0"));
    // A click on the root lists everything again, newest first.
    clickNode(0);
    QCOMPARE(counters(), QStringLiteral("6/0"));
    QCOMPARE(listed().first(), s[6]);
  }

  // The search by number lists the rows of the date range holding a number that begins
  // with the digits typed, oldest first; the search by text, those whose text holds it.
  // Nothing found says so; what is not a number is refused before any search.
  void searchByNumberOrText_data() {
    QTest::addColumn<bool>("byNumber");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("rows");  // of sample()
    QTest::addColumn<QString>("message");
    QTest::newRow("a number of a batch of two") << true << "13800000003" << QList<int>{1} << "";
    QTest::newRow("typed with blanks") << true << " 138 0000 0004 " << QList<int>{3} << "";
    QTest::newRow("the beginning of numbers") << true << "1380000000" << QList<int>{1, 3, 4} << "";
    QTest::newRow("another account's number")
        << true << "13900000000" << QList<int>{} << "没有找到号码 13900000000 的发送记录。";
    QTest::newRow("before the date range")
        << true << "13800000001" << QList<int>{} << "没有找到号码 13800000001 的发送记录。";
    QTest::newRow("not a number") << true << "138x" << QList<int>{1, 3, 5, 6} << "请输入要查找的手机号码（数字）。";
    QTest::newRow("text") << false << "例会" << QList<int>{1, 3, 5, 6} << "";
    QTest::newRow("text not found") << false << "放假安排" << QList<int>{}
                                    << "没有找到短信内容含“放假安排”的发送记录。";
  }
  void searchByNumberOrText() {
    QFETCH(bool, byNumber);
    QFETCH(QString, key);
    QFETCH(QList<int>, rows);
    QFETCH(QString, message);
    const QList<qint64> s = sample();
    showPane();
    // A search that is refused leaves the list shown before it.
    pane->mobkey->setText(QStringLiteral("例会"));
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(pane->schkind->itemText(1), QStringLiteral("手机号码"));
    pane->schkind->setCurrentIndex(byNumber ? 1 : 0);
    pane->mobkey->setText(key);
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QList<qint64> wanted;
    for (int i : rows) wanted << s[i];
    QCOMPARE(listed(), wanted);
    QCOMPARE(counters(), QStringLiteral("%1/0").arg(rows.size()));
    QCOMPARE(dialogs->texts(), message.isEmpty() ? QStringList() : QStringList{message});
  }

  // The number index follows the log: rows written after a search are found by the next
  // one, a deleted row is not listed although its numbers are still indexed.
  void numberSearchFollowsTheLog() {
    const QList<qint64> s = sample();
    showPane();
    pane->schkind->setCurrentIndex(1);
    pane->mobkey->setText(QStringLiteral("13800000005"));
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), QList<qint64>{s[4]});
    const qint64 later = addRow("demo", "13700000000,13800000005", "成功", "再发一次", "2026-12-16 09:00:00");
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), (QList<qint64>{s[4], later}));
    tick(0);
    QTest::mouseClick(pane->btdel, Qt::LeftButton);
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), QList<qint64>{later});
    QCOMPARE(Database::conn1()
                 .exec(QStringLiteral("SELECT count(*) FROM sendnumber WHERE mobno = '13800000005'"))
                 .rows.value(0)
                 .value(0)
                 .toInt(),
             2);
  }

  // A send from the SMS pane shows in the log at once: no click, its cost, and for a
  // scheduled task the time it goes out, in the log as in the pane's result line. Failed
  // and unknown rows stand out by colour.
  void sendShowsInTheLog() {
    StandinFixture service;
    restartWith(service);
    if (QTest::currentTestFailed()) return;
    addRow("demo", "13800000007", "成功", "上周的通知", "2026-12-09 09:00:00");
    addRow("demo", "13800000008", "未知", "上周的通知", "2026-12-10 09:00:01");
    addRow("demo", "13800000009", "失败", "上周的通知", "2026-12-10 09:00:00");
    showPane();
    QCOMPARE(counters(), QStringLiteral("3/0"));
    TForm3* sms = ctx->form3;
    sms->chk1->click();  // today 12:00
    sms->numbers->setText(QStringLiteral("13800138000\n13900139000"));
    sms->setMessageText(QStringLiteral("会议通知"));
    sms->btsend->click();
    QTRY_VERIFY(sms->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")));
    QTRY_COMPARE(counters(), QStringLiteral("4/0"));
    QueryModel* m = pane->model();
    auto cell = [m](int column) { return m->data(m->index(0, m->firstFieldColumn() + column)).toString(); };
    // The day is left out when the task goes out on the day it was sent (the row's time is
    // the database's clock, the schedule the program's).
    const QString sentDay =
        Database::conn1()
            .exec(QStringLiteral("SELECT substr(intime, 1, 10) FROM send ORDER BY sid DESC LIMIT 1"))
            .rows.value(0)
            .value(0)
            .toString();
    QCOMPARE(cell(0), sentDay == QStringLiteral("2026-12-16") ? QStringLiteral("成功 定时 12:00")
                                                              : QStringLiteral("成功 定时 12-16 12:00"));
    QCOMPARE(cell(1), QStringLiteral("2"));
    QCOMPARE(cell(2), QStringLiteral("0.16"));
    QCOMPARE(cell(5), QStringLiteral("会议通知"));
    QVERIFY2(sms->sendlog->toPlainText().contains(QStringLiteral("成功发送 [2] 条（定时 12:00）  消费 [0.16] 元。")),
             qPrintable(sms->sendlog->toPlainText()));
    // The older rows' cost is empty (written before costs were kept); the failed and
    // unknown ones are drawn in their colours, the others (the first is the current row)
    // in the grid's own.
    QCOMPARE(m->data(m->index(2, m->firstFieldColumn() + 2)).toString(), QString());
    const QImage drawn = pane->grid->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
      const QRect r = pane->grid->visualRect(m->index(row, m->firstFieldColumn() + 3));
      return drawn.pixelColor(r.left() + 3, r.top() + 3);
    };
    QCOMPARE(colourOf(1), QColor(255, 222, 222));  // 失败
    QCOMPARE(colourOf(2), QColor(255, 240, 200));  // 未知
    QVERIFY(colourOf(3) != QColor(255, 240, 200) && colourOf(3) != QColor(255, 222, 222));
    const QString shot = SaveScreenshot(pane, QStringLiteral("sentlog"), QStringLiteral("TForm8-after-send"));
    QVERIFY(!shot.isEmpty());
    qInfo("screenshot %s", qPrintable(shot));
  }

  void tickCounterFollows() {
    sample();
    showPane();
    tick(0);
    tick(1);
    tick(2);
    tick(1, false);
    QCOMPARE(counters(), QStringLiteral("6/2"));
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    QVERIFY(pane->chkall->isChecked());
    QCOMPARE(counters(), QStringLiteral("6/6"));
    tick(3, false);
    QCOMPARE(counters(), QStringLiteral("6/5"));
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    QCOMPARE(counters(), QStringLiteral("6/0"));
  }

  void deleteTickedRows() {
    const QList<qint64> s = sample();
    showPane();
    QTest::mouseClick(pane->btdel, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("记录为空.请选择记录！"));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(rowsInTable(), qint64(7));

    tick(1);  // s[5]
    tick(3);  // s[3]
    // Alt+D presses the button (it answers after its press animation); the question
    // comes first, and "no" keeps the rows and their ticks.
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::No);
    QTest::keyClick(pane, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(dialogs->texts(), QStringList{QStringLiteral("删除选中的 2 条发送记录？")});
    QCOMPARE(rowsInTable(), qint64(7));
    QCOMPARE(counters(), QStringLiteral("6/2"));
    QTest::keyClick(pane, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(rowsInTable(), qint64(5));
    QCOMPARE(listed(), (QList<qint64>{s[6], s[4], s[1], s[0]}));
    QCOMPARE(counters(), QStringLiteral("4/0"));

    // All ticked: every row of the list goes, the other account's row stays.
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    dialogs->clear();
    QTest::mouseClick(pane->btdel, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("删除选中的 4 条发送记录？")});
    QCOMPARE(rowsInTable(), qint64(1));
    QCOMPARE(counters(), QStringLiteral("0/0"));
    QVERIFY(!pane->chkall->isChecked());
  }

  void numbersGoToTheSmsPane() {
    const QList<qint64> s = sample();
    showPane();
    QTest::mouseClick(pane->btsms, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("请选择记录！")});
    QCOMPARE(ctx->form3->mob->toPlainText(), QString());

    // The row of a and b, and the row of c: a, b and c, each on its own line.
    tick(pane->model()->rowOfKey(s[5]));
    tick(pane->model()->rowOfKey(s[6]));
    ctx->form2->setMarkerX(352);
    QTest::mouseClick(pane->btsms, Qt::LeftButton);
    QCOMPARE(ctx->form3->mob->toPlainText(), QStringLiteral("c\na\nb\n"));
    QCOMPARE(ctx->form3->hm->text(), QStringLiteral("3"));
    QCOMPARE(ctx->form2->markerX(), 23);
    QCOMPARE(ctx->form3->parentWidget(), ctx->form2->Panel1);
    QVERIFY(!ctx->form3->isHidden());
  }

  // The panes talk to a stand-in service with the account demo: 1000 yuan, 0.08 an SMS.
  void restartWith(StandinFixture& service) {
    QVERIFY(service.start());
    cleanup();
    settings = {{"ServiceBaseUrl", service.baseUrl()}};
    init();
    settings.clear();
    ctx->session.pwd = QStringLiteral("demo2026");
    ctx->session.money = QStringLiteral("1000");
    ctx->session.dj = QStringLiteral("0.08");
    ctx->session.notifyChanged();
  }

  // "重发失败": the failed rows among the ticked ones go out again as one task of the SMS
  // pane, numbers and text exactly as stored.
  void failedRowsAreSentAgain() {
    StandinFixture service;
    restartWith(service);
    if (QTest::currentTestFailed()) return;
    const QList<qint64> s = sample();
    // A batch of unknown outcome with the same text: it may have gone out, so even ticked
    // it is not sent again with the failed ones.
    const qint64 unknown = addRow("demo", "13800000009", "未知", "周二例会", "2026-12-09 10:00:01");
    showPane();

    // Nothing ticked: the latest task only, here the batch of unknown outcome, which
    // holds nothing to send again.
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{SentLog::nothingInLatestTask(QStringLiteral("2026-12-09 10:00"))});
    // A failed and an accepted row ticked: the failed one only, replacing the box's
    // numbers once the user agrees, and sent once the cost is agreed to.
    ctx->form3->numbers->setText(QStringLiteral("13600000000"));
    tick(pane->model()->rowOfKey(s[0]));
    tick(pane->model()->rowOfKey(s[1]));
    tick(pane->model()->rowOfKey(unknown));
    dialogs->clear();
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("重发失败"));
    QCOMPARE(dialogs->shown[1].text,
             QStringLiteral("重发所选记录中的失败号码 2 个？\n本次发送：有效号码 2 个 × 1 条 = 2 "
                            "条，费用 0.16 元，发送后余额 999.84 元。\n确认发送吗？"));
    QTRY_VERIFY(ctx->form3->btsend->isEnabled());
    QTRY_VERIFY(ctx->form3->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")));
    QList<RecordedRequest> posted;
    for (const RecordedRequest& r : service.requests())
      if (r.path.contains(QStringLiteral("gateway"), Qt::CaseInsensitive)) posted << r;
    QCOMPARE(posted.size(), 1);
    const QList<QByteArray> fields = posted[0].body.split('&');
    QCOMPARE(QByteArray::fromPercentEncoding(fields.value(2)), QByteArray("to=13800000002,13800000003"));
    QCOMPARE(Gbk::decode(QByteArray::fromPercentEncoding(fields.value(3).mid(8))), QStringLiteral("周二例会"));
    QCOMPARE(ctx->form3->txt->toPlainText(), QStringLiteral("周二例会"));
    QVERIFY(!ctx->form3->isHidden());
  }

  // With nothing ticked the latest task's failed rows go, after a question with their
  // count and cost that no setting turns off; once the service took them they are marked
  // and a second click finds nothing to send: one post, one charge.
  void resendTwiceSendsOnce() {
    StandinFixture service;
    restartWith(service);
    if (QTest::currentTestFailed()) return;
    // The question comes even with "发送前确认" turned off.
    ctx->form3->confirmCost->setChecked(false);
    const qint64 older = addTaskRow(1, "13800000011", "失败", "通知A", "2026-12-15 08:00:00");
    const qint64 failed = addTaskRow(2, "13800000021,13800000022", "失败", "通知B", "2026-12-16 09:00:00");
    addTaskRow(2, "13800000023", "成功", "通知B", "2026-12-16 09:00:01");
    showPane();
    const int billedBefore = service.account("demo").value("sms_count").toInt();

    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("重发失败"));
    QCOMPARE(dialogs->shown[0].buttons, Dialogs::Buttons::OkCancel);
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("重发最近一次任务（2026-12-16 09:00）的失败号码 2 个？\n本次发送：有效号码 2 "
                            "个 × 1 条 = 2 条，费用 0.16 元，发送后余额 999.84 元。\n确认发送吗？"));
    QTRY_VERIFY(ctx->form3->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")));
    QTRY_VERIFY(ctx->form3->btsend->isEnabled());
    QCOMPARE(postedBatches(service), QStringList{QStringLiteral("13800000021,13800000022")});
    // The row tells when and by which task it went again, and how that went; the grid,
    // read again, shows it. The older task's row is untouched.
    QCOMPARE(resentMark(failed), QStringLiteral("2026-12-16 09:30:00|3|成功 2"));
    QCOMPARE(resentMark(older), QStringLiteral("||"));
    const int row = pane->model()->rowOfKey(failed);
    QVERIFY(row >= 0);
    QCOMPARE(pane->model()->data(pane->model()->index(row, pane->model()->firstFieldColumn() + 4)).toString(),
             QStringLiteral("已重发 12-16 09:30 成功 2"));
    QCOMPARE(Database::conn1()
                 .exec(QStringLiteral("SELECT count(*) FROM send WHERE taskid = 3 AND tag = '成功'"))
                 .rows.value(0)
                 .value(0)
                 .toInt(),
             1);

    // Again, nothing ticked: the latest task is the resend, which all went through.
    dialogs->clear();
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY2(dialogs->shown[0].text.startsWith(QStringLiteral("最近一次任务（")), qPrintable(dialogs->shown[0].text));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    // Everything ticked: the row sent again is not taken, the older task's row is.
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY2(dialogs->shown[0].text.startsWith(QStringLiteral("重发所选记录中的失败号码 1 个？")),
             qPrintable(dialogs->shown[0].text));
    QCOMPARE(postedBatches(service).size(), 1);
    QTRY_COMPARE(service.account("demo").value("sms_count").toInt() - billedBefore, 2);
  }

  // The rows are marked only when the service took the resend, or may have (no complete
  // answer): not when the question is cancelled, not when the gateway refuses it.
  void resendMarkedOnlyWhenTaken_data() {
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("gateway");  // "" as usual, "refuse", "truncated"
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("result");  // resentresult; "" when the row stays unmarked
    QTest::newRow("cost question cancelled") << false << "" << 0 << "";
    QTest::newRow("refused by the gateway") << true << "refuse" << 1 << "";
    QTest::newRow("accepted") << true << "" << 1 << "成功 1";
    QTest::newRow("no complete answer") << true << "truncated" << 1 << "未知 1";
  }
  void resendMarkedOnlyWhenTaken() {
    QFETCH(bool, agree);
    QFETCH(QString, gateway);
    QFETCH(int, posts);
    QFETCH(QString, result);
    StandinFixture service;
    restartWith(service);
    if (QTest::currentTestFailed()) return;
    const qint64 failed = addTaskRow(5, "13800000051", "失败", "通知C", "2026-12-16 08:00:00");
    showPane();
    if (gateway == QStringLiteral("refuse")) QVERIFY(service.replyNext(kGateway, QStringLiteral("-04")));
    if (gateway == QStringLiteral("truncated")) QVERIFY(service.failNext(gateway, 1, 0, kGateway));
    if (!agree) dialogs->queueAnswer(Dialogs::Answer::Cancel);
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QTRY_VERIFY(ctx->form3->btsend->isEnabled());
    QCOMPARE(postedBatches(service).size(), posts);
    QCOMPARE(resentMark(failed), result.isEmpty() ? QStringLiteral("||") : "2026-12-16 09:30:00|6|" + result);
    // A row left unmarked is offered again with the next click; a marked one is not.
    ctx->form3->numbers->clear();
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    QTest::mouseClick(pane->btresend, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text.startsWith(QStringLiteral("重发最近一次任务（2026-12-16 08:00）的失败号码 1 个？")),
             result.isEmpty());
    QCOMPARE(postedBatches(service).size(), posts);
  }

  void numbersGoToTheMmsPane() {
    const QList<qint64> s = sample();
    showPane();
    tick(pane->model()->rowOfKey(s[1]));
    ctx->form14->ppc->setCurrentIndex(1);
    QTest::mouseClick(pane->btmms, Qt::LeftButton);
    QCOMPARE(ctx->form14->mob->toPlainText(), QStringLiteral("13800000002\n13800000003\n"));
    QCOMPARE(ctx->form14->ppc->currentIndex(), 0);
    QCOMPARE(ctx->form2->markerX(), 85);
    QCOMPARE(ctx->form14->parentWidget(), ctx->form2->Panel1);
    QVERIFY(!ctx->form14->isHidden());
    QVERIFY(dialogs->shown.isEmpty());
  }

  void currentRowToClipboard() {
    sample();
    showPane();
    pane->btnextClick();  // the row of a and b
    QTest::mouseClick(pane->btcopy, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb"));
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("已复制。按Ctrl+V粘贴号码。")});
  }

  void currentRowToNumbersFile() {
    sample();
    showPane();
    pane->btnextClick();
    // Cancelled: nothing.
    dialogs->queueFile(QString());
    QTest::mouseClick(pane->btexport, Qt::LeftButton);
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QVERIFY(dialogs->fileAsks[0].save);
    QVERIFY(dialogs->fileAsks[0].filter.contains(QStringLiteral("*.txt")));
    QVERIFY(dialogs->fileAsks[0].filter.contains(QStringLiteral("*.text")));
    QCOMPARE(QFileInfo(dialogs->fileAsks[0].dir).fileName(), QStringLiteral("发送号码_2026-12-16"));

    const QString chosen = out.filePath(QStringLiteral("numbers.txt"));
    dialogs->queueFile(chosen);
    QTest::mouseClick(pane->btexport, Qt::LeftButton);
    const QString written = chosen + QStringLiteral(".text");
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("成功导出至：") + written});
    QFile f(written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(Gbk::decode(f.readAll()), QStringLiteral("a\nb"));
    QVERIFY(!QFile::exists(chosen));

    // A folder that does not exist: an error box, nothing written.
    dialogs->clear();
    dialogs->queueFile(out.filePath(QStringLiteral("no/such/dir/n.txt")));
    QTest::mouseClick(pane->btexport, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("no/such/dir/n.txt.text"))));
    QCOMPARE(counters(), QStringLiteral("6/0"));
  }

  void listToWorkbook() {
    const QList<qint64> s = sample();
    showPane();
    clickNode(2);  // the failed rows only
    const QString path = out.filePath(QStringLiteral("sent.xlsx"));
    dialogs->queueFile(path);
    QTest::mouseClick(pane->btexcel, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("数据导出成功!\n文件：") + path);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("导出"));
    QList<QStringList> sheet;
    QString error;
    QVERIFY2(ReadSheetRows(
                 path, 1, 5,
                 [&sheet](int, const QStringList& cells) {
                   sheet << cells;
                   return true;
                 },
                 &error),
             qPrintable(error));
    QCOMPARE(sheet.size(), 3);
    QCOMPARE(sheet[0], (QStringList{"手机号码", "状态", "发送时间", "短信内容", ""}));
    QCOMPARE(sheet[1], (QStringList{"13800000004", "失败:余额不足", "2026-12-10 11:00:00", "周三例会", ""}));
    QCOMPARE(sheet[2], (QStringList{"13800000002,13800000003", "失败", "2026-12-09 10:00:00", "周二例会", ""}));

    // Cancelled: nothing written, nothing shown. The dialog started in the folder of the
    // last workbook, proposing a dated name.
    dialogs->clear();
    dialogs->queueFile(QString());
    QTest::mouseClick(pane->btexcel, Qt::LeftButton);
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(dialogs->fileAsks[0].dir, out.filePath(QStringLiteral("发送记录_2026-12-16.xlsx")));
  }

  // A batch of 5000 numbers is longer than a cell: the first sheet cuts it and says so,
  // the sheet "号码" holds every number.
  void bigBatchKeepsEveryNumber() {
    QStringList numbers;
    for (int i = 0; i < 5000; ++i) numbers << QString::number(13800000000LL + i);
    addRow("demo", numbers.join(u','), "成功", "大批量", "2026-12-15 08:00:00");
    addRow("demo", "13900000000", "失败", "单个", "2026-12-15 09:00:00");
    showPane();
    const QString path = out.filePath(QStringLiteral("big.xlsx"));
    dialogs->queueFile(path);
    QTest::mouseClick(pane->btexcel, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    const QString message = dialogs->shown[0].text;
    QVERIFY2(
        message.startsWith(QStringLiteral("数据导出成功!\n文件：") + path + QStringLiteral("\n注意：有 1 个单元格")),
        qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("全部号码见工作表“号码”，每行一个。")), qPrintable(message));

    QList<QStringList> sheet;
    QString error;
    auto collect = [&sheet](int, const QStringList& cells) {
      sheet << cells;
      return true;
    };
    QVERIFY2(ReadSheetRows(path, 1, 4, collect, &error), qPrintable(error));
    QCOMPARE(sheet.size(), 3);  // newest first, as listed
    QCOMPARE(sheet[2][0].size(), 32767);
    sheet.clear();
    QVERIFY2(ReadWorksheetRows(path, 1, 1, 3, collect, &error), qPrintable(error));
    QCOMPARE(sheet.size(), 1 + 1 + 5000);
    QCOMPARE(sheet[0], (QStringList{"发送时间", "手机号码", "状态"}));
    QCOMPARE(sheet[1], (QStringList{"2026-12-15 09:00:00", "13900000000", "失败"}));
    QStringList back;
    for (qsizetype i = 2; i < sheet.size(); ++i) {
      QCOMPARE(sheet[i][0], QStringLiteral("2026-12-15 08:00:00"));
      QCOMPARE(sheet[i][2], QStringLiteral("成功"));
      back << sheet[i][1];
    }
    QCOMPARE(back, numbers);
  }

  void renderPane() {
    const QStringList tags{"成功", "成功", "失败", "成功", "失败:余额不足", "成功"};
    const QStringList texts{"【物业通知】本周六上午9点至12点小区停水，请提前做好储水准备，给您带来不便敬请谅解。",
                            "尊敬的会员：年终答谢活动12月20日开始，凭短信到店可领取精美礼品一份。",
                            "您的快递已到达小区驿站，取件码 6-2-3018，请于今日18点前领取。",
                            "周五下午三点在三楼会议室召开季度总结会，请各部门负责人准时参加。"};
    for (int i = 0; i < 40; ++i)
      addRow("demo", QStringLiteral("1380013%1,1390013%1").arg(i, 4, 10, QChar(u'0')), tags[i % tags.size()],
             texts[i % texts.size()],
             QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(i * 7919).toString("yyyy-MM-dd HH:mm:ss"));
    // One failed row sent again, as the grid shows it.
    QVERIFY(
        Database::conn1()
            .exec(QStringLiteral("UPDATE send SET resenttime = '2026-12-04 20:02:10', resenttask = 9, resentresult = "
                                 "'成功 2' WHERE sid = (SELECT max(sid) FROM send WHERE tag = '失败')"))
            .ok);
    showPane();
    tick(1);
    tick(2);
    pane->btnextClick();
    QString dir = qEnvironmentVariable("SENTLOG_SHOTS_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/sentlog-shots");
    QDir().mkpath(dir);
    QApplication::processEvents();
    const QString file = dir + QStringLiteral("/sentlog_pane.png");
    const QImage shot = pane->grab().toImage();
    QCOMPARE(shot.size(), QSize(800, 468));
    QVERIFY2(shot.save(file), qPrintable(file));
    qInfo("screenshot %s", qPrintable(file));
  }
};

QTEST_MAIN(TstSentLogPane)
#include "tst_sentlog_pane.moc"
