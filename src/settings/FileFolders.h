#pragma once
// Open and save dialogs by kind of file. Each kind starts in the folder last
// used for it (lumex.ini, section [folders]; the home folder before the first
// use), and a save proposes a name that says what the file holds and the day
// it was made, e.g. "发送记录_2026-12-16.xlsx".
#include <QString>

class QWidget;

enum class FileKind {
  NumberList,    // a text file of numbers opened into a number list
  NumberSheet,   // the numbers of a message, exported to a workbook
  NumberText,    // numbers of the sent log, exported to a text file
  SentLogSheet,  // the sent log, exported to a workbook
  ContactSheet,  // the address book, exported to a workbook
  Backup,        // a copy of the local database
  RecordsSheet,  // task records and task logs, exported to a workbook
  RepliesSheet,  // the replies inbox, exported to a workbook
  OptOutText,    // the opt-out list, exported to or imported from a text file
  Certificate,   // the certificates the team database's server is checked against
};

namespace FileFolders {

// The folder the dialogs of `kind` start in.
QString folder(FileKind kind);
// Remembers the folder of `chosenFile` for `kind`.
void remember(FileKind kind, const QString& chosenFile);
// `what`_yyyy-MM-dd.`suffix` (no dot without a suffix), the day from the program's clock.
QString proposedName(const QString& what, const QString& suffix);

// The open dialog of `kind`; the chosen file, or the empty text when cancelled.
QString openFile(QWidget* owner, FileKind kind, const QString& caption, const QString& filter);
// The save dialog of `kind`, proposing `what`_<today>.`suffix`; `suffix` is also added to
// a name typed without one.
QString saveFile(QWidget* owner, FileKind kind, const QString& caption, const QString& what, const QString& filter,
                 const QString& suffix);

}  // namespace FileFolders
