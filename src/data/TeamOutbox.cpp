/*
 * Keeps the team's data on the local file so that sending never waits for the server. add() stores
 * each sent row as compact JSON in teamoutbox under its id. flush() reads the rows back in
 * batches, rebuilds them, writes each batch to the store in one store transaction, and then
 * deletes that batch locally. Opt-out changes go the same way through teamoptoutchange, in
 * sequence order. TeamOptOutCopy replaces the local opt-out copy and its time stamp, and reports
 * how old the copy is.
 */
#include "data/TeamOutbox.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "data/Database.h"
#include "data/OptOutList.h"

namespace {

const QString kSms = QStringLiteral("sms");

// INSERT OR IGNORE: queuing an id that is already waiting keeps the first row and still reports
// success. The account is trimmed so that the uid matches the trimmed account the readers query
// with.
bool queue(Database& local, const QString& account, const QUuid& id, const QString& kind, const QJsonObject& row,
           QString* error) {
  const auto r = local.exec(QStringLiteral("INSERT OR IGNORE INTO teamoutbox (id, uid, kind, row) VALUES (?, ?, ?, ?)"),
                            {id.toString(QUuid::WithoutBraces), account.trimmed(), kind,
                             QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))});
  if (!r.ok && error) *error = QStringLiteral("无法把记录放入待上传队列：%1").arg(r.error);
  return r.ok;
}

// Any name other than "voice" or "mms" comes back as Fax, an empty or unknown one included.
TeamStore::TaskKind taskKindOf(const QString& name) {
  if (name == QLatin1String("voice")) return TeamStore::TaskKind::Voice;
  if (name == QLatin1String("mms")) return TeamStore::TaskKind::Mms;
  return TeamStore::TaskKind::Fax;
}

}  // namespace

