/*
 * Runs the phrase manager pane: a category tree beside a searchable grid of phrases, with buttons
 * and menus that choose a phrase into the SMS, MMS or voice pane, add or delete phrases, and add,
 * rename, delete or move categories. Every program-caused show decides the mode anew. When the
 * account's TeamTree is active, the pane works through asynchronous teamCall requests and a team
 * grid; otherwise it works through TTreeUtils and a QueryModel over the local database. After
 * FormShow at most one of team_ and tree_ is set, and most actions branch on team_ first.
 * selectedId_, parentId_ and their captions track the chosen node in both modes.
 */
#include "sms/Unit5.h"

#include <QAbstractItemDelegate>
#include <QCursor>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "account/Session.h"
#include "data/CategoryTable.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/TeamLink.h"
#include "platform/Dialogs.h"
#include "sms/Phrases.h"
#include "sms/Unit10.h"
#include "widgets/Background.h"
#include "widgets/Grid.h"
#include "widgets/TeamPaneParts.h"
#include "widgets/TreeUtils.h"
#include "widgets/WindowContext.h"

namespace {

// Table name given to CategoryTable, so that the phrases of a category being deleted can be
// counted and released.
const QString kPhraseTable = QStringLiteral("mbsms");
constexpr int kQuotedChars = 40;  // of the phrase, under the delete question

}  // namespace

// ---------------------------------------------------------------------------------------
// PhraseTree

PhraseTree::PhraseTree(QWidget* parent) : QTreeWidget(parent) {
  // Drags only move nodes inside this tree; the drag handlers below ignore drags from any other
  // source.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
}

// A drag from another widget is refused as soon as it enters, so it never reaches the drop
// handler.
void PhraseTree::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this)
    QTreeWidget::dragEnterEvent(event);
  else
    event->ignore();
}

void PhraseTree::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this)
    QTreeWidget::dragMoveEvent(event);
  else
    event->ignore();
}

void PhraseTree::dropEvent(QDropEvent* event) {
  // The view never moves the node itself: the table changes first, then the tree is
  // loaded again.
  if (event->source() != this) {
    event->ignore();
    return;
  }
  // The node under the drop point is taken as the new parent; a drop on empty space gives null and
  // changes nothing.
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // Accepting with IgnoreAction tells Qt that the drop was handled but nothing moved, so the view
  // keeps its items until the tree is reloaded.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // dropped is set by TForm5 to call nodeDropped; while it is unset, a drop is swallowed.
  if (target && dropped) dropped(target);
}

// ---------------------------------------------------------------------------------------
// TForm5

TForm5::TForm5(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm5"), QStringLiteral("短语管理"), parent), ctx_(ctx) {
  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addLayout(buildSearchBar());
  right->addWidget(buildGrid(), 1);

  auto* outer = new QHBoxLayout(this);
  // Room at the bottom for the buttons, which placeButtons() puts there.
  outer->setContentsMargins(8, kHeadingHeight + 6, 8, 36);
  outer->setSpacing(8);
  outer->addWidget(buildTree());
  // The tree box has a fixed width of 220, and the right column takes all the remaining width
  // through stretch 1.
  outer->addLayout(right, 1);
  // The buttons are not in any layout; placeButtons sets their positions on every resize and show.
  buildButtons();
}

TForm5::~TForm5() = default;

