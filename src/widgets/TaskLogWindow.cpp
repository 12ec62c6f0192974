/*
 * Shows one task's records in a fixed-size dialog: a head row with the task number, the submitted
 * count and the done count, the grid, and buttons to refresh, export and close. openFor fills the
 * head and shows the window, and each non-spontaneous show runs FormShow, which loads the list and
 * starts the polling timer; each non-spontaneous hide stops it. Timer ticks and the refresh button
 * both go through RefreshTaskLog, which runs the source's fetch in the background and hands each
 * reply to the source to store. fetching_ and fetchDue_ keep at most one fetch running and at most
 * one more waiting.
 */
#include "widgets/TaskLogWindow.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

#include "data/Database.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Grid.h"

namespace {

// A read-only box that Tab skips, since it only takes focus by a click, at a fixed width.
QLineEdit* readOnlyBox(QWidget* parent, const QString& name, const QString& text, int width) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setFocusPolicy(Qt::ClickFocus);
  box->setFixedWidth(width);
  return box;
}

}  // namespace

// source_ is declared before kind_, so it has already been moved in when kind_ binds to its
// kind(). Swapping the two members would read an empty pointer.
TaskLogWindow::TaskLogWindow(std::unique_ptr<TaskLogSource> source, const QString& name, const QString& caption,
                             QWidget* parent)
    : SkinDialog(name, caption, QSize(660, 440), parent), source_(std::move(source)), kind_(source_->kind()) {
  setStyleSheet(Skin::paneStyle());
  setFixedSize(660, 440);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  snum_s = readOnlyBox(this, QStringLiteral("snum_s"), QString(), 150);
  snum_s->setFrame(false);
  snum_s->setFont(Skin::font(14, true));
  snum_s->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); background: transparent;"));
  allhm = readOnlyBox(this, QStringLiteral("allhm"), QStringLiteral("0"), 70);
  hm = readOnlyBox(this, QStringLiteral("hm"), QStringLiteral("0"), 70);
  // The label frames both counts: "共提交" before the total, "已完成" before the done count.
  Label1 = new QLabel(QStringLiteral("共提交                       已完成 "), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->hide();
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("任务编号："), this));
  head->addWidget(snum_s);
  head->addStretch(1);
  head->addWidget(new QLabel(QStringLiteral("共提交"), this));
  head->addWidget(allhm);
  head->addSpacing(12);
  head->addWidget(new QLabel(QStringLiteral("已完成"), this));
  head->addWidget(hm);

  model_ = new QueryModel(Database::conn1(), kind_.columns, this);
  DBGrid1 = NewRecordsGrid(this, QStringLiteral("DBGrid1"), model_);
  // Each column is widthChars digit widths plus 12 px. For example, 10 chars at a 7 px digit gives
  // 82 px.
  const int unit = DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  for (int i = 0; i < kind_.columns.size(); ++i) DBGrid1->setColumnWidth(i, kind_.columns[i].widthChars * unit + 12);

  addmob = Skin::toolButton(this, QStringLiteral("addmob"), QStringLiteral("刷新"));
  LbSpeedButton2 = Skin::toolButton(this, QStringLiteral("LbSpeedButton2"), QStringLiteral("导出记录.xls"));
  btsch = Skin::toolButton(this, QStringLiteral("btsch"), QStringLiteral("关 闭 窗 口"));
  for (QPushButton* b : {addmob, LbSpeedButton2, btsch}) b->setMinimumWidth(96);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addmob);
  buttons->addWidget(LbSpeedButton2);
  buttons->addStretch(1);
  buttons->addWidget(btsch);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, SkinPane::kHeadingHeight + 6, 10, 10);
  outer->setSpacing(6);
  outer->addLayout(head);
  outer->addWidget(DBGrid1, 1);
  outer->addLayout(buttons);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kIntervalMs);
  connect(Timer1, &QTimer::timeout, this, &TaskLogWindow::RefreshTaskLog);
  connect(addmob, &QPushButton::clicked, this, &TaskLogWindow::RefreshTaskLog);
  connect(LbSpeedButton2, &QPushButton::clicked, this, &TaskLogWindow::LbSpeedButton2Click);
  // Closing hides the window, and hideEvent stops the timer.
  connect(btsch, &QPushButton::clicked, this, &QDialog::close);
}

