#pragma once
// The phrase pane ("短语管理"): reusable message texts filed in a category tree (table
// `mb`). Browse a category, search, add (dialog TForm10), delete, and send a phrase into
// the message box of the SMS, MMS or voice pane. Phrases of "guest" are shared.
// Partners: Unit5.cpp; Unit10 (add dialog), Phrases (statements), widgets/TreeUtils;
// tests/gui/tst_phrases_pane.cpp, tests/unit/tst_phrases.cpp.
//
// In team mode (a team link serves the account) the tree and the grid show the team's
// phrase groups and phrases (data/TeamTree), read and changed on a worker; a server that
// cannot be reached is said in the grid's place until the link finds it again. Tested in
// tests/gui/tst_team_panes.cpp.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "data/TeamTree.h"
#include "widgets/Navigator.h"
#include "widgets/Skin.h"

struct WindowContext;
class QueryModel;
struct ListQuery;
class TForm10;
class TTreeUtils;

// The category tree: categories can be dragged onto other categories of the same tree;
// a drop only reports its target, the pane decides.
class PhraseTree : public QTreeWidget {
 public:
  explicit PhraseTree(QWidget* parent = nullptr);
  std::function<void(QTreeWidgetItem* target)> dropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TForm5 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm5(WindowContext& ctx, QWidget* parent = nullptr);
  ~TForm5() override;

  // The add dialog this pane opens.
  void setAddDialog(TForm10* dialog);

  QueryModel* model() const { return model_; }
  TTreeUtils* treeUtils() const { return tree_.get(); }
  int selectedId() const { return selectedId_; }
  // Team mode: the team's phrases.
  bool teamMode() const { return bool(team_); }
  TeamRows* teamModel() const { return teamRows_; }
  // Reads the team's groups and phrases again (after the add dialog stored one).
  void teamReload();

  QGroupBox* GroupBox1 = nullptr;  // "组别(右击操作)"
  PhraseTree* TreeView1 = nullptr;
  QMenu* TreeMenu = nullptr;
  QLineEdit* keystr = nullptr;
  QPushButton* btfind = nullptr;  // "查找"
  QTableView* grid = nullptr;
  QMenu* PopupMenu1 = nullptr;      // the grid menu
  QPushButton* btselect = nullptr;  // "&T选择"
  QPushButton* btnew = nullptr;     // "&A新增"
  QPushButton* btdel = nullptr;     // "&D删除"
  QStackedWidget* gridStack = nullptr;
  QTableView* teamGrid = nullptr;
  QLabel* teamState = nullptr;  // "无法连接团队数据库：…" in the grid's place

 public Q_SLOTS:
  void btfindClick();
  void btselectClick();
  void btnewClick();
  void btdelClick();
  void addCategoryClick();
  void addChildCategoryClick();
  // Selects a category just added and opens its caption for editing.
  void renameNew(QTreeWidgetItem* node);
  void editCategoryClick();
  void deleteCategoryClick();
  void categoryChosen(QTreeWidgetItem* node);
  // The grid menu at `at` (viewport coordinates) for the row under it, on a right click.
  void gridMenu(const QPoint& at);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildTree();
  QLayout* buildSearchBar();
  QWidget* buildGrid();
  void buildButtons();
  void FormShow();
  void load(const ListQuery& query);
  void chooseInto(PaneId pane);
  void nodeDropped(QTreeWidgetItem* target);
  void renameEdited();
  void placeButtons();
  // Team mode.
  void teamShow();
  // A new category under `parent`, made current with its caption open for typing.
  void teamAddGroup(qint64 parent);
  void teamCall(std::function<TeamTree::Outcome(const TeamTree&)> work,
                std::function<void(const TeamTree::Outcome&)> apply);
  void teamUnreachable(const QString& cause);
  // The phrase of the grid's current row; empty when none.
  QString currentText() const;

  WindowContext& ctx_;
  QueryModel* model_ = nullptr;
  std::unique_ptr<TTreeUtils> tree_;
  TForm10* addDialog_ = nullptr;
  QTreeWidgetItem* editing_ = nullptr;
  int selectedId_ = 0;
  QString selectedCaption_;
  int parentId_ = 0;
  QString parentCaption_;
  std::unique_ptr<TeamTree> team_;
  TeamRows* teamRows_ = nullptr;
  TeamTree::Listing teamListing_;
  QMetaObject::Connection teamWatch_;
  qint64 teamRenameNext_ = 0;
};
