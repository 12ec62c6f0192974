#pragma once
// Pieces of the send benchmarks (bench_send, bench_personal_send): a clock whose pauses take
// no time, a gateway that answers at once on a loopback port, the wait for a pane, and the
// reference loop: the same posts, bodies made beforehand, by plain libcurl, each followed by
// one row committed to a plain SQLite file with full syncs (the durability a task promises).
#include <curl/curl.h>

#include <httplib.h>
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

// A clock whose pauses take no time.
class NoPauseClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleep(int) override {}
  bool waitsTakeTime() const override { return false; }
};

// A gateway that does no work: it takes each post, counts its numbers and answers the
// service's success reply at once, on a loopback port of its own. It notes when the first
// post of a round arrived, and keeps the bodies when asked to (for a check after the round).
class NoOpGateway {
 public:
  explicit NoOpGateway(bool keepBodies = false) : keepBodies_(keepBodies) {}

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
                     last_ = now;
                     numbers_ += numbersIn(body);
                     if (keepBodies_) bodies_.push_back(std::move(body));
                   }
                   res.set_content("000", "text/html; charset=GBK");
                 });
    // Every reply at once: without it a kept-alive connection waits for the client's
    // delayed acknowledgement between the reply's header and its body.
    server_.set_tcp_nodelay(true);
    // A kept-alive connection carries a whole round (the library closes it after 5
    // requests otherwise).
    server_.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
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
  NoOpGateway(const NoOpGateway&) = delete;
  NoOpGateway& operator=(const NoOpGateway&) = delete;

  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  std::string url() const { return (baseUrl() + QString::fromLatin1(kGatewayPath)).toStdString(); }
  void reset() {
    std::lock_guard lock(mutex_);
    posts_ = 0;
    numbers_ = 0;
    bodies_.clear();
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
  std::chrono::steady_clock::time_point lastPost() const {
    std::lock_guard lock(mutex_);
    return last_;
  }
  // The bodies of the round so far, in the order they came (when kept).
  std::vector<std::string> takeBodies() {
    std::lock_guard lock(mutex_);
    return std::exchange(bodies_, {});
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

  // The raw value of field `name` of a url-encoded body (empty when absent).
  static QByteArray field(const std::string& body, const QByteArray& name) {
    for (const QByteArray& part : QByteArray::fromStdString(body).split('&'))
      if (part.startsWith(name + '=')) return part.mid(name.size() + 1);
    return {};
  }

 private:
  const bool keepBodies_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  int posts_ = 0;
  qint64 numbers_ = 0;
  std::vector<std::string> bodies_;
  std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point last_;
};

// Runs the event loop until `done` or `ms` have passed; whether it is done.
inline bool waitFor(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One post of the reference loop: its body, and the log row it leaves once accepted.
struct ReferencePost {
  QByteArray body;
  QByteArray numbers;  // UTF-8, joined by ","
  int count = 0;
  QByteArray text;  // UTF-8
};

namespace sendbench_detail {
inline size_t discard(char*, size_t size, size_t n, void*) {
  return size * n;
}
}  // namespace sendbench_detail

// One reference round: `posts` by a plain libcurl loop, each followed by one row committed
// to a plain SQLite file (synchronous = FULL), timed. With `keepAlive` one handle carries
// every post over one HTTP/1.1 connection; without, each post has a handle and an HTTP/1.0
// connection of its own. Nothing when a post or a row failed.
inline std::optional<double> curlLoopRound(NoOpGateway& gateway, const std::vector<ReferencePost>& posts,
                                           bool keepAlive) {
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
  // A reader of the file (someone looking at a long round) holds a commit up, never fails it.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO send (uid, mobno, num, msg, tag) VALUES ('bench', ?, ?, ?, '成功')", -1, &insert,
                     nullptr);
  gateway.reset();
  const std::string url = gateway.url();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  auto newHandle = [&] {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, keepAlive ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sendbench_detail::discard);
    return curl;
  };
  const auto t0 = std::chrono::steady_clock::now();
  CURL* kept = keepAlive ? newHandle() : nullptr;
  size_t ok = 0;
  for (const ReferencePost& post : posts) {
    CURL* curl = keepAlive ? kept : newHandle();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(post.body.size()));
    long status = 0;
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200) {
      sqlite3_bind_text(insert, 1, post.numbers.constData(), int(post.numbers.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, post.count);
      sqlite3_bind_text(insert, 3, post.text.constData(), int(post.text.size()), SQLITE_TRANSIENT);
      const int step = sqlite3_step(insert);
      if (step == SQLITE_DONE)
        ++ok;
      else
        std::fprintf(stderr, "reference post %zu: row not written (%s)\n", size_t(&post - posts.data()),
                     sqlite3_errmsg(db));
      sqlite3_reset(insert);
    } else {
      std::fprintf(stderr, "reference post %zu: %s, HTTP %ld\n", size_t(&post - posts.data()), curl_easy_strerror(rc),
                   status);
    }
    if (!keepAlive) curl_easy_cleanup(curl);
  }
  if (kept) curl_easy_cleanup(kept);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  curl_slist_free_all(headers);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (ok != posts.size() || size_t(gateway.posts()) != posts.size()) {
    std::fprintf(stderr, "reference round: %zu of %zu posts accepted and logged, %d reached the gateway\n", ok,
                 posts.size(), gateway.posts());
    return std::nullopt;
  }
  return seconds;
}
