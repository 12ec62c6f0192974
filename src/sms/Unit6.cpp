/*
 * Builds the replies pane and keeps it in step with reply fetches. The left column holds read-only
 * detail fields. The right side holds a search bar, a grid with a check column over a QueryModel
 * on conn1, and a bottom row of hand-placed buttons and two counters. Every list change goes
 * through load(), which remembers the query in shown_ so that repliesFetched() can read the same
 * list again when a fetch stored rows. The grid's current row fills the detail fields through
 * currentRowChanged(). The model's checked-count and total signals drive showCounters(). The
 * bottom buttons sit outside any layout, so placeButtons() moves them on every resize and show.
 */
#include "sms/Unit6.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/RecordsExport.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/TextItems.h"
#include "settings/FileFolders.h"
#include "sms/OptOutDialog.h"
#include "sms/Replies.h"
#include "widgets/Background.h"
#include "widgets/Grid.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

namespace {

// Makes a red, bold count label that starts at "0". Both counters made with it are rewritten only
// by showCounters().
QLabel* counter(QWidget* parent, const QString& name) {
  auto* l = new QLabel(QStringLiteral("0"), parent);
  l->setObjectName(name);
  l->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); font-weight: bold;"));
  return l;
}

// Makes a read-only line for the detail column. Its text comes only from currentRowChanged().
QLineEdit* detailField(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

}  // namespace

// The build steps create every widget and the model before showCounters() runs last, because it
// reads model_, allmobno and selmobno.
TForm6::TForm6(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm6"), QStringLiteral("接收回复短信"), parent), ctx_(ctx) {
  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addLayout(buildSearchBar());
  right->addWidget(buildGrid(), 1);
  right->addLayout(buildBottomRow());

  auto* outer = new QHBoxLayout(this);
  // The top margin leaves kHeadingHeight for the pane's heading, plus 6 px.
  outer->setContentsMargins(8, kHeadingHeight + 6, 8, 8);
  outer->setSpacing(8);
  outer->addWidget(buildDetail());
  // The detail box is fixed at 200 px, so stretch 1 gives all spare width to the search bar, grid
  // and bottom row.
  outer->addLayout(right, 1);

  optOut = new TOptOutDialog(ctx_, this);
  showCounters();
}

QWidget* TForm6::buildDetail() {
  auto* box = new QGroupBox(QStringLiteral("回复详细信息"), this);
  box->setObjectName(QStringLiteral("GroupBox1"));
  box->setFixedWidth(200);
  dmobno = detailField(box, QStringLiteral("dmobno"));
  dtname = detailField(box, QStringLiteral("dtname"));
  dmsp = detailField(box, QStringLiteral("dmsp"));
  dintime = detailField(box, QStringLiteral("dintime"));
  dmsg = new QPlainTextEdit(box);
  dmsg->setObjectName(QStringLiteral("dmsg"));
  dmsg->setReadOnly(true);
  auto* col = new QVBoxLayout(box);
  col->setSpacing(3);
  // Each caption label is added directly above its field, in this order.
  const QList<QPair<QString, QWidget*>> rows = {{QStringLiteral("回复手机号码"), dmobno},
                                                {QStringLiteral("姓名"), dtname},
                                                {QStringLiteral("端口"), dmsp},
                                                {QStringLiteral("回复时间"), dintime},
                                                {QStringLiteral("回复内容"), dmsg}};
  for (const auto& [caption, field] : rows) {
    col->addWidget(new QLabel(caption, box));
    col->addWidget(field);
  }
  // The message field takes the column's spare height; the single-line fields keep their natural
  // height.
  col->setStretchFactor(dmsg, 1);
  return box;
}

