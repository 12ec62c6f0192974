// The HTTP helpers against the stand-in service on loopback: the GET of every plain page,
// the form post of the SMS gateway and the reply fetch, their wire form and their failures.
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "service/GbkForm.h"
#include "service/HttpClient.h"
#include "service/ServiceQuery.h"
#include "support/StandinFixture.h"

class TstServiceHttp : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void getText_data();
  void getText();
  void getUnreachable();
  void getWireFormAndEncodedQuery();
  void getFromThreads();
  void gatewayPost();
  void replyFetchPost();
  void postFailures_data();
  void postFailures();
  void stopUpload();

 private:
  QString closedPortUrl();
  StandinFixture standin_;
};

void TstServiceHttp::initTestCase() {
  QVERIFY(standin_.start());
  // Accounts whose name and password hold every character that would break a raw query.
  QVERIFY(standin_.createAccount({{"uid", "张 &三"}, {"pwd", "p#1%+ x"}, {"balance", 50}}));
}

// Every test counts the requests the service logged, so the log is emptied before each one; the
// one-request checks rely on this.
void TstServiceHttp::init() {
  standin_.clearRequests();
}

// getText installs its own default time-outs, so the default-constructed values are put back and
// later tests run with the usual limits.
void TstServiceHttp::cleanup() {
  standin_.failNext("http500", 0);  // drops rules a failing row left behind
  SetDefaultHttpTimeouts(HttpTimeouts{});
}

// An address on loopback where nothing listens: a port the stand-in held and gave back.
QString TstServiceHttp::closedPortUrl() {
  // A second fixture is started, its base URL is kept and it is stopped so the port closes. An
  // empty string comes back if it cannot start, and every caller verifies that.
  StandinFixture gone;
  if (!gone.start({})) return {};
  const QString url = gone.baseUrl() + "/softnews.htm";
  gone.stop();
  return url;
}

// Every failure row expects the empty string, so callers see no partial or error text. The
// successful row shows that whitespace around the page, tabs and line breaks included, is trimmed
// while inner blanks stay.
void TstServiceHttp::getText_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("news");
  QTest::addColumn<QString>("failMode");
  QTest::addColumn<QString>("expected");

  QTest::newRow("gbk page decoded and trimmed") << "/softnews.htm"
                                                << " \r\n 今日新闻 a|b \t\r\n"
                                                << ""
                                                << "今日新闻 a|b";
  QTest::newRow("blank lines only") << "/softnews.htm"
                                    << "\r\n \r\n\t"
                                    << ""
                                    << "";
  QTest::newRow("404") << "/no/such/page.asp"
                       << "x"
                       << ""
                       << "";
  QTest::newRow("500") << "/softnews.htm"
                       << "x"
                       << "http500"
                       << "";
  QTest::newRow("cut-off body") << "/softnews.htm" << QString(200, u'x') << "truncated"
                                << "";
  QTest::newRow("connection closed") << "/softnews.htm"
                                     << "x"
                                     << "close"
                                     << "";
  QTest::newRow("slower than the time-out") << "/softnews.htm"
                                            << "x"
                                            << "slow"
                                            << "";
}

void TstServiceHttp::getText() {
  QFETCH(QString, path);
  QFETCH(QString, news);
  QFETCH(QString, failMode);
  QFETCH(QString, expected);
  QVERIFY(standin_.setNews(news));
  // The slow rule delays its answer by 3000 ms, longer than either value given to
  // SetDefaultHttpTimeouts below, so the call must give up before the reply comes.
  if (!failMode.isEmpty()) QVERIFY(standin_.failNext(failMode, 1, failMode == "slow" ? 3000 : 0));
  SetDefaultHttpTimeouts({2000, 800});
  QCOMPARE(HttpGetText(standin_.baseUrl() + path), expected);
  // The request did reach the service: the empty text comes from the failure itself.
  QCOMPARE(standin_.requests().size(), 1);
}

// An unreachable port, a malformed address and an empty address each give the empty string, the
// same result as a failed reply.
void TstServiceHttp::getUnreachable() {
  const QString closed = closedPortUrl();
  QVERIFY(!closed.isEmpty());
  QCOMPARE(HttpGetText(closed), QString());
  QCOMPARE(HttpGetText("not a url"), QString());
  QCOMPARE(HttpGetText(QString()), QString());
  // Only http and https are fetched: a local file is never read through here.
  QCOMPARE(HttpGetText("file:///etc/hostname"), QString());
}

