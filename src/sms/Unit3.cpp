/*
 * Builds and runs the send-SMS pane: the number list on the left, the message box beside the
 * account figures, the counters, the schedule row, the cost box, and a news area with a progress
 * panel laid over it. Edits to the text recount characters, billed length and segments through
 * MessageText; edits to the number list recount the sendable numbers; both feed the cost preview.
 * A send first waits for the navigator's reply fetch, then startSend asks its questions and hands
 * a SendTaskInput to a SendsmsThread, whose signals watchTask turns into log lines, progress and
 * button states. sending_ and the list's busy state keep a second task from starting while one
 * runs or the list is rebuilt.
 */
#include "sms/Unit3.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>
#include <utility>

#include "account/Amount.h"
#include "account/Login.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "service/HttpClient.h"
#include "settings/FileFolders.h"
#include "sms/MessageText.h"
#include "sms/NewsThread.h"
#include "sms/SendEngine.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NoticeBox.h"
#include "widgets/TaskPane.h"
#include "widgets/WindowContext.h"

namespace {

QLabel* label(QWidget* parent, const QString& text) {
  return new QLabel(text, parent);
}

// A figure from the session, coloured so it stands apart from its caption and unit.
QLabel* valueLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setStyleSheet(QStringLiteral("color: rgb(0, 70, 150);"));
  return l;
}

// Read-only, and focused only by a click: the count can be selected and copied, while Tab passes
// it by.
QLineEdit* readOnlyField(QWidget* parent, const QString& name, const QString& text, int width) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(name);
  f->setReadOnly(true);
  f->setFocusPolicy(Qt::ClickFocus);
  f->setAlignment(Qt::AlignCenter);
  f->setFixedWidth(width);
  return f;
}

}  // namespace

TForm3::TForm3(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm3"), QStringLiteral("发送短信"), parent), ctx_(ctx) {
  auto* middle = new QVBoxLayout;
  middle->setSpacing(5);
  middle->addLayout(buildMessageRow(), 5);
  middle->addLayout(buildCounterRows());
  middle->addLayout(buildScheduleRows());
  middle->addWidget(buildNewsArea(), 4);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, SkinPane::kHeadingHeight + 4, 8, 6);
  outer->setSpacing(10);
  outer->addWidget(buildNumbers());
  outer->addLayout(middle, 1);

  // The connections come first, then showAccount and showPreview fill the pane from the session as
  // it is now; later changes reach it through sessionChanged and countSendable.
  connect(&ctx_.session, &Session::changed, this, &TForm3::sessionChanged);
  connect(numbers, &NumberListWidget::countChanged, this, &TForm3::countSendable);
  showAccount();
  showPreview();
  ctx_.navigator.registerTarget(PaneId::Sms, this);
}

// The recipient number list, on the left.
QWidget* TForm3::buildNumbers() {
  numbers = new NumberListWidget(NumberListWidget::Variant::sms(), this);
  // mob, hm and inmob point to the number widget's own children, so the pane's code can reach them
  // directly.
  mob = numbers->mob;
  hm = numbers->hm;
  inmob = numbers->inmob;
  numbers->setFixedWidth(262);
  connect(numbers->LbSpeedButton1, &QPushButton::clicked, this, &TForm3::LbSpeedButton1Click);
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this, &TForm3::LbSpeedButton8Click);
  connect(numbers->LbSpeedButton3, &QPushButton::clicked, this,
          [this] { ctx_.navigator.openNumberImport(QStringLiteral("form3")); });
  // While the list is being rebuilt its text is not the list: no task may read it.
  connect(numbers, &NumberListWidget::busyChanged, this, [this] { btsend->setEnabled(!sending_ && !numbers->busy()); });
  return numbers;
}

// The message box with the account box beside it.
QLayout* TForm3::buildMessageRow() {
  auto* txtCaption = label(this, QStringLiteral("短信内容 "));
  txtCaption->setObjectName(QStringLiteral("Label_txt"));
  txt = new QPlainTextEdit(this);
  txt->setObjectName(QStringLiteral("txt"));
  connect(txt, &QPlainTextEdit::textChanged, this, &TForm3::txtChange);
  QGroupBox* account = buildAccountBox();

  auto* messageColumn = new QVBoxLayout;
  messageColumn->setSpacing(3);
  messageColumn->addWidget(txtCaption);
  messageColumn->addWidget(txt, 1);
  auto* topRow = new QHBoxLayout;
  topRow->setSpacing(8);
  topRow->addLayout(messageColumn, 1);
  topRow->addWidget(account, 0, Qt::AlignTop);
  return topRow;
}

