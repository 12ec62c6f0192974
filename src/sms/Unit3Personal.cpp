// The send pane's personal mode: the button that lays the personal panel over the pane,
// and the send of its groups of final texts through the pane's road.
#include <utility>

#include "account/Amount.h"
#include "account/CostPreview.h"
#include "account/Session.h"
#include "data/Database.h"
#include "platform/Dialogs.h"
#include "sms/PersonalPanel.h"
#include "sms/SendEngine.h"
#include "sms/Unit3.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

// Adds the personal-message mode to the send pane: a button that shows and raises the personal
// panel, phrase insertion that sends texts with fields to that panel, and the send of the panel's
// text groups. A send runs in two stages. sendPersonal refuses while a send or a reply fetch is
// under way, sets awaitingReplies_ and asks the navigator to fetch replies first. Its callback
// clears the flag and calls startPersonal, which prepares the groups against the database, asks
// about repeated numbers and checks the balance and the cost box before it sets sending_, swaps
// the panels and starts a SendsmsThread.
QPushButton* TForm3::buildPersonalMode() {
  btpersonal = new QPushButton(QStringLiteral("个性短信"), this);
  btpersonal->setObjectName(QStringLiteral("btpersonal"));
  btpersonal->setFixedHeight(24);
  btpersonal->setCursor(Qt::PointingHandCursor);
  btpersonal->setToolTip(QStringLiteral("每个号码一条自己的短信，内容取自表格或通讯录的字段"));
  // The panel's callback passes only the groups, so replaces and logTask take the defaults of
  // sendPersonal's declaration.
  personal = new PersonalPanel(ctx_, this, [this](std::vector<TextGroup> groups) { sendPersonal(std::move(groups)); });
  connect(btpersonal, &QPushButton::clicked, this, [this] {
    personal->show();
    personal->raise();
  });
  return btpersonal;
}

void TForm3::choosePhrase(const QString& text) {
  // While the personal panel is open, a chosen phrase goes into it unchanged, fields and all.
  if (personal->isVisible()) {
    personal->setText(text);
    return;
  }
  const QStringList fields = PersonalText::fieldsOf(text);
  // A phrase with no fields is ordinary text and goes into the message box as it is.
  if (fields.isEmpty()) {
    setMessageText(text);
    return;
  }
  const Dialogs::Answer answer = Dialogs::instance().message(
      this,
      QStringLiteral("短语中含有字段 %1。\n\n是：改用个性短信，从表格或通讯录填入字段\n否：去掉字段，作为普通短信发送")
          .arg(PersonalText::fieldToken(fields.join(QStringLiteral("}、{")))),
      QStringLiteral("插入短语"), Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
  // Yes keeps the fields and moves the phrase into the personal panel; any other answer strips the
  // fields and puts the rest into the ordinary message box.
  if (answer == Dialogs::Answer::Yes) {
    personal->setText(text);
    personal->show();
    personal->raise();
  } else {
    setMessageText(PersonalText::withoutFields(text));
  }
}

void TForm3::sendPersonal(std::vector<TextGroup> groups, qint64 replaces, qint64 logTask) {
  if (sending_ || awaitingReplies_) {
    Dialogs::instance().message(this, QStringLiteral("正在发送，请等本次任务结束后再发送。"), Dialogs::programTitle(),
                                Dialogs::Icon::Information);
    return;
  }
  // The replies first, so that a number unsubscribed a moment ago is left out.
  awaitingReplies_ = true;
  // The pane's send button, and the panel's own send button when the panel exists, are shown busy
  // while the replies are fetched.
  QList<QWidget*> busy{btsend};
  if (personal) busy << personal->sendButton;
  ctx_.navigator.beforeSend(this, BusySign{busy, nullptr, QString()},
                            [this, groups = std::move(groups), replaces, logTask](const ReplyFetchNote& note) mutable {
                              awaitingReplies_ = false;
                              // A failed reply fetch does not stop the send; its failure text goes
                              // on to watchTask as the reply note.
                              startPersonal(std::move(groups), replaces, logTask,
                                            note.ok ? QString() : note.failureText());
                            });
}

void TForm3::startPersonal(std::vector<TextGroup> groups, qint64 replaces, qint64 logTask, const QString& replyNote) {
  // sending_ is checked again because time passes between the request and this callback.
  if (sending_) return;
  const Session& session = ctx_.session;
  const SendsmsThread::GroupPreparation prep =
      SendsmsThread::prepareGroups(Database::conn1(), session.account(), groups);
  // When the preparation reports the opt-out data as unreadable, a warning is shown and nothing is
  // sent.
  if (!prep.readable) {
    Dialogs::instance().message(this, SendsmsThread::optOutUnreadableText(), Dialogs::programTitle(),
                                Dialogs::Icon::Warning);
    return;
  }
  bool onceEach = true;
  // Only an explicit No sends to repeated numbers again; Yes or any other answer keeps one message
  // per number.
  if (prep.repeats > 0)
    onceEach =
        Dialogs::instance().message(this, CostPreview::repeatsQuestion(prep.repeats), CostPreview::repeatsCaption(),
                                    Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::No;
  // Example: 100 distinct recipients with 5 repeats count as 100 when onceEach is set, and as 105
  // otherwise; the message count switches between the two totals already worked out.
  const qint64 recipients = onceEach ? prep.recipients : prep.recipients + prep.repeats;
  const qint64 messages = onceEach ? prep.messages : prep.messagesWithRepeats;
  const CostPreview preview =
      CostPreview::ofMessages(recipients, messages, session.dj, session.money).withRepeats(onceEach ? prep.repeats : 0);
  if (preview.overdrawn()) {
    // When preview.cost is empty, the needed amount shows as blank in the warning.
    Dialogs::instance().message(this,
                                QStringLiteral("您的余额不足以支付本次发送任务！\n本次需要 %1 元，账户余额 %2 元。")
                                    .arg(preview.cost ? preview.cost->toString() : QString(), session.money),
                                Dialogs::programTitle(), Dialogs::Icon::Warning);
    return;
  }
  // Declining in the cost box leaves sending_ false and the pane unchanged.
  if (!costBox->confirm(preview)) return;
  sending_ = true;
  btsend->setEnabled(false);
  if (personal) personal->hide();
  Panel2->show();
  Panel2->raise();

  SendTaskInput in = SendTaskInput::fromSession(session);
  in.groups = std::move(groups);
  in.onceEach = onceEach;
  // replaces and logTask link a resumed send to its journal task; they come through sendPersonal
  // unchanged.
  in.replacesTask = replaces;
  in.taskId = logTask;
  auto* task = new SendsmsThread(in);
  watchTask(task, replyNote);
  // What did not go out stays in the journal: the resume offer continues it.
  connect(task, &SendsmsThread::ended, this, [this](SendsmsThread::Outcome outcome) {
    // Only a Stopped outcome adds this line to the send log.
    if (outcome == SendsmsThread::Outcome::Stopped)
      sendlog->appendPlainText(QStringLiteral("未发送的个性短信已保存，可在下次登录时继续发送。"));
  });
  task->start();
}
