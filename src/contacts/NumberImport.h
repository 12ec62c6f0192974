#pragma once
// What the number import dialog does with the rows of a sheet, by mode:
//   "form4" (and any other text) – the address book: columns 1 to 4 from row 2 become
//     contacts of the account in the chosen group, until the first row whose number is
//     empty; no row at all fails the import (its finishing step has nothing to save);
//   "form3" – the SMS pane: column 1 from row 2 to the end of the used range, values of
//     more than 9 characters become recipients, shorter ones are skipped;
//   "form12" – the voice pane: every non-empty value of column 1 becomes a called number.
// Reading is ReadSheetColumn (workbooks, and .csv/.txt text sheets). Every import also
// counts what it took, skipped and found twice, for the message the dialog shows. A text
// sheet past one of the reader's limits (TextLimits) brings in nothing at all: no number,
// no contact, an empty tally, and the message names the file and the limit.
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "data/SheetImport.h"
#include "data/SheetReader.h"

class Database;
class TeamTree;

enum class ImportMode { AddressBook, Sms, Voice };

ImportMode ImportModeOf(const QString& actionpg);

struct ImportTally {
  qint64 taken = 0;       // rows imported
  qint64 skipped = 0;     // rows left out as not a number (too short, empty)
  qint64 duplicates = 0;  // taken numbers already there or earlier in the sheet (still taken)

  // "导入 3 条，跳过 1 条（不是号码），其中重复 0 条。"
  QString summary() const;
};

struct ImportOutcome {
  SheetImportResult result;
  ImportTally tally;
  QStringList numbers;  // number modes: the numbers to append, in sheet order
  // The message to show: the result's message, with the tally after a success.
  QString message() const;
};

// Number modes ("form3", "form12"): `existing` are the numbers already in the target list.
ImportOutcome ImportNumbers(const QString& path, ImportMode mode, const QSet<QString>& existing);

// Address-book mode: each row a contact of `account` in group `tid`, values cut to 255
// characters. Contacts stored before a failure stay stored (but for a limit, above).
ImportOutcome ImportContacts(Database& db, const QString& path, const QString& account, int tid);

// --- The import with the user's choices (ImportView) -----------------------------------

// The address-book columns of a sheet (0-based; -1: none).
struct ContactColumns {
  int name = -1;
  int other = -1;
  int memo = -1;
};

// The numbers of the account's address book, for the repeated-number rule.
QSet<QString> ContactNumbers(Database& db, const QString& account);

// The rows the plan takes become contacts of `account` in group `tid`, in one transaction:
// a cancelled walk, a read error or a row that cannot be stored leaves the address book as
// it was. `existing` are the numbers already there (ContactNumbers).
SheetAnalysis ImportContactRows(Database& db, const ImportPlan& plan, const ContactColumns& columns,
                                const QString& account, int tid, const QSet<QString>& existing,
                                const std::function<void(qint64)>& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

// Team mode: the rows the plan takes become contacts of the team's group `group` (0: the
// root), by the same walk and rules, sent to the team store once the whole walk ended well
// and added there in one transaction: all of them or none. `existing` are the team's numbers
// as the dialog read them; when it could not (`readNumbers`), they are read from the server
// first, for the repeated-number rule. A server that cannot be reached, or that drops on
// the way, fails the import with TeamLink::unreachableText in `error`, nothing written; so
// does a row the server refuses. 取消 counts while the sheet is read; once the rows have gone
// to the server the import runs to its end.
SheetAnalysis ImportTeamContactRows(const TeamTree& team, const ImportPlan& plan, const ContactColumns& columns,
                                    qint64 group, const QSet<QString>& existing, bool readNumbers,
                                    const std::function<void(qint64)>& progress = {},
                                    const std::atomic<bool>* cancel = nullptr);

// The numbers the plan takes, in sheet order, into `numbers` (left empty unless the walk
// ended well).
SheetAnalysis CollectNumbers(const ImportPlan& plan, const QSet<QString>& existing, QStringList* numbers,
                             const std::function<void(qint64)>& progress = {},
                             const std::atomic<bool>* cancel = nullptr);

// "数据导入成功!\n已导入 4,980 行；23 行号码无效，12 行重复（未导入）"
QString ImportDoneText(const SheetAnalysis& a);