namespace TeamOutbox {

bool add(Database& local, const QString& account, const TeamStore::SmsRow& row, QString* error) {
  // A row that already has an id keeps it, so the server gets the same id the caller knows. A null
  // id gets a fresh one.
  const QUuid id = row.id.isNull() ? QUuid::createUuid() : row.id;
  return queue(local, account, id, kSms,
               {{"desk", row.desk},
                {"mobno", row.mobno},
                {"num", row.num},
                {"msg", row.msg},
                {"tag", row.tag},
                {"intime", row.intime},
                {"segments", row.segments},
                {"cost", row.cost}},
               error);
}

bool add(Database& local, const QString& account, const TeamStore::TaskRow& row, QString* error) {
  const QUuid id = row.id.isNull() ? QUuid::createUuid() : row.id;
  return queue(local, account, id, TeamStore::kindName(row.kind),
               {{"desk", row.desk},
                {"snum", row.snum},
                {"numbers", row.numbers},
                {"count", row.count},
                {"amount", row.amount},
                {"title", row.title},
                {"content", row.content},
                {"files", row.files},
                {"tag", row.tag},
                {"intime", row.intime}},
               error);
}

// count(*) gives one row whenever the query succeeds, so -1 means the read failed.
int pending(Database& local, const QString& account) {
  const auto r = local.exec(QStringLiteral("SELECT count(*) FROM teamoutbox WHERE uid = ?"), {account.trimmed()});
  return r.ok && !r.rows.isEmpty() ? r.rows[0][0].toInt() : -1;
}

// Each pass takes the oldest rows, at most `batch` of them (a batch below 1 counts as 1), and the
// loop ends when a pass finds none. For example, 1200 waiting rows with batch 500 give passes of
// 500, 500 and 200, then an empty one that returns `written`.
int flush(Database& local, TeamStore& team, int batch, QString* error) {
  const QString account = team.account();
  int written = 0;
  for (;;) {
    const auto r =
        local.exec(QStringLiteral("SELECT id, kind, row FROM teamoutbox WHERE uid = ? ORDER BY intime, id LIMIT ?"),
                   {account, qMax(1, batch)});
    if (!r.ok) {
      if (error) *error = QStringLiteral("无法读取待上传队列：%1").arg(r.error);
      return -1;
    }
    if (r.rows.isEmpty()) return written;
    QList<TeamStore::SmsRow> sms;
    QList<TeamStore::TaskRow> tasks;
    QVariantList ids;
    for (const QVariantList& row : r.rows) {
      const QUuid id = QUuid::fromString(row[0].toString());
      // Text that does not parse as JSON gives an empty object, so that row goes with empty
      // strings and zeros.
      const QJsonObject o = QJsonDocument::fromJson(row[2].toString().toUtf8()).object();
      // The stored id value is kept as read, so the DELETE below matches the exact text in the
      // table.
      ids << row[0];
      if (row[1].toString() == kSms) {
        // Rows queued before rows kept their messages and cost go without them.
        sms.append({id, o["desk"].toString(), o["mobno"].toString(), o["num"].toInt(), o["msg"].toString(),
                    o["tag"].toString(), o["intime"].toString(), o["segments"].toInt(), o["cost"].toString()});
      } else {
        TeamStore::TaskRow t;
        t.id = id;
        t.kind = taskKindOf(row[1].toString());
        t.desk = o["desk"].toString();
        t.snum = o["snum"].toString();
        t.numbers = o["numbers"].toString();
        t.count = o["count"].toInt();
        t.amount = o["amount"].toString();
        t.title = o["title"].toString();
        t.content = o["content"].toString();
        t.files = o["files"].toString();
        t.tag = o["tag"].toString();
        t.intime = o["intime"].toString();
        tasks << t;
      }
    }
    // Only rows new to the server count, so `written` can be smaller than the number of rows
    // removed from the outbox.
    int fresh = 0;
    QString why;
    // Both lists of one batch go in a single store transaction, so the server gets the whole batch
    // or none of it.
    const bool uploaded = team.transaction(
        QStringLiteral("outbox"),
        [&](QString* e) {
          const int a = team.uploadSmsRows(sms, e);
          if (a < 0) return false;
          const int b = team.uploadTaskRows(tasks, e);
          if (b < 0) return false;
          fresh = a + b;
          return true;
        },
        &why);
    // Batches from earlier passes stay written and removed. Only this batch and later ones wait.
    if (!uploaded) {
      if (error) *error = QStringLiteral("记录暂时无法写入团队数据库，将在下次连接时再写：%1").arg(why);
      return -1;
    }
    written += fresh;
    // The server has them: off the outbox. Should this fail, the next flush sends them again
    // and the server keeps its one copy.
    QString removeError;
    // The batch is removed locally only after the server holds it.
    const bool removed = local.transaction(
        [&] {
          for (const QVariant& id : ids)
            if (!local.exec(QStringLiteral("DELETE FROM teamoutbox WHERE id = ?"), {id}).ok) return false;
          return true;
        },
        &removeError);
    if (!removed) {
      if (error) *error = QStringLiteral("无法更新待上传队列：%1").arg(removeError);
      return -1;
    }
  }
}

// Numbers that normalize to empty are skipped. At the first failing insert it returns false, and
// the rows already inserted stay for the caller's transaction to deal with.
bool addOptOutChange(Database& local, const QString& account, const QStringList& numbers, bool removed,
                     QString* error) {
  for (const QString& n : numbers) {
    const QString number = OptOutList::normalized(n);
    if (number.isEmpty()) continue;
    const auto r = local.exec(QStringLiteral("INSERT INTO teamoptoutchange (uid, mobno, removed) VALUES (?, ?, ?)"),
                              {account.trimmed(), number, removed ? 1 : 0});
    if (!r.ok) {
      if (error) *error = QStringLiteral("无法把退订变更放入待上传队列：%1").arg(r.error);
      return false;
    }
  }
  return true;
}

int pendingOptOutChanges(Database& local, const QString& account) {
  const auto r = local.exec(QStringLiteral("SELECT count(*) FROM teamoptoutchange WHERE uid = ?"), {account.trimmed()});
  return r.ok && !r.rows.isEmpty() ? r.rows[0][0].toInt() : -1;
}

int flushOptOutChanges(Database& local, TeamStore& team, QString* error) {
  const QString account = team.account();
  const auto r = local.exec(
      QStringLiteral("SELECT seq, mobno, removed FROM teamoptoutchange WHERE uid = ? ORDER BY seq"), {account});
  if (!r.ok) {
    if (error) *error = QStringLiteral("无法读取待上传的退订变更：%1").arg(r.error);
    return -1;
  }
  if (r.rows.isEmpty()) return 0;
  // Runs of additions and of removals, in the order they were made.
  QList<QPair<bool, QStringList>> runs;
  // Consecutive changes of the same kind are grouped, and order is kept. For example, add A, add
  // B, remove A, add C gives runs (add [A,B]), (remove [A]), (add [C]), so A ends up removed as it
  // did locally.
  for (const QVariantList& row : r.rows) {
    const bool removed = row[2].toInt() != 0;
    if (runs.isEmpty() || runs.last().first != removed) runs.append(qMakePair(removed, QStringList()));
    runs.last().second << row[1].toString();
  }
  QString why;
  const bool applied = team.transaction(
      QStringLiteral("optout"),
      [&](QString* e) {
        for (const auto& [removed, numbers] : runs) {
          // removeOptOuts reports failure as false, and addOptOuts as a negative count.
          if (removed ? !team.removeOptOuts(numbers, e) : team.addOptOuts(numbers, e) < 0) return false;
        }
        return true;
      },
      &why);
  if (!applied) {
    if (error) *error = QStringLiteral("退订变更暂时无法写入团队数据库，将在下次连接时再写：%1").arg(why);
    return -1;
  }
  // Only rows up to the last seq read are deleted, so rows with a higher seq stay for the next
  // flush.
  const qint64 last = r.rows.last()[0].toLongLong();
  const auto removed =
      local.exec(QStringLiteral("DELETE FROM teamoptoutchange WHERE uid = ? AND seq <= ?"), {account, last});
  if (!removed.ok) {
    // Applied again next time: adding or removing a number twice leaves the same list.
    if (error) *error = QStringLiteral("无法更新待上传的退订变更：%1").arg(removed.error);
    return -1;
  }
  // Counts change rows, not runs.
  return int(r.rows.size());
}

}  // namespace TeamOutbox