QWidget* TForm5::buildTree() {
  GroupBox1 = new QGroupBox(QStringLiteral("组别(右击操作)"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setFixedWidth(220);
  TreeView1 = new PhraseTree(GroupBox1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setToolTip(QStringLiteral("右击操作分类"));
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Editing starts only through editCategoryClick, so a double click or a key press never opens
  // the caption editor.
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->dropped = [this](QTreeWidgetItem* target) { nodeDropped(target); };
  auto* col = new QVBoxLayout(GroupBox1);
  col->setContentsMargins(4, 4, 4, 4);
  col->addWidget(TreeView1);

  TreeMenu = new QMenu(this);
  TreeMenu->setObjectName(QStringLiteral("TreeMenu"));
  TreeMenu->addAction(QStringLiteral("添加分类"), this, &TForm5::addCategoryClick);
  TreeMenu->addAction(QStringLiteral("添加子分类"), this, &TForm5::addChildCategoryClick);
  TreeMenu->addAction(QStringLiteral("编辑分类"), this, &TForm5::editCategoryClick);
  TreeMenu->addSeparator();
  TreeMenu->addAction(QStringLiteral("删除分类"), this, &TForm5::deleteCategoryClick);
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { TreeMenu->popup(TreeView1->viewport()->mapToGlobal(at)); });
  connect(TreeView1, &QTreeWidget::itemClicked, this, &TForm5::categoryChosen);
  // closeEditor fires whether an edit is committed or cancelled, so renameEdited runs in both
  // cases and relies on editing_ to know which node was open.
  connect(TreeView1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &TForm5::renameEdited);
  return GroupBox1;
}

QLayout* TForm5::buildSearchBar() {
  keystr = new QLineEdit(this);
  keystr->setObjectName(QStringLiteral("keystr"));
  keystr->setMaxLength(Phrases::kKeywordMaxLength);
  btfind = Skin::toolButton(this, QStringLiteral("btfind"), QStringLiteral("查找"));
  connect(btfind, &QPushButton::clicked, this, &TForm5::btfindClick);
  connect(keystr, &QLineEdit::returnPressed, this, &TForm5::btfindClick);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(new QLabel(QStringLiteral("查找  "), this));
  row->addWidget(new QLabel(QStringLiteral("关键字"), this));
  row->addWidget(keystr, 1);
  row->addWidget(btfind);
  return row;
}

QWidget* TForm5::buildGrid() {
  // One model serves every local listing; load swaps its query.
  model_ = new QueryModel(Database::conn1(), Phrases::gridColumns(), this);
  GridOptions look;
  look.highlightCurrentHeading = false;
  grid = NewRecordsGrid(this, QStringLiteral("wwDBGrid1"), model_, look);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // Each target choice delivers the current phrase into that pane and then switches to it.
  PopupMenu1->addAction(QStringLiteral("至：短信"), this, [this] { chooseInto(PaneId::Sms); });
  PopupMenu1->addAction(QStringLiteral("至：彩信"), this, [this] { chooseInto(PaneId::Mms); });
  PopupMenu1->addAction(QStringLiteral("至：语音"), this, [this] { chooseInto(PaneId::Voice); });
  PopupMenu1->addAction(QStringLiteral("添加"), this, &TForm5::btnewClick);
  PopupMenu1->addAction(QStringLiteral("删除"), this, &TForm5::btdelClick);
  // A click selects; a double click chooses into the SMS pane; the menu opens on a right click.
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, &TForm5::gridMenu);
  connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) chooseInto(PaneId::Sms);
  });

  // Team mode: the team's phrases, chosen the same way.
  QStringList titles;
  // The team grid takes the same column titles as the local grid, so both modes show the same
  // headings.
  for (const ListColumn& c : Phrases::gridColumns()) titles << c.title;
  teamRows_ = new TeamRows(titles, this);
  teamGrid = NewRecordsGrid(this, QStringLiteral("teamGrid"), teamRows_, look);
  teamGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  teamGrid->horizontalHeader()->setStretchLastSection(true);
  teamGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right click first makes the clicked row current, so the menu acts on the row under the
  // pointer; a click off any row opens no menu.
  connect(teamGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = teamGrid->indexAt(at);
    if (!index.isValid()) return;
    teamGrid->setCurrentIndex(index);
    PopupMenu1->popup(teamGrid->viewport()->mapToGlobal(at));
  });
  connect(teamGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) chooseInto(PaneId::Sms);
  });
  teamState = TeamPane::newStateLabel(this, QStringLiteral("teamState"));
  // The stack holds the local grid, the team grid and the team state label, and each mode shows
  // exactly one of them.
  gridStack = new QStackedWidget(this);
  gridStack->setObjectName(QStringLiteral("gridStack"));
  gridStack->addWidget(grid);
  gridStack->addWidget(teamGrid);
  gridStack->addWidget(teamState);
  return gridStack;
}

