// The stand-in's strict mode: a request that differs in any part from the form the client
// sends (method, path, keys and their order, encoding, Content-Type, HTTP version, fixed
// fields, SOAP headers and element order) is refused with 400 naming the difference, in the
// reply, the log and /_admin/strict; the client's own requests, made by its own builders and
// sent by its own HTTP and SOAP code, are served. The forgiving mode serves them all.
//
// Wrong requests go out as exact bytes over a plain socket, each the client's form with one
// part changed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

#include "StandinFixture.h"
#include "account/CustomerService.h"
#include "account/Login.h"
#include "account/Maintenance.h"
#include "account/Session.h"
#include "account/SignUp.h"
#include "account/TaskLog.h"
#include "account/UpdateCheck.h"
#include "media/CallbackCall.h"
#include "service/GbkForm.h"
#include "service/HttpClient.h"
#include "service/Service.h"
#include "sms/Replies.h"
#include "support/TempInstall.h"

namespace {

// The status code and body parsed from one raw reply; status stays 0 when the connection failed or
// no status line and blank line came back, which the forgiving test treats as a failure.
struct RawReply {
  int status = 0;
  QByteArray body;
};

// Sends `request` byte for byte and reads the answer until the service closes.
RawReply sendRaw(quint16 port, const QByteArray& request) {
  RawReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  // The 10-second receive timeout bounds the read loop below: if the service never closes, recv
  // fails and the loop stops with whatever arrived.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  QByteArray received;
  // When connect fails, nothing is sent or read, so the empty buffer yields status 0 below.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    qsizetype sent = 0;
    while (sent < request.size()) {
      // Send may write only part of the request, so the loop resumes at the offset sent so far.
      // MSG_NOSIGNAL turns a peer that closed early into an error return instead of a SIGPIPE that
      // would end the test process.
      const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
      // A failed or zero-byte send stops sending, but the reply is still read, since the service
      // may already have answered.
      if (n <= 0) break;
      sent += n;
    }
    // The reply is read until the peer closes, which works because every request built by raw asks
    // for Connection: close.
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, n);
  }
  ::close(fd);
  // For "HTTP/1.0 400 Bad Request\r\n...\r\n\r\nstrict: ..." the status line splits on blanks into
  // three parts, element 1 gives 400, and the body is everything after the first blank line.
  const qsizetype headEnd = received.indexOf("\r\n\r\n");
  const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
  // A reply without a header end or with a one-word status line is treated as no reply at all.
  if (headEnd < 0 || statusLine.size() < 2) return reply;
  reply.status = statusLine[1].toInt();
  reply.body = received.mid(headEnd + 4);
  return reply;
}

// One request as bytes: the request line, Host and Connection: close, the given header
// lines, Content-Length when there is a body or the method is POST, then the body.
QByteArray raw(const QByteArray& method, const QByteArray& target, const QByteArray& version,
               const QList<QByteArray>& headers, const QByteArray& body = {}) {
  // Host and Connection: close come first on every request, before the caller's headers, so each
  // row changes only what it passes in.
  QByteArray out = method + ' ' + target + ' ' + version + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const QByteArray& h : headers) out += h + "\r\n";
  // A POST always gets Content-Length, even with an empty body, giving "Content-Length: 0" for the
  // reply fetch rows. A GET carries one only when a body is given, as in the "SOAP as GET" row.
  if (method == "POST" || !body.isEmpty()) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

// The header lines the client sends: the form type for the SMS gateway and reply fetch, and the
// content type and user agent for SOAP. Rows use them unchanged or change one part.
const QByteArray kForm = "Content-Type: application/x-www-form-urlencoded";
const QByteArray kSoapType = "Content-Type: text/xml; charset=\"utf-8\"";
const QByteArray kAgent = "User-Agent: Borland SOAP 1.2";

// The operation is appended to the namespace and the whole value wrapped in double quotes. Rows
// that need the unquoted form or a wrong operation write the header line themselves.
QByteArray action(const QByteArray& operation) {
  return "SOAPAction: \"http://tempuri.org/" + operation + '"';
}

// The address of a page without the service's base: what goes on the request line.
QByteArray targetOf(const QString& url) {
  const qsizetype slash = url.indexOf(u'/', url.indexOf(QStringLiteral("//")) + 2);
  return url.mid(slash).toLatin1();
}

using Send = std::function<QString()>;

}  // namespace

// Registering the std::function type lets it serve as a QtTest data column, so each served row can
// carry the client call to make.
Q_DECLARE_METATYPE(Send)

