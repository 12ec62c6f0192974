// The voice pane and its progress window in the real program windows against the stand-in
// service: pages and modes, the text and number rules, the submit's checks in order, a
// text-to-speech and a WAV task read back at the service, the charge and the row written,
// the records page opening the progress window, its polling and its end on close, and a
// callback call with its checks, keypad and countdown. Renders every page to PNG files
// (VESKO_SHOTS_DIR, else a temporary folder).
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/SheetReader.h"
#include "media/Unit12.h"
#include "media/Unit13.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// The SOAP endpoint's path. lastSendVoice and requestsTo match it case-insensitively, and tests
// pass it to failNext so that only a SOAP call is disturbed.
const QString kSoap = QStringLiteral("/Service.asmx");

// The parameters of the last SendVoice the service received, as it decodes them.
QMap<QString, QString> lastSendVoice(StandinFixture& service) {
  // Stays empty when the service saw no SendVoice, which optedOutNumbersStayOut and
  // costBeforeSubmitting read as "nothing was sent".
  QMap<QString, QString> out;
  for (const RecordedRequest& r : service.requests()) {
    // Only posts to the SOAP path whose soapaction header names SendVoice count; other paths and
    // other actions are skipped.
    if (r.path.compare(kSoap, Qt::CaseInsensitive) != 0 || !r.headers.value("soapaction").contains("SendVoice"))
      continue;
    // Cleared for each matching request, so the map ends up with the parameters of the last one
    // only.
    out.clear();
    QXmlStreamReader xml(r.body);
    // Depth 1 is the envelope, 2 its body, 3 the SendVoice element and 4 its parameters, so only
    // the parameter elements are read, as name and text.
    int depth = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        ++depth;
        // readElementText moves past the element's end tag, so the end branch never sees it and
        // depth is lowered here instead. Without that, every later parameter would sit one level
        // too deep and be lost.
        if (depth == 4) out.insert(xml.name().toString(), xml.readElementText()), --depth;
      } else if (xml.isEndElement()) {
        --depth;
      }
    }
  }
  // Parameters sent empty come back as empty strings, which is how FileBytes and str_time are
  // checked for a text task.
  return out;
}

// Every recorded request to one path, in the order received. It is used both to count calls and to
// show that none was made.
QList<RecordedRequest> requestsTo(StandinFixture& service, const QString& path) {
  QList<RecordedRequest> out;
  for (const RecordedRequest& r : service.requests())
    if (r.path.compare(path, Qt::CaseInsensitive) == 0) out << r;
  return out;
}

// A tiny but real WAV file: 8 kHz mono 8-bit, a tenth of a second.
QByteArray wavBytes() {
  // 800 samples of 0x80, the midpoint of unsigned 8-bit PCM, so the clip is silent; 8000 samples a
  // second for 0.1 s gives 800.
  const QByteArray samples(800, char(0x80));
  QByteArray out("RIFF");
  // Appends a value as four little-endian bytes, the byte order RIFF uses; le16 does the same with
  // two bytes.
  auto le32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
  };
  auto le16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for
  // the data header, plus the samples, so 36 + 800 = 836.
  le32(36 + samples.size());
  out.append("WAVEfmt ");
  // A 16-byte fmt chunk: format 1 (PCM), 1 channel, 8000 samples a second, 8000 bytes a second
  // (one byte per sample), a block of 1 byte, 8 bits per sample.
  le32(16);
  le16(1);
  le16(1);
  le32(8000);
  le32(8000);
  le16(1);
  le16(8);
  out.append("data");
  // The data chunk's length, then the samples. wavTask compares the decoded upload with a second
  // call of this function, so the output must be the same on every call.
  le32(samples.size());
  return out + samples;
}

}  // namespace