// The values carry a blank, an ampersand, a hash, a percent sign and a plus. The recorded query
// shows they travel as escaped GBK bytes and that the service decodes them back unchanged.
void TstServiceHttp::getWireFormAndEncodedQuery() {
  const QString url = ServiceQuery(standin_.baseUrl(), "/webservice/public/softlogin.asp")
                          .add("uid", "张 &三")
                          .add("pwd", "p#1%+ x")
                          .add("proid", "1")
                          .url();
  const QString reply = HttpGetText(url);
  // The service decoded the values back to the account's own name and password.
  QVERIFY2(reply.startsWith("000|张 &三|"), qPrintable(reply));

  const QList<RecordedRequest> requests = standin_.requests();
  QCOMPARE(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  QCOMPARE(r.method, QString("GET"));
  QCOMPARE(r.path, QString("/webservice/public/softlogin.asp"));
  QCOMPARE(r.query, QString("uid=%D5%C5%20%26%C8%FD&pwd=p%231%25%2B%20x&proid=1"));
  QVERIFY(r.body.isEmpty());
  // No headers of our own: no user agent, no content type.
  QVERIFY2(!r.headers.contains("user-agent"), qPrintable(r.headers.value("user-agent")));
  QVERIFY(!r.headers.contains("content-type"));
}

// Four threads fetch at once. Each writes only its own slot of results, and the URL is captured by
// value, so the threads share no mutable state but the list's fixed slots.
void TstServiceHttp::getFromThreads() {
  QVERIFY(standin_.setNews("并行"));
  const QString url = standin_.baseUrl() + "/softnews.htm";
  QStringList results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&results, url, i] { results[i] = HttpGetText(url); });
  for (auto& t : threads) t.join();
  QCOMPARE(results, QStringList(4, "并行"));
}