QLayout* TForm6::buildSearchBar() {
  btrefresh = Skin::toolButton(this, QStringLiteral("btrefresh"), QStringLiteral("刷新接收"));
  findby = new QComboBox(this);
  findby->setObjectName(QStringLiteral("findby"));
  findby->addItems({QStringLiteral("按号码"), QStringLiteral("按内容")});
  keystr = new QLineEdit(this);
  keystr->setObjectName(QStringLiteral("keystr"));
  // The keyword length is capped by Replies::kKeywordMaxLength.
  keystr->setMaxLength(Replies::kKeywordMaxLength);
  btfind = Skin::toolButton(this, QStringLiteral("btfind"), QStringLiteral("查找"));
  btoptout = Skin::toolButton(this, QStringLiteral("btoptout"), QStringLiteral("退订名单"));
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  connect(btrefresh, &QPushButton::clicked, this, &TForm6::btrefreshClick);
  connect(btfind, &QPushButton::clicked, this, &TForm6::btfindClick);
  // Pressing Return in the keyword field searches just as the button does.
  connect(keystr, &QLineEdit::returnPressed, this, &TForm6::btfindClick);
  connect(btoptout, &QPushButton::clicked, this, &TForm6::btoptoutClick);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(btrefresh);
  row->addWidget(status);
  row->addSpacing(8);
  row->addWidget(new QLabel(QStringLiteral("查找  "), this));
  row->addWidget(findby);
  row->addWidget(new QLabel(QStringLiteral("关键字"), this));
  row->addWidget(keystr, 1);
  row->addWidget(btfind);
  row->addSpacing(8);
  row->addWidget(btoptout);
  return row;
}

QWidget* TForm6::buildGrid() {
  // The grid's first column is the check column titled Replies::kCheckTitle; the record fields
  // start at firstFieldColumn().
  model_ = new QueryModel(Database::conn1(), Replies::gridColumns(), this);
  model_->setCheckColumn(Replies::kCheckTitle);
  GridOptions look;
  look.highlightCurrentHeading = false;
  look.checkColumn = true;
  grid = NewRecordsGrid(this, QStringLiteral("wwDBGrid1"), model_, look);
  applyColumnWidths();
  // Moving the current row refills the detail column.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TForm6::currentRowChanged);
  // The counters follow both ticking and list changes, so chkall, row clicks and reloads all
  // update them.
  connect(model_, &QueryModel::checkedCountChanged, this, &TForm6::showCounters);
  connect(model_, &QueryModel::totalChanged, this, &TForm6::showCounters);
  return grid;
}

// The buttons are not in the row's layout: placeButtons() puts them beside the check box.
QLayout* TForm6::buildBottomRow() {
  chkall = new QCheckBox(QStringLiteral("全选"), this);
  chkall->setObjectName(QStringLiteral("chkall"));
  connect(chkall, &QCheckBox::clicked, this, &TForm6::chkallClick);
  btsms = Skin::toolButton(this, QStringLiteral("btsms"), QStringLiteral("发短信"));
  btprev = Skin::toolButton(this, QStringLiteral("btprev"), QStringLiteral("上一条"));
  btnext = Skin::toolButton(this, QStringLiteral("btnext"), QStringLiteral("下一条"));
  btdel = Skin::toolButton(this, QStringLiteral("btdel"), QStringLiteral("&D删除"));
  btexcel = Skin::toolButton(this, QStringLiteral("btexcel"), QStringLiteral("Excel导出"));
  // The fixed widths fit the offsets in placeButtons(). For example, btsms at offset 50 with width
  // 76 ends at 126, so btprev at 130 leaves a 4 px gap.
  const QList<QPair<QPushButton*, int>> widths = {{btsms, 76}, {btprev, 66}, {btnext, 76}, {btdel, 71}, {btexcel, 80}};
  for (const auto& [b, w] : widths) b->setFixedWidth(w);
  connect(btsms, &QPushButton::clicked, this, &TForm6::btsmsClick);
  connect(btprev, &QPushButton::clicked, this, &TForm6::btprevClick);
  connect(btnext, &QPushButton::clicked, this, &TForm6::btnextClick);
  connect(btdel, &QPushButton::clicked, this, &TForm6::btdelClick);
  connect(btexcel, &QPushButton::clicked, this, &TForm6::btexcelClick);

  allmobno = counter(this, QStringLiteral("allmobno"));
  selmobno = counter(this, QStringLiteral("selmobno"));
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  row->addWidget(chkall);
  // This 440 px reserves room for the hand-placed buttons. The last one, btexcel, ends at 355 + 80
  // = 435 px right of the check box's left edge, so the counters are never laid under them.
  row->addSpacing(440);
  row->addStretch(1);
  row->addWidget(new QLabel(QStringLiteral("共"), this));
  row->addWidget(allmobno);
  row->addWidget(new QLabel(QStringLiteral("条/选中"), this));
  row->addWidget(selmobno);
  row->addWidget(new QLabel(QStringLiteral("条"), this));
  return row;
}

