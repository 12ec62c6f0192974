/*
 * Runs the contacts pane in one of two modes, picked each time the pane is shown by code. In local
 * mode a TTreeUtils helper fills the group tree from table "tel", and a QueryModel grid lists and
 * writes the account's contacts through ContactBook. In team mode a TeamTree and a TeamRows grid
 * do the same work on a worker through teamCall, and the outcome is applied back on the pane.
 * Nearly every handler first tests team_ to take its branch, so the tree, the counters and the
 * buttons serve both modes. In local mode selectionToChecks, checksToSelection and toggleRow keep
 * the grid's selection and the model's checks in step, guarded by syncing_ and allSelected_, and
 * an edited row is posted on Enter or when the current row changes. Dropping contacts or a group
 * on a tree node moves them after a question, and the chosen numbers can be handed to the SMS or
 * MMS pane.
 */
#include "contacts/Unit4.h"

#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "account/Session.h"
#include "contacts/ContactBook.h"
#include "data/CategoryTable.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "data/TeamLink.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Grid.h"
#include "widgets/Navigator.h"
#include "widgets/TeamPaneParts.h"
#include "widgets/TreeUtils.h"
#include "widgets/WindowContext.h"

namespace {

const QString kHint = QStringLiteral("提示");
// The mode text for the number import dialog; NumberImport maps any text other than "form3" and
// "form12" to the address-book import, so this one selects the contact import.
const QString kImportMode = QStringLiteral("form4");
// The contact table handed to CategoryTable when a group is deleted, so that it counts and
// releases this table's rows of that group.
const QString kContactTable = QStringLiteral("telbook");
// How far, in viewport pixels and by Manhattan length, the mouse must travel with a button held
// after a press outside the check column before gridMouse starts a drag of the checked contacts;
// shorter moves stay part of a click.
constexpr int kDragDistance = 5;

// The group tree: a dragged node carries its caption (the drop moves the selected node).
class GroupTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  // Only the group format is offered, so a node dragged inside the tree is one the viewport's
  // filter accepts and TreeView1DragDrop treats as a group move.
  QStringList mimeTypes() const override { return {TForm4::groupMime()}; }
  // Only the first item's caption is written. TreeView1DragDrop never reads it: it moves the
  // tree's current item to the target.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    if (items.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(TForm4::groupMime(), items.first()->text(0).toUtf8());
    return data;
  }
};

// In-place caption editing of the tree: the edited text goes to `commit` (which renames
// the category through the table), not straight into the node.
class CaptionDelegate : public QStyledItemDelegate {
 public:
  // commit is called with the editor's text when an edit is committed; in this pane it is
  // renameEnded.
  CaptionDelegate(std::function<void(const QString&)> commit, QObject* parent)
      : QStyledItemDelegate(parent), commit_(std::move(commit)) {}
  // Nothing is written to the model, so the node keeps its old caption until the rename path
  // changes it. The team branch of renameEnded relies on this when it compares the typed caption
  // with node->text(0) to skip an unchanged name.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) commit_(line->text());
  }

 private:
  std::function<void(const QString&)> commit_;
};

// The check column shows the grid's selection; clicking it selects like any other cell.
class SelectionMarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Returning false keeps the base delegate from toggling a check state on a click, so the mark
  // changes only through the model's setChecked calls that follow the selection; presses on the
  // check column are taken earlier by gridMouse.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    return false;
  }
};

// A read-only, unfocusable number box for the totals under the grid; it starts at "0" and is set
// by the counting code of both modes.
QLineEdit* counter(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(QStringLiteral("0"), parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFixedWidth(56);
  e->setAlignment(Qt::AlignRight);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

}  // namespace

// The tree sits on the left at a fixed width, and the right column stacks the search bar, the grid
// (which gets the stretch), the counters and the buttons; the top margin leaves room for the
// skin's heading of kHeadingHeight.
TForm4::TForm4(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm4"), QStringLiteral("名片夹"), parent), ctx_(ctx) {
  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addLayout(buildSearchBar());
  right->addWidget(buildGrid(), 1);
  right->addLayout(buildCounters());
  right->addLayout(buildActions());

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 6, 8, 8);
  outer->setSpacing(8);
  outer->addWidget(buildTree());
  outer->addLayout(right, 1);

  // New groups are captioned from a hidden edit.
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  // Its text is the caption every new group gets in addGroupClick and addSubGroupClick, after
  // which renameNew opens the node for typing the real name.
  edtCaption = new QLineEdit(QStringLiteral("未命名分类"), Panel3);
  edtCaption->setObjectName(QStringLiteral("edtCaption"));
  Panel3->hide();
}

// utils_ is a raw pointer owned by this pane: FormShow deletes and replaces it, and teamShow
// deletes it and sets it to null.
TForm4::~TForm4() {
  delete utils_;  // stops a running fill before the tree goes
}

// The tree takes drops on its viewport, where this pane's eventFilter decides which drags to
// accept and handles the drop itself.
QWidget* TForm4::buildTree() {
  GroupBox1 = new QGroupBox(QStringLiteral("组别(右击操作)"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setFixedWidth(180);
  TreeView1 = new GroupTree(GroupBox1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setToolTip(QStringLiteral("右键操作"));
  TreeView1->setDragEnabled(true);
  TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
  TreeView1->viewport()->setAcceptDrops(true);
  TreeView1->viewport()->installEventFilter(this);
  // Captions are edited only by the edit key or by editItem from renameNew and renameGroupClick,
  // never by a click.
  TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
  // The delegate hands the typed caption to renameEnded, which renames through utils_ or the team
  // store instead of writing to the node.
  TreeView1->setItemDelegate(new CaptionDelegate([this](const QString& caption) { renameEnded(caption); }, TreeView1));
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Every change of the tree's selection lists the current node's contacts. Code that sets the
  // current item without wanting that, as teamLoad does, holds the tree's signals with a
  // QSignalBlocker.
  connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { TreeView1Change(TreeView1->currentItem()); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // One menu serves both modes; each slot branches on team_ itself.
  addGroupItem = PopupMenu1->addAction(QStringLiteral("添加分类"), this, &TForm4::addGroupClick);
  addSubGroupItem = PopupMenu1->addAction(QStringLiteral("添加子分类"), this, &TForm4::addSubGroupClick);
  renameGroupItem = PopupMenu1->addAction(QStringLiteral("编辑分类"), this, &TForm4::renameGroupClick);
  importItem = PopupMenu1->addAction(QStringLiteral("导入数据"), this, &TForm4::btexinClick);
  PopupMenu1->addSeparator();
  deleteGroupItem = PopupMenu1->addAction(QStringLiteral("删除分类"), this, &TForm4::deleteGroupClick);
  // For a scroll area the requested position is in viewport coordinates, hence the viewport's
  // mapToGlobal.
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos)); });

  auto* box = new QVBoxLayout(GroupBox1);
  box->setContentsMargins(4, 4, 4, 4);
  box->addWidget(TreeView1);
  return GroupBox1;
}

