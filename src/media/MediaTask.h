#pragma once
// Pieces the MMS and fax submits share: the number list as both send it, the taking
// out of opted-out numbers, the text of a deducted balance and the date range of the
// records pages.
// Partners: MmsTask, FaxTask; tests/unit/tst_mmsfax_rules.cpp.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

namespace MediaTask {

// The number box as a list: the text trimmed, then each line feed a ",", blanks and
// carriage returns removed (a final line break leaves no trailing ",").
QString numberList(const QString& numbersText);

// The box's lines without those whose number (the part before a ",", which may carry an
// extension) is on the account's opt-out list. Returns how many lines were taken out;
// -1 and `lines` unchanged when the list cannot be read.
int dropOptedOut(Database& db, const QString& account, QStringList* lines);

// `money` less `cost`, as the account box shows it; nothing when either is not a number.
std::optional<QString> deducted(const QString& money, const QString& cost);
// Whether `balance` is below `cost` (both numbers; false when either is not).
bool below(const QString& balance, const QString& cost);

// The bounds of a records query over `intime` for the days `from` to `to`.
QVariantList dayRange(const QString& account, const QDate& from, const QDate& to);

}  // namespace MediaTask
