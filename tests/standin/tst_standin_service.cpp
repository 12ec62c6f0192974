// Checks that the stand-in messaging service answers like a plausible real service: the
// login record, sign-up and password codes, the SMS gateway's billing and refusals, replies
// handed out once, task records appearing over time, SOAP results and faults, the injected
// failures and the request log. Requests go out through plain libcurl.
#include <curl/curl.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "StandinFixture.h"

namespace {

// What one request came to: libcurl's transfer code, the HTTP status (left at 0 when no response
// line arrived, as the "close" row expects) and every body byte received, even from a failed
// transfer.
struct Http {
  CURLcode code = CURLE_OK;
  long status = 0;
  QByteArray body;
};

// libcurl's write callback: it appends each chunk to the QByteArray given as CURLOPT_WRITEDATA and
// returns the whole chunk size, since any smaller return makes libcurl abort the transfer with a
// write error.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
  return size * count;
}

// url is sent byte for byte, so tests can put raw, unencoded bytes into a query.
Http call(const QByteArray& method, const QByteArray& url, const QByteArray& body = {},
          const QList<QByteArray>& headers = {}, bool http10 = false) {
  Http result;
  // A new easy handle for each request, cleaned up before returning, so no connection or option
  // carries over from one call to the next.
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  // The list stays nullptr when no headers are given, and CURLOPT_HTTPHEADER then adds nothing.
  for (const QByteArray& h : headers) list = curl_slist_append(list, h.constData());
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  // Keeps libcurl from using signals for its timeouts, so the test process's own signal handling
  // is left alone.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A 20-second ceiling, so a hung service fails the test instead of stalling the run.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  // Gateway posts and reply fetches ask for HTTP/1.0; requestLog checks that the service records
  // that version.
  if (http10) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  if (method == "POST") {
    // The size is given explicitly, so the body is sent by its length; the reply fetch posts an
    // empty body this way.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
  }
  // The transfer code is kept rather than checked here, because injectedFailures expects
  // partial-file and got-nothing results.
  result.code = curl_easy_perform(curl);
  // Read even after a failed transfer; it stays 0 when the connection closed before any status
  // line.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

// GBK bytes of the few Chinese words used below.
const QByteArray kNiHao = "\xC4\xE3\xBA\xC3";                        // 你好
const QByteArray kZhangSan = "\xD5\xC5\xC8\xFD";                     // 张三
// The gateway refuses text containing this word with -07 ("keyword" row).
const QByteArray kGambling = "\xB6\xC4\xB2\xA9";                     // 赌博, a default keyword
// Matches the reply queued as UTF-8 text in repliesAreHandedOutOnce, which the service hands back
// as GBK bytes.
const QByteArray kOkReceived = "\xBA\xC3\xB5\xC4 \xCA\xD5\xB5\xBD";  // 好的 收到

// Every byte outside the unreserved set becomes %XX, so GBK and UTF-8 bytes can both be sent in
// encoded form, next to the raw-byte rows.
QByteArray percent(const QByteArray& bytes) {
  return bytes.toPercentEncoding();
}

// The operation and params are spliced in unescaped, so callers can also build malformed or
// truncated envelopes for soapFaults.
QByteArray soapEnvelope(const QByteArray& op, const QByteArray& params) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
         op + " xmlns=\"http://tempuri.org/\">" + params + "</" + op + "></soap:Body></soap:Envelope>";
}

// Returns the text of the first element whose local name ends in "Result", or "<no result>" when
// none is found, so a fault page or empty body fails the comparison instead of matching an empty
// expectation.
QString soapResult(const QByteArray& xml) {
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    // name() is the local name, so whatever namespace prefix the service uses does not matter.
    if (r.readNext() == QXmlStreamReader::StartElement && r.name().endsWith(QLatin1String("Result")))
      return r.readElementText();
  }
  return QStringLiteral("<no result>");
}

}  // namespace

// All slots except stateSurvivesRestart share the one service process started in initTestCase;
// accounts created by one test remain for the next, so most tests use uids of their own (gw1 to
// gw8, rep, dec and so on).
class TstStandinService : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void accountPages_data();
  void accountPages();
  void signUp_data();
  void signUp();
  void changePassword();
  void gateway_data();
  void gateway();
  void gatewayStoresDecodedText();
  void repliesAreHandedOutOnce();
  void soapOperations_data();
  void soapOperations();
  void soapFaults_data();
  void soapFaults();
  void tasksProgressOverTime();
  void maintenance();
  void injectedFailures_data();
  void injectedFailures();
  void failuresFollowCountAndPrefix();
  void requestLog();
  void sitePages();
  void stateSurvivesRestart();

 private:
  // The base URL is joined to the path and query unchanged, so raw bytes reach the server as
  // written.
  QByteArray url(const QByteArray& pathAndQuery) const { return service.baseUrl().toUtf8() + pathAndQuery; }
  // The SOAPAction header names the same operation as the body; soapFaults builds its request by
  // hand to make the two differ.
  Http soap(const QByteArray& op, const QByteArray& params) {
    return call("POST", url("/Service.asmx"), soapEnvelope(op, params),
                {"Content-Type: text/xml; charset=\"utf-8\"", "SOAPAction: \"http://tempuri.org/" + op + "\""});
  }
  // Gateway forms go out over HTTP/1.0, the version requestLog expects to see recorded.
  Http gatewayPost(const QByteArray& form) {
    return call("POST", url("/sys_port/gateway/index.asp"), form, {"Content-Type: application/x-www-form-urlencoded"},
                true);
  }

  StandinFixture service;
};

