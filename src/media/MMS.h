#pragma once
// The MMS pane ("彩信"): a tree on the left switches between the new-task page (the
// receiving numbers, the title, the kind, the picture, the text and the submit) and the
// records page (the account's MMS tasks by date, their numbers and text, their export).
// Partners: MMS.cpp, MMSPages.cpp; MmsTask, MediaTask, widgets/NumberListWidget, widgets/CostBox;
// tests/gui/tst_mmsfax_panes.cpp, tests/unit/tst_mmsfax_rules.cpp, tests/e2e/tst_e2e_mmsfax_road.cpp.
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>

#include "media/MmsTask.h"
#include "widgets/CostBox.h"
#include "widgets/NumberBox.h"
#include "widgets/Skin.h"

struct WindowContext;
class NumberListWidget;
class QueryModel;

class TForm14 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm14(WindowContext& ctx, QWidget* parent = nullptr);

  // --- What other panes use ------------------------------------------------------------
  // A comma-separated list of the sent log: one number a line, at the end of the numbers box.
  void appendNumberList(const QString& commaList);
  // Phrases of the phrase pane land in the MMS text.
  void setMessageText(const QString& text) { mmstxt->setPlainText(text); }
  // Selects the new-task page in the tree.
  void showTaskPage();
  // The main window changed between fill mode and its own size: `pnl1` follows.
  void followWindowMode(bool fill);

  // --- Controls ------------------------------------------------------------------------
  QTreeWidget* tv1 = nullptr;
  QStackedWidget* ppc = nullptr;
  QWidget* tt1 = nullptr;  // new task
  QWidget* tt2 = nullptr;  // records
  NumberListWidget* numbers = nullptr;
  NumberBox* mob = nullptr;
  QLineEdit* hm = nullptr;
  QLineEdit* mmstitle = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "图文彩信"
  QRadioButton* RadioButton2 = nullptr;  // "文字彩信"
  QGroupBox* GroupBox3 = nullptr;        // the picture group "彩铃文件"
  QLineEdit* edtmmfile = nullptr;
  QPushButton* btaddfile = nullptr;   // "添加彩铃文件"
  QPushButton* btmorefile = nullptr;  // "更多彩铃文件.."
  QPlainTextEdit* mmstxt = nullptr;
  QLabel* max_txt = nullptr;
  QLineEdit* zf = nullptr;
  QPushButton* btphrase = nullptr;        // "插入短语"
  QPushButton* LbSpeedButton3 = nullptr;  // "发送彩信"
  QLabel* sendState = nullptr;
  CostBox* costBox = nullptr;  // what the task will cost, above the submit
  // Records page
  QDateEdit* sdate = nullptr;
  QDateEdit* edate = nullptr;
  QPushButton* btquery = nullptr;  // "查询"
  QPushButton* btexcel = nullptr;  // "导出记录 *.xls"
  QTableView* DBGrid1 = nullptr;
  QueryModel* records = nullptr;
  QPlainTextEdit* mmo1 = nullptr;  // the row's numbers
  QPlainTextEdit* mmo2 = nullptr;  // the row's text

  QGroupBox* GroupBox5 = nullptr;
  QFrame* pnl1 = nullptr;

 public Q_SLOTS:
  void tv1Change();
  void kindClick();
  void btaddfileClick();
  void btmorefileClick();
  void mmstxtChange();
  void LbSpeedButton3Click();
  void btqueryClick();
  void DBGrid1CellClick(const QModelIndex& index);
  void btexcelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildTree();
  QWidget* buildTaskPage();
  QWidget* buildTitleBox();
  QWidget* buildPictureBox();
  QWidget* buildTextBox();
  QWidget* buildRecordsPage();
  void exportNumbers();
  void refuse(const MmsTask::Refusal& refusal);
  void applyReply(const MmsTask::Reply& reply, MmsTask::TaskRow row, const QString& cost);
  MmsTask::Kind kind() const;
  void showCost();

  WindowContext& ctx_;
  bool submitting_ = false;
};