void TForm6::applyColumnWidths() {
  // One unit is the width of '0' in the grid's font. The check column gets 5 units + 16 px. Each
  // field column with a positive widthChars gets widthChars × unit + 12; with a 7 px unit, 11
  // chars gives 89 px. Columns with zero widthChars keep their current width.
  const int unit = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  grid->setColumnWidth(0, 5 * unit + 16);
  const QList<ListColumn>& cols = model_->columns();
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].widthChars > 0) grid->setColumnWidth(model_->firstFieldColumn() + i, cols[i].widthChars * unit + 12);
}

void TForm6::resizeEvent(QResizeEvent* event) {
  SkinPane::resizeEvent(event);
  // The buttons are in no layout, so they have to follow the check box after the pane has been
  // resized.
  placeButtons();
}

void TForm6::placeButtons() {
  const QPoint at = chkall->pos();
  const QList<QPair<QPushButton*, int>> offsets = {
      {btsms, 50}, {btprev, 130}, {btnext, 200}, {btdel, 280}, {btexcel, 355}};
  // Each button is moved to the check box's x plus its offset, 2 px above the check box's top.
  for (const auto& [b, dx] : offsets) b->move(at.x() + dx, at.y() - 2);
}

// ---------------------------------------------------------------------------------------
// Showing, loading and fetching

void TForm6::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window.
  // Only a show by the program reloads the list.
  if (!event->spontaneous()) FormShow();
}

void TForm6::FormShow() {
  placeButtons();
  // Each show of the pane replaces any search with the account's full reply list.
  load(Replies::allList(ctx_.session.account()));
}

void TForm6::load(const ListQuery& query) {
  // A list that cannot be read stays empty; nothing is shown.
  shown_ = query;
  model_->setQuery(query);
  applyColumnWidths();
  // A new list starts with the "select all" box cleared.
  chkall->setChecked(false);
  // With rows, the first row becomes current, and the selection model's signal fills the details.
  // With none, the details are cleared by calling currentRowChanged() directly.
  if (model_->rowCount() > 0)
    grid->setCurrentIndex(model_->index(0, model_->firstFieldColumn()));
  else
    currentRowChanged();
  showCounters();
}

void TForm6::btrefreshClick() {
  // A click while the pane's fetch runs starts nothing.
  if (fetching_) return;
  // The flag is cleared only in the callback, so the pane's fetch runs once at a time. fetching()
  // reports it.
  fetching_ = true;
  // While the fetch runs, btrefresh and the status label show the busy sign with "正在接收…".
  ctx_.navigator.fetchReplies(this, BusySign{{btrefresh}, status, QStringLiteral("正在接收…")},
                              [this](const ReplyFetchNote& note) {
                                fetching_ = false;
                                // The busy sign put the status line back as it was: say it again.
                                showFetch(note, true);
                              });
}

void TForm6::repliesFetched(const ReplyFetchNote& note) {
  showFetch(note, false);
  // The list is read again only when the fetch stored replies and shown_ holds a valid query.
  // Because the same query is used, a search on screen stays in place.
  if (note.stored > 0 && shown_.isValid()) load(shown_);
}

void TForm6::showFetch(const ReplyFetchNote& note, bool asked) {
  // A fetch that succeeded but stored nothing leaves the status line alone unless this pane's
  // button asked for it. With ok, 0 stored and asked set, it falls through to "HH:mm:ss 没有新回复".
  if (note.ok && note.stored == 0 && !asked) return;
  const QString time = Clock::instance().now().toString(QStringLiteral("HH:mm:ss"));
  if (!note.ok) {
    status->setText(QStringLiteral("%1 接收失败：%2").arg(time, note.error));
  } else if (note.stored == 0) {
    status->setText(QStringLiteral("%1 没有新回复").arg(time));
  } else {
    QString text = QStringLiteral("%1 收到 %2 条回复").arg(time).arg(note.stored);
    // The opt-out part is added only when numbers went on the list. With 3 stored and 1 opted out,
    // the line reads "… 收到 3 条回复，1 个号码加入退订名单".
    if (note.optedOut > 0) text += QStringLiteral("，%1 个号码加入退订名单").arg(note.optedOut);
    status->setText(text);
  }
}

ListQuery TForm6::enteredSearch() const {
  // Combo index 1 ("按内容") searches the text; any other index searches by number.
  const Replies::SearchBy by = findby->currentIndex() == 1 ? Replies::SearchBy::Text : Replies::SearchBy::Number;
  return Replies::searchList(ctx_.session.account(), by, keystr->text());
}