// Must run before the first curl_easy_init in any test.
void TstStandinService::initTestCase() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // These cases test what the service makes of what it reads, loose forms included; the
  // strict mode has its own test (tst_standin_strict).
  QVERIFY(service.start({"--demo", "--progress-ms", "150"}, StandinMode::Forgiving));
  // timed_sms false is what makes alice's login record end in "false"; the demo and 张三 accounts
  // set no such flag and their records end in "true". Her balance of 12.5 appears as "12.50".
  QVERIFY(service.createAccount({{"uid", "alice"}, {"pwd", "alice2026"}, {"balance", 12.5}, {"timed_sms", false}}));
  // A Chinese account name, used to check that the login page decodes its query as GBK.
  QVERIFY(service.createAccount({{"uid", QString::fromUtf8("张三")}, {"pwd", "zs2026x"}, {"balance", 1}}));
}

// exitedCleanly turns a crash or hang of the service during the run into a failure of the suite.
void TstStandinService::cleanupTestCase() {
  service.stop();
  QVERIFY(service.exitedCleanly());
}

void TstStandinService::accountPages_data() {
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<QByteArray>("expected");
  // The login record carries the SOAP URL, so the expected rows are built from the running
  // service's address.
  const QByteArray soapUrl = service.soapUrl().toUtf8();
  const QByteArray login = "/webservice/public/softlogin.asp?";
  QTest::newRow("login") << login + "uid=alice&pwd=alice2026&proid=1"
                         << "000|alice|12.50|.08|70|.15|.2|" + soapUrl + "|.25|false";
  QTest::newRow("demo login") << login + "uid=demo&pwd=demo2026&proid=1"
                              << "000|demo|100.00|.08|70|.15|.2|" + soapUrl + "|.25|true";
  // The login page tells failures apart: -03 wrong password, -02 unknown account, -04 empty
  // password.
  QTest::newRow("wrong password") << login + "uid=alice&pwd=alice2025&proid=1" << QByteArray("-03");
  QTest::newRow("unknown account") << login + "uid=nobody&pwd=alice2026&proid=1" << QByteArray("-02");
  QTest::newRow("empty password") << login + "uid=alice&pwd=&proid=1" << QByteArray("-04");
  QTest::newRow("GBK account, percent-encoded") << login + "uid=" + percent(kZhangSan) + "&pwd=zs2026x&proid=1"
                                                << "000|" + kZhangSan + "|1.00|.08|70|.15|.2|" + soapUrl + "|.25|true";
  // The service reads GBK only: the same name in UTF-8 is another (unknown) account.
  QTest::newRow("account as UTF-8, percent-encoded")
      << login + "uid=" + percent(QString::fromUtf8("张三").toUtf8()) + "&pwd=zs2026x&proid=1" << QByteArray("-02");
  QTest::newRow("account as raw UTF-8 bytes")
      << login + "uid=" + QString::fromUtf8("张三").toUtf8() + "&pwd=zs2026x&proid=1" << QByteArray("-02");
  // Bytes that are not valid GBK still get a normal answer: the account is simply unknown.
  QTest::newRow("invalid bytes") << login + "uid=\xff\xfe\x81&pwd=x&proid=1" << QByteArray("-02");
  // The balance page answers with the amount alone, two decimals, and uses the same error codes as
  // the login page.
  QTest::newRow("balance") << QByteArray("/webservice/public/remoney.asp?uid=alice&pwd=alice2026&proid=1")
                           << QByteArray("12.50");
  QTest::newRow("balance, wrong password")
      << QByteArray("/webservice/public/remoney.asp?uid=alice&pwd=x&proid=1") << QByteArray("-03");
}

// Every row, refusals included, must arrive as status 200; the outcome is only in the body.
void TstStandinService::accountPages() {
  QFETCH(QByteArray, request);
  QFETCH(QByteArray, expected);
  const Http r = call("GET", url(request));
  QCOMPARE(r.code, CURLE_OK);
  QCOMPARE(r.status, 200L);
  QCOMPARE(r.body, expected);
}

