// The recipient box (the real list widget, off screen) with a million numbers, each piece
// of work beside its reference in the same run: loading a number file beside `wc -l` and
// reading the file; removing duplicates beside `LC_ALL=C sort -u`; typing one digit into
// a box of 100,000 lines; clearing a full box; handing a million numbers from the sent log
// beside the sent log's own query. While the widget works, a zero-interval timer measures
// the longest time the event loop went without a turn (`max_gap_ms`). The run ends with
// one line per piece of work: what was measured, the goal, and whether it was met.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "RunQuiet.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/NumberList.h"
#include "data/QueryModel.h"
#include "sms/SentLog.h"
#include "widgets/NumberListWidget.h"

namespace {

constexpr int kNumbers = 1000000;
constexpr int kTypingLines = 100000;
const QByteArray kKey = "bench-numberbox-key";
const QString kAccount = QStringLiteral("demo");

// One million 11-digit mobile numbers, about a quarter of them repeated, one a line, and
// the same text in a file.
struct Numbers {
  Numbers() {
    QRandomGenerator rng(20261216);
    QStringList lines;
    lines.reserve(kNumbers);
    for (int i = 0; i < kNumbers; ++i) lines << QString::number(13000000000LL + rng.bounded(1300000));
    text = lines.join(u'\n') + u'\n';
    path = dir.filePath(QStringLiteral("numbers.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.toLatin1());
  }
  QTemporaryDir dir;
  QString text;
  QString path;
};

Numbers& numbers() {
  static Numbers n;
  return n;
}

// The sent log holding a million numbers: 500,000 rows of two numbers each.
struct SentLogTable {
  SentLogTable() {
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    const Database::Result r =
        db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                               "INSERT INTO send (uid, mobno, num, msg, tag, intime) "
                               "SELECT 'demo', printf('138%08d,139%08d', i, i), 2, '您的订单已发货', '成功', "
                               "strftime('%Y-%m-%d %H:%M:%S', '2026-01-01', '+' || i || ' seconds') FROM c"),
                {kNumbers / 2});
    ready = r.ok;
    if (!ready) std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(r.error));
  }
  QTemporaryDir dir;
  Database db;
  bool ready = false;
};

SentLogTable& sentLog() {
  static SentLogTable t;
  return t;
}

// The SMS pane's box, shown off screen at the pane's size.
struct ShownList {
  ShownList() {
    list.resize(262, 420);
    list.show();
    QApplication::processEvents();
  }
  NumberListWidget list;
};

// Lets the window draw and the list put aside before finish freeing.
void settle() {
  QApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone();
}

// Runs `work` with a zero-interval timer beside it; the longest gap between its turns.
qint64 longestGap(const std::function<void()>& work) {
  qint64 maxGap = 0;
  QElapsedTimer gap;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] { maxGap = qMax(maxGap, gap.restart()); });
  gap.start();
  tick.start();
  work();
  QApplication::processEvents();  // the result drawn
  return qMax(maxGap, gap.elapsed());
}

// --- Loading a file ------------------------------------------------------------------

