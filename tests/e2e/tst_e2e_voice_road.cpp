// The road of voice tasks and a callback call through the real windows, against the
// stand-in service on a loopback port whose calls complete one after another: the login
// window logs in to the demo account, the main window's "语音" button brings up the voice
// pane, a text-to-speech task and a WAV task are submitted, the records page lists both,
// the progress window of each fills on its own as the service's calls complete, and a
// callback call is placed and listed. Renders every page to PNG files (VESKO_SHOTS_DIR,
// else a temporary folder) for a look at them.
#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "media/Unit12.h"
#include "media/Unit13.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// A small real WAV file: 8 kHz mono 8-bit silence.
QByteArray wavBytes() {
  const QByteArray samples(1600, char(0x80));
  QByteArray out("RIFF");
  auto le32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
  };
  auto le16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  le32(36 + samples.size());
  out.append("WAVEfmt ");
  le32(16);
  le16(1);
  le16(1);
  le32(8000);
  le32(8000);
  le16(1);
  le16(8);
  out.append("data");
  le32(samples.size());
  return out + samples;
}

}  // namespace

class TstE2eVoiceRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;
  TForm12* pane = nullptr;

  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("e2e-voice-shots"), name).isEmpty());
  }
  void selectPage(int page) {
    QTreeWidgetItem* item = pane->tv1->topLevelItem(0)->child(page);
    QTest::mouseClick(pane->tv1->viewport(), Qt::LeftButton, {}, pane->tv1->visualItemRect(item).center());
    QCOMPARE(pane->tv1->currentItem(), item);
  }
  void clickRecord(int row) {
    QTest::mouseClick(pane->DBGrid1->viewport(), Qt::LeftButton, {},
                      pane->DBGrid1->visualRect(pane->records->index(row, 0)).center());
  }
  // Submits what the task page holds; the task number from the success message.
  QString submitTask() {
    dialogs->clear();
    QTest::mouseClick(pane->LbSpeedButton2, Qt::LeftButton);
    const QString done = QStringLiteral("任务发送成功！任务号：");
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!dialogs->texts().isEmpty() && dialogs->texts().last().startsWith(done), 20000); }();
    return dialogs->texts().isEmpty() ? QString() : dialogs->texts().last().mid(done.size());
  }

 private Q_SLOTS:
  void initTestCase() {
    // The service completes one call of a task every 3 seconds.
    QVERIFY(service.start({"--demo", "--progress-ms", "3000"}));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    dialogs = std::make_unique<FakeDialogs>();
    // Rows are dated by the real clock; the records page's range must include them.
    clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    pane = ctx->form12;
  }

  void cleanupTestCase() {
    if (ctx) {
      QTRY_VERIFY(pane->LbSpeedButton2->isEnabled());
      QTRY_VERIFY(ctx->form13->addmob->isEnabled());
    }
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void voiceRoad() {
    // --- Login and the voice pane -------------------------------------------------------
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
    QCOMPARE(ctx->session.vdj, QStringLiteral("0.15"));
    auto* voiceButton = ctx->form2->findChild<QWidget*>(QStringLiteral("Image59"));
    QVERIFY(voiceButton);
    QTest::mouseClick(voiceButton, Qt::LeftButton);
    QTRY_VERIFY(pane->isVisible());
    QCOMPARE(pane->parentWidget(), ctx->form2->Panel1);
    QCOMPARE(pane->ppc->currentWidget(), pane->tt1);

    // --- A text-to-speech task to three numbers ----------------------------------------
    pane->v_no->setFocus();
    QTest::keyClicks(pane->v_no, QStringLiteral("13800000001"));
    QTest::keyClick(pane->v_no, Qt::Key_Return);
    QTest::keyClicks(pane->v_no, QStringLiteral("13800000002"));
    pane->inmob->setFocus();
    QTest::keyClicks(pane->inmob, QStringLiteral("02088889999"));
    QTest::keyClick(pane->inmob, Qt::Key_Return);
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));
    pane->v_txt->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("您好，您的快递已到，请及时领取。"));
    QApplication::sendEvent(pane->v_txt, &typed);
    QCOMPARE(pane->zf->text(), QStringLiteral("16"));
    shoot(ctx->form2, QStringLiteral("main-window-voice"));
    const QString speech = submitTask();
    QVERIFY(!speech.isEmpty());
    QCOMPARE(ctx->session.money, QStringLiteral("99.55"));
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
    QCOMPARE(service.account(QStringLiteral("demo")).value("balance").toDouble(), 99.55);

    // --- A WAV task to one number -------------------------------------------------------
    install->writeFile(QStringLiteral("notice.wav"), wavBytes());
    QTest::mouseClick(pane->RadioButton3, Qt::LeftButton);
    QVERIFY(pane->fileRow->isVisible());
    dialogs->queueFile(install->file(QStringLiteral("notice.wav")));
    QTest::mouseClick(pane->btbrowse, Qt::LeftButton);
    QTest::mouseClick(pane->btplay, Qt::LeftButton);
    pane->v_no->setPlainText(QStringLiteral("13900000001"));
    shoot(pane, QStringLiteral("task-page-recording"));
    const QString recording = submitTask();
    QVERIFY(!recording.isEmpty());
    QCOMPARE(dialogs->texts().first(), QStringLiteral("您选择的是自有录音文件上传方式，因为网速原因,请您耐心等候！"));
    QCOMPARE(ctx->session.money, QStringLiteral("99.4"));

    // --- Both listed; the speech task's progress fills as its calls complete -------------
    selectPage(2);
    QCOMPARE(pane->records->rowCount(), 2);
    QCOMPARE(pane->records->value(0, "snum").toString(), recording);
    QCOMPARE(pane->records->value(0, "vfile").toString(), QStringLiteral("notice.wav"));
    QCOMPARE(pane->records->value(1, "snum").toString(), speech);
    shoot(pane, QStringLiteral("records-page"));
    TForm13* log = ctx->form13;
    clickRecord(1);
    QVERIFY(log->isVisible());
    QCOMPARE(log->snum_s->text(), speech);
    QCOMPARE(log->allhm->text(), QStringLiteral("3"));
    // The service has not completed every call yet when the window first asks.
    QTest::mouseClick(log->addmob, Qt::LeftButton);
    QTRY_VERIFY(log->addmob->isEnabled());
    QVERIFY(log->hm->text().toInt() < 3);
    // Then the window's own timer brings the rest.
    QTRY_COMPARE_WITH_TIMEOUT(log->hm->text(), QStringLiteral("3"), 30000);
    QCOMPARE(log->model()->value(0, "vno").toString(), QStringLiteral("02088889999"));
    shoot(log, QStringLiteral("progress-speech"));
    QTest::mouseClick(log->btsch, Qt::LeftButton);
    QVERIFY(!log->isVisible());
    QVERIFY(!log->Timer1->isActive());

    clickRecord(0);
    QCOMPARE(log->snum_s->text(), recording);
    QCOMPARE(log->hm->text(), QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(log->hm->text(), QStringLiteral("1"), 30000);
    QCOMPARE(log->model()->value(0, "vno").toString(), QStringLiteral("13900000001"));
    shoot(log, QStringLiteral("progress-recording"));
    log->close();

    // --- A callback call ----------------------------------------------------------------
    selectPage(1);
    pane->from_tel->setFocus();
    QTest::keyClicks(pane->from_tel, QStringLiteral("13800000001"));
    QTest::mouseClick(pane->to_tel, Qt::LeftButton);
    for (const QChar digit : QStringLiteral("13900000002"))
      for (QPushButton* key : pane->keypad)
        if (key->text() == digit) QTest::mouseClick(key, Qt::LeftButton);
    QCOMPARE(pane->to_tel->text(), QStringLiteral("008613900000002"));
    dialogs->clear();
    QTest::mouseClick(pane->btcall, Qt::LeftButton);
    QTRY_VERIFY(pane->Label11->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
    shoot(pane, QStringLiteral("call-page"));
    selectPage(2);
    QCOMPARE(pane->records->rowCount(), 3);
    QCOMPARE(pane->records->value(0, "fcount").toInt(), 1);
    QCOMPARE(Database::conn1()
                 .exec(QStringLiteral("SELECT vno, mode FROM vlist WHERE snum = ?"), {pane->records->value(0, "snum")})
                 .rows,
             (QList<QVariantList>{{"无", "5"}}));
  }
};

QTEST_MAIN(TstE2eVoiceRoad)
#include "tst_e2e_voice_road.moc"
