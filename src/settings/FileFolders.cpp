/*
 * Remembers one start folder per kind of file under [folders] in lumex.ini. openFile and saveFile
 * look up the folder, run the dialog through Dialogs, then store the folder of the chosen file.
 * Each lookup or store builds a fresh Config, so it sees the file as it is right then.
 */
#include "settings/FileFolders.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/Config.h"

namespace {

// Each enum value has its own key; "other" covers a value outside the listed cases.
QString keyOf(FileKind kind) {
  switch (kind) {
    case FileKind::NumberList:
      return QStringLiteral("numberlist");
    case FileKind::NumberSheet:
      return QStringLiteral("numbersheet");
    case FileKind::NumberText:
      return QStringLiteral("numbertext");
    case FileKind::SentLogSheet:
      return QStringLiteral("sentlogsheet");
    case FileKind::ContactSheet:
      return QStringLiteral("contactsheet");
    case FileKind::Backup:
      return QStringLiteral("backup");
    case FileKind::RecordsSheet:
      return QStringLiteral("recordssheet");
    case FileKind::RepliesSheet:
      return QStringLiteral("repliessheet");
    case FileKind::OptOutText:
      return QStringLiteral("optouttext");
    case FileKind::Certificate:
      return QStringLiteral("certificate");
  }
  return QStringLiteral("other");
}

const QString kSection = QStringLiteral("folders");

}  // namespace

namespace FileFolders {

QString folder(FileKind kind) {
  const QString kept = Config().ini().readString(kSection, keyOf(kind));
  // A stored folder that has since been removed or is no longer a directory falls back to the home
  // folder.
  if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
  return QDir::homePath();
}

void remember(FileKind kind, const QString& chosenFile) {
  // A cancelled dialog returns the empty text, which leaves the stored folder unchanged.
  if (chosenFile.isEmpty()) return;
  // Not being able to write the settings file only costs the remembered folder.
  Config().ini().writeString(kSection, keyOf(kind), QFileInfo(chosenFile).absolutePath());
}

QString proposedName(const QString& what, const QString& suffix) {
  // Example: what "backup" with an empty suffix gives "backup_" followed by the date, with no
  // trailing dot.
  const QString name = what + u'_' + Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd"));
  return suffix.isEmpty() ? name : name + u'.' + suffix;
}

QString openFile(QWidget* owner, FileKind kind, const QString& caption, const QString& filter) {
  const QString chosen = Dialogs::instance().openFileName(owner, caption, folder(kind), filter);
  remember(kind, chosen);
  return chosen;
}

QString saveFile(QWidget* owner, FileKind kind, const QString& caption, const QString& what, const QString& filter,
                 const QString& suffix) {
  // The proposed name goes inside the kind's start folder, so the dialog opens there with the name
  // already filled in.
  const QString start = QDir(folder(kind)).filePath(proposedName(what, suffix));
  const QString chosen = Dialogs::instance().saveFileName(owner, caption, start, filter, suffix);
  remember(kind, chosen);
  return chosen;
}

}  // namespace FileFolders
