/*
 * Builds the sent-log pane. The left side has a filter tree, with a team node hidden until a team
 * link exists, and the resend button beneath it. The right side has a date and keyword search bar
 * and a stack of two pages: page 0 is a ticked grid over a QueryModel on conn1, and page 1 is the
 * team grid over TeamRowsModel. Below the stack are the current row's numbers box with counters,
 * and the action row. Filter nodes, searches, showDays() and reload() go through load(), which
 * remembers lastQuery_. Choosing the team node switches to page 1, disables controls that act on
 * the local model, and reads team rows page by page in the background. teamAsked_ serves as a
 * ticket that throws away pages nobody is waiting for anymore. Ticked rows feed sending, deleting
 * and resending, and the current row feeds copying and exporting.
 */
#include "sms/Unit8.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/RecordsExport.h"
#include "data/TeamLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "sms/SentLog.h"
#include "widgets/Background.h"
#include "widgets/Grid.h"
#include "widgets/Navigator.h"
#include "widgets/Skin.h"
#include "widgets/WindowContext.h"

namespace {

// Rows that did not plainly succeed stand out: failed ones red, unknown ones amber (the
// state column begins with the row's tag).
class OutcomeRowDelegate : public CheckCellDelegate {
 public:
  using CheckCellDelegate::CheckCellDelegate;

 protected:
  // The state is read from the row's first field column, not from the painted cell, so every cell
  // of a failed or unknown row takes the same colours. Other models are left with the check
  // delegate's look.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    CheckCellDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const QueryModel*>(index.model());
    if (!model) return;
    const QString state = model->index(index.row(), model->firstFieldColumn()).data().toString();
    if (state.startsWith(QStringLiteral("失败"))) {
      option->backgroundBrush = QColor(255, 222, 222);
      option->palette.setColor(QPalette::Text, QColor(170, 0, 0));
    } else if (state.startsWith(QStringLiteral("未知"))) {
      option->backgroundBrush = QColor(255, 240, 200);
      option->palette.setColor(QPalette::Text, QColor(140, 80, 0));
    }
  }
};

QLabel* counter(QWidget* parent, const QString& name) {
  auto* l = new QLabel(QStringLiteral("0"), parent);
  l->setObjectName(name);
  l->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); font-weight: bold;"));
  return l;
}

}  // namespace

// The team's rows read so far, page after page; failed and unknown rows coloured as in the
// local grid.
class TeamRowsModel : public QAbstractTableModel {
 public:
  // The column order must match the headings from SentLog::teamColumns(), because data() picks
  // fields by these positions and headerData() picks headings by the same section numbers.
  enum Column { kDesk, kTag, kNum, kTime, kMsg };
  using QAbstractTableModel::QAbstractTableModel;
  // Resetting tells the team grid that every row is gone at once; readTeamPage() does this before
  // a first page.
  void clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  // A page is added at the end as one inserted block. After 50 rows, a page of 30 becomes rows
  // 50–79. An empty page sends no signal.
  void append(const QList<TeamStore::SmsRow>& rows) {
    if (rows.isEmpty()) return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + rows.size() - 1));
    rows_ += rows;
    endInsertRows();
  }
  // Returns null for any row outside the list, including -1 for no current index; callers test for
  // that instead of checking the index.
  const TeamStore::SmsRow* rowAt(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  // The column count comes from the heading list, so any heading past kMsg gets empty cells.
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(SentLog::teamColumns().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const TeamStore::SmsRow* r = rowAt(index.row());
    if (!r) return {};
    // The colours match OutcomeRowDelegate: a tag starting with "失败" is red, one starting with
    // "未知" is amber, and any other tag keeps the default look.
    const bool failed = r->tag.startsWith(QStringLiteral("失败")), unknown = r->tag.startsWith(QStringLiteral("未知"));
    switch (role) {
      case Qt::DisplayRole:
        switch (index.column()) {
          case kDesk:
            return r->desk;
          case kTag:
            return r->tag;
          case kNum:
            return r->num;
          case kTime:
            return r->intime;
          case kMsg:
            return r->msg;
          default:
            return {};
        }
      case Qt::BackgroundRole:
        if (failed) return QColor(255, 222, 222);
        if (unknown) return QColor(255, 240, 200);
        return {};
      case Qt::ForegroundRole:
        if (failed) return QColor(170, 0, 0);
        if (unknown) return QColor(140, 80, 0);
        return {};
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return SentLog::teamColumns().value(section);
    return QAbstractTableModel::headerData(section, o, role);
  }

 private:
  QList<TeamStore::SmsRow> rows_;
};

// Two build orders matter here. buildNumbersOfRow() creates mobno before it is added, and
// buildActions() creates btresend before it goes under the tree. teamStateChanged() runs last
// because it needs teamNode_ and the stack.
TForm8::TForm8(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm8"), QStringLiteral("发送记录"), parent), ctx_(ctx) {
  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addLayout(buildSearchBar());
  views = new QStackedWidget(this);
  views->setObjectName(QStringLiteral("views"));
  // Page 0 must be the local grid and page 1 the team view, because showingTeam() tests for index
  // 1.
  views->addWidget(buildGrid());
  views->addWidget(buildTeamView());
  right->addWidget(views, 1);
  right->addLayout(buildNumbersOfRow());
  right->addWidget(mobno);
  right->addLayout(buildActions());

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 6, 8, 8);
  outer->setSpacing(8);
  // Under the tree: failed batches out again.
  auto* left = new QVBoxLayout;
  left->setSpacing(5);
  left->addWidget(buildFilterTree(), 1);
  left->addWidget(btresend);
  outer->addLayout(left);
  outer->addLayout(right, 1);

  showCounters();
  teamStateChanged();
}