QLayout* TForm4::buildSearchBar() {
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // Index 0 ("按姓名") searches by name and index 1 by number; btschClick passes currentIndex() == 0
  // as byName.
  ComboBox1->addItems({QStringLiteral("按姓名"), QStringLiteral("按号码")});
  keystr = new QLineEdit(this);
  keystr->setObjectName(QStringLiteral("keystr"));
  keystr->setMaxLength(20);
  btsch = Skin::toolButton(this, QStringLiteral("btsch"), QStringLiteral("查找"));
  connect(btsch, &QPushButton::clicked, this, &TForm4::btschClick);
  // Return in the keyword box searches as the button does; the keyword is at most 20 characters.
  connect(keystr, &QLineEdit::returnPressed, this, &TForm4::btschClick);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(ComboBox1);
  row->addSpacing(6);
  row->addWidget(new QLabel(QStringLiteral("关键字"), this));
  row->addWidget(keystr, 1);
  row->addWidget(btsch);
  return row;
}

QWidget* TForm4::buildGrid() {
  // The grid reads through conn1 with the columns of ContactBook::gridColumns, after a check
  // column (column 0) that mirrors the selection.
  model_ = new QueryModel(Database::conn1(), ContactBook::gridColumns(), this);
  model_->setCheckColumn(ContactBook::kCheckTitle);
  // The model calls this to store an edited row, with the values in the order of gridColumns
  // (number, name, other, remark). A key of 0 or more updates that contact; any negative key adds
  // a new contact and hands its key back through newKey.
  model_->setRowWriter([this](qint64 key, const QVariantList& v, qint64* newKey, QString* error) {
    const ContactBook::Contact c{v.value(0).toString(), v.value(1).toString(), v.value(2).toString(),
                                 v.value(3).toString()};
    if (key >= 0) return ContactBook::updateContact(Database::conn1(), key, c, error);
    *newKey = ContactBook::addContact(Database::conn1(), ctx_.session.account(), newRowGroup_, c, error);
    return *newKey >= 0;
  });
  GridOptions look;
  // Extended selection lets Ctrl and Shift clicks pick many rows, and selectionToChecks turns them
  // into checks.
  look.selection = QAbstractItemView::ExtendedSelection;
  look.editTriggers =
      QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
  look.highlightCurrentHeading = false;
  wwDBGrid1 = NewRecordsGrid(this, QStringLiteral("wwDBGrid1"), model_, look);
  // Column 0 is the check column, and its delegate does not react to clicks.
  wwDBGrid1->setItemDelegateForColumn(0, new SelectionMarkDelegate(wwDBGrid1));
  wwDBGrid1->setDragEnabled(true);  // a press on a selected row keeps the selection for a drag
  // Widths are counted in the width of '0'. With a 7-pixel digit the check column is 5 × 7 + 16 =
  // 51 pixels, and a column of 20 characters gets min(20, 14) × 7 + 12 = 110 pixels.
  const int unit = wwDBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  wwDBGrid1->setColumnWidth(0, 5 * unit + 16);
  // The model's column list leaves out the check column, so column i of the list is grid column i
  // + 1.
  const QList<ListColumn>& cols = model_->columns();
  // At most 14 characters a column, and the last column (备注) takes the width that is
  // left: at the main window's size every column is in view, with no horizontal scroll bar.
  for (int i = 0; i < cols.size(); ++i) wwDBGrid1->setColumnWidth(i + 1, qMin(cols[i].widthChars, 14) * unit + 12);
  wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
  // Key presses on the grid go to gridKey, and mouse events on its viewport go to gridMouse, both
  // through eventFilter.
  wwDBGrid1->installEventFilter(this);
  wwDBGrid1->viewport()->installEventFilter(this);

  // The selection is mirrored into checks row by row, and a change of current row posts the row
  // being left.
  connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TForm4::selectionToChecks);
  connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TForm4::leaveRow);
  connect(model_, &QueryModel::checkedCountChanged, this, &TForm4::showCounters);
  // While "全选" holds, rows fetched later join the selection.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { checksToSelection(first, last); });
  // Enter commits the editor's text before the editor closes with SubmitModelCache, so gridEnter
  // sees the typed value. Escape closes it with RevertModelCache, and the pending row edit is
  // dropped.
  connect(wwDBGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            if (hint == QAbstractItemDelegate::SubmitModelCache) gridEnter();
            if (hint == QAbstractItemDelegate::RevertModelCache) model_->cancelRow();
          });

  // Team mode: the team's contacts, edited cell by cell, dragged by their selection.
  QStringList titles;
  // The team grid has no check column, so list column i is grid column i there.
  for (const ListColumn& c : cols) titles << c.title;
  teamRows_ = new TeamRows(titles, this);
  teamRows_->setEditable(true);
  // Rows dragged from the team grid carry the contacts format, which the tree's filter accepts as
  // a move of contacts.
  teamRows_->setDragFormat(contactsMime());
  GridOptions teamLook = look;
  teamLook.selection = QAbstractItemView::ExtendedSelection;
  teamGrid = NewRecordsGrid(this, QStringLiteral("teamGrid"), teamRows_, teamLook);
  // Selection is by whole rows, read back by teamSelectedIds and selectedNumbers through
  // selectedRows.
  teamGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  teamGrid->setDragEnabled(true);
  teamGrid->setDragDropMode(QAbstractItemView::DragOnly);
  for (int i = 0; i < cols.size(); ++i) teamGrid->setColumnWidth(i, qMin(cols[i].widthChars, 14) * unit + 12);
  teamGrid->horizontalHeader()->setStretchLastSection(true);
  // After the editor has handed its text over: the row may leave the grid.
  connect(teamRows_, &TeamRows::rowEdited, this, &TForm4::teamEdited, Qt::QueuedConnection);
  // The team counters are recomputed on every reset, insertion, removal and selection change, so
  // the team code paths need not call teamCounters themselves.
  connect(teamRows_, &QAbstractItemModel::modelReset, this, &TForm4::teamCounters);
  connect(teamRows_, &QAbstractItemModel::rowsInserted, this, &TForm4::teamCounters);
  connect(teamRows_, &QAbstractItemModel::rowsRemoved, this, &TForm4::teamCounters);
  connect(teamGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TForm4::teamCounters);
  // Takes the grid's place when the team server cannot be reached (teamUnreachable).
  teamState = TeamPane::newStateLabel(this, QStringLiteral("teamState"));

  // Shows one page at a time: wwDBGrid1 in local mode, teamGrid in team mode, and teamState while
  // the server is away.
  gridStack = new QStackedWidget(this);
  gridStack->setObjectName(QStringLiteral("gridStack"));
  gridStack->addWidget(wwDBGrid1);
  gridStack->addWidget(teamGrid);
  gridStack->addWidget(teamState);
  return gridStack;
}