// Account, install, dialogs, clock and program context are rebuilt by init for every test and torn
// down by cleanup; only the service fixture lives for the whole run.
class TstVoicePane : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  // Set to the real time at init, so the records page's default range of a week back to today
  // takes in rows just written.
  std::unique_ptr<FakeClock> clock;
  // Owns the program's windows; pane points into it and is set back to null when the context is
  // reset in cleanup.
  std::unique_ptr<AppContext> ctx;
  TForm12* pane = nullptr;

  // Fills the session as after a login: the account held by the service fixture, the balance as
  // text and 0.15 as the voice price every charge below is figured from. notifyChanged lets the
  // panes read the new values, as the cost line does.
  void logIn(const QString& money = QStringLiteral("100")) {
    Session& s = ctx->session;
    s.uid = QStringLiteral("demo");
    s.pwd = QStringLiteral("demo2026");
    s.money = money;
    s.vdj = QStringLiteral("0.15");
    s.service_url = service.soapUrl();
    s.notifyChanged();
  }
  void showPane() {
    pane->resize(800, 468);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
  }
  // Pages are children of the tree's first top-level item: 0 the task page, 1 the call page and 2
  // the records page, as pagesAndModes checks.
  void selectPage(int page) { pane->tv1->setCurrentItem(pane->tv1->topLevelItem(0)->child(page)); }
  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("voice-shots"), name).isEmpty());
  }
  // A real mouse click, so a submit button disabled during a send takes no second click.
  void submit() { QTest::mouseClick(pane->LbSpeedButton2, Qt::LeftButton); }
  // Rows in vid order, with the six columns the tests compare: task number, mode, count, numbers,
  // text and file.
  QList<QVariantList> vlist() {
    return Database::conn1()
        .exec(QStringLiteral("SELECT snum, mode, fcount, vno, vtxt, vfile FROM vlist ORDER BY vid"))
        .rows;
  }

 private Q_SLOTS:
  // The service fixture starts once for every test, with the demo flag and a progress setting of
  // 20 ms.
  void initTestCase() { QVERIFY(service.start({"--demo", "--progress-ms", "20"})); }

  void init() {
    // Created before every test with a balance of 100, the figure the charges below are taken from
    // (100 − 0.30 = 99.7).
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 100}}));
    // ServiceBaseUrl points the install at the fixture, so plain HTTP calls such as vlog.asp and
    // superphone.asp reach it as well as the SOAP endpoint set by logIn.
    install = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", service.baseUrl()}});
    dialogs = std::make_unique<FakeDialogs>();
    // The table dates its rows by the real clock; the pane's date range must see them.
    clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    ctx = std::make_unique<AppContext>();
    pane = ctx->form12;
    logIn();
    // Cleared after the setup calls, so requestsTo and lastSendVoice see only what the test itself
    // caused.
    service.clearRequests();
  }

  void cleanup() {
    // Waits for any send, call or refresh still running to finish before the context goes, since
    // those buttons stay disabled while a request is out.
    if (pane) QTRY_VERIFY(pane->LbSpeedButton2->isEnabled() && pane->btcall->isEnabled());
    if (ctx) QTRY_VERIFY(ctx->form13->addmob->isEnabled());
    // Torn down in the reverse of init's order, the context first, because its windows were built
    // after the clock, dialogs and install.
    ctx.reset();
    pane = nullptr;
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void pagesAndModes() {
    showPane();
    QCOMPARE(pane->ppc->currentWidget(), pane->tt1);
    QVERIFY(pane->v_txt->isEnabled());
    QVERIFY(!pane->fileRow->isVisible());
    shoot(pane, QStringLiteral("task-page"));
    // Both text buttons give mode 1; only the recording button gives 3, disables the text box and
    // shows the file row.
    pane->RadioButton2->click();
    QCOMPARE(pane->mode->text(), QStringLiteral("1"));
    pane->RadioButton3->click();
    QCOMPARE(pane->mode->text(), QStringLiteral("3"));
    QVERIFY(!pane->v_txt->isEnabled());
    QVERIFY(pane->fileRow->isVisible());
    shoot(pane, QStringLiteral("task-page-recording"));
    pane->RadioButton1->click();
    QCOMPARE(pane->mode->text(), QStringLiteral("1"));
    QVERIFY(pane->v_txt->isEnabled());
    QVERIFY(!pane->fileRow->isVisible());

    selectPage(1);
    QCOMPARE(pane->ppc->currentWidget(), pane->tt4);
    // The call page starts its caller box with the 0086 prefix.
    QCOMPARE(pane->from_tel->text(), QStringLiteral("0086"));
    shoot(pane, QStringLiteral("call-page"));
    selectPage(2);
    QCOMPARE(pane->ppc->currentWidget(), pane->tt2);
    // The records page defaults to the seven days up to the fake clock's today.
    QCOMPARE(pane->sdate->date(), clock->today().addDays(-7));
    QCOMPARE(pane->edate->date(), clock->today());
    shoot(pane, QStringLiteral("records-page"));
  }

  void textAndNumberEntry() {
    showPane();
    pane->v_txt->setFocus();
    // The text is committed through an input method event, as typing Chinese would be. Enter is
    // swallowed, so the text reads 您好ab and zf counts its 4 characters.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("您好"));
    QApplication::sendEvent(pane->v_txt, &typed);
    QTest::keyClick(pane->v_txt, Qt::Key_Return);
    QTest::keyClicks(pane->v_txt, QStringLiteral("ab"));
    QCOMPARE(pane->v_txt->toPlainText(), QStringLiteral("您好ab"));
    QCOMPARE(pane->zf->text(), QStringLiteral("4"));
    // Typing into the called numbers takes digits and Enter only.
    pane->v_no->setFocus();
    // Letters are dropped and Enter is kept: "138a0", Enter and "x" leave "1380\n", counted as one
    // number.
    QTest::keyClicks(pane->v_no, QStringLiteral("138a0"));
    QTest::keyClick(pane->v_no, Qt::Key_Return);
    QTest::keyClicks(pane->v_no, QStringLiteral("x"));
    QCOMPARE(pane->v_no->toPlainText(), QStringLiteral("1380\n"));
    QCOMPARE(pane->hm->text(), QStringLiteral("1"));
    // The entry field: 15 characters at most, the rule of the mobile entry.
    QCOMPARE(pane->inmob->maxLength(), 15);
    // Each entry is typed into inmob and Enter is pressed. Accepted entries are appended to v_no
    // as lines; refused ones show the format box and add nothing.
    pane->v_no->clear();
    const struct {
      const char* entry;
      bool taken;
    } entries[] = {{"2088889999", false}, {"0208888999", true}, {"138000000", false}, {"13800000001", true}};
    for (const auto& e : entries) {
      dialogs->clear();
      pane->inmob->setText(QString::fromLatin1(e.entry));
      QTest::keyClick(pane->inmob, Qt::Key_Return);
      QCOMPARE(dialogs->texts(), e.taken ? QStringList() : QStringList{QStringLiteral("号码格式有误！")});
    }
    // The two accepted entries are joined by a newline with none after the last, so hm is 2.
    QCOMPARE(pane->v_no->toPlainText(), QStringLiteral("0208888999\n13800000001"));
    QCOMPARE(pane->hm->text(), QStringLiteral("2"));
  }

  void submitChecks_data() {
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The rows follow the submit's checks in order: empty numbers are caught before a missing
    // file, and the text length is checked only when not recording.
    QTest::newRow("no numbers") << "" << true << ""
                                << "被叫号码不能为空！";
    QTest::newRow("recording without a file") << "13800000001" << true << ""
                                              << " 请选择录音文件，大小最好不要超过2M。格式是*.WAV ";
    QTest::newRow("4 bytes of text") << "13800000001" << false << "你好"
                                     << "语音文字不能少于5个字符 ";
  }
  void submitChecks() {
    QFETCH(QString, numbers);
    QFETCH(bool, recording);
    QFETCH(QString, text);
    QFETCH(QString, message);
    showPane();
    pane->v_no->setPlainText(numbers);
    pane->v_txt->setPlainText(text);
    (recording ? pane->RadioButton3 : pane->RadioButton1)->click();
    submit();
    QCOMPARE(dialogs->texts(), QStringList{message});
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    // Every refusal here leaves the submit enabled and sends no SOAP request.
    QVERIFY(pane->LbSpeedButton2->isEnabled());
    QVERIFY(requestsTo(service, kSoap).isEmpty());
  }

  void textTaskRefusedAndAccepted() {
    showPane();
    // A blank middle line counts and leaves an empty item between two commas.
    pane->v_no->setPlainText(QStringLiteral("13800000001\n\n13800000002"));
    // The blank middle line is counted, three in all.
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));
    pane->RadioButton2->click();
    // Leading and trailing spaces of the text and of v_svrno are trimmed before sending, as vtxt
    // and svrno show below.
    pane->v_txt->setPlainText(QStringLiteral("  您好，这是语音通知。 "));
    pane->v_svrno->setText(QStringLiteral(" 02088889999 "));
    // With a wrong password the service answers -03. The pane shows the code, charges nothing,
    // writes no vlist row and keeps the numbers (hm still 3).
    ctx->session.pwd = QStringLiteral("wrong");
    submit();
    QTRY_COMPARE(dialogs->texts(),
                 QStringList{QStringLiteral("任务发送失败！账号或密码错误！请重新登录！错误码：-03")});
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("发送提示"));
    QMap<QString, QString> sent = lastSendVoice(service);
    QCOMPARE(sent.value("vto"), QStringLiteral("13800000001,,13800000002"));
    QCOMPARE(sent.value("mode"), QStringLiteral("1"));
    QCOMPARE(sent.value("svrno"), QStringLiteral("02088889999"));
    QCOMPARE(ctx->session.money, QStringLiteral("100"));
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));
    QVERIFY(vlist().isEmpty());

    // Accepted: the window stays alive while the slow service answers.
    dialogs->clear();
    ctx->session.pwd = QStringLiteral("demo2026");
    pane->v_no->setPlainText(QStringLiteral("13800000001\n13800000002\n"));
    QCOMPARE(pane->hm->text(), QStringLiteral("2"));
    // failNext makes the next SOAP reply slow, so the disabled submit and the sending state can be
    // seen before the answer arrives.
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 600, kSoap));
    submit();
    QVERIFY(!pane->LbSpeedButton2->isEnabled());
    QCOMPARE(pane->sendState->text(), QStringLiteral("正在发送任务…"));
    shoot(pane, QStringLiteral("task-page-sending"));
    QTRY_VERIFY(pane->LbSpeedButton2->isEnabled());
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY(dialogs->texts()[0].startsWith(QStringLiteral("任务发送成功！任务号：")));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("语音任务"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    sent = lastSendVoice(service);
    QCOMPARE(sent.value("uid"), QStringLiteral("demo"));
    // The trailing newline becomes a trailing comma in vto, though hm and the stored count both
    // say 2.
    QCOMPARE(sent.value("vto"), QStringLiteral("13800000001,13800000002,"));
    QCOMPARE(sent.value("vtxt"), QStringLiteral("您好，这是语音通知。"));
    QCOMPARE(sent.value("FileBytes"), QString());
    QCOMPARE(sent.value("str_time"), QString());
    // The task number is whatever follows the fixed prefix of the success box, and it must match
    // the snum stored in vlist.
    const QString snum = dialogs->texts()[0].mid(QStringLiteral("任务发送成功！任务号：").size());
    // Two numbers at 0.15 each: 100 − 0.30 = 99.7, the balance kept as text without trailing
    // zeros.
    QCOMPARE(ctx->session.money, QStringLiteral("99.7"));
    QCOMPARE(vlist(), (QList<QVariantList>{{snum, "1", 2, "13800000001,13800000002,", "您好，这是语音通知。", ""}}));
    // A sent task empties the number box and hm drops to 0.
    QCOMPARE(pane->v_no->toPlainText(), QString());
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
  }

  // Numbers on the account's opt-out list never reach the service; a task left with
  // none is not sent.
  void optedOutNumbersStayOut() {
    showPane();
    // One number is put on the account's opt-out list; add returns 1 for the one added.
    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("demo"), {QStringLiteral("13800000002")}), 1);
    pane->RadioButton2->click();
    pane->v_txt->setPlainText(QStringLiteral("您好，这是语音通知。"));
    pane->v_no->setPlainText(QStringLiteral("13800000002"));
    submit();
    // With its only number opted out, the task falls into the empty-numbers check, whose box adds
    // the count excluded.
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("被叫号码不能为空！\n已排除退订号码 1 个。")});
    QVERIFY(lastSendVoice(service).isEmpty());

    dialogs->clear();
    pane->v_no->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003"));
    submit();
    QTRY_COMPARE(dialogs->shown.size(), 1);
    QVERIFY(dialogs->texts()[0].startsWith(QStringLiteral("任务发送成功！任务号：")));
    QVERIFY(dialogs->texts()[0].endsWith(QStringLiteral("\n已排除退订号码 1 个。")));
    // The excluded number leaves no empty item in vto, and the charge is for two numbers, giving
    // 99.7.
    QCOMPARE(lastSendVoice(service).value("vto"), QStringLiteral("13800000001,13800000003"));
    QCOMPARE(ctx->session.money, QStringLiteral("99.7"));
    QCOMPARE(vlist().size(), 1);
    QCOMPARE(vlist()[0][2].toInt(), 2);
    QCOMPARE(vlist()[0][3].toString(), QStringLiteral("13800000001,13800000003"));
  }

  // Beside the submit before anything is sent: the numbers, the cost at the voice price and
  // the balance left, following the list; from a set cost on, asked first with the figures
  // the task is charged (opted-out numbers left out), and the balance after is what remains.
  void costBeforeSubmitting() {
    showPane();
    Session& s = ctx->session;
    // These other prices leave the figures at the voice price: 3 × 0.15 = 0.45, and 100 − 0.45 =
    // 99.55.
    s.cdj = QStringLiteral("0.2");
    s.fdj = QStringLiteral("0.3");
    s.notifyChanged();
    QCOMPARE(pane->costBox->costLine->text(), QStringLiteral("号码 0 个，费用 0.00 元，发送后余额 100.00 元"));
    pane->v_no->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003"));
    QCOMPARE(pane->costBox->costLine->text(), QStringLiteral("号码 3 个，费用 0.45 元，发送后余额 99.55 元"));
    QVERIFY(pane->costBox->costLine->isVisible());
    QVERIFY(pane->costBox->confirmRow->isVisible());
    shoot(pane, QStringLiteral("task-page-cost"));

    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("demo"), {QStringLiteral("13800000002")}), 1);
    pane->v_txt->setPlainText(QStringLiteral("您好，这是语音通知。"));
    pane->costBox->confirmCost->setChecked(true);
    pane->costBox->confirmLimit->setText(QStringLiteral("0.3"));
    // setText does not emit editingFinished, so it is emitted by hand for the pane to take up the
    // 0.3 limit.
    Q_EMIT pane->costBox->confirmLimit->editingFinished();
    // After the opt-out, two numbers cost 0.30, which reaches the 0.3 limit, so the pane asks
    // first. The queued Cancel stops the send and leaves the submit enabled.
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    submit();
    const QString figures = QStringLiteral("号码 2 个，费用 0.30 元，发送后余额 99.70 元");
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("发送前确认"));
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("本次发送：%1。\n确认发送吗？").arg(figures));
    QCOMPARE(pane->costBox->costLine->text(), figures);
    QVERIFY(lastSendVoice(service).isEmpty());
    QVERIFY(pane->LbSpeedButton2->isEnabled());

    dialogs->clear();
    // Submitted again, the confirmation is shown a second time and the task goes out: two boxes,
    // the confirmation and then the success.
    submit();
    QTRY_COMPARE(dialogs->shown.size(), 2);
    QVERIFY(dialogs->texts()[1].startsWith(QStringLiteral("任务发送成功！任务号：")));
    QCOMPARE(ctx->session.money, QStringLiteral("99.7"));
  }

  void wavTask() {
    showPane();
    // The file is written into the install so the browse dialog can hand it back; the browse asks
    // in a folder named 声音文件.
    install->writeFile(QStringLiteral("hello.wav"), wavBytes());
    pane->RadioButton3->click();
    dialogs->queueFile(install->file(QStringLiteral("hello.wav")));
    pane->btbrowse->click();
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QVERIFY(dialogs->fileAsks[0].dir.endsWith(QStringLiteral("/声音文件")));
    QCOMPARE(pane->v_file->text(), install->file(QStringLiteral("hello.wav")));
    pane->btplay->click();  // no sound device here: silent, no box
    QVERIFY(dialogs->shown.isEmpty());
    pane->v_no->setPlainText(QStringLiteral("02088889999"));
    pane->v_txt->setPlainText(QStringLiteral("kept locally"));
    // In recording mode the typed text is not sent. vtxt goes out as NOTXT, while the local row
    // keeps the text and only the file's name.
    submit();
    QTRY_COMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->texts()[0], QStringLiteral("您选择的是自有录音文件上传方式，因为网速原因,请您耐心等候！"));
    QVERIFY(dialogs->texts()[1].startsWith(QStringLiteral("任务发送成功！")));
    const QMap<QString, QString> sent = lastSendVoice(service);
    QCOMPARE(sent.value("mode"), QStringLiteral("3"));
    QCOMPARE(sent.value("vtxt"), QStringLiteral("NOTXT"));
    // FileBytes carries the file in Base64; decoding it gives back exactly the bytes written.
    QCOMPARE(QByteArray::fromBase64(sent.value("FileBytes").toLatin1()), wavBytes());
    QCOMPARE(vlist().value(0).mid(1), (QVariantList{"3", 1, "02088889999", "kept locally", "hello.wav"}));
    // One number at 0.15: 100 − 0.15 = 99.85.
    QCOMPARE(ctx->session.money, QStringLiteral("99.85"));
  }

  void unreadableWavSendsNothing() {
    showPane();
    pane->RadioButton3->click();
    // gone.wav is never written, so the chosen file cannot be read at submit.
    dialogs->queueFile(install->file(QStringLiteral("gone.wav")));
    pane->btbrowse->click();
    pane->v_no->setPlainText(QStringLiteral("02088889999"));
    submit();
    // The second box names the unreadable file, and no SOAP request goes out.
    QCOMPARE(dialogs->shown.size(), 2);
    QVERIFY(dialogs->texts()[1].contains(QStringLiteral("gone.wav")));
    QVERIFY(requestsTo(service, kSoap).isEmpty());
  }

  void networkFailure() {
    showPane();
    pane->v_no->setPlainText(QStringLiteral("13800000001"));
    pane->v_txt->setPlainText(QStringLiteral("语音通知内容"));
    // No service at all: nothing reached it, the numbers stay for another try.
    const QString endpoint = ctx->session.service_url;
    // Nothing listens on port 1 of the loopback address, so the connection fails before the
    // service sees a request. The box's error code is empty, and no row is written.
    ctx->session.service_url = QStringLiteral("http://127.0.0.1:1/Service.asmx");
    submit();
    QTRY_COMPARE(dialogs->texts(), QStringList{QStringLiteral("未知错误！可能由网络引起，请咨询相关人员。错误码：")});
    QCOMPARE(pane->hm->text(), QStringLiteral("1"));
    QVERIFY(vlist().isEmpty());
    ctx->session.service_url = endpoint;
    // The request went out and the connection closed without a reply: the service may have
    // taken it. Logged "未知", the numbers leave the box for no silent retry.
    QTRY_VERIFY(pane->LbSpeedButton2->isEnabled());
    dialogs->clear();
    // This time the fixture closes the connection after taking the request. Unlike the refused
    // connection, the task is logged as one vlist row and the numbers are cleared.
    QVERIFY(service.failNext(QStringLiteral("close"), 1, 0, kSoap));
    submit();
    QTRY_COMPARE(dialogs->texts().size(), 1);
    QVERIFY2(dialogs->texts().value(0).startsWith(QStringLiteral("结果未知")), qPrintable(dialogs->texts().value(0)));
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
    QCOMPARE(vlist().size(), 1);
  }

  void recordsOpenTheProgressWindow() {
    showPane();
    pane->v_no->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003"));
    pane->v_txt->setPlainText(QStringLiteral("语音通知内容"));
    submit();
    QTRY_COMPARE(dialogs->shown.size(), 1);
    // The task number stored for the send ties the vlog row inserted below to this task.
    const QString snum = vlist().value(0).value(0).toString();
    // A row stored earlier for the task shows at once, before the first fetch.
    QVERIFY(Database::conn1()
                .exec(QStringLiteral("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?, 'old', '1', 0, 'x')"),
                      {snum})
                .ok);
    selectPage(2);
    QCOMPARE(pane->records->rowCount(), 1);
    QCOMPARE(pane->records->value(0, "fcount").toInt(), 3);
    // Clicking the task's row opens the progress window, modally, for that snum.
    QTest::mouseClick(pane->DBGrid1->viewport(), Qt::LeftButton, {},
                      pane->DBGrid1->visualRect(pane->records->index(0, 0)).center());
    TForm13* log = ctx->form13;
    QVERIFY(log->isVisible());
    QVERIFY(log->isModal());
    QCOMPARE(log->snum_s->text(), snum);
    QCOMPARE(log->allhm->text(), QStringLiteral("3"));
    // allhm shows the task's 3 numbers, and hm the one row already stored, the inserted 'old' row.
    QCOMPARE(log->hm->text(), QStringLiteral("1"));
    QVERIFY(log->Timer1->isActive());
    // The window polls every 8 seconds; the test clicks refresh whenever it is enabled instead of
    // waiting for the timer, until hm reaches 4.
    QCOMPARE(log->Timer1->interval(), 8000);
    // "刷新" until the service has handed out all three calls.
    QTRY_VERIFY_WITH_TIMEOUT(
        (log->addmob->isEnabled() && (log->addmob->click(), false)) || log->hm->text() == QLatin1String("4"), 20000);
    // Once hm reads 4 (the old row plus three calls), the last refresh may still be running, so
    // the button is awaited again.
    QTRY_VERIFY(log->addmob->isEnabled());
    // The inserted row is at index 3, after the three fetched calls.
    QCOMPARE(log->model()->value(3, "vno").toString(), QStringLiteral("old"));
    // The charge column reads as money; the stored value keeps the service's form.
    QCOMPARE(log->model()->value(3, "tmoney").toString(), QStringLiteral("0"));
    // Column 2 shows the stored 0 as money with two decimals, under the 消费 header.
    QCOMPARE(log->model()->index(3, 2).data().toString(), QStringLiteral("0.00"));
    QCOMPARE(log->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("消费"));
    const QList<RecordedRequest> polls = requestsTo(service, QStringLiteral("/voice_service/vlog.asp"));
    QVERIFY(!polls.isEmpty());
    // The o parameter is the fake clock's time, percent-encoded: 12:30:00 becomes 12%3A30%3A00,
    // and the space becomes %20.
    const QString o = clock->now().toString(QStringLiteral("yyyy-MM-dd'%20'HH'%3A'mm'%3A'ss"));
    QCOMPARE(polls.last().query, QStringLiteral("uid=demo&pwd=demo2026&snum=") + snum + QStringLiteral("&o=") + o);
    shoot(log, QStringLiteral("progress-window"));
    // Both exports: the records page and the window's list.
    const struct {
      QPushButton* button;
      QString file;
      QStringList titles;
      QStringList first;
    } exports[] = {
        {log->LbSpeedButton2,
         install->file("log.xlsx"),
         {"号码", "通话时长", "消费", "状态"},
         {"13800000003", "37", "0.15"}},
        {pane->btexcel,
         install->file("tasks.xlsx"),
         {"编号", "数量", "语音文件", "状态", "时间"},
         {snum, "3", "", "成功"}},
    };
    // Each export asks for a file, writes it and says so in an information box naming the file. It
    // is then read back: the header row must match, and the first data row is compared only on its
    // leading cells.
    for (const auto& e : exports) {
      dialogs->clear();
      dialogs->queueFile(e.file);
      e.button->click();
      QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导出成功!\n文件：") + e.file});
      QVERIFY(dialogs->shown.last().icon == Dialogs::Icon::Information);  // success is information
      QList<QStringList> rows;
      QVERIFY(ReadSheetRows(e.file, 1, int(e.titles.size()), [&rows](int, const QStringList& r) {
        rows << r;
        return true;
      }));
      QCOMPARE(rows.value(0), e.titles);
      QCOMPARE(rows.value(1).mid(0, e.first.size()), e.first);
    }
    // Closing stops the polling; the rows stay for the next opening.
    log->btsch->click();
    // Closing stops the timer. Reopening with openFor shows the stored rows at once (hm 4 without
    // a fetch), and an unknown task number shows none.
    QVERIFY(!log->isVisible());
    QVERIFY(!log->Timer1->isActive());
    log->openFor(snum, QStringLiteral("3"));
    QCOMPARE(log->hm->text(), QStringLiteral("4"));
    log->close();
    log->openFor(QStringLiteral("99999"), QStringLiteral("1"));
    QCOMPARE(log->hm->text(), QStringLiteral("0"));
    log->close();
  }

  void navigatorReachesThePane() {
    Navigator& nav = *ctx;
    // The newline is dropped from text set through the navigator, so zf counts 4 characters.
    nav.setMessageText(PaneId::Voice, QStringLiteral("常用\n短语"));
    QCOMPARE(nav.messageText(PaneId::Voice), QStringLiteral("常用短语"));
    QCOMPARE(pane->zf->text(), QStringLiteral("4"));
    nav.appendNumbers(PaneId::Voice, {QStringLiteral("13800000001"), QStringLiteral("13800000002")});
    QCOMPARE(nav.numbersText(PaneId::Voice), QStringLiteral("13800000001\n13800000002"));
    selectPage(2);
    // Sent while the records page shows, the pane switches back to the task page. The comma list
    // adds two lines to the two appended, so hm is 4.
    nav.sendNumbersTo(PaneId::Voice, QStringLiteral("13800000003,13800000004"));
    QCOMPARE(pane->ppc->currentWidget(), pane->tt1);
    QCOMPARE(pane->hm->text(), QStringLiteral("4"));
    // The SMS pane's list is another list.
    QCOMPARE(nav.numbersText(PaneId::Sms), QString());
  }

  void callbackCall() {
    showPane();
    selectPage(1);
    // Keypad: into from_tel until another box was entered.
    for (QPushButton* key : pane->keypad)
      if (key->text() == QLatin1String("1")) key->click();
    // Keys go into from_tel after its 0086 prefix until another box is clicked. Clicking to_tel
    // sets ttmc() to 2, and later keys land there.
    QCOMPARE(pane->from_tel->text(), QStringLiteral("00861"));
    QTest::mouseClick(pane->to_tel, Qt::LeftButton);
    QCOMPARE(pane->ttmc(), 2);
    for (QPushButton* key : pane->keypad)
      if (key->text() == QLatin1String("#")) key->click();
    QCOMPARE(pane->to_tel->text(), QStringLiteral("0086#"));
    // The defaults are refused.
    pane->from_tel->setText(QStringLiteral("0086"));
    // The bare 0086 prefix is refused, with the program title as caption.
    pane->btcall->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("号码有误！请查阅拔号规则。")});
    QCOMPARE(dialogs->shown[0].caption, Dialogs::programTitle());
    // A low balance is refused before the service is asked.
    dialogs->clear();
    pane->from_tel->setText(QStringLiteral("008613800000001"));
    pane->to_tel->setText(QStringLiteral(" 008613900000001 "));
    // 9.99 is below the 10 limit and is refused without a request to superphone.asp; 10 itself is
    // let through below.
    ctx->session.money = QStringLiteral("9.99");
    pane->btcall->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("抱歉！您的余额低于10元。不能使用通话功能！")});
    QVERIFY(requestsTo(service, QStringLiteral("/voice_service/superphone.asp")).isEmpty());
    // Placed.
    dialogs->clear();
    ctx->session.money = QStringLiteral("10");
    pane->btcall->click();
    QTRY_VERIFY(pane->Label11->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(pane->Timer11->isActive());
    const QList<RecordedRequest> calls = requestsTo(service, QStringLiteral("/voice_service/superphone.asp"));
    QCOMPARE(calls.size(), 1);
    // The query carries the account, the password and both numbers, with to_tel trimmed of its
    // spaces.
    QCOMPARE(calls[0].query, QStringLiteral("id=demo&pwd=demo2026&from_no=008613800000001&to_no=008613900000001"));
    const QList<QVariantList> rows = vlist();
    QCOMPARE(rows.size(), 1);
    // The call is logged as mode 5, count 1, number 无, with the called number in the text column
    // and no file. Nothing is charged, and the balance stays 10.
    QCOMPARE(rows[0].mid(1), (QVariantList{"5", 1, "无", "008613900000001", ""}));
    QCOMPARE(ctx->session.money, QStringLiteral("10"));
    shoot(pane, QStringLiteral("call-page-calling"));
    // Timer11Timer is called directly rather than waiting for the timer; ticks 1 to 11 count the
    // label down from 10 to 0.
    for (int tick = 1; tick <= 11; ++tick) {
      pane->Timer11Timer();
      QCOMPARE(pane->Label11->text(), QStringLiteral("正在呼叫，请稍候..%1").arg(11 - tick));
    }
    // The countdown ends with the result in the label.
    pane->Timer11Timer();
    QVERIFY(pane->Label11->isVisible());
    // The twelfth tick ends the countdown: the label stays visible with the result, and the timer
    // stops.
    QCOMPARE(pane->Label11->text(), QStringLiteral("呼叫已发起"));
    QVERIFY(!pane->Timer11->isActive());
    shoot(pane, QStringLiteral("call-page-placed"));
    // The call shows on the records page.
    selectPage(2);
    QCOMPARE(pane->records->rowCount(), 1);
    QCOMPARE(pane->records->value(0, "fcount").toInt(), 1);
    // A refused call: its code, no row.
    QVERIFY(service.replyNext(QStringLiteral("/voice_service/superphone.asp"), QStringLiteral("-04")));
    selectPage(1);
    pane->btcall->click();
    QTRY_COMPARE(dialogs->texts(), QStringList{QStringLiteral("呼叫失败！错误码：-04")});
    QCOMPARE(vlist().size(), 1);
  }
};

// QTEST_MAIN creates the application object and runs each private slot in turn, with init and
// cleanup around every test function.
QTEST_MAIN(TstVoicePane)
#include "tst_voice_pane.moc"
