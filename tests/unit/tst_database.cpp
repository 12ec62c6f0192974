// The encrypted local database: a new file with every table, the shared
// connection, the key stretched once per run, start-up pick-up, compaction when
// worthwhile, the backup copy and DeleteTree.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>

#include "data/Database.h"
#include "data/DatabaseKey.h"
#include "data/DatabaseMaintenance.h"
#include "platform/FileUse.h"
#include "platform/InstallDir.h"
#include "platform/ProtectedData.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "support/TempInstall.h"

namespace {

const QByteArray kPassword = "tamber62947";

// The permission bits of `path` (root passes them, but they are there to read).
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of `sql` on a fresh handle of `path`, or an error marker.
QList<QVariantList> query(const QString& path, const QByteArray& key, const QString& sql) {
  Database db;
  db.configure(path, key);
  Database::Result r = db.exec(sql);
  if (!r.ok) return {{QStringLiteral("ERROR: ") + r.error}};
  return r.rows;
}

// The journal mode the file itself records, read on a raw handle.
QString journalMode(const QString& path) {
  QString error;
  sqlite3* db = openEncrypted(path, kPassword, false, &error);
  if (!db) return QStringLiteral("ERROR: ") + error;
  sqlite3_stmt* st = nullptr;
  QString mode;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return mode;
}

// A new database at `path` with a marker row in mbsms and `rows` rows in send, of which
// the last `deleted` are deleted again (their pages left free).
void makeDbWithFreePages(const QString& path, const QString& marker, int rows, int deleted) {
  QVERIFY(DbMaintenance::createDatabase(path, kPassword));
  Database d;
  d.configure(path, kPassword);
  QVERIFY(d.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES (?,0,'guest')"), {marker}).ok);
  QVERIFY(d.transaction([&] {
    for (int i = 0; i < rows; ++i)
      if (!d.exec(QStringLiteral("INSERT INTO send (uid, mobno) VALUES ('x', ?)"), {QString(500, QChar('9'))}).ok)
        return false;
    return true;
  }));
  QVERIFY(d.exec(QStringLiteral("DELETE FROM send WHERE sid > ?"), {rows - deleted}).ok);
}

// The first value of `sql` on `path` opened the way any program of the library opens it:
// keyed with the plain password (the library stretches it itself).
QString plainKeyedQuery(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  QString value = QStringLiteral("ERROR");
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_key(db, kPassword.constData(), int(kPassword.size())) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// Expected tables and columns of a new database.
const QMap<QString, QStringList>& expectedSchema() {
  static const QMap<QString, QStringList> schema = {
      {"telbook", {"id", "mobno", "tname", "othertel", "memo", "intime", "uid", "tid"}},
      {"tel", {"ID", "PID", "Caption", "uid"}},
      {"mb", {"ID", "PID", "Caption", "uid"}},
      {"mbsms", {"id", "msg", "tid", "uid"}},
      {"send",
       {"sid", "uid", "mobno", "num", "msg", "tag", "intime", "taskid", "resenttime", "resenttask", "resentresult",
        "sendtime", "segments", "cost"}},
      {"sendnumber", {"mobno", "sid"}},
      {"sendnumbered", {"upto"}},
      {"backsms", {"bid", "uid", "mobno", "msg", "msp", "intime"}},
      {"vlist", {"vid", "uid", "snum", "mode", "fcount", "vno", "tmoney", "vtxt", "vfile", "tag", "intime", "cost"}},
      {"vlog", {"id", "snum", "vno", "flong", "tmoney", "tag", "intime"}},
      {"mms_list", {"id", "uid", "snum", "mobcount", "mobno", "title", "coutent", "mmsfiles", "tag", "intime", "cost"}},
      {"Faxlist",
       {"fid", "uid", "snum", "fcount", "tmoney", "faxno", "linkman", "subject", "faxfile", "tag", "intime", "cost"}},
      {"faxlog", {"id", "snum", "faxno", "flong", "tmoney", "tag", "intime"}},
  };
  return schema;
}

}  // namespace

class TstDatabase : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void newFileHasEveryTableAndIsEncrypted() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    const QString db = install.file("db.db");
    QVERIFY(QFile::exists(db));
    QVERIFY(!readAll(db).startsWith("SQLite format 3"));  // encrypted on disk
    QVERIFY(!readAll(db).contains("telbook"));

    Database& c = Database::conn1();
    const auto& schema = expectedSchema();
    for (auto it = schema.begin(); it != schema.end(); ++it) {
      Database::Result r = c.exec(QStringLiteral("PRAGMA table_info(%1)").arg(it.key()));
      QVERIFY2(r.ok, qPrintable(r.error));
      QStringList cols;
      for (const auto& row : r.rows) cols << row[1].toString();
      QCOMPARE(cols, it.value());
    }
    // table names are case-insensitive, as statements spell Faxlist both ways
    QVERIFY(c.exec(QStringLiteral("SELECT count(*) FROM faxlist")).ok);
  }