void BM_WcLAndRead(benchmark::State& state) {
  const std::string path = numbers().path.toStdString();
  for (auto _ : state) {
    if (RunQuiet({"wc", "-l", path}, false) != 0) state.SkipWithError("wc failed");
    QFile f(numbers().path);
    if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(f.readAll().size());
  }
}
BENCHMARK(BM_WcLAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFileInBox(benchmark::State& state) {
  ShownList shown;
  qint64 maxGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.list.clear();
    settle();
    state.ResumeTiming();
    maxGap = qMax(maxGap, longestGap([&] { shown.list.loadFile(numbers().path); }));
  }
  state.counters["count"] = double(shown.list.count());
  state.counters["max_gap_ms"] = double(maxGap);
}
BENCHMARK(BM_LoadFileInBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// --- Removing duplicates ---------------------------------------------------------------

void BM_RemoveDuplicatesCore(benchmark::State& state) {
  const QString& text = numbers().text;
  qsizetype kept = 0;
  for (auto _ : state) kept = NumberList::lineCount(NumberList::removeDuplicateLines(text));
  state.counters["kept"] = double(kept);
}
BENCHMARK(BM_RemoveDuplicatesCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortU(benchmark::State& state) {
  const std::string path = numbers().path.toStdString();
  for (auto _ : state)
    if (RunQuiet({"sort", "-u", path}, true) != 0) state.SkipWithError("sort failed");
}
BENCHMARK(BM_SortU)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the click until the box shows the result and its count.
void BM_RemoveDuplicatesInBox(benchmark::State& state) {
  ShownList shown;
  qint64 maxGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.list.setText(numbers().text);
    settle();
    state.ResumeTiming();
    maxGap = qMax(maxGap, longestGap([&] { shown.list.LbSpeedButton5->click(); }));
  }
  state.counters["kept"] = double(shown.list.count());
  state.counters["max_gap_ms"] = double(maxGap);
}
BENCHMARK(BM_RemoveDuplicatesInBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// --- Typing ----------------------------------------------------------------------------

// One keystroke in the middle of a box of 100,000 lines, through the key event until the
// count is shown and the box drawn again: a digit, then Backspace, in turn.
void BM_TypeDigitIn100kBox(benchmark::State& state) {
  ShownList shown;
  QStringList lines;
  for (int i = 0; i < kTypingLines; ++i) lines << QString::number(13800000000LL + i);
  shown.list.setText(lines.join(u'\n'));
  shown.list.mob->setFocus();
  shown.list.mob->setCursorPosition({kTypingLines / 2, 11});
  QApplication::processEvents();
  qint64 counts = 0;
  double slowest = 0;
  bool digit = true;
  QObject::connect(&shown.list, &NumberListWidget::countChanged, [&counts] { ++counts; });
  for (auto _ : state) {
    QElapsedTimer one;
    one.start();
    QKeyEvent press(QEvent::KeyPress, digit ? Qt::Key_5 : Qt::Key_Backspace, Qt::NoModifier,
                    digit ? QStringLiteral("5") : QString());
    QApplication::sendEvent(shown.list.mob, &press);
    QApplication::processEvents();
    slowest = qMax(slowest, one.nsecsElapsed() / 1e6);
    digit = !digit;
  }
  state.counters["count_updates"] = double(counts);
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_TypeDigitIn100kBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// --- Clearing --------------------------------------------------------------------------

void BM_ClearFullBox(benchmark::State& state) {
  ShownList shown;
  for (auto _ : state) {
    state.PauseTiming();
    shown.list.setText(numbers().text);
    settle();
    state.ResumeTiming();
    shown.list.LbSpeedButton7->click();
    QApplication::processEvents();
  }
  state.counters["count"] = double(shown.list.count());
}
BENCHMARK(BM_ClearFullBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// --- From the sent log -----------------------------------------------------------------

// The numbers of every row, read as the sent log reads its ticked rows: its list model
// over the account's rows, all ticked, asked for each ticked row's `mobno`.
QStringList sentLogNumbers(benchmark::State& state) {
  QueryModel model(sentLog().db, SentLog::gridColumns());
  model.setCheckColumn(SentLog::kCheckTitle);
  if (!model.setQuery(SentLog::filteredList(kAccount, SentLog::kAll))) state.SkipWithError("no list");
  model.setAllChecked(true);
  QStringList lists;
  lists.reserve(kNumbers / 2);
  QString error;
  const bool ok = model.forEachChecked(
      {QStringLiteral("mobno")},
      [&lists](const QVariantList& row) {
        lists << row.value(1).toString();
        return true;
      },
      &error);
  if (!ok) state.SkipWithError(qPrintable(error));
  return lists;
}

// The reference: the sent log's own query of the ticked rows' numbers.
void BM_SentLogQuery(benchmark::State& state) {
  if (!sentLog().ready) {
    state.SkipWithError("no table");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(sentLogNumbers(state).size());
}
BENCHMARK(BM_SentLogQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same query, the rows' lists joined as the sent log hands them on, and into the SMS
// box until its count is shown.
void BM_SentLogToBox(benchmark::State& state) {
  if (!sentLog().ready) {
    state.SkipWithError("no table");
    return;
  }
  ShownList shown;
  double intoBox = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.list.clear();
    settle();
    state.ResumeTiming();
    const QString joined = sentLogNumbers(state).join(u',');
    QElapsedTimer box;
    box.start();
    shown.list.appendCommaList(joined);
    QApplication::processEvents();
    intoBox = box.nsecsElapsed() / 1e6;
  }
  state.counters["count"] = double(shown.list.count());
  state.counters["into_box_ms"] = intoBox;  // the last run's hand-off alone
}
BENCHMARK(BM_SentLogToBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "<work>: <measured> (goal <goal>) met|missed"
void verdict(const char* work, const std::string& measured, const char* goal, bool met) {
  std::printf("%s: %s (goal %s) %s\n", work, measured.c_str(), goal, met ? "met" : "missed");
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RatioReporter reporter;
  reporter.line([&reporter] {
    const RatioReporter& r = reporter;
    if (r.has("BM_LoadFileInBox") && r.has("BM_WcLAndRead")) {
      const double ms = r.time("BM_LoadFileInBox");
      const double gap = r.counter("BM_LoadFileInBox", "max_gap_ms");
      verdict("load a 1,000,000-number text file",
              format("%.0f ms, longest stall %.0f ms; wc -l and reading it %.0f ms", ms, gap, r.time("BM_WcLAndRead")),
              "whole load under 1 s, no stall over 100 ms",
              ms < 1000 && gap <= 100 && r.counter("BM_LoadFileInBox", "count") == kNumbers);
    }
    if (r.has("BM_RemoveDuplicatesCore") && r.has("BM_SortU") && r.time("BM_SortU") > 0) {
      const double ratio = r.time("BM_RemoveDuplicatesCore") / r.time("BM_SortU");
      verdict("remove duplicates of 1,000,000 numbers (core)",
              format("%.0f ms, LC_ALL=C sort -u %.0f ms, ratio %.2f", r.time("BM_RemoveDuplicatesCore"),
                     r.time("BM_SortU"), ratio),
              "ratio at most 0.5", ratio <= 0.5);
    }
    if (r.has("BM_RemoveDuplicatesInBox")) {
      const double ms = r.time("BM_RemoveDuplicatesInBox");
      verdict("remove duplicates in the box, result shown",
              format("%.0f ms, longest stall %.0f ms, LC_ALL=C sort -u %.0f ms", ms,
                     r.counter("BM_RemoveDuplicatesInBox", "max_gap_ms"), r.time("BM_SortU")),
              "under 1 s", ms < 1000);
    }
    if (r.has("BM_TypeDigitIn100kBox")) {
      const double ms = r.time("BM_TypeDigitIn100kBox");
      const double slowest = r.counter("BM_TypeDigitIn100kBox", "slowest_ms");
      verdict("type one digit in a box of 100,000 lines, counters updated",
              format("%.2f ms a keystroke, slowest %.2f ms", ms, slowest), "under 10 ms per keystroke",
              ms < 10 && r.counter("BM_TypeDigitIn100kBox", "count_updates") > 0);
    }
    if (r.has("BM_ClearFullBox")) {
      const double ms = r.time("BM_ClearFullBox");
      verdict("clear a box of 1,000,000 numbers", format("%.1f ms", ms), "under 50 ms",
              ms < 50 && r.counter("BM_ClearFullBox", "count") == 0);
    }
    if (r.has("BM_SentLogToBox") && r.has("BM_SentLogQuery") && r.time("BM_SentLogQuery") > 0) {
      const double ratio = r.time("BM_SentLogToBox") / r.time("BM_SentLogQuery");
      verdict("hand 1,000,000 numbers from the sent log to the SMS box",
              format("%.0f ms, the sent log's query %.0f ms, ratio %.2f", r.time("BM_SentLogToBox"),
                     r.time("BM_SentLogQuery"), ratio),
              "under 1.5x the query", ratio < 1.5 && r.counter("BM_SentLogToBox", "count") == kNumbers);
    }
  });
  return RunBenchmarks(argc, argv, reporter);
}