class TstStandinStrict : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all rows; the accounts and install it sets up are shared by every test
  // function.
  void initTestCase();
  // QtTest calls init before every data row, so each row checks only the refusals its own request
  // caused.
  void init();

  // Each row is one exact request plus the text its refusal must contain; the forgiving test
  // reuses the same rows.
  void refusesWhatDiffers_data();
  void refusesWhatDiffers();
  // Rows pair a call through the client's own builders and transport with a pattern that its whole
  // reply must match.
  void servesTheClientsRequests_data();
  void servesTheClientsRequests();
  // Rows come from refusesWhatDiffers_data, so both modes are checked against identical bytes.
  void forgivingModeServesWhatStrictRefuses_data();
  void forgivingModeServesWhatStrictRefuses();

 private:
  StandinFixture service;
  StandinFixture forgiving;  // started by the test that needs it
  std::unique_ptr<TempInstall> install;
};

void TstStandinStrict::initTestCase() {
  // Client HTTP defaults are set before any request is made through the client's HTTP code.
  SetDefaultHttpTimeouts({5000, 20000});
  // Strict mode is the default here; only the forgiving fixture passes StandinMode::Forgiving.
  QVERIFY(service.start({"--demo", "--progress-ms", "50"}));
  install = std::make_unique<TempInstall>(QMap<QString, QString>{
      {"ServiceBaseUrl", service.baseUrl()}, {"SiteBaseUrl", service.baseUrl()}, {"SoapBaseUrl", service.baseUrl()}});
  // This account exists only for the password-change row, which logs in with the password set
  // here.
  QVERIFY(service.createAccount({{"uid", "pwchange"}, {"pwd", "old2026x"}}));
  // An account whose name is not ASCII, used by the GBK login, balance-refresh and reply-fetch
  // rows to check the encoding the client gives it.
  QVERIFY(service.createAccount({{"uid", QString::fromUtf8("张三")}, {"pwd", "zs2026x"}, {"balance", 50}}));
}

void TstStandinStrict::init() {
  service.clearStrictRefusals();
}

