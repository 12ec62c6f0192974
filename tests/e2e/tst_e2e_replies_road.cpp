// Replies and phrases through the real windows against the stand-in service on a loopback
// port: after logging in, a phrase chosen in the phrase pane lands in the SMS pane's text;
// replies queued at the service appear in the replies pane as the program polls, with the
// contact's name; the "TD" reply puts its number on the opt-out list, and the next SMS
// task leaves that number out, as the gateway's record shows. Renders the panes to PNG.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/ReplyPoller.h"
#include "sms/Unit3.h"
#include "sms/Unit5.h"
#include "sms/Unit6.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/TreeUtils.h"

class TstE2eRepliesRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(service.start());
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
  }

  void cleanupTestCase() {
    if (ctx) QTRY_VERIFY_WITH_TIMEOUT(ctx->form3->btsend->isEnabled(), 60000);
    if (ctx) QTRY_VERIFY(!ctx->form6->fetching());
    if (ctx) ctx->replyPoller()->stop();
    if (ctx) QTRY_VERIFY(!ctx->replyPoller()->fetching());
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void road() {
    // --- Log in -------------------------------------------------------------------------
    ctx->replyPoller()->setInterval(500);
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());
    TForm3* sms = ctx->form3;
    QTRY_VERIFY(sms->isVisible());

    // --- A phrase into the SMS text -------------------------------------------------------
    QVERIFY(Database::conn1().exec("INSERT INTO mbsms (uid, tid, msg) VALUES ('demo', 0, '周五下午三点开会')").ok);
    QTest::mouseClick(sms->btfdy, Qt::LeftButton);
    TForm5* phrases = ctx->form5;
    QTRY_VERIFY(phrases->isVisible());
    QCOMPARE(phrases->parentWidget(), ctx->form2->Panel1);
    QTRY_VERIFY(!phrases->treeUtils()->loading());
    QCOMPARE(phrases->model()->rowCount(), 1);
    QVERIFY(!SaveScreenshot(ctx->form2, "e2e-replies", "phrases").isEmpty());
    QTest::mouseClick(phrases->btselect, Qt::LeftButton);
    QTRY_VERIFY(sms->isVisible());
    QCOMPARE(sms->txt->toPlainText(), QStringLiteral("周五下午三点开会"));

    // --- Replies while the program polls ----------------------------------------------
    QVERIFY(
        Database::conn1().exec("INSERT INTO telbook (uid, mobno, tname) VALUES ('demo', '13800000001', '张三')").ok);
    ctx->form2->showPane(PaneId::Replies);
    TForm6* replies = ctx->form6;
    QTRY_VERIFY(replies->isVisible());
    QVERIFY(ctx->replyPoller()->polling());
    QVERIFY(service.queueReply("demo", "13800000001", "收到", "1065", "2026-12-16 10:00:00"));
    QVERIFY(service.queueReply("demo", "13800000002", "TD", "1065", "2026-12-16 10:01:00"));
    // The next tick fetches them; polling goes on.
    QTRY_COMPARE_WITH_TIMEOUT(replies->model()->totalRows(), qint64(2), 20000);
    QVERIFY(ctx->replyPoller()->polling());
    QueryModel* m = replies->model();
    QCOMPARE(m->value(0, "mobno").toString(), QStringLiteral("13800000002"));
    QCOMPARE(m->value(0, "msg").toString(), QStringLiteral("TD"));
    QCOMPARE(m->value(1, "mobno").toString(), QStringLiteral("13800000001"));
    QCOMPARE(m->value(1, "tname").toString(), QStringLiteral("张三"));
    QVERIFY(!SaveScreenshot(ctx->form2, "e2e-replies", "replies").isEmpty());

    // --- Answer everyone, then send: the "TD" number stays out ----------------------------
    QTest::mouseClick(replies->chkall, Qt::LeftButton);
    QTest::mouseClick(replies->btsms, Qt::LeftButton);
    QTRY_VERIFY(sms->isVisible());
    sms->appendNumbers({QStringLiteral("13800000003")});
    QTRY_COMPARE(sms->numbers->count(), qint64(3));
    service.clearRequests();
    QTest::mouseClick(sms->btsend, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sms->btsend->isEnabled(), 60000);
    const QString log = sms->sendlog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("已排除退订号码 1 个。")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("成功发送 [2] 条")), qPrintable(log));
    QByteArray stored;
    QCOMPARE(service.admin("GET", "/_admin/sms/demo", {}, &stored), 200);
    QSet<QString> sent;
    for (const QJsonValue& v : QJsonDocument::fromJson(stored).array()) sent << v.toObject().value("mobno").toString();
    QCOMPARE(sent, (QSet<QString>{"13800000001", "13800000003"}));
    QVERIFY(!SaveScreenshot(ctx->form2, "e2e-replies", "sent").isEmpty());
  }
};

QTEST_MAIN(TstE2eRepliesRoad)
#include "tst_e2e_replies_road.moc"
