#pragma once
// The frame of the task panes (voice, MMS, fax): the menu tree with its description on
// the left, the stacked pages (the task page with the recipient number list and the
// records page built here, the pane's own pages between), the cost box with the submit
// row, the text normaliser of a message box, the records query and its export, and the
// hand-over of numbers and texts from other panes. Each pane configures it with a
// TaskPaneSetup, the way a NumberListWidget is configured, and fills the right-hand side
// of its task page.
// Partners: TaskPane.cpp; NumberListWidget, CostBox, RecordsPage, TaskLogWindow, Navigator;
// media/Unit12 (voice), media/MMS, media/fax; tests/gui/tst_voice_pane.cpp,
// tests/gui/tst_mmsfax_panes.cpp.
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "account/CostPreview.h"
#include "account/Notice.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/RecordsExport.h"
#include "widgets/CostBox.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/Skin.h"
#include "widgets/WindowContext.h"

struct WindowContext;
class Session;
class TaskLogWindow;
class QKeyEvent;

// Puts `normalised` in place of the box's text `current` (which holds the line breaks
// `normalised` lost), keeping the caret where it was less the breaks before it. The box's
// textChanged runs once more.
void ReplaceLineBreaksKeepingCaret(QPlainTextEdit* box, const QString& current, const QString& normalised);

// What one channel's pane is made of.
struct TaskPaneSetup {
  QString name;     // class name of the pane ("TForm12")
  QString caption;  // heading ("语音服务")
  PaneId pane = PaneId::Voice;
  // Tree: the root, one node a page in the order of the stack, its height and the text below.
  QString treeRoot;
  QStringList pages;
  int treeHeight = 110;
  QString description;
  // The recipient number list.
  NumberListWidget::Variant numbers;
  // The submit.
  QString submitName;
  QString submitCaption;
  QString busyText;  // shown while the task is on its way
  // The unit price the pane charges each number (the Session field).
  QString Session::*price = nullptr;
  // Records page.
  std::function<ListQuery(const QString& account, const QDate& from, const QDate& to)> recordsQuery;
  QList<ListColumn> recordColumns;
  int shownColumns = -1;
  bool clickableRecords = true;  // a click on a row opens the task's progress window
  QString exportCaption;
  QString recordsHint;
  QString exportName;  // the proposed workbook name
  std::function<ExportTable()> exportTable;
  bool clearAfterExport = false;
  bool datesOnRecordsPage = false;  // the date range is set when the page is chosen, not when the pane is shown
};

class TaskPane : public SkinPane, public PaneTarget {
  Q_OBJECT
 public:
  TaskPane(WindowContext& ctx, TaskPaneSetup setup, QWidget* parent = nullptr);
  // The widget's own show(), which show(const Notices&) below would otherwise hide.
  using SkinPane::show;

  // The progress window a click on a record opens.
  void setLogWindow(TaskLogWindow* window) { logWindow_ = window; }

  // PaneTarget
  void appendNumberList(const QString& commaList) override;
  void appendNumbers(const QStringList& lines) override;
  QString numbersText() const override;
  QString messageText() const override;
  void setMessageText(const QString& text) override;
  // Selects the task page in the tree.
  void showTaskPage() override;

  // --- Controls ------------------------------------------------------------------------
  QTreeWidget* tv1 = nullptr;
  QLabel* description = nullptr;
  QStackedWidget* ppc = nullptr;
  QWidget* tt1 = nullptr;  // task page
  QWidget* tt2 = nullptr;  // records page
  NumberListWidget* numbers = nullptr;
  QLineEdit* hm = nullptr;
  QPushButton* submit = nullptr;
  QPushButton* btstop = nullptr;  // "停止", while a submit is on its way
  QLabel* sendState = nullptr;    // what the submit is doing
  CostBox* costBox = nullptr;     // what the task will cost, above the submit
  // Records page
  QDateEdit* sdate = nullptr;
  QDateEdit* edate = nullptr;
  QPushButton* btquery = nullptr;
  QPushButton* btexcel = nullptr;
  QTableView* DBGrid1 = nullptr;
  QueryModel* records = nullptr;

 public Q_SLOTS:
  void tv1Change();
  void btqueryClick();
  void btexcelClick();
  void DBGrid1CellClick(const QModelIndex& index);
  // The cost line: the pane's price for every number of the list.
  virtual void showCost();