QLayout* TForm4::buildCounters() {
  allmobno = counter(this, QStringLiteral("allmobno"));
  selmobno = counter(this, QStringLiteral("selmobno"));
  CheckBox1 = new QCheckBox(QStringLiteral("全选"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  // clicked, unlike toggled, is not sent by setChecked, so load and teamLoad can clear the box
  // without running CheckBox1Click.
  connect(CheckBox1, &QCheckBox::clicked, this, &TForm4::CheckBox1Click);

  auto* row = new QHBoxLayout;
  row->setSpacing(3);
  row->addWidget(CheckBox1);
  // Shown only in team mode, where teamShow sets its text.
  teamNote = new QLabel(this);
  teamNote->setObjectName(QStringLiteral("teamNote"));
  teamNote->hide();
  row->addSpacing(8);
  row->addWidget(teamNote);
  row->addStretch(1);
  row->addWidget(new QLabel(QStringLiteral("共"), this));
  row->addWidget(allmobno);
  row->addWidget(new QLabel(QStringLiteral("条   选中"), this));
  row->addWidget(selmobno);
  row->addWidget(new QLabel(QStringLiteral("条记录"), this));
  return row;
}

QLayout* TForm4::buildActions() {
  btsend = Skin::toolButton(this, QStringLiteral("btsend"), QStringLiteral("发短信"));
  LbSpeedButton1 = Skin::toolButton(this, QStringLiteral("LbSpeedButton1"), QStringLiteral("发彩信"));
  // The & marks Alt+A and Alt+D as the shortcuts of 新增 and 删除.
  btadd = Skin::toolButton(this, QStringLiteral("btadd"), QStringLiteral("&A新增"));
  btde = Skin::toolButton(this, QStringLiteral("btde"), QStringLiteral("&D删除"));
  btpv = Skin::toolButton(this, QStringLiteral("btpv"), QStringLiteral("上一条"));
  btnt = Skin::toolButton(this, QStringLiteral("btnt"), QStringLiteral("下一条"));
  btexin = Skin::toolButton(this, QStringLiteral("btexin"), QStringLiteral("Excel 导入"));
  btexou = Skin::toolButton(this, QStringLiteral("btexou"), QStringLiteral("Excel导出"));
  connect(btsend, &QPushButton::clicked, this, &TForm4::btsendClick);
  connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm4::LbSpeedButton1Click);
  connect(btadd, &QPushButton::clicked, this, &TForm4::btaddClick);
  connect(btde, &QPushButton::clicked, this, &TForm4::btdeClick);
  connect(btpv, &QPushButton::clicked, this, &TForm4::btpvClick);
  connect(btnt, &QPushButton::clicked, this, &TForm4::btntClick);
  connect(btexin, &QPushButton::clicked, this, &TForm4::btexinClick);
  connect(btexou, &QPushButton::clicked, this, &TForm4::btexouClick);

  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  for (QPushButton* b : {btsend, LbSpeedButton1, btadd, btde, btpv, btnt, btexin, btexou}) row->addWidget(b);
  row->addStretch(1);
  return row;
}

// ---------------------------------------------------------------------------------------
// Showing, groups and search

void TForm4::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimized window. Only a
  // show caused by the program reruns FormShow, which rebuilds the tree and the list.
  if (!event->spontaneous()) FormShow();
}

void TForm4::FormShow() {
  // A fresh TeamTree is made on every show, and active() decides the mode; in local mode it is
  // dropped again.
  team_ = std::make_unique<TeamTree>(Database::conn1(), ctx_.session.account(), TeamTree::Kind::Contacts);
  if (team_->active()) {
    teamShow();
    return;
  }
  team_.reset();
  // Drops the connection a previous team-mode show made, so the link's availability changes no
  // longer reach this pane.
  QObject::disconnect(teamWatch_);
  gridStack->setCurrentWidget(wwDBGrid1);
  teamNote->hide();
  // The old helper is deleted before a new one takes the same tree widget.
  delete utils_;
  utils_ =
      new TTreeUtils(TreeView1, Database::conn1(), QStringLiteral("tel"), QStringLiteral("ID"), QStringLiteral("PID"),
                     QStringLiteral("Caption"), QStringLiteral("我的目录"), ctx_.session, this);
  utils_->LoadTree();
  // These keys are set after LoadTree, so any group a selection change picked while the tree was
  // loading gives way to the root, whose list is all contacts.
  groupKey_ = parentKey_ = 0;
  load(ContactBook::allContacts(ctx_.session.account()));
}

void TForm4::load(const ListQuery& query) {
  // Leaving the rows posts a pending edit the way leaving a row does.
  if (!model_->postRow()) model_->cancelRow();
  // A list that cannot be read stays empty; nothing is shown.
  model_->setQuery(query);
  // An earlier "全选" does not carry over to a new list; otherwise checksToSelection would keep
  // selecting rows as they are fetched.
  allSelected_ = false;
  CheckBox1->setChecked(false);
  allmobno->setText(QString::number(model_->totalRows()));
  showCounters();
}

// In team mode the caption is read from the node of groupKey_, so it follows a rename made after
// the group was chosen. A group no longer in the tree reads as the root's caption.
QString TForm4::groupCaption() const {
  if (!team_) return groupCaption_;
  const QTreeWidgetItem* node = teamNode(groupKey_);
  return node ? node->text(0) : QStringLiteral("我的目录");
}

// Runs the current query again, posting a pending edit first through load, or in team mode the
// current listing.
void TForm4::refill() {
  if (team_) {
    teamLoad();
    return;
  }
  load(model_->query());
}

void TForm4::TreeView1Change(QTreeWidgetItem* node) {
  if (team_) {
    if (!node) return;
    groupKey_ = int(teamIdOf(node));
    groupCaption_ = node->text(0);
    // Top-level groups get parent key 0 and an empty parent caption.
    parentKey_ = node->parent() ? int(teamIdOf(node->parent())) : 0;
    parentCaption_ = node->parent() ? node->parent()->text(0) : QString();
    teamListing_ = TeamTree::Listing::ofGroup(groupKey_);
    teamLoad();
    return;
  }
  // Without a tree helper there is no local tree to follow.
  if (!utils_) return;
  if (!node || utils_->SelectedId() < 0) {
    // The tree is being rebuilt: new contacts go to the root until a group is chosen.
    if (!node) groupKey_ = parentKey_ = 0;
    return;
  }
  groupKey_ = utils_->SelectedId();
  groupCaption_ = utils_->SelectedCaption();
  const TNodeData parent = utils_->GetNodeData(node->parent());
  parentKey_ = parent.Id;
  parentCaption_ = parent.Caption;
  // Group 0, the root, lists all of the account's contacts, as ContactBook defines it.
  load(ContactBook::groupContacts(ctx_.session.account(), groupKey_));
}

