// Opening the sent log over 1,000,000 rows of one account in the encrypted
// database: the time until the first screen of rows can be drawn, and the
// heap the open list holds. Ours is the lazily-fetching list model (count,
// first page); the reference is what a plain data set would do, a SELECT of
// all the list's rows into memory. The run ends with the ratios of the two.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"
#include "sms/SentLog.h"

namespace {

constexpr qint64 kRows = 1000000;
constexpr int kScreenRows = 20;  // rows the 800 x 468 pane shows at once
constexpr double kGoalMs = 100;  // the whole log's first screen, counter included
const QByteArray kKey = "bench-sentlog-key";
const QString kAccount = QStringLiteral("demo");

// Heap bytes in use (arena and mapped blocks).
double heapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return double(mi.uordblks + mi.hblkhd);
}

struct SentTable {
  SentTable() {
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    // One statement fills the table: batches of two numbers, mostly
    // accepted, a message text of usual length, a time per row.
    Database::Result r =
        db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                               "INSERT INTO send (uid, mobno, num, msg, tag, intime) "
                               "SELECT 'demo', printf('138%08d,139%08d', i, i), 2, "
                               "'【商城】您的订单已发货，运单号 ' || (1000000 + i) || '，请注意查收。退订回T', "
                               "CASE WHEN i % 7 = 0 THEN '失败' ELSE '成功' END, "
                               "strftime('%Y-%m-%d %H:%M:%S', '2026-01-01', '+' || (i * 30) || ' seconds') FROM c"),
                {kRows});
    ready = r.ok;
    if (!ready) std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(r.error));
  }
  QTemporaryDir dir;
  Database db;
  bool ready = false;
};

SentTable& table() {
  static SentTable t;
  return t;
}

// Reads the first screen of a model the way the grid draws it.
qint64 drawFirstScreen(const QueryModel& m) {
  qint64 chars = 0;
  for (int r = 0; r < std::min(kScreenRows, m.rowCount()); ++r)
    for (int c = 0; c < m.columnCount(); ++c) chars += m.data(m.index(r, c)).toString().size();
  return chars;
}

void openWithModel(benchmark::State& state, const ListQuery& query) {
  SentTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  qint64 total = 0;
  for (auto _ : state) {
    QueryModel m(t.db, SentLog::gridColumns());
    m.setCheckColumn(SentLog::kCheckTitle);
    if (!m.setQuery(query)) state.SkipWithError(qPrintable(m.error()));
    benchmark::DoNotOptimize(drawFirstScreen(m));
    total = m.totalRows();
  }
  // The heap one open list holds.
  const double before = heapInUse();
  auto m = std::make_unique<QueryModel>(t.db, SentLog::gridColumns());
  m->setQuery(query);
  state.counters["heap_bytes"] = heapInUse() - before;
  state.counters["rows_listed"] = double(total);
  state.counters["rows_loaded"] = double(m->rowCount());
}

