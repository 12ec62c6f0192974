#include "data/DatabaseMaintenance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

#include <QMutexLocker>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "data/Database.h"
#include "data/DatabaseKey.h"
#include "platform/FileUse.h"
#include "platform/InstallDir.h"
#include "platform/PrivateFile.h"
#include "platform/ProtectedData.h"
#include "settings/InstallSettings.h"

namespace {

bool syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void syncDirectoryOf(const QString& path) {
  const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Renames `from` over `to` in one step (replacing `to`).
bool replaceFile(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) return false;
  syncDirectoryOf(to);
  return true;
}

QString quoted(const QString& s) {
  QString out = s;
  out.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

bool execAll(sqlite3* db, const QByteArray& sql, QString* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = QString::fromUtf8(msg ? msg : "statement failed");
    sqlite3_free(msg);
    return false;
  }
  return true;
}

}  // namespace

namespace DbMaintenance {

bool CampactAccessDB(const QString& path, const QByteArray& password, const std::function<void()>& beforeReplace) {
  const QString tmp = QFileInfo(path).absolutePath() + QStringLiteral("/tmpDB.mdb");
  if (!QFileInfo::exists(path) || QFileInfo::exists(tmp)) return false;

  QString error;
  // The copy is made empty with the owner's mode first; ATTACH fills it.
  if (!PrivateFiles::createEmpty(tmp)) return false;
  // opened with the create flag: ATTACH inherits it and must create the copy
  sqlite3* db = openEncrypted(path, password, true, &error);
  if (!db) {
    QFile::remove(tmp);
    return false;
  }

  // ATTACH takes the file name and key as SQL literals; both come from the
  // installation, never from outside input, and are quoted.
  // The copy is keyed with the file's own key and salt (raw, already stretched): the same
  // password opens it, with no second stretching of the password.
  const QByteArray key = DatabaseKey::rawKey(password, DatabaseKey::saltOf(path));
  const QByteArray attach =
      "ATTACH DATABASE " + quoted(tmp).toUtf8() + " AS compacted KEY " + quoted(QString::fromUtf8(key)).toUtf8() + ";";
  bool ok = execAll(db, attach, &error);
  bool attached = ok;
  if (ok) ok = execAll(db, "SELECT sqlcipher_export('compacted');", &error);
  if (ok) {
    // carry the user version over as well
    sqlite3_stmt* st = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    ok = execAll(db, QByteArray("PRAGMA compacted.user_version = ") + QByteArray::number(version) + ";", &error);
  }
  if (attached) execAll(db, "DETACH DATABASE compacted;", nullptr);
  sqlite3_close(db);

  // The copy must open with the same password before it may replace anything.
  if (ok) {
    sqlite3* check = openEncrypted(tmp, password, false, &error);
    ok = check != nullptr;
    if (check) sqlite3_close(check);
  }
  if (ok) ok = syncFile(tmp);
  if (!ok) {
    QFile::remove(tmp);  // our own incomplete copy
    return false;
  }
  if (beforeReplace) beforeReplace();
  if (!replaceFile(tmp, path)) {
    QFile::remove(tmp);
    return false;
  }
  return true;
}

std::optional<FreeSpace> freeSpace(const QString& path, const QByteArray& password) {
  QString error;
  sqlite3* db = openEncrypted(path, password, false, &error);
  if (!db) return std::nullopt;
  auto pragma = [db](const char* sql) -> std::optional<qint64> {
    sqlite3_stmt* st = nullptr;
    std::optional<qint64> value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  };
  const std::optional<qint64> free = pragma("PRAGMA freelist_count");
  const std::optional<qint64> pages = pragma("PRAGMA page_count");
  sqlite3_close(db);
  if (!free || !pages) return std::nullopt;
  return FreeSpace{*free, *pages};
}

bool compactionWorthwhile(const QString& path, const QByteArray& password) {
  const std::optional<FreeSpace> space = freeSpace(path, password);
  return space && space->pages > 0 && space->freePages * 4 >= space->pages;
}

bool compactIfWorthwhile(const QString& path, const QByteArray& password) {
  return compactionWorthwhile(path, password) && CampactAccessDB(path, password);
}

bool compactAtExit() {
  const QString db = InstallDir::dataFile(QStringLiteral("db.db"));
  QMutexLocker lock(&Database::conn1().mutex());
  // Nothing may hold the old file while the copy takes its place; a statement after this
  // opens the file anew.
  Database::conn1().close();
  if (!QFileInfo(db).isFile() || QFileInfo::exists(LogMark::logOf(db))) return false;
  // A terminal command working on the file keeps it as it is.
  int alone = -1;
  if (!FileUse::takeAlone(db, &alone)) return false;
  const bool compacted = compactIfWorthwhile(db, InstallSettings::current().databasePassword.toUtf8());
  FileUse::release(alone);
  return compacted;
}

bool createDatabase(const QString& path, const QByteArray& password, QString* error) {
  if (QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("file exists: ") + path;
    return false;
  }
  const QString schema = databaseSchema();
  if (schema.isEmpty()) {
    if (error) *error = QStringLiteral("schema not available");
    return false;
  }
  // Build it under a temporary name so a half-made file never looks like a database.
  const QString tmp = path + QStringLiteral(".new");
  QFile::remove(tmp);
  {
    // The file is made here first, so that a folder that takes no file says why in the
    // system's words (SQLite would only say that it cannot open it).
    // It is readable by its owner only (SQLite's journals take the mode of the file).
    if (!PrivateFiles::createEmpty(tmp, error)) return false;
  }
  sqlite3* db = openEncrypted(tmp, password, true, error);
  if (!db) return false;
  bool ok = execAll(db, "BEGIN;", error) && execAll(db, schema.toUtf8(), error) && execAll(db, "COMMIT;", error);
  sqlite3_close(db);
  if (ok) ok = syncFile(tmp);
  if (ok) {
    // never replace a file that appeared meanwhile
    ok = QFile::rename(tmp, path);
    if (!ok && error) *error = QStringLiteral("cannot create ") + path;
  }
  if (!ok) QFile::remove(tmp);
  return ok;
}

bool checkDatabase(const QString& path, const QByteArray& password, QString* why, CheckDepth depth) {
  auto fail = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  QString error;
  sqlite3* db = openEncrypted(path, password, false, &error);
  if (!db) return fail(QStringLiteral("无法用本机的数据库密码打开（文件已损坏或密码不符）"));
  QStringList found;
  QString check;
  sqlite3_stmt* st = nullptr;
  auto number = [db, &st](const char* sql) {
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  };
  // A file cut short: its first page counts more pages than the file holds. With a log
  // beside it, pages may live in the log, and every page is read instead.
  const bool logBeside = QFileInfo::exists(LogMark::logOf(path));
  if (depth == CheckDepth::EveryPage || logBeside) {
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      check = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  } else {
    const qint64 pages = number("PRAGMA page_count");
    const qint64 pageSize = number("PRAGMA page_size");
    if (pages > 0 && pageSize > 0 && pages * pageSize <= QFileInfo(path).size()) check = QStringLiteral("ok");
  }
  if (sqlite3_prepare_v2(db, "SELECT lower(name) FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) ==
      SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (check != QStringLiteral("ok")) return fail(QStringLiteral("完整性检查未通过"));
  // Tables the connection adds when it opens an older file ("IF NOT EXISTS") need not be there.
  static const QRegularExpression table(QStringLiteral("CREATE TABLE\\s+(?!IF\\s)(\\w+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList missing;
  for (auto it = table.globalMatch(databaseSchema()); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (!found.contains(name.toLower())) missing << name;
  }
  if (!missing.isEmpty()) return fail(QStringLiteral("缺少数据表 ") + missing.join(QStringLiteral("、")));
  return true;
}

namespace {

// The write-ahead log a program that died during a send task leaves beside the file,
// and the log's index. The library reads a log it finds beside a file into that file,
// whichever file it came from.
QString logOf(const QString& db) {
  return LogMark::logOf(db);
}
QString logIndexOf(const QString& db) {
  return db + QStringLiteral("-shm");
}

QString timeStamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// What is left of a log once the log itself is gone: its index and the program's mark.
void dropLogLeftovers(const QString& db) {
  if (QFileInfo::exists(logOf(db))) return;
  QFile::remove(logIndexOf(db));
  QFile::remove(LogMark::markOf(db));
}

// Sets the log beside `db` aside, every byte of it, as "<file>-wal.aside-<time>"; the
// name given to it, or the empty text when it cannot be renamed (then it is removed, so
// that it is never read into a file it does not belong to).
QString setLogAside(const QString& db) {
  const QString base = logOf(db) + QStringLiteral(".aside-") + timeStamp();
  QString target = base;
  for (int n = 2; QFileInfo::exists(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
  QString kept;
  if (QFile::rename(logOf(db), target)) {
    kept = target;
    PrivateFiles::restrict(target);
  } else {
    QFile::remove(logOf(db));
  }
  QFile::remove(logIndexOf(db));
  QFile::remove(LogMark::markOf(db));
  return kept;
}

QString logAsideNotice(const QString& why, const QString& kept) {
  QString text = QStringLiteral("在 db.db 旁边发现一个预写日志（db.db-wal），%1，没有把它写入数据库。").arg(why);
  text += kept.isEmpty() ? QStringLiteral("这个日志无法改名保存，已删除。")
                         : QStringLiteral("日志已保留为 %1。").arg(QFileInfo(kept).fileName());
  return text;
}

// Moves a damaged database aside, keeping every byte, under a name that
// tells when; the empty text when even that fails. A log beside it goes along (it
// belongs to that file alone); the log's index is rebuilt from the log when needed.
QString moveAside(const QString& db) {
  const QString stamp = timeStamp();
  QString target = db + QStringLiteral(".damaged-") + stamp;
  for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(logOf(target)); ++n)
    target = db + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
  if (!QFile::rename(db, target)) return QString();
  PrivateFiles::restrict(target);
  if (QFileInfo::exists(logOf(db))) QFile::rename(logOf(db), logOf(target));
  QFile::remove(logIndexOf(db));
  QFile::remove(LogMark::markOf(db));
  if (QFileInfo::exists(logOf(db))) setLogAside(db);
  return target;
}

}  // namespace

void tightenDataFiles() {
  const QString dir = InstallDir::dataPath();
  // The installation directory itself stays as installed (other users run the program
  // from it); the per-user data folder is the user's alone.
  if (QDir(dir) != QDir(InstallDir::path())) PrivateFiles::restrict(dir);
  const QStringList ours = {QStringLiteral("db.db*"), QStringLiteral("db.bak"), QStringLiteral("tmpDB.mdb"),
                            QStringLiteral("lumex.ini")};
  for (const QString& name : QDir(dir).entryList(ours, QDir::Files | QDir::Hidden))
    PrivateFiles::restrict(dir + QLatin1Char('/') + name);
  const QString key = ProtectedData::keyFilePath();
  PrivateFiles::restrict(key);
  if (QFileInfo(key).exists()) PrivateFiles::restrict(QFileInfo(key).absolutePath());
}

QString openAtStartup() {
  const QString dir = InstallDir::dataPath();
  const QString db = dir + QStringLiteral("/db.db");
  const QString bak = dir + QStringLiteral("/db.bak");
  const QByteArray password = InstallSettings::current().databasePassword.toUtf8();
  tightenDataFiles();

  QStringList told;
  // A log is read only into the file it was written on (LogMark). A log with no file
  // beside it, or beside a file that is not its own (an older copy put back by hand), is
  // set aside. A file that is not usable without it is handled as a damaged file below,
  // its log going aside with it as before.
  dropLogLeftovers(db);
  if (QFileInfo::exists(logOf(db))) {
    const LogMark::Verdict verdict = LogMark::judge(db);
    if (!QFileInfo(db).isFile()) {
      if (verdict == LogMark::Verdict::NoLog) {
        QFile::remove(logOf(db));  // nothing in it would be read
        dropLogLeftovers(db);
      } else {
        told << logAsideNotice(QStringLiteral("但没有它所属的数据库文件"), setLogAside(db));
      }
    } else if (verdict == LogMark::Verdict::Foreign) {
      // Tried without the log first: a file that is not usable without it is handled as a
      // damaged file below, the log going aside with it as before.
      const QString aside = setLogAside(db);
      if (!aside.isEmpty() && QFileInfo(db).size() > 0 &&
          !checkDatabase(db, password, nullptr, CheckDepth::Structure)) {
        QFile::remove(logIndexOf(db));
        std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(logOf(db)).constData());
      } else {
        told << logAsideNotice(QStringLiteral("它不属于现在的数据库文件（例如数据库被换成了较早的副本）"), aside);
      }
    }
  }
  // A restored copy waiting as db.bak is taken as it is (not compacted).
  if (!QFileInfo::exists(db) && QFileInfo::exists(bak)) QFile::rename(bak, db);  // never replaces
  // An empty file holds nothing: with no backup waiting it is a database still to be
  // made; with one, it is handled as a damaged file (the backup is checked and copied in).
  const bool empty = QFileInfo(db).isFile() && QFileInfo(db).size() == 0;
  if (empty && !QFileInfo::exists(bak)) {
    QFile::remove(db);
    dropLogLeftovers(db);
  }

  QString notice;
  QString why;
  const bool damaged = QFileInfo::exists(db) && (empty ? (why = QStringLiteral("文件是空的（0 字节）"), true)
                                                       : !checkDatabase(db, password, &why, CheckDepth::Structure));
  if (damaged) {
    notice = QStringLiteral("本地数据库 db.db 已损坏，无法使用：%1。").arg(why);
    const QString aside = moveAside(db);
    if (aside.isEmpty()) {
      // Nothing may overwrite it: the program runs without a usable database.
      notice += QStringLiteral("\n损坏的文件无法改名保存，本次运行不能保存任何记录。");
      told << notice;
      Database::conn1().configure(db, password);
      return told.join(QLatin1Char('\n'));
    }
    notice += QStringLiteral("\n损坏的文件已保留为 %1。").arg(QFileInfo(aside).fileName());
    QString bakWhy;
    if (QFileInfo::exists(bak) && checkDatabase(bak, password, &bakWhy, CheckDepth::Structure) &&
        QFile::copy(bak, db)) {
      PrivateFiles::restrict(db);
      notice += QStringLiteral("\n已从备份 db.bak 恢复数据库。");
    } else {
      notice +=
          QFileInfo::exists(bak) ? QStringLiteral("\n备份 db.bak 也不能使用，") : QStringLiteral("\n没有备份 db.bak，");
      notice += QStringLiteral("已新建一个空的数据库。");
    }
  }
  QString createWhy;
  if (!QFileInfo::exists(db) && !createDatabase(db, password, &createWhy)) {
    if (!notice.isEmpty()) notice += QLatin1Char('\n');
    notice += QStringLiteral("无法新建本地数据库 db.db（文件夹“%1”）：%2。本次运行不能保存任何记录。")
                  .arg(QDir::toNativeSeparators(dir), createWhy);
  }
  if (!notice.isEmpty()) told << notice;
  Database::conn1().configure(db, password);
  return told.join(QLatin1Char('\n'));
}

bool backupCopy(const QString& target, QString* error) {
  const QString source = InstallDir::dataFile(QStringLiteral("db.db"));
  const QString tmp = target + QStringLiteral(".part");
  QMutexLocker lock(&Database::conn1().mutex());
  // Commits a running send task has in the write-ahead log go into the file first.
  Database::conn1().checkpoint();
  QFile::remove(tmp);
  if (!QFile::copy(source, tmp)) {
    if (error) *error = QStringLiteral("cannot copy ") + source;
    return false;
  }
  PrivateFiles::restrict(tmp);
  if (!syncFile(tmp) || !replaceFile(tmp, target)) {
    QFile::remove(tmp);
    if (error) *error = QStringLiteral("cannot write ") + target;
    return false;
  }
  return true;
}

QStringList schemaTables() {
  static const QRegularExpression table(QStringLiteral("CREATE TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList names;
  for (auto it = table.globalMatch(databaseSchema()); it.hasNext();) names << it.next().captured(1);
  return names;
}

RestoreOutcome restoreBackup(const QString& source) {
  RestoreOutcome out;
  auto refuse = [&out](const QString& why) {
    out.why = why;
    return out;
  };
  const QString db = InstallDir::dataFile(QStringLiteral("db.db"));
  const QByteArray password = InstallSettings::current().databasePassword.toUtf8();
  const QFileInfo src(source);
  if (!src.isFile()) return refuse(QStringLiteral("文件不存在"));
  if (src.canonicalFilePath() == QFileInfo(db).canonicalFilePath())
    return refuse(QStringLiteral("这就是正在使用的数据库文件"));
  if (src.size() == 0) return refuse(QStringLiteral("文件是空的（0 字节）"));
  {
    // A file that is not a database at all says so, before the password is blamed.
    QFile f(source);
    if (f.open(QIODevice::ReadOnly) && f.peek(16) == QByteArray("SQLite format 3\0", 16) && !password.isEmpty())
      return refuse(QStringLiteral("这是一个未加密的数据库，不是本程序的备份"));
  }
  QString why;
  if (!checkDatabase(source, password, &why)) return refuse(why);

  Database& conn = Database::conn1();
  QMutexLocker lock(&conn.mutex());
  const Database::Result mode = conn.exec(QStringLiteral("PRAGMA journal_mode"));
  if (mode.ok && !mode.rows.isEmpty() &&
      mode.rows.first().value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0)
    return refuse(QStringLiteral("发送任务正在进行，请在任务结束后再恢复"));
  int alone = -1;
  if (!FileUse::takeAlone(db, &alone)) return refuse(QStringLiteral("数据库正被命令行程序使用，请在它结束后再恢复"));
  const auto releaseUse = qScopeGuard([alone] { FileUse::release(alone); });

  // The copy is made and synced beside db.db first, so that the last step is a rename.
  const QString part = db + QStringLiteral(".restore-part");
  QFile::remove(part);
  if (!QFile::copy(source, part)) return refuse(QStringLiteral("无法复制到数据文件夹"));
  PrivateFiles::restrict(part);
  if (!syncFile(part)) {
    QFile::remove(part);
    return refuse(QStringLiteral("无法写入数据文件夹"));
  }

  conn.close();
  const QString stamp = timeStamp();
  QString aside = db + QStringLiteral(".before-restore-") + stamp;
  for (int n = 2; QFileInfo::exists(aside); ++n)
    aside = db + QStringLiteral(".before-restore-") + stamp + QLatin1Char('-') + QString::number(n);
  const bool hadDb = QFileInfo::exists(db);
  if (hadDb && !QFile::rename(db, aside)) {
    QFile::remove(part);
    return refuse(QStringLiteral("当前数据库无法改名保存"));
  }
  if (!replaceFile(part, db)) {
    QFile::remove(part);
    if (hadDb) QFile::rename(aside, db);
    return refuse(QStringLiteral("无法把备份放入数据文件夹"));
  }
  // Nothing of the former file's journal may be read into the backup.
  QFile::remove(logIndexOf(db));
  QFile::remove(LogMark::markOf(db));
  if (!conn.open()) {
    // Checked above, so this is the disk: the former file goes back.
    QFile::remove(db);
    if (hadDb) QFile::rename(aside, db);
    return refuse(QStringLiteral("恢复后的数据库无法打开：") + conn.error());
  }
  for (const QString& name : schemaTables()) {
    const Database::Result r = conn.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(name));
    out.rows << qMakePair(name, r.ok && !r.rows.isEmpty() ? r.rows.first().value(0).toLongLong() : qint64(0));
  }
  out.ok = true;
  out.setAside = hadDb ? aside : QString();
  return out;
}

void DeleteTree(const QString& dir) {
  if (dir.isEmpty()) return;
  std::error_code ec;
  const std::filesystem::path p(QFile::encodeName(QDir::cleanPath(dir)).toStdString());
  const auto status = std::filesystem::symlink_status(p, ec);
  if (ec || status.type() != std::filesystem::file_type::directory) return;
  // remove_all removes symbolic links themselves and never descends through them.
  std::filesystem::remove_all(p, ec);
}

}  // namespace DbMaintenance