void TForm4::btschClick() {
  if (team_) {
    // The team's search finds the names or numbers that start with the keyword, in every
    // group: the tree, once read, stays as it is.
    teamListing_ = TeamTree::Listing::searching(keystr->text(), ComboBox1->currentIndex() == 0);
    // The groups are read along with the search only while the tree is still empty; otherwise the
    // tree stays as read.
    teamListing_.groups = TreeView1->topLevelItemCount() == 0;
    teamLoad();
    return;
  }
  // Locally the word may match anywhere in the name or number, across all groups, while the team
  // search matches the start.
  load(ContactBook::searchContacts(ctx_.session.account(), ComboBox1->currentIndex() == 0, keystr->text()));
}

// ---------------------------------------------------------------------------------------
// Selection and counters

void TForm4::showCounters() {
  // The count of checked rows; it matches the selection because the checks follow it.
  selmobno->setText(QString::number(model_->checkedCount()));
}

// syncing_ is set while this pane changes the selection itself and sets the checks on its own, so
// those changes are not applied twice.
void TForm4::selectionToChecks(const QItemSelection& selected, const QItemSelection& deselected) {
  if (syncing_) return;
  if (allSelected_) {
    // A change by hand after "全选": the selection is what the grid shows from now on.
    allSelected_ = false;
    model_->setAllChecked(false);
    for (const QModelIndex& i : wwDBGrid1->selectionModel()->selectedRows()) model_->setChecked(i.row(), true);
    return;
  }
  // Deselected rows are unticked before selected rows are ticked, so a row found in both ends up
  // ticked. For example, with rows 2 to 4 checked, a plain click on row 3 unticks rows 2 and 4 and
  // keeps row 3.
  for (const QItemSelectionRange& r : deselected)
    for (int row = r.top(); row <= r.bottom(); ++row) model_->setChecked(row, false);
  for (const QItemSelectionRange& r : selected)
    for (int row = r.top(); row <= r.bottom(); ++row) model_->setChecked(row, true);
}

void TForm4::checksToSelection(int first, int last) {
  if (!allSelected_) return;
  // Rows loaded after "全选" are selected too.
  syncing_ = true;
  // syncing_ keeps selectionToChecks from taking this as a change by hand, which would end "全选".
  wwDBGrid1->selectionModel()->select(
      QItemSelection(model_->index(first, 0), model_->index(last, model_->columnCount() - 1)),
      QItemSelectionModel::Select);
  syncing_ = false;
}

void TForm4::clearSelection() {
  // The flag spares selectionToChecks a per-row untick; setAllChecked(false) clears every check at
  // once, and the counter is set directly.
  syncing_ = true;
  wwDBGrid1->clearSelection();
  syncing_ = false;
  allSelected_ = false;
  model_->setAllChecked(false);
  selmobno->setText(QStringLiteral("0"));
}

// Toggles one row's check and selection without touching the others: a click in row 5's check
// column with rows 2 and 3 checked leaves rows 2, 3 and 5 checked.
void TForm4::toggleRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // The model's check, not the grid's selection, decides the new state.
  const bool tick = !model_->isChecked(row);
  syncing_ = true;
  wwDBGrid1->selectionModel()->select(
      QItemSelection(model_->index(row, 0), model_->index(row, model_->columnCount() - 1)),
      tick ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
  const int column =
      wwDBGrid1->currentIndex().isValid() ? wwDBGrid1->currentIndex().column() : model_->firstFieldColumn();
  // NoUpdate moves the current cell to the toggled row without replacing the selection. The column
  // stays where it was, or becomes the first field column when there was no current cell.
  wwDBGrid1->selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
  syncing_ = false;
  // The check is set after syncing_ is cleared, because selectionToChecks ignored the selection
  // change above.
  model_->setChecked(row, tick);
}

void TForm4::CheckBox1Click(bool checked) {
  if (team_) {
    // In team mode the selection is the only state, and teamCounters follows it through
    // selectionChanged.
    if (checked)
      teamGrid->selectAll();
    else
      teamGrid->clearSelection();
    return;
  }
  if (!checked) {
    clearSelection();
    return;
  }
  // The whole grid is selected under syncing_, and setAllChecked ticks the rows in one call.
  // allSelected_ then makes checksToSelection select rows fetched later.
  syncing_ = true;
  wwDBGrid1->selectAll();
  syncing_ = false;
  model_->setAllChecked(true);
  allSelected_ = true;
  showCounters();
}

// ---------------------------------------------------------------------------------------
// Editing

void TForm4::btaddClick() {
  // The new row belongs to the current group; it is stored only when teamEdited finds its number
  // valid.
  if (team_) {
    // The new contact is stored once its number is typed.
    const int row = teamRows_->appendRow(groupKey_);
    const QModelIndex at = teamRows_->index(row, 0);
    teamGrid->setCurrentIndex(at);
    teamGrid->scrollTo(at);
    teamGrid->setFocus();
    teamGrid->edit(at);
    return;
  }
  // Remembered now for the row writer, which runs when the row is posted, possibly after another
  // group was chosen.
  newRowGroup_ = groupKey_;
  const int row = model_->appendRow();
  if (row < 0) return;
  // The editor opens on the first field, after the check column.
  const QModelIndex at = model_->index(row, model_->firstFieldColumn());
  wwDBGrid1->setCurrentIndex(at);
  wwDBGrid1->scrollTo(at);
  wwDBGrid1->setFocus();
  wwDBGrid1->edit(at);
}

// Runs on Enter: the current row is stored only if its number passes CheckNumber and the model
// posts it. Otherwise the edit is dropped and a message is shown.
void TForm4::gridEnter() {
  const int row = wwDBGrid1->currentIndex().row();
  if (row < 0) return;
  const ContactBook::NumberCheck check =
      ContactBook::CheckNumber(model_->value(row, QStringLiteral("mobno")).toString());
  if (check == ContactBook::NumberCheck::Ok && model_->postRow()) return;
  // A valid number whose post failed gets the message for an empty number. Typing "13a" as the
  // number gives the NotDigits message instead.
  const QString text = check == ContactBook::NumberCheck::Ok ? ContactBook::messageOf(ContactBook::NumberCheck::Empty)
                                                             : ContactBook::messageOf(check);
  // cancelRow drops the pending edit before the message box opens.
  model_->cancelRow();
  Dialogs::instance().plain(text);
}

void TForm4::leaveRow(const QModelIndex& current, const QModelIndex& previous) {
  // Posts only when the current row really changes and the row left is the one being edited. A
  // failed post drops the edit and shows the model's error.
  if (!previous.isValid() || current.row() == previous.row() || model_->editedRow() != previous.row()) return;
  QString error;
  if (model_->postRow(&error)) return;
  model_->cancelRow();
  Dialogs::instance().error(error);
}

