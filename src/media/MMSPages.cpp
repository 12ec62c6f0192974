// The MMS pane's submit and the details under its records (TForm14; the pages are built
// in MMS.cpp and the frame).
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "media/MMS.h"
#include "media/MediaRoad.h"
#include "platform/Dialogs.h"
#include "widgets/WindowContext.h"

// ---------------------------------------------------------------------------------------
// Submit

void TForm14::refuse(const MmsTask::Refusal& refusal) {
  // Shows the refusal under the MMS caption, then focuses the field it names; Focus::None moves
  // focus nowhere.
  Dialogs::instance().message(this, refusal.message, MmsTask::kCaption, Dialogs::Icon::Information);
  if (refusal.focus == MmsTask::Focus::Numbers) mob->setFocus();
  if (refusal.focus == MmsTask::Focus::Title) mmstitle->setFocus();
  if (refusal.focus == MmsTask::Focus::Text) mmstxt->setFocus();
  if (refusal.focus == MmsTask::Focus::Picture) edtmmfile->setFocus();
}

void TForm14::LbSpeedButton3Click() {
  // The submit runs only inside the callback, after the replies were fetched, so its checks read
  // fresh state.
  afterFreshReplies([this] { submitTask(); });
}

void TForm14::submitTask() {
  // A click while a task is being submitted, or while the number box is still busy, does nothing.
  if (submitting() || numbers->busy()) return;
  const Session& s = ctx_.session;
  const MmsTask::Form form{numbers->text(),
                           hm->text().toLongLong(),
                           mmstitle->text(),
                           zf->text().toLongLong(),
                           max_txt->text().toLongLong(),
                           s.money,
                           s.cdj};
  // The form's own checks come before the opt-out list is read, so a refused form never touches
  // the database.
  if (const auto refusal = MmsTask::check(form)) return refuse(*refusal);

  // Numbers on the account's opt-out list are not sent; the cost follows the rest.
  const auto prepare = [&](bool onceEach) {
    return MediaRoad::prepare(Database::conn1(), MediaRoad::Channel::Mms, s.account(), form.numbersText, form.count,
                              s.cdj, s.money, onceEach);
  };
  MediaRoad::Prepared prepared = prepare(true);
  // Repeats are first sent once. Only when there are repeats and the user declines sendEachOnce is
  // the task prepared again with every repeat kept and charged. For example, 5 numbers with 1
  // repeat cost 4 at first and 5 after declining.
  if (prepared.ok() && prepared.repeats > 0 && !sendEachOnce(prepared.repeats)) prepared = prepare(false);
  // The excluded and repeat note is shown even when the task stops just below.
  showSendState(prepared.excludedNote());
  if (!prepared.ok())
    return refuse({prepared.refusal, prepared.stop == MediaRoad::Prepared::Stop::NoNumbers ? MmsTask::Focus::Numbers
                                                                                           : MmsTask::Focus::None});

  MmsTask::Request request;
  request.endpoint = s.service_url;
  request.uid = s.uid.trimmed();
  request.pwd = s.pwd.trimmed();
  request.title = mmstitle->text().trimmed();
  request.content = mmstxt->toPlainText().trimmed();
  // Only the file name, without its directory, goes into the request and the row.
  request.fileName = QFileInfo(edtmmfile->text()).fileName();
  if (kind() == MmsTask::Kind::PictureText) {
    // The path is checked before opening; the size can only be checked once the bytes are read.
    if (const auto refusal = MmsTask::checkPicturePath(edtmmfile->text())) return refuse(*refusal);
    QFile file(edtmmfile->text());
    if (!file.open(QIODevice::ReadOnly)) {
      Dialogs::instance().error(QStringLiteral("无法读取彩信图片“%1”：%2").arg(request.fileName, file.errorString()));
      return;
    }
    request.bytes = file.readAll();
    if (const auto refusal = MmsTask::checkPictureSize(request.bytes.size())) return refuse(*refusal);
  }
  // Declining the cost question sends and stores nothing.
  if (!askCost(prepared.preview)) return;
  MmsTask::TaskRow row;
  row.uid = s.account();
  row.title = request.title;
  row.content = request.content;
  row.fileName = request.fileName;
  // Task::mms fills the request's and the row's numbers and count from prepared, which is why they
  // are not set here.
  const MediaRoad::Task task = MediaRoad::Task::mms(prepared, request, row);
  runRoadTask(task);
}

// ---------------------------------------------------------------------------------------
// Records page

// The numbers and the text of the clicked row, under the grid.
void TForm14::buildRecordDetails() {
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
    // The numbers column gets stretch 1 and the text column stretch 2.
    details->addLayout(column, box == mmo1 ? 1 : 2);
  }
  recordsLayout()->addLayout(details);
}

void TForm14::recordClicked(int row) {
  QString list = records->value(row, QStringLiteral("mobno")).toString();
  // The stored list may hold spaces, carriage returns and commas; after these edits it shows one
  // number per line.
  list.remove(u' ');
  list.remove(u'\r');
  list.replace(u',', u'\n');
  mmo1->setPlainText(list);
  // The column name "coutent" is used as it stands.
  mmo2->setPlainText(records->value(row, QStringLiteral("coutent")).toString());
}