QWidget* TForm8::buildFilterTree() {
  tv1 = new QTreeWidget(this);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFixedWidth(150);
  tv1->setFocusPolicy(Qt::StrongFocus);
  // The first node becomes the root and the others become its children. Each node keeps its filter
  // key in Qt::UserRole for tv1Change().
  const QList<SentLog::FilterNode> nodes = SentLog::filterNodes();
  auto* root = new QTreeWidgetItem(tv1, QStringList{nodes[0].caption});
  root->setData(0, Qt::UserRole, nodes[0].key);
  for (int i = 1; i < nodes.size(); ++i) {
    auto* child = new QTreeWidgetItem(root, QStringList{nodes[i].caption});
    child->setData(0, Qt::UserRole, nodes[i].key);
  }
  root->setExpanded(true);
  // Every desk's rows, in team mode only.
  teamNode_ = new QTreeWidgetItem(tv1, QStringList{SentLog::kTeamNode});
  // The team node is a second top-level item keyed SentLog::kTeam. teamStateChanged() decides
  // whether it is shown.
  teamNode_->setData(0, Qt::UserRole, int(SentLog::kTeam));
  teamNode_->setHidden(true);
  connect(tv1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { tv1Change(node); });
  connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    // A click reloads when it is released (also on the node already chosen);
    // the keyboard reloads as the node changes.
    if (node && QGuiApplication::mouseButtons() == Qt::NoButton) tv1Change(node);
  });
  return tv1;
}

QLayout* TForm8::buildSearchBar() {
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(4);
  searchRow->addWidget(new QLabel(QStringLiteral("查询:  从"), this));
  sdate = new QDateEdit(this);
  sdate->setObjectName(QStringLiteral("sdate"));
  edate = new QDateEdit(this);
  edate->setObjectName(QStringLiteral("edate"));
  for (QDateEdit* d : {sdate, edate}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setFixedWidth(110);
  }
  searchRow->addWidget(sdate);
  searchRow->addWidget(new QLabel(QStringLiteral("日  至  "), this));
  searchRow->addWidget(edate);
  searchRow->addWidget(new QLabel(QStringLiteral("日"), this));
  searchRow->addSpacing(10);
  schkind = new QComboBox(this);
  schkind->setObjectName(QStringLiteral("schkind"));
  // The order matters: btfindClick() treats index 1 (kByNumber) as a number search.
  schkind->addItems({SentLog::kByText, SentLog::kByNumber});
  searchRow->addWidget(schkind);
  mobkey = new QLineEdit(this);
  mobkey->setObjectName(QStringLiteral("mobkey"));
  mobkey->setMaxLength(SentLog::kKeywordMaxLength);
  searchRow->addWidget(mobkey, 1);
  btfind = Skin::toolButton(this, QStringLiteral("btfind"), QStringLiteral("查找"));
  searchRow->addWidget(btfind);
  connect(btfind, &QPushButton::clicked, this, &TForm8::btfindClick);
  connect(mobkey, &QLineEdit::returnPressed, this, &TForm8::btfindClick);
  return searchRow;
}

