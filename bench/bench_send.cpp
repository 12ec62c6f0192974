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

// A clock whose pauses take no time.
class NoPauseClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleep(int) override {}
  bool waitsTakeTime() const override { return false; }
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

// A gateway that does no work: it takes each post, counts its numbers and answers the
// service's success reply at once, on a loopback port of its own. It notes when the first
// post of a round arrived.
class NoOpGateway {
 public:
  bool start() {
    // The body through a content reader: the library's own reading refuses a url-encoded
    // body over 8 KB, and a batch of 5000 numbers is ~75 KB.
    server_.Post(kGatewayPath,
                 [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
                   const auto now = std::chrono::steady_clock::now();
                   std::string body;
                   read([&body](const char* data, size_t n) {
                     body.append(data, n);
                     return true;
                   });
                   {
                     std::lock_guard lock(mutex_);
                     if (posts_++ == 0) first_ = now;
                     numbers_ += numbersIn(body);
                   }
                   res.set_content("000", "text/html; charset=GBK");
                 });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    return true;
  }
  ~NoOpGateway() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  std::string url() const { return (baseUrl() + QString::fromLatin1(kGatewayPath)).toStdString(); }
  void reset() {
    std::lock_guard lock(mutex_);
    posts_ = 0;
    numbers_ = 0;
  }
  int posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  qint64 numbers() const {
    std::lock_guard lock(mutex_);
    return numbers_;
  }
  std::chrono::steady_clock::time_point firstPost() const {
    std::lock_guard lock(mutex_);
    return first_;
  }

  static constexpr const char* kGatewayPath = "/sys_port/gateway/index.asp";

  // The numbers of the form's "to" field (separated by "," or its escape "%2C").
  static qint64 numbersIn(const std::string& body) {
    const size_t start = body.rfind("to=", 0) == 0 ? 0 : body.find("&to=");
    if (start == std::string::npos) return 0;
    const size_t from = body.find('=', start) + 1;
    const size_t end = std::min(body.find('&', from), body.size());
    if (end == from) return 0;
    const QByteArray value = QByteArray::fromStdString(body.substr(from, end - from));
    return 1 + value.count(',') + value.count("%2C") + value.count("%2c");
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  int posts_ = 0;
  qint64 numbers_ = 0;
  std::chrono::steady_clock::time_point first_;
};

const QString kMessage = QStringLiteral("您好，明天见 see you");

bool waitFor(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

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

size_t discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

// One reference round: the same posts (bodies made beforehand) by a plain libcurl loop,
// each followed by one row committed to a plain SQLite file (synchronous, the library's
// default), timed.
std::optional<double> curlRound(NoOpGateway& gateway, const QList<QByteArray>& bodies, const QList<SmsBatch>& batches) {
  QTemporaryDir dir;
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("log.db"))).constData(), &db) != SQLITE_OK ||
      sqlite3_exec(db,
                   "PRAGMA synchronous = FULL; CREATE TABLE send (sid INTEGER PRIMARY KEY, uid TEXT, mobno TEXT, "
                   "num INTEGER, msg TEXT, tag TEXT)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO send (uid, mobno, num, msg, tag) VALUES ('bench', ?, ?, ?, '成功')", -1, &insert,
                     nullptr);
  const QByteArray message = kMessage.toUtf8();
  gateway.reset();
  const std::string url = gateway.url();
  const auto t0 = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 0; i < bodies.size(); ++i) {
    const QByteArray& body = bodies[i];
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
        status == 200) {
      const QByteArray numbers = batches[i].numbers.toUtf8();
      sqlite3_bind_text(insert, 1, numbers.constData(), int(numbers.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, batches[i].count);
      sqlite3_bind_text(insert, 3, message.constData(), int(message.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) == SQLITE_DONE) ++ok;
      sqlite3_reset(insert);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (ok != bodies.size() || gateway.numbers() != kTaskNumbers) return std::nullopt;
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
  QList<QByteArray> bodies;
  QList<SmsBatch> batches;
  for (int b = 1; b <= kTaskNumbers / SendsmsThread::kBatchSize; ++b) {
    batches << SendsmsThread::batch(entries.items, b, kTaskNumbers);
    bodies << GatewayFormBody("bench", "secret1", batches.last().numbers, kMessage, {});
  }
  int round = 0;
  for (auto _ : state) {
    const bool curlFirst = round++ % 2 == 1;
    std::optional<double> curl = curlFirst ? curlRound(gateway, bodies, batches) : std::nullopt;
    const std::optional<PaneRound> task = paneRound(gateway, numbers);
    if (!curlFirst) curl = curlRound(gateway, bodies, batches);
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
