// The fax pane's submit and number file (Tf_fax; the pages are built in fax.cpp and the frame).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "account/Session.h"
#include "data/Database.h"
#include "media/MediaRoad.h"
#include "media/fax.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/WindowContext.h"

namespace {

// Filter for the add-file dialog. Its last entry, all files, lets formats outside the listed ones
// be chosen.
const QString kDocumentFilter = QStringLiteral(
    "Word文档 (*.doc);;Excel表格 (*.xls);;PowerPoint演示稿 (*.ppt);;PDF文档 (*.pdf);;TIFF (*.tif);;所有文件 (*.*)");
const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

}  // namespace

// On cancel the path is empty and both boxes keep their text. Otherwise the full path goes to
// select_faxfile, which the submit reads, and the bare name goes to filename.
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
  // Shows the refusal, then focuses the box it names. Focus::None moves focus nowhere.
  Dialogs::instance().message(this, refusal.message, FaxTask::kCaption, Dialogs::Icon::Information);
  if (refusal.focus == FaxTask::Focus::Numbers) faxno->setFocus();
  if (refusal.focus == FaxTask::Focus::File) select_faxfile->setFocus();
}

void Tf_fax::LbSpeedButton3Click() {
  // afterFreshReplies runs submitTask only after the replies have been fetched.
  afterFreshReplies([this] { submitTask(); });
}

void Tf_fax::submitTask() {
  // A click while a submit is already running, or while the number list is busy, is ignored, so no
  // second task starts.
  if (submitting() || numbers->busy()) return;
  const Session& s = ctx_.session;
  // check receives the numbers, the count, the estimate, the balance and the file path. Any
  // refusal stops the submit before MediaRoad is asked.
  if (const auto refusal = FaxTask::check(
          {faxno->toPlainText(), hm->text().toLongLong(), Edit4->text(), s.money, select_faxfile->text()}))
    return refuse(*refusal);

  // Lines whose number is on the account's opt-out list are not sent; the cost follows the rest.
  const auto prepare = [&](bool onceEach) {
    return MediaRoad::prepare(Database::conn1(), MediaRoad::Channel::Fax, s.account(), numbers->text(),
                              hm->text().toLongLong(), s.fdj, s.money, onceEach);
  };
  MediaRoad::Prepared prepared = prepare(true);
  // The first pass uses onceEach true. If it finds repeated numbers and the user declines sending
  // each only once, the list is prepared again with onceEach false.
  if (prepared.ok() && prepared.repeats > 0 && !sendEachOnce(prepared.repeats)) prepared = prepare(false);
  // The note on excluded numbers is shown even when the prepare refuses.
  showSendState(prepared.excludedNote());
  // Only the NoNumbers stop focuses the number box; every other stop focuses nothing.
  if (!prepared.ok())
    return refuse({prepared.refusal, prepared.stop == MediaRoad::Prepared::Stop::NoNumbers ? FaxTask::Focus::Numbers
                                                                                           : FaxTask::Focus::None});
  // The user is asked about the previewed cost; declining ends the submit with no task.
  if (!askCost(prepared.preview)) return;

  Dialogs::instance().plain(FaxTask::kConfirm);
  // The document is read whole into memory. If it cannot be opened, the error names the file and
  // the reason, and no task is started.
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
  request.men = men->text();
  request.title = subjects->text();
  request.bytes = file.readAll();
  request.fileName = filename->text();
  FaxTask::TaskRow row;
  row.uid = s.account();
  row.linkman = men->text();
  row.subject = subjects->text();
  row.faxfile = filename->text();
  // The task combines the prepared numbers with the request and the local row; runRoadTask takes
  // it from there.
  const MediaRoad::Task task = MediaRoad::Task::fax(prepared, request, row);
  runRoadTask(task);
}

// ---------------------------------------------------------------------------------------
// Number file

void Tf_fax::exportNumbers() {
  // The proposed name comes from Clock, so tests can fix it. It starts in the folder last
  // remembered for number files.
  const QString proposed = FaxTask::numberFileName(Clock::instance().now());
  const QString start = QDir(FileFolders::folder(FileKind::NumberText)).filePath(proposed);
  const QString path =
      Dialogs::instance().saveFileName(this, QStringLiteral("导出号码"), start, kTextFilter, QStringLiteral("TXT"));
  if (path.isEmpty()) return;
  // The folder is remembered before writing, so it is kept even if the write fails.
  FileFolders::remember(FileKind::NumberText, path);
  QSaveFile out(path);
  QByteArray text;
  // Every line gets a CRLF ending, so "a\nb" is written as "a\r\nb\r\n".
  for (const QString& line : faxno->toPlainText().split(u'\n')) text += line.toUtf8() + "\r\n";
  // QSaveFile writes to a temporary file and replaces the target only on commit. Any failure
  // leaves an existing file untouched.
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    Dialogs::instance().error(QStringLiteral("无法写入号码文件“%1”：%2").arg(path, out.errorString()));
    return;
  }
  Dialogs::instance().done(QStringLiteral("已成功保存至：") + path);
}