void TstStandinService::signUp_data() {
  QTest::addColumn<QByteArray>("query");
  QTest::addColumn<QByteArray>("expected");
  const QByteArray tail =
      "&proid=1&mob=13800138000&coname=ACME%20Ltd&linkman=Li&tel=010&email=a@b.c&agentcode=LUMEX&add=";
  // The address ends in an encoded blank ("Road 1 "), which must not stop the sign-up.
  QTest::newRow("new account") << "uid=newbie&pwd=abc12345" + tail + "Road%201%20" << QByteArray("000");
  // demo exists because the service was started with --demo, so the uid is taken: -01.
  QTest::newRow("account taken") << "uid=demo&pwd=abc12345" + tail << QByteArray("-01");
  // Both a listed weak password and one that is too short are refused with -07.
  QTest::newRow("weak password from the list") << "uid=weak1&pwd=123456" + tail << QByteArray("-07");
  QTest::newRow("too short") << "uid=weak2&pwd=ab1" + tail << QByteArray("-07");
  // A valid password with an empty mobile number still gives -04.
  QTest::newRow("mobile missing")
      << QByteArray("uid=nomob&pwd=abc12345&proid=1&mob=&coname=&linkman=Li&tel=&email=&agentcode=&add=%20")
      << QByteArray("-04");
  QTest::newRow("password missing") << "uid=nopwd&pwd=" + tail << QByteArray("-04");
}

// Only the "new account" row returns 000; for it, the test also logs in, reads the stored record,
// and then repeats the same sign-up, which must now get -01.
void TstStandinService::signUp() {
  QFETCH(QByteArray, query);
  QFETCH(QByteArray, expected);
  const Http r = call("GET", url("/webservice/public/softreg.asp?" + query));
  QCOMPARE(r.body, expected);
  if (expected == "000") {
    // The new account logs in, starts without credit, and MMS and fax wait to be enabled.
    QVERIFY(call("GET", url("/webservice/public/softlogin.asp?uid=newbie&pwd=abc12345&proid=1"))
                .body.startsWith("000|newbie|0.00|"));
    // service.account reads the stored record through the fixture, not through the public pages.
    const QJsonObject a = service.account("newbie");
    QCOMPARE(a.value("balance").toDouble(), 0.0);
    QCOMPARE(a.value("mms").toBool(), false);
    QCOMPARE(a.value("fax").toBool(), false);
    QCOMPARE(call("GET", url("/webservice/public/softreg.asp?" + query)).body, QByteArray("-01"));
  }
}

// Order matters: the three refused changes (wrong old password -03, weak new one -07, empty new
// one -04) must leave the first password in place; only then does the change succeed, after which
// the old password gets -03 and the new one logs in.
void TstStandinService::changePassword() {
  QVERIFY(service.createAccount({{"uid", "pw"}, {"pwd", "first2026"}}));
  const QByteArray page = "/webservice/public/editpwd.asp?uid=pw&pwd=";
  QCOMPARE(call("GET", url(page + "wrong&newpwd=second2026")).body, QByteArray("-03"));
  QCOMPARE(call("GET", url(page + "first2026&newpwd=888888")).body, QByteArray("-07"));
  QCOMPARE(call("GET", url(page + "first2026&newpwd=")).body, QByteArray("-04"));
  QCOMPARE(call("GET", url(page + "first2026&newpwd=second2026")).body, QByteArray("000"));
  QCOMPARE(call("GET", url("/webservice/public/softlogin.asp?uid=pw&pwd=first2026&proid=1")).body, QByteArray("-03"));
  QVERIFY(call("GET", url("/webservice/public/softlogin.asp?uid=pw&pwd=second2026&proid=1")).body.startsWith("000|"));
}

void TstStandinService::gateway_data() {
  QTest::addColumn<QString>("uid");
  QTest::addColumn<double>("balance");
  QTest::addColumn<QByteArray>("fields");  // the form after id and pwd
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<double>("balanceAfter");
  QTest::addColumn<int>("stored");

  // Two numbers, comma-separated; each one bills and stores separately.
  const QByteArray two = "&to=13800138000,13900139000";
  // An empty time means the message is sent now rather than scheduled.
  const QByteArray hello = "&content=" + percent(kNiHao) + "%20world&time=&ac=vavuvi";
  // 2 numbers × 0.08 = 0.16, so a balance of 10 drops to 9.84, and two messages are stored.
  QTest::newRow("accepted") << "gw1" << 10.0 << two + hello << QByteArray("000") << 9.84 << 2;
  // 71 characters bill as two messages for one number: 2 × 0.08 = 0.16 → 9.84, while only one
  // message is stored.
  QTest::newRow("71 characters bill two messages")
      << "gw2" << 10.0 << "&to=13800138000&content=" + QByteArray(71, 'a') + "&time=&ac=vavuvi" << QByteArray("000")
      << 9.84 << 1;
  // 0.16 covers 2 × 0.08 exactly and leaves 0.00.
  QTest::newRow("balance exactly enough") << "gw3" << 0.16 << two + hello << QByteArray("000") << 0.0 << 2;
  // 0.15 is 0.01 short of 0.16: -01, with the balance untouched and nothing stored.
  QTest::newRow("balance short") << "gw4" << 0.15 << two + hello << QByteArray("-01") << 0.15 << 0;
  QTest::newRow("keyword") << "gw5" << 10.0 << two + "&content=" + percent(kGambling) + "&time=&ac=vavuvi"
                           << QByteArray("-07") << 10.0 << 0;
  QTest::newRow("number of 9 digits") << "gw6" << 10.0 << "&to=138001380" + hello << QByteArray("-04") << 10.0 << 0;
  QTest::newRow("empty text") << "gw7" << 10.0 << two + "&content=&time=&ac=vavuvi" << QByteArray("-04") << 10.0 << 0;
  // A schedule that does not parse as a time is refused like a missing field, with -04.
  QTest::newRow("unreadable schedule") << "gw8" << 10.0 << two + "&content=hi&time=tomorrow&ac=vavuvi"
                                       << QByteArray("-04") << 10.0 << 0;
}