QWidget* TForm8::buildGrid() {
  model_ = new QueryModel(Database::conn1(), SentLog::gridColumns(), this);
  model_->setCheckColumn(SentLog::kCheckTitle);
  GridOptions look;
  look.highlightCurrentHeading = false;
  look.checkColumn = true;
  grid = NewRecordsGrid(this, QStringLiteral("wwDBGrid1"), model_, look);
  // The delegate colours failed and unknown rows of the local grid.
  grid->setItemDelegate(new OutcomeRowDelegate(grid));
  applyColumnWidths();
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TForm8::currentRowChanged);
  connect(model_, &QueryModel::checkedCountChanged, this, &TForm8::showCounters);
  connect(model_, &QueryModel::totalChanged, this, &TForm8::showCounters);
  return grid;
}

QWidget* TForm8::buildTeamView() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  teamModel_ = new TeamRowsModel(this);
  teamGrid = NewRecordsGrid(page, QStringLiteral("teamGrid"), teamModel_, GridOptions{});
  const int unit = teamGrid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Widths in '0' units for desk, tag, number, time and message, each plus 12 px. With a 7 px
  // unit, the message column gets 85 × 7 + 12 = 607 px.
  const int widths[] = {12, 8, 4, 18, 85};
  for (int i = 0; i < int(std::size(widths)); ++i) teamGrid->setColumnWidth(i, widths[i] * unit + 12);
  layout->addWidget(teamGrid, 1);
  auto* foot = new QHBoxLayout;
  teamStatus = new QLabel(page);
  teamStatus->setObjectName(QStringLiteral("teamStatus"));
  teamStatus->setWordWrap(true);
  foot->addWidget(teamStatus, 1);
  btmore = Skin::toolButton(page, QStringLiteral("btmore"), QStringLiteral("更多"));
  // The button stays disabled until a page reports that more rows exist.
  btmore->setEnabled(false);
  foot->addWidget(btmore);
  layout->addLayout(foot);
  connect(btmore, &QPushButton::clicked, this, &TForm8::btmoreClick);
  // Both grids feed the same numbers box; currentNumbers() picks the source from the page shown.
  connect(teamGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TForm8::currentRowChanged);
  // Scrolled to the end: the next page.
  connect(teamGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const QScrollBar* bar = teamGrid->verticalScrollBar();
    // value > 0 keeps a list that fits without scrolling (maximum 0) from asking.
    // readTeamPage(true) itself ignores the request while a page is loading or when no more rows
    // exist.
    if (value > 0 && value == bar->maximum()) readTeamPage(true);
  });
  return page;
}

// The caption and counters above the current row's numbers box (`mobno`).
QLayout* TForm8::buildNumbersOfRow() {
  auto* numbersCaption = new QLabel(QStringLiteral("手机号码"), this);
  mobno = new QPlainTextEdit(this);
  mobno->setObjectName(QStringLiteral("mobno"));
  mobno->setReadOnly(true);
  // The numbers box is read-only and filled only by currentRowChanged().
  mobno->setFixedHeight(58);

  allmobno = counter(this, QStringLiteral("allmobno"));
  selmobno = counter(this, QStringLiteral("selmobno"));
  auto* counterRow = new QHBoxLayout;
  counterRow->setSpacing(2);
  counterRow->addStretch(1);
  counterRow->addWidget(new QLabel(QStringLiteral("共"), this));
  counterRow->addWidget(allmobno);
  counterRow->addWidget(new QLabel(QStringLiteral("条   选中"), this));
  counterRow->addWidget(selmobno);
  counterRow->addWidget(new QLabel(QStringLiteral("条"), this));

  auto* numbersHead = new QHBoxLayout;
  numbersHead->addWidget(numbersCaption);
  numbersHead->addStretch(1);
  numbersHead->addLayout(counterRow);
  return numbersHead;
}

