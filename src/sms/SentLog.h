#pragma once
// The sent-message log: the lists of table `send` that the sent-log pane
// shows (the initial list, the filter tree's lists, the search), the numbers
// of one row, deleting rows, and the numbers file of "导出号码..". Every
// statement binds its values; the account is the session's, trimmed.
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <span>
#include <vector>

#include "data/QueryModel.h"
#include "data/RecordsExport.h"
#include "data/TeamStore.h"

class Database;

namespace SentLog {

// Keys of the filter tree's nodes.
enum FilterKey : int {
  kAll = 800,     // "短信发送记录[全部]", the root
  kSuccess = 0,   // "发送成功": tag begins with "成功"
  kFailed = -1,   // "发送失败": tag begins with "失败"
  kDraft = -2,    // "待发送": tag begins with "草稿"
  kUnknown = -3,  // "结果未知": tag begins with "未知" (sent without a complete answer)
  kTeam = 900,    // "团队记录": every desk's rows from the team database (team mode only)
};

struct FilterNode {
  int key;
  QString caption;
  QString word;  // the first two characters of `tag` it lists; empty for the root
};
// The root first, then its children in order.
QList<FilterNode> filterNodes();

// The grid's columns after the check column "选择" (5): "状态" (19: the tag, and for a
// scheduled task "定时 12:00", with the day when it is not the day of sending), "数量"
// (4), "费用" (8: the row's cost, empty when unknown), "发送时间" (18), "重发" (22:
// "已重发 12-17 09:31 成功 2" on a row whose numbers went out again), "短信内容" (85).
QList<ListColumn> gridColumns();
inline const QString kCheckTitle = QStringLiteral("选择");

// How many rows the initial list holds.
constexpr qint64 kInitialRows = 10000;
// The search keyword's length limit.
constexpr int kKeywordMaxLength = 200;

// The newest kInitialRows rows of the account, newest first.
ListQuery initialList(const QString& account);
// A tree node's list: the account's rows, restricted by the node's word
// unless it is the root, newest first, no limit. An unknown key lists all.
ListQuery filteredList(const QString& account, int filterKey);
// The search: the account's rows whose `intime` lies after `from` 00:00:00
// and before `to` 23:59:59 and whose `msg` contains `keyword` (trimmed; an
// empty keyword matches every row; '%', '_' and '\' match themselves),
// oldest first, no limit.
ListQuery searchList(const QString& account, const QDate& from, const QDate& to, const QString& keyword);

// The search by number: the account's rows of that date range holding a number that
// begins with `digits` (blanks removed), oldest first, no limit. The number index is
// brought up to the newest row first (indexNumbers); an invalid query when that fails
// (the reason in `error`).
ListQuery numberSearchList(Database& db, const QString& account, const QDate& from, const QDate& to,
                           const QString& digits, QString* error = nullptr);
// Whether `typed` is a number to search for: digits, an optional leading "+", blanks
// anywhere.
bool isNumberKey(const QString& typed);
// Adds the numbers of every row written since the last call to the number index, in one
// transaction.
bool indexNumbers(Database& db, QString* error = nullptr);

// "定时 12:00" for a task scheduled at `sendTime` ("yyyy-MM-dd HH:mm:ss") and sent on
// `sentDay`; "定时 12-18 12:00" for another day; empty when `sendTime` is empty.
QString scheduleLabel(const QString& sendTime, const QDate& sentDay);

// The account's rows of the whole days `from` to `to`: from the first second of `from`
// up to the first second after `to`, both ends of each day included (the statistics'
// days), oldest first, no limit.
ListQuery daysList(const QString& account, const QDate& from, const QDate& to);

// `mobno` of the row `sid` of the account; empty when there is none.
QString numbersOf(Database& db, const QString& account, qint64 sid, bool* ok = nullptr);

// Deletes the rows `sids` of the account from `send`, all or none.
bool deleteRows(Database& db, const QString& account, const std::vector<qint64>& sids, QString* error = nullptr);

// The number the rows of a new task carry (send.taskid): one above every number in use,
// in the log and in the journal.
qint64 nextTaskId(Database& db);

// Failed batches to send again: their numbers as one comma list (each number once), the
// text they carried and the rows they come from.
struct Resend {
  QString numbers;
  QString message;
  int rows = 0;
  qint64 count = 0;          // the numbers, each counted once
  bool mixedTexts = false;   // the rows carried different texts: no single task sends them
  std::vector<qint64> sids;  // the rows, to be marked once the service took the resend
  QString taskTime;          // the latest task's first row, "yyyy-MM-dd HH:mm" (latestTaskFailures)
  QSet<QString> seen;
};
// Adds a row (`sid`, `mobno`, `msg`, `tag`, `resentTime`) to `resend` when its tag says it
// failed and it was not sent again already.
void addFailed(Resend* resend, qint64 sid, const QString& mobno, const QString& msg, const QString& tag,
               const QString& resentTime);
// The failed rows not yet sent again of the account's latest task (the task of its newest
// row), oldest first. Rows written before tasks were numbered count as one task while
// they follow each other with the same text.
Resend latestTaskFailures(Database& db, const QString& account, bool* ok = nullptr);

// The questions and messages of "重发失败".
QString resendTickedQuestion(const Resend& resend);  // "重发所选记录中的失败号码 N 个？"
QString resendLatestQuestion(const Resend& resend);  // "重发最近一次任务（…）的失败号码 N 个？"
QString nothingInLatestTask(const QString& taskTime);
inline const QString kNoFailedRows = QStringLiteral("所选记录中没有需要重发的失败记录（已重发的记录不再重发）。");
inline const QString kMixedTexts = QStringLiteral("所选的失败记录短信内容不同，请按内容分别选择后重发。");

// Marks the rows `sids` of the account that are not marked yet as sent again by task
// `byTask` at `time` with `result`, all or none.
bool markResent(Database& db, const QString& account, const std::vector<qint64>& sids, qint64 byTask,
                const QString& time, const QString& result);
// The outcome of task `byTask` on the rows it sent again.
bool setResentResult(Database& db, qint64 byTask, const QString& result);
// The outcome as the rows show it: "成功 3", "成功 2 失败 1", "未知 5000", "... 中止".
QString resentResult(qint64 accepted, qint64 failed, qint64 unknown, bool stopped);

// A stored `mobno` with every "," turned into a line break.
QString numbersAsLines(const QString& mobno);

// The file "导出号码.." writes: the chosen name with ".text" appended, always.
QString numbersFileName(const QString& chosen);
// Writes `mobno` as lines (GBK, the system code page) to `path`. The file is
// complete or left as it was.
bool writeNumbersFile(const QString& path, const QString& mobno, QString* error = nullptr);

// The sheet of the "Excel导出" workbook that holds every number: "号码", one row per
// number with its "发送时间", "手机号码" and "状态"; it goes on in "号码2"... when full.
ExportSheet numbersSheet();

// The "Excel导出" workbook: the records on the first sheet as ExportTables::sentLog()
// shapes them (a batch's numbers in one cell, cut where a cell ends), and every number of
// them on numbersSheet(), written as each record passes, so nothing is held in memory.
// `forEachRecord` hands each record's fields in the table's order (mobno, tag, intime,
// msg) to its argument and stops when that returns false.
using RecordSource = std::function<bool(const std::function<bool(const QVariantList& fields)>& record)>;
ExportResult exportWorkbook(const QString& path, const RecordSource& forEachRecord);
// The same from records whose fields are UTF-8 texts (QueryModel::forEachRowText): the
// pane's export, without a QString made of any field on the way.
using RecordTextSource = std::function<bool(const std::function<bool(std::span<const QByteArrayView> fields)>& record)>;
ExportResult exportWorkbookText(const QString& path, const RecordTextSource& forEachRecord);

// ---- The team's rows (team mode): every desk's copies in the team database, newest first,
// a page at a time.
inline const QString kTeamNode = QStringLiteral("团队记录");
// The rows of one page.
constexpr int kTeamPageRows = 200;
struct TeamPage {
  bool ok = false;
  QString error;  // "无法连接团队数据库：..." while the server is away
  QList<TeamStore::SmsRow> rows;
  QString nextKey;    // where the next page starts
  bool more = false;  // the page was full: there may be more
};
// Blocking, for a worker: the page after `afterKey` (empty: the newest rows) of the rows of
// `account`'s team, through the link serving `local`; an error when team mode is off.
TeamPage teamPage(Database& local, const QString& account, const QString& afterKey, int rows = kTeamPageRows);
// The team list's columns: "发送台", "状态", "数量", "发送时间", "短信内容".
QStringList teamColumns();

// The pane's messages.
inline const QString kCaption = QStringLiteral("提示");
inline const QString kNothingToDelete = QStringLiteral("记录为空.请选择记录！");
inline const QString kNothingSelected = QStringLiteral("请选择记录！");
inline const QString kCopied = QStringLiteral("已复制。按Ctrl+V粘贴号码。");
inline const QString kExportedTo = QStringLiteral("成功导出至：");
inline const QString kNotANumber = QStringLiteral("请输入要查找的手机号码（数字）。");
// Nothing listed by a search for the number or the text `key`.
QString nothingFound(bool byNumber, const QString& key);
// The search kinds of the search bar, in order.
inline const QString kByText = QStringLiteral("短信内容");
inline const QString kByNumber = QStringLiteral("手机号码");

}  // namespace SentLog
