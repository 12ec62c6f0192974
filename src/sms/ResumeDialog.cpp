/*
 * Builds the dialog shown for a send task that did not finish. It lists the batches that can be
 * resent and shows the batches with unknown results in a box of their own, with a choice to resend
 * or drop them. A line below states what continuing would send and cost. Each button closes the
 * dialog: continuing emits continueChosen with the unknown choice, dropping emits dropChosen, and
 * later only closes.
 */
#include "sms/ResumeDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "account/Amount.h"

namespace {

QPlainTextEdit* numberBox(QWidget* parent, const QString& name, const QStringList& numbers) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  // One number per line.
  box->setPlainText(numbers.join(u'\n'));
  return box;
}

QString batchesText(const QList<JournalBatch>& batches) {
  // For example, three batches for which numbersOf returns 2000 numbers read "3 批，2000 个号码".
  return QStringLiteral("%1 批，%2 个号码").arg(batches.size()).arg(JournalTask::numbersOf(batches).size());
}

}  // namespace

TResumeDialog::TResumeDialog(const JournalTask& task, const QString& price, QWidget* parent)
    : SkinDialog(QStringLiteral("TResumeDialog"), QStringLiteral("未完成的发送任务"), QSize(440, 460), parent),
      task_(task) {
  setWindowModality(Qt::ApplicationModal);
  setAttribute(Qt::WA_DeleteOnClose);
  const QList<JournalBatch> resendable = task.resendable();
  QString text = QStringLiteral("上次的短信发送任务（%1 开始）没有完成。\n短信内容：%2")
                     .arg(task.started, task.text.size() > 60 ? task.text.left(60) + QStringLiteral("…") : task.text);
  if (!task.sendTime.isEmpty()) text += QStringLiteral("\n定时发送：%1").arg(task.sendTime);
  summary = new QLabel(text, this);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setWordWrap(true);
  resendableTitle = new QLabel(QStringLiteral("未发出或发送失败：") + batchesText(resendable), this);
  resendableTitle->setObjectName(QStringLiteral("resendableTitle"));
  resendableNumbers = numberBox(this, QStringLiteral("resendableNumbers"), JournalTask::numbersOf(resendable));
  // This call must come before showCost below, because showCost reads unknownResend, which
  // makeUnknownBox creates.
  unknownBox = makeUnknownBox(task.unknown(), price);
  // What "继续发送" sends and costs, with the unknown batches or without them as chosen.
  costNote = new QLabel(this);
  costNote->setObjectName(QStringLiteral("costNote"));
  costNote->setWordWrap(true);
  const auto showCost = [this, price] {
    // Recomputed on each toggle: the resendable batches always count, the unknown ones only when
    // 重新发送 is chosen. The cost is the price times messagesOf of those batches; for example, 0.05
    // and 300 messages give 15 元. The cost is left out when the price does not parse.
    QList<JournalBatch> going = task_.resendable();
    if (unknownResend->isChecked()) going += task_.unknown();
    const qint64 numbers = JournalTask::numbersOf(going).size();
    QString line = QStringLiteral("继续发送：%1 个号码").arg(numbers);
    if (const std::optional<Amount> p = Amount::parse(price))
      line += QStringLiteral("，费用约 %1 元").arg((*p * task_.messagesOf(going)).toDisplay());
    costNote->setText(line + QStringLiteral("。"));
  };
  showCost();
  connect(unknownResend, &QRadioButton::toggled, this, showCost);

  btcontinue = Skin::toolButton(this, QStringLiteral("btcontinue"), QStringLiteral("继续发送"));
  btlater = Skin::toolButton(this, QStringLiteral("btlater"), QStringLiteral("以后再说"));
  btdrop = Skin::toolButton(this, QStringLiteral("btdrop"), QStringLiteral("放弃任务"));
  btcontinue->setToolTip(QStringLiteral("经发送短信窗口发送上面的号码"));
  btlater->setToolTip(QStringLiteral("下次登录时再提示"));
  btdrop->setToolTip(QStringLiteral("不再发送这个任务的任何号码"));
  connect(btcontinue, &QPushButton::clicked, this, [this] {
    // The choice is read before close(), which schedules the dialog's deletion because of
    // WA_DeleteOnClose; the signal is still emitted from the live object.
    const bool withUnknown = unknownResend->isChecked();
    close();
    Q_EMIT continueChosen(withUnknown);
  });
  connect(btlater, &QPushButton::clicked, this, &QDialog::close);
  connect(btdrop, &QPushButton::clicked, this, [this] {
    close();
    Q_EMIT dropChosen();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btcontinue);
  buttons->addWidget(btlater);
  buttons->addWidget(btdrop);
  auto* col = new QVBoxLayout(this);
  // The top margin keeps the content clear of the skin's heading.
  col->setContentsMargins(10, SkinPane::kHeadingHeight + 6, 10, 10);
  col->addWidget(summary);
  col->addWidget(resendableTitle);
  col->addWidget(resendableNumbers, 1);
  col->addWidget(unknownBox, 1);
  col->addWidget(costNote);
  col->addLayout(buttons);
}

QWidget* TResumeDialog::makeUnknownBox(const QList<JournalBatch>& unknown, const QString& price) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("unknownBox"));
  const qint64 numbers = JournalTask::numbersOf(unknown).size();
  QString text = QStringLiteral("结果未知：") + batchesText(unknown) +
                 QStringLiteral("\n请求已发出但未收到回复。结果未知的 %1 个号码可能已经发出").arg(numbers);
  if (const std::optional<Amount> p = Amount::parse(price))
    text += QStringLiteral("，余额可能已扣除约 %1 元").arg((*p * task_.messagesOf(unknown)).toDisplay());
  text += QStringLiteral("。");
  unknownTitle = new QLabel(text, box);
  unknownTitle->setObjectName(QStringLiteral("unknownTitle"));
  unknownTitle->setWordWrap(true);
  unknownNumbers = numberBox(box, QStringLiteral("unknownNumbers"), JournalTask::numbersOf(unknown));
  unknownResend = new QRadioButton(QStringLiteral("重新发送"), box);
  unknownResend->setObjectName(QStringLiteral("unknownResend"));
  unknownDrop = new QRadioButton(QStringLiteral("放弃"), box);
  unknownDrop->setObjectName(QStringLiteral("unknownDrop"));
  // Drop is the default, so continuing sends the unknown batches only when the user opts in.
  unknownDrop->setChecked(true);
  auto* choice = new QHBoxLayout;
  choice->addWidget(unknownResend);
  choice->addWidget(unknownDrop);
  choice->addStretch(1);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(unknownTitle);
  col->addWidget(unknownNumbers, 1);
  col->addLayout(choice);
  // With no unknown batches the box stays hidden, and because drop is checked those batches add
  // nothing to the cost line.
  box->setVisible(!unknown.isEmpty());
  return box;
}