// Each row creates its own account with the row's balance and a price of 0.08, so rows do not
// affect each other's totals.
void TstStandinService::gateway() {
  QFETCH(QString, uid);
  QFETCH(double, balance);
  QFETCH(QByteArray, fields);
  QFETCH(QByteArray, expected);
  QFETCH(double, balanceAfter);
  QFETCH(int, stored);
  QVERIFY(service.createAccount({{"uid", uid}, {"pwd", "gw2026"}, {"balance", balance}, {"sms_price", 0.08}}));
  const Http r = gatewayPost("id=" + uid.toUtf8() + "&pwd=gw2026" + fields);
  QCOMPARE(r.status, 200L);
  QCOMPARE(r.body, expected);
  const QJsonObject a = service.account(uid);
  // Balances are compared as rounded multiples of 0.0001, so a stored value such as 9.8399999
  // still equals 9.84.
  QCOMPARE(qRound64(a.value("balance").toDouble() * 10000), qRound64(balanceAfter * 10000));
  // sms_count counts stored messages: one per number, not one per billed part.
  QCOMPARE(a.value("sms_count").toInt(), stored);
}

void TstStandinService::gatewayStoresDecodedText() {
  QVERIFY(service.createAccount({{"uid", "dec"}, {"pwd", "dec2026"}}));
  // "+" is a blank in a form body; "%2B" is the plus sign itself.
  const Http r = gatewayPost("id=dec&pwd=dec2026&to=13800138000&content=" + percent(kNiHao) +
                             "+world%2B1&time=2026-12-24%2012:05:00&ac=vavuvi");
  QCOMPARE(r.body, QByteArray("000"));
  QByteArray reply;
  // The fixture's admin endpoint returns the account's stored messages as a JSON array.
  QCOMPARE(service.admin("GET", "/_admin/sms/dec", {}, &reply), 200);
  const QJsonArray messages = QJsonDocument::fromJson(reply).array();
  QCOMPARE(messages.size(), 1);
  // The stored text is decoded: the GBK bytes became Unicode, "+" became a blank and %2B a literal
  // plus.
  QCOMPARE(messages[0].toObject().value("content").toString(), QString::fromUtf8("你好 world+1"));
  QCOMPARE(messages[0].toObject().value("send_time").toString(), QStringLiteral("2026-12-24 12:05:00"));
  QCOMPARE(gatewayPost("id=dec&pwd=wrong&to=13800138000&content=hi&time=&ac=vavuvi").body, QByteArray("-03"));
}

void TstStandinService::repliesAreHandedOutOnce() {
  QVERIFY(service.createAccount({{"uid", "rep"}, {"pwd", "rep2026"}}));
  QVERIFY(service.createAccount({{"uid", "rep2"}, {"pwd", "rep2026"}}));
  // Queued as UTF-8 text; the fetch below must return it as GBK bytes.
  QVERIFY(service.queueReply("rep", "13800138000", QString::fromUtf8("好的 收到"), "1065", "2026-12-16 09:00:00"));
  QVERIFY(service.queueReply("rep", "13900139000", "ok", "1066", "2026-12-16 09:01:00"));
  // rep2's reply must not appear in rep's fetch.
  QVERIFY(service.queueReply("rep2", "13700137000", "other", "1067", "2026-12-16 09:02:00"));
  // The credentials travel in the query, and the POST body is empty.
  auto fetch = [&](const QByteArray& query) {
    return call("POST", url("/sys_port/Gateway/mo.asp?" + query), {},
                {"Content-Type: application/x-www-form-urlencoded"}, true)
        .body;
  };
  // Each record is number|text|third queued value|time; records are joined by "<br>" in the order
  // they were queued.
  QCOMPARE(fetch("id=rep&pwd=rep2026"),
           "13800138000|" + kOkReceived + "|1065|2026-12-16 09:00:00<br>13900139000|ok|1066|2026-12-16 09:01:00");
  // Once every reply has been handed out, the same fetch answers "000".
  QCOMPARE(fetch("id=rep&pwd=rep2026"), QByteArray("000"));
  QCOMPARE(fetch("id=rep&pwd=wrong"), QByteArray("-03"));
  // Fetching rep's replies has left rep2's queue untouched.
  QCOMPARE(fetch("id=rep2&pwd=rep2026"), QByteArray("13700137000|other|1067|2026-12-16 09:02:00"));
}