void TForm5::buildButtons() {
  btselect = Skin::toolButton(this, QStringLiteral("btselect"), QStringLiteral("&T选择"));
  btnew = Skin::toolButton(this, QStringLiteral("btnew"), QStringLiteral("&A新增"));
  btdel = Skin::toolButton(this, QStringLiteral("btdel"), QStringLiteral("&D删除"));
  for (QPushButton* b : {btselect, btnew, btdel}) b->setFixedWidth(68);
  connect(btselect, &QPushButton::clicked, this, &TForm5::btselectClick);
  connect(btnew, &QPushButton::clicked, this, &TForm5::btnewClick);
  connect(btdel, &QPushButton::clicked, this, &TForm5::btdelClick);
}

void TForm5::setAddDialog(TForm10* dialog) {
  addDialog_ = dialog;
  // After the add dialog saves, the current listing is read again: the team list in team mode,
  // otherwise the local model's same query.
  connect(addDialog_, &TForm10::phraseAdded, this, [this] {
    if (team_)
      teamReload();
    else
      load(model_->query());
  });
}

void TForm5::resizeEvent(QResizeEvent* event) {
  SkinPane::resizeEvent(event);
  placeButtons();
}

void TForm5::placeButtons() {
  // The buttons sit 28 pixels above the bottom edge, inside the 36-pixel bottom margin that the
  // constructor leaves.
  const int top = height() - 28;
  btselect->move(245, top);
  btnew->move(325, top);
  btdel->move(395, top);
}

// ---------------------------------------------------------------------------------------
// Showing and the lists

void TForm5::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Spontaneous shows come from the window system, as when a minimized window is restored; only
  // shows that the program causes rebuild the pane.
  if (!event->spontaneous()) FormShow();
}

void TForm5::FormShow() {
  placeButtons();
  // A new TeamTree is made on every such show, so the choice between team and local mode is made
  // again each time.
  team_ = std::make_unique<TeamTree>(Database::conn1(), ctx_.session.account(), TeamTree::Kind::Phrases);
  if (team_->active()) {
    teamShow();
    return;
  }
  team_.reset();
  // The availability watch left from an earlier team session is cut, so it cannot reload a pane
  // that is now in local mode.
  QObject::disconnect(teamWatch_);
  gridStack->setCurrentWidget(grid);
  tree_ = std::make_unique<TTreeUtils>(TreeView1, Database::conn1(), QStringLiteral("mb"), QStringLiteral("ID"),
                                       QStringLiteral("PID"), QStringLiteral("Caption"), Phrases::kRootCaption,
                                       ctx_.session);
  tree_->LoadTree();
  // Local mode opens on the newest phrases rather than on any category.
  load(Phrases::newestList(ctx_.session.account()));
}

void TForm5::load(const ListQuery& query) {
  model_->setQuery(query);
  // The first row becomes current, so select, delete and choose work without a click; an empty
  // result leaves no current row.
  if (model_->rowCount() > 0) grid->setCurrentIndex(model_->index(0, 0));
}

void TForm5::categoryChosen(QTreeWidgetItem* node) {
  // In team mode the group ids are read from the nodes themselves, and a top-level node gets
  // parent 0 with an empty caption.
  if (node && team_) {
    selectedId_ = int(TeamPane::groupOf(node));
    selectedCaption_ = node->text(0);
    parentId_ = node->parent() ? int(TeamPane::groupOf(node->parent())) : 0;
    parentCaption_ = node->parent() ? node->parent()->text(0) : QString();
    teamListing_ = TeamTree::Listing::ofGroup(selectedId_);
    teamReload();
    return;
  }
  // Local mode reads ids and captions through the tree helper; a node without a parent gets a
  // default TNodeData as its parent.
  if (!node || !tree_) return;
  const TNodeData data = tree_->GetNodeData(node);
  selectedId_ = data.Id;
  selectedCaption_ = data.Caption;
  const TNodeData parent = node->parent() ? tree_->GetNodeData(node->parent()) : TNodeData{};
  parentId_ = parent.Id;
  parentCaption_ = parent.Caption;
  load(Phrases::categoryList(ctx_.session.account(), selectedId_));
}

void TForm5::btfindClick() {
  if (team_) {
    // In team mode a search replaces the group listing until another group is chosen.
    teamListing_ = TeamTree::Listing::searching(keystr->text());
    teamReload();
    return;
  }
  load(Phrases::searchList(ctx_.session.account(), keystr->text()));
}

