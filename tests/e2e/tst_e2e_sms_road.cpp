// The road of one SMS task through the real windows, against the stand-in service on a
// loopback port: the login window logs in to the demo account, the main window brings up
// the send pane, a long Chinese text goes to 12001 numbers (three gateway batches), the
// balance falls in the service and in the account box alike, and the sent log shows and
// exports the three batches. Renders the panes to PNG files (E2E_SHOTS_DIR, else
// /tmp/e2e-shots) for a look at them.
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "platform/Launcher.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/MessageText.h"
#include "sms/Unit3.h"
#include "sms/Unit8.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");
const QString kUpdateFile = QStringLiteral("/download/vesko.txt");
constexpr int kNumbers = 12001;
constexpr qint64 kFirstNumber = 13800000000;

int requestsTo(const QList<RecordedRequest>& requests, const QString& method, const QString& path) {
  int n = 0;
  for (const RecordedRequest& r : requests)
    if (r.method == method && r.path.compare(path, Qt::CaseInsensitive) == 0) ++n;
  return n;
}

// The numbers of batch `b` (from 1) as the task joins them.
QString batchNumbers(int b) {
  QStringList out;
  const int first = (b - 1) * 5000;
  const int end = qMin(b * 5000, kNumbers);
  for (int i = first; i < end; ++i) out << QString::number(kFirstNumber + i);
  return out.join(u',');
}

qint64 cents(double yuan) {
  return qRound64(yuan * 100);
}

}  // namespace

