#include "data/Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlcipher/sqlite3.h>

#include <utility>
#include <vector>

#include "data/DatabaseKey.h"
#include "platform/PrivateFile.h"

namespace {

constexpr size_t kPreparedStatements = 64;

QString lastError(sqlite3* db) {
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("database not open");
}

bool bind(sqlite3_stmt* st, int index, const QVariant& v) {
  if (v.isNull() || !v.isValid()) return sqlite3_bind_null(st, index) == SQLITE_OK;
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return sqlite3_bind_int64(st, index, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(st, index, v.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return sqlite3_bind_blob64(st, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
    }
    case QMetaType::QDateTime:
      return sqlite3_bind_text16(st, index, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).utf16(), -1,
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    case QMetaType::QDate:
      return sqlite3_bind_text16(st, index, v.toDate().toString(QStringLiteral("yyyy-MM-dd")).utf16(), -1,
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    default: {
      const QString s = v.toString();
      return sqlite3_bind_text16(st, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT) == SQLITE_OK;
    }
  }
}

QVariant column(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    case SQLITE_NULL:
      return QVariant();
    default: {
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
      return QVariant(QString::fromUtf16(text, sqlite3_column_bytes16(st, i) / 2));
    }
  }
}

// The UTF-8 of what column() gives as text (QVariant::toString()): a text or blob that is
// valid UTF-8 as it is, anything else converted into `scratch`.
QByteArrayView columnText(sqlite3_stmt* st, int i, QByteArray& scratch) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      scratch.setNum(qlonglong(sqlite3_column_int64(st, i)));
      return scratch;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_column_type(st, i) == SQLITE_TEXT;
      const void* data = text ? static_cast<const void*>(sqlite3_column_text(st, i)) : sqlite3_column_blob(st, i);
      const QByteArrayView bytes(static_cast<const char*>(data), sqlite3_column_bytes(st, i));
      // A leading byte order mark is dropped on the way to a QString (by the library for a
      // text, by QString::fromUtf8 for a blob): such a value is converted.
      if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF")) return bytes;
      break;  // as column() reads it, then back to UTF-8
    }
    default:
      break;
  }
  scratch = column(st, i).toString().toUtf8();
  return scratch;
}

}  // namespace