namespace TeamOptOutCopy {

// The server's list is fetched before anything local is touched, so a failed fetch leaves the copy
// and its time as they were. The body below returns false at its first failing statement.
bool refresh(Database& local, TeamStore& team, const QDateTime& now, QString* error) {
  bool ok = false;
  const QStringList numbers = team.optOuts(&ok, error);
  if (!ok) return false;
  const QString account = team.account();
  QString why;
  const bool done = local.transaction(
      [&] {
        if (!local.exec(QStringLiteral("DELETE FROM teamoptout WHERE uid = ?"), {account}).ok) return false;
        // INSERT OR IGNORE lets a number listed twice by the server go in once instead of failing
        // the copy.
        for (const QString& n : numbers)
          if (!local.exec(QStringLiteral("INSERT OR IGNORE INTO teamoptout (uid, mobno) VALUES (?, ?)"), {account, n})
                   .ok)
            return false;
        // The stamp uses the same format that takenAt() parses. A change to one needs the same
        // change to the other.
        return local
            .exec(QStringLiteral("INSERT OR REPLACE INTO teamoptoutage (uid, fetched) VALUES (?, ?)"),
                  {account, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})
            .ok;
      },
      &why);
  if (!done && error) *error = QStringLiteral("无法保存团队退订名单的副本：%1").arg(why);
  return done;
}

// On a failed read, `ok` is false and the list is empty. Numbers come sorted.
QStringList numbers(Database& local, const QString& account, bool* ok) {
  const auto r =
      local.exec(QStringLiteral("SELECT mobno FROM teamoptout WHERE uid = ? ORDER BY mobno"), {account.trimmed()});
  if (ok) *ok = r.ok;
  QStringList out;
  for (const QVariantList& row : r.rows) out << row[0].toString();
  return out;
}

// Invalid when the read fails, when there is no stamp, or when the stored text does not match the
// format.
QDateTime takenAt(Database& local, const QString& account) {
  const auto r = local.exec(QStringLiteral("SELECT fetched FROM teamoptoutage WHERE uid = ?"), {account.trimmed()});
  if (!r.ok || r.rows.isEmpty()) return {};
  return QDateTime::fromString(r.rows[0][0].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A `now` before `taken` counts as zero minutes. Hours run up to 47, and days start at 48 hours.
// For example, 150 minutes gives 2 hours, 2879 minutes gives 47 hours, and 3000 minutes gives 2
// days.
QString ageText(const QDateTime& taken, const QDateTime& now) {
  if (!taken.isValid()) return QStringLiteral("没有团队退订名单的副本");
  const qint64 minutes = qMax<qint64>(0, taken.secsTo(now) / 60);
  if (minutes < 1) return QStringLiteral("退订名单为刚取得的副本");
  if (minutes < 60) return QStringLiteral("退订名单为 %1 分钟前的副本").arg(minutes);
  if (minutes < 48 * 60) return QStringLiteral("退订名单为 %1 小时前的副本").arg(minutes / 60);
  return QStringLiteral("退订名单为 %1 天前的副本").arg(minutes / (24 * 60));
}

}  // namespace TeamOptOutCopy
