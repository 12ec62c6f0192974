#pragma once
// The single shared connection `conn1` to the encrypted local database
// "db.db". It opens on demand, reopens after a close, and runs every
// statement under one lock so that the UI thread and the workers never run
// statements at the same time. Values always travel as bound parameters.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <span>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class Database {
 public:
  struct Result {
    bool ok = false;
    QString error;
    QStringList columns;
    QList<QVariantList> rows;
    qint64 lastInsertId = 0;
    int changes = 0;
  };

  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The program's shared connection.
  static Database& conn1();

  // Sets the file and key used by the next open (the "connection string").
  // Closes an open connection first.
  void configure(const QString& path, const QByteArray& key);
  QString path() const;

  // Opens the file when closed. False (with the reason in error()) when the
  // file is missing, not a database, or the key is wrong.
  bool open();
  void close();
  bool isOpen() const;
  QString error() const;

  // Runs one statement with bound parameters (opening on demand) and
  // collects its rows.
  Result exec(const QString& sql, const QVariantList& params = {});

  // Runs a statement and hands its rows one at a time to `row`, without
  // collecting them; `row` returns false to stop early. The lock is held
  // throughout.
  Result forEachRow(const QString& sql, const QVariantList& params,
                    const std::function<bool(const QVariantList& row)>& row);
  // The same, each value handed as the UTF-8 of the text forEachRow's value gives
  // (QVariant::toString(); a null value as an empty text), without making a QString of
  // it: a text column as the file holds it. The views last until `row` returns.
  Result forEachRowText(const QString& sql, const QVariantList& params,
                        const std::function<bool(std::span<const QByteArrayView> row)>& row);

  // Runs `work` inside one transaction under the lock; commits when it
  // returns true, rolls back otherwise or on a failed commit.
  bool transaction(const std::function<bool()>& work, QString* error = nullptr);

  // Commits through a write-ahead log (on) or the rollback journal (off, the file's
  // usual mode). A long run of commits, one per batch of a send task, syncs the disk
  // once per commit through the log instead of three or four times. With the log on,
  // only checkpoint() copies it into the file, when the caller chooses (no commit pays
  // for it). Every open turns the file back to the rollback journal, so a program that
  // died with the log on leaves a plain file again once the file is opened. False when
  // the mode stays as it was (a statement still reading, a read-only file).
  bool setWriteAheadLog(bool on);
  // Copies every commit in the write-ahead log into the file itself, so that a copy of
  // the file alone holds them (nothing to do in the usual mode).
  bool checkpoint();

  // The lock every statement takes; hold it to keep a sequence of statements
  // together (it is recursive).
  QRecursiveMutex& mutex() { return mutex_; }

  // One statement run many times over (an import's insert): prepared once, its
  // values bound by position (texts as UTF-8) without the conversions of exec().
  // The holder keeps the lock (inside transaction()) for the statement's whole life.
  class Repeated {
   public:
    Repeated(Database& db, const QString& sql);
    ~Repeated();
    Repeated(const Repeated&) = delete;
    Repeated& operator=(const Repeated&) = delete;

    bool isValid() const { return statement_ != nullptr; }
    // Positions count from 1; false when the value cannot be bound.
    bool bindText(int index, QByteArrayView utf8);
    bool bindInt(int index, qint64 value);
    // Steps the statement once and resets it for the next values; false (with the
    // reason in error()) when it fails.
    bool run();
    QString error() const { return error_; }

   private:
    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
    QString error_;
  };

 private:
  bool openLocked();
  void markLog();
  static void addLaterTables(sqlite3* db);
  void closeLocked();
  Result run(const QString& sql, const QVariantList& params, const std::function<bool(const QVariantList& row)>* row,
             const std::function<bool(std::span<const QByteArrayView> row)>* textRow = nullptr);

  mutable QRecursiveMutex mutex_;
  QString path_;
  QByteArray key_;
  sqlite3* db_ = nullptr;
  QString error_;
  // Statements prepared once and run again (an import's insert, a tree's query): by
  // their text; `busy` while one runs, so that a statement run from inside its own
  // rows gets a fresh one. Finalized when the connection closes.
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    bool busy = false;
  };
  std::unordered_map<QString, Prepared> prepared_;
};

// The write-ahead log beside a database file, and how the program knows it belongs to
// that file. SQLite replays any log it finds beside a file, and nothing in the log
// names its file: the log header holds the page size, a checkpoint count and two salts
// that change at each restart of the log, and in this encrypted file the database
// header (page size, change counter) is ciphertext apart from its first 16 bytes. So
// the program keeps its own mark, "<file>-logmark": the page size and a SHA-256 of
// the file's first page, written when the log is turned on and again after every
// checkpoint (the only times the file itself changes while the log is on). Every
// commit without the log rewrites the first page with a fresh random IV, so an older
// copy of the file put back by hand has another first page than the mark.
namespace LogMark {
QString logOf(const QString& db);   // "<file>-wal"
QString markOf(const QString& db);  // "<file>-logmark"
// Records the file's present first page; false when the mark cannot be written.
bool write(const QString& db, int pageSize);
enum class Verdict {
  NoLog,    // no log with a valid header (SQLite replays nothing)
  Own,      // the log was written on this very file
  Foreign,  // no mark, a mark of another page size, or another first page
};
Verdict judge(const QString& db);
}  // namespace LogMark

// Opens `path` with `key` on a fresh handle (not the shared connection);
// nullptr with the reason in `error` when it fails. Close with sqlite3_close.
sqlite3* openEncrypted(const QString& path, const QByteArray& key, bool create, QString* error);

// A LIKE pattern (with ESCAPE '\') that finds `text` anywhere: '%', '_' and '\' in it
// match only themselves.
QString LikeContains(const QString& text);

// The schema of a new database file.
QString databaseSchema();