void TstStandinService::soapOperations_data() {
  QTest::addColumn<QByteArray>("op");
  QTest::addColumn<QByteArray>("params");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<double>("balanceAfter");
  const QByteArray who = "<uid>soap</uid><pwd>soap2026</pwd>";
  // Fields are slash-separated, and the amounts have a leading zero (0.08), unlike the login
  // record's .08.
  QTest::newRow("GetUserInfo") << QByteArray("GetUserInfo") << who << "000/soap/5.00/0.08/70/0.15/0.2/0.25" << 5.0;
  QTest::newRow("GetUserInfo, wrong password")
      << QByteArray("GetUserInfo") << QByteArray("<uid>soap</uid><pwd>x</pwd>") << "-03" << 5.0;
  // Unlike the login page, SOAP answers -03 for an unknown account as well as for a wrong
  // password.
  QTest::newRow("GetUserInfo, unknown account")
      << QByteArray("GetUserInfo") << QByteArray("<uid>nobody</uid><pwd>x</pwd>") << "-03" << 5.0;
  QTest::newRow("GetUserInfo, empty") << QByteArray("GetUserInfo") << QByteArray("<uid></uid><pwd/>") << "-04" << 5.0;
  // The account is created with mms and fax off, so these operations get -02 and nothing is
  // charged.
  QTest::newRow("SendMMS, service not enabled")
      << QByteArray("SendMMS")
      << who + "<mobno>13800138000</mobno><title>t</title><content>c</content><Bytes/><mmsFileName/>"
      << "-02" << 5.0;
  QTest::newRow("SendFax, service not enabled")
      << QByteArray("SendFax")
      << who + "<faxno>01088886666</faxno><men>m</men><title>t</title><Bytes>JVBERi0=</Bytes><FileName>a.pdf</FileName>"
      << "-02" << 5.0;
  // Forty numbers at 0.15 each cost 6.00, more than the balance of 5, so the answer is -01 and
  // nothing is taken; the trailing empty item adds no call.
  QTest::newRow("SendVoice, balance short")
      << QByteArray("SendVoice")
      << who + "<vto>" + QByteArray("13800138000,").repeated(40) + "</vto><vtxt>hello there</vtxt><mode>1</mode>"
      << "-01" << 5.0;
  QTest::newRow("SendVoice, no text in mode 1")
      << QByteArray("SendVoice") << who + "<vto>13800138000</vto><vtxt></vtxt><mode>1</mode>"
      << "-04" << 5.0;
  QTest::newRow("SendVoice, wrong password")
      << QByteArray("SendVoice") << QByteArray("<uid>soap</uid><pwd>x</pwd><vto>13800138000</vto><vtxt>hi</vtxt>")
      << "-03" << 5.0;
  // Two numbers separated by a line break and a comma: 2 × 0.15 = 0.30 is held, so 5 → 4.7, and
  // the result is a task number rather than a code.
  QTest::newRow("SendVoice, recorded file")
      << QByteArray("SendVoice")
      << who +
             "<vto>13800138000\n,01088886666</vto><vtxt>NOTXT</vtxt><mode>3</mode><FileBytes>UklGRg==</FileBytes>"
             "<svrno></svrno><str_time/><end_time/>"
      << "task" << 4.7;
}

void TstStandinService::soapOperations() {
  QFETCH(QByteArray, op);
  QFETCH(QByteArray, params);
  QFETCH(QString, expected);
  QFETCH(double, balanceAfter);
  // Each row recreates "soap" with balance 5 and MMS and fax off before the operation runs.
  QVERIFY(
      service.createAccount({{"uid", "soap"}, {"pwd", "soap2026"}, {"balance", 5}, {"mms", false}, {"fax", false}}));
  const Http r = soap(op, params);
  QCOMPARE(r.status, 200L);
  const QString result = soapResult(r.body);
  if (expected == "task") {
    // A task number must be at least four characters long and parse as a positive integer; its
    // exact value is not fixed.
    QVERIFY2(result.size() >= 4 && result.toLongLong() > 0, qPrintable(result));
  } else {
    QCOMPARE(result, expected);
  }
  QCOMPARE(qRound64(service.account("soap").value("balance").toDouble() * 10000), qRound64(balanceAfter * 10000));
}