QGroupBox* TForm3::buildAccountBox() {
  auto* account = new QGroupBox(QStringLiteral("帐户信息"), this);
  account->setObjectName(QStringLiteral("GroupBox_account"));
  account->setFixedWidth(176);
  auto* accountGrid = new QGridLayout(account);
  accountGrid->setContentsMargins(8, 12, 6, 4);
  accountGrid->setHorizontalSpacing(2);
  accountGrid->setVerticalSpacing(3);
  // These are placeholders until showAccount runs. uid keeps "Guest" while the session's uid is
  // empty, because showAccount sets it only when it is not empty.
  uid = valueLabel(account, QStringLiteral("uid"), QStringLiteral("Guest"));
  money = valueLabel(account, QStringLiteral("money"), Amount::display(QStringLiteral("000000.00")));
  dj = valueLabel(account, QStringLiteral("dj"), QStringLiteral("0.1"));
  cdj = valueLabel(account, QStringLiteral("cdj"), QStringLiteral("0.3"));
  vdj = valueLabel(account, QStringLiteral("vdj"), QStringLiteral("0.2"));
  fdj = valueLabel(account, QStringLiteral("fdj"), QStringLiteral("0.3"));
  money->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0); font-weight: bold;"));
  // Each entry fills one grid row: the caption in column 0, the value in column 1, the unit in
  // column 2. After the six rows, row is 6, so the refresh link below gets its own row spanning
  // all three columns.
  const struct {
    const char16_t* before;
    QLabel* value;
    const char16_t* after;
  } rows[] = {{u"账号：", uid, u""},      {u"余额：", money, u"元"},    {u"短信：", dj, u"元/条"},
              {u"彩信：", cdj, u"元/条"}, {u"语音：", vdj, u"元/分钟"}, {u"传真：", fdj, u"元/分钟"}};
  int row = 0;
  for (const auto& r : rows) {
    accountGrid->addWidget(label(account, QString::fromUtf16(r.before)), row, 0);
    accountGrid->addWidget(r.value, row, 1);
    accountGrid->addWidget(label(account, QString::fromUtf16(r.after)), row, 2);
    ++row;
  }
  accountGrid->setColumnStretch(1, 1);
  // linkLabel parents the label to the pane; it is moved into the account box so that the box's
  // grid can hold it.
  Label26 = linkLabel(QStringLiteral("Label26"), QStringLiteral(" [ 刷新余额 ]"));
  Label26->setParent(account);
  accountGrid->addWidget(Label26, row, 0, 1, 3, Qt::AlignRight);
  connect(Label26, &QLabel::linkActivated, this, &TForm3::Label26Click);
  return account;
}

// Characters, the per-message limit, the billing note and the segment count.
QLayout* TForm3::buildCounterRows() {
  zf = readOnlyField(this, QStringLiteral("zf"), QStringLiteral("0"), 44);
  // This shows the length the counter bills per message (Counters::billed). The "60" is only shown
  // until txtChange first runs.
  maxsmstxt = new QLabel(QStringLiteral("60"), this);
  maxsmstxt->setObjectName(QStringLiteral("maxsmstxt"));
  maxsmstxt->setFont(Skin::font(22, true));
  maxsmstxt->setStyleSheet(QStringLiteral("color: rgb(220, 60, 0);"));
  Label15 = new QLabel(MessageText::initialNote(), this);
  Label15->setObjectName(QStringLiteral("Label15"));
  sendno = readOnlyField(this, QStringLiteral("sendno"), QStringLiteral("1"), 40);
  StaticText1 = linkLabel(QStringLiteral("StaticText1"), QStringLiteral("了解违规关键字!"));
  connect(StaticText1, &QLabel::linkActivated, this, &TForm3::StaticText1Click);

  auto* counterRow = new QHBoxLayout;
  counterRow->setSpacing(4);
  counterRow->addWidget(label(this, QStringLiteral("字符数：")));
  counterRow->addWidget(zf);
  counterRow->addSpacing(8);
  counterRow->addWidget(label(this, QStringLiteral("移动/联通")));
  counterRow->addWidget(maxsmstxt);
  counterRow->addWidget(Label15);
  counterRow->addStretch(1);
  auto* segmentRow = new QHBoxLayout;
  segmentRow->setSpacing(4);
  segmentRow->addWidget(label(this, QStringLiteral("将分成")));
  segmentRow->addWidget(sendno);
  segmentRow->addWidget(label(this, QStringLiteral("条发送")));
  segmentRow->addStretch(1);
  segmentRow->addWidget(StaticText1);
  // Characters GBK cannot carry, named before they are sent as "?".
  gbkWarning = new QLabel(this);
  gbkWarning->setObjectName(QStringLiteral("gbkWarning"));
  gbkWarning->setTextFormat(Qt::PlainText);
  gbkWarning->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0);"));
  gbkWarning->hide();
  auto* rows = new QVBoxLayout;
  rows->setSpacing(5);
  rows->addLayout(counterRow);
  rows->addLayout(segmentRow);
  rows->addWidget(gbkWarning);
  return rows;
}