// Returns true for the keys handled here, so the grid's own key handling does not see them.
bool TForm4::gridKey(QKeyEvent* key) {
  QWidget* editor = wwDBGrid1->indexWidget(wwDBGrid1->currentIndex());
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // With the cell editor open, the check runs once the editor has handed its text over.
    if (!editor) gridEnter();
    return true;
  }
  if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
    const int row = wwDBGrid1->currentIndex().row();
    // Acts only on the last row with nothing more to fetch; while more rows can be fetched, Down
    // goes to the grid as usual.
    if (row >= 0 && row + 1 >= model_->rowCount() && !model_->canFetchMore()) {
      // At the end of the list: no new row appears by itself, a pending edit is dropped.
      if (editor) Q_EMIT wwDBGrid1->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
      model_->cancelRow();
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Moving about, deleting, handing numbers on

void TForm4::moveCurrent(int step) {
  if (team_) {
    // Without a current row both modes start at row 0, and a step outside the rows does nothing.
    const int row = teamGrid->currentIndex().isValid() ? teamGrid->currentIndex().row() + step : 0;
    if (row >= 0 && row < teamRows_->rowCount())
      teamGrid->setCurrentIndex(teamRows_->index(row, qMax(0, teamGrid->currentIndex().column())));
    return;
  }
  const int row = wwDBGrid1->currentIndex().isValid() ? wwDBGrid1->currentIndex().row() + step : 0;
  // Past the last loaded row the next batch is fetched first, so 下一条 can step from the end of one
  // batch into the next. With 50 rows loaded and row 49 current, row 50 is reached once fetchMore
  // has loaded it.
  if (row >= model_->rowCount() && model_->canFetchMore()) model_->fetchMore();
  if (row < 0 || row >= model_->rowCount()) return;
  const int column =
      wwDBGrid1->currentIndex().isValid() ? wwDBGrid1->currentIndex().column() : model_->firstFieldColumn();
  // NoUpdate keeps the selection and the checks. The change of current row still reaches leaveRow,
  // which posts a pending edit.
  wwDBGrid1->selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
  wwDBGrid1->scrollTo(wwDBGrid1->currentIndex());
}

void TForm4::btpvClick() {
  moveCurrent(-1);
}

void TForm4::btntClick() {
  moveCurrent(1);
}

void TForm4::btdeClick() {
  if (team_) {
    // Only stored team rows count; a new row that is not yet saved has no id.
    const QList<qint64> ids = teamSelectedIds();
    if (ids.isEmpty()) {
      Dialogs::instance().message(this, QStringLiteral("记录为空.请选择记录！"), kHint, Dialogs::Icon::Warning);
      return;
    }
    if (!Dialogs::instance().confirmDelete(this, ids.size(), QStringLiteral("个"), QStringLiteral("联系人"))) return;
    // The team list is read again whether or not the deletion succeeded.
    teamCall([ids](const TeamTree& t) { return t.deleteRows(ids); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               teamLoad();
             });
    return;
  }
  if (model_->checkedCount() == 0) {
    Dialogs::instance().message(this, QStringLiteral("记录为空.请选择记录！"), kHint, Dialogs::Icon::Warning);
    return;
  }
  // A pending edit is dropped, not posted, before the rows are deleted.
  model_->cancelRow();
  if (!Dialogs::instance().confirmDelete(this, model_->checkedCount(), QStringLiteral("个"), QStringLiteral("联系人")))
    return;
  // The checked rows' keys are read from the model and deleted in one call; if either step fails,
  // the grid is left as it was.
  std::vector<qint64> keys;
  if (!model_->checkedKeys(&keys) || !ContactBook::deleteContacts(Database::conn1(), keys)) return;
  // Removing the checked rows changes the selection, and syncing_ keeps those changes from being
  // mirrored back into checks.
  syncing_ = true;
  model_->dropChecked();
  syncing_ = false;
  clearSelection();
}

bool TForm4::selectedNumbers(QStringList* numbers) {
  numbers->clear();
  if (team_) {
    // Rows not yet stored (id 0 or less) are left out; the number is the row's first field.
    for (const QModelIndex& i : teamGrid->selectionModel()->selectedRows())
      if (teamRows_->row(i.row()).id > 0) *numbers << teamRows_->row(i.row()).fields.value(0);
    if (numbers->isEmpty()) {
      Dialogs::instance().message(this, QStringLiteral("请选择记录！"), kHint, Dialogs::Icon::Warning);
      return false;
    }
    return true;
  }
  if (model_->checkedCount() == 0) {
    Dialogs::instance().message(this, QStringLiteral("请选择记录！"), kHint, Dialogs::Icon::Warning);
    return false;
  }
  return model_->forEachChecked({QStringLiteral("mobno")}, [numbers](const QVariantList& row) {
    *numbers << row.value(1).toString();
    return true;
  });
}

// The numbers are appended to the SMS pane's list, and then that pane is shown. When nothing is
// chosen, selectedNumbers has already warned.
void TForm4::btsendClick() {
  QStringList numbers;
  if (!selectedNumbers(&numbers)) return;
  ctx_.navigator.appendNumbers(PaneId::Sms, numbers);
  ctx_.navigator.showPane(PaneId::Sms);
}

void TForm4::LbSpeedButton1Click() {
  QStringList numbers;
  if (!selectedNumbers(&numbers)) return;
  ctx_.navigator.appendNumbers(PaneId::Mms, numbers);
  ctx_.navigator.showPane(PaneId::Mms);
}

// ---------------------------------------------------------------------------------------
// Workbooks

void TForm4::btexinClick() {
  // Opens the shared import dialog in address-book mode, which stores each sheet row as a contact
  // (see NumberImport).
  ctx_.navigator.openNumberImport(kImportMode);
}

void TForm4::btexouClick() {
  // An empty path means the save dialog was cancelled.
  const QString path =
      FileFolders::saveFile(this, FileKind::ContactSheet, QStringLiteral("Excel导出"), QStringLiteral("名片夹"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  if (team_) {
    teamExport(path);
    return;
  }
  // refill posts a pending edit and reads the list again, so the workbook holds what is stored for
  // the current group or search.
  refill();
  const ExportTable table = ExportTables::addressBook();
  QStringList fields;
  // The fields asked of the model are those of the export table's columns, in their order.
  for (const ExportColumn& c : table.columns) fields << c.field;
  // Each listed row is handed to the sheet writer as the model walks the rows.
  const ExportResult r = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    return model_->forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}

// ---------------------------------------------------------------------------------------
// Groups

void TForm4::teamAddGroup(qint64 parent, const QString& caption) {
  // On success the new group becomes the current one, and teamRenameNext_ makes the next teamLoad
  // open its caption for typing. A failure only shows the error before the reload.
  teamCall([parent, caption](const TeamTree& t) { return t.addGroup(parent, caption); },
           [this](const TeamTree::Outcome& out) {
             if (!out.ok) Dialogs::instance().error(out.error);
             if (out.ok) {
               teamRenameNext_ = groupKey_ = int(out.id);
               teamListing_ = TeamTree::Listing::ofGroup(out.id);
             }
             teamLoad();
           });
}

void TForm4::addGroupClick() {
  if (team_) {
    // The new group is a sibling of the current one. With group 12 under group 5 selected it goes
    // under 5; with the root selected it goes at the top.
    teamAddGroup(groupKey_ == 0 ? 0 : parentKey_, edtCaption->text());
    return;
  }
  if (utils_ && utils_->AddNode(edtCaption->text())) renameNew(utils_->lastAdded());
}

void TForm4::addSubGroupClick() {
  if (team_) {
    // A subgroup goes under the current group, or at the top when the root (key 0) is current.
    teamAddGroup(groupKey_, edtCaption->text());
    return;
  }
  // Locally the helper adds the node, and lastAdded is then opened for naming.
  if (utils_ && utils_->AddChildNode(edtCaption->text())) renameNew(utils_->lastAdded());
}

void TForm4::renameNew(QTreeWidgetItem* node) {
  // The new group is the current one, its caption open for typing its name.
  if (!node) return;
  TreeView1->setCurrentItem(node);
  TreeView1->scrollToItem(node);
  // renaming_ keeps the node that renameEnded must rename, even if the current item changes
  // meanwhile.
  renaming_ = node;
  TreeView1->editItem(node, 0);
}

void TForm4::renameGroupClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (team_) {
    // The root (id 0 or less) is not renamed.
    if (!node || teamIdOf(node) <= 0) return;
    renaming_ = node;
    TreeView1->editItem(node, 0);
    return;
  }
  // Locally the current node must also be selected.
  if (!utils_ || !node || !node->isSelected()) return;
  renaming_ = node;
  TreeView1->editItem(node, 0);
}

void TForm4::renameEnded(const QString& caption) {
  QTreeWidgetItem* node = renaming_ ? renaming_ : TreeView1->currentItem();
  // Cleared at once, so an edit started later by the edit key falls back to the current item.
  renaming_ = nullptr;
  if (team_) {
    const qint64 id = teamIdOf(node);
    // An unchanged caption sends nothing. The node's text is still the old one, because
    // CaptionDelegate writes nothing to the model.
    if (id <= 0 || caption == node->text(0)) return;
    teamCall([id, caption](const TeamTree& t) { return t.renameGroup(id, caption); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               teamLoad();
             });
    return;
  }
  // The root is never renamed.
  if (utils_ && node && node != utils_->root()) utils_->RenameNode(caption, node);
}

void TForm4::deleteGroupClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (team_) {
    if (!node) return;
    const qint64 id = teamIdOf(node);
    // The root is refused with the helper's message.
    if (id <= 0) {
      Dialogs::instance().error(TTreeUtils::rootRefusal());
      return;
    }
    const QString question =
        QStringLiteral("删除分类“%1”及其下级分类？\n该分类的联系人一并删除，下级分类的联系人移到“%2”。")
            .arg(node->text(0), QStringLiteral("我的目录"));
    if (!Dialogs::instance().confirmDelete(this, question)) return;
    teamCall([id](const TeamTree& t) { return t.deleteGroup(id); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               // Whatever the outcome, the pane returns to the root's listing, since the chosen
               // group may be gone.
               groupKey_ = parentKey_ = 0;
               teamListing_ = TeamTree::Listing{};
               teamLoad();
             });
    return;
  }
  // Locally the node must be the selected one, and the root is refused.
  if (!utils_ || !node || !node->isSelected()) return;
  if (node == utils_->root()) {
    Dialogs::instance().error(TTreeUtils::rootRefusal());
    return;
  }
  // The group's own contacts go with it; those of its subgroups are kept and listed under
  // the root, and the question says so with the counts.
  const TNodeData data = utils_->GetNodeData(node);
  const QString account = ctx_.session.account();
  CategoryTable groups(Database::conn1(), {QStringLiteral("tel")});
  CategoryDeletion deletion;
  QString error;
  // deletionOf works out what the deletion touches, giving deleteQuestion its counts, before
  // anything changes; releaseItems applies it once confirmed.
  if (!groups.deletionOf(data.Id, account, kContactTable, &deletion, &error)) {
    Dialogs::instance().error(error);
    return;
  }
  const QString question = TTreeUtils::deleteQuestion(data.Caption, deletion, QStringLiteral("个"),
                                                      QStringLiteral("联系人"), utils_->root()->text(0));
  if (!Dialogs::instance().confirmDelete(this, question)) return;
  if (!groups.releaseItems(data.Id, account, kContactTable, deletion, &error)) {
    Dialogs::instance().error(error);
    return;
  }
  // The list switches to all contacts before the node is removed from the tree.
  load(ContactBook::allContacts(account));
  utils_->DeleteNode(node);
}

// ---------------------------------------------------------------------------------------
// Dragging

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
  // Routes the grid's keys, the grid's mouse events and the drags over the tree to this pane;
  // anything else goes to the base class.
  if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress) return gridKey(static_cast<QKeyEvent*>(event));
  if (watched == wwDBGrid1->viewport()) return gridMouse(event);
  if (TreeView1 && watched == TreeView1->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const QMimeData* data = drag->mimeData();
        // Only the contacts format and the group format are accepted; other drags are ignored and
        // show no drop.
        if (data && (data->hasFormat(contactsMime()) || data->hasFormat(groupMime())))
          drag->acceptProposedAction();
        else
          drag->ignore();
        // Returning true keeps QTreeWidget's own drag handling from acting on the event.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The drop is accepted before any question; TreeView1DragDrop decides whether anything
        // moves.
        drop->acceptProposedAction();
        TreeView1DragDrop(drop->mimeData(), drop->position().toPoint());
        // Returning true keeps the tree from moving its own items on the drop.
        return true;
      }
      default:
        break;
    }
  }
  return SkinPane::eventFilter(watched, event);
}