QLayout* TForm8::buildActions() {
  btprev = Skin::toolButton(this, QStringLiteral("btprev"), QStringLiteral("上一条"));
  btnext = Skin::toolButton(this, QStringLiteral("btnext"), QStringLiteral("下一条"));
  btdel = Skin::toolButton(this, QStringLiteral("btdel"), QStringLiteral("&D删除"));
  btsms = Skin::toolButton(this, QStringLiteral("btsms"), QStringLiteral("发短信"));
  btmms = Skin::toolButton(this, QStringLiteral("btmms"), QStringLiteral("发彩信"));
  btresend = Skin::toolButton(this, QStringLiteral("btresend"), QStringLiteral("重发失败"));
  // The tooltip says that ticked failed rows, or with none ticked the failed rows of the latest
  // task, are sent again, and that rows already resent are skipped.
  btresend->setToolTip(
      QStringLiteral("把选中的失败记录（未选中时为最近一次任务的失败记录）的号码再发送一次；已重发的记录不再重发"));
  btcopy = Skin::toolButton(this, QStringLiteral("btcopy"), QStringLiteral("复制到粘贴板"));
  btexport = Skin::toolButton(this, QStringLiteral("btexport"), QStringLiteral("导出号码.."));
  btexcel = Skin::toolButton(this, QStringLiteral("btexcel"), QStringLiteral("Excel导出"));
  chkall = new QCheckBox(QStringLiteral("全选"), this);
  chkall->setObjectName(QStringLiteral("chkall"));
  connect(btprev, &QPushButton::clicked, this, &TForm8::btprevClick);
  connect(btnext, &QPushButton::clicked, this, &TForm8::btnextClick);
  connect(btdel, &QPushButton::clicked, this, &TForm8::btdelClick);
  connect(btsms, &QPushButton::clicked, this, &TForm8::btsmsClick);
  connect(btmms, &QPushButton::clicked, this, &TForm8::btmmsClick);
  connect(btresend, &QPushButton::clicked, this, &TForm8::btresendClick);
  connect(btcopy, &QPushButton::clicked, this, &TForm8::btcopyClick);
  connect(btexport, &QPushButton::clicked, this, &TForm8::btexportClick);
  connect(btexcel, &QPushButton::clicked, this, &TForm8::btexcelClick);
  connect(chkall, &QCheckBox::clicked, this, &TForm8::chkallClick);

  auto* actionRow = new QHBoxLayout;
  actionRow->setSpacing(5);
  actionRow->addWidget(chkall);
  actionRow->addSpacing(4);
  // btresend is not in this row; the constructor places it under the tree.
  for (QPushButton* b : {btprev, btnext, btdel, btsms, btmms, btcopy, btexport, btexcel}) actionRow->addWidget(b);
  actionRow->addStretch(1);
  return actionRow;
}

void TForm8::applyColumnWidths() {
  const int unit = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  grid->setColumnWidth(0, 5 * unit + 16);
  const QList<ListColumn>& cols = model_->columns();
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].widthChars > 0) grid->setColumnWidth(model_->firstFieldColumn() + i, cols[i].widthChars * unit + 12);
}

// ---------------------------------------------------------------------------------------
// Showing and loading

void TForm8::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm8::FormShow() {
  // The root is expanded again on each show.
  if (QTreeWidgetItem* root = tv1->topLevelItem(0)) root->setExpanded(true);
  const QDate today = Clock::instance().today();
  // The search dates are reset on every show, to seven days before today through today.
  sdate->setDate(today.addDays(-7));
  edate->setDate(today);
  // The first list is read only once. Later shows keep whatever list and search are on screen.
  if (!loaded_) {
    loaded_ = true;
    load(SentLog::initialList(ctx_.session.account()));
  }
}

// lastQuery_ is what reload() reads again. As in the replies pane, a first row is made current, or
// the numbers box is cleared when the list is empty.
void TForm8::load(const ListQuery& query) {
  // A list that cannot be read stays empty; nothing is shown.
  lastQuery_ = query;
  model_->setQuery(query);
  applyColumnWidths();
  chkall->setChecked(false);
  if (model_->rowCount() > 0)
    grid->setCurrentIndex(model_->index(0, model_->firstFieldColumn()));
  else
    currentRowChanged();
  showCounters();
}