void TForm6::btfindClick() {
  load(enteredSearch());
}

void TForm6::showCounters() {
  allmobno->setText(QString::number(model_->totalRows()));
  selmobno->setText(QString::number(model_->checkedCount()));
}

// ---------------------------------------------------------------------------------------
// The current row

void TForm6::currentRowChanged() {
  const int row = grid->currentIndex().row();
  // A negative key means no record under the current row (also when there is no current row).
  // Every detail field then gets an empty string.
  const bool has = model_->keyAt(row) >= 0;
  auto text = [&](const QString& field) { return has ? sheetCellText(model_->value(row, field)) : QString(); };
  dmobno->setText(text(QStringLiteral("mobno")));
  dtname->setText(text(QStringLiteral("tname")));
  dmsp->setText(text(QStringLiteral("msp")));
  dintime->setText(text(QStringLiteral("intime")));
  dmsg->setPlainText(text(QStringLiteral("msg")));
}

void TForm6::moveCurrent(int step) {
  // With no current cell, the move goes to row 0 whatever the step. Otherwise the step is added,
  // so row 4 plus 1 gives row 5.
  const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() + step : 0;
  // A step past the rows read so far first asks the model for its next batch, so "下一条" can go
  // beyond the first batch.
  if (row >= model_->rowCount() && model_->canFetchMore()) model_->fetchMore();
  // A target still outside the rows leaves the current row where it was.
  if (row < 0 || row >= model_->rowCount()) return;
  // The current column is kept; with no current cell, the first field column is used.
  const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : model_->firstFieldColumn();
  grid->setCurrentIndex(model_->index(row, column));
  grid->scrollTo(grid->currentIndex());
}

void TForm6::btprevClick() {
  moveCurrent(-1);
}

void TForm6::btnextClick() {
  moveCurrent(1);
}

void TForm6::btdelClick() {
  const int row = grid->currentIndex().row();
  // replyOfKey turns the model key into the reply's id. A negative id means there is no row to
  // delete.
  const qint64 bid = Replies::replyOfKey(model_->keyAt(row));
  if (bid < 0) return;
  // The question names one "条" of "回复短信" and shows the row's number.
  if (!Dialogs::instance().confirmDelete(this, 1, QStringLiteral("条"), QStringLiteral("回复短信"),
                                         model_->value(row, QStringLiteral("mobno")).toString()))
    return;
  // Errors are dropped: the list stays as it was.
  if (!Replies::deleteReply(Database::conn1(), ctx_.session.account(), bid)) return;
  // After a delete, the list is rebuilt from what the search bar holds now.
  load(enteredSearch());
}

// ---------------------------------------------------------------------------------------
// Selected rows

void TForm6::chkallClick(bool checked) {
  // The model ticks or unticks every row, and the counters follow through checkedCountChanged.
  model_->setAllChecked(checked);
}

void TForm6::btsmsClick() {
  if (model_->checkedCount() == 0) {
    Dialogs::instance().message(this, Replies::kNothingSelected, Replies::kCaption, Dialogs::Icon::Warning);
    return;
  }
  QStringList numbers;
  // The field asked for arrives at index 1 of each row. Returning true goes on to the next checked
  // row.
  const bool ok = model_->forEachChecked({QStringLiteral("mobno")}, [&numbers](const QVariantList& row) {
    numbers << row.value(1).toString();
    return true;
  });
  // If the checked rows cannot be read, nothing is sent and no message is shown.
  if (!ok) return;
  // The numbers go to the SMS pane as one comma-separated string.
  ctx_.navigator.sendNumbersTo(PaneId::Sms, numbers.join(u','));
}

void TForm6::btexcelClick() {
  const QString path =
      FileFolders::saveFile(this, FileKind::RepliesSheet, QStringLiteral("Excel导出"), QStringLiteral("回复短信"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  // An empty path means the user cancelled the save dialog.
  if (path.isEmpty()) return;
  const ExportTable table = ExportTables::replies();
  QStringList fields;
  // The field names follow the export table's column order, so each row's values line up with the
  // sheet's headings.
  for (const ExportColumn& c : table.columns) fields << c.field;
  const ExportResult r = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    return model_->forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  // The result is shown as information on success and as a warning otherwise.
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}

void TForm6::btoptoutClick() {
  optOut->openList();
}