void TstStandinService::soapFaults_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QByteArray>("action");
  const QByteArray getUserInfo = soapEnvelope("GetUserInfo", "<uid>demo</uid><pwd>demo2026</pwd>");
  // Dropping the last 12 bytes cuts into the closing tags, so the XML is not well-formed.
  QTest::newRow("not well-formed") << getUserInfo.left(getUserInfo.size() - 12) << QByteArray("GetUserInfo");
  QTest::newRow("not XML") << QByteArray("uid=demo&pwd=demo2026") << QByteArray("GetUserInfo");
  // The body asks for GetUserInfo while the header names SendFax; the mismatch alone must cause a
  // fault.
  QTest::newRow("SOAPAction of another operation") << getUserInfo << QByteArray("SendFax");
  QTest::newRow("unknown operation") << soapEnvelope("GetSecrets", "") << QByteArray("GetSecrets");
  QTest::newRow("bytes not Base64") << soapEnvelope("SendMMS", "<uid>demo</uid><Bytes>@@@</Bytes>")
                                    << QByteArray("SendMMS");
}

// Each row must get status 500 with a SOAP envelope that contains a Fault and a faultcode with the
// soap: prefix.
void TstStandinService::soapFaults() {
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, action);
  const Http r =
      call("POST", url("/Service.asmx"), body,
           {"Content-Type: text/xml; charset=\"utf-8\"", "SOAPAction: \"http://tempuri.org/" + action + "\""});
  QCOMPARE(r.status, 500L);
  QXmlStreamReader reader(r.body);
  QVERIFY(reader.readNextStartElement());
  QCOMPARE(reader.name(), QLatin1String("Envelope"));
  QVERIFY(r.body.contains("Fault>"));
  QVERIFY(r.body.contains("<faultcode>soap:"));
}

void TstStandinService::tasksProgressOverTime() {
  QVERIFY(service.createAccount({{"uid", "task"}, {"pwd", "task2026"}, {"balance", 10}}));
  const Http r = soap("SendVoice",
                      "<uid>task</uid><pwd>task2026</pwd><vto>13800138000,,13900139000</vto>"
                      "<vtxt>meeting at nine</vtxt><mode>1</mode><FileBytes></FileBytes><svrno></svrno>");
  // The task number is reused below to read this task's call records.
  const QByteArray snum = soapResult(r.body).toUtf8();
  QVERIFY2(snum.size() >= 4, snum.constData());
  // Two called numbers (the empty item is a blank line): 2 x 0.15 held at acceptance.
  QCOMPARE(qRound64(service.account("task").value("balance").toDouble() * 100), 970);

  // Records come one by one as calls end; each is handed out once.
  const QByteArray log = "/voice_service/vlog.asp?uid=task&pwd=task2026&snum=" + snum + "&o=2026-12-16%2008:00:00";
  QByteArrayList records;
  QElapsedTimer timer;
  timer.start();
  // Polls every 50 ms, for up to 10 s, until both records have arrived; with --progress-ms 150
  // they appear over time rather than at once.
  while (records.size() < 2 && timer.elapsed() < 10000) {
    const QByteArray body = call("GET", url(log)).body;
    // Anything longer than 5 bytes holds records rather than a short code such as "000"; each
    // record ends in a backslash, so the last one is dropped before splitting.
    if (body.size() > 5) {
      QVERIFY2(body.endsWith('\\'), body.constData());
      records += body.left(body.size() - 1).split('\\');
    }
    QTest::qWait(50);
  }
  QCOMPARE(records.size(), 2);
  QByteArrayList numbers;
  for (const QByteArray& record : records) {
    const QByteArrayList f = record.split('|');
    // Six '|' fields: the task number first, the called number third, a numeric fifth field and a
    // status that carries a time after a blank.
    QCOMPARE(f.size(), 6);
    QCOMPARE(f[0], snum);
    numbers << f[2];
    bool ok = false;
    f[4].toDouble(&ok);
    QVERIFY2(ok, record.constData());
    QVERIFY2(f[5].contains(' '), "the status carries the time after a blank");
  }
  // The records come back in the order the numbers were listed.
  QCOMPARE(numbers, (QByteArrayList{"13800138000", "13900139000"}));
  QTest::qWait(400);
  // After a further 400 ms nothing new is pending, and each record has been handed out only once.
  QCOMPARE(call("GET", url(log)).body, QByteArray("000"));
  QCOMPARE(call("GET", url("/voice_service/vlog.asp?uid=task&pwd=bad&snum=" + snum + "&o=x")).body, QByteArray("-03"));
  // The fax log does not show voice records; an added fax record appears there at once.
  const QByteArray faxLog = "/faxservice/faxlog.asp?uid=task&pwd=task2026&snum=" + snum + "&o=x";
  // The same task number shows nothing in the fax log: voice records stay out of it.
  QCOMPARE(call("GET", url(faxLog)).body, QByteArray("000"));
  // addRecord puts a fax record in directly, and the very next fetch must return it.
  QVERIFY(service.addRecord({{"kind", "fax"},
                             {"uid", "task"},
                             {"snum", QString::fromUtf8(snum)},
                             {"number", "01088886666"},
                             {"duration", 61},
                             {"charge", 0.4},
                             {"status", "ok 12:00"}}));
  const QByteArray fax = call("GET", url(faxLog)).body;
  QVERIFY2(fax.endsWith('\\'), fax.constData());
  const QByteArrayList f = fax.left(fax.size() - 1).split('|');
  QCOMPARE(f.size(), 6);
  QCOMPARE(f[0], snum);
  // Fields from the third on come back as they were added: number, duration 61, charge 0.4, status
  // text.
  QCOMPARE(f.mid(2), (QByteArrayList{"01088886666", "61", "0.4", "ok 12:00"}));
}