// The schedule row with "插入短语", and the hint with the send button.
QLayout* TForm3::buildScheduleRows() {
  scheduleRow = new QWidget(this);
  scheduleRow->setObjectName(QStringLiteral("scheduleRow"));
  chk1 = new QCheckBox(QStringLiteral("定时短信"), scheduleRow);
  chk1->setObjectName(QStringLiteral("chk1"));
  t_date = new QDateEdit(scheduleRow);
  t_date->setObjectName(QStringLiteral("t_date"));
  t_date->setCalendarPopup(true);
  t_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  t_date->setDate(Clock::instance().today());
  t_date->setFixedWidth(104);
  t_hh = new QComboBox(scheduleRow);
  t_hh->setObjectName(QStringLiteral("t_hh"));
  // The hours are "00" to "23", zero-padded. That is why chk1Click can find "12" by its text and
  // confirmSchedule can read the hour back with toInt.
  for (int h = 0; h < 24; ++h) t_hh->addItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
  // No minutes are listed until the box is ticked: chk1Click fills "00" to "59" at that moment.
  t_mm = new QComboBox(scheduleRow);
  t_mm->setObjectName(QStringLiteral("t_mm"));
  for (QComboBox* box : {t_hh, t_mm}) {
    box->setFixedWidth(52);
    box->setMaxVisibleItems(12);
  }
  // The date and time stay disabled until chk1 is ticked.
  for (QWidget* w : std::initializer_list<QWidget*>{t_date, t_hh, t_mm}) {
    w->setEnabled(false);
    w->setFixedHeight(24);
  }
  auto* scheduleLayout = new QHBoxLayout(scheduleRow);
  scheduleLayout->setContentsMargins(0, 0, 0, 0);
  scheduleLayout->setSpacing(3);
  scheduleLayout->addWidget(chk1);
  scheduleLayout->addSpacing(4);
  scheduleLayout->addWidget(t_date);
  scheduleLayout->addWidget(label(scheduleRow, QStringLiteral("日")));
  scheduleLayout->addWidget(t_hh);
  scheduleLayout->addWidget(label(scheduleRow, QStringLiteral("时")));
  scheduleLayout->addWidget(t_mm);
  scheduleLayout->addWidget(label(scheduleRow, QStringLiteral("分")));
  connect(chk1, &QCheckBox::clicked, this, &TForm3::chk1Click);
  scheduleHint = label(this, QStringLiteral("提示：不勾选 为立即发送"));
  scheduleHint->setObjectName(QStringLiteral("scheduleHint"));
  scheduleHint->setStyleSheet(QStringLiteral("color: rgb(110, 120, 130);"));

  btfdy = new QPushButton(QStringLiteral("插入短语"), this);
  btfdy->setObjectName(QStringLiteral("btfdy"));
  btfdy->setFixedHeight(24);
  btfdy->setCursor(Qt::PointingHandCursor);
  connect(btfdy, &QPushButton::clicked, this, &TForm3::btfdyClick);
  // In "(&G)" the ampersand makes G the button's keyboard mnemonic.
  btsend = new QPushButton(QStringLiteral("(&G)发送短信"), this);
  btsend->setObjectName(QStringLiteral("btsend"));
  btsend->setProperty("accent", true);
  btsend->setFixedSize(120, 30);
  btsend->setCursor(Qt::PointingHandCursor);
  connect(btsend, &QPushButton::clicked, this, &TForm3::btsendClick);

  auto* scheduleLine = new QHBoxLayout;
  scheduleLine->setSpacing(8);
  scheduleLine->addWidget(scheduleRow);
  scheduleLine->addWidget(btfdy);
  scheduleLine->addWidget(buildPersonalMode());
  scheduleLine->addStretch(1);
  auto* actionLine = new QHBoxLayout;
  actionLine->addWidget(scheduleHint);
  actionLine->addStretch(1);
  // The cost of the task beside the send button, and when to ask before sending it.
  costBox = new CostBox(this);
  costLine = costBox->costLine;
  confirmCost = costBox->confirmCost;
  confirmLimit = costBox->confirmLimit;
  costLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Long figures never widen the pane.
  costLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  actionLine->addWidget(costBox->confirmRow);
  actionLine->addSpacing(6);
  actionLine->addWidget(btsend);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(5);
  rows->addLayout(scheduleLine);
  rows->addWidget(costLine);
  rows->addLayout(actionLine);
  return rows;
}

