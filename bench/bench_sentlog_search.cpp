// Searching the sent log of 1,000,000 rows by number, as the pane's "查找" with "手机号码"
// does it: the number index brought up to date, the list counted and its first screen
// read. The reference is the same list found without the index, by reading every row's
// number list (the search by text works that way). Ours and the reference run in
// interleaved pairs; the medians are compared. Also printed: the one-off cost of indexing
// a log written before the index existed.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "RatioReporter.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"
#include "sms/SentLog.h"

namespace {

constexpr qint64 kRows = 1000000;
constexpr int kPairs = 7;
constexpr int kScreenRows = 20;
constexpr double kGoalMs = 100;  // a search by number, first screen and count
const QByteArray kKey = "bench-sentlog-search-key";
const QString kAccount = QStringLiteral("demo");
const QDate kFrom(2026, 1, 1);
const QDate kTo(2026, 12, 31);

struct SentTable {
  SentTable() {
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    // Batches of two numbers, one row every 30 seconds over the year.
    const Database::Result r =
        db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                               "INSERT INTO send (uid, mobno, num, msg, tag, intime) "
                               "SELECT 'demo', printf('138%08d,139%08d', i, i), 2, "
                               "'【商城】您的订单已发货，运单号 ' || (1000000 + i) || '，请注意查收。退订回T', "
                               "CASE WHEN i % 7 = 0 THEN '失败' ELSE '成功' END, "
                               "strftime('%Y-%m-%d %H:%M:%S', '2026-01-01', '+' || (i * 30) || ' seconds') FROM c"),
                {kRows});
    if (!r.ok) {
      std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(r.error));
      return;
    }
    // The log was written before the index: the first search indexes all of it.
    QElapsedTimer t;
    t.start();
    ready = SentLog::indexNumbers(db, &error);
    indexSeconds = t.nsecsElapsed() / 1e9;
    if (!ready) std::fprintf(stderr, "cannot index the numbers: %s\n", qPrintable(error));
  }
  QTemporaryDir dir;
  Database db;
  bool ready = false;
  double indexSeconds = 0;
};

SentTable& table() {
  static SentTable t;
  return t;
}

// Opens `query` in the grid's model, reads its first screen; the rows listed.
qint64 openList(Database& db, const ListQuery& query, QString* error) {
  QueryModel m(db, SentLog::gridColumns());
  m.setCheckColumn(SentLog::kCheckTitle);
  if (!m.setQuery(query)) {
    *error = m.error();
    return -1;
  }
  qint64 chars = 0;
  for (int r = 0; r < std::min(kScreenRows, m.rowCount()); ++r)
    for (int c = 0; c < m.columnCount(); ++c) chars += m.data(m.index(r, c)).toString().size();
  benchmark::DoNotOptimize(chars);
  // The first screen must hold the number searched for.
  return m.rowCount() > 0 && m.value(0, QStringLiteral("msg")).toString().isEmpty() ? -1 : m.totalRows();
}

// The reference list: the same rows, found by reading every row's numbers.
ListQuery scanList(const QString& number) {
  ListQuery q = SentLog::searchList(kAccount, kFrom, kTo, QString());
  q.where += QStringLiteral(" AND instr(',' || mobno || ',', ',' || ? || ',') > 0");
  q.params << number;
  return q;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_NumberSearchPairs(benchmark::State& state) {
  SentTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  std::vector<double> ours, reference;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      // A different number each time, so that no page is warm from the one before.
      const QString number = QStringLiteral("139%1").arg(100000 + pair * 123457, 8, 10, QChar(u'0'));
      QString error;
      QElapsedTimer timer;
      timer.start();
      const qint64 found =
          openList(t.db, SentLog::numberSearchList(t.db, kAccount, kFrom, kTo, number, &error), &error);
      ours.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      const qint64 scanned = openList(t.db, scanList(number), &error);
      reference.push_back(timer.nsecsElapsed() / 1e6);
      if (found != 1 || scanned != 1) {
        state.SkipWithError(qPrintable(QStringLiteral("rows found %1 / %2 %3").arg(found).arg(scanned).arg(error)));
        return;
      }
    }
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["scan_ms"] = median(reference);
}
BENCHMARK(BM_NumberSearchPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.line([&reporter] {
    const std::string name = "BM_NumberSearchPairs";
    if (!reporter.has(name)) return;
    const double ours = reporter.counter(name, "ours_ms");
    const double scan = reporter.counter(name, "scan_ms");
    std::printf(
        "search the sent log of %lld rows by number, first screen and count: %.1f ms (goal %.0f ms) %s, "
        "%.0fx faster than reading every row's numbers (%.1f ms; medians of %d interleaved pairs)\n",
        static_cast<long long>(kRows), ours, kGoalMs, ours < kGoalMs ? "met" : "missed", ours > 0 ? scan / ours : 0.0,
        scan, kPairs);
    std::printf("index the numbers of a log of %lld rows written before the index (once): %.1f s\n",
                static_cast<long long>(kRows), table().indexSeconds);
  });
  return RunBenchmarks(argc, argv, reporter);
}
