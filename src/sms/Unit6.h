#pragma once
// The replies pane ("接收回复短信"): SMS that recipients sent back to the account. The
// program fetches them for the whole run after a login (ReplyPoller, owned by AppContext);
// the pane lists every fetch's replies as they come, with the contact's name, says how
// many numbers a fetch put on the opt-out list, fetches once more by button, and lets the
// user search, read, delete, export and answer them (the senders' numbers go to the SMS
// pane). "退订名单" opens the opt-out list.
// Partners: Unit6.cpp; Replies (fetch, grammar, statements), ReplyPoller, OptOutDialog,
// data/QueryModel, data/RecordsExport; tests/gui/tst_replies_pane.cpp,
// tests/unit/tst_replies.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "data/QueryModel.h"
#include "widgets/Skin.h"

struct WindowContext;
struct ReplyFetchNote;
class TOptOutDialog;

class TForm6 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm6(WindowContext& ctx, QWidget* parent = nullptr);

  QueryModel* model() const { return model_; }
  // A fetch this pane asked for (its button) is not applied yet.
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
  TOptOutDialog* optOut = nullptr;

 public Q_SLOTS:
  void btrefreshClick();
  // A fetch was applied (the program's polling, a send's fetch, this pane's button): the
  // list is read again when it stored replies; the status line tells what came and how
  // many numbers went on the opt-out list, or why the fetch failed. A fetch that found
  // nothing leaves the status line as it was, unless this pane's button asked for it.
  void repliesFetched(const ReplyFetchNote& note);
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
  void showFetch(const ReplyFetchNote& note, bool asked);
  void load(const ListQuery& query);
  ListQuery enteredSearch() const;
  void currentRowChanged();
  void moveCurrent(int step);
  void showCounters();
  void placeButtons();
  void applyColumnWidths();

  WindowContext& ctx_;
  QueryModel* model_ = nullptr;
  ListQuery shown_;  // the list on screen, read again when replies come
  bool fetching_ = false;
};
