// The send pane's part in a task the program did not finish: the offer after a login and
// the continuation through the ordinary send.
#include "account/Session.h"
#include "data/Database.h"
#include "platform/Dialogs.h"
#include "platform/TextItems.h"
#include "sms/PersonalCompose.h"
#include "sms/ResumeDialog.h"
#include "sms/SendJournal.h"
#include "sms/Unit3.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

void TForm3::offerUnfinishedTask() {
  const QString account = TrimBlanks(ctx_.session.uid);
  if (account.isEmpty() || sending_) return;
  const std::optional<JournalTask> task = SendJournal(Database::conn1()).unfinished(account);
  if (!task) return;
  auto* dialog = new TResumeDialog(*task, ctx_.session.dj, window());
  connect(dialog, &TResumeDialog::continueChosen, this,
          [this, t = *task](bool withUnknown) { resumeTask(t, withUnknown); });
  connect(dialog, &TResumeDialog::dropChosen, this, [t = *task] {
    SendJournal journal(Database::conn1());
    if (journal.dropUnknown(t)) journal.finish(t.id);
  });
  dialog->show();
}

void TForm3::resumeTask(const JournalTask& task, bool withUnknown) {
  if (sending_ || numbers->busy()) {
    Dialogs::instance().message(this, QStringLiteral("正在发送，请等本次任务结束后再继续。"), Dialogs::programTitle(),
                                Dialogs::Icon::Information);
    return;
  }
  QList<JournalBatch> batches = task.resendable();
  // One row per transmission: a batch in flight when the program ended gets its "未知"
  // row before it goes again, or when it is given up.
  SendJournal journal(Database::conn1());
  if (withUnknown) {
    if (!task.unknown().isEmpty() && !journal.logUnknown(task)) return;
    batches += task.unknown();
  } else if (!task.unknown().isEmpty() && !journal.dropUnknown(task)) {
    return;
  }
  if (task.grouped()) {
    // Personal messages: each batch goes again with its own text, through the same road.
    std::vector<TextGroup> groups;
    for (const JournalBatch& b : batches)
      if (!b.numbers.isEmpty())
        groups.push_back(TextGroup{b.text.isEmpty() ? task.text : b.text, b.numbers.split(u','),
                                   b.segments > 0 ? b.segments : task.segments});
    if (groups.empty()) return;
    ctx_.navigator.showPane(PaneId::Sms);
    sendPersonal(std::move(groups), task.id, task.logTask);
    return;
  }
  const QStringList list = JournalTask::numbersOf(batches);
  if (list.isEmpty()) return;
  ctx_.navigator.showPane(PaneId::Sms);
  if (numbers->count() > 0 &&
      Dialogs::instance().message(this, QStringLiteral("号码框中已有号码，继续发送将替换这些号码。是否继续？"),
                                  QStringLiteral("未完成的发送任务"), Dialogs::Icon::Question,
                                  Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
    return;
  numbers->setText(list.join(u'\n'));
  setMessageText(task.text);
  const QDateTime at = QDateTime::fromString(task.sendTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (at.isValid() && ctx_.session.timedsms) {
    chk1->setChecked(true);
    chk1Click();
    t_date->setDate(at.date());
    t_hh->setCurrentIndex(t_hh->findText(at.toString(QStringLiteral("HH"))));
    t_mm->setCurrentIndex(t_mm->findText(at.toString(QStringLiteral("mm"))));
  }
  replacing_ = task.id;
  replacingText_ = numbers->text();
  replacingLogTask_ = task.logTask;
  btsendClick();
}