// Gateway rows start from the client's own form body and change one part each, so any refusal
// points at that part alone.
void TstStandinStrict::refusesWhatDiffers_data() {
  QTest::addColumn<QByteArray>("request");
  // The difference is matched as a substring of the refusal, so a row may name only the tail, as
  // the Content-Type charset rows do.
  QTest::addColumn<QString>("difference");  // empty: served

  // SMS gateway: the client's own form body.
  const QByteArray gw = "/sys_port/gateway/index.asp";
  const QByteArray form = GatewayFormBody("demo", "demo2026", "13800138000", QString::fromUtf8("你好 world"), "");
  // The later rows that cut the body at "&ac=" or replace its value rely on the fixed pair being
  // present, so a body without it stops the data function here.
  QVERIFY(form.contains("&ac=vavuvi"));
  // A row with an empty difference is the control: the same bytes the client sends must be served
  // with 200.
  QTest::newRow("gateway as the client sends it") << raw("POST", gw, "HTTP/1.0", {kForm}, form) << QString();
  QTest::newRow("gateway as GET, the form in the query")
      << raw("GET", gw + '?' + form, "HTTP/1.0", {})
      << QStringLiteral("strict: /sys_port/gateway/index.asp: expected POST, got GET");
  QTest::newRow("gateway over HTTP/1.1") << raw("POST", gw, "HTTP/1.1", {kForm}, form)
                                         << QStringLiteral("expected HTTP/1.0, got HTTP/1.1");
  QTest::newRow("gateway without Content-Type")
      << raw("POST", gw, "HTTP/1.0", {}, form)
      << QStringLiteral("Content-Type: expected application/x-www-form-urlencoded, got none");
  QTest::newRow("gateway with a charset in Content-Type")
      << raw("POST", gw, "HTTP/1.0", {kForm + "; charset=GBK"}, form)
      << QStringLiteral("got application/x-www-form-urlencoded; charset=GBK");
  // Several differences in one request are joined by "; " into a single refusal, so one request
  // still yields exactly one refusal.
  QTest::newRow("gateway, account in the query and the rest in the body")
      << raw("POST", gw + "?id=demo&pwd=demo2026", "HTTP/1.0", {kForm}, "to=13800138000&content=hi&time=&ac=vavuvi")
      << QStringLiteral(
             "expected no query string, got keys id,pwd; form keys: expected "
             "id,pwd,to,content,time,ac, got to,content,time,ac");
  // Cutting at "&ac=" drops ac and everything after it; since ac is the last expected key, five
  // keys remain.
  QTest::newRow("gateway without the fixed ac")
      << raw("POST", gw, "HTTP/1.0", {kForm}, form.left(form.indexOf("&ac=")))
      << QStringLiteral("form keys: expected id,pwd,to,content,time,ac, got id,pwd,to,content,time");
  QTest::newRow("gateway with another ac")
      << raw("POST", gw, "HTTP/1.0", {kForm}, QByteArray(form).replace("vavuvi", "x"))
      << QStringLiteral("form ac: expected vavuvi, got x");
  // Key order counts as a difference even when every key and value is present.
  QTest::newRow("gateway, fields in another order")
      << raw("POST", gw, "HTTP/1.0", {kForm}, "id=demo&to=13800138000&pwd=demo2026&content=hi&time=&ac=vavuvi")
      << QStringLiteral("form keys: expected id,pwd,to,content,time,ac, got id,to,pwd,content,time,ac");
  // These encoding rows keep the key order right so that only the content field's bytes differ.
  QTest::newRow("gateway, text in UTF-8")
      << raw("POST", gw, "HTTP/1.0", {kForm},
             "id=demo&pwd=demo2026&to=13800138000&content=%E4%BD%A0%E5%A5%BD&time=&ac=vavuvi")
      << QStringLiteral("form content: UTF-8, expected GBK");
  QTest::newRow("gateway, text as raw GBK bytes")
      << raw("POST", gw, "HTTP/1.0", {kForm}, "id=demo&pwd=demo2026&to=13800138000&content=\xC4\xE3&time=&ac=vavuvi")
      << QStringLiteral("form content: byte 0xC4 not percent-encoded");
  QTest::newRow("gateway, blank as +") << raw("POST", gw, "HTTP/1.0", {kForm},
                                              "id=demo&pwd=demo2026&to=13800138000&content=a+b&time=&ac=vavuvi")
                                       << QStringLiteral("form content: \"+\" not percent-encoded");
  // Escapes are compared by case as well as by value: the client's form uses upper-case hex
  // digits.
  QTest::newRow("gateway, lower-case escapes")
      << raw("POST", gw, "HTTP/1.0", {kForm}, "id=demo&pwd=demo2026&to=13800138000&content=%c4%e3&time=&ac=vavuvi")
      << QStringLiteral("form content: percent-encoding in lower case");
  QTest::newRow("gateway, comma between numbers unencoded")
      << raw("POST", gw, "HTTP/1.0", {kForm},
             "id=demo&pwd=demo2026&to=13800138000,13900139000&content=hi&time=&ac=vavuvi")
      << QStringLiteral("form to: \",\" not percent-encoded");
  QTest::newRow("gateway, path in another case")
      << raw("POST", "/sys_port/Gateway/index.asp", "HTTP/1.0", {kForm}, form)
      << QStringLiteral("expected the path /sys_port/gateway/index.asp, got /sys_port/Gateway/index.asp");

  // Reply fetch: keys in the query, an empty body.
  const QByteArray mo = targetOf(Replies::fetchUrl(service.baseUrl(), "demo", "demo2026"));
  // The reply fetch carries its keys in the query and an empty body; raw still adds
  // Content-Length: 0 because the method is POST.
  QTest::newRow("reply fetch as the client sends it") << raw("POST", mo, "HTTP/1.0", {kForm}) << QString();
  QTest::newRow("reply fetch as GET") << raw("GET", mo, "HTTP/1.0", {kForm})
                                      << QStringLiteral("expected POST, got GET");
  // The body "id=demo&pwd=demo2026" is 7 + 1 + 12 = 20 bytes, the count the refusal names.
  QTest::newRow("reply fetch, keys in the body")
      << raw("POST", "/sys_port/Gateway/mo.asp", "HTTP/1.0", {kForm}, "id=demo&pwd=demo2026")
      << QStringLiteral("query keys: expected id,pwd, got none; expected an empty body, got 20 bytes");
  QTest::newRow("reply fetch over HTTP/1.1")
      << raw("POST", mo, "HTTP/1.1", {kForm}) << QStringLiteral("expected HTTP/1.0, got HTTP/1.1");
  QTest::newRow("reply fetch as text/plain")
      << raw("POST", mo, "HTTP/1.0", {"Content-Type: text/plain"})
      << QStringLiteral("Content-Type: expected application/x-www-form-urlencoded, got text/plain");
  // Path case is checked exactly, and the two SMS pages expect different cases of the same
  // directory name.
  QTest::newRow("reply fetch, path in lower case")
      << raw("POST", QByteArray(mo).replace("Gateway", "gateway"), "HTTP/1.0", {kForm})
      << QStringLiteral("expected the path /sys_port/Gateway/mo.asp, got /sys_port/gateway/mo.asp");

  // Plain pages.
  const QByteArray login = targetOf(LoginPageUrl("demo", "demo2026"));
  // Login pages go out over HTTP/1.1, unlike the SMS gateway's HTTP/1.0, so the version is checked
  // per page.
  QTest::newRow("login as the client sends it") << raw("GET", login, "HTTP/1.1", {}) << QString();
  QTest::newRow("login without proid") << raw("GET", "/webservice/public/softlogin.asp?uid=demo&pwd=demo2026",
                                              "HTTP/1.1", {})
                                       << QStringLiteral("query keys: expected uid,pwd,proid, got uid,pwd");
  QTest::newRow("login with another proid")
      << raw("GET", QByteArray(login).replace("proid=1", "proid=2"), "HTTP/1.1", {})
      << QStringLiteral("query proid: expected 1, got 2");
  QTest::newRow("login, keys in another order")
      << raw("GET", "/webservice/public/softlogin.asp?pwd=demo2026&uid=demo&proid=1", "HTTP/1.1", {})
      << QStringLiteral("query keys: expected uid,pwd,proid, got pwd,uid,proid");
  QTest::newRow("login as POST") << raw("POST", login, "HTTP/1.1", {}) << QStringLiteral("expected GET, got POST");
  QTest::newRow("login, account in UTF-8")
      << raw("GET", "/webservice/public/softlogin.asp?uid=%E5%BC%A0%E4%B8%89&pwd=zs2026x&proid=1", "HTTP/1.1", {})
      << QStringLiteral("query uid: UTF-8, expected GBK");
  QTest::newRow("login, account not GBK")
      << raw("GET", "/webservice/public/softlogin.asp?uid=%FF%FE&pwd=x&proid=1", "HTTP/1.1", {})
      << QStringLiteral("query uid: not GBK");
  // A GET page refuses any Content-Type, even one that would be right for the gateway.
  QTest::newRow("login with a form Content-Type")
      << raw("GET", login, "HTTP/1.1", {kForm}) << QStringLiteral("Content-Type: expected none");
  QTest::newRow("sign-up without add")
      << raw("GET",
             "/webservice/public/softreg.asp?uid=n1&pwd=abc12345&proid=1&mob=13800138000&coname=&linkman=Li&tel="
             "&email=&agentcode=",
             "HTTP/1.1", {})
      << QStringLiteral(
             "query keys: expected uid,pwd,proid,mob,coname,linkman,tel,email,agentcode,add, got "
             "uid,pwd,proid,mob,coname,linkman,tel,email,agentcode");
  // An extra key is refused just like a missing one.
  QTest::newRow("password change with a key too many")
      << raw("GET", "/webservice/public/editpwd.asp?uid=demo&pwd=demo2026&newpwd=x2026abc&proid=1", "HTTP/1.1", {})
      << QStringLiteral("query keys: expected uid,pwd,newpwd, got uid,pwd,newpwd,proid");
  QTest::newRow("callback with uid for id")
      << raw("GET", "/voice_service/superphone.asp?uid=demo&pwd=demo2026&from_no=013800138000&to_no=013900139000",
             "HTTP/1.1", {})
      << QStringLiteral("query keys: expected id,pwd,from_no,to_no, got uid,pwd,from_no,to_no");
  QTest::newRow("voice log without o") << raw("GET", "/voice_service/vlog.asp?uid=demo&pwd=demo2026&snum=20001",
                                              "HTTP/1.1", {})
                                       << QStringLiteral("query keys: expected uid,pwd,snum,o, got uid,pwd,snum");
  // The blank is escaped but the colons are not; the strict check names the first character left
  // raw.
  QTest::newRow("voice log, time with raw colons")
      << raw("GET", "/voice_service/vlog.asp?uid=demo&pwd=demo2026&snum=20001&o=2026-12-17%2009:00:00", "HTTP/1.1", {})
      << QStringLiteral("query o: \":\" not percent-encoded");
  // A page the client asks for without a query refuses any query keys.
  QTest::newRow("news with a query") << raw("GET", "/softnews.htm?x=1", "HTTP/1.1", {})
                                     << QStringLiteral("expected no query string, got keys x");
  QTest::newRow("news as the client asks it") << raw("GET", "/softnews.htm", "HTTP/1.1", {}) << QString();
  // An unknown path still gets the strict prefix in its body but keeps the 404 status, as the test
  // function checks.
  QTest::newRow("a page the service does not have")
      << raw("GET", "/webservice/public/softlgin.asp", "HTTP/1.1", {}) << QStringLiteral("no such page of the service");

  // SOAP: the client's own envelope and headers.
  const QByteArray info =
      Soap::BuildEnvelope("GetUserInfo", {{"uid", QStringLiteral("demo")}, {"pwd", QStringLiteral("demo2026")}});
  // The SOAP header lines in the order the client sends them; the SOAP rows below change one of
  // them.
  const QList<QByteArray> soapHeaders{kSoapType, action("GetUserInfo"), kAgent};
  QTest::newRow("SOAP call as the client sends it")
      << raw("POST", "/Service.asmx", "HTTP/1.1", soapHeaders, info) << QString();
  // The GET form of a SOAP call keeps its body, so raw adds Content-Length and only the method
  // differs.
  QTest::newRow("SOAP as GET") << raw("GET", "/Service.asmx", "HTTP/1.1", soapHeaders, info)
                               << QStringLiteral("strict: /Service.asmx: expected POST, got GET");
  QTest::newRow("SOAPAction without quotes")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {kSoapType, "SOAPAction: http://tempuri.org/GetUserInfo", kAgent},
             info)
      << QStringLiteral("SOAPAction: expected \"http://tempuri.org/GetUserInfo\", got http://tempuri.org/GetUserInfo");
  QTest::newRow("SOAPAction of another operation")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {kSoapType, action("SendFax"), kAgent}, info)
      << QStringLiteral("SOAPAction: expected \"http://tempuri.org/GetUserInfo\", got \"http://tempuri.org/SendFax\"");
  QTest::newRow("SOAP without SOAPAction")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {kSoapType, kAgent}, info) << QStringLiteral("SOAPAction: missing");
  QTest::newRow("SOAP as plain text/xml")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {"Content-Type: text/xml", action("GetUserInfo"), kAgent}, info)
      << QStringLiteral("Content-Type: expected text/xml; charset=\"utf-8\", got text/xml");
  QTest::newRow("SOAP, charset without quotes")
      << raw("POST", "/Service.asmx", "HTTP/1.1",
             {"Content-Type: text/xml; charset=utf-8", action("GetUserInfo"), kAgent}, info)
      << QStringLiteral("got text/xml; charset=utf-8");
  QTest::newRow("SOAP with another User-Agent")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {kSoapType, action("GetUserInfo"), "User-Agent: curl/8"}, info)
      << QStringLiteral("User-Agent: expected Borland SOAP 1.2, got curl/8");
  QTest::newRow("SOAP path in lower case") << raw("POST", "/service.asmx", "HTTP/1.1", soapHeaders, info)
                                           << QStringLiteral("expected the path /Service.asmx, got /service.asmx");

  // The parameters are passed with vtxt ahead of vto, so the envelope the client's builder makes
  // is refused only for its element order.
  const QByteArray voice = Soap::BuildEnvelope("SendVoice", {{"uid", QStringLiteral("demo")},
                                                             {"pwd", QStringLiteral("demo2026")},
                                                             {"vtxt", QStringLiteral("hello")},
                                                             {"vto", QStringLiteral("13800138000")},
                                                             {"mode", QStringLiteral("1")},
                                                             {"FileBytes", QByteArray()},
                                                             {"svrno", QString()},
                                                             {"str_time", QString()},
                                                             {"end_time", QString()}});
  QTest::newRow("SendVoice, vtxt before vto")
      << raw("POST", "/Service.asmx", "HTTP/1.1", {kSoapType, action("SendVoice"), kAgent}, voice)
      << QStringLiteral(
             "SOAP SendVoice: element vto out of order, expected "
             "uid,pwd,vto,vtxt,mode,FileBytes,svrno,str_time,end_time");
  // Five leading SendMMS parameters in their expected order; each row appends only the part it
  // tests.
  const QByteArray mmsParams =
      "<uid>demo</uid><pwd>demo2026</pwd><mobno>13800138000</mobno><title>t</title><content>c</content>";
  // A hand-written SOAP 1.1 envelope lets rows place elements the client's builder would never
  // emit.
  auto envelope = [](const QByteArray& op, const QByteArray& params) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
           op + " xmlns=\"http://tempuri.org/\">" + params + "</" + op + "></soap:Body></soap:Envelope>";
  };
  const QList<QByteArray> mmsHeaders{kSoapType, action("SendMMS"), kAgent};
  // The empty xmlns puts Bytes in no namespace, which the refusal writes as {}Bytes.
  QTest::newRow("SendMMS, a parameter outside the namespace")
      << raw("POST", "/Service.asmx", "HTTP/1.1", mmsHeaders,
             envelope("SendMMS", mmsParams + "<Bytes xmlns=\"\">R0lG</Bytes><mmsFileName>a.gif</mmsFileName>"))
      << QStringLiteral("SOAP SendMMS: element {}Bytes outside http://tempuri.org/");
  QTest::newRow("SendMMS, an element it does not have")
      << raw("POST", "/Service.asmx", "HTTP/1.1", mmsHeaders,
             envelope("SendMMS", mmsParams + "<picture>R0lG</picture>"))
      << QStringLiteral("SOAP SendMMS: unknown element picture");
  // A newline inside the value makes it fail the Base64 check even though each piece alone is
  // valid.
  QTest::newRow("SendMMS, Base64 broken into lines")
      << raw("POST", "/Service.asmx", "HTTP/1.1", mmsHeaders,
             envelope("SendMMS", mmsParams + "<Bytes>R0lG\nODlh</Bytes><mmsFileName>a.gif</mmsFileName>"))
      << QStringLiteral("SOAP SendMMS: element Bytes is not Base64");
  // An empty Header is inserted before Body; the Envelope must contain nothing but Body.
  QTest::newRow("SOAP envelope with a Header")
      << raw("POST", "/Service.asmx", "HTTP/1.1", soapHeaders,
             QByteArray(info).replace("<soap:Body", "<soap:Header/><soap:Body"))
      << QStringLiteral(
             "expected the Envelope to hold only Body, got {http://schemas.xmlsoap.org/soap/envelope/}Header");
  // Only the envelope namespace URI is swapped, so the version is the sole difference.
  QTest::newRow("SOAP 1.2 envelope")
      << raw("POST", "/Service.asmx", "HTTP/1.1", soapHeaders,
             QByteArray(info).replace("http://schemas.xmlsoap.org/soap/envelope/",
                                      "http://www.w3.org/2003/05/soap-envelope"))
      << QStringLiteral("expected a SOAP 1.1 Envelope, got {http://www.w3.org/2003/05/soap-envelope}Envelope");
}

