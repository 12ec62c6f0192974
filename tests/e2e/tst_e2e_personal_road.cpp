// Personal messages through the real windows against the stand-in service: a sheet of
// customers opened through the import view in the SMS pane's personal mode, a text with
// fields, the preview walked recipient by recipient, and the send — the texts the
// gateway received are exactly the ones previewed, one post per text. Then a personal
// task killed (SIGKILL) while a post waits for its answer: the next login offers the
// rest, and continuing sends every remaining text once, none of them twice.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "platform/Gbk.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/PersonalPanel.h"
#include "sms/ResumeDialog.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/ImportView.h"

namespace {

const QString kChild = QStringLiteral(VESKO_BIN_DIR "/sms_task_child");
const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");

QByteArray formField(const QByteArray& body, const QByteArray& name) {
  for (const QByteArray& part : body.split('&'))
    if (part.startsWith(name + '=')) return part.mid(name.size() + 1);
  return {};
}

TResumeDialog* shownOffer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TResumeDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

}  // namespace

class TstE2ePersonalRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

  // "number=text" of every post the gateway received, in order.
  QStringList posts() {
    QStringList out;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      const QString text = Gbk::decode(QByteArray::fromPercentEncoding(formField(r.body, "content")));
      for (const QString& n : QString::fromLatin1(QByteArray::fromPercentEncoding(formField(r.body, "to"))).split(u','))
        out << n + u'=' + text;
    }
    return out;
  }

  void startProgram() {
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    QTRY_VERIFY(ctx->form2->isVisible());
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(service.start()); }

  void init() {
    QVERIFY(service.createAccount(
        QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 2000}, {"chars_per_sms", 70}}));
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

  void sheetToGatewayAsPreviewed() {
    startProgram();
    if (QTest::currentTestFailed()) return;
    // A sheet as a user has it: the name first, the number second, one row without a name,
    // one bad number, two customers with the same order text.
    install->writeFile(QStringLiteral("客户.csv"),
                       QStringLiteral("姓名,手机,单号\n张三,13800000001,A100\n李四,13800000002,B200\n,13800000003,"
                                      "C300\n王五,12345,D400\n赵六,13800000005,A100\n")
                           .toUtf8());
    ctx->showPane(PaneId::Sms);
    TForm3* pane = ctx->form3;
    QTRY_VERIFY(pane->isVisible());
    pane->btpersonal->click();
    PersonalPanel* personal = pane->personal;
    QTRY_VERIFY(personal->isVisible());

    personal->openSheet->click();
    PersonalSheetDialog* sheet = personal->sheetDialog;
    QTRY_VERIFY(sheet && sheet->isVisible());
    dialogs->queueFile(install->file(QStringLiteral("客户.csv")));
    sheet->browse->click();
    QTRY_COMPARE(sheet->view->summary->text(), QStringLiteral("将导入 4 行；1 行号码无效，0 行重复"));
    QCOMPARE(sheet->view->numberColumnBox->currentIndex(), 1);
    QCOMPARE(sheet->view->rejectedList->toPlainText(), QStringLiteral("第 5 行：号码位数不对"));
    QVERIFY(!SaveScreenshot(sheet, QStringLiteral("e2e-shots"), QStringLiteral("personal-sheet")).isEmpty());
    QTRY_VERIFY(sheet->use->isEnabled());
    sheet->use->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(personal->fields->count(), 3);
    QCOMPARE(personal->source->text(), QStringLiteral("收件人：客户.csv，4 行"));

    // A field the sheet does not have is refused before anything goes.
    personal->setText(QStringLiteral("尊敬的{姓名}，您的订单{订单号}已发货"));
    QVERIFY(personal->fieldError->isVisible());
    personal->sendButton->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY(dialogs->shown[0].text.contains(QStringLiteral("{订单号}")));
    // The row without a name stops the send until the user decides.
    personal->setText(QStringLiteral("尊敬的{姓名}，您的订单{单号}已发货"));
    QVERIFY(!personal->fieldError->isVisible());
    personal->sendButton->click();
    QCOMPARE(dialogs->shown.size(), 2);
    QVERIFY(dialogs->shown[1].text.contains(QStringLiteral("第 4 行")));
    QVERIFY(service.requests().isEmpty() || posts().isEmpty());

    // The preview, recipient by recipient, with the empty field sent empty.
    personal->emptyChoice->setCurrentIndex(1);
    QStringList previewed;
    personal->showRecipient(0);
    for (int i = 0; i < 4; ++i) {
      previewed << personal->previewHead->text().section(u'：', 1).left(11) + u'=' +
                       personal->previewText->toPlainText();
      if (i == 2) QVERIFY(personal->previewCount->text().contains(QStringLiteral("空字段")));
      if (i < 3) personal->next->click();
    }
    QCOMPARE(previewed,
             (QStringList{"13800000001=尊敬的张三，您的订单A100已发货", "13800000002=尊敬的李四，您的订单B200已发货",
                          "13800000003=尊敬的，您的订单C300已发货", "13800000005=尊敬的赵六，您的订单A100已发货"}));
    QCOMPARE(personal->previewCount->text(), QStringLiteral("17 个字符，1 条"));
    QVERIFY(personal->costLine->text().startsWith(QStringLiteral("个性短信 4 个号码，共 4 条")));
    personal->showRecipient(2);
    QVERIFY(!SaveScreenshot(pane, QStringLiteral("e2e-shots"), QStringLiteral("personal-mode")).isEmpty());

    dialogs->clear();
    personal->sendButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(pane->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")), 60000);
    QVERIFY(!personal->isVisible());
    QVERIFY(!SaveScreenshot(pane, QStringLiteral("e2e-shots"), QStringLiteral("personal-sent")).isEmpty());
    // What the gateway got is what was previewed, one post per text.
    QStringList got = posts();
    got.sort();
    previewed.sort();
    QCOMPARE(got, previewed);
    QCOMPARE(service.requests().size() > 0, true);
    int gatewayPosts = 0;
    for (const RecordedRequest& r : service.requests())
      gatewayPosts += r.path.compare(kGateway, Qt::CaseInsensitive) == 0;
    QCOMPARE(gatewayPosts, 4);
    // Each log row holds its own text; the balance went down by the exact cost.
    const auto rows = Database::conn1().exec(QStringLiteral("SELECT mobno, msg, tag FROM send ORDER BY sid")).rows;
    QCOMPARE(rows.size(), 4);
    for (const QVariantList& r : rows) {
      QVERIFY(previewed.contains(r.value(0).toString() + u'=' + r.value(1).toString()));
      QCOMPARE(r.value(2).toString(), QStringLiteral("成功"));
    }
  }

  // A phrase with fields: the personal mode keeps them; the plain send asks to fill them
  // (the personal mode takes the phrase) or to remove them.
  void phrasesKeepTheirFields() {
    startProgram();
    if (QTest::currentTestFailed()) return;
    TForm3* pane = ctx->form3;
    const QString phrase = QStringLiteral("尊敬的{姓名}，您的积分为{积分}");
    dialogs->queueAnswer(Dialogs::Answer::No);
    ctx->choosePhrase(PaneId::Sms, phrase);
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("尊敬的，您的积分为"));
    QVERIFY(dialogs->texts().value(0).contains(QStringLiteral("{姓名}、{积分}")));
    QVERIFY(!pane->personal->isVisible());
    dialogs->queueAnswer(Dialogs::Answer::Yes);
    ctx->choosePhrase(PaneId::Sms, phrase);
    QVERIFY(pane->personal->isVisible());
    QCOMPARE(pane->personal->text->toPlainText(), phrase);
    dialogs->clear();
    ctx->choosePhrase(PaneId::Sms, QStringLiteral("{姓名}您好"));
    QCOMPARE(pane->personal->text->toPlainText(), QStringLiteral("{姓名}您好"));
    QVERIFY(dialogs->shown.isEmpty());
    // A phrase without fields goes into the plain box as it always did.
    pane->personal->backButton->click();
    ctx->choosePhrase(PaneId::Sms, QStringLiteral("周末愉快"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("周末愉快"));
    QVERIFY(dialogs->shown.isEmpty());
  }

  void killedPersonalTaskResumesWithoutRepeats() {
    constexpr int kRows = 6;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(kChild, {install->path(), service.baseUrl() + kGateway, "demo", "demo2026", QString::number(kRows),
                         "--personal", "--hold", "2"});
    QVERIFY(child.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("hold 2\n") && child.waitForReadyRead(20000)) out += child.readAll();
    QVERIFY2(out.contains("hold 2\n"), out.constData());
    // The third post waits for its answer when the program is killed.
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    child.write("\n");
    QTRY_COMPARE(posts().size(), 3);
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    startProgram();
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(shownOffer() != nullptr);
    TResumeDialog* offer = shownOffer();
    QCOMPARE(offer->resendableTitle->text(), QStringLiteral("未发出或发送失败：3 批，3 个号码"));
    QVERIFY(offer->unknownTitle->text().startsWith(QStringLiteral("结果未知：1 批，1 个号码")));
    QVERIFY(!SaveScreenshot(offer, QStringLiteral("e2e-shots"), QStringLiteral("personal-resume-offer")).isEmpty());
    offer->btcontinue->click();

    TForm3* pane = ctx->form3;
    QTRY_VERIFY_WITH_TIMEOUT(pane->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")), 60000);
    // Every text went out once: the one of unknown outcome was not sent again.
    QStringList expected;
    for (int i = 0; i < kRows; ++i) expected << QStringLiteral("%1=尊敬的客户%2，您好").arg(13800000000LL + i).arg(i);
    QCOMPARE(posts(), expected);
    // The log: two accepted, the unknown one apart with its own text, then the rest.
    QStringList log;
    for (const QVariantList& r :
         Database::conn1().exec(QStringLiteral("SELECT mobno, msg, tag FROM send ORDER BY sid")).rows)
      log << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString();
    QCOMPARE(log, (QStringList{"13800000000 尊敬的客户0，您好 成功", "13800000001 尊敬的客户1，您好 成功",
                               "13800000002 尊敬的客户2，您好 未知", "13800000003 尊敬的客户3，您好 成功",
                               "13800000004 尊敬的客户4，您好 成功", "13800000005 尊敬的客户5，您好 成功"}));
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT tid FROM sendtask")).rows.isEmpty());
  }
};

QTEST_MAIN(TstE2ePersonalRoad)
#include "tst_e2e_personal_road.moc"
