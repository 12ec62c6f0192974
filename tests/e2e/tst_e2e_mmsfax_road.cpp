// The road of an MMS task and a fax task through the real windows, against the stand-in
// service on a loopback port whose fax deliveries complete one after another: the login
// window logs in to the demo account, the main window's "发彩信" button brings up the MMS
// pane, an MMS with a picture is submitted and listed; "发传真" brings up the fax pane, a
// fax with a document goes to three numbers, is listed, and its progress window fills on
// its own as the deliveries complete. Renders every step to PNG files (VESKO_SHOTS_DIR,
// else a temporary folder).
#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "media/MMS.h"
#include "media/fax.h"
#include "media/faxlog.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"

namespace {

QByteArray fileOf(int size, char seed) {
  QByteArray out;
  for (int i = 0; out.size() < size; ++i) out.append(char(seed + i * 13 + (i >> 9)));
  return out;
}

void type(QWidget* box, const QString& text) {
  box->setFocus();
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(box, &typed);
}

}  // namespace

class TstE2eMmsFaxRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("e2e-mmsfax-shots"), name).isEmpty());
  }
  void selectPage(QTreeWidget* tree, int page) {
    QTreeWidgetItem* item = tree->topLevelItem(0)->child(page);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QCOMPARE(tree->currentItem(), item);
  }
  void navigate(const char* button) {
    auto* b = ctx->form2->findChild<QWidget*>(QString::fromLatin1(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // The tasks the service stored for the demo account.
  QJsonArray serviceTasks() {
    QByteArray body;
    if (service.admin("GET", QStringLiteral("/_admin/tasks/demo"), {}, &body) != 200) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isArray() ? doc.array() : doc.object().value("tasks").toArray();
  }

 private Q_SLOTS:
  void initTestCase() {
    // The service completes one fax delivery of a task every 1.5 seconds.
    QVERIFY(service.start({"--demo", "--progress-ms", "1500"}));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
  }

  void cleanupTestCase() {
    if (ctx) {
      QTRY_VERIFY(ctx->form14->LbSpeedButton3->isEnabled());
      QTRY_VERIFY(ctx->f_fax->LbSpeedButton3->isEnabled());
      QTRY_VERIFY(ctx->FAX_log->addmob->isEnabled());
    }
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void mmsAndFaxRoad() {
    // --- Login ---------------------------------------------------------------------------
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
    QCOMPARE(ctx->session.cdj, QStringLiteral("0.25"));
    QCOMPARE(ctx->session.fdj, QStringLiteral("0.2"));

    // --- An MMS with a picture to two numbers --------------------------------------------
    TForm14* mms = ctx->form14;
    navigate("Image5");
    QTRY_VERIFY(mms->isVisible());
    QCOMPARE(mms->parentWidget(), ctx->form2->Panel1);
    QTest::keyClicks(mms->mob, QStringLiteral("13800000001"));
    QTest::keyClick(mms->mob, Qt::Key_Return);
    QTest::keyClicks(mms->mob, QStringLiteral("13800000002"));
    QCOMPARE(mms->hm->text(), QStringLiteral("2"));
    QTest::mouseClick(mms->mmstitle, Qt::LeftButton);
    type(mms->mmstitle, QStringLiteral("新店开业"));
    type(mms->mmstxt, QStringLiteral("本周六新店开业，全场八折。"));
    const QByteArray picture = fileOf(30000, 'G');
    install->writeFile(QStringLiteral("shop.gif"), picture);
    dialogs->queueFile(install->file(QStringLiteral("shop.gif")));
    QTest::mouseClick(mms->btaddfile, Qt::LeftButton);
    shoot(ctx->form2, QStringLiteral("main-window-mms"));
    dialogs->clear();
    QTest::mouseClick(mms->LbSpeedButton3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        dialogs->texts(), QStringList{QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等候！")}, 20000);
    QCOMPARE(ctx->session.money, QStringLiteral("99.5"));
    QCOMPARE(service.account(QStringLiteral("demo")).value("balance").toDouble(), 99.5);
    selectPage(mms->tv1, 1);
    QCOMPARE(mms->records->rowCount(), 1);
    QCOMPARE(mms->records->value(0, "mmsfiles").toString(), QStringLiteral("shop.gif"));
    QTest::mouseClick(mms->DBGrid1->viewport(), Qt::LeftButton, {},
                      mms->DBGrid1->visualRect(mms->records->index(0, 0)).center());
    QCOMPARE(mms->mmo1->toPlainText(), QStringLiteral("13800000001\n13800000002"));
    shoot(mms, QStringLiteral("mms-records"));

    // --- A fax with a document to three numbers, one with an extension -------------------
    Tf_fax* fax = ctx->f_fax;
    navigate("Image29");
    QTRY_VERIFY(fax->isVisible());
    QCOMPARE(fax->ppc->currentWidget(), fax->tt1);
    for (const char* number : {"02088889999,801", "01066667777", "07551234567"}) {
      QTest::keyClicks(fax->inmob, QString::fromLatin1(number));
      QTest::keyClick(fax->inmob, Qt::Key_Return);
    }
    QCOMPARE(fax->hm->text(), QStringLiteral("3"));
    type(fax->men, QStringLiteral("王经理"));
    type(fax->subjects, QStringLiteral("报价单"));
    const QByteArray document = fileOf(120000, 'P');
    install->writeFile(QStringLiteral("quote.pdf"), document);
    dialogs->queueFile(install->file(QStringLiteral("quote.pdf")));
    QTest::mouseClick(fax->btaddfile, Qt::LeftButton);
    shoot(ctx->form2, QStringLiteral("main-window-fax"));
    dialogs->clear();
    QTest::mouseClick(fax->LbSpeedButton3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->texts().size(), 2, 20000);
    QCOMPARE(dialogs->texts()[1], QStringLiteral("传真发送成功！详细请查看 [传真记录]"));
    QCOMPARE(ctx->session.money, QStringLiteral("98.9"));
    const QJsonArray tasks = serviceTasks();
    QCOMPARE(tasks.size(), 2);

    // --- Listed, and followed in the log window until every delivery completed ----------
    selectPage(fax->tv1, 1);
    QVERIFY(!fax->topBar->isVisible());
    QCOMPARE(fax->records->rowCount(), 1);
    QCOMPARE(fax->records->value(0, "faxfile").toString(), QStringLiteral("quote.pdf"));
    shoot(fax, QStringLiteral("fax-records"));
    QTest::mouseClick(fax->DBGrid1->viewport(), Qt::LeftButton, {},
                      fax->DBGrid1->visualRect(fax->records->index(0, 0)).center());
    TFAX_log* log = ctx->FAX_log;
    QVERIFY(log->isVisible());
    QCOMPARE(log->allhm->text(), QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(log->hm->text(), QStringLiteral("3"), 30000);
    QStringList numbers;
    for (int r = 0; r < 3; ++r) numbers << log->model()->value(r, "faxno").toString();
    numbers.sort();
    QCOMPARE(numbers, (QStringList{"01066667777", "02088889999,801", "07551234567"}));
    shoot(log, QStringLiteral("fax-log"));
    QTest::mouseClick(log->btsch, Qt::LeftButton);
    QVERIFY(!log->isVisible());
  }
};

QTEST_MAIN(TstE2eMmsFaxRoad)
#include "tst_e2e_mmsfax_road.moc"