// The gateway post must go out as HTTP/1.0 with the form content type and no Expect header,
// carrying exactly the body GatewayFormBody built.
void TstServiceHttp::gatewayPost() {
  const QByteArray body = GatewayFormBody("张 &三", "p#1%+ x", "13800000000,13900000001", " 你好 world ", "");
  const HttpFormReply reply = HttpPostForm(standin_.baseUrl() + "/sys_port/gateway/index.asp", body);
  QVERIFY2(reply.ok, qPrintable(reply.error));
  QCOMPARE(reply.status, 200L);
  QVERIFY2(reply.text.startsWith("000"), qPrintable(reply.text));

  const QList<RecordedRequest> requests = standin_.requests();
  QCOMPARE(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  QCOMPARE(r.method, QString("POST"));
  QCOMPARE(r.version, QString("HTTP/1.0"));
  QCOMPARE(r.path, QString("/sys_port/gateway/index.asp"));
  QCOMPARE(r.headers.value("content-type"), QString("application/x-www-form-urlencoded"));
  QCOMPARE(r.body, QByteArray("id=%D5%C5%20%26%C8%FD&pwd=p%231%25%2B%20x&to=13800000000%2C13900000001"
                              "&content=%C4%E3%BA%C3%20world&time=&ac=vavuvi"));
  QVERIFY(!r.headers.contains("expect"));
}

// The reply fetch is a POST with the credentials in the query string and an empty body; a
// Content-Length of 0 is still sent.
void TstServiceHttp::replyFetchPost() {
  QVERIFY(standin_.queueReply("张 &三", "13800000000", "收到 谢谢", "1065"));
  const QString url =
      ServiceQuery(standin_.baseUrl(), "/sys_port/Gateway/mo.asp").add("id", "张 &三").add("pwd", "p#1%+ x").url();
  const HttpFormReply reply = HttpPostForm(url, QByteArray());
  QVERIFY2(reply.ok, qPrintable(reply.error));
  QVERIFY2(reply.text.contains("13800000000|收到 谢谢|1065"), qPrintable(reply.text));

  const QList<RecordedRequest> requests = standin_.requests();
  QCOMPARE(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  QCOMPARE(r.method, QString("POST"));
  QCOMPARE(r.version, QString("HTTP/1.0"));
  QCOMPARE(r.path, QString("/sys_port/Gateway/mo.asp"));
  QCOMPARE(r.query, QString("id=%D5%C5%20%26%C8%FD&pwd=p%231%25%2B%20x"));
  QCOMPARE(r.headers.value("content-type"), QString("application/x-www-form-urlencoded"));
  QCOMPARE(r.headers.value("content-length"), QString("0"));
  QVERIFY(r.body.isEmpty());
}

// status holds the HTTP code only in the 500 row; 0 means no status line was received. The sent
// column feeds requestSent, which is true whenever the service may have seen the request.
void TstServiceHttp::postFailures_data() {
  QTest::addColumn<QString>("failMode");
  QTest::addColumn<long>("status");
  QTest::addColumn<bool>("sent");  // the request may have reached the service

  QTest::newRow("500") << "http500" << 500L << true;
  QTest::newRow("connection closed") << "close" << 0L << true;
  QTest::newRow("cut-off body") << "truncated" << 0L << true;
  QTest::newRow("slower than the time-out") << "slow" << 0L << true;
  QTest::newRow("nothing listening") << "" << 0L << false;
  QTest::newRow("no such host") << "no host" << 0L << false;
  // 64 MiB starting "000": past the limit it is a failed call, never an acceptance.
  QTest::newRow("longer than a reply may be") << "huge" << 0L << true;
}

void TstServiceHttp::postFailures() {
  QFETCH(QString, failMode);
  QFETCH(long, status);
  QFETCH(bool, sent);
  QString url = standin_.baseUrl() + "/sys_port/gateway/index.asp";
  // An empty mode means the closed port from closedPortUrl. "no host" uses the reserved .invalid
  // domain, which never resolves. Every other mode arms one failure rule on the running service.
  if (failMode.isEmpty()) {
    url = closedPortUrl();
    QVERIFY(!url.isEmpty());
  } else if (failMode == "no host") {
    url = QStringLiteral("http://no-such-host.invalid/sys_port/gateway/index.asp");
  } else {
    QVERIFY(standin_.failNext(failMode, 1, failMode == "slow" ? 3000 : 0));
  }
  // Time-outs are passed with this call itself, not through the defaults, so the slow row fails
  // within its 3000 ms delay.
  const HttpFormReply reply = HttpPostForm(url, GatewayFormBody("demo", "demo2026", "13800000000", "x", ""),
                                           "application/x-www-form-urlencoded", {2000, 800});
  QVERIFY(!reply.ok);
  QCOMPARE(reply.status, status);
  QVERIFY(!reply.error.isEmpty());
  QCOMPARE(reply.requestSent, sent);
}

// A stop while the body is still going out ends the call with nothing at the service; a
// stop after the whole request is out changes nothing: its reply still counts.
void TstServiceHttp::stopUpload() {
  // The body is 32 MiB (32 << 20 bytes) and the stop flag is already set before the call. The call
  // must report it was stopped with nothing sent, and the service must have logged no request.
  HttpRequest request;
  request.method = "POST";
  request.url = standin_.soapUrl();
  request.headers.append("Content-Type: text/xml");
  request.body = QByteArray(32 << 20, 'x');
  std::atomic<bool> stop{true};
  request.stopUpload = &stop;
  const HttpResponse stopped = HttpPerform(request);
  QVERIFY(stopped.stopped);
  QVERIFY(!stopped.requestSent);
  QVERIFY(!stopped.transportOk);
  QVERIFY(standin_.requests().isEmpty());

  // The same request object is reused. Its body, URL and headers are replaced, and it is switched
  // to HTTP/1.0 like the gateway post.
  stop = false;
  request.body = GatewayFormBody("demo", "demo2026", "13800000000", "x", "");
  request.url = standin_.baseUrl() + "/sys_port/gateway/index.asp";
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.http10 = true;
  // The service holds its answer for 1500 ms while the stop comes at 500 ms. By then the small
  // body is fully out, so the stop must not discard the reply.
  QVERIFY(standin_.failNext("slow", 1, 1500));
  // stop is captured by reference; the thread is joined before any check, so the flag outlives
  // every write to it.
  std::thread late([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
  });
  const HttpResponse answered = HttpPerform(request);
  late.join();
  QVERIFY(!answered.stopped);
  QVERIFY2(answered.transportOk, qPrintable(answered.error));
  QVERIFY(answered.body.startsWith("000"));
  QCOMPARE(standin_.requests().size(), 1);
}

QTEST_GUILESS_MAIN(TstServiceHttp)
#include "tst_service_http.moc"
