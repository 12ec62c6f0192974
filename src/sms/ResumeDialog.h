#pragma once
// The offer of an SMS task the program did not finish ("未完成的发送任务"), shown after a
// login when the journal holds one: the batches that surely did not go out (waiting or
// failed) with their numbers, and apart from them the batches whose outcome is unknown,
// for which the user chooses "重新发送" or "放弃" (the latter chosen until changed); the
// offer says what the balance may already have lost to them, and what continuing costs.
// Partners: ResumeDialog.cpp; SendJournal; Unit3Resume.cpp; tests/gui/tst_resume_offer.cpp,
// tests/e2e/tst_e2e_resume_road.cpp.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "sms/SendJournal.h"
#include "widgets/Skin.h"

class TResumeDialog : public SkinDialog {
  Q_OBJECT
 public:
  // `price`: the account's SMS price, for what the unknown batches may have cost.
  TResumeDialog(const JournalTask& task, const QString& price, QWidget* parent = nullptr);

  const JournalTask& task() const { return task_; }

  QLabel* summary = nullptr;
  QLabel* resendableTitle = nullptr;
  QPlainTextEdit* resendableNumbers = nullptr;
  QWidget* unknownBox = nullptr;  // hidden when no batch has an unknown outcome
  QLabel* unknownTitle = nullptr;
  QPlainTextEdit* unknownNumbers = nullptr;
  QRadioButton* unknownResend = nullptr;  // "重新发送"
  QRadioButton* unknownDrop = nullptr;    // "放弃"
  QLabel* costNote = nullptr;             // the numbers and the cost "继续发送" sends
  QPushButton* btcontinue = nullptr;      // "继续发送"
  QPushButton* btlater = nullptr;         // "以后再说"
  QPushButton* btdrop = nullptr;          // "放弃任务"

 Q_SIGNALS:
  // Send the waiting and failed batches, and the unknown ones when `withUnknown`.
  void continueChosen(bool withUnknown);
  // Leave the task: nothing more of it is sent.
  void dropChosen();

 private:
  QWidget* makeUnknownBox(const QList<JournalBatch>& unknown, const QString& price);

  JournalTask task_;
};
