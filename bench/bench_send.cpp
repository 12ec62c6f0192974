// Speed of the SMS send task.
//  - BM_BuildBatch: one batch of 5000 numbers cut from the list and encoded as the gateway
//    form, beside BM_BuildBatchPlain: the same numbers joined and percent-encoded by Qt.
//  - BM_SmsPaneTaskVsCurlLoop: what the user does: 1,000,000 numbers in the SMS pane's box,
//    a click on 发送, until the pane says the task is done (pause 0, the journal and the log
//    rows committed in the encrypted database), against a gateway that answers at once; in
//    turns with its reference: the same 200 posts, bodies made beforehand, sent by a plain
//    libcurl loop that commits one synced SQLite row per post (the durability the task
//    promises). Also the time from the click until the gateway has the first post.
// The ratios are printed at the end, the task's with its goals.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <httplib.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NoPanes.h"
#include "RatioReporter.h"
#include "SendBench.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Clock.h"
#include "service/GbkForm.h"
#include "sms/SendEngine.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

namespace {

constexpr int kTaskNumbers = 1000000;
constexpr double kGoalRatio = 1.5;
constexpr double kGoalFirstPostMs = 50;

QString numberLines(int count) {
  QString text;
  text.reserve(qsizetype(count) * 12);
  for (int i = 0; i < count; ++i) {
    text += QString::number(13000000000LL + i);
    text += u'\n';
  }
  return text;
}

std::map<std::string, double> g_seconds;  // mean seconds per iteration, by benchmark

void record(const std::string& name, double total, benchmark::IterationCount n) {
  if (n > 0) g_seconds[name] = total / double(n);
}

void BM_BuildBatch(benchmark::State& state) {
  const NumberEntries entries(numberLines(SendsmsThread::kBatchSize));
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const SmsBatch b = SendsmsThread::batch(entries.items, 1, SendsmsThread::kBatchSize);
    QByteArray body = GatewayFormBody("alice", "secret1", b.numbers, QStringLiteral("您好，明天见 see you"), {});
    benchmark::DoNotOptimize(body);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  record("build", total, state.iterations());
}

void BM_BuildBatchPlain(benchmark::State& state) {
  const QStringList entries = numberLines(SendsmsThread::kBatchSize).split(u'\n', Qt::SkipEmptyParts);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    QByteArray body = "id=alice&pwd=secret1&to=" + entries.join(u',').toUtf8().toPercentEncoding() +
                      "&content=" + QStringLiteral("您好，明天见 see you").toUtf8().toPercentEncoding() +
                      "&time=&ac=vavuvi";
    benchmark::DoNotOptimize(body);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  record("build-plain", total, state.iterations());
}

const QString kMessage = QStringLiteral("您好，明天见 see you");

struct PaneRound {
  double seconds = 0;
  double firstPost = 0;
};

// One task round through the SMS pane: a fresh installation and database, the pane with
// the 1,000,000 numbers in its box, a click on 发送 (the cost question answered yes), timed
// until the pane says the task is done. Checked: every number reached the gateway once, in
// 200 posts, and the sent log holds them.
std::optional<PaneRound> paneRound(NoOpGateway& gateway, const QString& numbers) {
  TempInstall install({{"ServiceBaseUrl", gateway.baseUrl()}});
  DbMaintenance::openAtStartup();
  if (!Database::conn1().open()) return std::nullopt;  // open long before a task starts
  FakeDialogs dialogs;
  Session session;
  session.uid = QStringLiteral("bench");
  session.pwd = QStringLiteral("secret1");
  session.money = QStringLiteral("1000000000");
  session.dj = QStringLiteral("0.08");
  session.maxsmstxt = QStringLiteral("70");
  NoPanes panes;
  WindowContext ctx{session, panes};
  std::optional<PaneRound> out;
  {
    TForm3 pane(ctx);
    pane.resize(800, 468);
    pane.show();
    pane.setMessageText(kMessage);
    pane.numbers->setText(numbers);
    // The user clicks once the box and its cost line show the list.
    const QString counted = QStringLiteral("有效号码 %1 个").arg(kTaskNumbers);
    if (!waitFor(
            [&] {
              return !pane.numbers->busy() && pane.numbers->count() == kTaskNumbers &&
                     pane.costLine->text().startsWith(counted);
            },
            120000)) {
      std::fprintf(stderr, "the box never held the numbers\n");
      return std::nullopt;
    }
    QCoreApplication::processEvents();
    gateway.reset();
    const auto t0 = std::chrono::steady_clock::now();
    pane.btsend->click();
    const bool ended = waitFor(
        [&] { return pane.btsend->isEnabled() && pane.sendlog->toPlainText().contains(QStringLiteral("任务完成。")); },
        300000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ended) {
      std::fprintf(stderr, "the task did not end (%d posts reached the gateway): %s\n", gateway.posts(),
                   qPrintable(pane.sendlog->toPlainText().left(600)));
      return std::nullopt;
    }
    const Database::Result logged = Database::conn1().exec(QStringLiteral("SELECT count(*), sum(num) FROM send"));
    if (gateway.posts() != kTaskNumbers / SendsmsThread::kBatchSize || gateway.numbers() != kTaskNumbers ||
        !logged.ok || logged.rows.value(0).value(0).toInt() != gateway.posts() ||
        logged.rows.value(0).value(1).toLongLong() != kTaskNumbers) {
      std::fprintf(
          stderr, "the task sent %d posts, %lld numbers, logged %s\n", gateway.posts(),
          static_cast<long long>(gateway.numbers()),
          qPrintable(logged.rows.value(0).value(0).toString() + "/" + logged.rows.value(0).value(1).toString()));
      return std::nullopt;
    }
    out = PaneRound{seconds, std::chrono::duration<double>(gateway.firstPost() - t0).count()};
  }
  Database::conn1().close();
  return out;
}

// One reference round: the same posts (bodies made beforehand) by a plain libcurl loop,
// a handle and a connection per post, each followed by one row committed to a plain SQLite
// file (synchronous), timed.
std::optional<double> curlRound(NoOpGateway& gateway, const std::vector<ReferencePost>& posts) {
  const std::optional<double> seconds = curlLoopRound(gateway, posts, false);
  if (!seconds || gateway.numbers() != kTaskNumbers) return std::nullopt;
  return seconds;
}

// The task and its reference run in turns (the order alternating), so that both see the
// machine in the same state; each pair gives one ratio, and the median of them is the
// figure. The table shows the task's rounds.
std::vector<double> g_taskSeconds, g_curlSeconds, g_ratios, g_firstPost;

void BM_SmsPaneTaskVsCurlLoop(benchmark::State& state) {
  NoPauseClock clock;
  Clock::setInstance(&clock);
  NoOpGateway gateway;
  if (!gateway.start()) {
    state.SkipWithError("no gateway");
    Clock::setInstance(nullptr);
    return;
  }
  const QString numbers = numberLines(kTaskNumbers);
  const NumberEntries entries(numbers);
  std::vector<ReferencePost> posts;
  for (int b = 1; b <= kTaskNumbers / SendsmsThread::kBatchSize; ++b) {
    const SmsBatch batch = SendsmsThread::batch(entries.items, b, kTaskNumbers);
    posts.push_back({GatewayFormBody("bench", "secret1", batch.numbers, kMessage, {}), batch.numbers.toUtf8(),
                     batch.count, kMessage.toUtf8()});
  }
  int round = 0;
  for (auto _ : state) {
    const bool curlFirst = round++ % 2 == 1;
    std::optional<double> curl = curlFirst ? curlRound(gateway, posts) : std::nullopt;
    const std::optional<PaneRound> task = paneRound(gateway, numbers);
    if (!curlFirst) curl = curlRound(gateway, posts);
    if (!task || !curl) {
      state.SkipWithError(!task ? "the pane's task did not complete as it should" : "a post of the curl loop failed");
      break;
    }
    state.SetIterationTime(task->seconds);
    g_taskSeconds.push_back(task->seconds);
    g_firstPost.push_back(task->firstPost);
    g_curlSeconds.push_back(*curl);
    g_ratios.push_back(task->seconds / *curl);
  }
  Clock::setInstance(nullptr);
}

BENCHMARK(BM_BuildBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBatchPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmsPaneTaskVsCurlLoop)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  reporter.line([] {
    if (g_seconds.count("build") && g_seconds.count("build-plain"))
      std::printf("batch build+encode / plain Qt join+percent-encode: %.2f\n",
                  g_seconds["build"] / g_seconds["build-plain"]);
    if (!g_ratios.empty()) {
      const double ratio = median(g_ratios);
      std::printf("pane task rounds %.0f ms, curl loop rounds %.0f ms (medians of %zu pairs)\n",
                  median(g_taskSeconds) * 1000, median(g_curlSeconds) * 1000, g_ratios.size());
      std::printf(
          "1,000,000-number task from the SMS pane (pause 0) vs a libcurl loop of the same posts with a synced row "
          "each, no-op gateway: %.2fx (goal %.1fx) %s\n",
          ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
      const double first = median(g_firstPost) * 1000;
      std::printf("first post after the click on 发送, 1,000,000 numbers: %.1f ms (goal %.0f ms) %s\n", first,
                  kGoalFirstPostMs, first <= kGoalFirstPostMs ? "met" : "missed");
    }
  });
  return RunBenchmarks(argc, argv, reporter);
}
