#pragma once
// The address book pane ("名片夹"): the account's contacts (table `telbook`) filed in a
// tree of groups (table `tel`). A group or a search fills the grid; contacts are typed
// in the grid, moved to a group by dragging them onto its node, imported from and
// exported to workbooks, and their numbers handed to the SMS or MMS pane.
// Partners: Unit4.cpp; ContactBook (lists, number check, changes), widgets/TreeUtils,
// data/QueryModel, data/RecordsExport, Unit9 (import dialog through the navigator);
// tests/gui/tst_contacts_pane.cpp, tests/e2e/tst_e2e_contacts.cpp.
//
// In team mode (a team link serves the account) the tree and the grid show the team's
// groups and contacts instead (data/TeamTree), every server call on a worker with the
// controls disabled meanwhile; a server that cannot be reached is said in the grid's place
// until the link finds it again. The workbook import (Unit9) then fills the chosen team
// group, and the export writes the team's contacts as listed. Tested in tests/gui/tst_team_panes.cpp.
#include <QCheckBox>
#include <QComboBox>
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

#include "data/QueryModel.h"
#include "data/TeamTree.h"
#include "widgets/Skin.h"

struct BusySign;
struct WindowContext;
class QMimeData;
class TTreeUtils;

class TForm4 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm4(WindowContext& ctx, QWidget* parent = nullptr);
  ~TForm4() override;

  // Drag payloads: contacts of the grid, a group node of the tree.
  static QString contactsMime() { return QStringLiteral("application/x-vesko-contacts"); }
  static QString groupMime() { return QStringLiteral("application/x-vesko-group"); }

  QueryModel* model() const { return model_; }
  TTreeUtils* tree() const { return utils_; }
  // The selected group's key (0: the root) and caption, and its parent's.
  int groupKey() const { return groupKey_; }
  QString groupCaption() const;
  int parentKey() const { return parentKey_; }
  // Fills the list again with its current filter (after an import).
  void refill();
  // Team mode: the team's rows, and the group node of a team group.
  bool teamMode() const { return bool(team_); }
  TeamRows* teamModel() const { return teamRows_; }
  QTreeWidgetItem* teamNode(qint64 id) const;

  QGroupBox* GroupBox1 = nullptr;  // "组别(右击操作)"
  QTreeWidget* TreeView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* addGroupItem = nullptr;     // "添加分类"
  QAction* addSubGroupItem = nullptr;  // "添加子分类"
  QAction* renameGroupItem = nullptr;  // "编辑分类"
  QAction* importItem = nullptr;       // "导入数据"
  QAction* deleteGroupItem = nullptr;  // "删除分类"
  QTableView* wwDBGrid1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLineEdit* keystr = nullptr;
  QPushButton* btsch = nullptr;
  QLineEdit* allmobno = nullptr;
  QLineEdit* selmobno = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* btsend = nullptr;
  QPushButton* LbSpeedButton1 = nullptr;
  QPushButton* btadd = nullptr;
  QPushButton* btde = nullptr;
  QPushButton* btpv = nullptr;
  QPushButton* btnt = nullptr;
  QPushButton* btexin = nullptr;
  QPushButton* btexou = nullptr;
  // The grid's place: the local grid, the team's grid, or the team server's state.
  QStackedWidget* gridStack = nullptr;
  QTableView* teamGrid = nullptr;
  QLabel* teamState = nullptr;  // "无法连接团队数据库：…"
  QLabel* teamNote = nullptr;   // the desk's name; what runs meanwhile
  QWidget* Panel3 = nullptr;    // hidden
  QLineEdit* edtCaption = nullptr;

 public Q_SLOTS:
  void TreeView1Change(QTreeWidgetItem* node);
  void btschClick();
  void btaddClick();
  void btdeClick();
  void btsendClick();
  void LbSpeedButton1Click();
  void btpvClick();
  void btntClick();
  void btexinClick();
  void btexouClick();
  void CheckBox1Click(bool checked);
  void addGroupClick();
  void addSubGroupClick();
  void renameGroupClick();
  // Selects a group just added and opens its caption for editing.
  void renameNew(QTreeWidgetItem* node);
  void deleteGroupClick();
  // Enter in the grid: the number check, then post or cancel the edit.
  void gridEnter();
  // A drop on the tree at `pos` (viewport coordinates) carrying `data`; what the tree's
  // drop event runs.
  void TreeView1DragDrop(const QMimeData* data, const QPoint& pos);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildTree();
  QWidget* buildGrid();
  QLayout* buildSearchBar();
  QLayout* buildCounters();
  QLayout* buildActions();
  void FormShow();
  void load(const ListQuery& query);
  void showCounters();
  void selectionToChecks(const QItemSelection& selected, const QItemSelection& deselected);
  void checksToSelection(int first, int last);
  void clearSelection();
  // Ticks or unticks `row` and leaves the other rows as they are (a click on its check box).
  void toggleRow(int row);
  void leaveRow(const QModelIndex& current, const QModelIndex& previous);
  void moveCurrent(int step);
  bool selectedNumbers(QStringList* numbers);
  bool gridKey(QKeyEvent* key);
  bool gridMouse(QEvent* event);
  void moveContactsTo(int group);
  void renameEnded(const QString& caption);

  // Team mode.
  void teamShow();
  void teamLoad();
  // A new group under `parent`, made current with its caption open for typing.
  void teamAddGroup(qint64 parent, const QString& caption);
  void teamCall(std::function<TeamTree::Outcome(const TeamTree&)> work,
                std::function<void(const TeamTree::Outcome&)> apply);
  void teamFillTree(const QList<TeamStore::Group>& groups);
  void teamUnreachable(const QString& cause);
  void teamCounters();
  void teamEdited(int at);
  void teamSave(const TeamTree::Row& mine);
  QList<qint64> teamSelectedIds() const;
  qint64 teamIdOf(QTreeWidgetItem* node) const;
  void teamDrop(bool contacts, QTreeWidgetItem* target);
  void teamExport(const QString& path);

  std::unique_ptr<TeamTree> team_;
  TeamRows* teamRows_ = nullptr;
  TeamTree::Listing teamListing_;
  QMetaObject::Connection teamWatch_;
  qint64 teamRenameNext_ = 0;  // a group just added: its caption opens for editing
  WindowContext& ctx_;
  QueryModel* model_ = nullptr;
  TTreeUtils* utils_ = nullptr;
  int groupKey_ = 0;
  QString groupCaption_;
  int parentKey_ = 0;
  QString parentCaption_;
  int newRowGroup_ = 0;       // the group a new row gets when it is created
  bool allSelected_ = false;  // "全选" chose every row of the list, loaded or not
  bool syncing_ = false;      // the pane itself is changing the grid's selection
  QPoint pressAt_;
  bool pressed_ = false;
  bool checkPressed_ = false;  // the press went to a check box: its release is the pane's
  QTreeWidgetItem* renaming_ = nullptr;
};
