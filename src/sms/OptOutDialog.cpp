/*
 * Keeps the account's opt-out numbers in step with the list on screen. Each button acts on
 * OptOutList through Database::conn1() for the session's account. Every change ends with
 * refresh(), which rereads the whole list rather than editing rows in place. Import and export get
 * their path from FileFolders and read or write one number per line.
 */
#include "sms/OptOutDialog.h"

#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/NumberList.h"
#include "data/OptOutList.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/WindowContext.h"

TOptOutDialog::TOptOutDialog(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TOptOutDialog"), QStringLiteral("退订名单"), QSize(360, 420), parent), ctx_(ctx) {
  // Application modal, so the main window takes no input while the list is open; openList() shows
  // it without exec().
  setWindowModality(Qt::ApplicationModal);
  auto* hint = new QLabel(QStringLiteral("回复退订的号码，发送时自动排除："), this);
  list = new QListWidget(this);
  list->setObjectName(QStringLiteral("list"));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  number = new QLineEdit(this);
  number->setObjectName(QStringLiteral("number"));
  number->setMaxLength(30);
  number->setPlaceholderText(QStringLiteral("手机号码"));
  btadd = Skin::toolButton(this, QStringLiteral("btadd"), QStringLiteral("添加"));
  btremove = Skin::toolButton(this, QStringLiteral("btremove"), QStringLiteral("删除"));
  btimport = Skin::toolButton(this, QStringLiteral("btimport"), QStringLiteral("导入..."));
  btexport = Skin::toolButton(this, QStringLiteral("btexport"), QStringLiteral("导出..."));
  btclose = Skin::toolButton(this, QStringLiteral("btclose"), QStringLiteral("关闭"));
  total = new QLabel(this);
  total->setObjectName(QStringLiteral("total"));
  connect(btadd, &QPushButton::clicked, this, &TOptOutDialog::btaddClick);
  // Pressing Enter in the number box adds the number, just as the button does.
  connect(number, &QLineEdit::returnPressed, this, &TOptOutDialog::btaddClick);
  connect(btremove, &QPushButton::clicked, this, &TOptOutDialog::btremoveClick);
  connect(btimport, &QPushButton::clicked, this, &TOptOutDialog::btimportClick);
  connect(btexport, &QPushButton::clicked, this, &TOptOutDialog::btexportClick);
  connect(btclose, &QPushButton::clicked, this, &QDialog::close);

  auto* entry = new QHBoxLayout;
  entry->addWidget(number, 1);
  entry->addWidget(btadd);
  entry->addWidget(btremove);
  auto* files = new QHBoxLayout;
  files->addWidget(total);
  files->addStretch(1);
  files->addWidget(btimport);
  files->addWidget(btexport);
  files->addWidget(btclose);
  auto* col = new QVBoxLayout(this);
  // The top margin leaves the skin's heading clear.
  col->setContentsMargins(10, SkinPane::kHeadingHeight + 6, 10, 10);
  col->addWidget(hint);
  col->addWidget(list, 1);
  col->addLayout(entry);
  col->addLayout(files);
}

void TOptOutDialog::openList() {
  refresh();
  show();
  raise();
  activateWindow();
}

void TOptOutDialog::refresh() {
  list->clear();
  const QStringList numbers = OptOutList::numbers(Database::conn1(), ctx_.session.account());
  list->addItems(numbers);
  total->setText(QStringLiteral("共 %1 个号码").arg(numbers.size()));
}

void TOptOutDialog::btaddClick() {
  // A number that normalises to nothing is ignored without a message, and the box keeps its text.
  if (OptOutList::normalized(number->text()).isEmpty()) return;
  QString error;
  // A negative count means the add failed and `error` holds the reason; the typed number stays in
  // the box so it can be corrected.
  if (OptOutList::add(Database::conn1(), ctx_.session.account(), {number->text()}, &error) < 0) {
    Dialogs::instance().error(error);
    return;
  }
  number->clear();
  refresh();
}

void TOptOutDialog::btremoveClick() {
  QStringList chosen;
  // Several rows can be chosen, since the list allows extended selection.
  for (const QListWidgetItem* item : list->selectedItems()) chosen << item->text();
  if (chosen.isEmpty()) {
    Dialogs::instance().message(this, QStringLiteral("请选择号码！"), QStringLiteral("提示"), Dialogs::Icon::Warning);
    return;
  }
  // A number taken off the list receives the account's messages again.
  if (!Dialogs::instance().confirmDelete(this, chosen.size(), QStringLiteral("个"), QStringLiteral("退订号码"),
                                         QStringLiteral("删除后这些号码会再收到发送的短信。")))
    return;
  QString error;
  // The list is reread even after a failed removal, so it shows what the database now holds.
  if (!OptOutList::remove(Database::conn1(), ctx_.session.account(), chosen, &error)) Dialogs::instance().error(error);
  refresh();
}

void TOptOutDialog::btimportClick() {
  const QString path = FileFolders::openFile(this, FileKind::OptOutText, QStringLiteral("导入退订号码"),
                                             QStringLiteral("*.txt (*.txt)"));
  if (path.isEmpty()) return;
  const NumberList::FileLines file = NumberList::readLinesFile(path);
  // An unreadable file stops here, before anything is added.
  if (!file.ok) {
    Dialogs::instance().error(file.error);
    return;
  }
  QString error;
  const int added = OptOutList::add(Database::conn1(), ctx_.session.account(), file.lines, &error);
  // The list is refreshed before the report, so the count label is already current behind the
  // message box, which then shows the number add() returned.
  refresh();
  if (added < 0)
    Dialogs::instance().error(error);
  else
    Dialogs::instance().plain(QStringLiteral("已导入 %1 个号码。").arg(added));
}

void TOptOutDialog::btexportClick() {
  const QString path =
      FileFolders::saveFile(this, FileKind::OptOutText, QStringLiteral("导出退订号码"), QStringLiteral("退订名单"),
                            QStringLiteral("*.txt (*.txt)"), QStringLiteral("txt"));
  if (path.isEmpty()) return;
  const QStringList numbers = OptOutList::numbers(Database::conn1(), ctx_.session.account());
  QSaveFile file(path);
  QByteArray bytes;
  // One number per line, with CRLF endings, in UTF-8, in the order numbers() returns them.
  for (const QString& n : numbers) bytes += n.toUtf8() + "\r\n";
  // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
  // open, a short write or a failed commit leaves an existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    Dialogs::instance().error(QStringLiteral("无法写入文件：") + path);
    return;
  }
  Dialogs::instance().done(QStringLiteral("成功导出至：") + path);
}
