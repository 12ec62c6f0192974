// The fax pane's submit, records page and number file (Tf_fax; the pages are built in fax.cpp).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSaveFile>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "media/MediaTask.h"
#include "media/fax.h"
#include "media/faxlog.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/NumberListWidget.h"
#include "widgets/RecordsPage.h"
#include "widgets/WindowContext.h"

namespace {

const QString kDocumentFilter = QStringLiteral(
    "Word文档 (*.doc);;Excel表格 (*.xls);;PowerPoint演示稿 (*.ppt);;PDF文档 (*.pdf);;TIFF (*.tif);;所有文件 (*.*)");
const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

}  // namespace

void Tf_fax::btaddfileClick() {
  const QString path =
      Dialogs::instance().openFileName(this, QStringLiteral("添加传真文件"), QString(), kDocumentFilter);
  if (path.isEmpty()) return;
  select_faxfile->setText(path);
  filename->setText(QFileInfo(path).fileName());
}

// ---------------------------------------------------------------------------------------
// Submit

void Tf_fax::refuse(const FaxTask::Refusal& refusal) {
  Dialogs::instance().message(this, refusal.message, FaxTask::kCaption, Dialogs::Icon::Information);
  if (refusal.focus == FaxTask::Focus::Numbers) faxno->setFocus();
  if (refusal.focus == FaxTask::Focus::File) select_faxfile->setFocus();
}

void Tf_fax::LbSpeedButton3Click() {
  if (submitting_ || numbers->busy()) return;
  Session& s = ctx_.session;
  if (const auto refusal = FaxTask::check(
          {faxno->toPlainText(), hm->text().toLongLong(), Edit4->text(), s.money, select_faxfile->text()}))
    return refuse(*refusal);

  // Lines whose number is on the account's opt-out list are not sent; the cost follows the rest.
  QStringList lines = faxno->toPlainText().trimmed().split(u'\n');
  const int excluded = MediaTask::dropOptedOut(Database::conn1(), s.account(), &lines);
  const qint64 count = hm->text().toLongLong() - qMax(0, excluded);
  sendState->setText(excluded > 0 ? QStringLiteral("已排除退订号码 %1 个。").arg(excluded) : QString());
  if (count < 1) return refuse({QStringLiteral("接收传真号码为空。"), FaxTask::Focus::Numbers});
  const QString cost = excluded > 0 ? FaxTask::estimate(s.fdj, count) : Edit4->text();
  // The figures of the task as it will be charged, opted-out numbers left out.
  const CostPreview preview = CostPreview::ofNumbers(count, s.fdj, s.money);
  costBox->setPreview(preview);
  if (!costBox->confirm(preview)) return;

  Dialogs::instance().plain(FaxTask::kConfirm);
  QFile file(select_faxfile->text());
  if (!file.open(QIODevice::ReadOnly)) {
    Dialogs::instance().error(QStringLiteral("无法读取传真文件“%1”：%2")
                                  .arg(QFileInfo(select_faxfile->text()).fileName(), file.errorString()));
    return;
  }
  FaxTask::Request request;
  request.endpoint = s.service_url.trimmed();
  request.uid = s.uid;
  request.pwd = s.pwd.trimmed();
  request.faxno = MediaTask::numberList(lines.join(u'\n'));
  request.men = men->text();
  request.title = subjects->text();
  request.bytes = file.readAll();
  request.fileName = filename->text();
  const FaxTask::TaskRow row{s.account(), QString(),        count,           request.faxno,
                             men->text(), subjects->text(), filename->text()};
  submitting_ = true;
  RunInBackground(
      this, BusySign{{LbSpeedButton3, numbers}, sendState, QStringLiteral("正在发送传真…")},
      [request] { return FaxTask::send(request); },
      [this, row, cost](const FaxTask::Reply& reply) {
        submitting_ = false;
        applyReply(reply, row, cost);
      });
}

void Tf_fax::applyReply(const FaxTask::Reply& reply, FaxTask::TaskRow row, const QString& cost) {
  const auto box = [this](const QString& text) {
    Dialogs::instance().message(this, text, FaxTask::kCaption, Dialogs::Icon::Information);
  };
  if (!reply.called) return box(FaxTask::kUnknownError);
  const FaxTask::Verdict verdict = FaxTask::judge(reply.text);
  if (!verdict.accepted) {
    if (!verdict.message.isEmpty()) box(verdict.message);
    return;
  }
  row.snum = reply.text.trimmed();
  records->clear();  // the grid stays empty until the next query
  if (!FaxTask::insertTask(Database::conn1(), row).ok) return box(FaxTask::kUnknownError);
  numbers->clear();
  Session& s = ctx_.session;
  if (const std::optional<QString> money = MediaTask::deducted(s.money, cost)) {
    s.money = *money;
    s.notifyChanged();
  }
  box(verdict.message);
}

// ---------------------------------------------------------------------------------------
// Number file

void Tf_fax::exportNumbers() {
  const QString proposed = FaxTask::numberFileName(Clock::instance().now());
  const QString start = QDir(FileFolders::folder(FileKind::NumberText)).filePath(proposed);
  const QString path =
      Dialogs::instance().saveFileName(this, QStringLiteral("导出号码"), start, kTextFilter, QStringLiteral("TXT"));
  if (path.isEmpty()) return;
  FileFolders::remember(FileKind::NumberText, path);
  QSaveFile out(path);
  QByteArray text;
  for (const QString& line : faxno->toPlainText().split(u'\n')) text += line.toUtf8() + "\r\n";
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    Dialogs::instance().error(QStringLiteral("无法写入号码文件“%1”：%2").arg(path, out.errorString()));
    return;
  }
  Dialogs::instance().plain(QStringLiteral("已成功保存至：") + path);
}

// ---------------------------------------------------------------------------------------
// Records page

QWidget* Tf_fax::buildRecordsPage() {
  records = new QueryModel(Database::conn1(), FaxTask::recordColumns(), this);
  const RecordsPage p = BuildRecordsPage(this, records, FaxTask::recordColumns(), QStringLiteral("导出记录 *.xls"),
                                         QStringLiteral("点击下面查看详细清单"));
  tt2 = p.page;
  sdate = p.sdate;
  edate = p.edate;
  btquery = p.btquery;
  btexcel = p.btexcel;
  DBGrid1 = p.grid;
  connect(btquery, &QPushButton::clicked, this, &Tf_fax::btqueryClick);
  connect(btexcel, &QPushButton::clicked, this, &Tf_fax::btexcelClick);
  connect(DBGrid1, &QTableView::clicked, this, &Tf_fax::DBGrid1CellClick);
  return tt2;
}

void Tf_fax::btqueryClick() {
  // A list that cannot be read stays empty; nothing is shown.
  records->setQuery(FaxTask::records(ctx_.session.account(), sdate->date(), edate->date()));
}

void Tf_fax::DBGrid1CellClick(const QModelIndex& index) {
  if (records->rowCount() == 0 || !index.isValid() || !logWindow_) return;
  logWindow_->openFor(records->value(index.row(), QStringLiteral("snum")).toString(),
                      records->value(index.row(), QStringLiteral("fcount")).toString());
}

void Tf_fax::btexcelClick() {
  const QString path =
      FileFolders::saveFile(this, FileKind::RecordsSheet, QStringLiteral("导出记录 *.xls"), QStringLiteral("传真记录"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportTable table = ExportTables::faxTasks();
  QStringList fields;
  for (const ExportColumn& c : table.columns) fields << c.field;
  const ExportResult r = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    return records->forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
}
