// The MMS pane's submit and records page (TForm14; the pages are built in MMS.cpp).
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "media/MMS.h"
#include "media/MediaTask.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/NumberListWidget.h"
#include "widgets/RecordsPage.h"
#include "widgets/WindowContext.h"

// ---------------------------------------------------------------------------------------
// Submit

void TForm14::refuse(const MmsTask::Refusal& refusal) {
  Dialogs::instance().message(this, refusal.message, MmsTask::kCaption, Dialogs::Icon::Information);
  if (refusal.focus == MmsTask::Focus::Numbers) mob->setFocus();
  if (refusal.focus == MmsTask::Focus::Title) mmstitle->setFocus();
  if (refusal.focus == MmsTask::Focus::Text) mmstxt->setFocus();
  if (refusal.focus == MmsTask::Focus::Picture) edtmmfile->setFocus();
}

void TForm14::LbSpeedButton3Click() {
  if (submitting_ || numbers->busy()) return;
  Session& s = ctx_.session;
  const MmsTask::Form form{mob->toPlainText(),
                           hm->text().toLongLong(),
                           mmstitle->text(),
                           zf->text().toLongLong(),
                           max_txt->text().toLongLong(),
                           s.money,
                           s.cdj};
  if (const auto refusal = MmsTask::check(form)) return refuse(*refusal);

  // Numbers on the account's opt-out list are not sent; the cost follows the rest.
  QStringList lines = mob->toPlainText().trimmed().split(u'\n');
  const int excluded = MediaTask::dropOptedOut(Database::conn1(), s.account(), &lines);
  const qint64 count = form.count - qMax(0, excluded);
  sendState->setText(excluded > 0 ? QStringLiteral("已排除退订号码 %1 个。").arg(excluded) : QString());
  if (count < 1) return refuse({QStringLiteral("接收彩信的手机号码为空。"), MmsTask::Focus::Numbers});

  MmsTask::Request request;
  request.endpoint = s.service_url;
  request.uid = s.uid.trimmed();
  request.pwd = s.pwd.trimmed();
  request.mobno = MediaTask::numberList(lines.join(u'\n'));
  request.title = mmstitle->text().trimmed();
  request.content = mmstxt->toPlainText().trimmed();
  request.fileName = QFileInfo(edtmmfile->text()).fileName();
  if (kind() == MmsTask::Kind::PictureText) {
    if (const auto refusal = MmsTask::checkPicturePath(edtmmfile->text())) return refuse(*refusal);
    QFile file(edtmmfile->text());
    if (!file.open(QIODevice::ReadOnly)) {
      Dialogs::instance().error(QStringLiteral("无法读取彩信图片“%1”：%2").arg(request.fileName, file.errorString()));
      return;
    }
    request.bytes = file.readAll();
    if (const auto refusal = MmsTask::checkPictureSize(request.bytes.size())) return refuse(*refusal);
  }
  const QString cost = *MmsTask::cost(s.cdj, count);
  // The figures of the task as it will be charged, opted-out numbers left out.
  const CostPreview preview = CostPreview::ofNumbers(count, s.cdj, s.money);
  costBox->setPreview(preview);
  if (!costBox->confirm(preview)) return;
  const MmsTask::TaskRow row{s.account(),   QString(),       count,           request.mobno,
                             request.title, request.content, request.fileName};
  submitting_ = true;
  RunInBackground(
      this, BusySign{{LbSpeedButton3, numbers}, sendState, QStringLiteral("正在提交彩信…")},
      [request] { return MmsTask::send(request); },
      [this, row, cost](const MmsTask::Reply& reply) {
        submitting_ = false;
        applyReply(reply, row, cost);
      });
}

void TForm14::applyReply(const MmsTask::Reply& reply, MmsTask::TaskRow row, const QString& cost) {
  if (!reply.called) {
    Dialogs::instance().plain(MmsTask::kLocalError);
    return;
  }
  const MmsTask::Verdict verdict = MmsTask::judge(reply.text);
  if (!verdict.accepted) {
    if (!verdict.message.isEmpty())
      Dialogs::instance().message(this, verdict.message, MmsTask::kCaption, Dialogs::Icon::Information);
    return;
  }
  Session& s = ctx_.session;
  if (const std::optional<QString> money = MediaTask::deducted(s.money, cost)) {
    s.money = *money;
    s.notifyChanged();
  }
  row.snum = reply.text.trimmed();
  records->clear();  // the grid stays empty until the next query
  if (!MmsTask::insertTask(Database::conn1(), row).ok) {
    Dialogs::instance().plain(MmsTask::kLocalError);
    return;
  }
  Dialogs::instance().message(this, verdict.message, MmsTask::kCaption, Dialogs::Icon::Information);
  numbers->clear();
}

// ---------------------------------------------------------------------------------------
// Records page

QWidget* TForm14::buildRecordsPage() {
  records = new QueryModel(Database::conn1(), MmsTask::recordColumns(), this);
  const RecordsPage p = BuildRecordsPage(this, records, MmsTask::recordColumns(), QStringLiteral("导出记录 *.xls"),
                                         QStringLiteral("点击下面查看号码"), MmsTask::kShownColumns, false);
  tt2 = p.page;
  sdate = p.sdate;
  edate = p.edate;
  btquery = p.btquery;
  btexcel = p.btexcel;
  DBGrid1 = p.grid;
  connect(btquery, &QPushButton::clicked, this, &TForm14::btqueryClick);
  connect(btexcel, &QPushButton::clicked, this, &TForm14::btexcelClick);
  connect(DBGrid1, &QTableView::clicked, this, &TForm14::DBGrid1CellClick);

  mmo1 = new QPlainTextEdit(tt2);
  mmo2 = new QPlainTextEdit(tt2);
  mmo1->setObjectName(QStringLiteral("mmo1"));
  mmo2->setObjectName(QStringLiteral("mmo2"));
  auto* details = new QHBoxLayout;
  for (auto [box, caption] :
       {std::pair{mmo1, QStringLiteral("接收号码")}, std::pair{mmo2, QStringLiteral("彩信内容")}}) {
    box->setReadOnly(true);
    box->setFixedHeight(110);
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(caption, tt2));
    column->addWidget(box);
    details->addLayout(column, box == mmo1 ? 1 : 2);
  }
  p.layout->addLayout(details);
  return tt2;
}

void TForm14::btqueryClick() {
  // A list that cannot be read stays empty; nothing is shown.
  records->setQuery(MmsTask::records(ctx_.session.account(), sdate->date(), edate->date()));
}

void TForm14::DBGrid1CellClick(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= records->loadedRows()) return;
  QString list = records->value(index.row(), QStringLiteral("mobno")).toString();
  list.remove(u' ');
  list.remove(u'\r');
  list.replace(u',', u'\n');
  mmo1->setPlainText(list);
  mmo2->setPlainText(records->value(index.row(), QStringLiteral("coutent")).toString());
}

void TForm14::btexcelClick() {
  const QString path =
      FileFolders::saveFile(this, FileKind::RecordsSheet, QStringLiteral("导出记录 *.xls"), QStringLiteral("彩信记录"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportTable table = ExportTables::mmsTasks();
  QStringList fields;
  for (const ExportColumn& c : table.columns) fields << c.field;
  const ExportResult r = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    return records->forEachRow(fields, [&out](const QVariantList& row) { return out.addRow(row); });
  });
  records->clear();  // the export closes the list until the next query
  Dialogs::instance().message(nullptr, r.message, r.caption,
                              r.ok ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
}
