// The voice pane's call page (TForm12; the task page is in Unit12.cpp, the records page in the frame).
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "media/CallbackCall.h"
#include "media/Unit12.h"
#include "platform/Dialogs.h"
#include "settings/InstallSettings.h"
#include "widgets/Background.h"
#include "widgets/WindowContext.h"

namespace {

// Both callback number boxes start with CallbackCall::kDefaultNumber and hold up to 30 characters.
QLineEdit* numberBox(QWidget* parent, const QString& name) {
  auto* box = new QLineEdit(CallbackCall::kDefaultNumber, parent);
  box->setObjectName(name);
  box->setMaxLength(30);
  box->setFixedWidth(220);
  return box;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Call page

QWidget* TForm12::buildCallPage() {
  tt4 = new QWidget(this);
  tt4->setObjectName(QStringLiteral("tt4"));
  auto* group = new QGroupBox(QStringLiteral("回拔电话"), tt4);
  group->setObjectName(QStringLiteral("GroupBox_call"));
  from_tel = numberBox(group, QStringLiteral("from_tel"));
  to_tel = numberBox(group, QStringLiteral("to_tel"));
  // The pane filters both boxes so that focusing or clicking either one sets ttmc_, the keypad's
  // target.
  from_tel->installEventFilter(this);
  to_tel->installEventFilter(this);

  auto* pad = new QGridLayout;
  pad->setSpacing(4);
  // The twelve keys are laid out three per row by index: i / 3 gives the row and i % 3 the column.
  // For example, '*' (index 9) lands at row 3, column 0, and '#' (index 11) at row 3, column 2.
  const QString keys = QStringLiteral("123456789*0#");
  for (int i = 0; i < keys.size(); ++i) {
    auto* key = new QPushButton(keys.mid(i, 1), group);
    key->setObjectName(QStringLiteral("key_%1").arg(i));
    key->setFixedSize(52, 34);
    // Keys take no focus, so the caret stays in the number box being filled.
    key->setFocusPolicy(Qt::NoFocus);
    key->setFont(Skin::font(16, true));
    connect(key, &QPushButton::clicked, this, &TForm12::keypadClick);
    pad->addWidget(key, i / 3, i % 3);
    keypad << key;
  }
  btcall = new QPushButton(QStringLiteral("呼叫"), group);
  btcall->setObjectName(QStringLiteral("btcall"));
  btcall->setProperty("accent", true);
  btcall->setFixedSize(164, 32);
  btcall->setCursor(Qt::PointingHandCursor);
  connect(btcall, &QPushButton::clicked, this, &TForm12::btcallClick);
  Label11 = new QLabel(CallbackCall::kCalling, group);
  Label11->setObjectName(QStringLiteral("Label11"));
  Label11->setFont(Skin::font(14, true));
  Label11->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0);"));
  Label11->hide();
  // The one-second timer starts only when a call is accepted, in callReply.
  Timer11 = new QTimer(this);
  Timer11->setObjectName(QStringLiteral("Timer11"));
  Timer11->setInterval(1000);
  connect(Timer11, &QTimer::timeout, this, &TForm12::Timer11Timer);

  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(8);
  form->addWidget(new QLabel(QStringLiteral("您的号码："), group), 0, 0);
  form->addWidget(from_tel, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("对方号码："), group), 1, 0);
  form->addWidget(to_tel, 1, 1);
  form->addLayout(pad, 2, 1, Qt::AlignLeft);
  form->addWidget(btcall, 3, 1, Qt::AlignLeft);
  form->addWidget(Label11, 4, 1, Qt::AlignLeft);
  form->setColumnStretch(2, 1);
  auto* help = new QLabel(QStringLiteral("拨号规则：\n"
                                         "固定电话：00 + 国家代码 + 区号 + 电话号码\n"
                                         "手机：00 + 国家代码 + 手机号码（不加 0）\n"
                                         "例如：00861085551234，008613912345678"),
                          group);
  help->setObjectName(QStringLiteral("callHelp"));
  help->setStyleSheet(QStringLiteral("color: rgb(90, 100, 110);"));
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(14, 18, 14, 12);
  layout->setSpacing(12);
  layout->addLayout(form);
  layout->addWidget(help);
  layout->addStretch(1);
  auto* outer = new QVBoxLayout(tt4);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(group);
  return tt4;
}

void TForm12::keypadClick() {
  auto* key = qobject_cast<QPushButton*>(sender());
  if (!key) return;
  // The key's text is appended to the end of the target box, wherever the caret is.
  QLineEdit* target = ttmc_ == 1 ? from_tel : to_tel;
  target->setText(target->text() + key->text());
}

void TForm12::btcallClick() {
  const Session& s = ctx_.session;
  // A bad number gets a plain box; any other refusal is shown as the low-balance message.
  if (const auto refusal = CallbackCall::check(from_tel->text(), to_tel->text(), s.money)) {
    if (*refusal == CallbackCall::Refusal::BadNumber)
      Dialogs::instance().plain(CallbackCall::kBadNumber);
    else
      Dialogs::instance().message(this, CallbackCall::kLowBalance, QStringLiteral("提示"), Dialogs::Icon::Information);
    return;
  }
  // The URL and the trimmed called number are taken now, on the UI thread, so the background call
  // reads no widget.
  const QString url =
      CallbackCall::url(InstallSettings::current().serviceBaseUrl, s.uid, s.pwd, from_tel->text(), to_tel->text());
  const QString toTel = to_tel->text().trimmed();
  // btcall is shown as busy while CallbackCall::place runs off the UI thread, and callReply
  // receives the reply text.
  RunInBackground(
      this, BusySign{{btcall}, nullptr, QString()}, [url] { return CallbackCall::place(url); },
      [this, toTel](const QString& reply) { callReply(reply, toTel); });
}

void TForm12::callReply(const QString& reply, const QString& toTel) {
  if (!CallbackCall::accepted(reply)) {
    Dialogs::instance().plain(CallbackCall::failure(reply));
    return;
  }
  // A new call restarts the countdown from 0 and turns the label back to red, because a finished
  // call leaves it green.
  onno_ = 0;
  Label11->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0);"));
  Label11->setText(CallbackCall::kCalling);
  Label11->show();
  Timer11->start();
  // The call is stored after the countdown starts, with the trimmed reply as its snum. A database
  // failure is reported, but the countdown keeps running.
  const Database::Result r = VoiceTask::insertCall(Database::conn1(), ctx_.session.account(), reply.trimmed(), toTel);
  if (!r.ok) Dialogs::instance().error(r.error);
}

void TForm12::Timer11Timer() {
  const CallbackCall::Tick t = CallbackCall::tick(onno_);
  // tick returns the next count; a tick that comes back without a label ends the countdown.
  onno_ = t.count;
  if (t.label) {
    Label11->setText(*t.label);
  } else {
    // The result stays in view until the next call.
    Label11->setText(CallbackCall::kPlaced);
    Label11->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    Timer11->stop();
  }
}
