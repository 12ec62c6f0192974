#pragma once
// What the account sent, what it cost and what came back over a period, grouped by day,
// week or month: SMS numbers, messages and outcomes from the sent log, MMS, voice and fax
// tasks with their costs and (voice, fax) the outcomes of their call and delivery records,
// replies received, numbers put on the opt-out list, and the same totals for the period
// before. The SMS and reply figures come from sums per day (data/summary.sql), the call and
// fax outcomes from sums per task (data/records.sql), all kept by the database as rows
// are written; the others from grouped statements the database answers from its indexes
// (optout_time, vlist_time, ...);
// money is summed in whole millionths of a yuan, so no sum drifts. Reads no widget.
// In team mode the same figures of the whole office come from the team database (the
// copies every desk uploads), summed by its server, with a breakdown per desk; what only
// each desk's own file holds (replies, call and fax outcomes, numbers the opt-out list
// took out) is not available there and is shown as such, never as 0.
// Partners: Statistics.cpp, StatisticsExport (the workbook), widgets/StatChart,
// shell/StatsPane; tests/unit/tst_statistics.cpp.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
class TeamStore;

namespace Statistics {

enum class PeriodKind { Today, Last7Days, ThisMonth, LastMonth, Custom };
enum class Grouping { Day, Week, Month };

// Whole days, both ends included.
struct Period {
  QDate from;
  QDate to;
  bool isValid() const { return from.isValid() && to.isValid() && from <= to; }
  qint64 days() const { return from.daysTo(to) + 1; }
};

// The chooser's captions, in the order of PeriodKind and Grouping.
QStringList periodCaptions();    // 今天, 最近7天, 本月, 上月, 自定义
QStringList groupingCaptions();  // 按日, 按周, 按月

// The period of `kind` on `today`; Custom is `from`..`to` (swapped when reversed).
Period periodOf(PeriodKind kind, const QDate& today, const QDate& from = {}, const QDate& to = {});
// The period the totals are set beside: the day before, the 7 days before, the month
// before (whole), or as many days just before a custom period.
Period previousOf(PeriodKind kind, const Period& period);
// "比昨天", "比前7天", "比上月", "比上期".
QString comparisonWord(PeriodKind kind);

// Outcomes of the numbers of the SMS rows: the first two characters of `tag`.
struct SmsFigures {
  qint64 rows = 0;      // batches
  qint64 numbers = 0;   // recipients of every row
  qint64 messages = 0;  // recipients x messages each
  qint64 success = 0;   // numbers of rows "成功"
  qint64 failed = 0;    // "失败"
  qint64 unknown = 0;   // "未知": sent without a complete answer
  qint64 other = 0;     // drafts and anything else
  qint64 optedOut = 0;  // numbers the opt-out list took out before the task went
  qint64 cost = 0;      // millionths of a yuan, as charged for accepted rows
  // Accepted messages of rows written before rows kept their cost: priced at the
  // price given to compute() and added to `cost`.
  qint64 unpriced = 0;
};

// MMS, voice or fax tasks. For voice and fax the outcome of every number comes from its
// latest call or delivery record; numbers without a record yet are `pending`.
struct TaskFigures {
  qint64 tasks = 0;
  qint64 numbers = 0;
  qint64 cost = 0;  // millionths of a yuan charged when the service took the task
  qint64 optedOut = 0;
  qint64 reached = 0;       // records that say 成功
  qint64 notReached = 0;    // every other record (busy, no answer, ...)
  qint64 recordCharge = 0;  // millionths of a yuan the records report
  qint64 pending() const { return qMax<qint64>(0, numbers - reached - notReached); }
};

struct Figures {
  SmsFigures sms;
  TaskFigures mms, voice, fax;
  qint64 replies = 0;
  qint64 optOuts = 0;  // numbers put on the opt-out list
  qint64 cost() const { return sms.cost + mms.cost + voice.cost + fax.cost; }
  void add(const Figures& other);
};

// One group of the period: a day, a week (Monday to Sunday) or a month, cut to the period.
struct Bucket {
  Period days;
  QString label;  // "12-17", "12-14周", "2026-12"
  Figures figures;
};

// Whose figures: this desk's own file, or the whole office's team database.
enum class Scope { Local, Team };
QStringList scopeCaptions();  // 本机, 团队

// What one desk of the office sent over the period.
struct DeskFigures {
  QString desk;
  qint64 smsNumbers = 0;
  qint64 smsMessages = 0;
  qint64 tasks = 0;        // MMS, voice and fax tasks
  qint64 taskNumbers = 0;  // their numbers
  qint64 cost = 0;         // millionths of a yuan, every channel
};

struct Report {
  bool ok = false;
  Scope scope = Scope::Local;
  QString error;
  QString account;
  PeriodKind kind = PeriodKind::ThisMonth;
  Grouping grouping = Grouping::Day;
  Period period;
  Period previous;
  QList<Bucket> buckets;  // every group of the period in order, empty ones included
  Figures total;
  Figures previousTotal;
  QList<DeskFigures> desks;  // team scope: one per desk that sent in the period, by name
};

// The empty groups of `period` by `grouping`.
QList<Bucket> bucketsOf(const Period& period, Grouping grouping);

// The account's figures for `period` grouped by `grouping`, beside `previous`. SMS rows
// written before rows kept their cost are priced at `smsPrice` (the Session's), when it
// is a number.
Report compute(Database& db, const QString& account, PeriodKind kind, const Period& period, Grouping grouping,
               const Period& previous, const QString& smsPrice = QString());

// The office's figures from the team database, the same way; `error` names the server's
// answer when a statement fails.
Report compute(TeamStore& team, PeriodKind kind, const Period& period, Grouping grouping, const Period& previous,
               const QString& smsPrice = QString());

// The text of a figure a scope does not hold.
inline const QString kNotAvailable = QStringLiteral("不可用");
// Team scope: the figures that only each desk's own file holds.
QString teamGapsNote();

// The figures as tables, the same in the pane and in the workbook: "汇总" (the totals
// beside the previous period), "短信", "彩信语音传真" and "回复退订" (one row per group
// and a last row "合计"); in team scope a fifth, "发送台" (one row per desk and "合计").
struct Cell {
  QString text;          // as shown
  bool numeric = false;  // a number in the workbook: `value`
  double value = 0;
  bool money = false;  // yuan, shown with two decimals or more
};
struct Table {
  QString name;
  QStringList headers;
  QList<QList<Cell>> rows;
  int groupRows = 0;  // the rows of the groups (the charts' range), before "合计"
};
QList<Table> tables(const Report& report);
enum TableIndex { kSummaryTable = 0, kSmsTable = 1, kTasksTable = 2, kRepliesTable = 3, kDesksTable = 4 };
// Columns of the SMS table the charts read.
enum SmsColumn { kSmsSuccess = 4, kSmsFailed = 5, kSmsUnknown = 6, kSmsOptedOut = 7, kSmsCost = 8 };
// Columns of the replies table: replies, opt-outs, the cost of every channel.
enum RepliesColumn { kReplies = 1, kOptOuts = 2, kAllCost = 3 };

// The grouped statement on the sent log that compute() runs (for a plain-tool reference).
QString smsStatement();
// Its parameters: account, first second of the period, first second after it.
QStringList smsParameters(const QString& account, const Period& period);

// Money in yuan with at least two decimals: "12.30", "0.0375", "-1.00".
QString moneyText(qint64 micros);
// The change from `previous` to `current`: "+12%", "-3%", "0%"; "新增" when the previous
// figure is 0 and this one is not, "—" when both are 0.
QString changeText(qint64 current, qint64 previous);

}  // namespace Statistics
