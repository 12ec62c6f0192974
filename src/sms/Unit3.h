#pragma once
// The send-SMS pane ("发送短信"): the account box, the recipient numbers, the message text
// with its counters, the scheduled-send row, the news box and the progress panel of the
// send task.
// Partners: Unit3.cpp, Unit3Resume.cpp (an unfinished task, ResumeDialog); MessageText, SendEngine,
// SendJournal, NewsThread, widgets/NumberListWidget (NumberList),
// account/Login (Reshmoney); tests/gui/tst_compose_pane.cpp, tests/unit/tst_compose_rules.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

#include "account/CostPreview.h"
#include "widgets/CostBox.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/Skin.h"

struct WindowContext;
struct JournalTask;
struct TextGroup;
class PersonalPanel;
class SendsmsThread;

class TForm3 : public SkinPane, public PaneTarget {
  Q_OBJECT
 public:
  explicit TForm3(WindowContext& ctx, QWidget* parent = nullptr);

  // --- What other panes use ------------------------------------------------------------
  // Replaces the message text (the phrase library, the text kept from the last run); the
  // normalisation runs as for any edit.
  void setMessageText(const QString& text) override;
  QString messageText() const override;
  // Numbers handed over by other panes, each as a new line of the numbers box.
  void appendNumbers(const QStringList& numbers) override;
  void appendNumber(const QString& number) { appendNumbers(QStringList{number}); }
  // A comma-separated list of the sent log: one number a line, at the end of the box.
  void appendNumberList(const QString& commaList) override;
  QString numbersText() const override;
  // Sends failed batches of the sent log once more: the numbers replace the box (asked
  // first when it holds numbers), then the send button is clicked; that send always asks
  // the request's question with the count and the cost, whatever "发送前确认" says, and the
  // task marks the request's rows once the service took it.
  void resend(const ResendRequest& request);
  // After a login: offers the task of the account that the journal still holds, if any.
  void offerUnfinishedTask();
  // Team mode started, stopped, or its server came or went: the cost line says how old the
  // copy of the team's opt-out list is while the server cannot be reached.
  void teamStateChanged();
  // Sends the rest of a journalled task as a click on the send button would: its waiting
  // and failed numbers, and those of unknown outcome only when `withUnknown` (else they go
  // to the sent log as "未知"). The new task takes the old one's place in the journal.
  void resumeTask(const JournalTask& task, bool withUnknown);
  // Sends personal messages (PersonalPanel): the recipients grouped by their final text,
  // through the same road as a click on the send button (the replies first, the opt-out
  // list, repeated numbers, the balance and the cost question), without the numbers box.
  // `replaces` and `logTask` continue a journalled task.
  void sendPersonal(std::vector<TextGroup> groups, qint64 replaces = 0, qint64 logTask = 0);
  // A phrase from the library: its fields stay in the personal mode; a plain send asks
  // whether to fill them (the personal mode takes the phrase) or to remove them.
  void choosePhrase(const QString& text) override;

  // --- Controls ------------------------------------------------------------------------
  // Account box
  QLabel* uid = nullptr;
  QLabel* money = nullptr;
  QLabel* dj = nullptr;
  QLabel* cdj = nullptr;
  QLabel* vdj = nullptr;
  QLabel* fdj = nullptr;
  QLabel* Label26 = nullptr;  // " [ 刷新余额 ]"
  // News box
  QLabel* Label14 = nullptr;
  QLabel* Label16 = nullptr;  // " [ 刷新 ]"
  QPlainTextEdit* info = nullptr;
  // Numbers
  NumberListWidget* numbers = nullptr;
  NumberBox* mob = nullptr;
  QLineEdit* hm = nullptr;
  QLineEdit* inmob = nullptr;
  // Message
  QPlainTextEdit* txt = nullptr;
  QLineEdit* zf = nullptr;
  QLabel* maxsmstxt = nullptr;
  QLabel* Label15 = nullptr;
  QLineEdit* sendno = nullptr;
  QLabel* StaticText1 = nullptr;  // "了解违规关键字!"
  QLabel* gbkWarning = nullptr;   // names the characters that will be sent as "?"
  // Schedule row
  QWidget* scheduleRow = nullptr;
  QCheckBox* chk1 = nullptr;
  QDateEdit* t_date = nullptr;
  QComboBox* t_hh = nullptr;
  QComboBox* t_mm = nullptr;
  QLabel* scheduleHint = nullptr;
  // Actions
  QPushButton* btfdy = nullptr;
  QPushButton* btsend = nullptr;
  // What the task will cost, kept current as the text and the numbers change
  CostBox* costBox = nullptr;
  QLabel* costLine = nullptr;
  QCheckBox* confirmCost = nullptr;   // "发送前确认", stored in lumex.ini
  QLineEdit* confirmLimit = nullptr;  // from this cost (yuan) on
  // Progress panel
  QFrame* Panel2 = nullptr;
  QPlainTextEdit* sendlog = nullptr;
  QPushButton* LbSpeedButton4 = nullptr;
  QPushButton* btstop = nullptr;         // "停止发送", while a task runs
  QProgressBar* sendProgress = nullptr;  // batches done of all
  QLabel* sendCounts = nullptr;          // batches, numbers accepted and failed, time
  // Personal messages (Unit3Personal.cpp)
  QPushButton* btpersonal = nullptr;  // "个性短信": the personal mode on
  PersonalPanel* personal = nullptr;

