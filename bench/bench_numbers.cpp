// The recipient number list on a box of 1,000,000 numbers, each beside what a user would
// run on the same text instead: the count against `wc -l`, removing duplicates against
// `LC_ALL=C sort -u`. Removing duplicates also reports the longest stretch without a
// pump (`max_gap_ms`): how long the window would go without handling its events.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "sms/NumberList.h"

extern char** environ;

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

// Runs a program with its output thrown away; the exit status.
int run(const std::vector<std::string>& args, bool cLocale) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_ALL=", 0) != 0) envStore.emplace_back(*e);
  if (cLocale) envStore.emplace_back("LC_ALL=C");
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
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
    if (run({"wc", "-l", path}, false) != 0) state.SkipWithError("wc failed");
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
    if (run({"sort", "-u", path}, true) != 0) state.SkipWithError("sort failed");
}
BENCHMARK(BM_SortU)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