class TstE2eSmsRoad : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;
  QTemporaryDir work;

  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("e2e-shots"), name).isEmpty());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(work.isValid());
    QVERIFY(service.start());
    // The demo account with enough money for 12001 long messages (it starts at 100.00).
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 2000}}));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
  }

  void cleanupTestCase() {
    // No task may outlive the installation it writes to.
    if (ctx) QTRY_VERIFY_WITH_TIMEOUT(ctx->form3->btsend->isEnabled(), 120000);
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void loginAndSendOneTask() {
    // --- The login window, as the program shows it --------------------------------------
    TForm1* login = ctx->form1;
    login->show();
    QVERIFY(QTest::qWaitForWindowExposed(login));
    QVERIFY(!ctx->form2->isVisible());
    auto* uidBox = login->findChild<QLineEdit*>(QStringLiteral("uid"));
    auto* pwdBox = login->findChild<QLineEdit*>(QStringLiteral("pwd"));
    auto* loginButton = login->findChild<QPushButton*>(QStringLiteral("LbSpeedButton2"));
    QVERIFY(uidBox && pwdBox && loginButton);
    QTest::keyClicks(uidBox, QStringLiteral("demo"));
    QTest::keyClicks(pwdBox, QStringLiteral("demo2026"));
    QTest::mouseClick(loginButton, Qt::LeftButton);

    // --- The main window with the send pane --------------------------------------------
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(!login->isVisible());
    QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join(u'|')));
    const Session& s = ctx->session;
    QCOMPARE(s.uid, QStringLiteral("demo"));
    QCOMPARE(s.money, QStringLiteral("2000.00"));
    QCOMPARE(s.dj, QStringLiteral("0.08"));
    QCOMPARE(s.maxsmstxt, QStringLiteral("70"));
    QCOMPARE(s.vdj, QStringLiteral("0.15"));
    QCOMPARE(s.fdj, QStringLiteral("0.2"));
    QCOMPARE(s.cdj, QStringLiteral("0.25"));
    QVERIFY(s.timedsms);
    QCOMPARE(s.service_url, service.soapUrl());

    TForm3* pane = ctx->form3;
    QTRY_VERIFY(pane->isVisible());
    QCOMPARE(pane->parentWidget(), ctx->form2->Panel1);
    QCOMPARE(pane->uid->text(), QStringLiteral("demo"));
    QCOMPARE(pane->money->text(), QStringLiteral("2,000.00"));
    QCOMPARE(pane->dj->text(), QStringLiteral("0.08"));
    QCOMPARE(pane->cdj->text(), QStringLiteral("0.25"));
    QCOMPARE(pane->vdj->text(), QStringLiteral("0.15"));
    QCOMPARE(pane->fdj->text(), QStringLiteral("0.2"));
    QVERIFY(pane->scheduleRow->isVisible());
    // The news box asked the service when the pane came up.
    QTRY_VERIFY(!pane->info->toPlainText().isEmpty());
    // The update check ran through its pause at once and found the version current.
    QTRY_COMPARE(requestsTo(service.requests(), QStringLiteral("GET"), kUpdateFile), 1);
    QVERIFY(clock->sleeps().contains(5000));
    QVERIFY(launcher->starts().isEmpty());

    // --- Text and numbers ---------------------------------------------------------------
    // 80 characters with a blank: over the 70 of one message, two parts of 67.
    const QString text = QStringLiteral(
        "尊敬的客户您好 本店年终大促今日开始，全场商品八折起，会员再享积分双倍，"
        "详情请到店咨询或致电客服热线，感谢您一直以来的支持与厚爱，祝您生活愉快，"
        "万事如意，再见！");
    QCOMPARE(text.size(), 80);
    pane->txt->setFocus();
    // Chinese comes from the input method, one committed character at a time. Every edit
    // trims the text at both ends, so a blank typed at the end would go at once: it is
    // typed into its place afterwards, as a key of its own.
    const int blank = int(text.indexOf(u' '));
    const QString typed = QString(text).remove(u' ');
    for (const QChar c : typed) {
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QApplication::sendEvent(pane->txt, &commit);
    }
    QTextCursor caret = pane->txt->textCursor();
    caret.setPosition(blank);
    pane->txt->setTextCursor(caret);
    QTest::keyClick(pane->txt, Qt::Key_Space);
    QCOMPARE(pane->txt->toPlainText(), text);
    QCOMPARE(pane->zf->text(), QStringLiteral("80"));
    QCOMPARE(pane->maxsmstxt->text(), QStringLiteral("67"));
    // With a limit of 70 the billing note keeps its initial text.
    QCOMPARE(pane->Label15->text(), MessageText::initialNote());
    QCOMPARE(pane->sendno->text(), QStringLiteral("2"));

    QStringList numbers;
    for (int i = 0; i < kNumbers; ++i) numbers << QString::number(kFirstNumber + i);
    pane->appendNumbers(numbers);
    QTRY_COMPARE(pane->numbers->count(), qint64(kNumbers));
    QCOMPARE(pane->hm->text(), QString::number(kNumbers));

    // --- Send ---------------------------------------------------------------------------
    service.clearRequests();
    dialogs->clear();
    const QList<int> sleepsBefore = clock->sleeps();
    dialogs->queueAnswer(Dialogs::Answer::Ok);
    QVERIFY(pane->btsend->isEnabled());
    QTest::mouseClick(pane->btsend, Qt::LeftButton);
    // The long-message question, answered Ok, once the replies were fetched (after a login
    // every send fetches them first, so that fresh opt-outs apply).
    // Then the cost question: 1920.16 元 is past the 100 元 from which it is asked by default.
    QTRY_COMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("长短信提醒"));
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("短信内容超过 70 个字符，将按 12001 x 2 =24002条发送和计费。  确认继续发送吗？"));
    QCOMPARE(dialogs->shown[1].caption, QStringLiteral("发送前确认"));
    QVERIFY(!pane->btsend->isEnabled());
    QVERIFY(pane->Panel2->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(pane->btsend->isEnabled(), 120000);
    const QStringList lines = pane->sendlog->toPlainText().split(u'\n');
    const QStringList expectedLines{
        QStringLiteral("正在初始化.."),
        QStringLiteral("正在发送...请勿退出软件..."),
        QStringLiteral("  由于本次任务号码较多，请耐心等候。请勿中途退出。"),
        QStringLiteral("第[ 1 ]次..[ 10000 ]条。提交成功!"),
        QStringLiteral("第[ 2 ]次..[ 10000 ]条。提交成功!"),
        QStringLiteral("第[ 3 ]次..[ 4002 ]条。提交成功!"),
        QStringLiteral("成功发送 [24002] 条  消费 [1,920.16] 元。"),
        QStringLiteral("任务完成。"),
    };
    QCOMPARE(lines, expectedLines);
    QVERIFY(pane->Panel2->isVisible());
    QVERIFY(pane->LbSpeedButton4->isEnabled());
    QVERIFY2(dialogs->shown.size() == 2, qPrintable(dialogs->texts().join(u'|')));
    // One pause after each batch, none of them waited for.
    QCOMPARE(clock->sleeps().mid(sleepsBefore.size()), (QList<int>{1000, 1000, 1000}));

    // Three gateway posts, one per batch, holding the batch's numbers.
    const QList<RecordedRequest> requests = service.requests();
    QCOMPARE(requestsTo(requests, QStringLiteral("POST"), kGateway), 3);
    int b = 0;
    for (const RecordedRequest& r : requests) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      ++b;
      // The form encoder writes "," as %2C.
      const QByteArray to = QByteArray("&to=") + batchNumbers(b).toLatin1().replace(",", "%2C") + "&";
      QVERIFY2(r.body.contains(to), qPrintable(QStringLiteral("batch %1").arg(b)));
    }

    // The service billed what the pane shows; the account box fell by the same.
    const QJsonObject account = service.account(QStringLiteral("demo"));
    QCOMPARE(cents(account.value("balance").toDouble()), cents(2000.00 - 1920.16));
    QCOMPARE(account.value("sms_count").toInt(), kNumbers);
    QCOMPARE(s.money, QStringLiteral("79.84"));
    QCOMPARE(pane->money->text(), QStringLiteral("79.84"));
    QCOMPARE(cents(s.money.toDouble()), cents(account.value("balance").toDouble()));
    // The service read the text as typed (GBK on the wire) and stored two parts for each number.
    QByteArray stored;
    QCOMPARE(service.admin("GET", QStringLiteral("/_admin/sms/demo"), {}, &stored), 200);
    const QJsonArray sms = QJsonDocument::fromJson(stored).array();
    QCOMPARE(sms.size(), kNumbers);
    QSet<QString> received;
    for (const QJsonValue& v : sms) {
      const QJsonObject o = v.toObject();
      QCOMPARE(o.value("content").toString(), text);
      QCOMPARE(o.value("segments").toInt(), 2);
      received.insert(o.value("mobno").toString());
    }
    QCOMPARE(received.size(), kNumbers);
    QVERIFY(received.contains(QString::number(kFirstNumber)));
    QVERIFY(received.contains(QString::number(kFirstNumber + kNumbers - 1)));

    // The numbers box is empty; the text stays for the next task.
    QTRY_COMPARE(pane->numbers->count(), qint64(0));
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
    QVERIFY(pane->mob->toPlainText().isEmpty());
    QCOMPARE(pane->txt->toPlainText(), text);

    // Three rows in the local log, one per batch.
    const Database::Result rows =
        Database::conn1().exec(QStringLiteral("SELECT uid, num, tag, msg, mobno FROM send ORDER BY rowid"), {});
    QVERIFY2(rows.ok, qPrintable(rows.error));
    QCOMPARE(rows.rows.size(), 3);
    const int counts[] = {5000, 5000, 2001};
    for (int i = 0; i < 3; ++i) {
      const QVariantList& row = rows.rows[i];
      QCOMPARE(row[0].toString(), QStringLiteral("demo"));
      QCOMPARE(row[1].toInt(), counts[i]);
      QVERIFY2(row[2].toString().startsWith(QStringLiteral("成功")), qPrintable(row[2].toString()));
      QCOMPARE(row[3].toString(), text);
      QCOMPARE(row[4].toString(), batchNumbers(i + 1));
    }

    shoot(pane, QStringLiteral("sms-pane-after-send"));
    shoot(ctx->form2, QStringLiteral("main-window-after-send"));
  }

  void sentLogShowsAndExportsTheTask() {
    TForm2* main = ctx->form2;
    TForm8* log = ctx->form8;
    QVERIFY(main->isVisible());
    QVERIFY(!log->isVisible());
    QTest::mouseClick(main->Image27, Qt::LeftButton);
    QTRY_VERIFY(log->isVisible());
    QCOMPARE(log->parentWidget(), main->Panel1);
    QCOMPARE(main->markerX(), main->Image27->x());
    QVERIFY(log->loaded());

    // Newest first: the last batch on top.
    QueryModel* model = log->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->totalRows(), qint64(3));
    const int counts[] = {2001, 5000, 5000};
    int state = -1;  // the 状态 column, which shows the row's tag first
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("状态")) state = c;
    QVERIFY(state >= 0);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(model->value(i, QStringLiteral("num")).toInt(), counts[i]);
      QVERIFY(model->data(model->index(i, state)).toString().startsWith(QStringLiteral("成功")));
    }
    QVERIFY(model->keyAt(0) > model->keyAt(1));
    QVERIFY(model->keyAt(1) > model->keyAt(2));
    QCOMPARE(log->allmobno->text(), QStringLiteral("3"));
    // The current row's numbers below the grid: the last batch, one a line or as stored.
    QString shown = log->mobno->toPlainText();
    shown.replace(u'\n', u',');
    QCOMPARE(shown, batchNumbers(3));

    shoot(log, QStringLiteral("sent-log"));

    // The list to a workbook, read back.
    const QString path = work.filePath(QStringLiteral("sent.xlsx"));
    dialogs->clear();
    dialogs->queueFile(path);
    QTest::mouseClick(log->btexcel, Qt::LeftButton);
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QVERIFY(dialogs->fileAsks[0].save);
    // two batches of 5000 numbers do not fit a worksheet cell: the message says they were cut
    QCOMPARE(dialogs->texts().size(), 1);
    QVERIFY(dialogs->texts()[0].startsWith(SheetMessages::kExportDone));
    QVERIFY(dialogs->texts()[0].contains(QStringLiteral("有 2 个单元格")));
    QVERIFY(QFileInfo::exists(path));

    QList<QStringList> sheet;
    QString error;
    QVERIFY2(ReadSheetRows(
                 path, 1, 4,
                 [&sheet](int, const QStringList& cells) {
                   sheet << cells;
                   return true;
                 },
                 &error),
             qPrintable(error));
    QCOMPARE(sheet.size(), 4);
    QCOMPARE(sheet[0], (QStringList{QStringLiteral("手机号码"), QStringLiteral("状态"), QStringLiteral("发送时间"),
                                    QStringLiteral("短信内容")}));
    const Database::Result rows =
        Database::conn1().exec(QStringLiteral("SELECT mobno, tag, intime, msg FROM send ORDER BY rowid DESC"), {});
    QVERIFY2(rows.ok, qPrintable(rows.error));
    QCOMPARE(rows.rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
      const QStringList& cells = sheet[i + 1];
      const QVariantList& row = rows.rows[i];
      const QString numbers = row[0].toString();
      // A worksheet cell holds at most 32767 characters: a batch of 5000 numbers
      // (59999 characters) is written cut to that.
      if (numbers.size() <= kSheetMaxCellChars)
        QCOMPARE(cells[0], numbers);
      else
        QCOMPARE(cells[0], numbers.left(kSheetMaxCellChars));
      QCOMPARE(cells[1], row[1].toString());
      QCOMPARE(cells[2], sheetCellText(row[2]));
      QCOMPARE(cells[3], row[3].toString());
    }
    QCOMPARE(sheet[1][0], batchNumbers(3));
  }
};

QTEST_MAIN(TstE2eSmsRoad)
#include "tst_e2e_sms_road.moc"