// Maintenance is switched off before any comparison, so a failed QCOMPARE cannot leave the shared
// service refusing every later test.
void TstStandinService::maintenance() {
  QVERIFY(service.setMaintenance(true));
  const QByteArray login = call("GET", url("/webservice/public/softlogin.asp?uid=demo&pwd=demo2026&proid=1")).body;
  const QString info = soapResult(soap("GetUserInfo", "<uid>demo</uid><pwd>demo2026</pwd>").body);
  QVERIFY(service.setMaintenance(false));
  QCOMPARE(login, QByteArray("-09"));
  QCOMPARE(info, QStringLiteral("-09"));
  QVERIFY(call("GET", url("/webservice/public/softlogin.asp?uid=demo&pwd=demo2026&proid=1")).body.startsWith("000|"));
}

void TstStandinService::injectedFailures_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<int>("delayMs");
  QTest::addColumn<int>("curlCode");
  QTest::addColumn<long>("status");
  QTest::addColumn<bool>("startsLikeAnswer");
  QTest::newRow("http500") << "http500" << 0 << int(CURLE_OK) << 500L << false;
  QTest::newRow("garbage") << "garbage" << 0 << int(CURLE_OK) << 200L << false;
  // The response is cut short, so curl reports a partial transfer, but the part received still
  // begins like the login record.
  QTest::newRow("truncated") << "truncated" << 0 << int(CURLE_PARTIAL_FILE) << 200L << true;  // its first half
  // The connection closes without any response: curl reports that nothing was received, and the
  // status stays 0.
  QTest::newRow("close") << "close" << 0 << int(CURLE_GOT_NOTHING) << 0L << false;
  // The answer is delayed by 400 ms but otherwise normal.
  QTest::newRow("slow") << "slow" << 400 << int(CURLE_OK) << 200L << true;
}

void TstStandinService::injectedFailures() {
  QFETCH(QString, mode);
  QFETCH(int, delayMs);
  QFETCH(int, curlCode);
  QFETCH(long, status);
  QFETCH(bool, startsLikeAnswer);
  const QByteArray login = url("/webservice/public/softlogin.asp?uid=demo&pwd=demo2026&proid=1");
  // Count 1 arms the failure for exactly one request.
  QVERIFY(service.failNext(mode, 1, delayMs));
  QElapsedTimer timer;
  timer.start();
  const Http failed = call("GET", login);
  // For the rows with no delay this holds trivially; for "slow" it proves that the wait happened.
  QVERIFY(timer.elapsed() >= delayMs);
  QCOMPARE(int(failed.code), curlCode);
  QCOMPARE(failed.status, status);
  QCOMPARE(failed.body.startsWith("000|demo|"), startsLikeAnswer);
  // Only the next request was affected.
  const Http next = call("GET", login);
  QCOMPARE(next.code, CURLE_OK);
  QVERIFY(next.body.startsWith("000|demo|"));
}

void TstStandinService::failuresFollowCountAndPrefix() {
  // The failures apply only to paths starting with /sys_port/, so the login request passes without
  // using up the count of 2.
  QVERIFY(service.failNext("http500", 2, 0, "/sys_port/"));
  const QByteArray login = url("/webservice/public/softlogin.asp?uid=demo&pwd=demo2026&proid=1");
  const QByteArray replies = url("/sys_port/Gateway/mo.asp?id=demo&pwd=demo2026");
  QCOMPARE(call("GET", login).status, 200L);
  QCOMPARE(call("POST", replies).status, 500L);
  QCOMPARE(call("POST", replies).status, 500L);
  QCOMPARE(call("POST", replies).status, 200L);
  // count 0 withdraws what is still pending
  QVERIFY(service.failNext("close", 5));
  QVERIFY(service.failNext("close", 0));
  QCOMPARE(call("GET", login).status, 200L);
  // "reply" answers the next matching request with the given text as a GBK page.
  QVERIFY(service.replyNext("/webservice/public/softlogin", "<b>x</b> 短"));
  QCOMPARE(call("POST", replies).status, 200L);
  const Http replaced = call("GET", login);
  QCOMPARE(replaced.body, QByteArray("<b>x</b> \xB6\xCC"));
  QVERIFY(call("GET", login).body.startsWith("000|demo|"));
  QByteArray reply;
  // An unknown failure mode is rejected by the admin endpoint with 400.
  QCOMPARE(service.admin("POST", "/_admin/fail", R"({"mode":"explode","count":1})", &reply), 400);
}