// ---------------------------------------------------------------------------------------
// Phrases

QString TForm5::currentText() const {
  if (team_) {
    // In team mode the phrase is the first field of the current row; a row out of range gives an
    // empty string.
    const int row = teamGrid->currentIndex().row();
    return row >= 0 && row < teamRows_->rowCount() ? teamRows_->row(row).fields.value(0) : QString();
  }
  const qint64 id = model_->keyAt(grid->currentIndex().row());
  // A key below zero means there is no valid current row, and an empty string is returned.
  return id >= 0 ? model_->value(grid->currentIndex().row(), QStringLiteral("msg")).toString() : QString();
}

void TForm5::chooseInto(PaneId pane) {
  // The phrase is delivered before the pane is shown.
  ctx_.navigator.choosePhrase(pane, currentText());
  ctx_.navigator.showPane(pane);
}

void TForm5::btselectClick() {
  chooseInto(PaneId::Sms);
}

void TForm5::gridMenu(const QPoint& at) {
  const QModelIndex index = grid->indexAt(at);
  // A right click off any row does nothing.
  if (!index.isValid()) return;
  grid->setCurrentIndex(index);
  PopupMenu1->popup(grid->viewport()->mapToGlobal(at));
}

void TForm5::btnewClick() {
  // Adding does nothing until setAddDialog has run; a new phrase is offered for selectedId_, which
  // is 0 after any reset to the root.
  if (!addDialog_) return;
  addDialog_->startAdding(ctx_.session.account(), selectedId_);
}

void TForm5::btdelClick() {
  if (team_) {
    const int row = teamGrid->currentIndex().row();
    if (row < 0 || row >= teamRows_->rowCount()) return;
    const TeamTree::Row phrase = teamRows_->row(row);
    // The question quotes at most the first 40 characters of the phrase.
    if (!Dialogs::instance().confirmDelete(this, 1, QStringLiteral("条"), QStringLiteral("短语"),
                                           phrase.fields.value(0).left(kQuotedChars)))
      return;
    // The team phrase is deleted by its id; the list is reloaded whether or not the delete
    // succeeded, after any error is shown.
    teamCall([id = phrase.id](const TeamTree& t) { return t.deleteRows({id}); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               teamReload();
             });
    return;
  }
  const qint64 id = model_->keyAt(grid->currentIndex().row());
  if (id < 0) return;
  if (!Dialogs::instance().confirmDelete(this, 1, QStringLiteral("条"), QStringLiteral("短语"),
                                         Phrases::text(Database::conn1(), id).left(kQuotedChars)))
    return;
  // The grid reloads with the same query only when the local delete succeeds.
  if (Phrases::remove(Database::conn1(), ctx_.session.account(), id)) load(model_->query());
}

// ---------------------------------------------------------------------------------------
// Categories

void TForm5::teamAddGroup(qint64 parent) {
  teamCall([parent](const TeamTree& t) { return t.addGroup(parent, Phrases::kNewCategory); },
           [this](const TeamTree::Outcome& out) {
             if (!out.ok) Dialogs::instance().error(out.error);
             // A new group's id is kept, so the next reload selects it and opens its caption for
             // editing.
             if (out.ok) teamRenameNext_ = out.id;
             teamReload();
           });
}

void TForm5::addCategoryClick() {
  if (team_) {
    // The new group is a sibling: top level when the root is selected, otherwise under the
    // selected group's parent. Example: with group 7 under group 3 selected, the new group goes
    // under 3.
    teamAddGroup(selectedId_ == 0 ? 0 : parentId_);
    return;
  }
  if (tree_ && tree_->AddNode(Phrases::kNewCategory, TreeView1->currentItem())) renameNew(tree_->lastAdded());
}

void TForm5::addChildCategoryClick() {
  if (team_) {
    // The new group goes under the selected group, or at top level when the root is selected.
    teamAddGroup(selectedId_);
    return;
  }
  if (tree_ && tree_->AddChildNode(Phrases::kNewCategory, TreeView1->currentItem())) renameNew(tree_->lastAdded());
}

void TForm5::renameNew(QTreeWidgetItem* node) {
  // The new category is the current one, its caption open for typing its name.
  if (!node) return;
  TreeView1->setCurrentItem(node);
  TreeView1->scrollToItem(node);
  editCategoryClick();
}

