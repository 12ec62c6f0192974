#pragma once
// The fax pane ("传真"): a top bar with the recipient and the subject (new-task page
// only); a tree on the left switches between the new-task page (the fax numbers, the
// document, the submit), the records page (the account's fax tasks by date, their
// export, the progress window of a task) and the receive page (a notice only).
// Partners: fax.cpp, faxPages.cpp; FaxTask, MediaTask, faxlog (progress window),
// widgets/NumberListWidget, widgets/CostBox; tests/gui/tst_mmsfax_panes.cpp, tests/unit/tst_mmsfax_rules.cpp,
// tests/e2e/tst_e2e_mmsfax_road.cpp.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>

#include "media/FaxTask.h"
#include "widgets/CostBox.h"
#include "widgets/NumberBox.h"
#include "widgets/Skin.h"

struct WindowContext;
class NumberListWidget;
class QueryModel;
class TFAX_log;

class Tf_fax : public SkinPane {
  Q_OBJECT
 public:
  explicit Tf_fax(WindowContext& ctx, QWidget* parent = nullptr);

  // The progress window the records page opens for a task.
  void setLogWindow(TFAX_log* window) { logWindow_ = window; }
  // Selects the new-task page in the tree.
  void showTaskPage();

  // --- Controls ------------------------------------------------------------------------
  QWidget* topBar = nullptr;
  QLineEdit* men = nullptr;
  QLineEdit* subjects = nullptr;
  QTreeWidget* tv1 = nullptr;
  QStackedWidget* ppc = nullptr;
  QWidget* tt1 = nullptr;  // new task
  QWidget* tt2 = nullptr;  // records
  QWidget* tt3 = nullptr;  // receiving
  NumberListWidget* numbers = nullptr;
  NumberBox* faxno = nullptr;
  QLineEdit* hm = nullptr;
  QLineEdit* inmob = nullptr;
  QLineEdit* select_faxfile = nullptr;
  QPushButton* btaddfile = nullptr;       // "添加传真文件"
  QLineEdit* filename = nullptr;          // hidden
  QLineEdit* Edit4 = nullptr;             // hidden: the estimated cost
  QPushButton* LbSpeedButton3 = nullptr;  // "发送传真"
  QLabel* sendState = nullptr;
  CostBox* costBox = nullptr;  // what the task will cost, above the submit
  // Records page
  QDateEdit* sdate = nullptr;
  QDateEdit* edate = nullptr;
  QPushButton* btquery = nullptr;  // "查询"
  QPushButton* btexcel = nullptr;  // "导出记录 *.xls"
  QTableView* DBGrid1 = nullptr;
  QueryModel* records = nullptr;

 public Q_SLOTS:
  void tv1Change();
  void btaddfileClick();
  void faxnoChange();
  void LbSpeedButton3Click();
  void btqueryClick();
  void DBGrid1CellClick(const QModelIndex& index);
  void btexcelClick();
  void exportNumbers();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildTopBar();
  QWidget* buildTree();
  QWidget* buildTaskPage();
  QWidget* buildFileBox();
  QWidget* buildRecordsPage();
  QWidget* buildReceivePage();
  void refuse(const FaxTask::Refusal& refusal);
  void applyReply(const FaxTask::Reply& reply, FaxTask::TaskRow row, const QString& cost);

  WindowContext& ctx_;
  TFAX_log* logWindow_ = nullptr;
  bool submitting_ = false;
};