void TForm8::tv1Change(QTreeWidgetItem* node) {
  if (!node) return;
  // The team node only switches the page; its rows come from readTeamPage(), not from load().
  if (node->data(0, Qt::UserRole).toInt() == SentLog::kTeam) {
    showTeam();
    return;
  }
  showLocal();
  // A filter is not a number search, so reload() skips indexing numbers for it.
  byNumber_ = false;
  load(SentLog::filteredList(ctx_.session.account(), node->data(0, Qt::UserRole).toInt()));
}

// Showing a date range also returns to the local page, writes the range into the date fields and
// clears the keyword, so the search bar describes the list.
void TForm8::showDays(const QDate& from, const QDate& to) {
  showLocal();
  sdate->setDate(from);
  edate->setDate(to);
  mobkey->clear();
  load(SentLog::daysList(ctx_.session.account(), from, to));
}

void TForm8::btfindClick() {
  const bool byNumber = schkind->currentIndex() == 1;
  const QString key = mobkey->text();
  // A number search with a key that SentLog does not accept as a number is refused before anything
  // is read, and focus returns to the keyword.
  if (byNumber && !SentLog::isNumberKey(key)) {
    Dialogs::instance().message(this, SentLog::kNotANumber, SentLog::kCaption, Dialogs::Icon::Warning);
    mobkey->setFocus();
    return;
  }
  ListQuery query;
  if (byNumber) {
    // The numbers written since the last such search are indexed first: a moment after a
    // few sends, longer once for a large log written before the index existed.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The scope guard restores the cursor on every way out, including the error return below.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    QString error;
    query =
        SentLog::numberSearchList(Database::conn1(), ctx_.session.account(), sdate->date(), edate->date(), key, &error);
    // An invalid query means the index or the search failed. The error is shown and the list on
    // screen is kept.
    if (!query.isValid()) {
      Dialogs::instance().error(error);
      return;
    }
  } else {
    query = SentLog::searchList(ctx_.session.account(), sdate->date(), edate->date(), key);
  }
  // byNumber_ changes only once a query exists, so reload() indexes numbers only after a number
  // search was actually loaded.
  byNumber_ = byNumber;
  load(query);
  // An empty result is still loaded (the grid empties), then the user is told that nothing was
  // found.
  if (model_->totalRows() == 0)
    Dialogs::instance().message(this, SentLog::nothingFound(byNumber, key), SentLog::kCaption,
                                Dialogs::Icon::Information);
}

void TForm8::showCounters() {
  if (showingTeam()) {
    allmobno->setText(QString::number(teamModel_->rowCount()));
    // The team grid has no ticks, so on that page the selected count is always 0.
    selmobno->setText(QStringLiteral("0"));
    return;
  }
  allmobno->setText(QString::number(model_->totalRows()));
  selmobno->setText(QString::number(model_->checkedCount()));
}

// ---------------------------------------------------------------------------------------
// The team's rows

bool TForm8::showingTeam() const {
  // False while views is still null.
  return views && views->currentIndex() == 1;
}

void TForm8::showTeam() {
  views->setCurrentIndex(1);
  // These controls act on the local model or its search, so they stay off while team rows are
  // shown.
  for (QWidget* w : std::initializer_list<QWidget*>{btdel, btsms, btmms, btresend, btexcel, chkall, btfind, mobkey})
    w->setEnabled(false);
  readTeamPage(false);
}

void TForm8::showLocal() {
  if (!showingTeam()) return;
  // Raising the ticket makes a page still on its way fail the `ask != teamAsked_` test, so it is
  // dropped.
  ++teamAsked_;  // a page on its way is not shown
  // Clearing the busy flag here means a later "more" request is not blocked by a page that was
  // dropped.
  teamBusy_ = false;
  views->setCurrentIndex(0);
  for (QWidget* w : std::initializer_list<QWidget*>{btdel, btsms, btmms, btresend, btexcel, chkall, btfind, mobkey})
    w->setEnabled(true);
  // The numbers box and counters are rewritten for the local grid's current row.
  currentRowChanged();
  showCounters();
}

void TForm8::btmoreClick() {
  readTeamPage(true);
}

