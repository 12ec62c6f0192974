#pragma once
// The opt-out list: numbers whose owners asked to receive nothing more, kept per account
// in table `optout`. A reply whose whole text is an unsubscribe word puts its sender here;
// every sender (SMS, voice, MMS, fax) takes the listed numbers out of a task before it is
// submitted. Numbers are stored without blanks; every statement binds its values.
//
// In team mode (a TeamLink serves the file for the account) the senders also leave out the
// team's list, as the last local copy of it holds it, and a number added or taken off here
// is queued for the team database in the same commit.
#include <QString>
#include <QStringList>

class Database;

namespace OptOutList {

// The unsubscribe words when lumex.ini names none.
QStringList defaultWords();
// Words from a setting: items separated by "," (blanks ignored); empty items dropped.
QStringList wordsFromSetting(const QString& setting);
// Whether `text` is one of `words` once blanks are removed from both, ignoring case.
bool isUnsubscribe(const QString& text, const QStringList& words);

// A number as the list keeps it: every blank, tab and line break removed.
QString normalized(QStringView number);

// Adds `numbers` (normalized; empty ones skipped) for `account`; a number already listed
// stays once. The count of numbers newly listed, or -1 when a statement failed.
int add(Database& db, const QString& account, const QStringList& numbers, QString* error = nullptr);
// Takes `numbers` off the account's list; false when a statement failed.
bool remove(Database& db, const QString& account, const QStringList& numbers, QString* error = nullptr);
// The account's numbers, ascending (this desk's list only).
QStringList numbers(Database& db, const QString& account, bool* ok = nullptr);
// What a send leaves out: the account's numbers and, in team mode, those of the local copy
// of the team's list; ascending, each once.
QStringList sendList(Database& db, const QString& account, bool* ok = nullptr);

// Removes every entry of `entries` that is on the send list (compared normalized)
// and returns how many were removed; entries keep their order. -1 and `entries`
// unchanged when the list cannot be read.
int removeListed(Database& db, const QString& account, QStringList* entries);
int removeListed(Database& db, const QString& account, QList<QStringView>* entries);

// Keeps for the statistics that a task of `kind` ("sms", "mms", "voice", "fax") lost
// `count` numbers to the list. A row that cannot be written costs the task nothing.
void noteSkipped(Database& db, const QString& account, const QString& kind, qint64 count);

}  // namespace OptOutList
