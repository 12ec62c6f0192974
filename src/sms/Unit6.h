#pragma once
// The replies pane ("接收回复短信"): SMS that recipients sent back to the account. It
// fetches them from the service by button and by polling while it is in use (the fetch
// runs off the UI thread), stores them, lists them with the contact's name, and lets the
// user search, read, delete, export and answer them (the senders' numbers go to the SMS
// pane). "退订名单" opens the opt-out list.
// Partners: Unit6.cpp; Replies (fetch, grammar, statements), OptOutDialog, data/QueryModel,
// data/RecordsExport; tests/gui/tst_replies_pane.cpp, tests/unit/tst_replies.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "widgets/Skin.h"

struct WindowContext;
class QueryModel;
struct ListQuery;
class TOptOutDialog;

class TForm6 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm6(WindowContext& ctx, QWidget* parent = nullptr);

  static constexpr int kPollMs = 8000;

  QueryModel* model() const { return model_; }
  // A fetch was started and its result is not applied yet.
  bool fetching() const { return fetching_; }

  // Detail column, following the current row
  QLineEdit* dmobno = nullptr;
  QLineEdit* dtname = nullptr;
  QLineEdit* dmsp = nullptr;
  QLineEdit* dintime = nullptr;
  QPlainTextEdit* dmsg = nullptr;
  // Search bar
  QPushButton* btrefresh = nullptr;  // "刷新接收"
  QComboBox* findby = nullptr;       // "按号码" / "按内容"
  QLineEdit* keystr = nullptr;
  QPushButton* btfind = nullptr;    // "查找"
  QPushButton* btoptout = nullptr;  // "退订名单"
  QLabel* status = nullptr;
  QTableView* grid = nullptr;
  // Bottom row
  QCheckBox* chkall = nullptr;     // "全选"
  QPushButton* btsms = nullptr;    // "发短信"
  QPushButton* btprev = nullptr;   // "上一条"
  QPushButton* btnext = nullptr;   // "下一条"
  QPushButton* btdel = nullptr;    // "&D删除"
  QPushButton* btexcel = nullptr;  // "Excel导出"
  QLabel* allmobno = nullptr;
  QLabel* selmobno = nullptr;
  QTimer* Timer1 = nullptr;  // polling
  TOptOutDialog* optOut = nullptr;

 public Q_SLOTS:
  void btrefreshClick();
  void Timer1Timer();
  void btfindClick();
  void btprevClick();
  void btnextClick();
  void btdelClick();
  void btsmsClick();
  void btexcelClick();
  void btoptoutClick();
  void chkallClick(bool checked);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildDetail();
  QLayout* buildSearchBar();
  QWidget* buildGrid();
  QLayout* buildBottomRow();
  void FormShow();
  void fetchReplies();
  void load(const ListQuery& query);
  ListQuery enteredSearch() const;
  void currentRowChanged();
  void moveCurrent(int step);
  void showCounters();
  void placeButtons();
  void applyColumnWidths();

  WindowContext& ctx_;
  QueryModel* model_ = nullptr;
  bool fetching_ = false;
};
