/*
 * Builds the statistics reports and the tables shown from them. Each compute() starts a Report
 * with one empty bucket per group of the period, then fill() (grouped SQL on the local database)
 * or fillTeam() (sums from the TeamStore) adds each returned day row into the bucket that DayIndex
 * maps its day to. The period total is the sum of the buckets. The previous period is filled into
 * a single bucket spanning it, so that bucket's figures are its total. tables() turns a finished
 * Report into tables of Cells, and money stays in qint64 millionths until a Cell converts it to a
 * double.
 */
#include "account/Statistics.h"

#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QTimeZone>

#include <functional>

#include <optional>

#include "account/Amount.h"
#include "data/Database.h"
#include "data/TeamStore.h"

namespace Statistics {

namespace {

// Day keys in DayIndex and in every bound passed to SQL use this text, so substr(intime, 1, 10) of
// a stored time must yield the same form for a row to land in a bucket.
const QString kDay = QStringLiteral("yyyy-MM-dd");

QDate monthStart(const QDate& d) {
  return QDate(d.year(), d.month(), 1);
}

QDate monthEnd(const QDate& d) {
  // Goes through the first of the month so the month length does not matter, e.g. 2024-02-10 gives
  // 2024-02-01, then 2024-03-01, then 2024-02-29.
  return monthStart(d).addMonths(1).addDays(-1);
}

QDate weekStart(const QDate& d) {
  // QDate::dayOfWeek is 1 for Monday through 7 for Sunday, so a Wednesday (3) steps back 2 days
  // and a Monday stays put.
  return d.addDays(1 - d.dayOfWeek());
}

// The first second of `from` and the first second after `to`, for "intime >= ? AND intime < ?".
QVariantList range(const QString& account, const Period& p) {
  // For 2024-05-01..2024-05-31 the bounds are "2024-05-01 00:00:00" and "2024-06-01 00:00:00", so
  // any time on the last day still passes the exclusive upper bound; text comparison works because
  // this layout sorts like time.
  return {account, p.from.toString(kDay) + QStringLiteral(" 00:00:00"),
          p.to.addDays(1).toString(kDay) + QStringLiteral(" 00:00:00")};
}

// Where each day of the period goes.
class DayIndex {
 public:
  // bucketsOf makes buckets that are contiguous and never overlap, so each day of the period gets
  // exactly one index; a year grouped by month still stores one entry per day.
  DayIndex(const QList<Bucket>& buckets) {
    for (int i = 0; i < buckets.size(); ++i)
      for (QDate d = buckets[i].days.from; d <= buckets[i].days.to; d = d.addDays(1))
        index_.insert(d.toString(kDay), i);
  }
  // left(10) cuts "yyyy-MM-dd hh:mm:ss" to its day, so plain days and full times both look up; a
  // day outside every bucket yields -1, which callers drop.
  int of(const QString& day) const { return index_.value(day.left(10), -1); }

