// Speed of the SMS send task.
//  - BM_BuildBatch: one batch of 5000 numbers cut from the list and encoded as the gateway
//    form, beside BM_BuildBatchPlain: the same numbers joined and percent-encoded by Qt.
//  - BM_SendTaskVsCurlLoop: a whole task of 1,000,000 numbers against the stand-in gateway
//    on loopback (pause 0, journal and log rows committed in the encrypted database), in
//    turns with its reference: the same 200 posts, bodies made beforehand, sent by a plain
//    libcurl loop to a stand-in of its own.
// The ratios are printed at the end, the task's with its goal.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Clock.h"
#include "service/GbkForm.h"
#include "sms/SendEngine.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

constexpr int kTaskNumbers = 1000000;
constexpr double kGoalRatio = 1.2;

// A clock whose pauses take no time.
class NoPauseClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleep(int) override {}
};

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

struct TaskSetup {
  StandinFixture standin;
  TempInstall* install = nullptr;
  bool start() {
    if (!standin.start({})) return false;
    if (!standin.createAccount(
            {{"uid", "bench"}, {"pwd", "secret1"}, {"balance", 1e12}, {"sms_price", 0.08}, {"chars_per_sms", 70}}))
      return false;
    delete install;
    install = new TempInstall({{"ServiceBaseUrl", standin.baseUrl()}});
    DbMaintenance::openAtStartup();
    // The program has its connection open long before a task starts.
    return Database::conn1().open();
  }
  ~TaskSetup() { delete install; }
};

size_t discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

// One task round: a fresh stand-in and database, the whole task timed.
std::optional<double> taskRound(const SendTaskInput& in) {
  TaskSetup setup;
  if (!setup.start()) return std::nullopt;
  SendsmsThread task(in);
  int accepted = 0;
  QObject::connect(&task, &SendsmsThread::line, [&accepted](const QString& l) {
    if (l.endsWith(QStringLiteral("提交成功!"))) ++accepted;
  });
  const auto t0 = std::chrono::steady_clock::now();
  const auto outcome = task.execute();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (outcome != SendsmsThread::Outcome::Completed || accepted != kTaskNumbers / SendsmsThread::kBatchSize)
    return std::nullopt;
  return seconds;
}

// One reference round: a fresh stand-in, the same posts (bodies made beforehand) by a
// plain libcurl loop, timed.
std::optional<double> curlRound(const QList<QByteArray>& bodies) {
  TaskSetup setup;
  if (!setup.start()) return std::nullopt;
  const std::string url = (setup.standin.baseUrl() + "/sys_port/gateway/index.asp").toStdString();
  const auto t0 = std::chrono::steady_clock::now();
  int ok = 0;
  for (const QByteArray& body : bodies) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status == 200)
      ++ok;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ok != bodies.size()) return std::nullopt;
  return seconds;
}

// The task and its reference run in turns (the order alternating), so that both see the
// machine in the same state; each pair gives one ratio, and the median of them is the
// figure. The table shows the task's rounds.
std::vector<double> g_taskSeconds, g_curlSeconds, g_ratios;

void BM_SendTaskVsCurlLoop(benchmark::State& state) {
  NoPauseClock clock;
  Clock::setInstance(&clock);
  SendTaskInput in;
  in.account = "bench";
  in.password = "secret1";
  in.numbersText = numberLines(kTaskNumbers);
  in.messageText = QStringLiteral("您好，明天见 see you");
  in.numberCount = kTaskNumbers;
  in.segments = 1;
  in.balance = "1000000000";
  in.price = ".08";
  in.pauseMs = 0;
  const NumberEntries entries(in.numbersText);
  QList<QByteArray> bodies;
  for (int b = 1; b <= kTaskNumbers / SendsmsThread::kBatchSize; ++b)
    bodies << GatewayFormBody("bench", "secret1", SendsmsThread::batch(entries.items, b, kTaskNumbers).numbers,
                              in.messageText, {});
  int round = 0;
  for (auto _ : state) {
    const bool curlFirst = round++ % 2 == 1;
    std::optional<double> curl = curlFirst ? curlRound(bodies) : std::nullopt;
    const std::optional<double> task = taskRound(in);
    if (!curlFirst) curl = curlRound(bodies);
    if (!task || !curl) {
      state.SkipWithError(!task ? "task did not complete" : "a post of the curl loop failed");
      break;
    }
    state.SetIterationTime(*task);
    g_taskSeconds.push_back(*task);
    g_curlSeconds.push_back(*curl);
    g_ratios.push_back(*task / *curl);
  }
  Clock::setInstance(nullptr);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

BENCHMARK(BM_BuildBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBatchPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendTaskVsCurlLoop)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  reporter.line([] {
    if (g_seconds.count("build") && g_seconds.count("build-plain"))
      std::printf("batch build+encode / plain Qt join+percent-encode: %.2f\n",
                  g_seconds["build"] / g_seconds["build-plain"]);
    if (!g_ratios.empty()) {
      const double ratio = median(g_ratios);
      std::printf("task rounds %.0f ms, curl loop rounds %.0f ms (medians of %zu pairs)\n",
                  median(g_taskSeconds) * 1000, median(g_curlSeconds) * 1000, g_ratios.size());
      std::printf("1,000,000-number task (pause 0) vs a plain libcurl loop of the same posts: %.2fx (goal %.1fx) %s\n",
                  ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
    }
  });
  return RunBenchmarks(argc, argv, reporter);
}
