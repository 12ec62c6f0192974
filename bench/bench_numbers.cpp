// The recipient number list on a box of 1,000,000 numbers, each beside what a user would
// run on the same text instead: the count against `wc -l`, removing duplicates against
// `LC_ALL=C sort -u`. Removing duplicates also reports the longest stretch without a
// pump (`max_gap_ms`): how long the window would go without handling its events, for the
// text rule alone and for the real list widget's button (off screen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <vector>

#include "RatioReporter.h"
#include "RunQuiet.h"
#include "data/NumberList.h"
#include "widgets/NumberListWidget.h"

namespace {

constexpr int kNumbers = 1000000;

// One million 11-digit mobile numbers, about a quarter of them repeated, one a line, and
// the same text in a file for the command-line tools.
struct Box {
  Box() {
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

Box& box() {
  static Box b;
  return b;
}

void BM_CountBox(benchmark::State& state) {
  const QString& text = box().text;
  for (auto _ : state) benchmark::DoNotOptimize(NumberList::count(text));
  state.counters["numbers"] = double(NumberList::count(text));
}
BENCHMARK(BM_CountBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WcL(benchmark::State& state) {
  const std::string path = box().path.toStdString();
  for (auto _ : state)
    if (RunQuiet({"wc", "-l", path}, false) != 0) state.SkipWithError("wc failed");
}
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the box's text to the new box text, as the remove-duplicates button does it,
// pumping every 10 ms.
void BM_RemoveDuplicates(benchmark::State& state) {
  const QString& text = box().text;
  qint64 maxGap = 0;
  qsizetype size = 0;
  for (auto _ : state) {
    QElapsedTimer gap;
    gap.start();
    const QString result = NumberList::removeDuplicateLines(text, [&] {
      maxGap = qMax(maxGap, gap.elapsed());
      gap.restart();
    });
    maxGap = qMax(maxGap, gap.elapsed());
    size = result.size();
  }
  state.counters["kept"] = double(NumberList::lineCount(NumberList::removeDuplicateLines(text)));
  state.counters["result_chars"] = double(size);
  state.counters["max_gap_ms"] = double(maxGap);
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortU(benchmark::State& state) {
  const std::string path = box().path.toStdString();
  for (auto _ : state)
    if (RunQuiet({"sort", "-u", path}, true) != 0) state.SkipWithError("sort failed");
}
BENCHMARK(BM_SortU)->Unit(benchmark::kMillisecond)->UseRealTime();

// The button itself on a box holding the million lines: from the click until the box
// shows the result and its count. `max_gap_ms` is the longest time the event loop went
// without a turn.
void BM_RemoveDuplicatesInBox(benchmark::State& state) {
  NumberListWidget list;
  list.resize(280, 420);
  list.show();
  qint64 maxGap = 0;
  int turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.setText(box().text);
    QApplication::processEvents();
    state.ResumeTiming();
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      ++turns;
      maxGap = qMax(maxGap, gap.restart());
    });
    gap.start();
    tick.start();
    list.LbSpeedButton5->click();
    maxGap = qMax(maxGap, gap.elapsed());
    tick.stop();
  }
  state.counters["kept"] = double(list.count());
  state.counters["max_gap_ms"] = double(maxGap);
  state.counters["loop_turns"] = double(turns);
}
BENCHMARK(BM_RemoveDuplicatesInBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RatioReporter reporter;
  reporter.ratio("count of the box / wc -l", "BM_CountBox", "BM_WcL");
  reporter.ratio("remove duplicates / LC_ALL=C sort -u", "BM_RemoveDuplicates", "BM_SortU");
  reporter.ratio("remove duplicates in the box / LC_ALL=C sort -u", "BM_RemoveDuplicatesInBox", "BM_SortU");
  return RunBenchmarks(argc, argv, reporter);
}
