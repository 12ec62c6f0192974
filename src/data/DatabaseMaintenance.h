#pragma once
// Care of the local database file: compaction into "tmpDB.mdb" (when worthwhile, as the program ends),
// pick-up of a restored "db.bak", creation of a missing database, the backup
// copy of the maintenance pane, and DeleteTree for the updater's folders.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DbMaintenance {

// Compacts the encrypted database `path` in place: the data is exported into
// "tmpDB.mdb" beside it with the same password, the copy is synced to disk
// and then renamed over the original in one step. Any failure (missing file,
// wrong password, a leftover "tmpDB.mdb") leaves `path` untouched and returns
// false. `beforeReplace`, when set, runs after the copy is complete and
// before the rename (tests use it to interrupt the procedure).
bool CampactAccessDB(const QString& path, const QByteArray& password, const std::function<void()>& beforeReplace = {});

// The free pages of the database at `path` and all its pages (SQLite's freelist_count
// and page_count); nothing when it does not open with `password`.
struct FreeSpace {
  qint64 freePages = 0;
  qint64 pages = 0;
};
std::optional<FreeSpace> freeSpace(const QString& path, const QByteArray& password);

// Whether compacting `path` would give back much: a quarter of its pages or more are free.
// Below that, rewriting and re-encrypting the whole file costs more than it gains.
bool compactionWorthwhile(const QString& path, const QByteArray& password);
// CampactAccessDB when compactionWorthwhile; false when it did not compact.
bool compactIfWorthwhile(const QString& path, const QByteArray& password);
// What the program does when its windows have closed: the shared connection is closed and
// "db.db" compacted when worthwhile (never while a write-ahead log is beside it). The start
// stays as quick with a long history as with none; a long compaction happens when the
// user has left. True when it compacted.
bool compactAtExit();

// Creates a new database file with every table. False when it exists or
// cannot be created; `error` then holds the reason (for a folder that takes no new
// file, the system's own words).
bool createDatabase(const QString& path, const QByteArray& password, QString* error = nullptr);

// Whether the database at `path` can be used: it opens with `password`, passes
// an integrity check (below) and holds every table of the schema (a table added later, "IF NOT EXISTS", is made
// when the connection opens). False with the reason (Chinese, for the user) in `why`.
// `EveryPage` runs SQLite's quick check over every page; `Structure` (the start's check,
// as quick for a long history as for none) proves the key, the tables and that the file
// holds every page its first page counts (a file cut short fails), and reads every page
// only when a write-ahead log lies beside the file.
enum class CheckDepth { EveryPage, Structure };
bool checkDatabase(const QString& path, const QByteArray& password, QString* why = nullptr,
                   CheckDepth depth = CheckDepth::EveryPage);

// What the login window does while it is created: rename a waiting "db.bak"
// to "db.db" when there is no "db.db", check "db.db", create it
// when there is none (or it is an empty file), and point the shared
// connection at it. A database that fails the check is never used: it is
// moved aside under a name with the time ("db.db.damaged-yyyyMMdd-HHmmss"),
// and a whole "db.bak" is copied in its place, or else a new database is
// created. Returns what the user must be told (Chinese), empty when all went
// the ordinary way.
QString openAtStartup();

// Files only the user can read: openAtStartup() first sets the data folder (when it is
// the per-user one, not the installation directory) to 0700, and db.db with its log and
// copies, db.bak, tmpDB.mdb, lumex.ini and the password key file (with its folder) to
// 0600. New ones are made so.
void tightenDataFiles();

// Copies "db.db" to `target`, replacing an existing file there. The copy
// is taken under the connection's lock so that no statement writes halfway.
bool backupCopy(const QString& target, QString* error = nullptr);

// What a restore of a backup did: refused (with the reason), or done, the former file
// kept under `setAside` and the rows of each table of the schema now in place.
struct RestoreOutcome {
  bool ok = false;
  QString why;                         // Chinese, for the user, when refused
  QString setAside;                    // full path of the former db.db, when done
  QList<QPair<QString, qint64>> rows;  // table name, rows, in schema order
};

// Puts the backup `source` in place of "db.db": the backup must pass checkDatabase
// with the installation's password; the shared connection is closed, the current file
// is renamed "db.db.before-restore-yyyyMMdd-HHmmss", a copy of the backup takes its
// place and the connection opens it. A refused backup, or a step that fails, leaves
// "db.db" as it was. Refused as well while a send task writes through its log.
RestoreOutcome restoreBackup(const QString& source);

// The tables of the schema, in the order the schema makes them.
QStringList schemaTables();

// Removes `dir` with everything below it. A symbolic link is removed as a
// link and never followed. A missing directory is left alone; nothing is
// reported.
void DeleteTree(const QString& dir);

}  // namespace DbMaintenance