  void columnDefaultsAndIdentity() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    Database::Result a = c.exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag) VALUES (?,?,?,?,?)"),
                                {"alice", "13800000000", 1, "hi", "成功"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY(c.exec(QStringLiteral("DELETE FROM send WHERE sid = ?"), {a.lastInsertId}).ok);
    Database::Result b = c.exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag) VALUES (?,?,?,?,?)"),
                                {"alice", "13800000001", 1, "hi", "成功"});
    QVERIFY(b.lastInsertId > a.lastInsertId);  // never reused, like an AutoNumber

    const QString intime = c.exec(QStringLiteral("SELECT intime FROM send")).rows.value(0).value(0).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(intime).hasMatch(),
             qPrintable(intime));
    const QDateTime stored = QDateTime::fromString(intime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 120);  // local time, not UTC
  }

  void receivedTextsAreStoredWhole() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    const QString reply = QString(300, QChar(0x56DE));
    QVERIFY(c.exec(QStringLiteral("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES (?,?,?,?,?)"),
                   {"alice", "13800000000", reply, "106", "2026-12-16 09:00:00"})
                .ok);
    QVERIFY(c.exec(QStringLiteral("INSERT INTO vlog (snum, vno, flong, tmoney, tag) VALUES (?,?,?,?,?)"),
                   {"12345", "13912345678", "30", 0.15, "成功"})
                .ok);
    QVERIFY(c.exec(QStringLiteral("INSERT INTO mms_list (uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag) "
                                  "VALUES (?,?,?,?,?,?,?,?)"),
                   {"alice", "123456789012", 1, "13800000000", QString(45, QChar('T')), "x", "a.jpg", "成功"})
                .ok);
    QCOMPARE(c.exec(QStringLiteral("SELECT msg FROM backsms")).rows[0][0].toString(), reply);
    QCOMPARE(c.exec(QStringLiteral("SELECT vno FROM vlog")).rows[0][0].toString(), QStringLiteral("13912345678"));
    QCOMPARE(c.exec(QStringLiteral("SELECT length(title) FROM mms_list")).rows[0][0].toInt(), 45);
  }

  void wrongPasswordFails() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT 1")).ok);
    Database::conn1().close();

    Database other;
    other.configure(install.file("db.db"), "not-the-password");
    QVERIFY(!other.open());
    QVERIFY(!other.error().isEmpty());
    Database::Result r = other.exec(QStringLiteral("SELECT count(*) FROM send"));
    QVERIFY(!r.ok);
  }

  void installSettingsPasswordIsUsed() {
    TempInstall install({{"DatabasePassword", "another-one"}});
    DbMaintenance::openAtStartup();
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT count(*) FROM send")).ok);
    QVERIFY(query(install.file("db.db"), kPassword, "SELECT 1").value(0).value(0).toString().startsWith("ERROR"));
    QCOMPARE(query(install.file("db.db"), "another-one", "SELECT 1").value(0).value(0).toInt(), 1);
  }

  void connectionReopensAfterClose() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    QVERIFY(c.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES (?,?,?)"), {"a", 0, "guest"}).ok);
    c.close();
    QVERIFY(!c.isOpen());
    QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM mbsms")).rows[0][0].toInt(), 1);
    QVERIFY(c.isOpen());
  }

  void parametersAreBoundNotSpliced() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    const QString evil = QStringLiteral("x'); DROP TABLE send; --");
    QVERIFY(c.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES (?,?,?)"), {evil, 0, evil}).ok);
    QCOMPARE(c.exec(QStringLiteral("SELECT msg FROM mbsms WHERE uid = ?"), {evil}).rows[0][0].toString(), evil);
    QVERIFY(c.exec(QStringLiteral("SELECT count(*) FROM send")).ok);
    QVERIFY(!c.exec(QStringLiteral("SELECT ? + ?"), {1}).ok);  // parameter count is checked
  }

  // The connection keeps its prepared statements: one run again from inside its own rows,
  // after it failed, and after the connection moved to another file.
  void keptStatementsRunAgain() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    const QString insert = QStringLiteral("INSERT INTO tel (ID, PID, Caption, uid) VALUES (?, ?, ?, ?)");
    for (int id : {1, 2, 3}) QVERIFY(c.exec(insert, {id, 0, QString::number(id), "demo"}).ok);
    const QString select = QStringLiteral("SELECT ID FROM tel WHERE uid = ? ORDER BY ID");
    QStringList seen;
    QVERIFY(c.forEachRow(select, {"demo"}, [&](const QVariantList& row) {
               seen << row[0].toString() + u':' + QString::number(c.exec(select, {"demo"}).rows.size());
               return true;
             }).ok);
    QCOMPARE(seen, QStringList({"1:3", "2:3", "3:3"}));

    QVERIFY(!c.exec(insert, {1, 0, "taken", "demo"}).ok);  // ID is unique
    QVERIFY2(c.exec(insert, {4, 0, "4", "demo"}).ok, qPrintable(c.error()));
    QCOMPARE(c.exec(select, {"demo"}).rows.size(), 4);

    QString error;
    const QString other = install.file("other.db");
    QVERIFY2(DbMaintenance::createDatabase(other, kPassword, &error), qPrintable(error));
    c.configure(other, kPassword);
    QCOMPARE(c.exec(select, {"demo"}).rows.size(), 0);
  }

  void workersShareTheConnectionSafely() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    constexpr int kRows = 40;
    auto writer = [&c](const QString& who) {
      for (int i = 0; i < kRows; ++i) {
        c.transaction([&] {
          return c
              .exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag) VALUES (?,?,?,?,?)"),
                    {who, QString::number(i), 1, "m", "成功"})
              .ok;
        });
        if (i % 8 == 0) c.close();  // a writer may close after its batch; others reopen
      }
    };
    QThread* t1 = QThread::create(writer, QStringLiteral("w1"));
    QThread* t2 = QThread::create(writer, QStringLiteral("w2"));
    t1->start();
    t2->start();
    writer(QStringLiteral("ui"));
    QVERIFY(t1->wait(60000));
    QVERIFY(t2->wait(60000));
    delete t1;
    delete t2;
    QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM send")).rows[0][0].toInt(), 3 * kRows);
  }

  // Start-up: the pick-up of a restored copy. The start never rewrites the file (it
  // stays as quick with a long history as with none); compaction is compactAtExit's.
  void startupCases_data() {
    QTest::addColumn<bool>("withDb");
    QTest::addColumn<bool>("withBak");
    QTest::addColumn<bool>("withLeftover");
    QTest::addColumn<QString>("expectedMarker");  // marker row found in db.db afterwards
    QTest::addColumn<bool>("bakRemains");
    QTest::newRow("db only: used as is") << true << false << false << "db" << false;
    QTest::newRow("bak only: becomes db") << false << true << false << "bak" << false;
    QTest::newRow("both: db used, bak kept") << true << true << false << "db" << true;
    QTest::newRow("leftover tmp: db used as is") << true << false << true << "db" << false;
  }
  void startupCases() {
    QFETCH(bool, withDb);
    QFETCH(bool, withBak);
    QFETCH(bool, withLeftover);
    QFETCH(QString, expectedMarker);
    QFETCH(bool, bakRemains);

    TempInstall install;
    if (withDb) makeDbWithFreePages(install.file("db.db"), "db", 200, 200);
    if (withBak) makeDbWithFreePages(install.file("db.bak"), "bak", 200, 200);
    if (withLeftover) install.writeFile("tmpDB.mdb", "half a copy");
    const QByteArray before = readAll(install.file(withDb ? "db.db" : "db.bak"));
    const QByteArray bakBefore = readAll(install.file("db.bak"));

    DbMaintenance::openAtStartup();

    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT msg FROM mbsms")).rows.value(0).value(0).toString(),
             expectedMarker);
    QCOMPARE(QFile::exists(install.file("db.bak")), bakRemains);
    if (bakRemains) QCOMPARE(readAll(install.file("db.bak")), bakBefore);
    QCOMPARE(QFile::exists(install.file("tmpDB.mdb")), withLeftover);
    Database::conn1().close();
    QCOMPARE(readAll(install.file("db.db")), before);
  }

  // Compaction as the program ends: only when a quarter of the file or more is free pages;
  // the copy opens with the same password, also in a program that stretches the password
  // itself (the library keyed with the plain password).
  void compactionOnlyWhenWorthwhile_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("withLeftover");
    QTest::addColumn<bool>("inUse");  // by a terminal command (another process)
    QTest::addColumn<bool>("compacted");
    QTest::newRow("most rows deleted: compacted") << 400 << 300 << false << false << true;
    QTest::newRow("about a third deleted: compacted") << 400 << 150 << false << false << true;
    QTest::newRow("a few rows deleted: left as is") << 400 << 40 << false << false << false;
    QTest::newRow("nothing deleted: left as is") << 400 << 0 << false << false << false;
    QTest::newRow("leftover tmp: left as is") << 400 << 300 << true << false << false;
    QTest::newRow("in use by a terminal command: left as is") << 400 << 300 << false << true << false;
  }
  void compactionOnlyWhenWorthwhile() {
    QFETCH(int, rows);
    QFETCH(int, deleted);
    QFETCH(bool, withLeftover);
    QFETCH(bool, inUse);
    QFETCH(bool, compacted);
    TempInstall install;
    const QString db = install.file("db.db");
    makeDbWithFreePages(db, "db", rows, deleted);
    if (withLeftover) install.writeFile("tmpDB.mdb", "half a copy");
    std::optional<FileUse> commandUse;
    if (inUse) commandUse.emplace(db);
    const QByteArray before = readAll(db);
    const auto space = DbMaintenance::freeSpace(db, kPassword);
    QVERIFY(space && space->pages > 0);
    QCOMPARE(DbMaintenance::compactionWorthwhile(db, kPassword), space->freePages * 4 >= space->pages);

    DbMaintenance::openAtStartup();
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT 1")).ok);  // the run's connection, open
    QCOMPARE(DbMaintenance::compactAtExit(), compacted);

    QVERIFY(!Database::conn1().isOpen());
    QCOMPARE(QFile::exists(install.file("tmpDB.mdb")), withLeftover);
    const QByteArray after = readAll(db);
    if (compacted) {
      QVERIFY(after.size() < before.size());
      QCOMPARE(DbMaintenance::freeSpace(db, kPassword)->freePages, 0);
    } else {
      QCOMPARE(after, before);
    }
    QCOMPARE(plainKeyedQuery(db, "SELECT msg FROM mbsms"), QStringLiteral("db"));
    QCOMPARE(plainKeyedQuery(db, "SELECT count(*) FROM send"), QString::number(rows - deleted));
    QString why;
    QVERIFY2(DbMaintenance::checkDatabase(db, kPassword, &why), qPrintable(why));
  }

  // The password is stretched into the file's key once per run: the start's checks, the
  // shared connection and a compaction copy all take the key kept in memory. Files keyed
  // this way and files keyed by the library from the password open either way.
  void oneKeyStretchingPerRun() {
    TempInstall install;
    const QString db = install.file("db.db");
    makeDbWithFreePages(db, "db", 400, 300);
    DatabaseKey::forgetAll();
    const int before = DatabaseKey::derivations();
    DbMaintenance::openAtStartup();
    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT msg FROM mbsms")).rows.value(0).value(0).toString(),
             QStringLiteral("db"));
    Database::conn1().close();
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT 1")).ok);  // reopened
    QVERIFY(DbMaintenance::compactAtExit());
    QVERIFY(Database::conn1().exec(QStringLiteral("SELECT 1")).ok);  // the compacted file
    QCOMPARE(DatabaseKey::derivations() - before, 1);
    Database::conn1().close();

    // a file the library keyed from the password itself
    const QString plain = install.file("plain.db");
    {
      sqlite3* raw = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(plain).constData(), &raw), SQLITE_OK);
      QCOMPARE(sqlite3_key(raw, kPassword.constData(), int(kPassword.size())), SQLITE_OK);
      QCOMPARE(sqlite3_exec(raw, "CREATE TABLE t (x); INSERT INTO t VALUES ('plain')", nullptr, nullptr, nullptr),
               SQLITE_OK);
      sqlite3_close(raw);
    }
    QCOMPARE(query(plain, kPassword, "SELECT x FROM t").value(0).value(0).toString(), QStringLiteral("plain"));
    QVERIFY(query(plain, "another", "SELECT x FROM t").value(0).value(0).toString().startsWith("ERROR"));
  }

  // A database that cannot be used is moved aside (never deleted) and replaced by a
  // whole db.bak or a new database, and the user is told which; an empty file is
  // simply a database still to be made.
  void damagedDatabases_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("withBak");
    QTest::addColumn<QString>("told");  // a piece of the notice; empty: no notice
    QTest::newRow("truncated") << "truncated" << false << "已新建一个空的数据库";
    QTest::newRow("random bytes") << "random" << false << "已新建一个空的数据库";
    QTest::newRow("wrong key") << "key" << false << "已新建一个空的数据库";
    QTest::newRow("a table missing") << "table" << false << "缺少数据表 send";
    QTest::newRow("truncated, whole backup") << "truncated" << true << "已从备份 db.bak 恢复数据库";
    QTest::newRow("zero length") << "empty" << false << "";
    QTest::newRow("zero length, whole backup") << "empty" << true << "已从备份 db.bak 恢复数据库";
  }
  void damagedDatabases() {
    QFETCH(QString, damage);
    QFETCH(bool, withBak);
    QFETCH(QString, told);
    TempInstall install;
    const QString db = install.file("db.db");
    QVERIFY(DbMaintenance::createDatabase(db, damage == "key" ? QByteArray("another key") : kPassword));
    {
      Database d;
      d.configure(db, damage == "key" ? QByteArray("another key") : kPassword);
      QVERIFY(d.transaction([&] {
        for (int i = 0; i < 300; ++i)
          d.exec(QStringLiteral("INSERT INTO send (uid, mobno) VALUES ('x', ?)"), {QString(200, QChar('1'))});
        return true;
      }));
      if (damage == "table") QVERIFY(d.exec(QStringLiteral("DROP TABLE send")).ok);
    }
    if (withBak) {
      QVERIFY(DbMaintenance::createDatabase(install.file("db.bak"), kPassword));
      Database b;
      b.configure(install.file("db.bak"), kPassword);
      QVERIFY(b.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES ('from bak', 0, 'guest')")).ok);
    }
    QByteArray bytes = readAll(db);
    if (damage == "truncated") bytes.truncate(bytes.size() / 2 + 100);
    if (damage == "random") {
      for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
    }
    if (damage == "empty") bytes.clear();
    install.writeFile("db.db", bytes);

    const QString notice = DbMaintenance::openAtStartup();

    if (told.isEmpty()) {
      QCOMPARE(notice, QString());
    } else {
      QVERIFY2(notice.contains("本地数据库 db.db 已损坏") && notice.contains(told), qPrintable(notice));
      // the damaged file is kept, byte for byte, under a name with the time
      const QStringList aside = QDir(install.path()).entryList({"db.db.damaged-*"});
      QCOMPARE(aside.size(), 1);
      QVERIFY(notice.contains(aside.first()));
      QCOMPARE(readAll(install.file(aside.first())), bytes);
    }
    QString why;
    QVERIFY2(DbMaintenance::checkDatabase(db, kPassword, &why), qPrintable(why));
    QVERIFY(Database::conn1().exec(QStringLiteral("INSERT INTO send (uid, mobno) VALUES ('y', '1')")).ok);
    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT count(*) FROM mbsms")).rows[0][0].toInt(), withBak ? 1 : 0);
    Database::conn1().close();
  }

  void failedCompactionLeavesFileUntouched() {
    TempInstall install;
    QVERIFY(DbMaintenance::createDatabase(install.file("db.db"), kPassword));
    const QByteArray before = readAll(install.file("db.db"));
    QVERIFY(!DbMaintenance::CampactAccessDB(install.file("db.db"), "wrong password"));
    QCOMPARE(readAll(install.file("db.db")), before);
    QVERIFY(!QFile::exists(install.file("tmpDB.mdb")));
    QVERIFY(!DbMaintenance::CampactAccessDB(install.file("missing.db"), kPassword));
  }

  // A crash between the finished copy and the replacement must leave the
  // database whole: the child process dies right before the rename.
  void interruptedCompactionKeepsDatabase() {
    TempInstall install;
    QVERIFY(DbMaintenance::createDatabase(install.file("db.db"), kPassword));
    {
      Database d;
      d.configure(install.file("db.db"), kPassword);
      QVERIFY(d.exec(QStringLiteral("INSERT INTO telbook (mobno, tname, uid, tid) VALUES ('139', '王', 'a', 0)")).ok);
    }
    const QByteArray before = readAll(install.file("db.db"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESKO_CRASH_COMPACT"), install.file("db.db"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);

    QCOMPARE(readAll(install.file("db.db")), before);
    QCOMPARE(query(install.file("db.db"), kPassword, "SELECT tname FROM telbook").value(0).value(0).toString(),
             QStringLiteral("王"));
    // the finished copy is left behind; the database is used uncompacted
    QVERIFY(QFile::exists(install.file("tmpDB.mdb")));
    DbMaintenance::openAtStartup();
    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT count(*) FROM telbook")).rows[0][0].toInt(), 1);
  }

  void backupCopyReplacesTarget() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    QVERIFY(Database::conn1().exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES ('keep', 0, 'a')")).ok);
    QTemporaryDir target;
    const QString file = target.path() + QStringLiteral("/备份.db");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    QVERIFY(DbMaintenance::backupCopy(file));  // while the connection is open
    QCOMPARE(query(file, kPassword, "SELECT msg FROM mbsms").value(0).value(0).toString(), QStringLiteral("keep"));
    QString error;
    QVERIFY(!DbMaintenance::backupCopy(target.path() + QStringLiteral("/no/such/dir/x.db"), &error));
    QVERIFY(!error.isEmpty());
  }

  // Restoring a backup: only a backup that opens with the installation's password and
  // holds every table replaces db.db; the former file is kept aside under a dated name.
  // Refused, nothing changes: the same bytes, no file aside, the connection as it was.
  void restoreBackup_data() {
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("why");  // a piece of the reason; empty: restored
    QTest::newRow("good backup") << "good"
                                 << "";
    QTest::newRow("wrong key") << "key"
                               << "无法用本机的数据库密码打开";
    QTest::newRow("damaged file") << "truncated"
                                  << "无法用本机的数据库密码打开";
    QTest::newRow("not a database") << "text"
                                    << "无法用本机的数据库密码打开";
    QTest::newRow("empty file") << "empty"
                                << "文件是空的";
    QTest::newRow("a table missing") << "table"
                                     << "缺少数据表 send";
    QTest::newRow("the file in use") << "self"
                                     << "正在使用的数据库";
    QTest::newRow("during a send") << "sending"
                                   << "发送任务正在进行";
    QTest::newRow("a terminal command working on it") << "command"
                                                      << "命令行程序使用";
    QTest::newRow("no such file") << "missing"
                                  << "文件不存在";
  }
  void restoreBackup() {
    QFETCH(QString, backup);
    QFETCH(QString, why);
    TempInstall install;
    std::optional<FileUse> commandUse;
    DbMaintenance::openAtStartup();
    Database& c = Database::conn1();
    QVERIFY(c.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES ('in the backup', 0, 'a')")).ok);
    QTemporaryDir folder;
    QString file = folder.path() + QStringLiteral("/备份.db");
    QVERIFY(DbMaintenance::backupCopy(file));
    QVERIFY(c.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES ('written later', 0, 'a')")).ok);
    QVERIFY(c.exec(QStringLiteral("INSERT INTO telbook (mobno, uid) VALUES ('13900000001', 'a')")).ok);

    if (backup == "key") {
      QFile::remove(file);
      QVERIFY(DbMaintenance::createDatabase(file, "another key"));
    } else if (backup == "truncated") {
      QByteArray bytes = readAll(file);
      bytes.truncate(bytes.size() / 2 + 100);
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes);
    } else if (backup == "text" || backup == "empty") {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      if (backup == "text") f.write(QByteArray("名单\n13900000001\n").repeated(200));
    } else if (backup == "table") {
      Database b;
      b.configure(file, kPassword);
      QVERIFY(b.exec(QStringLiteral("DROP TABLE send")).ok);
    } else if (backup == "self") {
      file = install.file("db.db");
    } else if (backup == "sending") {
      QVERIFY(c.setWriteAheadLog(true));
    } else if (backup == "command") {
      commandUse.emplace(install.file("db.db"));
    } else if (backup == "missing") {
      file += QStringLiteral(".gone");
    }
    c.checkpoint();
    const QByteArray before = readAll(install.file("db.db"));
    const QByteArray backupBytes = readAll(file);

    const DbMaintenance::RestoreOutcome out = DbMaintenance::restoreBackup(file);

    const QStringList aside = QDir(install.path()).entryList({QStringLiteral("db.db.before-restore-*")});
    QVERIFY(!QFile::exists(install.file("db.db.restore-part")));
    QCOMPARE(readAll(file), backupBytes);  // the chosen file is only read
    if (!why.isEmpty()) {
      QVERIFY(!out.ok);
      QVERIFY2(out.why.contains(why), qPrintable(out.why));
      QVERIFY(aside.isEmpty());
      // (While a send writes through the log, the file's own bytes are the log's business:
      // there the rows tell.)
      if (backup != "sending") QCOMPARE(readAll(install.file("db.db")), before);
      const Database::Result r = c.exec(QStringLiteral("SELECT count(*) FROM mbsms"));
      QVERIFY2(r.ok, qPrintable(r.error));
      QCOMPARE(r.rows.value(0).value(0).toInt(), 2);
      if (backup == "sending") QVERIFY(c.setWriteAheadLog(false));
      c.close();
      return;
    }
    QVERIFY2(out.ok, qPrintable(out.why));
    QCOMPARE(aside.size(), 1);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^db\\.db\\.before-restore-\\d{8}-\\d{6}$")).match(aside.first()).hasMatch(),
        qPrintable(aside.first()));
    QCOMPARE(out.setAside, install.file(aside.first()));
    QCOMPARE(readAll(out.setAside), before);  // the former file, every byte
    // The shared connection reads the backup now.
    const Database::Result msgs = c.exec(QStringLiteral("SELECT msg FROM mbsms"));
    QVERIFY2(msgs.ok, qPrintable(msgs.error));
    QCOMPARE(msgs.rows, QList<QVariantList>{{QStringLiteral("in the backup")}});
    QCOMPARE(out.rows.value(0), qMakePair(QStringLiteral("telbook"), qint64(0)));
    QVERIFY(out.rows.contains(qMakePair(QStringLiteral("mbsms"), qint64(1))));
    QCOMPARE(out.rows.size(), DbMaintenance::schemaTables().size());
    c.close();
    QCOMPARE(readAll(install.file("db.db")), backupBytes);
  }

  // A send task commits through the write-ahead log: meanwhile a backup copy of the file
  // alone holds every commit; afterwards the file is back in its usual mode, log gone.
  void writeAheadLogWhileSending() {
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& db = Database::conn1();
    QVERIFY(db.setWriteAheadLog(true));
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO send (uid, mobno, num, tag) VALUES ('a', '13900000001', 1, '成功')")).ok);
    QVERIFY(QFile::exists(install.file("db.db-wal")));
    QTemporaryDir target;
    const QString copy = target.path() + QStringLiteral("/copy.db");
    QVERIFY(DbMaintenance::backupCopy(copy));
    QCOMPARE(query(copy, kPassword, "SELECT mobno FROM send").value(0).value(0).toString(),
             QStringLiteral("13900000001"));
    QVERIFY(db.setWriteAheadLog(false));
    QVERIFY(!QFile::exists(install.file("db.db-wal")));
    QCOMPARE(journalMode(install.file("db.db")), QStringLiteral("delete"));
    db.close();
  }

  // A program that died during a task leaves the log beside the file. Opened again, the
  // file takes the log's commits and its usual mode back. A damaged file takes its own
  // log aside with it, and a log whose file is gone is never read into another file.
  void logLeftByADeadProgram_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("opened again") << "open";
    QTest::newRow("file damaged") << "damage";
    QTest::newRow("file gone, backup waiting") << "gone";
    QTest::newRow("older copy put back by hand") << "older";
    QTest::newRow("log without the program's mark") << "unmarked";
  }
  void logLeftByADeadProgram() {
    QFETCH(QString, then);
    TempInstall install;
    const QString db = install.file("db.db");
    QVERIFY(DbMaintenance::createDatabase(db, kPassword));
    const bool foreign = then == "older" || then == "unmarked";
    if (foreign) QVERIFY(query(db, kPassword, "INSERT INTO mbsms (msg, tid, uid) VALUES ('old', 0, 'a')").isEmpty());
    const QByteArray older = readAll(db);
    if (then == "gone") {
      QVERIFY(DbMaintenance::createDatabase(install.file("db.bak"), kPassword));
      QVERIFY(query(install.file("db.bak"), kPassword, "INSERT INTO mbsms (msg, tid, uid) VALUES ('bak', 0, 'a')")
                  .isEmpty());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESKO_DIE_WITH_LOG"), db);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 3);
    const QByteArray log = readAll(db + "-wal");
    QVERIFY(!log.isEmpty());
    if (then == "damage") {
      QByteArray bytes = readAll(db);
      for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
      install.writeFile("db.db", bytes);
    }
    if (then == "gone") QVERIFY(QFile::remove(db));
    if (then == "older") install.writeFile("db.db", older);  // the copy from before the task, put back
    if (then == "unmarked") QVERIFY(QFile::remove(db + "-logmark"));

    const QString notice = DbMaintenance::openAtStartup();
    const int rows =
        Database::conn1().exec(QStringLiteral("SELECT count(*) FROM send WHERE uid = 'dead'")).rows[0][0].toInt();
    if (then == "open") {
      QCOMPARE(notice, QString());
      QCOMPARE(rows, 20);
    } else {
      QCOMPARE(rows, 0);
    }
    if (then == "damage") {
      // Checking the file read the log into it: the file kept aside holds every page the
      // log held (the log's last copy of each), so no commit of the dead task is lost.
      QVERIFY2(notice.contains("已新建一个空的数据库"), qPrintable(notice));
      const QStringList aside = QDir(install.path()).entryList({"db.db.damaged-*"});
      QCOMPARE(aside.size(), 1);
      const QByteArray kept = readAll(install.file(aside.first()));
      const qsizetype page = 1024, frame = 24 + page;
      QMap<quint32, QByteArray> lastCopy;
      for (qsizetype at = 32; at + frame <= log.size(); at += frame)
        lastCopy[qFromBigEndian<quint32>(log.constData() + at)] = log.mid(at + 24, page);
      QVERIFY(!lastCopy.isEmpty());
      for (auto it = lastCopy.cbegin(); it != lastCopy.cend(); ++it)
        QVERIFY2(kept.mid(qsizetype(it.key() - 1) * page, page) == it.value(), qPrintable(QString::number(it.key())));
    }
    if (foreign) {
      // The log is kept, byte for byte, and the file keeps what it held.
      QVERIFY2(notice.contains("没有把它写入数据库"), qPrintable(notice));
      const QStringList aside = QDir(install.path()).entryList({"db.db-wal.aside-*"});
      QCOMPARE(aside.size(), 1);
      QVERIFY2(notice.contains(aside.first()), qPrintable(notice));
      QCOMPARE(readAll(install.file(aside.first())), log);
      QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT msg FROM mbsms")).rows.value(0).value(0).toString(),
               QStringLiteral("old"));
    }
    if (then == "gone") {
      QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT msg FROM mbsms")).rows.value(0).value(0).toString(),
               QStringLiteral("bak"));
      QString why;
      QVERIFY2(DbMaintenance::checkDatabase(db, kPassword, &why), qPrintable(why));
    }
    Database::conn1().close();
    QVERIFY(!QFile::exists(db + "-wal"));
    QCOMPARE(journalMode(db), QStringLiteral("delete"));
  }

  // The history, the settings, the backups and the key are the user's alone: new files
  // are made 0600, and files an older version left readable are tightened at start.
  void dataFilesAreTheOwnersOnly_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("new files") << false;
    QTest::newRow("files left readable by others") << true;
  }
  void dataFilesAreTheOwnersOnly() {
    QFETCH(bool, existing);
    TempInstall install;
    QStringList names = {"db.db", "db.bak", "lumex.ini"};
    if (existing) names << "db.db.damaged-20260101-000000";
    if (existing) {
      for (const QString& name : {QStringLiteral("db.db"), QStringLiteral("db.bak")})
        QVERIFY(DbMaintenance::createDatabase(install.file(name), kPassword));
      install.writeFile("lumex.ini", "[login]\r\nuid=alice\r\n");
      install.writeFile("db.db.damaged-20260101-000000", "kept");
      QVERIFY(!ProtectedData::protect("x").isEmpty());  // makes the key file
      for (const QString& path : {install.file("db.db"), install.file("db.bak"), install.file("lumex.ini"),
                                  install.file("db.db.damaged-20260101-000000"), ProtectedData::keyFilePath()})
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    DbMaintenance::openAtStartup();
    if (!existing) {
      QVERIFY(Config().setUid(QStringLiteral("alice")));
      QVERIFY(Config().setRememberedPassword(QStringLiteral("pw1")));
      QVERIFY(DbMaintenance::backupCopy(install.file("db.bak")));
    }
    for (const QString& name : names) QCOMPARE(modeOf(install.file(name)), 0600);
    QCOMPARE(modeOf(ProtectedData::keyFilePath()), 0600);
    // the compacted copy that replaces db.db
    Database::conn1().close();
    QVERIFY(DbMaintenance::CampactAccessDB(install.file("db.db"), kPassword));
    QCOMPARE(modeOf(install.file("db.db")), 0600);
  }

  // Where the installation directory takes no files (an installed program), the data
  // live in a per-user folder: made 0700, or tightened to it when it is there already.
  // The installation directory is made read-only here with a read-only tmpfs, since root
  // writes past permission bits.
  void perUserDataFolderIsPrivate_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("folder made") << false;
    QTest::newRow("folder left open to others") << true;
  }
  void perUserDataFolderIsPrivate() {
    QFETCH(bool, existing);
    TempInstall install;
    QTemporaryDir home;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    struct Undo {
      QString mounted;
      QByteArray data;
      ~Undo() {
        if (!mounted.isEmpty()) umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        if (data.isEmpty())
          qunsetenv("XDG_DATA_HOME");
        else
          qputenv("XDG_DATA_HOME", data);
        InstallSettings::reload();
      }
    } undo{{}, oldData};
    if (mount("tmpfs", QFile::encodeName(install.path()).constData(), "tmpfs", MS_RDONLY, "size=16k") != 0)
      QSKIP(qPrintable("mount -t tmpfs is refused here (" + QString::fromLocal8Bit(strerror(errno)) +
                       "): no read-only installation directory to test with"));
    undo.mounted = install.path();
    InstallSettings::reload();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(folder.startsWith(home.path()));
    if (existing) {
      QVERIFY(QDir().mkpath(folder));
      QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    DbMaintenance::openAtStartup();
    QCOMPARE(InstallDir::dataPath(), QDir::cleanPath(folder));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(folder + "/db.db"), 0600);
    Database::conn1().close();
  }

  void deleteTree_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("no trailing slash") << "";
    QTest::newRow("trailing slash") << "/";
  }
  void deleteTree() {
    QFETCH(QString, suffix);
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/updatedir");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub/deeper")));
    QFile f(dir + QStringLiteral("/sub/deeper/.hidden"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile ro(dir + QStringLiteral("/readonly.txt"));
    QVERIFY(ro.open(QIODevice::WriteOnly));
    ro.close();
    QFile::setPermissions(ro.fileName(), QFile::ReadOwner);
    // a link pointing out of the tree must not take the outside with it
    const QString outside = root.path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    QFile keep(outside + QStringLiteral("/keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    QVERIFY(QFile::link(outside, dir + QStringLiteral("/sub/link")));

    DbMaintenance::DeleteTree(dir + suffix);
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));

    DbMaintenance::DeleteTree(dir);                                    // missing: nothing happens
    DbMaintenance::DeleteTree(outside + QStringLiteral("/keep.txt"));  // a file is not a directory
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
  }
};

// Child mode of logLeftByADeadProgram: commits 20 rows through the write-ahead log and
// ends without closing the file.
static int dieWithLog(const char* path) {
  Database db;
  db.configure(QString::fromLocal8Bit(path), kPassword);
  if (!db.setWriteAheadLog(true)) return 1;
  for (int i = 0; i < 20; ++i)
    if (!db.exec(QStringLiteral("INSERT INTO send (uid, mobno, num) VALUES ('dead', ?, 1)"), {QString::number(i)}).ok)
      return 2;
  std::_Exit(3);
}

// Child mode of interruptedCompactionKeepsDatabase: dies right before the rename.
static int crashCompact(const char* path) {
  DbMaintenance::CampactAccessDB(QString::fromLocal8Bit(path), kPassword, [] { std::abort(); });
  return 0;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const char* path = std::getenv("VESKO_CRASH_COMPACT")) return crashCompact(path);
  if (const char* path = std::getenv("VESKO_DIE_WITH_LOG")) return dieWithLog(path);
  TstDatabase test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
