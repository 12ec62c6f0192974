/*
 * Describes the voice and fax task logs as TaskLogKind values. Under TaskLog it builds the service
 * query for a task's new records, parses the reply and stores the records in the kind's table.
 * store relies on carriesRecords and parse, and list reads back the rows that store wrote.
 */
#include "account/TaskLog.h"

#include "account/Amount.h"
#include "service/ReplySplit.h"
#include "service/ServiceQuery.h"

namespace {

// Both kinds share one column layout. They differ only in the page, the table, the number column,
// the widths of the number and status columns, and the export table.
TaskLogKind kindOf(const QString& path, const QString& table, const QString& numberColumn, int numberWidth,
                   int statusWidth, const ExportTable& exportTable) {
  TaskLogKind k;
  k.path = path;
  k.table = table;
  k.numberColumn = numberColumn;
  k.columns = {{QStringLiteral("号码"), numberColumn, numberWidth},
               {QStringLiteral("通话时长"), QStringLiteral("flong"), 6},
               {QStringLiteral("消费"), QStringLiteral("tmoney"), 8, true},
               {QStringLiteral("状态"), QStringLiteral("tag"), statusWidth},
               {QStringLiteral("时间"), QStringLiteral("intime"), 15}};
  k.exportTable = exportTable;
  return k;
}

}  // namespace

TaskLogKind TaskLogKind::voice() {
  return kindOf(QStringLiteral("/voice_service/vlog.asp"), QStringLiteral("vlog"), QStringLiteral("vno"), 20, 18,
                ExportTables::voiceLog());
}

TaskLogKind TaskLogKind::fax() {
  return kindOf(QStringLiteral("/faxservice/faxlog.asp"), QStringLiteral("faxlog"), QStringLiteral("faxno"), 12, 40,
                ExportTables::faxLog());
}

namespace TaskLog {

QString url(const TaskLogKind& kind, const QString& serviceBase, const QString& account, const QString& password,
            const QString& snum, const QDateTime& now) {
  return ServiceQuery(serviceBase, kind.path)
      .add(QStringLiteral("uid"), account.trimmed())
      .add(QStringLiteral("pwd"), password.trimmed())
      .add(QStringLiteral("snum"), snum.trimmed())
      .add(QStringLiteral("o"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
      .url();
}

bool carriesRecords(const QString& body) {
  return body.trimmed().size() > 5;
}

Parsed parse(const QString& body) {
  Parsed out;
  if (!carriesRecords(body)) return out;
  const QStringList pieces = SplitReply(body, u'\\');
  // The last piece is never read: with pieces [r1, r2, tail], only r1 and r2 become records.
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    const QStringList fields = SplitReply(pieces[i], u'|');
    if (fields.size() < 6) {
      out.complete = false;
      return out;
    }
    Record r{ReplyFieldText(fields[2]), ReplyFieldText(fields[3]), ReplyFieldText(fields[4]),
             ReplyFieldText(fields[5])};
    // A charge that Amount::parse rejects ends parsing at that record. The records before it are
    // kept and `complete` turns false.
    if (!Amount::parse(r.charge)) {
      out.complete = false;
      return out;
    }
    out.records << r;
  }
  return out;
}

bool store(Database& db, const TaskLogKind& kind, const QString& snum, const QString& body) {
  // Without this check, an empty body would parse as complete with no records, so store would
  // return true and ask for a reload.
  if (!carriesRecords(body)) return false;
  const Parsed parsed = parse(body);
  const QString sql = QStringLiteral("INSERT INTO %1 (snum, %2, flong, tmoney, tag) VALUES (?, ?, ?, ?, ?)")
                          .arg(kind.table, kind.numberColumn);
  for (const Record& r : parsed.records) {
    // There is no transaction here: a failing insert ends the loop, and the rows already inserted
    // stay.
    if (!db.exec(sql, {snum, r.number, r.duration, r.charge.trimmed(), r.status}).ok) return false;
  }
  return parsed.complete;
}

ListQuery list(const TaskLogKind& kind, const QString& snum) {
  ListQuery q;
  q.table = kind.table;
  q.key = QStringLiteral("id");
  q.descending = true;
  q.where = QStringLiteral("snum = ?");
  q.params = {snum};
  return q;
}

}  // namespace TaskLog
