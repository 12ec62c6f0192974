// The MMS pane, the fax pane and the fax log in the real program windows against the
// stand-in service: pages, the title box, the kinds, the MMS checks with the picture
// bound, a picture MMS and a text MMS read back at the service, the charge at the MMS
// price, the opt-out list taken out, the records and their detail boxes; the fax top bar,
// the number entry, the document task with its untrimmed values, the stored list cut to
// its column, the log window of a task and the number file; the replies fetched before a
// submit so that a fresh opt-out applies. Renders every page to PNG
// files (VESKO_SHOTS_DIR, else a temporary folder).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "media/MMS.h"
#include "media/fax.h"
#include "media/faxlog.h"
#include "sms/ReplyPoller.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"

namespace {

const QString kSoap = QStringLiteral("/Service.asmx");

// The parameters of the last call of `operation` the service received, as sent.
QMap<QString, QString> lastCall(StandinFixture& service, const QString& operation) {
  QMap<QString, QString> out;
  for (const RecordedRequest& r : service.requests()) {
    if (r.path.compare(kSoap, Qt::CaseInsensitive) != 0 || !r.headers.value("soapaction").contains(operation)) continue;
    out.clear();
    QXmlStreamReader xml(r.body);
    int depth = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        ++depth;
        if (depth == 4) out.insert(xml.name().toString(), xml.readElementText()), --depth;
      } else if (xml.isEndElement()) {
        --depth;
      }
    }
  }
  return out;
}

int callsTo(StandinFixture& service, const QString& operation) {
  int n = 0;
  for (const RecordedRequest& r : service.requests())
    if (r.headers.value("soapaction").contains(operation)) ++n;
  return n;
}

// A SOAP reply of `operation` with `result`, for the service to send instead of its own.
QString soapReply(const QString& operation, const QString& result) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><%1Response "
             "xmlns=\"http://tempuri.org/\"><%1Result>%2</%1Result></%1Response></soap:Body>"
             "</soap:Envelope>")
      .arg(operation, result);
}

// Bytes of a given size that are not all alike (a header, then a counting pattern).
QByteArray pictureBytes(int size) {
  QByteArray out("GIF89a");
  for (int i = 0; out.size() < size; ++i) out.append(char(i * 7 + (i >> 8)));
  return out.left(size);
}

}  // namespace

