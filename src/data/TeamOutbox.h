#pragma once
// What a desk keeps locally for the team database so that sending never waits for the
// network:
//  - the outbox: a copy of each sent row (SMS rows, voice/MMS/fax task rows) is queued in the
//    local file under the id it will keep on the server, and written there when the server
//    answers; a row the server already has (an answer lost on the way) is not written twice;
//  - the last copy of the team's opt-out list and when it was taken, which the senders use
//    while the server cannot be reached.
#include <QDateTime>
#include <QStringList>

#include "data/TeamStore.h"

class Database;

namespace TeamOutbox {

// Queues a row of `account` (an id is made for a row without one); false when it cannot be
// written locally.
bool add(Database& local, const QString& account, const TeamStore::SmsRow& row, QString* error = nullptr);
bool add(Database& local, const QString& account, const TeamStore::TaskRow& row, QString* error = nullptr);
// Rows of the account still waiting; -1 when the file cannot be read.
int pending(Database& local, const QString& account);
// Writes the waiting rows of the store's account to the server, at most `batch` at a time,
// and removes each batch locally once the server has it. The rows new to the server, or -1
// (what was written before the error is gone from the outbox; the rest waits).
int flush(Database& local, TeamStore& team, int batch = 500, QString* error = nullptr);

// Opt-outs added (or, with `removed`, taken off) at this desk, queued in the order they were
// made; the caller's transaction holds them together with the local change.
bool addOptOutChange(Database& local, const QString& account, const QStringList& numbers, bool removed,
                     QString* error = nullptr);
int pendingOptOutChanges(Database& local, const QString& account);
// Applies the waiting changes of the store's account to the server in their order, in one
// transaction, and removes them locally once the server has them. How many were applied, or -1.
int flushOptOutChanges(Database& local, TeamStore& team, QString* error = nullptr);

}  // namespace TeamOutbox

namespace TeamOptOutCopy {

// Replaces the local copy of the account's team opt-out list with the server's, taken `now`.
bool refresh(Database& local, TeamStore& team, const QDateTime& now, QString* error = nullptr);
// The local copy; `ok` false when it cannot be read.
QStringList numbers(Database& local, const QString& account, bool* ok = nullptr);
// When the copy was taken; invalid when there is none.
QDateTime takenAt(Database& local, const QString& account);
// For the cost line while the server cannot be reached: "退订名单为 3 小时前的副本".
QString ageText(const QDateTime& takenAt, const QDateTime& now);

}  // namespace TeamOptOutCopy
