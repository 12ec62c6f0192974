/*
 * Builds the frame shared by the task panes from a TaskPaneSetup: a tree on the left whose page
 * nodes pick a page of the stack ppc, a task page with the number list, a submit block, and a
 * records page with a date range, a grid and an export. The pane built on it adds its own pages
 * and calls finishPages, which fills the stack in tree order, selects the task page and shows the
 * cost. A submit passes through afterFreshReplies and then runTask or runRoadTask. submitting_,
 * awaitingReplies_ and stop_ keep one submit at a time and decide what the stop button does. A
 * click on a record opens the log window given by setLogWindow.
 */
#include "widgets/TaskPane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTextCursor>

#include "account/Session.h"
#include "data/Database.h"
#include "data/NumberList.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/NoticeBox.h"
#include "widgets/RecordsPage.h"
#include "widgets/TaskLogWindow.h"
#include "widgets/WindowContext.h"

namespace {

// A word-wrapped grey label for explanatory text.
QLabel* hint(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: rgb(90, 100, 110);"));
  return l;
}

}  // namespace

// Only line breaks before the caret shift it. For example, in "ab\ncd" with the caret at 4, after
// "c", one break is removed and the caret lands at 3 in "abcd", still after "c". qBound keeps it
// inside the new text.
void ReplaceLineBreaksKeepingCaret(QPlainTextEdit* box, const QString& current, const QString& normalised) {
  const int caret = box->textCursor().position();
  int removed = 0;
  for (int i = 0; i < caret && i < current.size(); ++i)
    if (current[i] == u'\n' || current[i] == u'\r') ++removed;
  QTextCursor all(box->document());
  all.select(QTextCursor::Document);
  // Selecting the whole document and inserting replaces the text in one edit, not by clearing and
  // retyping.
  all.insertText(normalised);
  QTextCursor caretAt = box->textCursor();
  caretAt.setPosition(qBound(0, caret - removed, int(normalised.size())));
  box->setTextCursor(caretAt);
}

TaskPane::TaskPane(WindowContext& ctx, TaskPaneSetup setup, QWidget* parent)
    : SkinPane(setup.name, setup.caption, parent), ctx_(ctx), setup_(std::move(setup)) {
  ppc = new QStackedWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  buildTaskPage();
  buildRecordsPage();
  pagesColumn_ = new QVBoxLayout;
  pagesColumn_->setSpacing(6);
  pagesColumn_->addWidget(ppc, 1);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 4, 8, 6);
  outer->setSpacing(10);
  outer->addWidget(buildTree());
  outer->addLayout(pagesColumn_, 1);
  connect(&ctx_.session, &Session::changed, this, &TaskPane::showCost);
  // numbers is created in buildTaskPage, so these connections must come after it.
  connect(numbers, &NumberListWidget::countChanged, this, &TaskPane::showCost);
  connect(numbers, &NumberListWidget::busyChanged, this,
          [this] { submit->setEnabled(!submitting_ && !numbers->busy()); });
  ctx_.navigator.registerTarget(setup_.pane, this);
}

// The tree and the description below it, on the left.
QWidget* TaskPane::buildTree() {
  auto* column = new QWidget(this);
  column->setFixedWidth(150);
  tv1 = new QTreeWidget(column);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFixedHeight(setup_.treeHeight);
  auto* root = new QTreeWidgetItem(tv1, {setup_.treeRoot});
  // The page nodes are children of the one root, in the order of setup_.pages, and tv1Change uses
  // a child's index as the stack index.
  for (const QString& page : setup_.pages) new QTreeWidgetItem(root, {page});
  root->setExpanded(true);
  connect(tv1, &QTreeWidget::currentItemChanged, this, &TaskPane::tv1Change);
  description = hint(column, setup_.description);
  description->setObjectName(QStringLiteral("description"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tv1);
  layout->addWidget(description);
  layout->addStretch(1);
  return column;
}

// The number list on the left, the pane's column on the right, the submit block for the
// pane to place.
QWidget* TaskPane::buildTaskPage() {
  tt1 = new QWidget(this);
  tt1->setObjectName(QStringLiteral("tt1"));
  numbers = new NumberListWidget(setup_.numbers, tt1);
  numbers->setFixedWidth(262);
  numbers->caption->setWordWrap(true);
  hm = numbers->hm;

  submit = new QPushButton(setup_.submitCaption, tt1);
  submit->setObjectName(setup_.submitName);
  submit->setProperty("accent", true);
  submit->setFixedSize(120, 30);
  submit->setCursor(Qt::PointingHandCursor);
  sendState = new QLabel(tt1);
  sendState->setObjectName(QStringLiteral("sendState"));
  sendState->setWordWrap(true);
  sendState->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));
  costBox = new CostBox(tt1);
  costBox->costLine->setWordWrap(true);
  auto* confirmLine = new QHBoxLayout;
  confirmLine->addWidget(costBox->confirmRow);
  confirmLine->addStretch(1);
  btstop = new QPushButton(QStringLiteral("停止"), tt1);
  btstop->setObjectName(QStringLiteral("btstop"));
  btstop->setFixedSize(70, 30);
  btstop->setCursor(Qt::PointingHandCursor);
  btstop->setToolTip(QStringLiteral("停止提交：文件还没有传完时，任务不会提交，也不会扣费"));
  btstop->hide();
  // Without a running task stop_ is empty and the click does nothing. Disabling the button keeps a
  // second stop from being requested, and runTask enables it again for the next task.
  connect(btstop, &QPushButton::clicked, this, [this] {
    if (!stop_) return;
    stop_();
    btstop->setEnabled(false);
    sendState->setText(QStringLiteral("正在停止…"));
  });
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(sendState, 1);
  sendRow->addWidget(btstop);
  sendRow->addWidget(submit);
  // The submit block is not put in any layout here; the pane takes it with takeSubmitBlock and
  // places it itself.
  submitBlock_ = new QVBoxLayout;
  submitBlock_->setContentsMargins(0, 0, 0, 0);
  submitBlock_->setSpacing(5);
  submitBlock_->addWidget(costBox->costLine);
  submitBlock_->addLayout(confirmLine);
  submitBlock_->addLayout(sendRow);

  taskColumn_ = new QVBoxLayout;
  taskColumn_->setSpacing(6);
  auto* layout = new QHBoxLayout(tt1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(numbers);
  layout->addLayout(taskColumn_, 1);
  return tt1;
}