class TstMmsFaxPanes : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;
  TForm14* mms = nullptr;
  Tf_fax* fax = nullptr;

  void show(QWidget* pane) {
    pane->resize(800, 468);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
  }
  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("mmsfax-shots"), name).isEmpty());
  }
  QList<QVariantList> rows(const QString& sql) { return Database::conn1().exec(sql).rows; }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(service.start({"--demo", "--progress-ms", "20"})); }

  void init() {
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"},
                                              {"pwd", "demo2026"},
                                              {"balance", 100},
                                              {"mms_price", 0.25},
                                              {"fax_price", 0.3},
                                              {"mms", true},
                                              {"fax", true}}));
    install = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", service.baseUrl()}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    mms = ctx->form14;
    fax = ctx->f_fax;
    Session& s = ctx->session;
    s.uid = QStringLiteral("demo");
    s.pwd = QStringLiteral("demo2026");
    s.money = QStringLiteral("100");
    s.fdj = QStringLiteral("0.3");
    s.cdj = QStringLiteral("0.25");
    s.service_url = service.soapUrl();
    s.notifyChanged();
    service.clearRequests();
  }

  void cleanup() {
    if (ctx) ctx->replyPoller()->stop();
    if (ctx) QTRY_VERIFY(!ctx->replyPoller()->fetching());
    if (mms) QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    if (fax) QTRY_VERIFY(fax->LbSpeedButton3->isEnabled());
    if (ctx) QTRY_VERIFY(ctx->FAX_log->addmob->isEnabled());
    ctx.reset();
    mms = nullptr;
    fax = nullptr;
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void mmsPagesAndControls() {
    show(mms);
    QCOMPARE(mms->ppc->currentWidget(), mms->tt1);
    QVERIFY(mms->tv1->topLevelItem(0)->isExpanded());
    QVERIFY(!mms->numbers->inmob);
    QCOMPARE(mms->mmstitle->text(), QStringLiteral("建议写您的 姓名 或 单位名称"));
    shoot(mms, QStringLiteral("mms-task-page"));
    // Every click empties the title, also a typed one.
    QTest::mouseClick(mms->mmstitle, Qt::LeftButton);
    QCOMPARE(mms->mmstitle->text(), QString());
    QTest::keyClicks(mms->mmstitle, QStringLiteral("ACME"));
    QTest::mouseClick(mms->mmstitle, Qt::LeftButton);
    QCOMPARE(mms->mmstitle->text(), QString());
    // The kinds.
    mms->RadioButton2->click();
    QCOMPARE(mms->max_txt->text(), QStringLiteral("1000"));
    QVERIFY(!mms->GroupBox3->isEnabled());
    shoot(mms, QStringLiteral("mms-task-page-text-only"));
    mms->RadioButton1->click();
    QCOMPARE(mms->max_txt->text(), QStringLiteral("500"));
    QVERIFY(mms->GroupBox3->isEnabled());
    // Line breaks leave the text; the count is in UTF-16 units.
    mms->mmstxt->setPlainText(QStringLiteral("第一行\r\n第二行😀"));
    QCOMPARE(mms->mmstxt->toPlainText(), QStringLiteral("第一行第二行😀"));
    QCOMPARE(mms->zf->text(), QStringLiteral("8"));
    // The picture dialog opens in a folder that exists (no name in its name box), every
    // picture kind the pane takes offered first; more samples open in the browser.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(255, 128, 0));
    QVERIFY(picture.save(install->file(QStringLiteral("花.png"))));
    dialogs->queueFile(install->file(QStringLiteral("花.png")));
    mms->btaddfile->click();
    QVERIFY2(QFileInfo(dialogs->fileAsks[0].dir).isDir(), qPrintable(dialogs->fileAsks[0].dir));
    QVERIFY(dialogs->fileAsks[0].filter.startsWith(QStringLiteral("图片 (*.gif *.jpg *.jpeg *.png *.bmp);;")));
    QCOMPARE(mms->edtmmfile->text(), install->file(QStringLiteral("花.png")));
    // The chosen picture is shown with its size; the next dialog opens in its folder.
    QVERIFY(!mms->picturePreview->pixmap().isNull());
    QCOMPARE(
        mms->pictureSize->text(),
        QStringLiteral("%1 KB，320×200").arg((QFileInfo(install->file(QStringLiteral("花.png"))).size() + 512) / 1024));
    shoot(mms, QStringLiteral("mms-task-page-picture"));
    dialogs->queueFile(QString());
    mms->btaddfile->click();
    QCOMPARE(QDir(dialogs->fileAsks[1].dir), QDir(install->path()));
    QCOMPARE(mms->edtmmfile->text(), install->file(QStringLiteral("花.png")));
    // A file that is not a picture has no preview, and says so.
    install->writeFile(QStringLiteral("not-a-picture.gif"), "plain text");
    mms->edtmmfile->setText(install->file(QStringLiteral("not-a-picture.gif")));
    QVERIFY(mms->picturePreview->pixmap().isNull());
    QCOMPARE(mms->pictureSize->text(), QStringLiteral("1 KB，不是可读的图片"));
    mms->edtmmfile->setText(QStringLiteral("/pics/a.gif"));
    mms->btmorefile->click();
    QCOMPARE(launcher->urls(), QStringList{QStringLiteral("http://www.parlevo.cn/mms/")});
    mms->tv1->setCurrentItem(mms->tv1->topLevelItem(0)->child(1));
    QCOMPARE(mms->ppc->currentWidget(), mms->tt2);
    QCOMPARE(mms->sdate->date(), clock->today().addDays(-7));
    shoot(mms, QStringLiteral("mms-records-page-empty"));
  }

  void mmsRefusals_data() {
    QTest::addColumn<int>("pictureSize");
    QTest::addColumn<QString>("message");
    QTest::newRow("no picture chosen") << -1 << "没有选择彩信图片文件";
    QTest::newRow("100001 bytes") << 100001 << "彩信图片太大(98 KB)，建议在50K之内。";
    QTest::newRow("438 KB") << 448512 << "彩信图片太大(438 KB)，建议在50K之内。";
    QTest::newRow("balance below cost at the MMS price")
        << 0 << "您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。";
  }
  void mmsRefusals() {
    QFETCH(int, pictureSize);
    QFETCH(QString, message);
    show(mms);
    mms->mob->setPlainText(QStringLiteral("13800000001\n13800000002"));
    mms->mmstitle->setText(QStringLiteral("通知"));
    if (pictureSize > 0) {
      install->writeFile(QStringLiteral("big.gif"), pictureBytes(pictureSize));
      mms->edtmmfile->setText(install->file(QStringLiteral("big.gif")));
    }
    // 2 x 0.25 = 0.5 at the MMS price; the fax price would make it 0.6.
    ctx->session.money = pictureSize == 0 ? QStringLiteral("0.49") : QStringLiteral("0.5");
    if (pictureSize == 0) mms->edtmmfile->setText(QStringLiteral("/pics/a.gif"));
    mms->LbSpeedButton3->click();
    QCOMPARE(dialogs->texts(), QStringList{message});
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("提示"));
    QVERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(callsTo(service, QStringLiteral("SendMMS")), 0);
  }

  void mmsPictureTask() {
    show(mms);
    // One number is on the opt-out list: it is not sent and not charged.
    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("demo"), {QStringLiteral("13800000003")}), 1);
    mms->mob->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004\n"));
    QCOMPARE(mms->hm->text(), QStringLiteral("4"));
    mms->mmstitle->setText(QStringLiteral(" 新品上市通知 "));
    mms->mmstxt->setPlainText(QStringLiteral(" 欢迎光临 "));
    const QByteArray picture = pictureBytes(100000);
    install->writeFile(QStringLiteral("a-long-picture-file-name.gif"), picture);
    mms->edtmmfile->setText(install->file(QStringLiteral("a-long-picture-file-name.gif")));
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 500, kSoap));
    mms->LbSpeedButton3->click();
    QVERIFY(!mms->LbSpeedButton3->isEnabled());
    QCOMPARE(mms->sendState->text(), QStringLiteral("正在提交彩信…"));
    shoot(mms, QStringLiteral("mms-task-page-sending"));
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等候！")});
    QCOMPARE(mms->sendState->text(), QStringLiteral("已排除退订号码 1 个。"));
    const QMap<QString, QString> sent = lastCall(service, QStringLiteral("SendMMS"));
    QCOMPARE(sent.value("mobno"), QStringLiteral("13800000001,13800000002,13800000004"));
    QCOMPARE(sent.value("title"), QStringLiteral("新品上市通知"));
    QCOMPARE(sent.value("content"), QStringLiteral("欢迎光临"));
    QCOMPARE(sent.value("mmsFileName"), QStringLiteral("a-long-picture-file-name.gif"));
    QCOMPARE(QByteArray::fromBase64(sent.value("Bytes").toLatin1()), picture);
    // 3 numbers at the MMS price 0.25.
    QCOMPARE(ctx->session.money, QStringLiteral("99.25"));
    const QList<QVariantList> stored =
        rows(QStringLiteral("SELECT mobcount, mobno, title, coutent, mmsfiles, tag FROM mms_list"));
    QCOMPARE(stored, (QList<QVariantList>{{3, "13800000001,13800000002,13800000004", "新品上市通知", "欢迎光临",
                                           "a-long-picture-file-name.gif", "成功"}}));
    QCOMPARE(mms->hm->text(), QStringLiteral("0"));

    // The records page and the row's details.
    mms->tv1->setCurrentItem(mms->tv1->topLevelItem(0)->child(1));
    QCOMPARE(mms->records->rowCount(), 1);
    QTest::mouseClick(mms->DBGrid1->viewport(), Qt::LeftButton, {},
                      mms->DBGrid1->visualRect(mms->records->index(0, 2)).center());
    QCOMPARE(mms->mmo1->toPlainText(), QStringLiteral("13800000001\n13800000002\n13800000004"));
    QCOMPARE(mms->mmo2->toPlainText(), QStringLiteral("欢迎光临"));
    QVERIFY(mms->DBGrid1->isColumnHidden(6));
    shoot(mms, QStringLiteral("mms-records-page"));
    // The export closes the list.
    dialogs->queueFile(install->file(QStringLiteral("mms.xlsx")));
    mms->btexcel->click();
    QVERIFY(QFile::exists(install->file(QStringLiteral("mms.xlsx"))));
    QCOMPARE(mms->records->rowCount(), 0);
  }

  void mmsTextTaskAndReplies() {
    show(mms);
    mms->RadioButton2->click();
    // A text MMS sends no bytes and checks no size, but still sends the name in the box.
    install->writeFile(QStringLiteral("huge.gif"), pictureBytes(200000));
    mms->edtmmfile->setText(install->file(QStringLiteral("huge.gif")));
    mms->mob->setPlainText(QStringLiteral("13800000001"));
    mms->mmstitle->setText(QStringLiteral("通知"));
    mms->mmstxt->setPlainText(QString(1000, u'字'));
    // Refused by the service (MMS not enabled for the account): its message, no row.
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 100}, {"mms", false}}));
    mms->LbSpeedButton3->click();
    QTRY_COMPARE(dialogs->texts(),
                 QStringList{QStringLiteral("很抱歉！您尚未开通彩信服务，如需开通请与我们联系！祝您工作愉快！")});
    QCOMPARE(lastCall(service, QStringLiteral("SendMMS")).value("Bytes"), QString());
    QCOMPARE(lastCall(service, QStringLiteral("SendMMS")).value("mmsFileName"), QStringLiteral("huge.gif"));
    // A short code without a message shows nothing, no row, the numbers stay.
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    dialogs->clear();
    QVERIFY(service.replyNext(kSoap, soapReply(QStringLiteral("SendMMS"), QStringLiteral("-05"))));
    mms->LbSpeedButton3->click();
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(dialogs->texts(), QStringList());
    QVERIFY(rows(QStringLiteral("SELECT * FROM mms_list")).isEmpty());
    QCOMPARE(mms->hm->text(), QStringLiteral("1"));
    // The request went out and the connection closed without a reply: the service may
    // have taken it. Logged "未知", not charged here, the numbers leave the box.
    dialogs->clear();
    QVERIFY(service.failNext(QStringLiteral("close"), 1, 0, kSoap));
    mms->LbSpeedButton3->click();
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(dialogs->texts().size(), 1);
    QVERIFY2(dialogs->texts().value(0).startsWith(QStringLiteral("结果未知")), qPrintable(dialogs->texts().value(0)));
    QCOMPARE(rows(QStringLiteral("SELECT tag FROM mms_list")), (QList<QVariantList>{{QStringLiteral("未知")}}));
    QCOMPARE(ctx->session.money, QStringLiteral("100"));
    QCOMPARE(mms->hm->text(), QStringLiteral("0"));
  }

  // After a login a submit fetches the replies first: a number that just answered "退订"
  // is left out of the task. A fetch that fails holds nothing up and is noted beside the
  // submit.
  void freshOptOutsBeforeTheSubmit() {
    show(mms);
    ctx->replyPoller()->setInterval(3600 * 1000);  // only the fetches asked for
    ctx->startReplyPolling();
    QTRY_VERIFY(!ctx->replyPoller()->fetching());
    QVERIFY(service.queueReply(QStringLiteral("demo"), QStringLiteral("13800000002"), QStringLiteral("退订")));
    mms->RadioButton2->click();
    mms->mob->setPlainText(QStringLiteral("13800000001\n13800000002"));
    mms->mmstitle->setText(QStringLiteral("通知"));
    mms->mmstxt->setPlainText(QStringLiteral("周五开会"));
    mms->LbSpeedButton3->click();
    QVERIFY(!mms->LbSpeedButton3->isEnabled());
    QTRY_COMPARE(dialogs->texts(),
                 QStringList{QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等候！")});
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(lastCall(service, QStringLiteral("SendMMS")).value("mobno"), QStringLiteral("13800000001"));
    QCOMPARE(mms->sendState->text(), QStringLiteral("已排除退订号码 1 个。"));

    QVERIFY(service.failNext(QStringLiteral("http500"), 1, 0, QStringLiteral("/sys_port/Gateway/mo.asp")));
    dialogs->clear();
    mms->mob->setPlainText(QStringLiteral("13800000003"));
    mms->LbSpeedButton3->click();
    QTRY_COMPARE(dialogs->texts(),
                 QStringList{QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等候！")});
    QTRY_VERIFY(mms->LbSpeedButton3->isEnabled());
    QCOMPARE(lastCall(service, QStringLiteral("SendMMS")).value("mobno"), QStringLiteral("13800000003"));
    QVERIFY2(mms->sendState->text().startsWith(QStringLiteral("接收回复失败（")), qPrintable(mms->sendState->text()));
  }

  // Beside each submit before anything is sent: the numbers, the cost at the pane's own
  // price and the balance left, following the list. "发送前确认" set on another pane holds
  // here too: asked first with the figures the task is charged (opted-out numbers left
  // out); cancelling sends nothing, going ahead leaves the balance the line showed.
  void costBeforeSubmitting_data() {
    QTest::addColumn<bool>("isFax");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("charged");
    QTest::addColumn<QString>("balance");
    QTest::newRow("MMS at the MMS price") << false << "号码 3 个，费用 0.75 元，发送后余额 99.25 元"
                                          << "号码 2 个，费用 0.50 元，发送后余额 99.50 元"
                                          << "99.5";
    QTest::newRow("fax at the fax price") << true << "号码 3 个，费用 0.90 元，发送后余额 99.10 元"
                                          << "号码 2 个，费用 0.60 元，发送后余额 99.40 元"
                                          << "99.4";
  }
  void costBeforeSubmitting() {
    QFETCH(bool, isFax);
    QFETCH(QString, listed);
    QFETCH(QString, charged);
    QFETCH(QString, balance);
    SkinPane* pane = isFax ? static_cast<SkinPane*>(fax) : mms;
    CostBox* box = isFax ? fax->costBox : mms->costBox;
    QPushButton* submit = isFax ? fax->LbSpeedButton3 : mms->LbSpeedButton3;
    const QString operation = isFax ? QStringLiteral("SendFax") : QStringLiteral("SendMMS");
    show(pane);
    QCOMPARE(box->costLine->text(), QStringLiteral("号码 0 个，费用 0.00 元，发送后余额 100.00 元"));
    if (isFax) {
      fax->faxno->setPlainText(QStringLiteral("02088889999\n01066667777\n02155556666"));
      install->writeFile(QStringLiteral("d.pdf"), "%PDF-1.4");
      dialogs->queueFile(install->file(QStringLiteral("d.pdf")));
      fax->btaddfile->click();
    } else {
      mms->mob->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003"));
      mms->mmstitle->setText(QStringLiteral("通知"));
      mms->RadioButton2->click();
      mms->mmstxt->setPlainText(QStringLiteral("您好"));
    }
    QCOMPARE(box->costLine->text(), listed);
    QVERIFY(box->costLine->isVisible());
    QVERIFY(box->confirmRow->isVisible());
    shoot(pane, isFax ? QStringLiteral("fax-task-page-cost") : QStringLiteral("mms-task-page-cost"));

    const QString optedOut = isFax ? QStringLiteral("01066667777") : QStringLiteral("13800000002");
    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("demo"), {optedOut}), 1);
    CostBox* elsewhere = ctx->form3->costBox;
    // On by default from 100 元; a threshold set on one pane holds on the others.
    QVERIFY(elsewhere->confirmCost->isChecked());
    QCOMPARE(elsewhere->confirmLimit->text(), QStringLiteral("100"));
    elsewhere->confirmLimit->setText(isFax ? QStringLiteral("0.6") : QStringLiteral("0.5"));
    Q_EMIT elsewhere->confirmLimit->editingFinished();
    QVERIFY(box->confirmCost->isChecked());
    QCOMPARE(box->confirmLimit->text(), elsewhere->confirmLimit->text());
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    submit->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("发送前确认"));
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("本次发送：%1。\n确认发送吗？").arg(charged));
    QCOMPARE(box->costLine->text(), charged);
    QVERIFY(submit->isEnabled());
    QCOMPARE(callsTo(service, operation), 0);

    dialogs->clear();
    submit->click();
    QTRY_VERIFY(submit->isEnabled());
    QCOMPARE(callsTo(service, operation), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("发送前确认"));
    QCOMPARE(ctx->session.money, balance);
  }

  void faxPagesAndEntry() {
    show(fax);
    QCOMPARE(fax->ppc->currentWidget(), fax->tt1);
    QVERIFY(fax->topBar->isVisible());
    QCOMPARE(fax->men->maxLength(), 10);
    QCOMPARE(fax->inmob->maxLength(), 17);
    // The entry: 10 characters or more with the leading 0; Enter in the document box too.
    const struct {
      const char* entry;
      bool taken;
    } entries[] = {{"13800000001", false}, {"020888899", false}, {"0208888999", true}, {"02088889999,12", true}};
    for (const auto& e : entries) {
      dialogs->clear();
      fax->inmob->setText(QString::fromLatin1(e.entry));
      QTest::keyClick(fax->inmob, Qt::Key_Return);
      QCOMPARE(dialogs->texts(), e.taken ? QStringList() : QStringList{QStringLiteral("号码格式有误！")});
    }
    fax->inmob->setText(QStringLiteral("01066667777"));
    QTest::keyClick(fax->select_faxfile, Qt::Key_Return);
    QCOMPARE(fax->faxno->toPlainText(), QStringLiteral("0208888999\n02088889999,12\n01066667777"));
    QCOMPARE(fax->hm->text(), QStringLiteral("3"));
    QCOMPARE(fax->Edit4->text(), QStringLiteral("0.9"));
    // Typing into the list takes digits and ",".
    fax->faxno->clear();
    QTest::keyClicks(fax->faxno, QStringLiteral("0a2,1"));
    QCOMPARE(fax->faxno->toPlainText(), QStringLiteral("02,1"));
    shoot(fax, QStringLiteral("fax-task-page"));
    fax->tv1->setCurrentItem(fax->tv1->topLevelItem(0)->child(1));
    QCOMPARE(fax->ppc->currentWidget(), fax->tt2);
    QVERIFY(!fax->topBar->isVisible());
    shoot(fax, QStringLiteral("fax-records-page-empty"));
    fax->tv1->setCurrentItem(fax->tv1->topLevelItem(0)->child(2));
    QCOMPARE(fax->ppc->currentWidget(), fax->tt3);
    QVERIFY(!fax->topBar->isVisible());
    shoot(fax, QStringLiteral("fax-receive-page"));
  }

  void faxNumberFile() {
    show(fax);
    fax->faxno->setPlainText(QStringLiteral("02088889999\n01066667777,12"));
    // Cancelled: nothing written, nothing shown.
    dialogs->queueFile(QString());
    fax->numbers->LbSpeedButton8->click();
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QVERIFY(dialogs->fileAsks[0].dir.endsWith(QStringLiteral("/待发传真号码") +
                                              clock->now().toString(QStringLiteral("yyyy-MM-dd HHmmss")) + ".TXT"));
    QVERIFY(dialogs->shown.isEmpty());
    const QString path = install->file(QStringLiteral("numbers.txt"));
    dialogs->queueFile(path);
    fax->numbers->LbSpeedButton8->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("已成功保存至：") + path});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("02088889999\r\n01066667777,12\r\n"));
  }

  void faxTaskAndLog() {
    show(fax);
    const QString list = QStringLiteral("02088889999,123\n01066667777\n02155556666\n07551234567");
    fax->faxno->setPlainText(list);
    QCOMPARE(fax->Edit4->text(), QStringLiteral("1.2"));
    fax->men->setText(QStringLiteral(" 张经理 "));
    fax->subjects->setText(QStringLiteral(" 报价 "));
    const QByteArray document = pictureBytes(250000);
    install->writeFile(QStringLiteral("报价单.pdf"), document);
    dialogs->queueFile(install->file(QStringLiteral("报价单.pdf")));
    fax->btaddfile->click();
    QCOMPARE(fax->filename->text(), QStringLiteral("报价单.pdf"));
    ctx->session.uid = QStringLiteral("demo ");
    ctx->session.money = QStringLiteral("1.2");
    fax->LbSpeedButton3->click();
    QTRY_COMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->texts()[0], QStringLiteral("点[确定]开始发送。发送过程中请勿退出。"));
    QCOMPARE(dialogs->shown[0].caption, Dialogs::programTitle());
    QCOMPARE(dialogs->texts()[1], QStringLiteral("传真发送成功！详细请查看 [传真记录]"));
    const QMap<QString, QString> sent = lastCall(service, QStringLiteral("SendFax"));
    QCOMPARE(sent.value("uid"), QStringLiteral("demo "));
    QCOMPARE(sent.value("faxno"), QStringLiteral("02088889999,123,01066667777,02155556666,07551234567"));
    QCOMPARE(sent.value("men"), QStringLiteral(" 张经理 "));
    QCOMPARE(sent.value("title"), QStringLiteral(" 报价 "));
    QCOMPARE(sent.value("FileName"), QStringLiteral("报价单.pdf"));
    QCOMPARE(QByteArray::fromBase64(sent.value("Bytes").toLatin1()), document);
    QCOMPARE(ctx->session.money, QStringLiteral("0"));
    QCOMPARE(fax->hm->text(), QStringLiteral("0"));
    const QList<QVariantList> stored =
        rows(QStringLiteral("SELECT snum, fcount, faxno, linkman, subject, faxfile, tag FROM Faxlist"));
    QCOMPARE(stored.size(), 1);
    const QString snum = stored[0][0].toString();
    QCOMPARE(stored[0].mid(1), (QVariantList{4, QStringLiteral("02088889999,123,01066667777,02155556666,0755"),
                                             "张经理", "报价", "报价单.pdf", "成功"}));

    // Another task's record and a voice record never show in this task's log.
    Database& db = Database::conn1();
    QVERIFY(db.exec(QStringLiteral(
                        "INSERT INTO faxlog (snum, faxno, flong, tmoney, tag) VALUES ('1', 'other', '1', 0, 'x')"))
                .ok);
    QVERIFY(db.exec(QStringLiteral("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, 'voice', '1', 0, 'x')"),
                    {snum})
                .ok);
    fax->tv1->setCurrentItem(fax->tv1->topLevelItem(0)->child(1));
    QCOMPARE(fax->records->rowCount(), 1);
    shoot(fax, QStringLiteral("fax-records-page"));
    QTest::mouseClick(fax->DBGrid1->viewport(), Qt::LeftButton, {},
                      fax->DBGrid1->visualRect(fax->records->index(0, 0)).center());
    TFAX_log* log = ctx->FAX_log;
    QVERIFY(log->isVisible());
    QVERIFY(log->isModal());
    QCOMPARE(log->windowTitle(), QStringLiteral("发送进度/状态"));
    QCOMPARE(log->snum_s->text(), snum);
    QCOMPARE(log->allhm->text(), QStringLiteral("4"));
    QTRY_VERIFY_WITH_TIMEOUT(
        (log->addmob->isEnabled() && (log->addmob->click(), false)) || log->hm->text() == QLatin1String("4"), 20000);
    QTRY_VERIFY(log->addmob->isEnabled());
    QStringList numbers;
    for (int r = 0; r < log->model()->rowCount(); ++r) numbers << log->model()->value(r, "faxno").toString();
    numbers.sort();
    QCOMPARE(numbers, (QStringList{"01066667777", "02088889999,123", "02155556666", "07551234567"}));
    shoot(log, QStringLiteral("fax-log"));
    log->btsch->click();
    QVERIFY(!log->Timer1->isActive());
  }

  void faxRefusedByService() {
    show(fax);
    fax->faxno->setPlainText(QStringLiteral("02088889999"));
    install->writeFile(QStringLiteral("d.pdf"), "%PDF-1.4");
    dialogs->queueFile(install->file(QStringLiteral("d.pdf")));
    fax->btaddfile->click();
    const struct {
      const char* reply;  // empty: the connection closes
      QString message;
    } cases[] = {{"-04", QString()}, {"-09", QStringLiteral("系统维护中..请稍候再试！ -9")}};
    for (const auto& c : cases) {
      QTRY_VERIFY(fax->LbSpeedButton3->isEnabled());
      dialogs->clear();
      if (*c.reply)
        QVERIFY(service.replyNext(kSoap, soapReply(QStringLiteral("SendFax"), QString::fromLatin1(c.reply))));
      else
        QVERIFY(service.failNext(QStringLiteral("close"), 1, 0, kSoap));
      fax->LbSpeedButton3->click();
      QTRY_VERIFY(fax->LbSpeedButton3->isEnabled());
      QStringList expected{FaxTask::kConfirm};
      if (!c.message.isEmpty()) expected << c.message;
      QCOMPARE(dialogs->texts(), expected);
    }
    QVERIFY(rows(QStringLiteral("SELECT * FROM Faxlist")).isEmpty());
    QCOMPARE(ctx->session.money, QStringLiteral("100"));
    QCOMPARE(fax->hm->text(), QStringLiteral("1"));
    // No reply after the request went out: unknown, logged, the numbers leave the box.
    dialogs->clear();
    QVERIFY(service.failNext(QStringLiteral("close"), 1, 0, kSoap));
    fax->LbSpeedButton3->click();
    QTRY_VERIFY(fax->LbSpeedButton3->isEnabled());
    QCOMPARE(dialogs->texts().size(), 2);
    QVERIFY2(dialogs->texts().value(1).startsWith(QStringLiteral("结果未知")), qPrintable(dialogs->texts().value(1)));
    QCOMPARE(rows(QStringLiteral("SELECT tag FROM Faxlist")), (QList<QVariantList>{{QStringLiteral("未知")}}));
    QCOMPARE(ctx->session.money, QStringLiteral("100"));
    QCOMPARE(fax->hm->text(), QStringLiteral("0"));
  }
};

QTEST_MAIN(TstMmsFaxPanes)
#include "tst_mmsfax_panes.moc"