 private:
  QHash<QString, int> index_;
};

}  // namespace

// The chooser's index is read as PeriodKind, so a new kind needs its caption at the same position
// as in the enum.
QStringList periodCaptions() {
  return {QStringLiteral("今天"), QStringLiteral("最近7天"), QStringLiteral("本月"), QStringLiteral("上月"),
          QStringLiteral("自定义")};
}

QStringList scopeCaptions() {
  return {QStringLiteral("本机"), QStringLiteral("团队")};
}

// Quotes kNotAvailable itself, so the note names exactly the text the team cells show.
QString teamGapsNote() {
  return QStringLiteral("团队范围：收到回复、退订排除和语音、传真的接通结果只保存在各台电脑上，显示为“%1”。")
      .arg(kNotAvailable);
}

QStringList groupingCaptions() {
  return {QStringLiteral("按日"), QStringLiteral("按周"), QStringLiteral("按月")};
}

// Last7Days counts today, e.g. on 2024-05-10 it is 05-04..05-10, seven days.
Period periodOf(PeriodKind kind, const QDate& today, const QDate& from, const QDate& to) {
  switch (kind) {
    case PeriodKind::Today:
      return {today, today};
    case PeriodKind::Last7Days:
      return {today.addDays(-6), today};
    case PeriodKind::ThisMonth:
      return {monthStart(today), monthEnd(today)};
    case PeriodKind::LastMonth: {
      // Stepping back from the month's first day avoids the day clamping of addMonths; on
      // 2024-03-31 this gives 2024-02-01..2024-02-29.
      const QDate last = monthStart(today).addMonths(-1);
      return {last, monthEnd(last)};
    }
    case PeriodKind::Custom:
      break;
  }
  // Custom (and any value not listed) takes the chosen dates in order; invalid dates pass through
  // and later fail Period::isValid.
  return from <= to ? Period{from, to} : Period{to, from};
}

Period previousOf(PeriodKind kind, const Period& period) {
  // Month kinds compare with the whole month before, whatever its length: March 1..31 is set
  // beside February 1..29.
  if (kind == PeriodKind::ThisMonth || kind == PeriodKind::LastMonth) {
    const QDate before = monthStart(period.from).addMonths(-1);
    return {before, monthEnd(before)};
  }
  const qint64 days = period.days();
  // Otherwise as many days ending the day before: 05-04..05-10 (7 days) gives 04-27..05-03, and
  // Today gives yesterday.
  return {period.from.addDays(-days), period.from.addDays(-1)};
}

QString comparisonWord(PeriodKind kind) {
  switch (kind) {
    case PeriodKind::Today:
      return QStringLiteral("比昨天");
    case PeriodKind::Last7Days:
      return QStringLiteral("比前7天");
    case PeriodKind::ThisMonth:
    case PeriodKind::LastMonth:
      return QStringLiteral("比上月");
    case PeriodKind::Custom:
      break;
  }
  return QStringLiteral("比上期");
}

// Sums field by field, so a field added to SmsFigures or TaskFigures must be added here too, or
// totals and the previous total silently drop it.
void Figures::add(const Figures& o) {
  sms.rows += o.sms.rows;
  sms.numbers += o.sms.numbers;
  sms.messages += o.sms.messages;
  sms.success += o.sms.success;
  sms.failed += o.sms.failed;
  sms.unknown += o.sms.unknown;
  sms.other += o.sms.other;
  sms.optedOut += o.sms.optedOut;
  sms.cost += o.sms.cost;
  sms.unpriced += o.sms.unpriced;
  // The three channel pairs share one loop so each gets the same seven sums.
  for (auto [mine, theirs] : {std::pair{&mms, &o.mms}, std::pair{&voice, &o.voice}, std::pair{&fax, &o.fax}}) {
    mine->tasks += theirs->tasks;
    mine->numbers += theirs->numbers;
    mine->cost += theirs->cost;
    mine->optedOut += theirs->optedOut;
    mine->reached += theirs->reached;
    mine->notReached += theirs->notReached;
    mine->recordCharge += theirs->recordCharge;
  }
  replies += o.replies;
  optOuts += o.optOuts;
}

// An invalid period gives no buckets. Weekly over 2024-05-01 (Wed)..05-20 gives 05-01..05-05,
// 05-06..05-12, 05-13..05-19 and 05-20..05-20: each end is clipped to the period and the next
// bucket starts the day after.
QList<Bucket> bucketsOf(const Period& period, Grouping grouping) {
  QList<Bucket> out;
  if (!period.isValid()) return out;
  QDate d = period.from;
  while (d <= period.to) {
    Bucket b;
    QDate end;
    switch (grouping) {
      case Grouping::Day:
        end = d;
        b.label = d.toString(QStringLiteral("MM-dd"));
        break;
      case Grouping::Week:
        end = weekStart(d).addDays(6);
        // The label is the bucket's first day, which for a first partial week is the period's
        // start rather than a Monday.
        b.label = d.toString(QStringLiteral("MM-dd")) + QStringLiteral("起");
        break;
      case Grouping::Month:
        end = monthEnd(d);
        b.label = d.toString(QStringLiteral("yyyy-MM"));
        break;
    }
    b.days = {d, qMin(end, period.to)};
    out << b;
    // Every grouping's end is on or after d, so the loop always advances.
    d = b.days.to.addDays(1);
  }
  return out;
}

QString smsStatement() {
  // Grouping by day and word gives one row per day and outcome word, which addOutcome sorts.
  return QStringLiteral(
      "SELECT day, word, sum(rows), sum(numbers), sum(messages), sum(cost), sum(unpriced) FROM sendday "
      "WHERE uid = ? AND day >= ? AND day <= ? GROUP BY day, word");
}

// These bounds are plain days compared inclusively with the day column, unlike range(), whose
// upper bound is the next midnight.
QStringList smsParameters(const QString& account, const Period& period) {
  return {account, period.from.toString(kDay), period.to.toString(kDay)};
}

namespace {

// The numbers of rows whose tag begins with `word` under their outcome.
void addOutcome(SmsFigures& f, const QString& word, qint64 numbers) {
  // Matches the whole word exactly; an empty or unexpected word counts as other.
  if (word == QStringLiteral("成功"))
    f.success += numbers;
  else if (word == QStringLiteral("失败"))
    f.failed += numbers;
  else if (word == QStringLiteral("未知"))
    f.unknown += numbers;
  else
    f.other += numbers;
}

// Sums of the rows of one statement ("day, ..." per row) into the buckets.
bool collect(Database& db, const QString& sql, const QVariantList& params, const DayIndex& days, QList<Bucket>* buckets,
             const std::function<void(Figures&, const QVariantList&)>& add, QString* error) {
  // Each row's first column is its day; rows whose day falls outside the buckets are skipped, not
  // an error.
  const Database::Result r = db.forEachRow(sql, params, [&](const QVariantList& row) {
    const int i = days.of(row.value(0).toString());
    if (i >= 0) add((*buckets)[i].figures, row);
    return true;
  });
  // Only the first failure's text is kept; later failures leave it as it is but still return
  // false.
  if (!r.ok && error->isEmpty()) *error = r.error;
  return r.ok;
}

// The figures of `period` into `buckets` (which cover it).
bool fill(Database& db, const QString& account, const Period& period, QList<Bucket>* buckets,
          const std::optional<Amount>& smsPrice, QString* error) {
  // One index serves every statement below, as all of them cover the same period.
  const DayIndex days(*buckets);
  const QVariantList in = range(account, period);
  bool ok = true;

  QVariantList smsParams;
  // The bound values go to Database as QVariantList; the same list is reused for the reply
  // statement.
  for (const QString& p : smsParameters(account, period)) smsParams << p;
  // Each result is ANDed into ok, so every statement still runs after one fails and the report
  // keeps what did succeed.
  ok &= collect(
      db, smsStatement(), smsParams, days, buckets,
      [&](Figures& f, const QVariantList& row) {
        const QString word = row.value(1).toString();
        const qint64 numbers = row.value(3).toLongLong();
        f.sms.rows += row.value(2).toLongLong();
        f.sms.numbers += numbers;
        f.sms.messages += row.value(4).toLongLong();
        f.sms.cost += row.value(5).toLongLong();
        const qint64 unpriced = row.value(6).toLongLong();
        f.sms.unpriced += unpriced;
        // Rows without a stored cost are priced now: at 50000 micros per message, 3 unpriced
        // messages add 150000. When the price did not parse, the cost leaves them out while
        // unpriced still counts them.
        if (unpriced > 0 && smsPrice) f.sms.cost += (*smsPrice * unpriced).micros();
        addOutcome(f.sms, word, numbers);
      },
      error);

  // Only the four kind texts below are counted; rows of any other kind are ignored.
  ok &= collect(
      db,
      QStringLiteral("SELECT substr(intime, 1, 10), kind, sum(num) FROM optoutskip "
                     "WHERE uid = ? AND intime >= ? AND intime < ? GROUP BY 1, 2"),
      in, days, buckets,
      [](Figures& f, const QVariantList& row) {
        const QString kind = row.value(1).toString();
        const qint64 n = row.value(2).toLongLong();
        if (kind == QStringLiteral("sms")) f.sms.optedOut += n;
        if (kind == QStringLiteral("mms")) f.mms.optedOut += n;
        if (kind == QStringLiteral("voice")) f.voice.optedOut += n;
        if (kind == QStringLiteral("fax")) f.fax.optedOut += n;
      },
      error);

  // The member pointer picks which TaskFigures of a Figures a channel's rows go into.
  struct Channel {
    QString table;
    QString countColumn;
    QString extra;  // more conditions on the task rows
    TaskFigures Figures::*figures;
    QString log;  // the records' table; empty for none
  };
  // extra is appended to both the task statement and the records statement, so placed calls are
  // left out of the counts and the outcomes alike.
  const Channel channels[] = {
      {QStringLiteral("mms_list"), QStringLiteral("mobcount"), QString(), &Figures::mms, QString()},
      // A placed call (mode "5") is no voice task.
      {QStringLiteral("vlist"), QStringLiteral("fcount"), QStringLiteral(" AND ifnull(mode, '') <> '5'"),
       &Figures::voice, QStringLiteral("vlog")},
      {QStringLiteral("Faxlist"), QStringLiteral("fcount"), QString(), &Figures::fax, QStringLiteral("faxlog")},
  };
  for (const Channel& c : channels) {
    // %1..%3 come only from the fixed channel list above; the account and times are bound as
    // parameters.
    ok &= collect(
        db,
        QStringLiteral("SELECT substr(intime, 1, 10), count(*), sum(ifnull(%2, 0)), sum(ifnull(cost, 0)) "
                       "FROM %1 WHERE uid = ? AND intime >= ? AND intime < ?%3 GROUP BY 1")
            .arg(c.table, c.countColumn, c.extra),
        in, days, buckets,
        [&c](Figures& f, const QVariantList& row) {
          // f.*(c.figures) reaches the channel's TaskFigures inside the bucket's Figures.
          TaskFigures& t = f.*(c.figures);
          t.tasks += row.value(1).toLongLong();
          t.numbers += row.value(2).toLongLong();
          t.cost += row.value(3).toLongLong();
        },
        error);
    // MMS has no records table, so its reached and notReached stay 0.
    if (c.log.isEmpty()) continue;
    // The records summed per task over the latest record of each number (data/records.sql);
    // the day is the task's.
    ok &= collect(
        db,
        QStringLiteral("SELECT substr(t.intime, 1, 10), sum(s.reached), sum(s.notreached), sum(s.charge) "
                       "FROM %1 t JOIN recordsum s ON s.log = '%2' AND s.snum = t.snum "
                       "WHERE t.uid = ? AND t.intime >= ? AND t.intime < ?%3 GROUP BY 1")
            .arg(c.table, c.log, c.extra),
        in, days, buckets,
        [&c](Figures& f, const QVariantList& row) {
          TaskFigures& t = f.*(c.figures);
          t.reached += row.value(1).toLongLong();
          t.notReached += row.value(2).toLongLong();
          t.recordCharge += row.value(3).toLongLong();
        },
        error);
  }

  // replyday holds plain days, so it takes the inclusive day parameters rather than the time
  // range.
  ok &= collect(
      db, QStringLiteral("SELECT day, n FROM replyday WHERE uid = ? AND day >= ? AND day <= ?"), smsParams, days,
      buckets, [](Figures& f, const QVariantList& row) { f.replies += row.value(1).toLongLong(); }, error);
  // Each opt-out row counts once on the day of its intime.
  ok &= collect(
      db,
      QStringLiteral("SELECT substr(intime, 1, 10), count(*) FROM optout "
                     "WHERE uid = ? AND intime >= ? AND intime < ? GROUP BY 1"),
      in, days, buckets, [](Figures& f, const QVariantList& row) { f.optOuts += row.value(1).toLongLong(); }, error);
  return ok;
}

// Money the server summed, as text ("0.3000"), in millionths.
qint64 microsOf(const QString& amount) {
  // Empty or unparsable text counts as 0 instead of failing the report.
  return Amount::parse(amount).value_or(Amount()).micros();
}

// The office's figures of `period` into `buckets` (which cover it), and per desk into
// `desks` when given.
bool fillTeam(TeamStore& team, const Period& period, QList<Bucket>* buckets, const std::optional<Amount>& smsPrice,
              QMap<QString, DeskFigures>* desks, QString* error) {
  // SMS and task sums take text bounds; the opt-out sums below take QDateTime bounds.
  const DayIndex days(*buckets);
  const QString from = period.from.toString(kDay) + QStringLiteral(" 00:00:00");
  const QString to = period.to.addDays(1).toString(kDay) + QStringLiteral(" 00:00:00");
  // Without a map (the previous period) no per-desk figures are kept; operator[] creates a desk on
  // its first row and stores its name for the table.
  auto desk = [desks](const QString& name) -> DeskFigures* {
    if (!desks) return nullptr;
    DeskFigures& d = (*desks)[name];
    d.desk = name;
    return &d;
  };
  // Set by each TeamStore call; unlike fill(), a failure returns at once and skips the later sums.
  bool ok = false;
  for (const TeamStore::DaySum& s : team.smsSums(from, to, &ok, error)) {
    const int i = days.of(s.day);
    if (i < 0) continue;
    SmsFigures& f = (*buckets)[i].figures.sms;
    qint64 cost = microsOf(s.amount);
    // Same pricing of unpriced messages as the local fill.
    if (s.unpriced > 0 && smsPrice) cost += (*smsPrice * s.unpriced).micros();
    f.rows += s.rows;
    f.numbers += s.numbers;
    f.messages += s.messages;
    f.unpriced += s.unpriced;
    f.cost += cost;
    // Here the key is the outcome word.
    addOutcome(f, s.key, s.numbers);
    if (DeskFigures* d = desk(s.desk)) {
      d->smsNumbers += s.numbers;
      d->smsMessages += s.messages;
      d->cost += cost;
    }
  }
  if (!ok) return false;
  for (const TeamStore::DaySum& s : team.taskSums(from, to, &ok, error)) {
    const int i = days.of(s.day);
    if (i < 0) continue;
    Figures& f = (*buckets)[i].figures;
    // Any key that names neither MMS nor voice is counted as fax.
    TaskFigures& t = s.key == TeamStore::kindName(TeamStore::TaskKind::Mms)     ? f.mms
                     : s.key == TeamStore::kindName(TeamStore::TaskKind::Voice) ? f.voice
                                                                                : f.fax;
    const qint64 cost = microsOf(s.amount);
    t.tasks += s.rows;
    t.numbers += s.numbers;
    t.cost += cost;
    if (DeskFigures* d = desk(s.desk)) {
      d->tasks += s.rows;
      d->taskNumbers += s.numbers;
      d->cost += cost;
    }
  }
  if (!ok) return false;
  // The list keeps the moment a number was added; its day is this computer's.
  const QDateTime start(period.from, QTime(0, 0)), end(period.to.addDays(1), QTime(0, 0));
  for (const TeamStore::DaySum& s :
       team.optOutSums(start, end, QString::fromUtf8(QTimeZone::systemTimeZoneId()), &ok, error)) {
    const int i = days.of(s.day);
    if (i >= 0) (*buckets)[i].figures.optOuts += s.rows;
  }
  return ok;
}

}  // namespace

namespace {

// A report of `period` without figures yet: its empty buckets, or the cause when the period
// is not valid.
Report startReport(Scope scope, const QString& account, PeriodKind kind, const Period& period, Grouping grouping,
                   const Period& previous) {
  Report r;
  r.scope = scope;
  r.account = account;
  r.kind = kind;
  r.grouping = grouping;
  r.period = period;
  r.previous = previous;
  // No buckets are made, and ok stays false, so callers can show the error.
  if (!period.isValid())
    r.error = QStringLiteral("统计时段无效：开始日期晚于结束日期");
  else
    r.buckets = bucketsOf(period, grouping);
  return r;
}

}  // namespace

Report compute(TeamStore& team, PeriodKind kind, const Period& period, Grouping grouping, const Period& previous,
               const QString& smsPrice) {
  // The team's own account is recorded, not one passed in.
  Report r = startReport(Scope::Team, team.account(), kind, period, grouping, previous);
  if (!period.isValid()) return r;
  const std::optional<Amount> price = Amount::parse(smsPrice);
  QMap<QString, DeskFigures> desks;
  // Totals are summed even after a failure, so a partial report still shows what was read.
  bool ok = fillTeam(team, period, &r.buckets, price, &desks, &r.error);
  for (const Bucket& b : r.buckets) r.total.add(b.figures);
  // The previous period is asked for only when the current one succeeded.
  if (ok && previous.isValid()) {
    // One bucket spanning the whole previous period, so every day of it maps to index 0.
    QList<Bucket> before{Bucket{previous, QString(), Figures{}}};
    ok = fillTeam(team, previous, &before, price, nullptr, &r.error);
    r.previousTotal = before.first().figures;
  }
  // QMap orders by key, so desks come out sorted by name.
  r.desks = desks.values();
  r.ok = ok;
  return r;
}

Report compute(Database& db, const QString& account, PeriodKind kind, const Period& period, Grouping grouping,
               const Period& previous, const QString& smsPrice) {
  Report r = startReport(Scope::Local, account, kind, period, grouping, previous);
  if (!period.isValid()) return r;
  const std::optional<Amount> price = Amount::parse(smsPrice);
  // The statements of both periods hold the connection's lock together, so that no
  // write lands between them.
  QMutexLocker lock(&db.mutex());
  bool ok = fill(db, account, period, &r.buckets, price, &r.error);
  for (const Bucket& b : r.buckets) r.total.add(b.figures);
  if (previous.isValid()) {
    QList<Bucket> before{Bucket{previous, QString(), Figures{}}};
    // Unlike the team case, the previous period runs even after a failed current one, and its
    // result is ANDed in.
    ok &= fill(db, account, previous, &before, price, &r.error);
    r.previousTotal = before.first().figures;
  }
  r.ok = ok;
  return r;
}

namespace {

// Fields in order: shown text, numeric, workbook value, money.
Cell count(qint64 n) {
  return Cell{QString::number(n), true, double(n), false};
}
Cell money(qint64 micros) {
  // The workbook value is yuan: 1234500 micros gives 1.2345.
  return Cell{moneyText(micros), true, double(micros) / 1e6, true};
}
Cell text(const QString& t) {
  return Cell{t, false, 0, false};
}
Cell notAvailable() {
  return text(kNotAvailable);
}

QString periodText(const Period& p) {
  // A single day shows one date rather than a range.
  return p.from == p.to ? p.from.toString(kDay) : p.from.toString(kDay) + QStringLiteral(" 至 ") + p.to.toString(kDay);
}

// `team`: figures only each desk's own file holds are not available.
QList<Cell> smsRow(const QString& label, const Figures& f, bool team) {
  // The cell order must follow the SMS table's headers and SmsColumn.
  return {
      text(label),          count(f.sms.rows),   count(f.sms.numbers), count(f.sms.messages),
      count(f.sms.success), count(f.sms.failed), count(f.sms.unknown), team ? notAvailable() : count(f.sms.optedOut),
      money(f.sms.cost)};
}

QList<Cell> tasksRow(const QString& label, const Figures& f, bool team) {
  // In team scope the voice and fax outcome cells show kNotAvailable instead of 0.
  auto outcome = [team](qint64 n) { return team ? notAvailable() : count(n); };
  return {text(label),
          count(f.mms.tasks),
          count(f.mms.numbers),
          money(f.mms.cost),
          count(f.voice.tasks),
          count(f.voice.numbers),
          outcome(f.voice.reached),
          outcome(f.voice.notReached),
          outcome(f.voice.pending()),
          money(f.voice.cost),
          count(f.fax.tasks),
          count(f.fax.numbers),
          outcome(f.fax.reached),
          outcome(f.fax.notReached),
          outcome(f.fax.pending()),
          money(f.fax.cost)};
}

QList<Cell> repliesRow(const QString& label, const Figures& f, bool team) {
  // f.cost() sums all four channels.
  return {text(label), team ? notAvailable() : count(f.replies), count(f.optOuts), money(f.cost())};
}

QList<Cell> deskRow(const DeskFigures& d) {
  // A desk with an empty name gets a placeholder caption.
  return {text(d.desk.isEmpty() ? QStringLiteral("（未命名）") : d.desk),
          count(d.smsNumbers),
          count(d.smsMessages),
          count(d.tasks),
          count(d.taskNumbers),
          money(d.cost)};
}

}  // namespace

QList<Table> tables(const Report& r) {
  QList<Table> out;
  const QString vs = comparisonWord(r.kind);

  Table summary;
  summary.name = QStringLiteral("汇总");
  summary.headers = {QStringLiteral("项目"), QStringLiteral("本期 ") + periodText(r.period),
                     QStringLiteral("上期 ") + periodText(r.previous), vs};
  const Figures& a = r.total;
  const Figures& b = r.previousTotal;
  const bool team = r.scope == Scope::Team;
  // changeText compares the raw integers, so for money the millionths give the same percentage as
  // yuan would.
  auto line = [&](const QString& name, qint64 now, qint64 before, bool isMoney = false) {
    summary.rows << QList<Cell>{text(name), isMoney ? money(now) : count(now), isMoney ? money(before) : count(before),
                                text(changeText(now, before))};
  };
  // A figure this scope does not hold.
  auto localLine = [&](const QString& name, qint64 now, qint64 before) {
    // A missing figure gets no change text.
    if (team)
      summary.rows << QList<Cell>{text(name), notAvailable(), notAvailable(), text(QString())};
    else
      line(name, now, before);
  };
  line(QStringLiteral("短信号码"), a.sms.numbers, b.sms.numbers);
  line(QStringLiteral("短信条数"), a.sms.messages, b.sms.messages);
  line(QStringLiteral("短信成功"), a.sms.success, b.sms.success);
  line(QStringLiteral("短信失败"), a.sms.failed, b.sms.failed);
  line(QStringLiteral("短信未知"), a.sms.unknown, b.sms.unknown);
  localLine(QStringLiteral("退订排除"), a.sms.optedOut, b.sms.optedOut);
  line(QStringLiteral("短信费用(元)"), a.sms.cost, b.sms.cost, true);
  line(QStringLiteral("彩信任务"), a.mms.tasks, b.mms.tasks);
  line(QStringLiteral("彩信号码"), a.mms.numbers, b.mms.numbers);
  line(QStringLiteral("彩信费用(元)"), a.mms.cost, b.mms.cost, true);
  line(QStringLiteral("语音任务"), a.voice.tasks, b.voice.tasks);
  line(QStringLiteral("语音号码"), a.voice.numbers, b.voice.numbers);
  localLine(QStringLiteral("语音接通"), a.voice.reached, b.voice.reached);
  line(QStringLiteral("语音费用(元)"), a.voice.cost, b.voice.cost, true);
  line(QStringLiteral("传真任务"), a.fax.tasks, b.fax.tasks);
  line(QStringLiteral("传真号码"), a.fax.numbers, b.fax.numbers);
  localLine(QStringLiteral("传真成功"), a.fax.reached, b.fax.reached);
  line(QStringLiteral("传真费用(元)"), a.fax.cost, b.fax.cost, true);
  localLine(QStringLiteral("收到回复"), a.replies, b.replies);
  line(QStringLiteral("新增退订"), a.optOuts, b.optOuts);
  line(QStringLiteral("费用合计(元)"), a.cost(), b.cost(), true);
  // The summary has no "合计" row, so all its rows are group rows.
  summary.groupRows = int(summary.rows.size());
  out << summary;

  Table sms;
  sms.name = QStringLiteral("短信");
  sms.headers = {QStringLiteral("时段"), QStringLiteral("批次"),     QStringLiteral("号码"),
                 QStringLiteral("条数"), QStringLiteral("成功"),     QStringLiteral("失败"),
                 QStringLiteral("未知"), QStringLiteral("退订排除"), QStringLiteral("费用(元)")};
  Table tasks;
  tasks.name = QStringLiteral("彩信语音传真");
  tasks.headers = {
      QStringLiteral("时段"),     QStringLiteral("彩信任务"), QStringLiteral("彩信号码"), QStringLiteral("彩信费用"),
      QStringLiteral("语音任务"), QStringLiteral("语音号码"), QStringLiteral("接通"),     QStringLiteral("未接通"),
      QStringLiteral("未取回"),   QStringLiteral("语音费用"), QStringLiteral("传真任务"), QStringLiteral("传真号码"),
      QStringLiteral("发送成功"), QStringLiteral("发送失败"), QStringLiteral("未取回"),   QStringLiteral("传真费用")};
  Table replies;
  replies.name = QStringLiteral("回复退订");
  replies.headers = {QStringLiteral("时段"), QStringLiteral("收到回复"), QStringLiteral("新增退订"),
                     QStringLiteral("费用合计(元)")};
  for (const Bucket& bucket : r.buckets) {
    // Built from the bucket's days; Bucket::label is not used here.
    const QString label =
        bucket.days.from == bucket.days.to ? bucket.days.from.toString(kDay) : periodText(bucket.days);
    sms.rows << smsRow(label, bucket.figures, team);
    tasks.rows << tasksRow(label, bucket.figures, team);
    replies.rows << repliesRow(label, bucket.figures, team);
  }
  // Set before the "合计" rows are appended, so the charts' range leaves them out.
  for (Table* t : {&sms, &tasks, &replies}) t->groupRows = int(t->rows.size());
  sms.rows << smsRow(QStringLiteral("合计"), r.total, team);
  tasks.rows << tasksRow(QStringLiteral("合计"), r.total, team);
  replies.rows << repliesRow(QStringLiteral("合计"), r.total, team);
  out << sms << tasks << replies;
  // Local scope ends with four tables, so kDesksTable exists only in team scope.
  if (!team) return out;

  Table desks;
  desks.name = QStringLiteral("发送台");
  desks.headers = {QStringLiteral("发送台"), QStringLiteral("短信号码"), QStringLiteral("短信条数"),
                   QStringLiteral("任务数"), QStringLiteral("任务号码"), QStringLiteral("费用(元)")};
  // The total row sums the desk rows shown above it.
  DeskFigures all;
  for (const DeskFigures& d : r.desks) {
    desks.rows << deskRow(d);
    all.smsNumbers += d.smsNumbers;
    all.smsMessages += d.smsMessages;
    all.tasks += d.tasks;
    all.taskNumbers += d.taskNumbers;
    all.cost += d.cost;
  }
  desks.groupRows = int(desks.rows.size());
  all.desk = QStringLiteral("合计");
  desks.rows << deskRow(all);
  out << desks;
  return out;
}

QString moneyText(qint64 micros) {
  // Only the decimals are padded: "12" becomes "12.00", "12.3" becomes "12.30", and "0.0375"
  // stays.
  QString s = Amount::fromMicros(micros).toString();
  const qsizetype dot = s.indexOf(u'.');
  if (dot < 0) return s + QStringLiteral(".00");
  // Adds as many zeros as needed to reach two digits after the dot.
  if (s.size() - dot - 1 < 2) s += QString(2 - (s.size() - dot - 1), u'0');
  return s;
}

QString changeText(qint64 current, qint64 previous) {
  // With no base no ratio exists, so the word replaces the percentage.
  if (previous == 0) return current == 0 ? QStringLiteral("—") : QStringLiteral("新增");
  // Rounded half away from zero, in whole per cent.
  const qint64 diff = current - previous;
  // Rounds |diff|*100/|previous| half up by adding half the divisor: current 15 and previous 8
  // give (1400 + 8) / 16 = 88, from 87.5%.
  const qint64 mag = (qAbs(diff) * 200 + qAbs(previous)) / (2 * qAbs(previous));
  // The sign is that of diff/previous: from -10 to -5 gives -50%.
  const qint64 pct = (diff < 0) != (previous < 0) ? -mag : mag;
  // Only positives get a "+"; zero shows "0%", and negatives already carry their minus.
  return pct > 0 ? QStringLiteral("+%1%").arg(pct) : QStringLiteral("%1%").arg(pct);
}

}  // namespace Statistics
