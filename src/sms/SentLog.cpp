/*
 * Builds the queries, filters, searches and exports of the local `send` log of an account, and the
 * steps that resend its failed numbers. The list functions start from one account query (newest
 * first) and add conditions; a search by number first brings the sendnumber index up to date
 * incrementally, then filters on it. The resend path gathers failed rows into a Resend through
 * addFailed, and markResent and setResentResult later stamp those rows with the task that resent
 * them and its result. Exports write every record to one sheet and each of its numbers to a second
 * sheet. A team page is read through TeamLink instead of the local tables.
 */
#include "sms/SentLog.h"

#include <QDateTime>
#include <QSaveFile>
#include <QStringTokenizer>

#include <algorithm>
#include <array>

#include "data/Database.h"
#include "data/NumberList.h"
#include "data/TeamLink.h"
#include "platform/Gbk.h"

namespace SentLog {

namespace {

const QString kTable = QStringLiteral("send");
const QString kKey = QStringLiteral("sid");
// Key lists longer than this are split across several statements.
constexpr int kKeysPerStatement = 500;

ListQuery accountList(const QString& account) {
  ListQuery q;
  q.table = kTable;
  q.key = kKey;
  q.where = QStringLiteral("uid = ?");
  q.params = {account};
  q.partition = QStringLiteral("uid");  // the log is nearly all the one account's
  q.descending = true;
  return q;
}

}  // namespace

// A node with an empty word is the unfiltered list; each other word is compared with the first two
// characters of a row's tag.
QList<FilterNode> filterNodes() {
  return {{kAll, QStringLiteral("短信发送记录[全部]"), QString()},
          {kSuccess, QStringLiteral("发送成功"), QStringLiteral("成功")},
          {kFailed, QStringLiteral("发送失败"), QStringLiteral("失败")},
          {kDraft, QStringLiteral("待发送"), QStringLiteral("草稿")},
          {kUnknown, QStringLiteral("结果未知"), QStringLiteral("未知")}};
}

QList<ListColumn> gridColumns() {
  // A scheduled row shows its send time as characters 12 to 16 (hour and minute) when it falls on
  // the same day as intime, and as characters 6 to 16 (month, day and time) otherwise.
  return {
      {QStringLiteral("状态"),
       QStringLiteral("ifnull(tag, '') || CASE WHEN ifnull(sendtime, '') = '' THEN '' "
                      "WHEN substr(sendtime, 1, 10) = substr(intime, 1, 10) THEN ' 定时 ' || substr(sendtime, 12, 5) "
                      "ELSE ' 定时 ' || substr(sendtime, 6, 11) END"),
       19},
      {QStringLiteral("数量"), QStringLiteral("num"), 4},
      // cost: millionths of a yuan, written as the exact decimal for the money column; old
      // rows and rows whose outcome is unknown show nothing.
      {QStringLiteral("费用"),
       QStringLiteral("CASE WHEN cost IS NULL OR substr(tag, 1, 2) = '未知' THEN '' "
                      "ELSE (cost / 1000000) || '.' || substr('00000' || (cost % 1000000), -6) END"),
       8, true},
      {QStringLiteral("发送时间"), QStringLiteral("intime"), 18},
      {QStringLiteral("重发"),
       QStringLiteral("CASE WHEN resenttime IS NULL THEN '' ELSE '已重发 ' || substr(resenttime, 6, 11) || "
                      "' ' || ifnull(resentresult, '') END"),
       22},
      {QStringLiteral("短信内容"), QStringLiteral("msg"), 85}};
}

ListQuery initialList(const QString& account) {
  ListQuery q = accountList(account);
  q.limit = kInitialRows;
  return q;
}

// An unknown key and kAll add no condition and return the whole account list.
ListQuery filteredList(const QString& account, int filterKey) {
  ListQuery q = accountList(account);
  for (const FilterNode& node : filterNodes()) {
    if (node.key == filterKey && !node.word.isEmpty()) {
      q.where += QStringLiteral(" AND substr(tag, 1, 2) = ?");
      q.params << node.word;
    }
  }
  return q;
}

// The range covers whole days: from midnight of `from` up to, but not including, midnight of the
// day after `to`, compared as text on intime.
ListQuery searchList(const QString& account, const QDate& from, const QDate& to, const QString& keyword) {
  ListQuery q = accountList(account);
  q.where += QStringLiteral(" AND intime >= ? AND intime < ? AND ifnull(msg, '') LIKE ? ESCAPE '\\'");
  q.params << from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
           << to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
           << LikeContains(keyword.trimmed().left(kKeywordMaxLength));
  // Search results come oldest first, unlike the account list.
  q.descending = false;
  return q;
}

// Example: "+86 138" loses its blank and its one leading plus and is accepted as "86138"; an empty
// result, more than 30 characters or any non-digit is refused.
bool isNumberKey(const QString& typed) {
  QString digits = typed;
  digits.remove(u' ');
  if (digits.startsWith(u'+')) digits.remove(0, 1);
  if (digits.isEmpty() || digits.size() > 30) return false;
  return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool indexNumbers(Database& db, QString* error) {
  return db.transaction(
      [&] {
        auto failed = [error](const QString& why) {
          if (error) *error = why;
          return false;
        };
        // sendnumbered holds the highest sid already indexed; only rows above it and up to the
        // current maximum are read.
        const Database::Result upto = db.exec(QStringLiteral("SELECT ifnull(max(upto), 0) FROM sendnumbered"));
        const Database::Result top = db.exec(QStringLiteral("SELECT ifnull(max(sid), 0) FROM send"));
        if (!upto.ok || !top.ok) return failed(upto.ok ? top.error : upto.error);
        const qint64 from = upto.rows.value(0).value(0).toLongLong();
        const qint64 to = top.rows.value(0).value(0).toLongLong();
        // Nothing new since the last run: no rows are read and the mark stays.
        if (to <= from) return true;
        Database::Repeated add(db, QStringLiteral("INSERT INTO sendnumber (mobno, sid) VALUES (?, ?)"));
        if (!add.isValid()) return failed(db.error());
        QString addError;
        const Database::Result read = db.forEachRow(
            QStringLiteral("SELECT sid, mobno FROM send WHERE sid > ? AND sid <= ? AND ifnull(mobno, '') <> ''"),
            {from, to}, [&](const QVariantList& row) {
              const qint64 sid = row.value(0).toLongLong();
              // Each comma piece is trimmed and empty pieces are skipped. Example: "138, 139,,"
              // indexes "138" and "139" against the row's sid.
              for (QByteArray number : row.value(1).toString().toUtf8().split(',')) {
                number = number.trimmed();
                if (number.isEmpty()) continue;
                if (!add.bindText(1, number) || !add.bindInt(2, sid) || !add.run()) {
                  addError = add.error();
                  return false;
                }
              }
              return true;
            });
        // The insert error is checked before the read result, since a callback that returns false
        // also ends the row walk.
        if (!addError.isEmpty()) return failed(addError);
        if (!read.ok) return failed(read.error);
        // The mark is replaced, not added; since everything runs in one transaction, a failure
        // anywhere leaves both the index and the mark as they were.
        const Database::Result marked = db.exec(QStringLiteral("DELETE FROM sendnumbered"));
        const Database::Result mark = db.exec(QStringLiteral("INSERT INTO sendnumbered (upto) VALUES (?)"), {to});
        return marked.ok && mark.ok ? true : failed(marked.ok ? mark.error : marked.error);
      },
      error);
}

ListQuery numberSearchList(Database& db, const QString& account, const QDate& from, const QDate& to,
                           const QString& digits, QString* error) {
  // A failed index update returns an empty ListQuery, with the reason in `error`.
  if (!indexNumbers(db, error)) return ListQuery();
  QString prefix = digits;
  prefix.remove(u' ');
  ListQuery q = accountList(account);
  // The index finds the rows, which are then read by key; the row's own list confirms
  // (the index may hold rows deleted since). "+uid" keeps the planner off the account's
  // index, which would walk every row of the account.
  q.where = QStringLiteral(
      "sid IN (SELECT sid FROM sendnumber WHERE mobno >= ? AND mobno < ?) AND +uid = ? AND intime >= ? AND "
      "intime < ? AND instr(',' || replace(mobno, ' ', ''), ',' || ?) > 0");
  // The range [prefix, prefix followed by U+FFFF) picks the index entries that begin with the
  // typed digits; the instr test then needs a number in the row, spaces removed, to begin with
  // them as well.
  q.params = {prefix,
              prefix + QChar(0xFFFF),
              account,
              from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
              to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
              prefix};
  // The rows are found by sid through the index, so the account partition of the base query is
  // dropped.
  q.partition.clear();
  q.descending = false;
  return q;
}

ListQuery daysList(const QString& account, const QDate& from, const QDate& to) {
  ListQuery q = accountList(account);
  q.where += QStringLiteral(" AND intime >= ? AND intime < ?");
  q.params << from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
           << to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
  q.descending = false;
  return q;
}

// Only the first 19 characters are parsed. A text that cannot be parsed is shown after the label
// as it is, and an empty one gives an empty label. A time on `sentDay` shows hour and minute, any
// other day month, day, hour and minute.
QString scheduleLabel(const QString& sendTime, const QDate& sentDay) {
  const QDateTime at = QDateTime::fromString(sendTime.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!at.isValid()) return sendTime.isEmpty() ? QString() : QStringLiteral("定时 ") + sendTime;
  return QStringLiteral("定时 ") +
         at.toString(at.date() == sentDay ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
}

QString nothingFound(bool byNumber, const QString& key) {
  return byNumber ? QStringLiteral("没有找到号码 %1 的发送记录。").arg(key.trimmed())
                  : QStringLiteral("没有找到短信内容含“%1”的发送记录。").arg(key.trimmed());
}

// `ok` tells only whether the query ran: a sid that is missing or belongs to another account gives
// an empty text with ok true.
QString numbersOf(Database& db, const QString& account, qint64 sid, bool* ok) {
  Database::Result r = db.exec(QStringLiteral("SELECT mobno FROM send WHERE sid = ? AND uid = ?"), {sid, account});
  if (ok) *ok = r.ok;
  if (!r.ok || r.rows.isEmpty()) return QString();
  return r.rows[0].value(0).toString();
}

// Log task numbers in the journal count as well, so a journalled task that has no log row yet does
// not have its number given out again.
qint64 nextTaskId(Database& db) {
  const Database::Result r =
      db.exec(QStringLiteral("SELECT max(ifnull((SELECT max(taskid) FROM send), 0), ifnull((SELECT max(logtask) FROM "
                             "sendtask), 0)) + 1"));
  // A failed query falls back to 1.
  return r.ok && !r.rows.isEmpty() ? qMax<qint64>(1, r.rows[0].value(0).toLongLong()) : 1;
}

void addFailed(Resend* resend, qint64 sid, const QString& mobno, const QString& msg, const QString& tag,
               const QString& resentTime) {
  // Only rows whose tag starts with "失败", that have numbers and that were not resent already are
  // taken.
  if (tag.left(2) != QStringLiteral("失败") || mobno.isEmpty() || !resentTime.isEmpty()) return;
  // mixedTexts is set as soon as a later row's message differs from that of the first row taken.
  if (resend->rows > 0 && msg != resend->message) resend->mixedTexts = true;
  if (resend->rows == 0) resend->message = msg;
  // `seen` is shared across rows, so a number that failed in two rows is listed and counted once;
  // its second row is still added to `sids`.
  for (const QStringView piece : QStringTokenizer(mobno, u',', Qt::SkipEmptyParts)) {
    const QString number = piece.toString();
    if (resend->seen.contains(number)) continue;
    resend->seen.insert(number);
    if (!resend->numbers.isEmpty()) resend->numbers += u',';
    resend->numbers += number;
    ++resend->count;
  }
  resend->sids.push_back(sid);
  ++resend->rows;
}

// The latest task is the one of the account's newest row; `ok` is false when any of the reads
// fails.
Resend latestTaskFailures(Database& db, const QString& account, bool* ok) {
  Resend out;
  const QString fields = QStringLiteral("sid, mobno, msg, tag, resenttime, intime, taskid");
  struct Row {
    qint64 sid;
    QString mobno, msg, tag, resent, intime;
  };
  QList<Row> rows;
  auto keep = [&rows](const QVariantList& r) {
    rows << Row{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                r.value(3).toString(),   r.value(4).toString(), r.value(5).toString()};
  };
  const Database::Result newest =
      db.exec(QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM send WHERE uid = ? ORDER BY sid DESC LIMIT 1"),
              {account});
  bool read = newest.ok;
  if (read && !newest.rows.isEmpty()) {
    // A non-NULL taskid selects every row of that task, in sid order.
    const QVariant task = newest.rows[0].value(6);
    if (!task.isNull()) {
      const Database::Result r = db.exec(
          QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM send WHERE uid = ? AND taskid = ? ORDER BY sid"),
          {account, task});
      read = r.ok;
      for (const QVariantList& row : r.rows) keep(row);
    } else {
      // Rows of the version before carry no task: its batches were written one after
      // the other with one text.
      const QVariant text = newest.rows[0].value(2);
      read = db.forEachRow(
                   QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM send WHERE uid = ? ORDER BY sid DESC"),
                   {account},
                   [&](const QVariantList& row) {
                     // The walk from the newest row stops at the first row that carries a task or
                     // has a different text.
                     if (!row.value(6).isNull() || row.value(2) != text) return false;
                     keep(row);
                     return true;
                   })
                 .ok;
      // The rows were collected newest first; they are reversed so that they come oldest first, as
      // in the other branch.
      std::reverse(rows.begin(), rows.end());
    }
  }
  if (ok) *ok = read;
  // The task's time is the intime of its first row, cut to 16 characters (down to the minute).
  if (!rows.isEmpty()) out.taskTime = rows.first().intime.left(16);
  for (const Row& r : rows) addFailed(&out, r.sid, r.mobno, r.msg, r.tag, r.resent);
  return out;
}

QString resendTickedQuestion(const Resend& resend) {
  return QStringLiteral("重发所选记录中的失败号码 %1 个？").arg(resend.count);
}

QString resendLatestQuestion(const Resend& resend) {
  return QStringLiteral("重发最近一次任务（%1）的失败号码 %2 个？").arg(resend.taskTime).arg(resend.count);
}

QString nothingInLatestTask(const QString& taskTime) {
  if (taskTime.isEmpty()) return QStringLiteral("没有发送记录。");
  return QStringLiteral("最近一次任务（%1）没有需要重发的失败号码。\n要重发更早任务的失败号码，请先勾选这些记录。")
      .arg(taskTime);
}

namespace {

// Runs `sql` ("... sid IN (" follows) for `sids` in pieces, with `params` before the keys.
bool forKeys(Database& db, const QString& sql, const QVariantList& params, const std::vector<qint64>& sids) {
  // Example: 1200 keys run as three statements of 500, 500 and 200 placeholders.
  for (size_t at = 0; at < sids.size(); at += kKeysPerStatement) {
    const size_t n = std::min(sids.size() - at, size_t(kKeysPerStatement));
    QVariantList all = params;
    QString marks;
    for (size_t i = 0; i < n; ++i) {
      all << sids[at + i];
      marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    }
    // The caller's `sql` ends in "IN (", so the placeholders and the closing parenthesis complete
    // it; the first failure stops the remaining pieces.
    if (!db.exec(sql + marks + QLatin1Char(')'), all).ok) return false;
  }
  return true;
}

}  // namespace

// An empty list succeeds without touching the database.
bool markResent(Database& db, const QString& account, const std::vector<qint64>& sids, qint64 byTask,
                const QString& time, const QString& result) {
  if (sids.empty()) return true;
  // All pieces run in one transaction, so either every row is stamped or none is. Rows already
  // resent keep their first stamp, because of the resenttime IS NULL test.
  return db.transaction([&] {
    return forKeys(db,
                   QStringLiteral("UPDATE send SET resenttime = ?, resenttask = ?, resentresult = ? WHERE uid = ? AND "
                                  "resenttime IS NULL AND sid IN ("),
                   {time, byTask, result, account}, sids);
  });
}

// Every row stamped with `byTask` gets the result, whatever its account.
bool setResentResult(Database& db, qint64 byTask, const QString& result) {
  return db.exec(QStringLiteral("UPDATE send SET resentresult = ? WHERE resenttask = ?"), {result, byTask}).ok;
}

// Example: (3, 1, 0, true) gives "成功 3 失败 1 中止"; zero counts are left out, and all zeros without a
// stop give an empty text.
QString resentResult(qint64 accepted, qint64 failed, qint64 unknown, bool stopped) {
  QStringList pieces;
  if (accepted > 0) pieces << QStringLiteral("成功 %1").arg(accepted);
  if (failed > 0) pieces << QStringLiteral("失败 %1").arg(failed);
  if (unknown > 0) pieces << QStringLiteral("未知 %1").arg(unknown);
  if (stopped) pieces << QStringLiteral("中止");
  return pieces.join(u' ');
}

// Uses the same 500-key pieces as forKeys, in one transaction, keeping the first error for
// `error`. Rows of other accounts are never deleted.
bool deleteRows(Database& db, const QString& account, const std::vector<qint64>& sids, QString* error) {
  if (sids.empty()) return true;
  QString why;
  const bool done = db.transaction(
      [&] {
        for (size_t at = 0; at < sids.size(); at += kKeysPerStatement) {
          const size_t n = std::min(sids.size() - at, size_t(kKeysPerStatement));
          QVariantList params{account};
          QString marks;
          for (size_t i = 0; i < n; ++i) {
            params << sids[at + i];
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
          }
          Database::Result r =
              db.exec(QStringLiteral("DELETE FROM send WHERE uid = ? AND sid IN (") + marks + QLatin1Char(')'), params);
          if (!r.ok) {
            why = r.error;
            return false;
          }
        }
        return true;
      },
      &why);
  if (!done && error) *error = why;
  return done;
}

// A sheet of three columns filled by exportWorkbookText with one row per number.
ExportSheet numbersSheet() {
  ExportSheet sheet;
  sheet.name = QStringLiteral("号码");
  sheet.table.columns = {{QStringLiteral("发送时间"), QStringLiteral("intime")},
                         {QStringLiteral("手机号码"), QStringLiteral("mobno")},
                         {QStringLiteral("状态"), QStringLiteral("tag")}};
  sheet.table.rangeLetter = QStringLiteral("c");
  sheet.continues = true;
  return sheet;
}

ExportResult exportWorkbookText(const QString& path, const RecordTextSource& forEachRecord) {
  ExportResult r = ExportRecordsToSheets(path, {ExportSheet{QString(), ExportTables::sentLog()}, numbersSheet()},
                                         [&forEachRecord](const QList<SheetRowWriter*>& out) {
                                           std::array<QByteArrayView, 3> number;
                                           return forEachRecord([&](std::span<const QByteArrayView> fields) {
                                             if (!out[0]->addRow(fields)) return false;
                                             const auto field = [fields](size_t i) {
                                               return i < fields.size() ? fields[i] : QByteArrayView();
                                             };
                                             // One row per number of the batch, empty pieces left out.
                                             const QByteArrayView mobno = field(0);
                                             // The number row takes the record's third field for
                                             // its first column and its second field for its
                                             // third; a missing field becomes an empty view.
                                             number[0] = field(2);
                                             number[2] = field(1);
                                             // Cuts the first field at commas and skips empty
                                             // pieces: "a,,b," gives two rows. The `number` array
                                             // is reused, so only its middle slot changes from one
                                             // number to the next.
                                             for (qsizetype at = 0; at < mobno.size();) {
                                               qsizetype end = mobno.indexOf(',', at);
                                               if (end < 0) end = mobno.size();
                                               if (end > at) {
                                                 number[1] = mobno.sliced(at, end - at);
                                                 if (!out[1]->addRow(number)) return false;
                                               }
                                               at = end + 1;
                                             }
                                             return true;
                                           });
                                         });
  // When some cells were cut short, the message points to the number sheet, which holds every
  // number.
  if (r.ok && r.cutCells > 0) r.message += QStringLiteral("\n全部号码见工作表“号码”，每行一个。");
  return r;
}

// Each field goes through sheetCellText and UTF-8. `texts` owns the bytes that `views` points
// into; both are resized and filled again for each record, so no view outlives its bytes.
ExportResult exportWorkbook(const QString& path, const RecordSource& forEachRecord) {
  return exportWorkbookText(path, [&forEachRecord](const auto& record) {
    std::vector<QByteArray> texts;
    std::vector<QByteArrayView> views;
    return forEachRecord([&](const QVariantList& fields) {
      texts.resize(size_t(fields.size()));
      views.resize(size_t(fields.size()));
      for (qsizetype i = 0; i < fields.size(); ++i)
        views[size_t(i)] = texts[size_t(i)] = sheetCellText(fields[i]).toUtf8();
      return record(views);
    });
  });
}

QString numbersAsLines(const QString& mobno) {
  return NumberList::commaListAsLines(mobno);
}

QString numbersFileName(const QString& chosen) {
  return chosen + QStringLiteral(".text");
}

// QSaveFile writes the lines, converted by Gbk::encode, and puts them in place only on commit, so
// a failed write leaves any file at `path` as it was.
bool writeNumbersFile(const QString& path, const QString& mobno, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(Gbk::encode(numbersAsLines(mobno)));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// Asks the team store for up to `rows` rows after `afterKey`.
TeamPage teamPage(Database& local, const QString& account, const QString& afterKey, int rows) {
  TeamPage page;
  // Stays as the error when TeamLink::with does not run the callback.
  page.error = QStringLiteral("团队模式未开启");
  TeamLink::with(local, account, [&](TeamLink& link) {
    QString error;
    page.ok = link.use(
        [&](TeamStore& store, QString* e) {
          bool ok = false;
          page.rows = store.smsRowsPage(rows, afterKey, &ok, e);
          return ok;
        },
        &error);
    // When the link is not available, the error is given through TeamLink::unreachableText.
    page.error = page.ok ? QString() : link.isAvailable() ? error : TeamLink::unreachableText(error);
  });
  // A failed read returns no rows.
  if (!page.ok) {
    page.rows.clear();
    return page;
  }
  // A full page means more rows may follow. An empty page keeps `afterKey` as its next key, so
  // asking again starts from the same place.
  page.more = page.rows.size() >= rows;
  page.nextKey = page.rows.isEmpty() ? afterKey : TeamStore::pageKey(page.rows.last());
  return page;
}

QStringList teamColumns() {
  return {QStringLiteral("发送台"), QStringLiteral("状态"), QStringLiteral("数量"), QStringLiteral("发送时间"),
          QStringLiteral("短信内容")};
}

}  // namespace SentLog