void TForm8::readTeamPage(bool more) {
  // Only a follow-on page checks these flags. A first page always starts and, through the new
  // ticket, replaces any page still loading.
  if (more && (!teamMore_ || teamBusy_)) return;
  const QString account = ctx_.session.account();
  // A first page starts with an empty key; later pages continue after teamNextKey_ from the last
  // page.
  const QString after = more ? teamNextKey_ : QString();
  const quint64 ask = ++teamAsked_;
  teamBusy_ = true;
  if (!more) {
    // Before a first page, the grid, the more flag, the key, the numbers box and the counters are
    // all cleared.
    teamModel_->clear();
    teamMore_ = false;
    teamNextKey_.clear();
    currentRowChanged();
    showCounters();
  }
  RunInBackground(
      this, BusySign{{btmore}, teamStatus, QStringLiteral("正在读取团队记录…")},
      [account, after] { return SentLog::teamPage(Database::conn1(), account, after); },
      [this, ask, more](const SentLog::TeamPage& page) {
        // Each page carries the ticket it was asked with. A stale one changes nothing, not even
        // the busy flag.
        if (ask != teamAsked_) return;  // another list was chosen meanwhile
        teamBusy_ = false;
        // teamFailed_ lets teamStateChanged() read the first page again once the link is
        // available.
        teamFailed_ = !page.ok;
        if (!page.ok) {
          teamMore_ = false;
          btmore->setEnabled(false);
          teamStatus->setStyleSheet(QStringLiteral("color: #c00;"));
          teamStatus->setText(page.error + QStringLiteral("（服务器恢复后自动重新读取）"));
          return;
        }
        teamModel_->append(page.rows);
        teamNextKey_ = page.nextKey;
        teamMore_ = page.more;
        btmore->setEnabled(page.more);
        teamStatus->setStyleSheet(QString());
        const int shown = teamModel_->rowCount();
        // With more rows the text invites "更多" or scrolling, for example "已列出最新的 100 条…". With
        // none it says there are no records yet. Otherwise it gives the full count.
        teamStatus->setText(page.more ? QStringLiteral("已列出最新的 %1 条，点“更多”或滚动到底继续").arg(shown)
                            : shown == 0 ? QStringLiteral("团队还没有发送记录")
                                         : QStringLiteral("已列出全部 %1 条").arg(shown));
        // Only a first page with rows picks row 0 (in the tag column); follow-on pages keep the
        // user's row.
        if (!more && shown > 0) teamGrid->setCurrentIndex(teamModel_->index(0, TeamRowsModel::kTag));
        showCounters();
      });
}

void TForm8::teamStateChanged() {
  const QString account = ctx_.session.account();
  bool team = false, available = false;
  // The callback runs only when the account has a team link, so `team` stays false without one.
  TeamLink::with(Database::conn1(), account, [&](TeamLink& link) {
    team = true;
    available = link.isAvailable();
  });
  teamNode_->setHidden(!team);
  // When the link is gone while team rows are shown, the pane goes back to the root filter and its
  // local list.
  if (!team && showingTeam()) {
    tv1->setCurrentItem(tv1->topLevelItem(0));
    tv1Change(tv1->topLevelItem(0));
    return;
  }
  // A list that could not be read comes once the server is back.
  if (team && available && showingTeam() && teamFailed_ && !teamBusy_) readTeamPage(false);
}

// ---------------------------------------------------------------------------------------
// The current row

void TForm8::currentRowChanged() {
  QString numbers;
  currentNumbers(&numbers);
  mobno->setPlainText(numbers);
}

bool TForm8::currentNumbers(QString* numbers) {
  // The numbers are cleared first, so a false return always leaves an empty string.
  numbers->clear();
  if (showingTeam()) {
    const TeamStore::SmsRow* row = teamModel_->rowAt(teamGrid->currentIndex().row());
    if (!row) return false;
    *numbers = row->mobno;
    return true;
  }
  const qint64 key = model_->keyAt(grid->currentIndex().row());
  if (key < 0) return false;
  *numbers = SentLog::numbersOf(Database::conn1(), ctx_.session.account(), key);
  return true;
}