void TForm5::editCategoryClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  // A node without the editable flag is never opened for editing.
  if (!node || !(node->flags() & Qt::ItemIsEditable)) return;
  // editing_ holds the node, so that renameEdited knows which caption was being edited.
  editing_ = node;
  TreeView1->editItem(node);
}

void TForm5::renameEdited() {
  QTreeWidgetItem* node = editing_;
  // editing_ is cleared before use, so a second closeEditor without a new edit renames nothing.
  editing_ = nullptr;
  if (node && team_) {
    const qint64 id = TeamPane::groupOf(node);
    const QString caption = node->text(0);
    // A group id of 0 or less is not sent for renaming.
    if (id <= 0) return;
    teamCall([id, caption](const TeamTree& t) { return t.renameGroup(id, caption); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               teamReload();
             });
    return;
  }
  if (node && tree_) tree_->RenameNode(node->text(0), node);
}

void TForm5::deleteCategoryClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (node && team_) {
    const qint64 id = TeamPane::groupOf(node);
    // A node whose group id is 0 or less gets the same refusal as the local root.
    if (id <= 0) {
      Dialogs::instance().error(TTreeUtils::rootRefusal());
      return;
    }
    const QString question =
        QStringLiteral("删除分类“%1”及其下级分类？\n该分类的短语一并删除，下级分类的短语移到“%2”。")
            .arg(node->text(0), Phrases::kRootCaption);
    if (!Dialogs::instance().confirmDelete(this, question)) return;
    teamCall([id](const TeamTree& t) { return t.deleteGroup(id); },
             [this](const TeamTree::Outcome& out) {
               if (!out.ok) Dialogs::instance().error(out.error);
               // Whatever the outcome, the selection falls back to the root and the listing to its
               // default, because the deleted group may be the one on show.
               selectedId_ = parentId_ = 0;
               selectedCaption_ = Phrases::kRootCaption;
               teamListing_ = TeamTree::Listing{};
               teamReload();
             });
    return;
  }
  if (!node || !tree_) return;
  if (node == tree_->root()) {
    Dialogs::instance().error(TTreeUtils::rootRefusal());
    return;
  }
  // The category's own phrases go with it; those of the categories under it are kept and
  // listed under the root, and the question says so with the counts.
  const TNodeData data = tree_->GetNodeData(node);
  const QString account = ctx_.session.account();
  CategoryTable categories(Database::conn1(), {QStringLiteral("mb")});
  CategoryDeletion deletion;
  QString error;
  // deletionOf works out what the deletion would touch before anything changes, and those counts
  // feed the question.
  if (!categories.deletionOf(data.Id, account, kPhraseTable, &deletion, &error)) {
    Dialogs::instance().error(error);
    return;
  }
  if (!Dialogs::instance().confirmDelete(
          this, TTreeUtils::deleteQuestion(data.Caption, deletion, QStringLiteral("条"), QStringLiteral("短语"),
                                           Phrases::kRootCaption)))
    return;
  // releaseItems does the table work; only after it succeeds is the node removed from the view.
  if (!categories.releaseItems(data.Id, account, kPhraseTable, deletion, &error)) {
    Dialogs::instance().error(error);
    return;
  }
  // Afterwards the grid shows the account's own phrases, because the deleted category can no
  // longer be listed.
  load(Phrases::ownList(account));
  tree_->DeleteNode(node);
  selectedId_ = 0;
  selectedCaption_ = Phrases::kRootCaption;
}

