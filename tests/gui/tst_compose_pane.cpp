// The send-SMS pane and its recipient number list, in the real program windows against the
// stand-in service: the account box, the message counters as the user types, the schedule
// row, the long-message question, a whole send, the replies fetched before a send (a
// fresh opt-out left out, a failed fetch noted), the number tools, the news box and the
// keyword file. Also renders the pane to PNG files (COMPOSE_SHOTS_DIR, else a temporary
// folder) for a look at it.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/SheetReader.h"
#include "platform/Gbk.h"
#include "settings/Config.h"
#include "shell/Unit2.h"
#include "sms/ReplyPoller.h"
#include "sms/SendJournal.h"
#include "sms/Unit3.h"
#include "sms/Unit5.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"

namespace {

const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");

int gatewayRequests(StandinFixture& service) {
  int n = 0;
  for (const RecordedRequest& r : service.requests())
    if (r.path.compare(kGateway, Qt::CaseInsensitive) == 0) ++n;
  return n;
}

QString numberLines(int count, qint64 first = 13800000000) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << QString::number(first + i);
  return lines.join(u'\n');
}

}  // namespace

Q_DECLARE_METATYPE(Dialogs::Answer)

class TstComposePane : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<AppContext> ctx;
  TForm3* pane = nullptr;

  // The demo account of the stand-in, logged in by hand.
  void logIn(bool timedsms, const QString& limit = QStringLiteral("70")) {
    Session& s = ctx->session;
    s.uid = QStringLiteral("demo");
    s.pwd = QStringLiteral("demo2026");
    s.money = QStringLiteral("100");
    s.dj = QStringLiteral("0.08");
    s.maxsmstxt = limit;
    s.timedsms = timedsms;
    s.notifyChanged();
  }
  // Shows the pane as a window of the pane area's size, so that its layout runs.
  void showPane(QSize size = QSize(800, 468)) {
    pane->resize(size);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
  }
  // The message text of the last form posted to the gateway, as the service decodes it.
  QString postedContent() {
    QString content;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      for (const QByteArray& field : r.body.split('&'))
        if (field.startsWith("content=")) content = Gbk::decode(QByteArray::fromPercentEncoding(field.mid(8)));
    }
    return content;
  }
  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(pane->txt, &event);
  }
  // `msg` of every row of the sent log, oldest first.
  QStringList storedTexts() {
    QStringList out;
    for (const QVariantList& row : Database::conn1().exec(QStringLiteral("SELECT msg FROM send ORDER BY sid")).rows)
      out << row.value(0).toString();
    return out;
  }
  QPoint topLeftInPane(QWidget* w) const { return w->mapTo(pane, QPoint(0, 0)); }

  void shoot(QWidget* w, const QString& name) {
    QVERIFY(!SaveScreenshot(w, QStringLiteral("compose-shots"), name).isEmpty());
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(service.start()); }

  void init() {
    install = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", service.baseUrl()}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    ctx = std::make_unique<AppContext>();
    pane = ctx->form3;
    service.clearRequests();
  }

  void cleanup() {
    // No task may outlive the installation it writes to.
    if (pane) QTRY_VERIFY(pane->btsend->isEnabled());
    ctx.reset();
    pane = nullptr;
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void accountBoxFollowsSession() {
    QCOMPARE(pane->uid->text(), QStringLiteral("Guest"));
    QCOMPARE(pane->money->text(), QStringLiteral("0.00"));
    logIn(false);
    QCOMPARE(pane->uid->text(), QStringLiteral("demo"));
    QCOMPARE(pane->money->text(), QStringLiteral("100.00"));
    QCOMPARE(pane->dj->text(), QStringLiteral("0.08"));
    // The refresh link asks the service again.
    QVERIFY(service.createAccount(QJsonObject{{"uid", "rich"}, {"pwd", "pw1"}, {"balance", 5000}}));
    ctx->session.uid = QStringLiteral("rich");
    ctx->session.pwd = QStringLiteral("pw1");
    const QString linkText = pane->Label26->text();
    Q_EMIT pane->Label26->linkActivated(QStringLiteral("#"));
    // While the service is asked, the link says so and takes no second click.
    QVERIFY(!pane->Label26->isEnabled());
    QCOMPARE(pane->Label26->text(), QStringLiteral("正在刷新余额…"));
    QTRY_COMPARE(pane->uid->text(), QStringLiteral("rich"));
    // Shown as money is shown everywhere; the Session keeps the service's own form.
    QCOMPARE(pane->money->text(), QStringLiteral("5,000.00"));
    QCOMPARE(ctx->session.money.toDouble(), 5000.0);
    QVERIFY(!ctx->session.money.contains(u','));
    QVERIFY(dialogs->shown.isEmpty());
    // A refresh the service refuses: its notice, the box unchanged.
    ctx->session.pwd = QStringLiteral("wrong");
    Q_EMIT pane->Label26->linkActivated(QStringLiteral("#"));
    QTRY_COMPARE(dialogs->texts(), QStringList{QStringLiteral("刷新余额失败，请退出，重新登录！")});
    QVERIFY(pane->Label26->isEnabled());
    QCOMPARE(pane->Label26->text(), linkText);
    QCOMPARE(ctx->session.money.toDouble(), 5000.0);
    QCOMPARE(pane->money->text(), QStringLiteral("5,000.00"));
  }

  void typingNormalises() {
    showPane();
    logIn(false);
    QTest::keyClicks(pane->txt, QStringLiteral("ab'c"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("ab\"c"));
    QTest::keyClick(pane->txt, Qt::Key_Return);
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("ab\"c"));
    // The caret stayed at the end: typing goes on there.
    QTest::keyClicks(pane->txt, QStringLiteral("d"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("ab\"cd"));
    QCOMPARE(pane->zf->text(), QStringLiteral("5"));
    QCOMPARE(pane->sendno->text(), QStringLiteral("1"));
    // Enter in the middle leaves the text as it was, caret where it was.
    QTextCursor c = pane->txt->textCursor();
    c.setPosition(2);
    pane->txt->setTextCursor(c);
    QTest::keyClick(pane->txt, Qt::Key_Return);
    QTest::keyClicks(pane->txt, QStringLiteral("X"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("abX\"cd"));
    // Text set by another pane is normalised too; its blanks at both ends are not counted.
    pane->setMessageText(QStringLiteral(" 'hi'\r\nthere "));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral(" \"hi\"there "));
    QCOMPARE(pane->zf->text(), QStringLiteral("9"));
  }

  void blanksCanBeTyped() {
    showPane();
    logIn(false);
    pane->numbers->setText(QStringLiteral("13800138000"));
    QTest::keyClicks(pane->txt, QStringLiteral("Shop now 'VIP'"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("Shop now \"VIP\""));
    // Blanks at the ends stay in the box while typing, but are not billed.
    QTest::keyClicks(pane->txt, QStringLiteral("  "));
    QTextCursor home = pane->txt->textCursor();
    home.setPosition(0);
    pane->txt->setTextCursor(home);
    QTest::keyClick(pane->txt, Qt::Key_Space);
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral(" Shop now \"VIP\"  "));
    QCOMPARE(pane->txt->textCursor().position(), 1);
    QCOMPARE(pane->zf->text(), QStringLiteral("14"));
    QCOMPARE(pane->sendno->text(), QStringLiteral("1"));

    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY2(pane->sendlog->toPlainText().endsWith(QStringLiteral("任务完成。")),
             qPrintable(pane->sendlog->toPlainText()));
    QCOMPARE(postedContent(), QStringLiteral("Shop now \"VIP\""));
    QCOMPARE(storedTexts(), QStringList{QStringLiteral("Shop now \"VIP\"")});
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral(" Shop now \"VIP\"  "));
  }

  void charactersGbkCannotCarry() {
    showPane();
    logIn(false);
    QVERIFY(pane->gbkWarning->isHidden());
    // Chinese and emoji arrive from an input method (or the emoji picker), one commit each.
    commit(QStringLiteral("会员价"));
    QTest::keyClick(pane->txt, Qt::Key_Space);
    commit(QStringLiteral("😀"));
    QVERIFY(pane->gbkWarning->isVisible());
    QCOMPARE(pane->gbkWarning->text(), QStringLiteral("以下字符无法发送，将以“?”代替：😀"));
    shoot(pane, QStringLiteral("compose-gbk-warning"));
    QTest::keyClick(pane->txt, Qt::Key_Backspace);
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("会员价 "));
    QVERIFY(pane->gbkWarning->isHidden());

    // Sent: the gateway gets "?" in its place, and the log stores just that.
    commit(QStringLiteral("😀"));
    QTest::keyClicks(pane->txt, QStringLiteral("8"));
    commit(QStringLiteral("折"));
    QVERIFY(pane->gbkWarning->isVisible());
    pane->numbers->setText(QStringLiteral("13800138000"));
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(postedContent(), QStringLiteral("会员价 ?8折"));
    QCOMPARE(storedTexts(), QStringList{postedContent()});
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("会员价 😀8折"));
  }

  void counters_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("zf");
    QTest::addColumn<QString>("maxsmstxt");
    QTest::addColumn<QString>("label15");
    QTest::addColumn<QString>("sendno");
    const QString initial = QStringLiteral("个字计费，长短信按67个字计费");
    QTest::newRow("empty") << "70" << 0 << "0"
                           << "70" << initial << "0";
    QTest::newRow("70 of 70") << "70" << 70 << "70"
                              << "70" << initial << "1";
    QTest::newRow("71 of 70") << "70" << 71 << "71"
                              << "67" << initial << "2";
    QTest::newRow("135 of 70") << "70" << 135 << "135"
                               << "67" << initial << "3";
    QTest::newRow("61 of 60") << "60" << 61 << "61"
                              << "60" << QStringLiteral("个字计费，长短信按60个字计费") << "2";
    QTest::newRow("68 of 67") << "67" << 68 << "68"
                              << "67" << initial << "2";
  }
  void counters() {
    QFETCH(QString, limit);
    QFETCH(int, length);
    logIn(false, limit);
    pane->setMessageText(QString(length, QChar(0x4e2d)));
    QTEST(pane->zf->text(), "zf");
    QTEST(pane->maxsmstxt->text(), "maxsmstxt");
    QTEST(pane->Label15->text(), "label15");
    QTEST(pane->sendno->text(), "sendno");
  }

  void billingNoteIsNeverSetBack() {
    logIn(false, QStringLiteral("60"));
    QCOMPARE(pane->Label15->text(), QStringLiteral("个字计费，长短信按60个字计费"));
    // A later account with a larger limit recounts but leaves the note.
    logIn(false, QStringLiteral("70"));
    pane->setMessageText(QString(71, u'a'));
    QCOMPARE(pane->maxsmstxt->text(), QStringLiteral("67"));
    QCOMPARE(pane->Label15->text(), QStringLiteral("个字计费，长短信按60个字计费"));
  }

  void scheduleRow() {
    showPane();
    logIn(false);
    QVERIFY(!pane->scheduleRow->isVisible());
    QVERIFY(!pane->chk1->isVisible());
    QVERIFY(pane->btfdy->isVisible());
    // Without the row the phrase button starts the line at the message area's left.
    QTRY_COMPARE(topLeftInPane(pane->btfdy).x(), topLeftInPane(pane->txt).x());

    logIn(true);
    QTRY_VERIFY(pane->chk1->isVisible());
    QVERIFY(pane->t_date->isVisible() && pane->t_hh->isVisible() && pane->t_mm->isVisible());
    QVERIFY(!pane->t_date->isEnabled() && !pane->t_hh->isEnabled() && !pane->t_mm->isEnabled());
    QCOMPARE(pane->t_hh->count(), 24);
    QCOMPARE(pane->t_hh->itemText(0), QStringLiteral("00"));
    QCOMPARE(pane->t_hh->itemText(23), QStringLiteral("23"));

    clock->advance(qint64(3) * 24 * 3600 * 1000);
    pane->chk1->click();  // on
    pane->t_mm->setCurrentIndex(5);
    pane->chk1->click();  // off: the values stay
    QVERIFY(!pane->t_mm->isEnabled());
    QCOMPARE(pane->t_mm->currentText(), QStringLiteral("05"));
    pane->chk1->click();  // on again
    QCOMPARE(pane->t_mm->count(), 60);
    QCOMPARE(pane->t_mm->itemText(59), QStringLiteral("59"));
    QCOMPARE(pane->t_mm->currentText(), QStringLiteral("00"));
    QCOMPARE(pane->t_hh->currentText(), QStringLiteral("12"));
    QCOMPARE(pane->t_date->date(), clock->today());
    QVERIFY(pane->t_date->isEnabled() && pane->t_hh->isEnabled() && pane->t_mm->isEnabled());

    // The phrase button stays level with the minute box whatever the size.
    for (const QSize size : {QSize(800, 468), QSize(1264, 680), QSize(784, 484)}) {
      pane->resize(size);
      QTRY_COMPARE(pane->size(), size);
      QApplication::processEvents();
      QCOMPARE(topLeftInPane(pane->btfdy).y(), topLeftInPane(pane->t_mm).y());
      QVERIFY(topLeftInPane(pane->btfdy).x() > topLeftInPane(pane->t_mm).x());
    }
  }

  void longMessageQuestion() {
    logIn(false);
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000\n13700137000"));
    pane->setMessageText(QString(71, u'a'));
    QCOMPARE(pane->sendno->text(), QStringLiteral("2"));
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    pane->btsend->click();
    QCOMPARE(dialogs->shown.size(), 1);
    const FakeDialogs::Shown& q = dialogs->shown.first();
    QCOMPARE(q.text, QStringLiteral("短信内容超过 70 个字符，将按 3 x 2 =6条发送和计费。  确认继续发送吗？"));
    QCOMPARE(q.caption, QStringLiteral("长短信提醒"));
    QCOMPARE(q.buttons, Dialogs::Buttons::OkCancel);
    // Cancelled: nothing started, nothing changed.
    QVERIFY(pane->btsend->isEnabled());
    QVERIFY(pane->Panel2->isHidden());
    QCOMPARE(pane->numbers->count(), 3);
    QTest::qWait(50);
    QCOMPARE(gatewayRequests(service), 0);

    // 70 characters: no question, the task starts.
    dialogs->clear();
    pane->setMessageText(QString(70, u'a'));
    pane->btsend->click();
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(!pane->btsend->isEnabled());
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(gatewayRequests(service), 1);
  }

  void sendTask() {
    logIn(false);
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000,13700137000\n"));
    pane->setMessageText(QStringLiteral("短信测试"));
    dialogs->queueAnswer(Dialogs::Answer::Ok);
    pane->btsend->click();
    QVERIFY(!pane->btsend->isEnabled());
    QVERIFY(pane->Panel2->isVisibleTo(pane));
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY(dialogs->shown.isEmpty());
    const QString log = pane->sendlog->toPlainText();
    QVERIFY2(log.startsWith(QStringLiteral("正在初始化..\n正在发送...请勿退出软件...\n")), qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("任务完成。")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("第[ 1 ]次..[ 3 ]条。提交成功!")));
    // Completed: the box is emptied and the charge shows in the account box.
    QCOMPARE(pane->mob->toPlainText(), QString());
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
    QCOMPARE(pane->money->text(), QStringLiteral("99.76"));
    QCOMPARE(pane->txt->toPlainText(), QStringLiteral("短信测试"));
    QVERIFY(pane->Panel2->isVisibleTo(pane));
    QVERIFY(pane->LbSpeedButton4->isEnabled());

    // Closing the panel empties it; a double click on the panel does the same.
    pane->LbSpeedButton4->click();
    QVERIFY(pane->Panel2->isHidden());
    QCOMPARE(pane->sendlog->toPlainText(), QString());

    // A task that stops early keeps the numbers and the balance.
    pane->numbers->setText(QStringLiteral("13800138000"));
    pane->setMessageText(QString());
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(pane->sendlog->toPlainText(), QStringLiteral("正在初始化..\n发送失败：手机号码和短内容不能为空!"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000"));
    QCOMPARE(pane->money->text(), QStringLiteral("99.76"));
    showPane();
    QVERIFY(pane->Panel2->isVisible());
    QTest::mouseDClick(pane->Panel2, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(pane->Panel2->isHidden());
    QCOMPARE(pane->sendlog->toPlainText(), QString());
  }

  // Beside the send button, before anything is sent: recipients, messages, cost and the
  // balance left, following the text and the numbers; asked first from a set cost on.
  void costBeforeSending() {
    logIn(false);
    QCOMPARE(pane->costLine->text(), QStringLiteral("有效号码 0 个 × 0 条 = 0 条，费用 0.00 元，发送后余额 100.00 元"));
    pane->numbers->setText(QStringLiteral("13800138000\n123\n13900139000"));
    pane->setMessageText(QString(71, u'a'));
    QCOMPARE(pane->costLine->text(), QStringLiteral("有效号码 2 个 × 2 条 = 4 条，费用 0.32 元，发送后余额 99.68 元"));
    // A long list is counted off the UI thread; the line follows when the count is in.
    pane->numbers->setText(numberLines(30000));
    QTRY_COMPARE(pane->costLine->text(),
                 QStringLiteral("有效号码 30000 个 × 2 条 = 60000 条，费用 4,800.00 元，发送后余额 -4,700.00 元"));
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000"));
    QTRY_COMPARE(pane->costLine->text(),
                 QStringLiteral("有效号码 2 个 × 2 条 = 4 条，费用 0.32 元，发送后余额 99.68 元"));
    QVERIFY(pane->costLine->isVisibleTo(pane));

    // On by default from 100 元: below it, the long-message question only.
    QVERIFY(pane->confirmCost->isChecked());
    QCOMPARE(pane->confirmLimit->text(), QStringLiteral("100"));
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    pane->btsend->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("长短信提醒"));

    // On from 0.32: asked with the same figures; the setting is kept in lumex.ini.
    pane->setMessageText(QString(70, u'a'));
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000\n13700137000\n13600136000"));
    pane->confirmCost->setChecked(true);
    pane->confirmLimit->setText(QStringLiteral("0.32"));
    Q_EMIT pane->confirmLimit->editingFinished();
    QVERIFY(Config().confirmBeforeSend());
    QCOMPARE(Config().confirmThreshold(), QStringLiteral("0.32"));
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    pane->btsend->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("发送前确认"));
    QCOMPARE(
        dialogs->shown[0].text,
        QStringLiteral("本次发送：有效号码 4 个 × 1 条 = 4 条，费用 0.32 元，发送后余额 99.68 元。\n确认发送吗？"));
    QVERIFY(pane->btsend->isEnabled());
    QCOMPARE(gatewayRequests(service), 0);
    // The question counts what the task sends: numbers on the opt-out list are out first.
    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("demo"), {QStringLiteral("13500135000")}), 1);
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000\n13500135000\n13700137000\n13600136000"));
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::Cancel);
    pane->btsend->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(
        dialogs->shown[0].text,
        QStringLiteral("本次发送：有效号码 4 个 × 1 条 = 4 条，费用 0.32 元，发送后余额 99.68 元。\n确认发送吗？"));
    // An opt-out list that cannot be read stops the send before any question.
    QVERIFY(Database::conn1().exec(QStringLiteral("DROP TABLE optout")).ok);
    dialogs->clear();
    pane->btsend->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY2(dialogs->shown[0].text.contains(QStringLiteral("无法读取退订名单")), qPrintable(dialogs->shown[0].text));
    QCOMPARE(gatewayRequests(service), 0);
    QVERIFY(Database::conn1()
                .exec(QStringLiteral(
                    "CREATE TABLE optout (uid VARCHAR(50), mobno VARCHAR(30), intime DATETIME, UNIQUE (uid, mobno))"))
                .ok);
    // Below the threshold: sent without a question.
    pane->numbers->setText(QStringLiteral("13800138000"));
    dialogs->clear();
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(gatewayRequests(service), 1);
  }

  // Money first: a balance that cannot pay is said before any question; numbers listed
  // twice are counted once on the line and asked about at the send.
  void balanceAndRepeats_data() {
    QTest::addColumn<QString>("money");
    QTest::addColumn<int>("answer");  // to the repeats question
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("posted");  // numbers the gateway got
    const QStringList repeats{QStringLiteral("重复号码")};
    QTest::newRow("once each (default)") << "100" << int(Dialogs::Answer::Yes) << repeats << 2;
    QTest::newRow("as listed") << "100" << int(Dialogs::Answer::No) << repeats << 4;
    QTest::newRow("balance covers the distinct numbers only")
        << "0.2" << int(Dialogs::Answer::No) << (repeats + QStringList{Dialogs::programTitle()}) << 0;
    QTest::newRow("balance too low for any")
        << "0.1" << int(Dialogs::Answer::Yes) << QStringList{Dialogs::programTitle()} << 0;
  }
  void balanceAndRepeats() {
    QFETCH(QString, money);
    QFETCH(int, answer);
    QFETCH(QStringList, captions);
    QFETCH(int, posted);
    logIn(false);
    ctx->session.money = money;
    ctx->session.notifyChanged();
    pane->numbers->setText(QStringLiteral("13800138000\n13900139000\n13800138000\n138 0013 8000"));
    pane->setMessageText(QStringLiteral("重复测试"));
    QTRY_VERIFY(pane->costLine->text().startsWith(QStringLiteral("号码 4 个，其中重复 2 个；有效号码 2 个")));
    dialogs->queueAnswer(Dialogs::Answer(answer));
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QStringList shown;
    for (const auto& box : dialogs->shown) shown << box.caption;
    QCOMPARE(shown, captions);
    if (money == QStringLiteral("0.1") || money == QStringLiteral("0.2"))
      QVERIFY2(dialogs->shown.last().text.contains(QStringLiteral("余额不足")), qPrintable(dialogs->shown.last().text));
    int sent = 0;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      for (const QByteArray& field : r.body.split('&'))
        if (field.startsWith("to=")) sent += QByteArray::fromPercentEncoding(field.mid(3)).split(',').size();
    }
    QCOMPARE(sent, posted);
  }

  // "停止发送" while a batch is on the wire: no batch after it, the rest back in the box;
  // sending the box continues the same task, which then leaves the journal.
  void stopKeepsTheRest() {
    QVERIFY(service.createAccount(
        QJsonObject{{"uid", "stopper"}, {"pwd", "pw1"}, {"balance", 10000}, {"sms_price", 0.08}}));
    logIn(false);
    Session& s = ctx->session;
    s.uid = QStringLiteral("stopper");
    s.pwd = QStringLiteral("pw1");
    s.money = QStringLiteral("10000");
    s.notifyChanged();
    pane->numbers->setText(numberLines(10001));
    pane->setMessageText(QStringLiteral("停止测试"));
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    pane->btsend->click();
    QTRY_VERIFY(!pane->btstop->isHidden());
    // The task's lines show while its first batch is still on the wire, not at its end.
    QTRY_VERIFY(pane->sendlog->toPlainText().contains(QStringLiteral("正在发送...请勿退出软件...")));
    QVERIFY(!pane->btsend->isEnabled());
    pane->btstop->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY(pane->btstop->isHidden());
    QCOMPARE(gatewayRequests(service), 1);
    // The pane's own line stands between the task's lines before the click and after it.
    const QString log = pane->sendlog->toPlainText();
    const qsizetype sending = log.indexOf(QStringLiteral("正在发送...请勿退出软件..."));
    const qsizetype stopping = log.indexOf(QStringLiteral("正在停止：当前批次结束后不再发送。"));
    const qsizetype firstBatch = log.indexOf(QStringLiteral("第[ 1 ]次"));
    const qsizetype stopped = log.indexOf(QStringLiteral("已停止发送"));
    QVERIFY2(sending >= 0 && sending < stopping && stopping < firstBatch && firstBatch < stopped, qPrintable(log));
    QCOMPARE(pane->numbers->text(), numberLines(5001, 13800005000));
    QVERIFY(SendJournal(Database::conn1()).unfinished(QStringLiteral("stopper")).has_value());

    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(gatewayRequests(service), 3);
    QCOMPARE(pane->numbers->text(), QString());
    QVERIFY(!SendJournal(Database::conn1()).unfinished(QStringLiteral("stopper")).has_value());
    QCOMPARE(service.account(QStringLiteral("stopper")).value("sms_count").toInt(), 10001);
  }

  // After a login the replies are fetched again before a send: a number that answered
  // "退订" a moment ago is left out of the very next task. A fetch that fails holds
  // nothing up; the task's log notes it.
  void freshOptOutsBeforeTheSend() {
    logIn(false);
    ReplyPoller* poller = ctx->replyPoller();
    poller->setInterval(3600 * 1000);  // no tick within the test: only the fetches asked for
    ctx->startReplyPolling();
    QVERIFY(poller->polling());
    QTRY_VERIFY(!poller->fetching());
    QVERIFY(service.queueReply(QStringLiteral("demo"), QStringLiteral("13800138001"), QStringLiteral("退订")));
    pane->numbers->setText(QStringLiteral("13800138000\n13800138001"));
    pane->setMessageText(QStringLiteral("周末特惠"));
    service.clearRequests();
    pane->btsend->click();
    QVERIFY(!pane->btsend->isEnabled());
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY2(pane->sendlog->toPlainText().contains(QStringLiteral("已排除退订号码 1 个。")),
             qPrintable(pane->sendlog->toPlainText()));
    QCOMPARE(OptOutList::numbers(Database::conn1(), QStringLiteral("demo")), QStringList{"13800138001"});
    QStringList order;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.endsWith(QStringLiteral(".asp"), Qt::CaseInsensitive)) order << r.path.toLower();
      if (r.path.compare(kGateway, Qt::CaseInsensitive) == 0)
        QVERIFY2(r.body.contains("&to=13800138000&"), r.body.constData());
    }
    QCOMPARE(order, (QStringList{"/sys_port/gateway/mo.asp", kGateway}));

    // The reply page fails: the send goes on, its log says the list may be stale.
    QVERIFY(service.failNext(QStringLiteral("http500"), 1, 0, QStringLiteral("/sys_port/Gateway/mo.asp")));
    pane->numbers->setText(QStringLiteral("13800138002"));
    service.clearRequests();
    pane->btsend->click();
    QVERIFY(!pane->btsend->isEnabled());
    QTRY_VERIFY(pane->btsend->isEnabled());
    const QString log = pane->sendlog->toPlainText();
    QVERIFY2(log.startsWith(QStringLiteral("接收回复失败（")) && log.contains(QStringLiteral("新的退订号码可能未排除")),
             qPrintable(log));
    QCOMPARE(gatewayRequests(service), 1);
    QVERIFY(dialogs->shown.isEmpty());
  }

  // A schedule in the past asks whether to send now; no sends nothing, yes sends at once.
  void pastSchedule_data() {
    QTest::addColumn<int>("minutesLate");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("time");  // the time field posted; "-" when nothing is sent
    QTest::newRow("past, send now") << 60 << int(Dialogs::Answer::Yes) << true << QByteArray("");
    QTest::newRow("past, no") << 1 << int(Dialogs::Answer::No) << true << QByteArray("-");
    QTest::newRow("ahead") << -1 << int(Dialogs::Answer::Yes) << false << QByteArray("2026-12-16%2012%3A00%3A00");
  }
  void pastSchedule() {
    QFETCH(int, minutesLate);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, time);
    logIn(true);
    pane->chk1->click();                                      // today 12:00
    clock->advance((qint64(150) + minutesLate) * 60 * 1000);  // from 09:30
    pane->numbers->setText(QStringLiteral("13800138000"));
    pane->setMessageText(QStringLiteral("定时测试"));
    dialogs->queueAnswer(Dialogs::Answer(answer));
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QCOMPARE(dialogs->shown.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(dialogs->shown[0].caption, QStringLiteral("定时短信"));
      QCOMPARE(dialogs->shown[0].text, QStringLiteral("定时时间 2026-12-16 12:00 已经过去。\n是否立即发送？"));
      QCOMPARE(dialogs->shown[0].buttons, Dialogs::Buttons::YesNo);
    }
    QByteArray posted = "-";
    for (const RecordedRequest& r : service.requests())
      if (r.path.compare(kGateway, Qt::CaseInsensitive) == 0)
        for (const QByteArray& field : r.body.split('&'))
          if (field.startsWith("time=")) posted = field.mid(5);
    QCOMPARE(posted, time);
  }

  // A batch that never reached the service (nothing listening): its numbers stay in the
  // box, the summary says so, and the progress shows one batch done with its numbers failed.
  // A batch whose request went out but whose answer was cut off may have been sent: it is
  // reported as unknown and its numbers do not stay in the box for another click.
  void failingNetworkKeepsNumbers_data() {
    QTest::addColumn<bool>("reachedService");
    QTest::newRow("connection refused") << false;
    QTest::newRow("answer cut off") << true;
  }
  void failingNetworkKeepsNumbers() {
    QFETCH(bool, reachedService);
    logIn(false);
    const QString three = QStringLiteral("13800138000\n13900139000\n13700137000");
    pane->numbers->setText(three + QStringLiteral("\n123"));
    pane->setMessageText(QStringLiteral("短信测试"));
    if (reachedService) {
      QVERIFY(service.failNext(QStringLiteral("close"), 1, 0, kGateway));
    } else {
      StandinFixture gone;
      QVERIFY(gone.start({}));
      const QString closed = gone.baseUrl();
      gone.stop();
      install->setSettings({{"ServiceBaseUrl", closed}});
    }
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    const QString log = pane->sendlog->toPlainText();
    const QString last = reachedService
                             ? QStringLiteral(
                                   "结果未知 [3] 个号码：请求已发出但未收到完整回复，可能已经发送，"
                                   "未放回号码框；请在发送记录的“结果未知”中核实后再决定是否重发。")
                             : QStringLiteral("发送失败 [3] 个号码，已保留在号码框中，请检查网络后重新发送。");
    QVERIFY2(log.endsWith(QStringLiteral("成功发送 [0] 条  消费 [0.00] 元。\n") + last), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("任务完成。")));
    QCOMPARE(pane->mob->toPlainText(), reachedService ? QString() : three);
    QCOMPARE(pane->hm->text(), reachedService ? QStringLiteral("0") : QStringLiteral("3"));
    QCOMPARE(pane->money->text(), QStringLiteral("100.00"));
    QCOMPARE(pane->sendProgress->value(), 1);
    QCOMPARE(pane->sendProgress->maximum(), 1);
    const QString counts = reachedService ? QStringLiteral("批次 1/1  成功号码 0  失败号码 0")
                                          : QStringLiteral("批次 1/1  成功号码 0  失败号码 3");
    QVERIFY2(pane->sendCounts->text().startsWith(counts), qPrintable(pane->sendCounts->text()));
  }

  // A send row that cannot be written is a warning the user sees, once per task, and
  // a progress line as well.
  void lostLogRowIsWarned() {
    QVERIFY(Database::conn1().exec(QStringLiteral("DROP TABLE send")).ok);
    logIn(false);
    pane->numbers->setText(QStringLiteral("13800138000"));
    pane->setMessageText(QStringLiteral("短信测试"));
    pane->btsend->click();
    QTRY_VERIFY(pane->btsend->isEnabled());
    QVERIFY(pane->sendlog->toPlainText().contains(QStringLiteral("发送记录保存失败")));
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY2(dialogs->shown[0].text.startsWith(QStringLiteral("发送记录未能保存到本地数据库")),
             qPrintable(dialogs->shown[0].text));
    QVERIFY(dialogs->shown[0].icon == Dialogs::Icon::Warning);
    QCOMPARE(dialogs->shown[0].owner, pane->objectName());
  }

  void directEntry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inBox");  // what the entry field holds after typing
    QTest::addColumn<bool>("accepted");
    QTest::newRow("12 digits from 0") << "075512345678"
                                      << "075512345678" << true;
    QTest::newRow("11 digits from 1") << "13800138000"
                                      << "13800138000" << true;
    QTest::newRow("9 digits") << "138001380"
                              << "138001380" << false;
    QTest::newRow("11 digits from 2") << "23800138000"
                                      << "23800138000" << false;
    QTest::newRow("letters cannot be typed") << "13a8b00-138 000"
                                             << "13800138000" << true;
    QTest::newRow("at most 12") << "13800138000999"
                                << "138001380009" << true;
  }
  void directEntry() {
    QFETCH(QString, typed);
    QFETCH(QString, inBox);
    QFETCH(bool, accepted);
    showPane();
    pane->numbers->setText(QStringLiteral("10000000000"));
    QTest::keyClicks(pane->inmob, typed);
    QCOMPARE(pane->inmob->text(), inBox);
    QTest::keyClick(pane->inmob, Qt::Key_Return);
    if (accepted) {
      QVERIFY(dialogs->shown.isEmpty());
      QCOMPARE(pane->mob->toPlainText(), QStringLiteral("10000000000\n") + inBox);
      QCOMPARE(pane->hm->text(), QStringLiteral("2"));
      QCOMPARE(pane->inmob->text(), QString());
    } else {
      QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("号码格式有误！")});
      QCOMPARE(dialogs->shown.first().caption, Dialogs::programTitle());
      QCOMPARE(pane->mob->toPlainText(), QStringLiteral("10000000000"));
      QCOMPARE(pane->inmob->text(), inBox);
    }
  }

  void countFollowsBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::newRow("two lines, trailing break") << "13800138000\n13900139000\n"
                                               << "2";
    QTest::newRow("comma joined") << "13800138000,13900139000"
                                  << "2";
    QTest::newRow("two commas") << "13800138000,,13900139000"
                                << "3";
    QTest::newRow("only line breaks") << "\n\n\n"
                                      << "0";
    QTest::newRow("blanks in a number") << "138 0013 8000"
                                        << "1";
  }
  void countFollowsBox() {
    QFETCH(QString, text);
    showPane();
    QTest::keyClicks(pane->mob, QStringLiteral("1"));
    QCOMPARE(pane->hm->text(), QStringLiteral("1"));
    pane->numbers->setText(text);
    QTEST(pane->hm->text(), "count");
  }

  void numberTools() {
    NumberListWidget* list = pane->numbers;
    // Delete the line holding the cursor: the third, then the last.
    list->setText(QStringLiteral("1\n2\n3\n4"));
    pane->mob->setCursorPosition({2, 1});
    list->LbSpeedButton6->click();
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("1\n2\n4"));
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));
    pane->mob->setCursorPosition({1, 1});
    QTest::keyClick(pane->mob, Qt::Key_End, Qt::ControlModifier);
    list->LbSpeedButton6->click();
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("1\n2"));

    // Remove duplicates: sorted, each line once, compared whole.
    list->setText(QStringLiteral("139\n138\n139"));
    list->LbSpeedButton5->click();
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("138\n139"));
    QCOMPARE(pane->hm->text(), QStringLiteral("2"));
    list->setText(QStringLiteral("139,138\n138\n139,138\n"));
    list->LbSpeedButton5->click();
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("138\n139,138"));
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));

    // Clear.
    list->LbSpeedButton7->click();
    QCOMPARE(pane->mob->toPlainText(), QString());
    QCOMPARE(pane->hm->text(), QStringLiteral("0"));
  }

  void exportNumbers() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/numbers.xlsx");
    // An empty box asks nothing and shows nothing.
    pane->numbers->LbSpeedButton8->click();
    QVERIFY(dialogs->fileAsks.isEmpty());
    QVERIFY(dialogs->shown.isEmpty());

    pane->numbers->setText(QStringLiteral("13800000001\n13800000002;13800000003"));
    dialogs->queueFile(file);
    pane->numbers->LbSpeedButton8->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导出成功!\n文件：") + file});
    QVERIFY(dialogs->shown.last().icon == Dialogs::Icon::Information);  // success is information
    QList<QStringList> rows;
    QVERIFY(ReadSheetRows(file, 1, 1, [&rows](int, const QStringList& r) {
      rows << r;
      return true;
    }));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].value(0), QStringLiteral("手机号码"));
    QCOMPARE(rows[3].value(0), QStringLiteral("13800000003"));
  }

  void numbersArrivingDuringRemoveDuplicates() {
    // A long list keeps the window pumping; numbers another pane appends meanwhile are
    // added after the result, not lost.
    NumberListWidget* list = pane->numbers;
    QStringList lines;
    for (int i = 0; i < 200000; ++i) lines << QString::number(13800000000LL + (i * 7919) % 100000);
    list->setText(lines.join(u'\n'));
    bool sawBusy = false;
    bool sendAllowed = true;
    QString busyStatus;
    QTimer::singleShot(0, pane, [&] {
      sawBusy = list->busy();
      busyStatus = list->listStatus->text();
      sendAllowed = pane->btsend->isEnabled();
      pane->appendNumber(QStringLiteral("10000000000"));
    });
    list->LbSpeedButton5->click();
    QVERIFY(sawBusy);
    QVERIFY2(busyStatus.startsWith(QStringLiteral("正在去掉重复号码…")), qPrintable(busyStatus));
    // The result line would describe the list before the appended number: it goes.
    QVERIFY2(list->listStatus->isHidden(), qPrintable(list->listStatus->text()));
    showPane();
    shoot(pane, QStringLiteral("compose-duplicates-removed"));
    // The send button waits until the list is whole again.
    QVERIFY(!sendAllowed);
    QVERIFY(pane->btsend->isEnabled());
    QVERIFY(!list->busy());
    const QStringList result = NumberList::lines(pane->mob->toPlainText());
    QCOMPARE(result.size(), qsizetype(100001));
    QCOMPARE(result.first(), QStringLiteral("13800000000"));
    QCOMPARE(result.at(99999), QStringLiteral("13800099999"));
    QCOMPARE(result.last(), QStringLiteral("10000000000"));
    QCOMPARE(pane->hm->text(), QStringLiteral("100001"));
    QVERIFY(!pane->mob->isReadOnly());
    QVERIFY(list->LbSpeedButton5->isEnabled());
  }

  void appendOperations() {
    NumberListWidget* list = pane->numbers;
    pane->appendNumber(QStringLiteral("13800138000"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000"));
    pane->appendNumbers({QStringLiteral("13900139000"), QStringLiteral("13700137000")});
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000\n13900139000\n13700137000"));
    QCOMPARE(pane->hm->text(), QStringLiteral("3"));
    // After a final line break the next number takes the empty last line.
    list->setText(QStringLiteral("1\n"));
    pane->appendNumber(QStringLiteral("2"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("1\n2"));
    // A sent-log list: one number a line, then a line break; never glued to the last line.
    pane->appendNumberList(QStringLiteral("3,4"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("1\n2\n3\n4\n"));
    QCOMPARE(pane->hm->text(), QStringLiteral("4"));
    pane->appendNumberList(QStringLiteral("5"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n"));
  }

  void loadTextFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("号码.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(Gbk::encode(QStringLiteral("13800138000\r\n张三 13900139000\r\n")));
    }
    pane->numbers->setText(QStringLiteral("10000000000"));
    // Cancelled: nothing happens.
    dialogs->queueFile(QString());
    pane->numbers->LbSpeedButton2->click();
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("10000000000"));
    // Loaded in place of the box's number ("替换"), in GBK.
    dialogs->queueAnswer(Dialogs::Answer::No);
    dialogs->queueFile(path);
    pane->numbers->LbSpeedButton2->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().buttons, Dialogs::Buttons::AppendReplaceCancel);
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000\n张三 13900139000"));
    QCOMPARE(pane->hm->text(), QStringLiteral("2"));
    QCOMPARE(pane->numbers->listStatus->text(), QStringLiteral("载入号码 2 个"));
    dialogs->clear();
    // A file that cannot be read: an error box, the list as it was.
    dialogs->queueAnswer(Dialogs::Answer::No);
    dialogs->queueFile(dir.filePath(QStringLiteral("gone.txt")));
    pane->numbers->LbSpeedButton2->click();
    QCOMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown.last().icon, Dialogs::Icon::Critical);
    QVERIFY2(dialogs->shown.last().text.contains(QStringLiteral("gone.txt")), qPrintable(dialogs->shown.last().text));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000\n张三 13900139000"));
    // A file past a limit of the reader: the message names the file and the limit, the
    // list stays as it was, the count too.
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
      QFile f(big);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("13800138000\n13900139000," + QByteArray(5000, '1') + "\n");
    }
    dialogs->queueAnswer(Dialogs::Answer::No);
    dialogs->queueFile(big);
    pane->numbers->LbSpeedButton2->click();
    QCOMPARE(dialogs->shown.size(), 4);
    QCOMPARE(dialogs->shown.last().icon, Dialogs::Icon::Critical);
    QCOMPARE(dialogs->shown.last().text, QStringLiteral("文件过大：“big.txt” 第 2 行超过 4096 个字符，未载入"));
    QCOMPARE(pane->mob->toPlainText(), QStringLiteral("13800138000\n张三 13900139000"));
    QCOMPARE(pane->hm->text(), QStringLiteral("2"));
  }

  // A number file loaded into a box that holds numbers: the question, and what each
  // answer leaves in the box, its count, its cost line and the status line.
  void loadIntoFilledBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("count");
    const QString typed = QStringLiteral("13800000001\n13800000002\n13800000003");
    QTest::newRow("追加 after three typed numbers")
        << typed << Dialogs::Answer::Yes << typed + QStringLiteral("\n13900000001\n13800000002")
        << QStringLiteral("追加号码 2 个，共 5 个") << QStringLiteral("5");
    QTest::newRow("追加 after a final line break") << QStringLiteral("13800000001\n") << Dialogs::Answer::Yes
                                                   << QStringLiteral("13800000001\n13900000001\n13800000002")
                                                   << QStringLiteral("追加号码 2 个，共 3 个") << QStringLiteral("3");
    QTest::newRow("替换") << typed << Dialogs::Answer::No << QStringLiteral("13900000001\n13800000002")
                          << QStringLiteral("载入号码 2 个") << QStringLiteral("2");
    QTest::newRow("取消") << typed << Dialogs::Answer::Cancel << typed << QString() << QStringLiteral("3");
    QTest::newRow("an empty box asks nothing")
        << QString() << Dialogs::Answer::Cancel << QStringLiteral("13900000001\n13800000002")
        << QStringLiteral("载入号码 2 个") << QStringLiteral("2");
  }
  void loadIntoFilledBox() {
    QFETCH(QString, box);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, expected);
    QFETCH(QString, status);
    QFETCH(QString, count);
    logIn(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("13900000001\n13800000002\n");
    }
    pane->numbers->setText(box);
    dialogs->queueAnswer(answer);
    dialogs->queueFile(path);
    pane->numbers->LbSpeedButton2->click();
    if (box.isEmpty()) {
      QVERIFY(dialogs->shown.isEmpty());
    } else {
      QCOMPARE(dialogs->shown.size(), 1);
      const FakeDialogs::Shown& question = dialogs->shown.first();
      QCOMPARE(question.caption, QStringLiteral("载入号码"));
      QCOMPARE(question.buttons, Dialogs::Buttons::AppendReplaceCancel);
      QVERIFY2(question.text.contains(
                   QStringLiteral("已有 %1 个号码").arg(box.count(u'\n') + (box.endsWith(u'\n') ? 0 : 1))),
               qPrintable(question.text));
    }
    QCOMPARE(pane->mob->toPlainText(), expected);
    QCOMPARE(pane->hm->text(), count);
    QCOMPARE(pane->numbers->listStatus->text(), status);
    QCOMPARE(pane->numbers->listStatus->isHidden(), status.isEmpty());
    // The cost line counts the box as it is now: a repeated number shows as one.
    const int repeats = expected.count(QStringLiteral("13800000002")) - 1;
    QVERIFY2(pane->costLine->text().contains(repeats > 0 ? QStringLiteral("其中重复 %1 个").arg(repeats)
                                                         : QStringLiteral("有效号码 %1 个").arg(count)),
             qPrintable(pane->costLine->text()));
  }

  // The pane holding a million numbers from a file, and the question of a load into a
  // box that holds numbers as the real message box shows it, rendered for a look.
  void screenshotsOfALoad() {
    logIn(false);
    pane->resize(800, 560);
    pane->show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QByteArray text;
      text.reserve(12000000);
      for (int i = 0; i < 1000000; ++i) text += QByteArray::number(13000000000LL + (i * 7919LL) % 900000) + '\n';
      f.write(text);
    }
    dialogs->queueFile(path);
    pane->numbers->LbSpeedButton2->click();
    QCOMPARE(pane->hm->text(), QStringLiteral("1000000"));
    QVERIFY2(pane->costLine->text().startsWith(QStringLiteral("号码 1000000 个，其中重复 100000 个")),
             qPrintable(pane->costLine->text()));
    shoot(pane, QStringLiteral("sms-pane-1000000-numbers"));
    // The real box: rendered, then answered "取消", which leaves the box as it was.
    dialogs.reset();
    QString shot;
    QTimer::singleShot(0, this, [&shot, this] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      shot = SaveScreenshot(box, QStringLiteral("compose-shots"), QStringLiteral("sms-pane-load-question"));
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("取消")) b->click();
    });
    pane->numbers->loadFile(path);
    dialogs = std::make_unique<FakeDialogs>();
    QVERIFY(!shot.isEmpty());
    QCOMPARE(pane->hm->text(), QStringLiteral("1000000"));
  }

  // A status line about the last load or duplicate removal goes as soon as the box
  // changes by any other route.
  void listStatusFollowsTheBox_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("numbers from a spreadsheet import") << 0;
    QTest::newRow("清空号码") << 1;
    QTest::newRow("a digit typed") << 2;
    QTest::newRow("the box refilled after a send") << 3;
    QTest::newRow("the box emptied after a send") << 4;
  }
  void listStatusFollowsTheBox() {
    QFETCH(int, change);
    pane->resize(800, 560);
    pane->show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(numberLines(51).toLatin1() + "\n" + numberLines(49).toLatin1());
    }
    NumberListWidget* list = pane->numbers;
    for (const bool dedupe : {false, true}) {
      list->clear();
      dialogs->queueFile(path);
      list->LbSpeedButton2->click();
      QCOMPARE(list->listStatus->text(), QStringLiteral("载入号码 100 个"));
      if (dedupe) {
        list->LbSpeedButton5->click();
        QCOMPARE(list->listStatus->text(), QStringLiteral("去掉重复号码 49 个，剩余 51 个"));
      }
      QVERIFY(list->listStatus->isVisible());
      switch (change) {
        case 0:
          pane->appendNumbers(QStringList{QStringLiteral("13900000000"), QStringLiteral("13900000001")});
          break;
        case 1:
          list->LbSpeedButton7->click();
          break;
        case 2:
          pane->mob->setFocus();
          QTest::keyClick(pane->mob, Qt::Key_5);
          break;
        case 3:
          list->setText(QStringLiteral("13800000000"));
          break;
        case 4:
          list->clear();
          break;
      }
      QVERIFY2(list->listStatus->isHidden(), qPrintable(list->listStatus->text()));
      QVERIFY(list->listStatus->text().isEmpty());
    }
  }

  void listVariants() {
    // The voice, MMS and fax panes count lines and take their own entries.
    NumberListWidget::Variant fax;
    fax.boxName = QStringLiteral("faxno");
    fax.countMode = NumberListWidget::CountMode::Lines;
    fax.entryRule = NumberList::EntryRule::Fax;
    fax.entryMaxLength = 17;
    fax.entryTakesComma = true;
    NumberListWidget list(fax);
    QCOMPARE(list.mob->objectName(), QStringLiteral("faxno"));
    list.setText(QStringLiteral("01088886666\n\n01099997777,1\n"));
    QCOMPARE(list.hm->text(), QStringLiteral("3"));
    QTest::keyClicks(list.inmob, QStringLiteral("13800138000"));
    QTest::keyClick(list.inmob, Qt::Key_Return);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("号码格式有误！")});
    list.inmob->clear();
    QTest::keyClicks(list.inmob, QStringLiteral("010,88886666"));
    QTest::keyClick(list.inmob, Qt::Key_Return);
    QCOMPARE(list.mob->toPlainText(), QStringLiteral("01088886666\n\n01099997777,1\n010,88886666"));
    QCOMPARE(list.hm->text(), QStringLiteral("4"));

    NumberListWidget::Variant mms;
    mms.hasEntry = false;
    mms.hasAddressBook = mms.hasSheetImport = false;
    NumberListWidget plain(mms);
    QVERIFY(plain.inmob == nullptr);
    QVERIFY(plain.LbSpeedButton1->isHidden());
    QVERIFY(plain.LbSpeedButton3->isHidden());
  }

  void newsBox() {
    QVERIFY(service.setNews(QStringLiteral("第一行<br>第二行 <b>粗</b>")));
    showPane();
    QTRY_COMPARE(pane->info->toPlainText(), QStringLiteral("第一行\n第二行 <b>粗</b>"));
    QVERIFY(clock->sleeps().contains(1000));
    // Refresh: emptied, fetched again.
    QVERIFY(service.setNews(QStringLiteral("新消息")));
    Q_EMIT pane->Label16->linkActivated(QStringLiteral("#"));
    QTRY_COMPARE(pane->info->toPlainText(), QStringLiteral("新消息"));
  }

  void keywordFile() {
    FakeLauncher launcher;
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Without the list: said so, nothing opened.
    Q_EMIT pane->StaticText1->linkActivated(QStringLiteral("#"));
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("未找到违规关键字列表文件 keyword.txt。")});
    QCOMPARE(dialogs->shown.first().caption, Dialogs::programTitle());
    QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Information);
    QVERIFY(launcher.urls().isEmpty());
    // With it: opened with the desktop's application, nothing said.
    QFile list(dir.filePath(QStringLiteral("keyword.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.close();
    dialogs->clear();
    Q_EMIT pane->StaticText1->linkActivated(QStringLiteral("#"));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(launcher.urls().size(), 1);
    QCOMPARE(QUrl(launcher.urls().first()).toLocalFile(), list.fileName());
  }

  void phraseButton() {
    ctx->form2->ShowPane(pane);
    pane->btfdy->click();
    QCOMPARE(ctx->form2->markerX(), ctx->form2->Image26->x());
    QWidget* front = ctx->form2->Panel1->childAt(ctx->form2->Panel1->rect().center());
    while (front && front->parentWidget() != ctx->form2->Panel1) front = front->parentWidget();
    QCOMPARE(front, static_cast<QWidget*>(ctx->form5));
  }

  void screenshots() {
    QVERIFY(service.setNews(QStringLiteral("尊敬的用户您好，欢迎使用短信群发平台！<br>公告：短信通道运行正常。")));
    showPane();
    QTRY_VERIFY(!pane->info->toPlainText().isEmpty());
    shoot(pane, QStringLiteral("compose-no-schedule"));
    logIn(true);
    shoot(pane, QStringLiteral("compose-800x468"));

    pane->numbers->setText(numberLines(5000));
    pane->setMessageText(
        QStringLiteral("【通知】尊敬的客户您好，本周六上午九点在公司三楼会议室召开年度总结大会，请准时参加。"
                       "如有疑问请致电客服热线，谢谢！"));
    pane->chk1->click();
    shoot(pane, QStringLiteral("compose-long-list"));

    // During a send: the gateway answers slowly.
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    pane->chk1->click();
    pane->numbers->setText(numberLines(3));
    dialogs->queueAnswer(Dialogs::Answer::Ok);
    pane->btsend->click();
    QTRY_VERIFY(pane->sendlog->toPlainText().contains(QStringLiteral("正在发送")));
    shoot(pane, QStringLiteral("compose-sending"));
    QTRY_VERIFY_WITH_TIMEOUT(pane->btsend->isEnabled(), 15000);
    shoot(pane, QStringLiteral("compose-sent"));

    pane->hide();
    ctx->form2->resize(800, 600);
    ctx->form2->ShowPane(pane);
    ctx->form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(ctx->form2));
    shoot(ctx->form2, QStringLiteral("compose-main-window"));
  }
};

QTEST_MAIN(TstComposePane)
#include "tst_compose_pane.moc"
