#pragma once
// Start-up care of the local database file: compaction into "tmpDB.mdb",
// pick-up of a restored "db.bak", creation of a missing database, the backup
// copy of the maintenance pane, and DeleteTree for the updater's folders.
#include <QByteArray>
#include <QString>

#include <functional>

namespace DbMaintenance {

// Compacts the encrypted database `path` in place: the data is exported into
// "tmpDB.mdb" beside it with the same password, the copy is synced to disk
// and then renamed over the original in one step. Any failure (missing file,
// wrong password, a leftover "tmpDB.mdb") leaves `path` untouched and returns
// false. `beforeReplace`, when set, runs after the copy is complete and
// before the rename (tests use it to interrupt the procedure).
bool CampactAccessDB(const QString& path, const QByteArray& password, const std::function<void()>& beforeReplace = {});

// Creates a new database file with every table. False when it exists or
// cannot be created.
bool createDatabase(const QString& path, const QByteArray& password, QString* error = nullptr);

// What the login window does while it is created: compact "db.db", rename a
// waiting "db.bak" to "db.db" when there is no "db.db", create "db.db" when
// neither existed, and point the shared connection at it. Reports nothing.
void openAtStartup();

// Copies "db.db" to `target`, replacing an existing file there. The copy
// is taken under the connection's lock so that no statement writes halfway.
bool backupCopy(const QString& target, QString* error = nullptr);

// Removes `dir` with everything below it. A symbolic link is removed as a
// link and never followed. A missing directory is left alone; nothing is
// reported.
void DeleteTree(const QString& dir);

}  // namespace DbMaintenance
