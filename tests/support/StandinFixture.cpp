/*
 * Drives the standin program for tests. start() launches it on port 0 and learns the real port
 * from its first stdout line. Every admin helper then sends a blocking JSON request to its
 * /_admin/ endpoints through libcurl and reports success as status 200. Admin calls return 0 until
 * a port is known. stop() first prints strict refusals not yet reported, then terminates the
 * process and deletes its log file.
 */
#include "StandinFixture.h"

#include <curl/curl.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <mutex>

namespace {

// libcurl write callback. Returning the full byte count tells curl every byte was taken; any other
// value would abort the transfer.
size_t appendToBuffer(char* data, size_t size, size_t count, void* user) {
  static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
  return size * count;
}

// One blocking HTTP call with libcurl. Returns the status, 0 on a transport failure.
int curlCall(const QByteArray& method, const QByteArray& url, const QByteArray& body, QByteArray* reply) {
  // curl_global_init runs once per process, even when several threads make calls.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  QByteArray received;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // NOSIGNAL keeps curl's timeouts from relying on signals, which matters when called off the main
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendToBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  // Only POST and PUT send a body. The explicit size means curl never measures the body with
  // strlen, so embedded zero bytes survive.
  if (method == "POST" || method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
  }
  long status = 0;
  // status stays 0 on a transport failure; HTTP error codes are returned as they are.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The reply is set even when the call failed, possibly empty.
  if (reply) *reply = received;
  return int(status);
}

QByteArray toJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

StandinFixture::StandinFixture() = default;

StandinFixture::~StandinFixture() {
  stop();
}

bool StandinFixture::start(const QStringList& extraArgs, StandinMode mode) {
  // Stopping first means a second start() never leaves the old process or log behind.
  stop();
  exitedCleanly_ = false;
  refusalsReported_ = 0;
  const QString program = QStringLiteral(VESKO_BIN_DIR "/standin");
  // The log goes to a file: a pipe nobody drains while a test blocks in a request would
  // stall the service once it is full.
  logPath_ = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                 .filePath(QStringLiteral("standin-%1.log").arg(QUuid::createUuid().toString(QUuid::Id128)));
  // The process is started with "--port 0" so it picks its own port, which is parsed from the
  // listening line below.
  QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), logPath_};
  args += extraArgs;
  if (mode == StandinMode::Strict) args << QStringLiteral("--strict");
  process_.setProgram(program);
  process_.setArguments(args);
  // Standard error (start-up errors, sanitizer reports) goes straight to the test's own.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start();
  if (!process_.waitForStarted(10000)) {
    qWarning("standin did not start: %s", qPrintable(process_.errorString()));
    return false;
  }
  QElapsedTimer timer;
  timer.start();
  QByteArray line;
  // Polls up to 15 s in 200 ms steps for a full line, giving up early if the process has already
  // exited.
  while (!process_.canReadLine() && timer.elapsed() < 15000) {
    if (process_.state() != QProcess::Running) break;
    process_.waitForReadyRead(200);
  }
  if (!process_.canReadLine()) {
    qWarning("standin printed no listening line; log: %s", log().constData());
    stop();
    return false;
  }
  line = process_.readLine().trimmed();
  const qsizetype colon = line.lastIndexOf(':');
  bool ok = false;
  const uint port = colon < 0 ? 0 : line.mid(colon + 1).toUInt(&ok);
  // A port outside 1..65535 is rejected before it is narrowed to quint16.
  if (!line.startsWith("standin listening on ") || !ok || port == 0 || port > 65535) {
    qWarning("unexpected first line from standin: %s", line.constData());
    stop();
    return false;
  }
  port_ = quint16(port);
  return true;
}

void StandinFixture::stop() {
  // Refusals are fetched while the service can still answer.
  if (isRunning()) reportStrictRefusals();
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    // exitedCleanly_ is true only when terminate() led to exit code 0 within 5 s. A process still
    // running after that is killed.
    exitedCleanly_ =
        process_.waitForFinished(5000) && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }
  // With port_ at 0, admin calls return 0 and isRunning() is false.
  port_ = 0;
  if (!logPath_.isEmpty()) QFile::remove(logPath_);
  logPath_.clear();
}

bool StandinFixture::isRunning() const {
  return process_.state() == QProcess::Running && port_ != 0;
}

QString StandinFixture::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString StandinFixture::soapUrl() const {
  return baseUrl() + QStringLiteral("/Service.asmx");
}

int StandinFixture::admin(const QByteArray& method, const QString& path, const QByteArray& body, QByteArray* reply) {
  // Without a known port, no request is made and the status is 0.
  if (port_ == 0) return 0;
  return curlCall(method, (baseUrl() + path).toUtf8(), body, reply);
}

bool StandinFixture::createAccount(const QJsonObject& account) {
  return admin("POST", QStringLiteral("/_admin/accounts"), toJson(account)) == 200;
}

