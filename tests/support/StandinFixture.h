#pragma once
// Runs the stand-in messaging service (build/bin/standin) as a child process for a test
// and drives its /_admin/ hooks. The fixture talks to the service with libcurl directly,
// never through the client's own HTTP helpers, so a fault there cannot hide itself.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// One request the service received (admin requests are not recorded).
struct RecordedRequest {
  QString method;  // "GET", "POST", ...
  // path and query are raw, as sent (still percent-encoded; the query without its '?'); a
  // byte above 0x7F that came unencoded appears as the Latin-1 character of that byte.
  QString path;                    // "/webservice/public/softlogin.asp"
  QString query;                   // "uid=demo&pwd=demo2026&proid=1"
  QString version;                 // "HTTP/1.0" or "HTTP/1.1"
  QMap<QString, QString> headers;  // header names in lower case
  QByteArray body;                 // raw body bytes
};

// Strict: the service refuses (HTTP 400, naming the difference) every request that differs
// from the client's wire form. Forgiving: it serves whatever it can read, as the demo does;
// only tests of the service's own reading ask for it.
enum class StandinMode { Strict, Forgiving };

class StandinFixture {
 public:
  StandinFixture();
  ~StandinFixture();  // stops the process
  StandinFixture(const StandinFixture&) = delete;
  StandinFixture& operator=(const StandinFixture&) = delete;

  // Starts VESKO_BIN_DIR "/standin" --port 0 plus extraArgs (and --strict unless asked to
  // be forgiving) and waits for its "standin listening on 127.0.0.1:PORT" line. False when
  // it did not come up.
  bool start(const QStringList& extraArgs = {"--demo"}, StandinMode mode = StandinMode::Strict);
  // Stops the process; strict refusals not yet reported are written out with qWarning
  // first, so a test that failed on one shows why.
  void stop();
  bool isRunning() const;
  // After stop(): whether the service ended by itself with exit code 0 on SIGTERM.
  bool exitedCleanly() const { return exitedCleanly_; }

  quint16 port() const { return port_; }
  QString baseUrl() const;  // "http://127.0.0.1:PORT"
  QString soapUrl() const;  // baseUrl() + "/Service.asmx"

  // POST /_admin/accounts: keys uid, pwd, balance, sms_price, mms_price, voice_price, fax_price,
  // chars_per_sms, timed_sms, mms, fax, agentcode; missing keys take the demo defaults.
  bool createAccount(const QJsonObject& account);
  // GET /_admin/accounts/<uid>: the account (balance as a number) plus "sms_count";
  // empty when the account does not exist.
  QJsonObject account(const QString& uid);
  // POST /_admin/replies: queues one reply for the account (time "yyyy-MM-dd HH:mm:ss";
  // empty means now).
  bool queueReply(const QString& uid, const QString& mobno, const QString& msg, const QString& msp = {},
                  const QString& time = {});
  // POST /_admin/records: {"kind":"voice"|"fax","uid","snum", ...}
  bool addRecord(const QJsonObject& record);
  // POST /_admin/fail: the next `count` non-admin requests whose path starts with pathPrefix
  // (any path when empty; compared without regard to case) fail in `mode`:
  //   "http500"   status 500 with a short body;
  //   "slow"      the ordinary answer, sent after delayMs (3000 when 0);
  //   "garbage"   status 200 whose body is binary noise, not the page's grammar;
  //   "truncated" status 200 announcing the full length, half the body, then the connection closes;
  //   "close"     the connection is closed without any answer.
  // delayMs also delays the other modes. count 0 removes every pending failure.
  bool failNext(const QString& mode, int count = 1, int delayMs = 0, const QString& pathPrefix = {});
  // The next request whose path starts with pathPrefix is answered with `text` as the
  // page (mode "reply": status 200, GBK) instead of the page's own answer.
  bool replyNext(const QString& pathPrefix, const QString& text);
  // GET /_admin/requests, DELETE /_admin/requests.
  QList<RecordedRequest> requests();
  void clearRequests();
  // POST /_admin/update, /_admin/keywords, /_admin/news.
  bool setUpdateText(const QString& text);
  bool setKeywords(const QStringList& words);
  bool setNews(const QString& text);
  // POST /_admin/maintenance: while on, every page and operation answers "-09".
  bool setMaintenance(bool on);

  // Any admin call: method "GET"/"POST"/"DELETE", path under /_admin/. Returns the HTTP
  // status (0 when the call failed) and the body in *reply.
  int admin(const QByteArray& method, const QString& path, const QByteArray& body = {}, QByteArray* reply = nullptr);

  // The service's log so far (one line per request; it never holds a password).
  QByteArray log();

  // GET /_admin/strict: the refusals of strict mode so far, oldest first, each as the
  // service named it ("strict: /sys_port/gateway/index.asp: expected POST, got GET").
  QStringList strictRefusals();
  // DELETE /_admin/strict.
  void clearStrictRefusals();
  // Writes the refusals not yet reported with qWarning; returns how many there were.
  int reportStrictRefusals();

 private:
  QProcess process_;
  quint16 port_ = 0;
  QString logPath_;
  bool exitedCleanly_ = false;
  qsizetype refusalsReported_ = 0;
};