void TForm8::moveCurrent(int step) {
  if (showingTeam()) {
    const int row = teamGrid->currentIndex().isValid() ? teamGrid->currentIndex().row() + step : 0;
    // A step past the team rows read so far asks for the next page. That page arrives later, so
    // this press does not move.
    if (row >= teamModel_->rowCount()) readTeamPage(true);
    if (row < 0 || row >= teamModel_->rowCount()) return;
    // qMax keeps the column at 0 when the current index is invalid, where column() is -1.
    teamGrid->setCurrentIndex(teamModel_->index(row, qMax(0, teamGrid->currentIndex().column())));
    teamGrid->scrollTo(teamGrid->currentIndex());
    return;
  }
  const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() + step : 0;
  if (row >= model_->rowCount() && model_->canFetchMore()) model_->fetchMore();
  if (row < 0 || row >= model_->rowCount()) return;
  const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : model_->firstFieldColumn();
  grid->setCurrentIndex(model_->index(row, column));
  grid->scrollTo(grid->currentIndex());
}

void TForm8::btprevClick() {
  moveCurrent(-1);
}

void TForm8::btnextClick() {
  moveCurrent(1);
}

// ---------------------------------------------------------------------------------------
// Ticked rows

void TForm8::chkallClick(bool checked) {
  // This only ticks the local model; chkall is disabled on the team page.
  model_->setAllChecked(checked);
}

void TForm8::btdelClick() {
  if (model_->checkedCount() == 0) {
    Dialogs::instance().message(this, SentLog::kNothingToDelete, SentLog::kCaption, Dialogs::Icon::Warning);
    return;
  }
  if (!Dialogs::instance().confirmDelete(this, model_->checkedCount(), QStringLiteral("条"),
                                         QStringLiteral("发送记录")))
    return;
  std::vector<qint64> keys;
  QString error;
  // Keys are collected first, and the delete runs only if all of them could be read.
  if (!model_->checkedKeys(&keys, &error) ||
      !SentLog::deleteRows(Database::conn1(), ctx_.session.account(), keys, &error)) {
    // Nothing was deleted: the list and its ticks stay as they are.
    Dialogs::instance().error(error);
    return;
  }
  // Deleted rows are dropped from the model without reading the list again. The "select all" box
  // is cleared, and if the current row was removed, the first row becomes current.
  model_->dropChecked();
  chkall->setChecked(false);
  if (model_->rowCount() > 0 && !grid->currentIndex().isValid())
    grid->setCurrentIndex(model_->index(0, model_->firstFieldColumn()));
  currentRowChanged();
  showCounters();
}

bool TForm8::tickedNumbers(QString* joined) {
  joined->clear();
  if (model_->checkedCount() == 0) {
    Dialogs::instance().message(this, SentLog::kNothingSelected, SentLog::kCaption, Dialogs::Icon::Warning);
    return false;
  }
  QStringList lists;
  QString error;
  const bool ok = model_->forEachChecked(
      {QStringLiteral("mobno")},
      [&lists](const QVariantList& row) {
        // As in the replies pane, the asked field arrives at index 1 of each row.
        lists << row.value(1).toString();
        return true;
      },
      &error);
  if (!ok) {
    Dialogs::instance().error(error);
    return false;
  }
  // One comma list: each row's numbers become lines, each row's block ends
  // with a line break.
  *joined = lists.join(QLatin1Char(','));
  return true;
}

void TForm8::btsmsClick() {
  QString numbers;
  if (!tickedNumbers(&numbers)) return;
  ctx_.navigator.sendNumbersTo(PaneId::Sms, numbers);
}

void TForm8::btmmsClick() {
  QString numbers;
  if (!tickedNumbers(&numbers)) return;
  ctx_.navigator.sendNumbersTo(PaneId::Mms, numbers);
}