QJsonObject StandinFixture::account(const QString& uid) {
  QByteArray reply;
  // The uid is percent-encoded so characters such as "/" stay inside one path segment.
  const QString path = QStringLiteral("/_admin/accounts/") + QString::fromLatin1(QUrl::toPercentEncoding(uid));
  // Any status other than 200 gives an empty object, as does a reply that is not a JSON object.
  if (admin("GET", path, {}, &reply) != 200) return {};
  return QJsonDocument::fromJson(reply).object();
}

bool StandinFixture::queueReply(const QString& uid, const QString& mobno, const QString& msg, const QString& msp,
                                const QString& time) {
  QJsonObject body{{"uid", uid}, {"mobno", mobno}, {"msg", msg}, {"msp", msp}};
  if (!time.isEmpty()) body.insert("time", time);
  return admin("POST", QStringLiteral("/_admin/replies"), toJson(body)) == 200;
}

bool StandinFixture::addRecord(const QJsonObject& record) {
  return admin("POST", QStringLiteral("/_admin/records"), toJson(record)) == 200;
}

// The count and the delay go in every request; the path prefix is sent only when non-empty.
bool StandinFixture::failNext(const QString& mode, int count, int delayMs, const QString& pathPrefix) {
  QJsonObject body{{"mode", mode}, {"count", count}, {"delay_ms", delayMs}};
  if (!pathPrefix.isEmpty()) body.insert("path_prefix", pathPrefix);
  return admin("POST", QStringLiteral("/_admin/fail"), toJson(body)) == 200;
}

// Uses the same fail endpoint with mode "reply" for one request, whose answer is `text`.
bool StandinFixture::replyNext(const QString& pathPrefix, const QString& text) {
  const QJsonObject body{{"mode", "reply"}, {"count", 1}, {"path_prefix", pathPrefix}, {"text", text}};
  return admin("POST", QStringLiteral("/_admin/fail"), toJson(body)) == 200;
}

QList<RecordedRequest> StandinFixture::requests() {
  QByteArray reply;
  QList<RecordedRequest> result;
  if (admin("GET", QStringLiteral("/_admin/requests"), {}, &reply) != 200) return result;
  // Missing fields become empty strings. The body arrives base64-encoded and is decoded back to
  // raw bytes.
  const QJsonArray array = QJsonDocument::fromJson(reply).array();
  for (const QJsonValue& value : array) {
    const QJsonObject o = value.toObject();
    RecordedRequest r;
    r.method = o.value("method").toString();
    r.path = o.value("path").toString();
    r.query = o.value("query").toString();
    r.version = o.value("version").toString();
    const QJsonObject headers = o.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) r.headers.insert(it.key(), it.value().toString());
    r.body = QByteArray::fromBase64(o.value("body_base64").toString().toLatin1());
    result.append(r);
  }
  return result;
}

void StandinFixture::clearRequests() {
  admin("DELETE", QStringLiteral("/_admin/requests"));
}

bool StandinFixture::setUpdateText(const QString& text) {
  return admin("POST", QStringLiteral("/_admin/update"), toJson(QJsonObject{{"text", text}})) == 200;
}

bool StandinFixture::setKeywords(const QStringList& words) {
  return admin("POST", QStringLiteral("/_admin/keywords"),
               toJson(QJsonObject{{"words", QJsonArray::fromStringList(words)}})) == 200;
}

bool StandinFixture::setNews(const QString& text) {
  return admin("POST", QStringLiteral("/_admin/news"), toJson(QJsonObject{{"text", text}})) == 200;
}

bool StandinFixture::setMaintenance(bool on) {
  return admin("POST", QStringLiteral("/_admin/maintenance"), toJson(QJsonObject{{"on", on}})) == 200;
}

QByteArray StandinFixture::log() {
  QFile file(logPath_);
  if (logPath_.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QStringList StandinFixture::strictRefusals() {
  QByteArray reply;
  QStringList texts;
  if (admin("GET", QStringLiteral("/_admin/strict"), {}, &reply) != 200) return texts;
  const QJsonArray list = QJsonDocument::fromJson(reply).object().value("refusals").toArray();
  for (const QJsonValue& r : list) texts << r.toObject().value("text").toString();
  return texts;
}

void StandinFixture::clearStrictRefusals() {
  admin("DELETE", QStringLiteral("/_admin/strict"));
  // The counter restarts with the server's cleared list, so new refusals are reported from the
  // first one.
  refusalsReported_ = 0;
}

// Prints and counts only the entries past refusalsReported_. With 3 already reported and 5 listed,
// it prints 2, returns 2 and sets the counter to 5. A shorter or failed list returns 0, and the
// counter never goes down.
int StandinFixture::reportStrictRefusals() {
  const QStringList texts = strictRefusals();
  for (qsizetype i = refusalsReported_; i < texts.size(); ++i)
    qWarning("standin refused a request that differs from the client's wire form: %s", qPrintable(texts[i]));
  const int fresh = int(qMax<qsizetype>(0, texts.size() - refusalsReported_));
  refusalsReported_ = qMax(refusalsReported_, texts.size());
  return fresh;
}
