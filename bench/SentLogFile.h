#pragma once
// A sent log of many rows of one account in a new encrypted database file, the way a
// long history leaves it: rows of two numbers, mostly accepted, a message text of usual
// length, a time per row. About 190 bytes a row on disk.
#include <QString>

#include <cstdio>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"

// Creates `path` with `key` and `rows` rows of account "demo" in the sent log; false (said
// on stderr) when it cannot.
inline bool makeSentLogFile(const QString& path, const QByteArray& key, qint64 rows) {
  QString error;
  if (!DbMaintenance::createDatabase(path, key, &error)) {
    std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
    return false;
  }
  Database db;
  db.configure(path, key);
  const Database::Result r =
      db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                             "INSERT INTO send (uid, mobno, num, msg, tag, intime, taskid) "
                             "SELECT 'demo', printf('138%08d,139%08d', i, i), 2, "
                             "'【商城】您的订单已发货，运单号 ' || (1000000 + i) || '，请注意查收。退订回T', "
                             "CASE WHEN i % 7 = 0 THEN '失败' ELSE '成功' END, "
                             "strftime('%Y-%m-%d %H:%M:%S', '2026-01-01', '+' || (i * 30) || ' seconds'), "
                             "(i - 1) / 200 + 1 FROM c"),
              {rows});
  if (!r.ok) std::fprintf(stderr, "cannot fill the sent log: %s\n", qPrintable(r.error));
  return r.ok;
}