QWidget* TaskPane::buildRecordsPage() {
  records = new QueryModel(Database::conn1(), setup_.recordColumns, this);
  const RecordsPage p = BuildRecordsPage(this, records, setup_.recordColumns, setup_.exportCaption, setup_.recordsHint,
                                         setup_.shownColumns, setup_.clickableRecords);
  tt2 = p.page;
  sdate = p.sdate;
  edate = p.edate;
  btquery = p.btquery;
  btexcel = p.btexcel;
  DBGrid1 = p.grid;
  recordsLayout_ = p.layout;
  connect(btquery, &QPushButton::clicked, this, &TaskPane::btqueryClick);
  connect(btexcel, &QPushButton::clicked, this, &TaskPane::btexcelClick);
  connect(DBGrid1, &QTableView::clicked, this, &TaskPane::DBGrid1CellClick);
  return tt2;
}

void TaskPane::finishPages(const QList<QWidget*>& pages) {
  // The stack is empty until here. Selecting the task page needs at least one child under the
  // tree's root.
  for (QWidget* page : pages) ppc->addWidget(page);
  showTaskPage();
  showCost();
}

void TaskPane::afterFreshReplies(std::function<void()> next) {
  // While a submit runs or a reply fetch is already under way, further requests are ignored, so a
  // double click cannot run `next` twice.
  if (submitting_ || awaitingReplies_) return;
  awaitingReplies_ = true;
  ctx_.navigator.beforeSend(this, BusySign{{submit, numbers}, sendState, QStringLiteral("正在接收回复…")},
                            [this, next = std::move(next)](const ReplyFetchNote& note) {
                              awaitingReplies_ = false;
                              // A failed fetch's note stays until the next call, and showSendState
                              // puts it before any status text.
                              replyNote_ = note.ok ? QString() : note.failureText();
                              showSendState(QString());
                              next();
                            });
}

void TaskPane::showSendState(const QString& text) {
  QStringList parts;
  // For example, a note "X" with text "Y" gives "X Y", and two empty parts clear the line.
  for (const QString& part : {replyNote_, text})
    if (!part.isEmpty()) parts << part;
  sendState->setText(parts.join(u' '));
}

QLayout* TaskPane::takeSubmitBlock() {
  // The block can be taken once; later calls return null.
  return std::exchange(submitBlock_, nullptr);
}

// ---------------------------------------------------------------------------------------
// Showing and pages

void TaskPane::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Shows sent by the window system do not reset anything.
  if (event->spontaneous()) return;
  tv1->expandAll();
  // The range is reset to the last seven days each time the pane is shown, unless the setup resets
  // it when the records page is chosen instead.
  if (!setup_.datesOnRecordsPage) resetDates();
}

void TaskPane::resetDates() {
  const QDate today = Clock::instance().today();
  sdate->setDate(today.addDays(-7));
  edate->setDate(today);
}

void TaskPane::showTaskPage() {
  tv1->setCurrentItem(tv1->topLevelItem(0)->child(0));
  tv1Change();
}

void TaskPane::tv1Change() {
  QTreeWidgetItem* node = tv1->currentItem();
  // Nothing happens with no selection or when the root itself is selected.
  if (!node || !node->parent()) return;
  const int page = node->parent()->indexOfChild(node);
  ppc->setCurrentIndex(page);
  pageChosen(page);
}

void TaskPane::pageChosen(int page) {
  // Here only the records page acts, running its query. Panes override this for their own pages.
  if (ppc->widget(page) != tt2) return;
  if (setup_.datesOnRecordsPage) resetDates();
  btqueryClick();
}