bool TForm4::gridMouse(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A press on a row's check box ticks or unticks that row alone; the other rows keep
      // theirs. A quick second click is a second press (ticking again) and then a double
      // click, which does nothing more there.
      auto* press = static_cast<QMouseEvent*>(event);
      const QModelIndex at = wwDBGrid1->indexAt(press->position().toPoint());
      if (press->button() == Qt::LeftButton && at.isValid() && at.column() == 0 && model_->hasCheckColumn()) {
        pressed_ = false;
        checkPressed_ = true;
        if (event->type() == QEvent::MouseButtonPress) toggleRow(at.row());
        return true;
      }
      // A press elsewhere is remembered as the possible start of a drag and passed on, so the grid
      // selects as usual; a double click does not start one.
      pressed_ = event->type() == QEvent::MouseButtonPress;
      pressAt_ = press->position().toPoint();
      return false;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      // A release is swallowed only when its press was on the check column, a press the grid never
      // saw.
      return std::exchange(checkPressed_, false);
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      if (!pressed_ || move->buttons() == Qt::NoButton ||
          (move->position().toPoint() - pressAt_).manhattanLength() < kDragDistance)
        return false;
      pressed_ = false;
      // Only checked rows are dragged; without any, the move is left to the grid.
      if (model_->checkedCount() == 0) return false;
      auto* drag = new QDrag(wwDBGrid1);
      auto* data = new QMimeData;
      // The data holds only the count; the drop reads the checked keys from the model again.
      data->setData(contactsMime(), QByteArray::number(model_->checkedCount()));
      drag->setMimeData(data);
      // exec runs until the drag ends, so the drop on the tree, with its question, has done its
      // work by then.
      drag->exec(Qt::MoveAction);
      return true;
    }
    default:
      return false;
  }
}