// The news box, and the progress panel laid over it while a task runs.
QWidget* TForm3::buildNewsArea() {
  // Panel2 is a child of this area but not in its layout. The event filter keeps its geometry
  // equal to the area's rect, so when shown it covers the news.
  newsArea_ = new QWidget(this);
  newsArea_->setObjectName(QStringLiteral("newsArea"));
  auto* newsLayout = new QVBoxLayout(newsArea_);
  newsLayout->setContentsMargins(0, 0, 0, 0);
  newsLayout->setSpacing(2);
  auto* newsHead = new QHBoxLayout;
  Label14 = new QLabel(QStringLiteral(" 最新消息"), newsArea_);
  Label14->setObjectName(QStringLiteral("Label14"));
  Label14->setFont(Skin::font(12, true));
  Label14->setStyleSheet(QStringLiteral("color: rgb(20, 60, 110);"));
  Label16 = linkLabel(QStringLiteral("Label16"), QStringLiteral(" [ 刷新 ]"));
  Label16->setParent(newsArea_);
  connect(Label16, &QLabel::linkActivated, this, &TForm3::Label16Click);
  newsHead->addWidget(Label14);
  newsHead->addWidget(Label16);
  newsHead->addStretch(1);
  info = new QPlainTextEdit(newsArea_);
  info->setObjectName(QStringLiteral("info"));
  info->setReadOnly(true);
  newsLayout->addLayout(newsHead);
  newsLayout->addWidget(info, 1);
  // The filter catches Resize, to track the area's size for Panel2.
  newsArea_->installEventFilter(this);

  Panel2 = new QFrame(newsArea_);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* panelLayout = new QVBoxLayout(Panel2);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  panelLayout->setSpacing(3);
  sendlog = new QPlainTextEdit(Panel2);
  sendlog->setObjectName(QStringLiteral("sendlog"));
  sendlog->setReadOnly(true);
  // Progress and log lines are not shown one by one. The first queued signal starts this single
  // shot, and everything that arrives within the 100 ms before it fires is shown together by
  // showQueued.
  showQueuedTimer_.setSingleShot(true);
  showQueuedTimer_.setInterval(100);
  connect(&showQueuedTimer_, &QTimer::timeout, this, &TForm3::showQueued);
  LbSpeedButton4 = new QPushButton(QStringLiteral("关闭消息！"), Panel2);
  LbSpeedButton4->setObjectName(QStringLiteral("LbSpeedButton4"));
  LbSpeedButton4->setFixedHeight(24);
  LbSpeedButton4->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm3::LbSpeedButton4Click);
  sendProgress = new QProgressBar(Panel2);
  sendProgress->setObjectName(QStringLiteral("sendProgress"));
  sendProgress->setFixedHeight(18);
  sendProgress->setMaximumWidth(110);  // room for the counts beside it and the stop button
  sendProgress->setFormat(QStringLiteral("%v/%m"));
  sendCounts = new QLabel(Panel2);
  sendCounts->setObjectName(QStringLiteral("sendCounts"));
  sendCounts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  btstop = new QPushButton(QStringLiteral("停止发送"), Panel2);
  btstop->setObjectName(QStringLiteral("btstop"));
  btstop->setFixedHeight(24);
  btstop->setCursor(Qt::PointingHandCursor);
  btstop->hide();
  // The stop request is made once: the button is then disabled. Pending lines are flushed first,
  // so the "正在停止" line comes after the lines already received. The task still finishes its current
  // batch and then emits ended.
  connect(btstop, &QPushButton::clicked, this, [this] {
    if (!task_) return;
    task_->requestStop();
    btstop->setEnabled(false);
    showQueued();
    sendlog->appendPlainText(QStringLiteral("正在停止：当前批次结束后不再发送。"));
  });
  auto* panelButtons = new QHBoxLayout;
  panelButtons->addWidget(sendProgress, 1);
  panelButtons->addWidget(sendCounts, 2);
  panelButtons->addWidget(btstop);
  panelButtons->addWidget(LbSpeedButton4);
  panelLayout->addWidget(sendlog, 1);
  panelLayout->addLayout(panelButtons);
  // The filter catches a double-click on the panel, which closes it like the close button.
  Panel2->installEventFilter(this);
  Panel2->hide();
  return newsArea_;
}

QLabel* TForm3::linkLabel(const QString& name, const QString& caption) {
  auto* l = new QLabel(this);
  l->setObjectName(name);
  // The caption is HTML-escaped into an anchor whose href "#" is never followed; a click only
  // emits linkActivated. The tooltip is the caption trimmed, so " [ 刷新余额 ]" shows as "[ 刷新余额 ]".
  l->setText(QStringLiteral("<a href=\"#\" style=\"color: rgb(0, 90, 200);\">%1</a>").arg(caption.toHtmlEscaped()));
  l->setTextFormat(Qt::RichText);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  l->setCursor(Qt::PointingHandCursor);
  l->setToolTip(caption.trimmed());
  return l;
}

// ---------------------------------------------------------------------------------------
// What other panes use

void TForm3::setMessageText(const QString& text) {
  txt->setPlainText(text);
}

QString TForm3::messageText() const {
  return txt->toPlainText();
}

QString TForm3::numbersText() const {
  return numbers->text();
}

void TForm3::appendNumbers(const QStringList& list) {
  numbers->appendLines(list);
}

void TForm3::appendNumberList(const QString& commaList) {
  numbers->appendCommaList(commaList);
}