// The failed rows among the ticked ones, or with none ticked those of the latest task, go
// out again as one task of the SMS pane; rows sent again already are never taken. The SMS
// pane asks with the count and the cost, and marks the rows once the service took them.
void TForm8::btresendClick() {
  SentLog::Resend resend;
  QString error;
  bool ok = true;
  // With nothing ticked, the latest task's failures are read from the database instead.
  const bool ticked = model_->checkedCount() > 0;
  if (ticked) {
    ok = model_->forEachChecked(
        {QStringLiteral("mobno"), QStringLiteral("msg"), QStringLiteral("tag"), QStringLiteral("resenttime")},
        [&resend](const QVariantList& row) {
          // Index 0 is read as a number, followed by mobno, msg, tag and resenttime in the order
          // asked. SentLog::addFailed decides which rows count.
          SentLog::addFailed(&resend, row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
                             row.value(3).toString(), row.value(4).toString());
          return true;
        },
        &error);
  } else {
    resend = SentLog::latestTaskFailures(Database::conn1(), ctx_.session.account(), &ok);
    // Reading the latest task is given a fixed message, because that call reports no text of its
    // own.
    if (!ok) error = QStringLiteral("无法读取发送记录。");
  }
  if (!ok) {
    Dialogs::instance().error(error);
    return;
  }
  // Mixed texts take priority, since one task can send only one text. Otherwise the message
  // explains why there is nothing to resend, for the ticked rows or for the latest task at
  // resend.taskTime.
  if (resend.rows == 0 || resend.mixedTexts) {
    const QString why = resend.mixedTexts ? SentLog::kMixedTexts
                        : ticked          ? SentLog::kNoFailedRows
                                          : SentLog::nothingInLatestTask(resend.taskTime);
    Dialogs::instance().message(this, why, SentLog::kCaption, Dialogs::Icon::Warning);
    return;
  }
  ResendRequest request;
  request.numbers = resend.numbers;
  request.text = resend.message;
  // The row ids go along so that the SMS pane can mark these rows once the service takes them.
  request.rows = resend.sids;
  request.question = ticked ? SentLog::resendTickedQuestion(resend) : SentLog::resendLatestQuestion(resend);
  ctx_.navigator.resendSms(request);
}

void TForm8::reload() {
  // On the team page, reloading means reading the team's first page again.
  if (showingTeam()) {
    readTeamPage(false);
    return;
  }
  // Before the first show, nothing has been loaded, so there is nothing to read again.
  if (!loaded_) return;
  // A search by number lists the new rows once their numbers are in the index.
  if (byNumber_) SentLog::indexNumbers(Database::conn1());
  load(lastQuery_);
}

// ---------------------------------------------------------------------------------------
// The current row's numbers elsewhere

void TForm8::btcopyClick() {
  QString numbers;
  if (!currentNumbers(&numbers)) {
    Dialogs::instance().message(this, SentLog::kNothingSelected, SentLog::kCaption, Dialogs::Icon::Warning);
    return;
  }
  // The numbers are put on the clipboard in the form SentLog::numbersAsLines gives them, then a
  // short confirmation is shown.
  QGuiApplication::clipboard()->setText(SentLog::numbersAsLines(numbers));
  Dialogs::instance().plain(SentLog::kCopied);
}

void TForm8::btexportClick() {
  QString numbers;
  if (!currentNumbers(&numbers)) {
    Dialogs::instance().message(this, SentLog::kNothingSelected, SentLog::kCaption, Dialogs::Icon::Warning);
    return;
  }
  // The ".text" ending is added to the chosen name below.
  const QString chosen =
      FileFolders::saveFile(this, FileKind::NumberText, QStringLiteral("导出号码"), QStringLiteral("发送号码"),
                            QStringLiteral("*.txt (*.txt);;*.text (*.text)"), QString());
  if (chosen.isEmpty()) return;
  // The path actually written comes from SentLog::numbersFileName, and it is the one shown to the
  // user.
  const QString target = SentLog::numbersFileName(chosen);
  QString error;
  if (!SentLog::writeNumbersFile(target, numbers, &error)) {
    Dialogs::instance().error(error);
    return;
  }
  Dialogs::instance().plain(SentLog::kExportedTo + target);
}

void TForm8::btexcelClick() {
  const QString path =
      FileFolders::saveFile(this, FileKind::SentLogSheet, QStringLiteral("Excel导出"), QStringLiteral("发送记录"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  QStringList fields;
  // The field names follow the sent-log export columns, so each record's texts line up with the
  // workbook's headings.
  for (const ExportColumn& c : ExportTables::sentLog().columns) fields << c.field;
  const ExportResult r =
      SentLog::exportWorkbookText(path, [&](const std::function<bool(std::span<const QByteArrayView>)>& record) {
        // Each row of the model is passed to the workbook writer as text values, in the order of
        // `fields`.
        return model_->forEachRowText(fields, record);
      });
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}