void TstStandinService::requestLog() {
  service.clearRequests();
  const QByteArray form = "id=demo&pwd=demo2026&to=13800138000&content=" + percent(kNiHao) + "&time=&ac=vavuvi";
  QCOMPARE(gatewayPost(form).body, QByteArray("000"));
  // With admin calls left out of the log, only the gateway post and the login are recorded.
  QVERIFY(service.createAccount({{"uid", "logged"}}));  // admin calls are not logged
  // Only half of the GBK name's bytes are sent: the account is unknown, but the page still answers
  // 200.
  QCOMPARE(call("GET", url("/webservice/public/softlogin.asp?uid=%D5%C5&pwd=x&proid=1")).status, 200L);
  const QList<RecordedRequest> requests = service.requests();
  QCOMPARE(requests.size(), 2);
  const RecordedRequest& post = requests[0];
  QCOMPARE(post.method, QStringLiteral("POST"));
  QCOMPARE(post.path, QStringLiteral("/sys_port/gateway/index.asp"));
  QCOMPARE(post.version, QStringLiteral("HTTP/1.0"));
  QCOMPARE(post.headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
  QCOMPARE(post.body, form);
  // The query is recorded as it was sent, with its percent-encoding kept.
  QCOMPARE(requests[1].query, QStringLiteral("uid=%D5%C5&pwd=x&proid=1"));
  QCOMPARE(requests[1].version, QStringLiteral("HTTP/1.1"));
  // The log text must not contain the password that was sent, while it does contain the path.
  QVERIFY(!service.log().contains("demo2026"));
  QVERIFY(service.log().contains("/sys_port/gateway/index.asp"));
}

void TstStandinService::sitePages() {
  // The default update text uses CRLF line ends; a text set afterwards is served exactly as given,
  // LF included.
  QCOMPARE(call("GET", url("/download/vesko.txt")).body, QByteArray("vesko\r\nversion=4.4.0.0"));
  QVERIFY(service.setUpdateText("vesko\nversion=4.5.0.0"));
  QCOMPARE(call("GET", url("/download/vesko.txt")).body, QByteArray("vesko\nversion=4.5.0.0"));

  // The uid decodes to "<b>", which the page must show escaped rather than as markup.
  const Http kf = call("GET", url("/kf.asp?agentcode=LUMEX&uid=%3Cb%3E"));
  QCOMPARE(kf.status, 200L);
  QVERIFY(kf.body.contains("LUMEX"));
  QVERIFY2(kf.body.contains("&lt;b&gt;") && !kf.body.contains("<b>"), "the account name is escaped");
  const qsizetype href = kf.body.indexOf("href=\"");
  QVERIFY(href > 0);
  // Takes the first href value: 6 is the length of href=" and the value runs up to the next quote.
  const QByteArray link = kf.body.mid(href + 6, kf.body.indexOf('"', href + 6) - href - 6);
  QVERIFY(link.contains("windows_close"));
  QCOMPARE(call("GET", url("/" + link)).status, 200L);

  QVERIFY(service.setNews("line one<br>line two"));
  QCOMPARE(call("GET", url("/softnews.htm")).body, QByteArray("line one<br>line two"));

  const QByteArray wsdl = call("GET", url("/Service.asmx?wsdl")).body;
  // The WSDL declares twelve SOAP operations and names the service's own SOAP address.
  QCOMPARE(wsdl.count("<soap:operation soapAction=\"http://tempuri.org/"), 12);
  QVERIFY(wsdl.contains(service.soapUrl().toUtf8()));
  QCOMPARE(call("GET", url("/mms/")).status, 200L);
  QCOMPARE(call("GET", url("/no/such/page.asp")).status, 404L);
}

// Uses two fixtures of its own on a database file in a temporary folder, apart from the shared
// service; the second process must read the account the first one stored.
void TstStandinService::stateSurvivesRestart() {
  QTemporaryDir dir;
  const QString db = dir.filePath("standin.db");
  StandinFixture first;
  QVERIFY(first.start({"--db", db}));
  QVERIFY(first.account("demo").isEmpty());  // no --demo: no demo account
  QVERIFY(first.createAccount({{"uid", "kept"}, {"pwd", "kept2026"}, {"balance", 3.25}}));
  // The first process is stopped and checked before the second starts on the same file.
  first.stop();
  QVERIFY(first.exitedCleanly());
  StandinFixture second;
  QVERIFY(second.start({"--db", db}));
  QCOMPARE(second.account("kept").value("balance").toDouble(), 3.25);
}

// Runs with a QCoreApplication, since no test here needs widgets; qWait still processes events.
QTEST_GUILESS_MAIN(TstStandinService)
#include "tst_standin_service.moc"