void TaskLogWindow::openFor(const QString& snum, const QString& count) {
  snum_s->setText(snum);
  allhm->setText(count);
  setWindowModality(Qt::ApplicationModal);
  // Hiding first makes the following show a fresh, non-spontaneous one, so FormShow reloads for
  // the new task and restarts the timer.
  if (isVisible()) hide();  // each opening reads the task anew
  show();
  raise();
  activateWindow();
}

void TaskLogWindow::showEvent(QShowEvent* event) {
  SkinDialog::showEvent(event);
  // Shows sent by the window system, such as a restore, neither reload nor restart the timer.
  if (!event->spontaneous()) FormShow();
}

void TaskLogWindow::hideEvent(QHideEvent* event) {
  // Closing the window, by its button, the close box or Esc, ends the polling.
  if (!event->spontaneous()) Timer1->stop();
  SkinDialog::hideEvent(event);
}

void TaskLogWindow::FormShow() {
  Database::conn1().open();
  reloadList();
  Timer1->start();
}

void TaskLogWindow::reloadList() {
  // A list that cannot be read stays empty; nothing is shown.
  model_->setQuery(TaskLog::list(kind_, snum_s->text().trimmed()));
  // The done count is the number of rows the list query reports.
  hm->setText(QString::number(model_->totalRows()));
}

void TaskLogWindow::RefreshTaskLog() {
  // Refreshes never overlap: one that falls due meanwhile runs when the current one ends.
  if (fetching_) {
    fetchDue_ = true;
    return;
  }
  // snum is captured here, so the reply is stored under the task it was fetched for even if the
  // head changes meanwhile.
  fetching_ = true;
  const QString snum = snum_s->text().trimmed();
  RunInBackground(this, BusySign{{addmob}, nullptr, QString()}, source_->fetch(snum),
                  [this, snum](const QString& reply) {
                    fetching_ = false;
                    // The service hands out each record once: it is stored even when the window has
                    // been closed meanwhile.
                    const bool reload = source_->store(snum, reply);
                    // The grid is reloaded only when the store asks for it, the window is still
                    // open and it still shows the same task.
                    if (reload && isVisible() && snum_s->text().trimmed() == snum) {
                      Database::conn1().open();
                      reloadList();
                    }
                    // std::exchange clears the flag and returns its old value. A waiting fetch
                    // runs only while the timer still runs, so one that was queued before the
                    // window closed is dropped.
                    if (std::exchange(fetchDue_, false) && Timer1->isActive()) RefreshTaskLog();
                  });
}

void TaskLogWindow::LbSpeedButton2Click() {
  const QString path = FileFolders::saveFile(this, FileKind::RecordsSheet, LbSpeedButton2->text(),
                                             QStringLiteral("任务记录_") + snum_s->text().trimmed(),
                                             QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  // An empty path means the save dialog was cancelled.
  if (path.isEmpty()) return;
  QStringList fields;
  // The sheet's fields follow the order of the export table's columns.
  for (const ExportColumn& c : kind_.exportTable.columns) fields << c.field;
  const QString snum = snum_s->text().trimmed();
  const ExportResult r = ExportRecordsToSheet(path, kind_.exportTable, [&](SheetRowWriter& out) {
    // The export reads the list into a model of its own, leaving the grid's model untouched. It
    // returns false when the query cannot be set.
    QueryModel rows(Database::conn1(), kind_.columns);
    if (!rows.setQuery(TaskLog::list(kind_, snum))) return false;
    return rows.forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}
