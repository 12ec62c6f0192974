#pragma once
// The sent-log pane ("发送记录"): one row per submitted SMS batch of the
// account, filtered by outcome through a small fixed tree or searched by date
// range and text or number (the number through an index of the log's numbers); failed
// and unknown rows coloured; read again after every send; the numbers of the current row below the grid; the ticked
// rows deleted or handed to the SMS or MMS pane; failed rows sent again through the SMS
// pane ("重发失败": the ticked ones, or the latest task's; a row sent again is marked and
// never taken again); the current row's numbers to the clipboard or a text file; the list
// to a workbook.
// In team mode a node "团队记录" lists every desk's rows from the team database, with the
// desk that sent each, newest first, a page at a time ("更多", or scrolling to the end),
// read on a worker; the actions that change local rows (delete, resend, hand on the ticked
// rows, the workbook) stay with the local lists. While the server cannot be reached the
// list says so, and reads again when it is back.
// Partners: Unit8.cpp; SentLog, data/QueryModel, data/RecordsExport;
// tests/gui/tst_sentlog_pane.cpp, tests/unit/tst_sentlog_model.cpp, tst_sentlog_lists.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>

#include "data/QueryModel.h"
#include "widgets/Skin.h"

struct WindowContext;
class QueryModel;
class TeamRowsModel;

class TForm8 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm8(WindowContext& ctx, QWidget* parent = nullptr);

  QueryModel* model() const { return model_; }
  // Whether the initial list was loaded (the pane's first showing).
  bool loaded() const { return loaded_; }
  // Reads the list shown again (once loaded), e.g. after a resend marked rows.
  void reload();
  // Lists the account's rows of the whole days `from` to `to`, with the dates in the search bar.
  void showDays(const QDate& from, const QDate& to);

  // Filter tree
  QTreeWidget* tv1 = nullptr;
  // Search bar
  QDateEdit* sdate = nullptr;
  QDateEdit* edate = nullptr;
  QComboBox* schkind = nullptr;  // what "查找" looks for: "短信内容" or "手机号码"
  QLineEdit* mobkey = nullptr;
  QPushButton* btfind = nullptr;  // "查找"
  // Grid and the numbers of the current row
  QTableView* grid = nullptr;
  QPlainTextEdit* mobno = nullptr;
  // Actions
  QPushButton* btprev = nullptr;    // "上一条"
  QPushButton* btnext = nullptr;    // "下一条"
  QPushButton* btdel = nullptr;     // "&D删除"
  QPushButton* btsms = nullptr;     // "发短信"
  QPushButton* btmms = nullptr;     // "发彩信"
  QPushButton* btresend = nullptr;  // "重发失败"
  QPushButton* btcopy = nullptr;    // "复制到粘贴板"
  QPushButton* btexport = nullptr;  // "导出号码.."
  QPushButton* btexcel = nullptr;   // "Excel导出"
  QCheckBox* chkall = nullptr;      // "全选"
  // Counters
  QLabel* allmobno = nullptr;
  QLabel* selmobno = nullptr;
  // The team's rows (team mode): the grid, "更多" and what the list is doing or why it is empty.
  QStackedWidget* views = nullptr;  // the local grid, the team's page
  QTableView* teamGrid = nullptr;
  QPushButton* btmore = nullptr;
  QLabel* teamStatus = nullptr;
  // Whether the team's rows are shown; whether a page is being read.
  bool showingTeam() const;
  bool teamBusy() const { return teamBusy_; }

 public Q_SLOTS:
  void tv1Change(QTreeWidgetItem* node);
  void btfindClick();
  void btprevClick();
  void btnextClick();
  void btdelClick();
  void btsmsClick();
  void btmmsClick();
  void btresendClick();
  void btcopyClick();
  void btexportClick();
  void btexcelClick();
  void chkallClick(bool checked);
  void btmoreClick();
  // Team mode went on or off, or its server came or went (AppContext calls it).
  void teamStateChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The constructor's groups of controls.
  QWidget* buildFilterTree();
  QLayout* buildSearchBar();
  QWidget* buildGrid();
  QLayout* buildNumbersOfRow();
  QLayout* buildActions();
  void FormShow();
  void load(const ListQuery& query);
  void currentRowChanged();
  void moveCurrent(int step);
  // The mobno values of the ticked rows, in list order, joined by ","; false
  // when nothing is ticked (the warning was shown) or the statement failed.
  bool tickedNumbers(QString* joined);
  // mobno of the current row; false when there is no current row.
  bool currentNumbers(QString* numbers);
  void showCounters();
  void applyColumnWidths();
  QWidget* buildTeamView();
  void showTeam();
  void showLocal();
  // Reads the team's first page (`more` false) or the next one on a worker.
  void readTeamPage(bool more);

  WindowContext& ctx_;
  QueryModel* model_ = nullptr;
  bool loaded_ = false;
  ListQuery lastQuery_;
  bool byNumber_ = false;  // the list shown is a search by number
  TeamRowsModel* teamModel_ = nullptr;
  QTreeWidgetItem* teamNode_ = nullptr;
  QString teamNextKey_;
  bool teamMore_ = false;
  bool teamBusy_ = false;
  bool teamFailed_ = false;
  quint64 teamAsked_ = 0;  // the latest read: only its page is shown
};