// A resend is refused while a task runs or the list is rebuilt, and it asks before replacing
// numbers already in the box.
void TForm3::resend(const ResendRequest& request) {
  if (sending_ || numbers->busy()) {
    Dialogs::instance().message(this, QStringLiteral("正在发送，请等本次任务结束后再重发。"), Dialogs::programTitle(),
                                Dialogs::Icon::Information);
    return;
  }
  if (numbers->count() > 0 &&
      Dialogs::instance().message(this, QStringLiteral("号码框中已有号码，重发将替换这些号码。是否继续？"),
                                  QStringLiteral("重发失败"), Dialogs::Icon::Question,
                                  Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
    return;
  // The stored list is comma-separated, and the box takes one number per line: "138…,139…" becomes
  // two lines.
  numbers->setText(QString(request.numbers).replace(u',', u'\n'));
  setMessageText(request.text);
  // This is set just before the click. startSend takes it with std::exchange, so it applies to
  // that one send only.
  resending_ = request;
  btsendClick();
}

// ---------------------------------------------------------------------------------------
// Account values

void TForm3::sessionChanged() {
  showAccount();
  showPreview();
  // The per-message limit may have changed.
  txtChange();
}

void TForm3::showAccount() {
  const Session& s = ctx_.session;
  // An empty uid leaves the label's current text in place.
  if (!s.uid.isEmpty()) uid->setText(s.uid);
  money->setText(Amount::display(s.money));
  dj->setText(s.dj);
  cdj->setText(s.cdj);
  vdj->setText(s.vdj);
  fdj->setText(s.fdj);
  // Scheduled sending only for accounts that are offered it; without it the phrase
  // button moves to the left of the message area.
  scheduleRow->setVisible(s.timedsms);
  scheduleHint->setVisible(s.timedsms);
}

// ---------------------------------------------------------------------------------------
// Message text

void TForm3::txtChange() {
  const QString current = txt->toPlainText();
  const QString normalised = MessageText::normalise(current);
  if (normalised != current) {
    // The normalised text is written back first. The resulting textChanged runs txtChange again,
    // and that second run does the counting.
    ReplaceLineBreaksKeepingCaret(txt, current, normalised);  // runs this handler once more, which counts
    return;
  }
  // The counters show what will be billed: the text as it leaves the box.
  const QString out = MessageText::outgoing(normalised);
  const MessageText::Counters c = MessageText::count(out, MessageText::limitOf(ctx_.session.maxsmstxt));
  zf->setText(QString::number(c.characters));
  maxsmstxt->setText(QString::number(c.billed));
  // When count gives no note, the previous note stays on Label15.
  if (c.note) Label15->setText(*c.note);
  sendno->setText(QString::number(c.segments));
  showPreview();
  // An empty result means that every character can be sent, so the warning hides.
  const QString lost = MessageText::unsendable(out);
  gbkWarning->setText(lost.isEmpty() ? QString() : MessageText::unsendableWarning(lost));
  gbkWarning->setVisible(!lost.isEmpty());
}

// ---------------------------------------------------------------------------------------
// Scheduled sending

void TForm3::chk1Click() {
  const bool on = chk1->isChecked();
  // Ticking resets the schedule to today at 12:00, with the minutes refilled and set to "00".
  // Unticking only disables the widgets and keeps their values.
  if (on) {
    t_date->setDate(Clock::instance().today());
    t_mm->clear();
    for (int m = 0; m < 60; ++m) t_mm->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    t_mm->setCurrentIndex(0);
    t_hh->setCurrentIndex(t_hh->findText(QStringLiteral("12")));
  }
  t_date->setEnabled(on);
  t_hh->setEnabled(on);
  t_mm->setEnabled(on);
}

// ---------------------------------------------------------------------------------------
// Sending

void TForm3::btsendClick() {
  // awaitingReplies_ blocks further clicks while the navigator fetches replies. The callback
  // clears it and passes a failure text to startSend, which writes it at the top of the log when
  // the task begins.
  if (sending_ || awaitingReplies_ || numbers->busy()) return;
  // The replies first, so that a number unsubscribed a moment ago is left out.
  awaitingReplies_ = true;
  ctx_.navigator.beforeSend(this, BusySign{{btsend}, nullptr, QString()}, [this](const ReplyFetchNote& note) {
    awaitingReplies_ = false;
    startSend(note.ok ? QString() : note.failureText());
  });
}

void TForm3::startSend(const QString& replyNote) {
  // A resend is one only for the click that follows it.
  const std::optional<ResendRequest> resend = std::exchange(resending_, std::nullopt);
  if (sending_ || numbers->busy()) return;
  // A continued task replaces its journal entry only when it really starts, and only
  // with the numbers it was given: an edited box is a task of its own.
  // The questions below are modal, so the box stays as it is until the task takes it.
  // Lines that are each one number (or blank) go to the task as they are kept, counted
  // by their tally; any other list as its text, put together once (a long list takes a
  // while).
  const NumberLines& boxLines = numbers->lines();
  // When every line is one number or blank, the task gets the lines and no text is built. The text
  // is still built while a stopped task awaits continuation, so it can be compared with
  // replacingText_.
  const bool byLines = boxLines.oneEntryPerLine();
  const QString numbersText = !byLines || replacing_ ? numbers->text() : QString();
  // A stopped task is continued only if the box is exactly what numbersLeft put there. For
  // example, journal task 42 with an untouched box gives replaces 42; any edit gives 0, and the
  // send becomes a new task.
  const qint64 replaces = replacing_ && numbersText == replacingText_ ? replacing_ : 0;
  const qint64 continuesLogTask = replaces ? replacingLogTask_ : 0;
  const Session& session = ctx_.session;
  const int limit = MessageText::limitOf(session.maxsmstxt);
  const int characters = zf->text().toInt();
  const qint64 numberCount = numbers->count();
  const int segments = sendno->text().toInt();
  // What the task will send, worked out before any question: the opt-out list out first,
  // then the numbers listed twice.
  const SendsmsThread::Preparation prep =
      byLines ? SendsmsThread::prepare(Database::conn1(), session.account(), boxLines)
              : SendsmsThread::prepare(Database::conn1(), session.account(), numbersText);
  // If the opt-out list cannot be read, nothing is sent.
  if (!prep.readable) {
    Dialogs::instance().message(this, SendsmsThread::optOutUnreadableText(), Dialogs::programTitle(),
                                Dialogs::Icon::Warning);
    return;
  }
  // A balance that cannot pay is said at once, not after the questions.
  const qint64 listed = numberCount - prep.excluded;
  if (!coversTask(listed - prep.repeats, segments)) return;
  bool onceEach = true;
  if (prep.repeats > 0) {
    // Only an explicit No sends the repeats; any other answer keeps onceEach true.
    onceEach =
        Dialogs::instance().message(this, CostPreview::repeatsQuestion(prep.repeats), CostPreview::repeatsCaption(),
                                    Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::No;
    if (!onceEach && !coversTask(listed, segments)) return;
  }
  if (MessageText::needsConfirmation(characters, limit)) {
    const Dialogs::Answer answer = Dialogs::instance().message(
        this, MessageText::confirmationText(limit, numberCount, segments), MessageText::confirmationCaption(),
        Dialogs::Icon::Question, Dialogs::Buttons::OkCancel);
    if (answer != Dialogs::Answer::Ok) return;
  }
  bool scheduled = chk1->isChecked();
  // A past time the user agrees to send now turns scheduled off; a refusal cancels the send.
  if (!confirmSchedule(&scheduled)) return;
  // The question counts what the task will send.
  const qint64 repeatsLeftOut = onceEach ? prep.sendableRepeats : 0;
  // The preview starts from the box's kept sendable count, less the opted-out sendable numbers,
  // and less the repeats when they go once.
  const CostPreview preview =
      CostPreview::of(sendable_ - prep.sendableExcluded - repeatsLeftOut, segments, session.dj, session.money)
          .withRepeats(repeatsLeftOut);
  // The cost box shows the figures before the question, whatever the answer is.
  costBox->setPreview(preview);
  // A resend always asks, through its own question, in place of costBox->confirm.
  if (resend) {
    // Numbers that were billed once already: what goes out and what it costs is always
    // asked, with or without "发送前确认".
    if (Dialogs::instance().message(this, resend->question + u'\n' + preview.confirmationText(),
                                    QStringLiteral("重发失败"), Dialogs::Icon::Question,
                                    Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
      return;
  } else if (!costBox->confirm(preview)) {
    return;
  }
  // From here the send is committed. The continuation fields are cleared, because their values
  // were already captured in replaces and continuesLogTask.
  sending_ = true;
  replacing_ = 0;
  replacingLogTask_ = 0;
  replacingText_.clear();
  btsend->setEnabled(false);
  Panel2->show();
  Panel2->raise();

  SendTaskInput in = SendTaskInput::fromSession(ctx_.session);
  if (byLines)
    in.numberLines = boxLines.withoutTally();
  else
    in.numbersText = numbersText;
  in.messageText = MessageText::outgoing(txt->toPlainText());
  // The count is clamped to int's maximum because the input field is an int.
  in.numberCount = int(qMin<qint64>(numberCount, std::numeric_limits<int>::max()));
  in.segments = segments;
  in.scheduled = scheduled;
  in.scheduleDate = t_date->date();
  in.scheduleHour = t_hh->currentText();
  in.scheduleMinute = t_mm->currentText();
  in.replacesTask = replaces;
  in.onceEach = onceEach;
  in.taskId = continuesLogTask;
  // resendOf carries the rows being resent to the task.
  if (resend) in.resendOf = resend->rows;

  auto* task = new SendsmsThread(in);
  watchTask(task, replyNote);
  // Failed numbers replace the box's content, and a task that sent everything empties it.
  connect(task, &SendsmsThread::numbersFailed, this,
          [this](const QStringList& failed) { numbers->setText(failed.join(u'\n')); });
  connect(task, &SendsmsThread::numbersSent, this, [this] { numbers->clear(); });
  // A stopped task: the box holds what did not go out, and sending it continues the task.
  connect(task, &SendsmsThread::numbersLeft, this, [this](const QStringList& left, qint64 journalTask) {
    numbers->setText(left.join(u'\n'));
    // These two fields are what startSend compares on the next click, to decide whether that click
    // continues this journal task.
    replacing_ = journalTask;
    replacingText_ = numbers->text();
  });
  task->start();
}

void TForm3::watchTask(SendsmsThread* task, const QString& replyNote) {
  // task_ is what the stop button asks to stop.
  task_ = task;
  // When the task begins, pending output is flushed, the panel is reset for the new task, the stop
  // button is shown and the clock for the elapsed time starts.
  connect(task, &SendsmsThread::begun, this, [this, replyNote] {
    showQueued();
    LbSpeedButton4->setEnabled(false);
    btstop->setEnabled(true);
    btstop->show();
    sendlog->clear();
    if (!replyNote.isEmpty()) sendlog->appendPlainText(replyNote);
    sendProgress->reset();
    sendCounts->clear();
    taskStart_ = Clock::instance().now();
  });
  // Only the latest progress is kept; the timer shows it together with the queued lines.
  connect(task, &SendsmsThread::progress, this, [this](int done, int total, qint64 accepted, qint64 failed) {
    queuedProgress_ = Progress{done, total, accepted, failed};
    if (!showQueuedTimer_.isActive()) showQueuedTimer_.start();
  });
  connect(task, &SendsmsThread::line, this, &TForm3::queueLine);
  // A lost log row must not pass as one line among many: the first one of a task gets a box.
  connect(task, &SendsmsThread::rowNotSaved, this, [this, warned = false](const QString& error) mutable {
    if (std::exchange(warned, true)) return;
    showQueued();
    Dialogs::instance().message(
        this, QStringLiteral("发送记录未能保存到本地数据库，已发送的短信在发送记录中查不到。\n原因：") + error,
        Dialogs::programTitle(), Dialogs::Icon::Warning);
  });
  // Each charge reported by the task is passed to the session's charge.
  connect(task, &SendsmsThread::charged, this, [this](const QString& cost) { ctx_.session.charge(cost); });
  connect(task, &SendsmsThread::ended, this, [this] {
    showQueued();
    btstop->hide();
    // The sent log shows the task's rows (and those a resend marked) without a click.
    ctx_.navigator.sentLogChanged();
    // The panel is shown again here because a double-click on it hides it, even while its close
    // button is disabled during a task.
    Panel2->show();
    Panel2->raise();
    sending_ = false;
    // The send button stays disabled if the list is still being rebuilt; busyChanged enables it
    // later.
    btsend->setEnabled(!numbers->busy());
    LbSpeedButton4->setEnabled(true);
  });
}

bool TForm3::coversTask(qint64 numberCount, int segments) {
  const Session& s = ctx_.session;
  // The balance and the price are the session's texts, parsed as amounts.
  const std::optional<Amount> balance = Amount::parse(s.money);
  const std::optional<Amount> price = Amount::parse(s.dj);
  // Amounts that are not numbers are the task's to refuse, with its own line.
  if (!balance || !price) return true;
  // The cost is price × numbers × segments, with a negative count taken as 0. For example, price
  // 0.1, 85 numbers and 2 segments cost 17.00; a balance of 10.00 refuses it. A balance exactly
  // equal to the cost passes.
  const Amount cost = *price * (qMax<qint64>(0, numberCount) * segments);
  if (!(*balance < cost)) return true;
  Dialogs::instance().message(this,
                              QStringLiteral("您的余额不足以支付本次发送任务！\n本次需要 %1 元，账户余额 %2 元。")
                                  .arg(cost.toDisplay(), balance->toDisplay()),
                              Dialogs::programTitle(), Dialogs::Icon::Warning);
  return false;
}

bool TForm3::confirmSchedule(bool* scheduled) {
  if (!*scheduled) return true;
  // The time has seconds 0, so at 12:00:30 a schedule of 12:00 already counts as past. A time
  // equal to now passes.
  const QDateTime at(t_date->date(), QTime(t_hh->currentText().toInt(), t_mm->currentText().toInt()));
  if (at >= Clock::instance().now()) return true;
  const Dialogs::Answer answer = Dialogs::instance().message(
      this,
      QStringLiteral("定时时间 %1 已经过去。\n是否立即发送？").arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
      QStringLiteral("定时短信"), Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
  if (answer != Dialogs::Answer::Yes) return false;
  *scheduled = false;
  return true;
}

void TForm3::queueLine(const QString& line) {
  queuedLines_ << line;
  // The first pending line starts the timer; lines arriving later ride on the same shot.
  if (!showQueuedTimer_.isActive()) showQueuedTimer_.start();
}

void TForm3::showQueued() {
  // The timer is stopped first, so a shot already pending does not show again what this call
  // shows.
  showQueuedTimer_.stop();
  // One insertion for all the lines: the log lays itself out once.
  if (!queuedLines_.isEmpty()) sendlog->appendPlainText(std::exchange(queuedLines_, {}).join(u'\n'));
  if (const std::optional<Progress> p = std::exchange(queuedProgress_, std::nullopt))
    showProgress(p->done, p->total, p->accepted, p->failed);
}

void TForm3::showProgress(int done, int total, qint64 accepted, qint64 failed) {
  // A range of at least 1: a total of 0 would give Qt's 0–0 range, which shows a busy bar instead
  // of an empty one.
  sendProgress->setRange(0, qMax(1, total));
  sendProgress->setValue(done);
  const qint64 elapsed = taskStart_.msecsTo(Clock::instance().now()) / 1000;
  QString text = QStringLiteral("批次 %1/%2  成功号码 %3  失败号码 %4  用时 %5 秒")
                     .arg(done)
                     .arg(total)
                     .arg(accepted)
                     .arg(failed)
                     .arg(elapsed);
  // The estimate scales the elapsed time by the batches left, in whole seconds. For example, 3 of
  // 10 batches in 30 s gives 30 × 7 / 3 = 70 s. It is shown only while 0 < done < total.
  if (done > 0 && done < total) text += QStringLiteral("  预计剩余 %1 秒").arg(elapsed * (total - done) / done);
  sendCounts->setText(text);
}

// ---------------------------------------------------------------------------------------
// Cost preview

void TForm3::countSendable() {
  // The box keeps these counts as it is edited: nothing to walk here, however long the list.
  const NumberLines& lines = numbers->lines();
  sendable_ = lines.sendable();
  repeats_ = lines.repeats();
  showPreview();
}

void TForm3::teamStateChanged() {
  if (!costBox) return;
  // The navigator supplies the team opt-out note shown in the cost box.
  costBox->setNote(ctx_.navigator.teamOptOutNote());
}

void TForm3::showPreview() {
  // costLine is created after txt's textChanged is connected, so a text change during construction
  // can reach here before it exists.
  if (!costLine) return;
  const Session& s = ctx_.session;
  // Repeated numbers are sent once unless the user asks otherwise at the send.
  costBox->setPreview(
      CostPreview::of(sendable_ - repeats_, sendno->text().toInt(), s.dj, s.money).withRepeats(repeats_));
}

void TForm3::LbSpeedButton4Click() {
  // Closing the panel also empties the log, so the next task starts with an empty log.
  Panel2->hide();
  sendlog->clear();
}

// ---------------------------------------------------------------------------------------
// Other actions

void TForm3::btfdyClick() {
  ctx_.navigator.showPane(PaneId::Phrases);
}

void TForm3::LbSpeedButton1Click() {
  ctx_.navigator.showPane(PaneId::Contacts);
}

// The box's numbers are exported as one xlsx sheet. An empty box, a cancelled file dialog or a
// result marked nothing ends silently.
void TForm3::LbSpeedButton8Click() {
  const QString text = mob->toPlainText();
  if (text.isEmpty()) return;
  const QString path =
      FileFolders::saveFile(this, FileKind::NumberSheet, QStringLiteral("导出号码"), QStringLiteral("号码"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportResult result = ExportNumberTextToSheet(path, QStringLiteral("手机号码"), text);
  if (result.nothing) return;
  Dialogs::instance().message(this, result.message, result.caption,
                              result.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}

void TForm3::StaticText1Click() {
  // keyword.txt is looked up in the current working directory.
  const QString file = QDir::current().absoluteFilePath(QStringLiteral("keyword.txt"));
  if (!QFileInfo(file).isFile()) {
    Dialogs::instance().message(this, QStringLiteral("未找到违规关键字列表文件 keyword.txt。"), Dialogs::programTitle(),
                                Dialogs::Icon::Information);
    return;
  }
  Launcher::instance().openUrl(QUrl::fromLocalFile(file).toString());
}

void TForm3::Label26Click() {
  // The link itself says that the refresh runs, and takes no second click meanwhile.
  const QString url = ReshmoneyUrl(ctx_.session);
  // The worker only fetches the text; the reply is applied to the session and its notices shown by
  // the result handler.
  RunInBackground(
      this, BusySign{{Label26}, Label26, QStringLiteral("正在刷新余额…")}, [url] { return HttpGetText(url); },
      [this](const QString& reply) { ShowNotices(ApplyReshmoneyReply(reply, ctx_.session), this); });
}

void TForm3::Label16Click() {
  startNews();
}

// ---------------------------------------------------------------------------------------
// News

void TForm3::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Only non-spontaneous show events fetch news; a show that the window system sends on its own
  // does not.
  if (!event->spontaneous()) FormShow();
}

void TForm3::FormShow() {
  startNews();
}

void TForm3::startNews() {
  // Each fetch empties the box first, then appends every news text as its thread emits it.
  info->clear();
  auto* fetch = new load_http_new_Thread();
  connect(fetch, &load_http_new_Thread::news, this, [this](const QString& text) { info->appendPlainText(text); });
  fetch->start();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == newsArea_ && event->type() == QEvent::Resize) {
    Panel2->setGeometry(newsArea_->rect());
  } else if (watched == Panel2 && event->type() == QEvent::MouseButtonDblClick) {
    LbSpeedButton4Click();
    // The double-click is consumed here and goes no further.
    return true;
  }
  return SkinPane::eventFilter(watched, event);
}