// ---------------------------------------------------------------------------------------
// Hand-overs

void TaskPane::appendNumberList(const QString& commaList) {
  numbers->appendCommaList(commaList);
}

void TaskPane::appendNumbers(const QStringList& lines) {
  numbers->appendLines(lines);
}

QString TaskPane::numbersText() const {
  return numbers->text();
}

QString TaskPane::messageText() const {
  return messageBox_ ? messageBox_->toPlainText() : QString();
}

void TaskPane::setMessageText(const QString& text) {
  if (messageBox_) messageBox_->setPlainText(text);
}

// ---------------------------------------------------------------------------------------
// Task page

void TaskPane::normaliseText(QPlainTextEdit* box, QLineEdit* counter) {
  const QString current = box->toPlainText();
  QString normalised = current;
  normalised.remove(u'\n');
  normalised.remove(u'\r');
  // The replacement fires textChanged again. That second call finds no breaks and sets the
  // counter, so the counter is only ever set from text without breaks.
  if (normalised != current) {
    ReplaceLineBreaksKeepingCaret(box, current, normalised);  // changes the text once more, which counts
    return;
  }
  counter->setText(QString::number(current.size()));
}

bool TaskPane::typedKeyAllowed(const QKeyEvent* key, QStringView extra) {
  const QString text = key->text();
  // Keys that type nothing (arrows) and shortcuts (Ctrl+V, Ctrl+A) work as ever.
  const bool control = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                       key->key() == Qt::Key_Delete || text.isEmpty() || key->modifiers() & Qt::ControlModifier;
  if (control) return true;
  // Only one ASCII digit or one `extra` character passes; full-width digits and multi-character
  // input are refused.
  return text.size() == 1 && ((text[0].isDigit() && text[0].unicode() < 128) || extra.contains(text[0]));
}

void TaskPane::exportNumbersToSheet(const QString& column) {
  const QString text = numbers->text();
  // An empty list exports nothing and shows no message.
  if (text.isEmpty()) return;
  const QString path = FileFolders::saveFile(this, FileKind::NumberSheet, QStringLiteral("导出号码"), column,
                                             QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportResult r = ExportNumberTextToSheet(path, column, text);
  // When the export reports `nothing`, no message is shown.
  if (!r.nothing)
    Dialogs::instance().message(this, r.message, r.caption, r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}

void TaskPane::showCost() {
  // A number listed twice is sent to once unless the user asks otherwise at the submit.
  const Session& s = ctx_.session;
  // Repeats are taken off the priced count. For example, 10 lines with 2 repeats are priced as 8,
  // and the preview is told about the 2. A setup without a price passes an empty string.
  const qint64 repeats = NumberList::repeatedLines(numbers->text());
  costBox->setPreview(
      CostPreview::ofNumbers(numbers->count() - repeats, setup_.price ? s.*setup_.price : QString(), s.money)
          .withRepeats(repeats));
}

bool TaskPane::sendEachOnce(qint64 repeats) {
  // Any answer other than No, including closing the dialog, counts as sending each number once.
  return Dialogs::instance().message(this, CostPreview::repeatsQuestion(repeats), CostPreview::repeatsCaption(),
                                     Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::No;
}

void TaskPane::showNotices(const Notices& notices) {
  ShowNotices(notices, this);
}

void TaskPane::finishTask(bool clearRecords, const Notices& notices, bool clearNumbers) {
  if (clearRecords) records->clear();
  showNotices(notices);
  if (clearNumbers) numbers->clear();
}

bool TaskPane::askCost(const CostPreview& preview) {
  costBox->setPreview(preview);
  return costBox->confirm(preview);
}

// ---------------------------------------------------------------------------------------
// Records page

void TaskPane::btqueryClick() {
  // A list that cannot be read stays empty; nothing is shown.
  records->setQuery(setup_.recordsQuery(ctx_.session.account(), sdate->date(), edate->date()));
}

void TaskPane::DBGrid1CellClick(const QModelIndex& index) {
  // Clicks on rows beyond those the model has loaded are ignored.
  if (!index.isValid() || index.row() >= records->loadedRows()) return;
  recordClicked(index.row());
}

void TaskPane::recordClicked(int row) {
  // Without a log window a click does nothing. Otherwise the window opens with the row's snum and
  // fcount fields.
  if (!logWindow_) return;
  logWindow_->openFor(records->value(row, QStringLiteral("snum")).toString(),
                      records->value(row, QStringLiteral("fcount")).toString());
}

void TaskPane::btexcelClick() {
  const QString path = FileFolders::saveFile(this, FileKind::RecordsSheet, setup_.exportCaption, setup_.exportName,
                                             QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportTable table = setup_.exportTable();
  QStringList fields;
  for (const ExportColumn& c : table.columns) fields << c.field;
  const ExportResult r = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    return records->forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  // The list is cleared whether or not the export succeeded.
  if (setup_.clearAfterExport) records->clear();  // the export closes the list until the next query
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}