void TstStandinStrict::refusesWhatDiffers() {
  QFETCH(QByteArray, request);
  QFETCH(QString, difference);
  const RawReply reply = sendRaw(service.port(), request);
  const QStringList refusals = service.strictRefusals();
  // A served row must return 200 and leave the refusal list empty; the reply body is printed if it
  // does not.
  if (difference.isEmpty()) {
    QVERIFY2(reply.status == 200, reply.body.constData());
    QCOMPARE(refusals, QStringList());
    return;
  }
  // A page the service does not have stays a 404; every other difference is a 400.
  QCOMPARE(reply.status, difference.contains(QLatin1String("no such page")) ? 404 : 400);
  const QString text = QString::fromUtf8(reply.body).trimmed();
  // Every refusal body starts with "strict: " and the path, as in "strict: /Service.asmx: expected
  // POST, got GET".
  QVERIFY2(text.startsWith(QStringLiteral("strict: /")), qPrintable(text));
  QVERIFY2(text.contains(difference), qPrintable(text));
  // The same words in the list behind /_admin/strict and in the service's log line.
  QCOMPARE(refusals, QStringList{text});
  // The log check covers everything logged since start-up, so the password check also fails if any
  // earlier row logged it.
  QVERIFY2(QString::fromUtf8(service.log()).contains(text), qPrintable(text));
  QVERIFY(!service.log().contains("demo2026"));
}

