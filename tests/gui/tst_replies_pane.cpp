// The replies pane in the real program windows over a real database, fetching from the
// stand-in service on a loopback port: the program's polling from the login on (replies
// and opt-outs arriving without a click, the count on the replies button and in the tray,
// a guest who does not poll), the list joined with the address book, the detail column, search, deleting with a keyword
// entered but not searched, handing numbers to the SMS pane, the counters, the button placement, the workbook export
// read back, and the opt-out list dialog. Renders the pane and the dialog to PNG (VESKO_SHOTS_DIR, else a temporary
// folder).
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/QueryModel.h"
#include "data/SheetReader.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/OptOutDialog.h"
#include "sms/Replies.h"
#include "sms/ReplyPoller.h"
#include "sms/Unit3.h"
#include "sms/Unit6.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"

class TstRepliesPane : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm6* pane = nullptr;
  QTemporaryDir out;

  void showPane() {
    pane->resize(860, 480);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
  }
  QString counters() const { return pane->allmobno->text() + u'/' + pane->selmobno->text(); }
  // The listed rows as "mobno/tname".
  QStringList listed() const {
    QStringList rows;
    for (int r = 0; r < pane->model()->rowCount(); ++r)
      rows << pane->model()->value(r, "mobno").toString() + u'/' + pane->model()->value(r, "tname").toString();
    return rows;
  }
  void contact(const QString& mobno, const QString& name) {
    QVERIFY(Database::conn1().exec("INSERT INTO telbook (uid, mobno, tname) VALUES ('demo', ?, ?)", {mobno, name}).ok);
  }
  void store(const QString& body) { QVERIFY(Replies::store(Database::conn1(), "demo", body, {}).stored > 0); }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(service.start()); }
  void init() {
    service.failNext("http500", 0);
    install = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", service.baseUrl()}});
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
    ctx->session.pwd = QStringLiteral("demo2026 ");
    pane = ctx->form6;
  }
  void cleanup() {
    if (pane) QTRY_VERIFY(!pane->fetching());
    if (ctx) {
      ctx->replyPoller()->stop();
      QTRY_VERIFY(!ctx->replyPoller()->fetching());
    }
    ctx.reset();
    pane = nullptr;
    dialogs.reset();
    install.reset();
  }

  // The program polls from the login on, whether or not the pane was ever opened; the
  // pane in the main window lists what each fetch brings without a click, and polling
  // goes on after a fetch that found replies and after one that failed.
  void repliesComeWhileTheProgramRuns() {
    contact("13800000001", "张三");
    contact("13800000001", "张三丰");
    ReplyPoller* poller = ctx->replyPoller();
    QCOMPARE(poller->interval(), ReplyPoller::kDefaultIntervalMs);
    QVERIFY(!poller->polling());
    poller->setInterval(150);
    QVERIFY(service.queueReply("demo", "13800000009", "退订", "1065", "2026-12-16 08:59:00"));
    ctx->startReplyPolling();
    QVERIFY(poller->polling());
    QTRY_COMPARE(OptOutList::numbers(Database::conn1(), "demo"), QStringList{"13800000009"});
    QVERIFY(!pane->isVisible());

    TForm2* main = ctx->form2;
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QTest::mouseClick(main->Image25, Qt::LeftButton);
    QTRY_VERIFY(pane->isVisible());
    QCOMPARE(counters(), QStringLiteral("1/0"));
    QVERIFY(service.queueReply("demo", "13800000001", "收到 谢谢", "1065", "2026-12-16 09:00:00"));
    QVERIFY(service.queueReply("demo", "13800000002", "好", "1066", "2026-12-16 09:05:00"));
    QTRY_COMPARE(counters(), QStringLiteral("4/0"));
    const QStringList rows = listed();
    QCOMPARE(rows.first(), QStringLiteral("13800000002/"));
    QCOMPARE(QSet<QString>(rows.begin() + 1, rows.end() - 1),
             (QSet<QString>{"13800000001/张三", "13800000001/张三丰"}));
    QCOMPARE(rows.last(), QStringLiteral("13800000009/"));
    // The detail column follows the current row.
    QCOMPARE(pane->dmobno->text(), QStringLiteral("13800000002"));
    pane->btnextClick();
    QCOMPARE(pane->dmobno->text(), QStringLiteral("13800000001"));
    QCOMPARE(pane->dmsg->toPlainText(), QStringLiteral("收到 谢谢"));
    QCOMPARE(pane->dmsp->text(), QStringLiteral("1065"));
    QCOMPARE(pane->dintime->text(), QStringLiteral("2026-12-16 09:00:00"));
    QVERIFY(pane->dtname->text().startsWith(QStringLiteral("张三")));
    QVERIFY(!SaveScreenshot(pane, "replies", "TForm6").isEmpty());

    // A failed fetch is shown and polling goes on; the next unsubscribe is counted.
    QVERIFY(service.failNext("http500", 1, 0, "/sys_port/Gateway/mo.asp"));
    QTRY_VERIFY2(pane->status->text().contains(QStringLiteral("接收失败")), qPrintable(pane->status->text()));
    QVERIFY(poller->polling());
    QVERIFY(service.queueReply("demo", "13800000003", "TD", "1066", "2026-12-16 09:06:00"));
    QTRY_COMPARE(counters(), QStringLiteral("5/0"));
    QTRY_VERIFY2(pane->status->text().endsWith(QStringLiteral("收到 1 条回复，1 个号码加入退订名单")),
                 qPrintable(pane->status->text()));
    QCOMPARE(OptOutList::numbers(Database::conn1(), "demo"), (QStringList{"13800000003", "13800000009"}));
    QVERIFY(dialogs->shown.isEmpty());
  }

  // The replies button and the tray count what came since the user last looked at the pane.
  void newRepliesOnTheButtonAndTray() {
    ReplyPoller* poller = ctx->replyPoller();
    poller->setInterval(150);
    TForm2* main = ctx->form2;
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(!main->repliesBadge->isVisible());
    QCOMPARE(main->Image25->toolTip(), QStringLiteral("回复"));
    ctx->startReplyPolling();
    QVERIFY(service.queueReply("demo", "13800000001", "a", "1", "2026-12-16 09:00:00"));
    QVERIFY(service.queueReply("demo", "13800000002", "b", "1", "2026-12-16 09:01:00"));
    QTRY_COMPARE(main->Image25->toolTip(), QStringLiteral("2 条新回复"));
    QVERIFY(main->repliesBadge->isVisible());
    QCOMPARE(main->repliesBadge->text(), QStringLiteral("2"));
    QCOMPARE(ctx->form1->TrayIcon1->toolTip(), QStringLiteral("短信平台\n2 条新回复"));
    QCOMPARE(ctx->newReplies(), 2);
    QVERIFY(!SaveScreenshot(main, "replies", "TForm2_new_replies").isEmpty());

    // Looking at the pane clears the count; what comes while it is in front is seen.
    QTest::mouseClick(main->Image25, Qt::LeftButton);
    QTRY_VERIFY(pane->isVisible());
    QCOMPARE(main->Image25->toolTip(), QStringLiteral("回复"));
    QVERIFY(!main->repliesBadge->isVisible());
    QCOMPARE(ctx->form1->TrayIcon1->toolTip(), QStringLiteral("短信平台"));
    QVERIFY(service.queueReply("demo", "13800000003", "c", "1", "2026-12-16 09:02:00"));
    QTRY_COMPARE(counters(), QStringLiteral("3/0"));
    QCOMPARE(ctx->newReplies(), 0);
    QVERIFY(!main->repliesBadge->isVisible());

    // Another pane in front: counted again.
    QTest::mouseClick(main->Image30, Qt::LeftButton);
    QVERIFY(service.queueReply("demo", "13800000004", "d", "1", "2026-12-16 09:03:00"));
    QTRY_COMPARE(main->Image25->toolTip(), QStringLiteral("1 条新回复"));
    QCOMPARE(main->repliesBadge->text(), QStringLiteral("1"));
  }

  // A fetch asked for while another runs (a send's, during a poll) is answered by a fetch
  // that starts after it was asked for, so that nothing that came meanwhile is missed.
  void askedDuringAFetchGetsTheNextOne() {
    ReplyPoller* poller = ctx->replyPoller();
    auto fetches = [this] {
      int n = 0;
      for (const RecordedRequest& r : service.requests())
        if (r.path.endsWith("mo.asp", Qt::CaseInsensitive)) ++n;
      return n;
    };
    service.clearRequests();
    QVERIFY(service.failNext("slow", 1, 500, "/sys_port/Gateway/mo.asp"));
    // The fetches each waiter saw when told (shared: a late call must not outlive the test).
    auto told = std::make_shared<QPair<int, int>>(-1, -1);
    poller->fetchNow([told, fetches](const ReplyPoller::Outcome&) { told->first = fetches(); });
    QVERIFY(poller->fetching());
    poller->fetchNow([told, fetches](const ReplyPoller::Outcome& o) { told->second = o.ok ? fetches() : -2; });
    QTRY_VERIFY(told->second != -1);
    // The first waiter is told by the first fetch (the second may already be on its way
    // when the message reaches it); the second waiter only by a fetch of its own.
    QVERIFY2(told->first == 1 || told->first == 2, qPrintable(QString::number(told->first)));
    QCOMPARE(told->second, 2);
    QVERIFY(!poller->fetching());
  }

  void guestDoesNotPoll() {
    ctx->session.uid = QStringLiteral("guest");
    ctx->session.pwd = QStringLiteral("guest");
    ctx->startReplyPolling();
    QVERIFY(!ctx->replyPoller()->polling());
    QVERIFY(!ctx->replyPoller()->fetching());
  }

  void fetchRunsOffTheWindow() {
    showPane();
    service.clearRequests();
    QVERIFY(service.failNext("slow", 1, 600, "/sys_port/Gateway/mo.asp"));
    QTest::mouseClick(pane->btrefresh, Qt::LeftButton);
    QVERIFY(!pane->btrefresh->isEnabled());
    QCOMPARE(pane->status->text(), QStringLiteral("正在接收…"));
    // A second click meanwhile starts no second request.
    pane->btrefreshClick();
    QTRY_VERIFY(!pane->fetching());
    QVERIFY(pane->btrefresh->isEnabled());
    QVERIFY2(pane->status->text().endsWith(QStringLiteral("没有新回复")), qPrintable(pane->status->text()));
    int fetches = 0;
    for (const RecordedRequest& r : service.requests())
      if (r.path.endsWith("mo.asp", Qt::CaseInsensitive)) ++fetches;
    QCOMPARE(fetches, 1);
    service.clearRequests();
  }

  void searchAndDeleteWithTheEnteredCondition() {
    store(
        "13800000005|hello|1|2026-12-16 09:00:00<br>13900000000|at 05|1|2026-12-16 09:01:00<br>"
        "13800000105|x|1|2026-12-16 09:02:00");
    showPane();
    QCOMPARE(counters(), QStringLiteral("3/0"));
    pane->findby->setCurrentIndex(1);
    QTest::keyClicks(pane->keystr, "05");
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), QStringList{"13900000000/"});
    // Another condition typed but not searched: the deletion reloads with it.
    pane->findby->setCurrentIndex(0);
    QCOMPARE(pane->grid->currentIndex().row(), 0);
    QTest::mouseClick(pane->btdel, Qt::LeftButton);
    QCOMPARE(listed(), (QStringList{"13800000105/", "13800000005/"}));
    QCOMPARE(counters(), QStringLiteral("2/0"));
    QCOMPARE(Database::conn1().exec("SELECT count(*) FROM backsms").rows[0][0].toInt(), 2);
  }

  void answeringAndCounting() {
    store(
        "13800000001|a|1|2026-12-16 09:00:00<br>13800000002|b|1|2026-12-16 09:01:00<br>"
        "13800000003|c|1|2026-12-16 09:02:00");
    showPane();
    QTest::mouseClick(pane->btsms, Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("请选择记录！"));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("提示"));
    QueryModel* m = pane->model();
    QVERIFY(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m->setData(m->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(counters(), QStringLiteral("3/2"));
    QTest::mouseClick(pane->btsms, Qt::LeftButton);
    QCOMPARE(ctx->form3->numbers->text(), QStringLiteral("13800000003\n13800000001\n"));
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    QCOMPARE(counters(), QStringLiteral("3/3"));
    QTest::mouseClick(pane->chkall, Qt::LeftButton);
    QCOMPARE(counters(), QStringLiteral("3/0"));
  }

  void buttonsFollowTheCheckBox() {
    showPane();
    for (const QSize size : {QSize(860, 480), QSize(1100, 700)}) {
      pane->resize(size);
      QTRY_COMPARE(pane->size(), size);
      const QPoint box = pane->chkall->pos();
      const QList<QPair<QPushButton*, int>> expected = {
          {pane->btsms, 50}, {pane->btprev, 130}, {pane->btnext, 200}, {pane->btdel, 280}, {pane->btexcel, 355}};
      for (const auto& [button, dx] : expected) QCOMPARE(button->pos(), box + QPoint(dx, -2));
    }
  }

  void exportReadsBack() {
    contact("13800000002", "李四");
    store("13800000001|a b|1065|2026-12-16 09:00:00<br>13800000002|c|1066|2026-12-16 09:01:00");
    showPane();
    const QString path = out.filePath("replies.xlsx");
    dialogs->queueFile(path);
    QTest::mouseClick(pane->btexcel, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导出成功!\n文件：") + path});
    QVERIFY(dialogs->shown.last().icon == Dialogs::Icon::Information);  // success is information
    QList<QStringList> rows;
    QVERIFY(ReadSheetRows(path, 1, 5, [&rows](int, const QStringList& cells) {
      rows << cells;
      return true;
    }));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"回复手机号码", "名片夹姓名", "端口", "回复时间", "回复内容"}));
    QCOMPARE(rows[1], (QStringList{"13800000002", "李四", "1066", "2026-12-16 09:01:00", "c"}));
    QCOMPARE(rows[2], (QStringList{"13800000001", "", "1065", "2026-12-16 09:00:00", "a b"}));
  }

  void optOutListDialog() {
    QVERIFY(OptOutList::add(Database::conn1(), "demo", {"13800000009"}) == 1);
    QVERIFY(OptOutList::add(Database::conn1(), "other", {"13800000008"}) == 1);
    showPane();
    QTest::mouseClick(pane->btoptout, Qt::LeftButton);
    TOptOutDialog* dlg = pane->optOut;
    QTRY_VERIFY(dlg->isVisible());
    QCOMPARE(dlg->list->count(), 1);
    QTest::keyClicks(dlg->number, "13800000001");
    QTest::mouseClick(dlg->btadd, Qt::LeftButton);
    QCOMPARE(dlg->list->count(), 2);
    QCOMPARE(dlg->list->item(0)->text(), QStringLiteral("13800000001"));
    QVERIFY(!SaveScreenshot(dlg, "replies", "TOptOutDialog").isEmpty());

    const QString file = out.filePath("optout.txt");
    dialogs->queueFile(file);
    QTest::mouseClick(dlg->btexport, Qt::LeftButton);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("13800000001\r\n13800000009\r\n"));

    dlg->list->item(0)->setSelected(true);
    dlg->list->item(1)->setSelected(true);
    QTest::mouseClick(dlg->btremove, Qt::LeftButton);
    QCOMPARE(dlg->list->count(), 0);
    dialogs->clear();
    dialogs->queueFile(file);
    QTest::mouseClick(dlg->btimport, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"已导入 2 个号码。"});
    QCOMPARE(OptOutList::numbers(Database::conn1(), "demo"), (QStringList{"13800000001", "13800000009"}));
    QCOMPARE(OptOutList::numbers(Database::conn1(), "other"), QStringList{"13800000008"});
    QTest::mouseClick(dlg->btclose, Qt::LeftButton);
    QTRY_VERIFY(!dlg->isVisible());
  }
};

QTEST_MAIN(TstRepliesPane)
#include "tst_replies_pane.moc"