// The tree's root: every row of the account, newest first.
void BM_OpenSentLogModel(benchmark::State& state) {
  openWithModel(state, SentLog::filteredList(kAccount, SentLog::kAll));
}
BENCHMARK(BM_OpenSentLogModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The first showing: the newest 10000 rows.
void BM_OpenInitialListModel(benchmark::State& state) {
  openWithModel(state, SentLog::initialList(kAccount));
}
BENCHMARK(BM_OpenInitialListModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The reference: the same list read whole into memory, then its first screen.
void BM_SelectAllRows(benchmark::State& state) {
  SentTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  const QString sql = QStringLiteral("SELECT sid, tag, num, intime, msg FROM send WHERE uid = ? ORDER BY sid DESC");
  double heap = 0;
  qint64 rows = 0;
  for (auto _ : state) {
    const double before = heapInUse();
    Database::Result r = t.db.exec(sql, {kAccount});
    if (!r.ok) state.SkipWithError(qPrintable(r.error));
    heap = heapInUse() - before;
    rows = r.rows.size();
    qint64 chars = 0;
    for (int i = 0; i < std::min<int>(kScreenRows, int(r.rows.size())); ++i)
      for (const QVariant& v : r.rows[i]) chars += v.toString().size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["heap_bytes"] = heap;
  state.counters["rows_loaded"] = double(rows);
}
BENCHMARK(BM_SelectAllRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Cold: a new connection to the file each time (its pages not yet read, the key already
// stretched at the program's start), the pane's first list (newest rows first) and its
// first screen read the way the grid draws it; in turns with its reference, the sqlcipher
// command-line program opening the same file and printing the first 100 rows of the same
// list. Each pair gives a ratio; the median is the figure.
std::vector<double> g_coldRatios, g_cold, g_cli;

std::optional<double> coldOpen(const QString& path) {
  const auto t0 = std::chrono::steady_clock::now();
  Database db;
  db.configure(path, kKey);
  QueryModel m(db, SentLog::gridColumns());
  m.setCheckColumn(SentLog::kCheckTitle);
  if (!m.setQuery(SentLog::initialList(kAccount))) return std::nullopt;
  const qint64 chars = drawFirstScreen(m);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // the newest row first, and a whole screen
  if (chars <= 0 || m.rowCount() < kScreenRows) {
    std::fprintf(stderr, "cold list: %d rows, %lld characters (%s)\n", m.rowCount(), static_cast<long long>(chars),
                 qPrintable(m.error()));
    return std::nullopt;
  }
  return seconds;
}

std::optional<double> cliSelect(const QString& path) {
  const std::string script = "PRAGMA key = '" + kKey.toStdString() +
                             "';\nSELECT sid, tag, num, intime, msg FROM send WHERE uid = 'demo' ORDER BY sid DESC "
                             "LIMIT 100;\n";
  QTemporaryFile in;
  if (!in.open()) return std::nullopt;
  in.write(script.c_str());
  in.flush();
  const std::string cmd = "sqlcipher '" + path.toStdString() + "' < '" + in.fileName().toStdString() + "'";
  const auto t0 = std::chrono::steady_clock::now();
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return std::nullopt;
  int lines = 0;
  char buf[4096];
  while (fgets(buf, sizeof buf, out))
    if (std::strchr(buf, '\n')) ++lines;
  const int rc = pclose(out);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (rc != 0 || lines < 100) return std::nullopt;
  return seconds;
}

void BM_ColdOpenVsSqlcipherCli(benchmark::State& state) {
  SentTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  const QString path = t.db.path();
  t.db.close();
  int round = 0;
  for (auto _ : state) {
    const bool cliFirst = round++ % 2 == 1;
    std::optional<double> cli = cliFirst ? cliSelect(path) : std::nullopt;
    const std::optional<double> cold = coldOpen(path);
    if (!cliFirst) cli = cliSelect(path);
    if (!cold || !cli) {
      state.SkipWithError(!cold ? "the list did not show its first screen" : "sqlcipher did not list 100 rows");
      break;
    }
    state.SetIterationTime(*cold);
    g_cold.push_back(*cold);
    g_cli.push_back(*cli);
    g_coldRatios.push_back(*cold / *cli);
  }
}
BENCHMARK(BM_ColdOpenVsSqlcipherCli)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.line([&reporter] {
    const std::string ref = "BM_SelectAllRows";
    for (const std::string ours : {"BM_OpenSentLogModel", "BM_OpenInitialListModel"}) {
      if (!reporter.has(ours) || !reporter.has(ref) || reporter.time(ours) <= 0) continue;
      std::printf("%s: first screen %.1fx faster than %s", ours.c_str(), reporter.time(ref) / reporter.time(ours),
                  ref.c_str());
      const double heap = reporter.counter(ours, "heap_bytes");
      if (heap > 0) std::printf(", %.0fx less heap", reporter.counter(ref, "heap_bytes") / heap);
      std::printf(" (%lld rows)\n", static_cast<long long>(kRows));
    }
    const std::string whole = "BM_OpenSentLogModel";
    if (reporter.has(whole))
      std::printf("open the sent log of %lld rows, first screen and count: %.1f ms (goal %.0f ms) %s\n",
                  static_cast<long long>(kRows), reporter.time(whole), kGoalMs,
                  reporter.time(whole) < kGoalMs ? "met" : "missed");
  });
  reporter.line([] {
    if (g_coldRatios.empty()) return;
    const double r = median(g_coldRatios);
    std::printf(
        "sent log of %lld rows, cold connection to the first screen %.1f ms, sqlcipher CLI LIMIT 100 %.1f ms "
        "(medians of %zu pairs)\n",
        static_cast<long long>(kRows), median(g_cold) * 1000, median(g_cli) * 1000, g_coldRatios.size());
    std::printf(
        "sent log over 1,000,000 rows, first screen on a cold connection / sqlcipher CLI: %.2fx (goal 1.5x) %s\n", r,
        r <= 1.5 ? "met" : "missed");
  });
  return RunBenchmarks(argc, argv, reporter);
}