void TstStandinStrict::servesTheClientsRequests_data() {
  QTest::addColumn<Send>("send");
  QTest::addColumn<QString>("expected");  // pattern of the whole reply
  const QString base = service.baseUrl();

  QTest::newRow("login page") << Send([] { return HttpGetText(LoginPageUrl("demo", "demo2026")); })
                              << QStringLiteral("000\\|demo\\|.*");
  // This and the balance-refresh row use the account created in initTestCase, checking that the
  // client's encoding of its name is accepted.
  QTest::newRow("login page, GBK account")
      << Send([] { return HttpGetText(LoginPageUrl(QString::fromUtf8("张三"), "zs2026x")); })
      << QString::fromUtf8("000\\|张三\\|.*");
  QTest::newRow("balance refresh") << Send([] {
    Session s;
    // The uid has blanks around it, and the pattern names the account without them, so the row
    // passes only if those blanks do not reach the reply.
    s.uid = QString::fromUtf8(" 张三 ");
    s.pwd = "zs2026x";
    return HttpGetText(ReshmoneyUrl(s));
  }) << QString::fromUtf8("000\\|张三\\|.*");
  QTest::newRow("balance query") << Send([] {
    Session s;
    s.uid = "demo";
    s.pwd = "demo2026";
    return HttpGetText(BalanceQueryUrl(s));
  }) << QStringLiteral("\\d+\\.\\d\\d+");
  QTest::newRow("password change") << Send([] {
    Session s;
    s.uid = "pwchange";
    s.pwd = "old2026x";
    // The new password holds a blank and an ampersand, both of which must arrive escaped for the
    // strict query checks to pass.
    return HttpGetText(PasswordChangeUrl("new 2026&x", s));
  }) << QStringLiteral("000");
  QTest::newRow("sign-up") << Send([] {
    SignUpForm f;
    f.auid = "strictnew";
    f.apwd = f.arpwd = "abc12345";
    // The sign-up fields mix blanks, non-ASCII text and punctuation, exercising the same encodings
    // that the raw rows show being refused.
    f.coname = QString::fromUtf8("某某 公司");
    f.linkman = QString::fromUtf8("李四");
    f.mob = "13800138000";
    f.tel = "010-8888 6666";
    f.email = "a@b.c";
    f.addr = QString::fromUtf8("北京市 1号");
    f.agentcode = "LUMEX";
    return HttpGetText(SignUpUrl(f));
  }) << QStringLiteral("000");
  QTest::newRow("callback call") << Send([base] {
    return CallbackCall::place(CallbackCall::url(base, "demo", "demo2026", "013800138000", "013900139000"));
  }) << QStringLiteral("\\d{5,}");
  QTest::newRow("voice task log") << Send([base] {
    return HttpGetText(TaskLog::url(TaskLogKind::voice(), base, "demo", "demo2026", "20001",
                                    QDateTime(QDate(2026, 12, 17), QTime(9, 30))));
  }) << QStringLiteral(".+");
  QTest::newRow("fax task log") << Send([base] {
    return HttpGetText(TaskLog::url(TaskLogKind::fax(), base, "demo", "demo2026", "20001",
                                    QDateTime(QDate(2026, 12, 17), QTime(9, 30))));
  }) << QStringLiteral(".+");
  QTest::newRow("update file") << Send([base] { return HttpGetText(UpdateFileUrl(base)); })
                               << QStringLiteral("vesko\\s+version=.*");
  QTest::newRow("customer-service page") << Send([base] {
    return HttpGetText(CustomerService::pageUrl(base, "LUMEX", QString::fromUtf8("张三")));
  }) << QStringLiteral("(?s).*LUMEX.*");
  QTest::newRow("gateway post") << Send([base] {
    // Two numbers joined by a comma, and text with blanks, a comma and a plus, are the cases the
    // raw gateway rows send unencoded and see refused.
    const QByteArray body = GatewayFormBody("demo", "demo2026", "13800138000,13900139000",
                                            QString::fromUtf8(" 你好, world+1 "), "2026-12-24 12:05:00");
    return HttpPostForm(base + "/sys_port/gateway/index.asp", body).text;
  }) << QStringLiteral("000");
  QTest::newRow("reply fetch") << Send([base] {
    return Replies::fetch(Replies::fetchUrl(base, "demo", "demo2026")).body;
  }) << QStringLiteral("000");
  QTest::newRow("reply fetch, GBK account")
      << Send([base] { return Replies::fetch(Replies::fetchUrl(base, QString::fromUtf8("张三"), "zs2026x")).body; })
      << QStringLiteral("000");

  // Every SOAP operation through the client object, with text that needs escaping.
  auto soap = [base](const std::function<QString(HTTPRIO&)>& call) {
    return Send([base, call] {
      HTTPRIO rio;
      rio.setURL(base + "/Service.asmx");
      try {
        return call(rio);
      } catch (const SoapError& e) {
        return QStringLiteral("error: ") + e.message();
      }
    });
  };
  // The text holds characters that need XML escaping plus a CR LF, so envelope escaping is
  // exercised in the SendVoice and SendMMS rows.
  const QString text = QString::fromUtf8("会议 <9点> & \"准时\"\r\n");
  QTest::newRow("GetUserInfo") << soap([](HTTPRIO& r) { return r.GetUserInfo("demo", "demo2026"); })
                               << QStringLiteral("000/demo/.*");
  QTest::newRow("SendVoice, text") << soap([text](HTTPRIO& r) {
    return r.SendVoice("demo", "demo2026", "13800138000", text, "1", QByteArray(), "", "", "");
  }) << QStringLiteral("\\d{5,}");
  QTest::newRow("SendVoice, recorded file") << soap([](HTTPRIO& r) {
    // The explicit length 7 keeps the embedded NUL bytes, which the char-pointer constructor alone
    // would stop at.
    return r.SendVoice("demo", "demo2026", "13800138000,13900139000", "NOTXT", "3", QByteArray("RIFF\0\1\2", 7), "", "",
                       "");
  }) << QStringLiteral("\\d{5,}");
  QTest::newRow("SendMMS") << soap([text](HTTPRIO& r) {
    return r.SendMMS("demo", "demo2026", "13800138000", QString::fromUtf8("标题"), text, QByteArray("GIF89a\xff", 7),
                     "a.gif");
  }) << QStringLiteral("\\d{5,}");
  QTest::newRow("SendFax") << soap([](HTTPRIO& r) {
    return r.SendFax("demo", "demo2026", "01088886666", QString::fromUtf8("张三"), "t", QByteArray("%PDF-1.4"),
                     "a.pdf");
  }) << QStringLiteral("\\d{5,}");
  // RegineUser must run before EditUserPwd, which changes the password this row sets; QtTest runs
  // rows in the order they are added.
  QTest::newRow("RegineUser") << soap([](HTTPRIO& r) {
    return r.RegineUser("soapnew", "abc12345", "LUMEX", "ACME", QString::fromUtf8("王五"), "13800138000");
  }) << QStringLiteral("000");
  QTest::newRow("EditUserPwd") << soap([](HTTPRIO& r) { return r.EditUserPwd("soapnew", "abc12345", "xyz98765"); })
                               << QStringLiteral("000");
  QTest::newRow("SendMessages") << soap([](HTTPRIO& r) {
    return r.SendMessages("demo", "demo2026", "13800138000", "hello", "");
  }) << QStringLiteral("000");
  QTest::newRow("GetMessageInfo") << soap([](HTTPRIO& r) { return r.GetMessageInfo("20001"); })
                                  << QStringLiteral("(000\\|.*|-04)");
  QTest::newRow("GetVoiceRecord") << soap([](HTTPRIO& r) {
    return r.GetVoiceRecord("demo", "demo2026", "20001", "2026-12-01", "2026-12-31");
  }) << QStringLiteral("(?s)(?!error).*");
  QTest::newRow("GetFaxRecord") << soap([](HTTPRIO& r) {
    return r.GetFaxRecord("demo", "demo2026", "20001", "2026-12-01", "2026-12-31");
  }) << QStringLiteral("(?s)(?!error).*");
  QTest::newRow("GetMessageRecord") << soap([](HTTPRIO& r) {
    return r.GetMessageRecord("demo", "demo2026", "10", "2026-12-01", "2026-12-31");
  }) << QStringLiteral("(?s)(?!error).*");
  QTest::newRow("TelCall") << soap([](HTTPRIO& r) {
    return r.TelCall("demo", "demo2026", "013800138000", "013900139000");
  }) << QStringLiteral("\\d{5,}");
}