void TForm4::TreeView1DragDrop(const QMimeData* data, const QPoint& pos) {
  if (!data || (!utils_ && !team_)) return;
  const bool contacts = data->hasFormat(contactsMime());
  if (!contacts && !data->hasFormat(groupMime())) return;
  // The question comes before the target is looked up, so a drop beside every node asks and then
  // does nothing.
  if (Dialogs::instance().message(this, QStringLiteral("您确认要移动到目录吗？"), kHint, Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  QTreeWidgetItem* target = TreeView1->itemAt(pos);
  if (!target) return;
  if (team_) {
    teamDrop(contacts, target);
    return;
  }
  // The target node's key is the group for the contacts, or the new parent for the dragged group.
  const int key = utils_->GetNodeData(target).Id;
  if (contacts) {
    moveContactsTo(key);
    return;
  }
  QTreeWidgetItem* dragged = TreeView1->currentItem();
  // The dragged group is the tree's current item; after a successful move the whole tree is loaded
  // again.
  if (dragged && utils_->MoveNode(key, dragged)) utils_->LoadTree();
}

void TForm4::moveContactsTo(int group) {
  // The pending edit is dropped, not posted, before the move.
  model_->cancelRow();
  std::vector<qint64> keys;
  // Contacts are moved one by one; on a failure those moved before it stay moved
  // (ContactBook::moveContacts).
  if (!model_->checkedKeys(&keys) || !ContactBook::moveContacts(Database::conn1(), keys, group)) return;
  clearSelection();
  // The list is reloaded so contacts that left the listed group leave the grid.
  refill();
}

// ---------------------------------------------------------------------------------------
// Team mode

void TForm4::teamShow() {
  // The tree helper is deleted, so the local branches that test utils_ do nothing in team mode.
  delete utils_;
  utils_ = nullptr;
  teamNote->setText(QStringLiteral("团队名片夹"));
  teamNote->show();
  // The link tells when the server is back: a pane that said it was away loads again.
  QObject::disconnect(teamWatch_);
  // The callback names this desk in the note and connects the link's availability signal. The
  // connection is kept in teamWatch_ so FormShow and the next teamShow can drop it.
  TeamLink::with(Database::conn1(), ctx_.session.account(), [this](TeamLink& link) {
    teamNote->setText(QStringLiteral("团队名片夹（%1）").arg(link.desk()));
    teamWatch_ = connect(&link, &TeamLink::availabilityChanged, this, [this](bool available) {
      // Only a pane still in team mode that is showing the unreachable text reloads when the
      // server is back.
      if (available && team_ && gridStack->currentWidget() == teamState) teamLoad();
    });
  });
  gridStack->setCurrentWidget(teamGrid);
  // Each team-mode show starts at the root with the default listing.
  groupKey_ = parentKey_ = 0;
  teamListing_ = TeamTree::Listing{};
  teamLoad();
}

void TForm4::teamCall(std::function<TeamTree::Outcome(const TeamTree&)> work,
                      std::function<void(const TeamTree::Outcome&)> apply) {
  // Without a team tree nothing is sent.
  if (!team_) return;
  // The busy sign is built from these widgets, teamNote and the text.
  const BusySign busy{{TreeView1, teamGrid, btsch, btadd, btde, btsend, LbSpeedButton1, CheckBox1},
                      teamNote,
                      QStringLiteral("正在读写团队数据…")};
  // work runs on the TeamTree, and apply gets its outcome. The check handed over reports whether
  // the pane is still in team mode, and a server that cannot be reached goes to teamUnreachable.
  TeamPane::call(
      this, *team_, busy, std::move(work), [this] { return bool(team_); },
      [this](const QString& cause) { teamUnreachable(cause); }, std::move(apply));
}

void TForm4::teamLoad() {
  // Copied so that the result is applied for the listing that was asked for, even if teamListing_
  // changes before the result returns.
  const TeamTree::Listing listing = teamListing_;
  teamCall([listing](const TeamTree& t) { return t.list(listing); },
           [this, listing](const TeamTree::Outcome& out) {
             if (!out.ok) {
               Dialogs::instance().error(out.error);
               return;
             }
             gridStack->setCurrentWidget(teamGrid);
             // A listing that read the groups rebuilds the tree. One that did not (a search) only
             // marks the root, with the tree's signals held so that no new load starts.
             if (listing.groups) {
               teamFillTree(out.groups);
             } else if (QTreeWidgetItem* root = TreeView1->topLevelItem(0)) {
               // A search spans every group: the root is the chosen node.
               const QSignalBlocker hold(TreeView1);
               TreeView1->setCurrentItem(root);
             }
             teamRows_->setRows(out.rows);
             CheckBox1->setChecked(false);
             // teamRenameNext_ is taken and cleared in one step, so only the first load after an
             // added group opens its caption.
             if (const qint64 fresh = std::exchange(teamRenameNext_, 0); fresh > 0) {
               // Opening the new group's caption is not choosing it again.
               const QSignalBlocker hold(TreeView1);
               renameNew(teamNode(fresh));
             }
           });
}

void TForm4::teamExport(const QString& path) {
  // The rows as listed are read again and written on the worker; the grid then shows what
  // went into the workbook.
  struct Export {
    TeamTree::Outcome listed;
    ExportResult written;
  };
  // The tree and the listing are copied for the worker, so the worker never reads team_ or
  // teamListing_ while the pane may change them.
  const TeamTree tree = *team_;
  const TeamTree::Listing listing = teamListing_;
  const BusySign busy{{TreeView1, teamGrid, btsch, btadd, btde, btsend, LbSpeedButton1, CheckBox1, btexin, btexou},
                      teamNote,
                      QStringLiteral("正在导出团队名片夹…")};
  RunInBackground(
      this, busy,
      [tree, listing, path] {
        Export e;
        e.listed = tree.list(listing);
        if (e.listed.ok) e.written = ExportTeamContacts(path, e.listed.groups, e.listed.rows);
        return e;
      },
      [this](const Export& e) {
        // A pane that left team mode meanwhile ignores the result.
        if (!team_) return;
        // An unreachable server both switches the pane to the state text and says why in a dialog.
        if (e.listed.unreachable) {
          teamUnreachable(e.listed.error);
          Dialogs::instance().error(TeamLink::unreachableText(e.listed.error));
          return;
        }
        if (!e.listed.ok) {
          Dialogs::instance().error(e.listed.error);
          return;
        }
        // The grid and the tree are refreshed from the same read that went into the workbook.
        gridStack->setCurrentWidget(teamGrid);
        teamFillTree(e.listed.groups);
        teamRows_->setRows(e.listed.rows);
        Dialogs::instance().message(nullptr, e.written.message, e.written.caption,
                                    e.written.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
      });
}

void TForm4::teamFillTree(const QList<TeamStore::Group>& groups) {
  // While searching, the root is chosen; otherwise the current group is chosen if it is still in
  // the list.
  TeamPane::fillTree(TreeView1, QStringLiteral("我的目录"), groups, teamListing_.search ? 0 : groupKey_);
  if (QTreeWidgetItem* node = TreeView1->currentItem(); node && teamIdOf(node) != groupKey_ && !teamListing_.search) {
    // The group went meanwhile (another desk deleted it): the root is shown.
    groupKey_ = parentKey_ = 0;
  }
}

// The team rows are emptied and both counters set to 0, so nothing from before the failure stays
// on show.
void TForm4::teamUnreachable(const QString& cause) {
  teamState->setText(TeamLink::unreachableText(cause));
  gridStack->setCurrentWidget(teamState);
  teamRows_->setRows({});
  allmobno->setText(QStringLiteral("0"));
  selmobno->setText(QStringLiteral("0"));
}

// Rows not yet stored count in the total too.
void TForm4::teamCounters() {
  allmobno->setText(QString::number(teamRows_->rowCount()));
  selmobno->setText(QString::number(teamGrid->selectionModel()->selectedRows().size()));
}

QTreeWidgetItem* TForm4::teamNode(qint64 id) const {
  return TeamPane::nodeOf(TreeView1, id);
}

qint64 TForm4::teamIdOf(QTreeWidgetItem* node) const {
  return TeamPane::groupOf(node);
}

QList<qint64> TForm4::teamSelectedIds() const {
  QList<qint64> ids;
  // Only stored rows (id above 0) count, and the ids are sorted ascending for the deletion or
  // move.
  for (const QModelIndex& i : teamGrid->selectionModel()->selectedRows())
    if (const qint64 id = teamRows_->row(i.row()).id; id > 0) ids << id;
  std::sort(ids.begin(), ids.end());
  return ids;
}

void TForm4::teamEdited(int at) {
  const TeamTree::Row row = teamRows_->row(at);
  // A stored row is saved with its revision; teamSave handles a row changed or deleted elsewhere.
  if (row.id > 0) {
    teamSave(row);
    return;
  }
  // A new contact: stored once its number passes the check.
  const ContactBook::NumberCheck check = ContactBook::CheckNumber(row.fields.value(0));
  // The number is the first field; a bad one removes the unsaved row at once.
  if (check != ContactBook::NumberCheck::Ok) {
    teamRows_->removeRow(at);
    Dialogs::instance().plain(ContactBook::messageOf(check));
    return;
  }
  // The row is stored on the worker, and `at` is its index when it was edited. On success the row
  // there is replaced by the server's row with its new id; on failure it is removed.
  teamCall([row](const TeamTree& t) { return t.addRow(row); },
           [this, at](const TeamTree::Outcome& out) {
             if (!out.ok) {
               teamRows_->removeRow(at);
               Dialogs::instance().error(out.error);
               return;
             }
             teamRows_->replaceRow(at, out.rows.value(0));
           });
}

// Saves an edited stored row and settles the case of a row saved or deleted from another desk
// meanwhile.
void TForm4::teamSave(const TeamTree::Row& mine) {
  teamCall([mine](const TeamTree& t) { return t.saveRow(mine); },
           [this, mine](const TeamTree::Outcome& out) {
             if (!out.ok) {
               Dialogs::instance().error(out.error);
               teamLoad();
               return;
             }
             switch (out.save) {
               case TeamStore::SaveOutcome::Saved:
                 // The row is found again by id, since its index may have changed while the save
                 // ran.
                 teamRows_->replaceRow(teamRows_->rowOf(mine.id), out.rows.value(0));
                 return;
               case TeamStore::SaveOutcome::ChangedElsewhere: {
                 // Another desk saved it since it was listed here: the user keeps theirs or
                 // writes this desk's over it.
                 const QString question = TeamTree::changedElsewhereMessage(out.current) +
                                          QStringLiteral("。\n\n是：保留对方的修改\n否：用我的修改覆盖");
                 if (Dialogs::instance().message(this, question, kHint, Dialogs::Icon::Question,
                                                 Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes) {
                   teamRows_->replaceRow(teamRows_->rowOf(mine.id), out.current);
                   return;
                 }
                 // The same fields go again with the revision the store reported as current. The
                 // outcome comes back to this same code, so another change elsewhere asks again.
                 TeamTree::Row again = mine;
                 again.revision = out.current.revision;
                 teamSave(again);
                 return;
               }
               case TeamStore::SaveOutcome::Gone:
                 Dialogs::instance().error(QStringLiteral("该联系人已被其他电脑删除"));
                 teamLoad();
                 return;
               case TeamStore::SaveOutcome::Failed:
                 break;
             }
           });
}

void TForm4::teamDrop(bool contacts, QTreeWidgetItem* target) {
  const qint64 group = teamIdOf(target);
  // Only a negative id is refused here, while the rename and delete paths also refuse 0, so things
  // can be dropped on the root.
  if (group < 0) return;
  if (contacts) {
    // The contacts moved are the team grid's selected stored rows, not anything read from the
    // drag's data.
    const QList<qint64> ids = teamSelectedIds();
    if (ids.isEmpty()) return;
    teamCall([ids, group](const TeamTree& t) { return t.moveRows(ids, group); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               teamLoad();
             });
    return;
  }
  // As in local mode, the dragged group is the tree's current item, and the root cannot be moved.
  const qint64 dragged = teamIdOf(TreeView1->currentItem());
  if (dragged <= 0) {
    Dialogs::instance().error(QStringLiteral("不能移动根目录"));
    return;
  }
  teamCall([dragged, group](const TeamTree& t) { return t.moveGroup(dragged, group); },
           [this](const TeamTree::Outcome& out) {
             // A refused move (under itself, under its own subgroup, a group gone) is said;
             // the tree is read again either way.
             if (!out.ok) Dialogs::instance().error(out.error);
             teamLoad();
           });
}