 protected:
  // The pane's own pages and the task page's right-hand side are built; the stack takes
  // `pages` in the order of the tree.
  void finishPages(const QList<QWidget*>& pages);
  // The right-hand side of the task page, beside the number list.
  QVBoxLayout* taskColumn() const { return taskColumn_; }
  // The column of the stack, for a bar above it.
  QVBoxLayout* pagesColumn() const { return pagesColumn_; }
  // The records page's layout, for rows under the grid.
  QVBoxLayout* recordsLayout() const { return recordsLayout_; }
  // The cost line, the cost question's row and the submit row, for the pane to place.
  QLayout* takeSubmitBlock();
  // The message box a phrase or another pane's text lands in.
  void setMessageBox(QPlainTextEdit* box) { messageBox_ = box; }
  // Keeps a message box on one line: line breaks typed or pasted go, the caret stays
  // where it was, `counter` shows the length. For the box's textChanged.
  static void normaliseText(QPlainTextEdit* box, QLineEdit* counter);
  // Whether a key typed into a number box may go in: digits, `extra` characters, and the
  // editing keys and shortcuts.
  static bool typedKeyAllowed(const QKeyEvent* key, QStringView extra = {});
  // Exports the number list to a workbook whose one column is `column`.
  void exportNumbersToSheet(const QString& column);

  // The road's pieces every submit uses. Shows `notices` in order, owned by the pane.
  void showNotices(const Notices& notices);
  // A settled task: the records grid emptied (it waits for the next query), the notices
  // shown, the number list emptied, as the road says.
  void finishTask(bool clearRecords, const Notices& notices, bool clearNumbers);
  // The cost question with the figures of the task as it will be charged.
  bool askCost(const CostPreview& preview);
  // The list holds `repeats` numbers listed before: send each number once (true, the
  // default) or as listed.
  bool sendEachOnce(qint64 repeats);
  // Before a submit: the replies are fetched once more, so that a number unsubscribed a
  // moment ago is left out, then `next` runs (its checks, the road's prepare). A failed
  // fetch does not stop the submit: the status line beside the submit notes it.
  void afterFreshReplies(std::function<void()> next);
  // The status line beside the submit: `text` after the note of a failed fetch, if any.
  void showSendState(const QString& text);
  // Runs `send` on a worker with the submit and the list locked and the busy sign up;
  // `done` gets the reply on the UI thread. Meanwhile "停止" calls `stop`.
  template <typename Send, typename Done>
  void runTask(Send send, Done done, std::function<void()> stop);

  // A task of a road (a MediaRoad::Task: send(), settle(reply, session, db), requestStop()):
  // sent on a worker, settled on the UI thread, its outcome shown.
  template <typename RoadTask>
  void runRoadTask(const RoadTask& task);

  // A page was chosen in the tree (its index in the stack).
  virtual void pageChosen(int page);
  // A record was clicked (loaded rows only).
  virtual void recordClicked(int row);

  void showEvent(QShowEvent* event) override;
  bool submitting() const { return submitting_; }

  WindowContext& ctx_;
  const TaskPaneSetup setup_;

 private:
  QWidget* buildTree();
  QWidget* buildTaskPage();
  QWidget* buildRecordsPage();
  void resetDates();

  QVBoxLayout* pagesColumn_ = nullptr;
  QVBoxLayout* recordsLayout_ = nullptr;
  QVBoxLayout* taskColumn_ = nullptr;
  QVBoxLayout* submitBlock_ = nullptr;
  QPlainTextEdit* messageBox_ = nullptr;
  TaskLogWindow* logWindow_ = nullptr;
  bool submitting_ = false;
  std::function<void()> stop_;
  bool awaitingReplies_ = false;
  QString replyNote_;  // a failed fetch before this submit
};

#include "widgets/Background.h"

template <typename Send, typename Done>
void TaskPane::runTask(Send send, Done done, std::function<void()> stop) {
  submitting_ = true;
  stop_ = std::move(stop);
  btstop->setEnabled(true);
  btstop->show();
  RunInBackground(this, BusySign{{submit, numbers}, sendState, setup_.busyText}, std::move(send),
                  [this, done = std::move(done)](const auto& reply) {
                    submitting_ = false;
                    stop_ = nullptr;
                    btstop->hide();
                    done(reply);
                  });
}

template <typename RoadTask>
void TaskPane::runRoadTask(const RoadTask& task) {
  runTask([task] { return task.send(); },
          [this, task](const auto& reply) {
            const auto done = task.settle(reply, ctx_.session, Database::conn1());
            finishTask(done.clearRecords, done.notices, done.clearNumbers);
          },
          [task] { task.requestStop(); });
}