sqlite3* openEncrypted(const QString& path, const QByteArray& key, bool create, QString* error) {
  if (!create && !QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("database file not found: ") + path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
    if (error) *error = lastError(db);
    sqlite3_close(db);
    return nullptr;
  }
  // The password stretched once per run and salt (DatabaseKey); a file still to be
  // written gets a fresh salt with it.
  QByteArray salt = DatabaseKey::saltOf(path);
  if (salt.isEmpty() && create) salt = DatabaseKey::newSalt();
  const QByteArray raw = DatabaseKey::rawKey(key, salt);
  if (sqlite3_key(db, raw.constData(), int(raw.size())) != SQLITE_OK) {
    if (error) *error = lastError(db);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  // A page cache of up to 64 MiB (taken as pages are read): an address book of 100,000
  // contacts stays decrypted in memory, so a search scans memory, not the cipher.
  sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  // Reading the schema proves the key: a wrong key reads garbage.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = lastError(db);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

namespace LogMark {

QString logOf(const QString& db) {
  return db + QStringLiteral("-wal");
}

QString markOf(const QString& db) {
  return db + QStringLiteral("-logmark");
}

namespace {

// "<page size> <SHA-256 of the first page, hex>", or empty when the file is shorter.
QByteArray fingerprint(const QString& db, int pageSize) {
  QFile f(db);
  if (pageSize < 512 || !f.open(QIODevice::ReadOnly)) return {};
  const QByteArray page = f.read(pageSize);
  if (page.size() != pageSize) return {};
  return QByteArray::number(pageSize) + ' ' + QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex();
}

}  // namespace

bool write(const QString& db, int pageSize) {
  const QByteArray mark = fingerprint(db, pageSize);
  if (mark.isEmpty()) return false;
  PrivateFile out(markOf(db));
  return out.open() && out.write(mark + '\n') && out.commit();
}

Verdict judge(const QString& db) {
  QFile log(logOf(db));
  if (!log.open(QIODevice::ReadOnly)) return Verdict::NoLog;
  const QByteArray head = log.read(32);
  if (head.size() < 32) return Verdict::NoLog;
  const auto* h = reinterpret_cast<const uchar*>(head.constData());
  // magic 0x377f0682 or 0x377f0683, format 3007000, page size a power of two 512..65536
  const quint32 magic = qFromBigEndian<quint32>(h);
  const quint32 format = qFromBigEndian<quint32>(h + 4);
  const quint32 pageSize = qFromBigEndian<quint32>(h + 8);
  if ((magic & 0xfffffffe) != 0x377f0682 || format != 3007000 || pageSize < 512 || pageSize > 65536 ||
      (pageSize & (pageSize - 1)) != 0)
    return Verdict::NoLog;
  QFile markFile(markOf(db));
  if (!markFile.open(QIODevice::ReadOnly)) return Verdict::Foreign;
  const QByteArray mark = markFile.read(256).trimmed();
  const QByteArray now = fingerprint(db, int(pageSize));
  return !now.isEmpty() && mark == now ? Verdict::Own : Verdict::Foreign;
}

}  // namespace LogMark

static void initSchemaResource() {
  Q_INIT_RESOURCE(data);
}

namespace {

QByteArray readResource(const QString& name) {
  static const bool resourceReady = (initSchemaResource(), true);
  Q_UNUSED(resourceReady);
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool hasTrigger(sqlite3* db, const char* name) {
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

}  // namespace

QString databaseSchema() {
  static const bool resourceReady = (initSchemaResource(), true);
  Q_UNUSED(resourceReady);
  QFile f(QStringLiteral(":/data/schema.sql"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

namespace {

// The statements of the schema that add a table, an index or a column to a database made
// before it existed ("CREATE TABLE IF NOT EXISTS ...", "CREATE INDEX IF NOT EXISTS ...",
// "ALTER TABLE t ADD COLUMN c ...").
QStringList laterStatements() {
  static const QStringList statements = [] {
    QStringList out;
    for (const QString& part : databaseSchema().split(u';')) {
      QString sql;
      for (const QString& line : part.split(u'\n'))
        if (!line.trimmed().startsWith(QStringLiteral("--"))) sql += line + u'\n';
      sql = sql.trimmed();
      if (sql.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS"), Qt::CaseInsensitive) ||
          sql.startsWith(QStringLiteral("CREATE INDEX IF NOT EXISTS"), Qt::CaseInsensitive) ||
          sql.startsWith(QStringLiteral("ALTER TABLE"), Qt::CaseInsensitive))
        out << sql;
    }
    return out;
  }();
  return statements;
}

// Whether `table` has a column `column` (names compared without regard to case).
bool hasColumn(sqlite3* db, const QString& table, const QString& column) {
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8();
  if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) return false;
  bool found = false;
  while (!found && sqlite3_step(st) == SQLITE_ROW)
    found = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))
                .compare(column, Qt::CaseInsensitive) == 0;
  sqlite3_finalize(st);
  return found;
}

// "ALTER TABLE t ADD COLUMN c ..." whose column the table already has.
bool columnPresent(sqlite3* db, const QString& sql) {
  const QStringList words = sql.simplified().split(u' ');
  if (words.size() < 6 || words[0].compare(QStringLiteral("ALTER"), Qt::CaseInsensitive) != 0 ||
      words[3].compare(QStringLiteral("ADD"), Qt::CaseInsensitive) != 0)
    return false;
  const bool keyword = words[4].compare(QStringLiteral("COLUMN"), Qt::CaseInsensitive) == 0;
  return hasColumn(db, words[2], words[keyword ? 5 : 4]);
}

}  // namespace

void Database::addLaterTables(sqlite3* db) {
  // A file that cannot take them (read-only, full) still opens; the statements that
  // use such a table or column fail then.
  for (const QString& sql : laterStatements()) {
    if (columnPresent(db, sql)) continue;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  }
  // The sums the statistics read: made from the rows once, in one commit with their
  // triggers, when a file lacks any of them.
  if (!hasTrigger(db, "sendday_insert") || !hasTrigger(db, "replyday_insert") ||
      !hasTrigger(db, "recordsum_vlog_insert") || !hasTrigger(db, "recordsum_faxlog_insert")) {
    QByteArray summary = "BEGIN;\n" + readResource(QStringLiteral(":/data/summary.sql"));
    const QByteArray records = readResource(QStringLiteral(":/data/records.sql"));
    for (const auto& [table, number] : {std::pair{"vlog", "vno"}, std::pair{"faxlog", "faxno"}})
      summary += "\n" + QByteArray(records).replace("LOGTABLE", table).replace("LOGNUMBER", number);
    summary += "\nCOMMIT;";
    if (sqlite3_exec(db, summary.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
}

Database::~Database() {
  close();
}

Database& Database::conn1() {
  static Database instance;
  return instance;
}

void Database::configure(const QString& path, const QByteArray& key) {
  QMutexLocker lock(&mutex_);
  closeLocked();
  path_ = path;
  key_ = key;
}

QString Database::path() const {
  QMutexLocker lock(&mutex_);
  return path_;
}

bool Database::open() {
  QMutexLocker lock(&mutex_);
  return openLocked();
}

bool Database::openLocked() {
  if (db_) return true;
  if (path_.isEmpty()) {
    error_ = QStringLiteral("database not configured");
    return false;
  }
  db_ = openEncrypted(path_, key_, false, &error_);
  if (!db_) return false;
  // A write-ahead log left by a program that died during a task: its commits go into the
  // file and the file is back in its usual mode.
  sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  if (!QFileInfo::exists(LogMark::logOf(path_))) QFile::remove(LogMark::markOf(path_));
  addLaterTables(db_);
  return true;
}

void Database::close() {
  QMutexLocker lock(&mutex_);
  closeLocked();
}

void Database::closeLocked() {
  for (auto& [sql, p] : prepared_) sqlite3_finalize(p.statement);
  prepared_.clear();
  if (db_) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

bool Database::setWriteAheadLog(bool on) {
  QMutexLocker lock(&mutex_);
  exec(on ? QStringLiteral("PRAGMA wal_autocheckpoint = 0") : QStringLiteral("PRAGMA wal_autocheckpoint = 1000"));
  const Result r =
      exec(on ? QStringLiteral("PRAGMA journal_mode = WAL") : QStringLiteral("PRAGMA journal_mode = DELETE"));
  const bool switched = r.ok && !r.rows.isEmpty() &&
                        r.rows.first().value(0).toString().compare(on ? u"wal" : u"delete", Qt::CaseInsensitive) == 0;
  if (switched && on) {
    // The file as the log starts from: a log found beside another file is not replayed.
    markLog();
  } else if (switched) {
    QFile::remove(LogMark::markOf(path_));
  }
  return switched;
}

void Database::markLog() {
  QMutexLocker lock(&mutex_);
  const Result size = exec(QStringLiteral("PRAGMA page_size"));
  if (size.ok && !size.rows.isEmpty()) LogMark::write(path_, size.rows.first().value(0).toInt());
}

bool Database::checkpoint() {
  QMutexLocker lock(&mutex_);
  const Result r = exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
  // one row: busy (1 when readers kept it from finishing), frames in the log, frames copied
  // (-1 and -1 in the usual mode)
  if (!r.ok || r.rows.isEmpty()) return false;
  const QVariantList& row = r.rows.first();
  const bool whole = row.value(0).toInt() == 0 && row.value(1).toInt() == row.value(2).toInt();
  // The checkpoint changed the file the log belongs to.
  if (row.value(1).toInt() >= 0) markLog();
  return whole;
}

bool Database::isOpen() const {
  QMutexLocker lock(&mutex_);
  return db_ != nullptr;
}

QString Database::error() const {
  QMutexLocker lock(&mutex_);
  return error_;
}

Database::Result Database::exec(const QString& sql, const QVariantList& params) {
  return run(sql, params, nullptr);
}

Database::Result Database::forEachRow(const QString& sql, const QVariantList& params,
                                      const std::function<bool(const QVariantList& row)>& row) {
  return run(sql, params, &row);
}

Database::Result Database::forEachRowText(const QString& sql, const QVariantList& params,
                                          const std::function<bool(std::span<const QByteArrayView> row)>& row) {
  return run(sql, params, nullptr, &row);
}

Database::Result Database::run(const QString& sql, const QVariantList& params,
                               const std::function<bool(const QVariantList& row)>* rowFn,
                               const std::function<bool(std::span<const QByteArrayView> row)>* textFn) {
  QMutexLocker lock(&mutex_);
  Result r;
  if (!openLocked()) {
    r.error = error_;
    return r;
  }
  sqlite3_stmt* st = nullptr;
  Prepared* kept = nullptr;
  if (const auto it = prepared_.find(sql); it != prepared_.end() && !it->second.busy) {
    kept = &it->second;
    st = kept->statement;
  } else {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK) {
      r.error = lastError(db_);
      error_ = r.error;
      return r;
    }
    if (it == prepared_.end() && st) {
      // Statements built with their values would fill the table: start it again when full.
      if (prepared_.size() >= kPreparedStatements) {
        for (auto p = prepared_.begin(); p != prepared_.end();) {
          if (p->second.busy) {
            ++p;
          } else {
            sqlite3_finalize(p->second.statement);
            p = prepared_.erase(p);
          }
        }
      }
      kept = &prepared_[sql];  // element references stay valid as the table grows
      kept->statement = st;
    }
  }
  if (!st) {
    r.error = QStringLiteral("no statement in \"%1\"").arg(sql);
    return r;
  }
  if (kept) kept->busy = true;
  // However the run ends (a row handler may throw), a kept statement is reset for its
  // next run and any other finalized.
  struct Release {
    sqlite3_stmt* st;
    Prepared* kept;
    ~Release() {
      if (kept) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        kept->busy = false;
      } else {
        sqlite3_finalize(st);
      }
    }
  } release{st, kept};
  if (sqlite3_bind_parameter_count(st) != params.size()) {
    r.error = QStringLiteral("statement takes %1 parameters, %2 given")
                  .arg(sqlite3_bind_parameter_count(st))
                  .arg(params.size());
    return r;
  }
  for (int i = 0; i < params.size(); ++i) {
    if (!bind(st, i + 1, params[i])) {
      r.error = lastError(db_);
      return r;
    }
  }
  const int cols = sqlite3_column_count(st);
  for (int i = 0; i < cols; ++i) r.columns << QString::fromUtf8(sqlite3_column_name(st, i));
  int rc;
  if (textFn) {
    std::vector<QByteArrayView> texts(static_cast<size_t>(cols));
    std::vector<QByteArray> scratch(static_cast<size_t>(cols));
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int i = 0; i < cols; ++i) texts[size_t(i)] = columnText(st, i, scratch[size_t(i)]);
      if (!(*textFn)(texts)) {
        rc = SQLITE_DONE;
        break;
      }
    }
  }
  while (!textFn && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    QVariantList row;
    row.reserve(cols);
    for (int i = 0; i < cols; ++i) row << column(st, i);
    if (rowFn) {
      if (!(*rowFn)(row)) {
        rc = SQLITE_DONE;
        break;
      }
    } else {
      r.rows << row;
    }
  }
  if (rc != SQLITE_DONE) {
    r.error = lastError(db_);
    error_ = r.error;
    return r;
  }
  r.ok = true;
  r.lastInsertId = sqlite3_last_insert_rowid(db_);
  r.changes = sqlite3_changes(db_);
  return r;
}

bool Database::transaction(const std::function<bool()>& work, QString* error) {
  QMutexLocker lock(&mutex_);
  Result begin = exec(QStringLiteral("BEGIN IMMEDIATE"));
  if (!begin.ok) {
    if (error) *error = begin.error;
    return false;
  }
  bool ok = false;
  try {
    ok = work();
  } catch (...) {
    exec(QStringLiteral("ROLLBACK"));
    throw;
  }
  if (ok) {
    Result commit = exec(QStringLiteral("COMMIT"));
    if (commit.ok) return true;
    if (error) *error = commit.error;
  } else if (error && error->isEmpty()) {
    *error = error_;
  }
  exec(QStringLiteral("ROLLBACK"));
  return false;
}

Database::Repeated::Repeated(Database& db, const QString& sql) : db_(db) {
  QMutexLocker lock(&db_.mutex_);
  if (!db_.openLocked()) {
    error_ = db_.error_;
    return;
  }
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(db_.db_, utf8.constData(), int(utf8.size()), &statement_, nullptr) != SQLITE_OK) {
    error_ = lastError(db_.db_);
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  } else if (!statement_) {
    error_ = QStringLiteral("no statement in \"%1\"").arg(sql);
  }
}

Database::Repeated::~Repeated() {
  sqlite3_finalize(statement_);
}

bool Database::Repeated::bindText(int index, QByteArrayView utf8) {
  // An empty text stays a text (a null pointer would bind NULL).
  const char* data = utf8.data() ? utf8.data() : "";
  return statement_ && sqlite3_bind_text(statement_, index, data, int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Database::Repeated::bindInt(int index, qint64 value) {
  return statement_ && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool Database::Repeated::run() {
  if (!statement_) return false;
  const int rc = sqlite3_step(statement_);
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (!ok) {
    error_ = lastError(db_.db_);
    db_.error_ = error_;
  }
  sqlite3_reset(statement_);
  return ok;
}

QString LikeContains(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (QChar c : text) {
    if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}