void TstStandinStrict::servesTheClientsRequests() {
  QFETCH(Send, send);
  QFETCH(QString, expected);
  // The call runs through the client's own HTTP or SOAP code, and only afterwards is the refusal
  // list read, so any refusal it caused is seen.
  const QString reply = send();
  QCOMPARE(service.strictRefusals(), QStringList());
  // anchoredPattern makes the pattern match the whole reply, not just part of it.
  QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(reply).hasMatch(),
           qPrintable(reply));
}

void TstStandinStrict::forgivingModeServesWhatStrictRefuses_data() {
  // The same rows as the strict test; this test reads only the request column and ignores the
  // expected difference.
  refusesWhatDiffers_data();
}

void TstStandinStrict::forgivingModeServesWhatStrictRefuses() {
  QFETCH(QByteArray, request);
  if (!forgiving.isRunning()) QVERIFY(forgiving.start({"--demo"}, StandinMode::Forgiving));
  const RawReply reply = sendRaw(forgiving.port(), request);
  // Any status but 400 passes, so the missing page's 404 is accepted. Status 0 means no readable
  // reply came back and fails the row.
  QVERIFY2(reply.status != 400 && reply.status != 0, reply.body.constData());
  QVERIFY(!reply.body.startsWith("strict:"));
  QCOMPARE(forgiving.strictRefusals(), QStringList());
}

// Runs the tests without a GUI application, as only core and network facilities are needed.
QTEST_GUILESS_MAIN(TstStandinStrict)
#include "tst_standin_strict.moc"