void TForm5::nodeDropped(QTreeWidgetItem* target) {
  // The dragged node is taken as the tree's current item.
  QTreeWidgetItem* dragged = TreeView1->currentItem();
  if (team_ && dragged && target) {
    if (Dialogs::instance().message(this, Phrases::kMoveQuestion, Phrases::kCaption, Dialogs::Icon::Question,
                                    Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
      return;
    // The target's group becomes the dragged group's new parent.
    const qint64 id = TeamPane::groupOf(dragged), parent = TeamPane::groupOf(target);
    if (id <= 0) return;
    teamCall([id, parent](const TeamTree& t) { return t.moveGroup(id, parent); },
             [this](const TeamTree::Outcome& out) {
               // A refused move is said; the tree is read again either way.
               if (!out.ok) Dialogs::instance().error(out.error);
               teamReload();
             });
    return;
  }
  if (!tree_ || !dragged || !target) return;
  if (Dialogs::instance().message(this, Phrases::kMoveQuestion, Phrases::kCaption, Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  // The tree is reloaded from the table only when MoveNode succeeds, since the drop itself left
  // the view unchanged.
  if (tree_->MoveNode(tree_->GetNodeData(target).Id, dragged)) tree_->LoadTree();
}

// ---------------------------------------------------------------------------------------
// Team mode

void TForm5::teamShow() {
  // Local tree state is dropped, so only the team branches act from here on.
  tree_.reset();
  QObject::disconnect(teamWatch_);
  TeamLink::with(Database::conn1(), ctx_.session.account(), [this](TeamLink& link) {
    // When the team link becomes available while the unreachable label is showing, the list is
    // fetched again; at any other time the signal changes nothing.
    teamWatch_ = connect(&link, &TeamLink::availabilityChanged, this, [this](bool available) {
      if (available && team_ && gridStack->currentWidget() == teamState) teamReload();
    });
  });
  gridStack->setCurrentWidget(teamGrid);
  // Team mode starts at the root with the default listing.
  selectedId_ = parentId_ = 0;
  selectedCaption_ = Phrases::kRootCaption;
  teamListing_ = TeamTree::Listing{};
  teamReload();
}

void TForm5::teamCall(std::function<TeamTree::Outcome(const TeamTree&)> work,
                      std::function<void(const TeamTree::Outcome&)> apply) {
  if (!team_) return;
  // These widgets are shown busy during every team request.
  const BusySign busy{{TreeView1, teamGrid, keystr, btfind, btselect, btnew, btdel}, nullptr, QString()};
  TeamPane::call(
      this, *team_, busy, std::move(work), [this] { return bool(team_); },
      [this](const QString& cause) { teamUnreachable(cause); }, std::move(apply));
}

void TForm5::teamReload() {
  // The listing is copied into the request, so changes to teamListing_ made later do not affect a
  // request already under way.
  const TeamTree::Listing listing = teamListing_;
  teamCall([listing](const TeamTree& t) { return t.list(listing); },
           [this](const TeamTree::Outcome& out) {
             if (!out.ok) {
               Dialogs::instance().error(out.error);
               return;
             }
             gridStack->setCurrentWidget(teamGrid);
             // std::exchange reads and clears the pending new-group id in one step, so only one
             // reload opens its caption for renaming.
             const qint64 fresh = std::exchange(teamRenameNext_, 0);
             if (fresh > 0) selectedId_ = int(fresh);
             // During a search no group is selected in the tree.
             TeamPane::fillTree(TreeView1, Phrases::kRootCaption, out.groups, teamListing_.search ? 0 : selectedId_);
             if (TeamPane::groupOf(TreeView1->currentItem()) != selectedId_ && !teamListing_.search)
               selectedId_ = parentId_ = 0;  // the group went meanwhile
             // Right after a group is made, an empty row list is shown instead of the rows just
             // fetched for the earlier listing.
             teamRows_->setRows(fresh > 0 ? QList<TeamTree::Row>{} : out.rows);
             if (teamRows_->rowCount() > 0) teamGrid->setCurrentIndex(teamRows_->index(0, 0));
             if (fresh > 0) {
               // The new group is the current one, its caption open for typing its name.
               QTreeWidgetItem* node = TeamPane::nodeOf(TreeView1, fresh);
               teamListing_ = TeamTree::Listing::ofGroup(fresh);
               if (node) {
                 // The new node's parent id is recorded, so adding a sibling next puts it beside
                 // the new group.
                 parentId_ = int(TeamPane::groupOf(node->parent()));
                 const QSignalBlocker hold(TreeView1);
                 renameNew(node);
               }
             }
           });
}

void TForm5::teamUnreachable(const QString& cause) {
  // When the team cannot be reached, the state label replaces the grid and the rows are emptied,
  // so no stale phrase can be chosen or deleted.
  teamState->setText(TeamLink::unreachableText(cause));
  gridStack->setCurrentWidget(teamState);
  teamRows_->setRows({});
}