 public Q_SLOTS:
  void txtChange();
  void chk1Click();
  void btsendClick();
  void btfdyClick();
  void StaticText1Click();
  void LbSpeedButton4Click();
  void Label16Click();
  void Label26Click();
  void LbSpeedButton1Click();  // numbers from the address book
  void LbSpeedButton8Click();  // export the numbers to a workbook

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void sessionChanged();
  void showAccount();
  void startNews();
  QLabel* linkLabel(const QString& name, const QString& caption);
  // The constructor's groups of controls.
  QWidget* buildNumbers();
  QLayout* buildMessageRow();
  QGroupBox* buildAccountBox();
  QLayout* buildCounterRows();
  QLayout* buildScheduleRows();
  QWidget* buildNewsArea();
  // Cost preview: the sendable numbers and repeats as the box counted them, shown.
  void countSendable();
  void showPreview();
  // The questions before a task; false when the user cancelled. `scheduled` is cleared
  // when a schedule in the past is to be sent now.
  bool confirmSchedule(bool* scheduled);
  // Whether the balance pays `numberCount` numbers of `segments` messages; says so when not.
  bool coversTask(qint64 numberCount, int segments);
  // The send itself, once the replies were fetched (fresh opt-outs apply); `replyNote` is
  // what a failed fetch left to show in the task's log.
  void startSend(const QString& replyNote);
  void showProgress(int done, int total, qint64 accepted, qint64 failed);
  // A task's lines and progress as they come, shown together a few times a second: a task
  // of many small posts (personal texts, one post each) reports thousands of batches a
  // second, and laying out the log and the counts for each would take the processor the
  // posts need. Everything queued is shown before the task's end and before a line of the
  // pane's own.
  void queueLine(const QString& line);
  void showQueued();
  // What every task shows while it runs and when it ends: its lines, its progress, the
  // charge, the buttons of the progress panel.
  void watchTask(SendsmsThread* task, const QString& replyNote);
  // The personal mode's button (Unit3Personal.cpp).
  QPushButton* buildPersonalMode();
  void startPersonal(std::vector<TextGroup> groups, qint64 replaces, qint64 logTask, const QString& replyNote);

  WindowContext& ctx_;
  QWidget* newsArea_ = nullptr;
  qint64 replacing_ = 0;                    // the journalled task the next send continues
  QString replacingText_;                   // the box as it was filled for it: an edited box is a new task
  qint64 replacingLogTask_ = 0;             // the number its sent-log rows carry
  std::optional<ResendRequest> resending_;  // failed rows of the sent log the next send takes
  QPointer<SendsmsThread> task_;            // the task under way
  bool sending_ = false;                    // a send task started here has not ended yet
  bool awaitingReplies_ = false;            // the fetch before a send runs
  qint64 sendable_ = 0;                     // numbers of the box a task sends to
  qint64 repeats_ = 0;                      // of those, the ones listed before
  QDateTime taskStart_;
  QStringList queuedLines_;
  struct Progress {
    int done = 0;
    int total = 0;
    qint64 accepted = 0;
    qint64 failed = 0;
  };
  std::optional<Progress> queuedProgress_;
  QTimer showQueuedTimer_;
};
