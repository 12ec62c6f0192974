// A task killed in the middle, through the real windows: an SMS task runs in a process of
// its own against the stand-in service and is killed (SIGKILL) while its second batch
// waits for the answer; the service takes that batch all the same. The next start logs
// in through the login window, the offer of the unfinished task comes up with the
// untouched batch and, apart, the batch of unknown outcome; continuing sends through the
// send pane, and no number reaches the service twice unless the user asked for it.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/ResumeDialog.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

const QString kChild = QStringLiteral(VESKO_BIN_DIR "/sms_task_child");
const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");
constexpr int kNumbers = 10001;  // three batches: 5000, 5000, 1

QStringList numbersFrom(int first, int end) {
  QStringList out;
  for (int i = first; i < end; ++i) out << QString::number(13800000000LL + i);
  return out;
}

TResumeDialog* shownOffer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TResumeDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

}  // namespace

class TstE2eResumeRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

  // How many times each number reached the gateway.
  QMap<QString, int> postedNumbers() {
    QMap<QString, int> out;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      for (const QByteArray& part : r.body.split('&'))
        if (part.startsWith("to="))
          for (const QString& n : QString::fromLatin1(QByteArray::fromPercentEncoding(part.mid(3))).split(u','))
            ++out[n];
    }
    return out;
  }

  // The task of the last program run, killed while its second batch is in flight.
  void killedRun(int billedBefore) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(kChild, {install->path(), service.baseUrl() + kGateway, "demo", "demo2026", QString::number(kNumbers),
                         "--hold", "1"});
    QVERIFY(child.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("hold 1\n") && child.waitForReadyRead(20000)) out += child.readAll();
    QVERIFY2(out.contains("hold 1\n"), out.constData());
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    child.write("\n");
    QTRY_COMPARE(postedNumbers().size(), 10000);
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // The service took the batch once its pause was over.
    QTRY_COMPARE(service.account("demo").value("sms_count").toInt() - billedBefore, 10000);
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(service.start()); }

  void init() {
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 2000}}));
    service.clearRequests();
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
  }

  void cleanup() {
    if (ctx) QTRY_VERIFY_WITH_TIMEOUT(ctx->form3->btsend->isEnabled(), 60000);
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void killedTaskIsOfferedAndCompleted_data() {
    QTest::addColumn<bool>("resendUnknown");
    QTest::newRow("unknown batch given up") << false;
    QTest::newRow("unknown batch sent again on request") << true;
  }

  void killedTaskIsOfferedAndCompleted() {
    QFETCH(bool, resendUnknown);
    const int billedBefore = service.account("demo").value("sms_count").toInt();
    killedRun(billedBefore);
    if (QTest::currentTestFailed()) return;

    // --- The next start: the login window ---------------------------------------------
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());

    // --- The offer ----------------------------------------------------------------------
    QTRY_VERIFY(shownOffer() != nullptr);
    TResumeDialog* offer = shownOffer();
    QCOMPARE(offer->resendableTitle->text(), QStringLiteral("未发出或发送失败：1 批，1 个号码"));
    QCOMPARE(offer->resendableNumbers->toPlainText(), QStringLiteral("13800010000"));
    QVERIFY(offer->unknownBox->isVisible());
    QVERIFY(offer->unknownTitle->text().startsWith(QStringLiteral("结果未知：1 批，5000 个号码")));
    QCOMPARE(offer->unknownNumbers->toPlainText(), numbersFrom(5000, 10000).join(u'\n'));
    QVERIFY(offer->unknownDrop->isChecked());
    QVERIFY(offer->summary->text().contains(QStringLiteral("journal test")));
    QVERIFY(!SaveScreenshot(offer, QStringLiteral("e2e-shots"), QStringLiteral("resume-offer")).isEmpty());
    if (resendUnknown) offer->unknownResend->click();
    offer->btcontinue->click();

    // --- The send pane sends the rest ---------------------------------------------------
    TForm3* pane = ctx->form3;
    QTRY_VERIFY(pane->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(pane->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")), 60000);
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("journal test"));
    // Sending the 5000 numbers of unknown outcome again costs 400 元: past the 100 元 from
    // which the cost is asked by default.
    QStringList captions;
    for (const auto& box : dialogs->shown) captions << box.caption;
    QCOMPARE(captions, resendUnknown ? QStringList{QStringLiteral("发送前确认")} : QStringList());

    const QMap<QString, int> posted = postedNumbers();
    QCOMPARE(posted.size(), kNumbers);
    for (const QString& n : numbersFrom(0, kNumbers))
      QCOMPARE(posted.value(n),
               resendUnknown && n >= QStringLiteral("13800005000") && n < QStringLiteral("13800010000") ? 2 : 1);
    const int billed = service.account("demo").value("sms_count").toInt() - billedBefore;
    QCOMPARE(billed, kNumbers + (resendUnknown ? 5000 : 0));

    // The sent log: the first batch and the rest accepted; the given-up batch apart.
    QStringList tags;
    for (const QVariantList& row :
         Database::conn1().exec(QStringLiteral("SELECT tag, num FROM send ORDER BY sid")).rows)
      tags << row.value(0).toString() + u' ' + row.value(1).toString();
    // One row per transmission: the batch in flight at the kill keeps its "未知" row also
    // when it is sent again, and the second transmission has rows of its own.
    const QStringList expected = resendUnknown ? QStringList{"成功 5000", "未知 5000", "成功 5000", "成功 1"}
                                               : QStringList{"成功 5000", "未知 5000", "成功 1"};
    QCOMPARE(tags, expected);
    // The task has left the journal: the next login offers nothing.
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT tid FROM sendtask")).rows.isEmpty());
    ctx->offerUnfinishedTask();
    QVERIFY(shownOffer() == nullptr);
  }
};

QTEST_MAIN(TstE2eResumeRoad)
#include "tst_e2e_resume_road.moc"
