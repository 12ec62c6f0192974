#include "data/DatabaseMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "data/Database.h"
#include "platform/InstallDir.h"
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
  // opened with the create flag: ATTACH inherits it and must create the copy
  sqlite3* db = openEncrypted(path, password, true, &error);
  if (!db) return false;

  // ATTACH takes the file name and key as SQL literals; both come from the
  // installation, never from outside input, and are quoted.
  const QByteArray attach = "ATTACH DATABASE " + quoted(tmp).toUtf8() + " AS compacted KEY " +
                            quoted(QString::fromUtf8(password)).toUtf8() + ";";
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

void openAtStartup() {
  const QString dir = InstallDir::dataPath();
  const QString db = dir + QStringLiteral("/db.db");
  const QString bak = dir + QStringLiteral("/db.bak");
  const QByteArray password = InstallSettings::current().databasePassword.toUtf8();

  CampactAccessDB(db, password);
  if (!QFileInfo::exists(db) && QFileInfo::exists(bak)) QFile::rename(bak, db);  // never replaces
  if (!QFileInfo::exists(db)) createDatabase(db, password);
  Database::conn1().configure(db, password);
}

bool backupCopy(const QString& target, QString* error) {
  const QString source = InstallDir::dataFile(QStringLiteral("db.db"));
  const QString tmp = target + QStringLiteral(".part");
  QMutexLocker lock(&Database::conn1().mutex());
  QFile::remove(tmp);
  if (!QFile::copy(source, tmp)) {
    if (error) *error = QStringLiteral("cannot copy ") + source;
    return false;
  }
  if (!syncFile(tmp) || !replaceFile(tmp, target)) {
    QFile::remove(tmp);
    if (error) *error = QStringLiteral("cannot write ") + target;
    return false;
  }
  return true;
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
