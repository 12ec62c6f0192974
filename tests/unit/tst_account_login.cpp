// Logging in: the guest entry, the login page (login button), GetUserInfo
// (Enter in the password box) and the balance refresh, against the stand-in
// service on loopback; the reply tables also on replies the stand-in never gives.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include "account/Login.h"
#include "account/Session.h"
#include "service/Service.h"
#include "settings/Config.h"
#include "settings/IniFile.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// Shown when the login page cannot be reached or its reply cannot be read: status 500, a closed
// connection, an unreachable port, too few fields or an empty reply.
const QString kHttpConnection =
    QStringLiteral("请检查您的电脑是否正常连上Internet，请稍候重试!\n  或者dns改为8.8.8.8 再试。");
// The SOAP path's counterpart of kHttpConnection; on that path it also covers a failure of the
// login page that completes GetUserInfo.
const QString kSoapConnection = QStringLiteral("请检查您的电脑是否已连上Internet,\n  请稍候重试!");
// Shown both for empty input, before anything is sent, and for the service's code -04.
const QString kEmpty = QStringLiteral("用户名和密码不能为空！");
const QString kWrong = QStringLiteral("账号或密码错误！");
const QString kMaint = QStringLiteral("系统维护中请稍候登录！");
// The tests append the service's status to this prefix, for example kFailed + "-03".
const QString kFailed = QStringLiteral("登录失败：请联系软件厂商。错误码：");

// Reduces the notices to their texts, so one comparison checks both their order and their count.
QStringList texts(const Notices& notices) {
  QStringList out;
  for (const Notice& n : notices) out << n.text;
  return out;
}

// The account values of a Session in one line, for comparing in tables.
QString values(const Session& s) {
  // pwd is left out. For the demo account this gives "demo 100.00 0.08 70 0.15 0.2 0.25 <soapUrl>
  // timed".
  return QStringList{s.uid, s.money, s.dj, s.maxsmstxt, s.vdj, s.fdj, s.cdj, s.service_url, s.timedsms ? "timed" : "-"}
      .join(QLatin1Char(' '));
}

// A Session with marked values, so that a field left alone shows.
void mark(Session& s) {
  // After this call values() gives "before m0 d0 x0 v0 f0 c0 u0 -", which is what
  // untouchedSession() returns.
  s.uid = "before";
  s.pwd = "p";
  s.money = "m0";
  s.dj = "d0";
  s.maxsmstxt = "x0";
  s.vdj = "v0";
  s.fdj = "f0";
  s.cdj = "c0";
  s.service_url = "u0";
  s.timedsms = false;
}

}  // namespace

class TstAccountLogin : public QObject {
  Q_OBJECT
 private:
  StandinFixture standin;
  std::unique_ptr<TempInstall> install;

  QMap<QString, QString> settings() const {
    return {
        {"ServiceBaseUrl", standin.baseUrl()}, {"SiteBaseUrl", standin.baseUrl()}, {"SoapBaseUrl", standin.baseUrl()}};
  }
  // The file is only created when something is written to it, which is why the failure tests can
  // check that it does not exist.
  Config config() const { return Config(install->file("lumex.ini")); }

 private Q_SLOTS:
  void initTestCase() {
    SetDefaultHttpTimeouts({2000, 5000});
    QVERIFY(standin.start());
  }
  void init() {
    install = std::make_unique<TempInstall>(settings());
    standin.clearRequests();
    standin.failNext("close", 0);
    standin.setMaintenance(false);
  }
  // Destroying the TempInstall resets the global paths before the next init() creates a new one.
  void cleanup() { install.reset(); }

  void guestEntrySendsNothing_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("login button") << true;
    QTest::newRow("enter key") << false;
  }
  // The guest entry completes without any request and without writing lumex.ini. Only the button
  // path sets cdj to 0.3; on the enter-key row the preset "c0" stays.
  void guestEntrySendsNothing() {
    QFETCH(bool, byButton);
    Session s;
    s.cdj = "c0";
    const LoginOutcome out = GuestEntry(" guest ", byButton, s);
    QVERIFY(out.enter);
    QVERIFY(!out.setMessageText);
    QCOMPARE(texts(out.notices), QStringList{"您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！"});
    QCOMPARE(out.notices[0].caption, QStringLiteral("提示"));
    QCOMPARE(out.notices[0].kind, Notice::Kind::Information);
    QCOMPARE(s.uid, QStringLiteral("guest"));
    QCOMPARE(s.pwd, QStringLiteral("guest"));
    QCOMPARE(s.money, QStringLiteral("0"));
    QCOMPARE(s.dj, QStringLiteral("0.1"));
    QCOMPARE(s.maxsmstxt, QStringLiteral("60"));
    QCOMPARE(s.cdj, byButton ? QStringLiteral("0.3") : QStringLiteral("c0"));
    QVERIFY(s.isGuest());
    QVERIFY(standin.requests().isEmpty());
    QVERIFY(!QFile::exists(install->file("lumex.ini")));
  }

  void emptyInputSendsNothing_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("no account") << ""
                                << "demo2026";
    QTest::newRow("blank account") << "   "
                                   << "demo2026";
    QTest::newRow("no password") << "demo"
                                 << "  ";
  }
  void emptyInputSendsNothing() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    Session s;
    Config c = config();
    HTTPRIO rio;
    for (const LoginOutcome& out :
         {HttpLogin(account, password, true, s, c), SoapLogin(account, password, true, standin.soapUrl(), rio, s, c)}) {
      QCOMPARE(texts(out.notices), QStringList{kEmpty});
      QCOMPARE(out.notices[0].caption, QStringLiteral("登录提示"));
      QVERIFY(out.focusAccount);
      QVERIFY(!out.enter);
    }
    QVERIFY(standin.requests().isEmpty());
  }

  // The login button with the demo account: every Session field, the request,
  // the remembered login and the last message text.
  void httpLoginDemo_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
  }
  // The outer blanks of the account and password are trimmed before sending. The stored last text
  // is trimmed into messageText. The uid is stored on both rows; the password is stored only when
  // remembered.
  void httpLoginDemo() {
    QFETCH(bool, remember);
    Config c = config();
    // This seeds an older remembered password, so the "not remembered" row shows it being cleared
    // to empty rather than merely left unset.
    QVERIFY(c.setRememberedPassword("older"));
    QVERIFY(c.setLasttxt("  明天开会  "));
    Session s;
    const LoginOutcome out = HttpLogin("  demo ", " demo2026 ", remember, s, c);
    QVERIFY(out.notices.isEmpty());
    QVERIFY(out.enter);
    QVERIFY(out.setMessageText);
    QCOMPARE(out.messageText, QStringLiteral("明天开会"));
    QCOMPARE(values(s), "demo 100.00 0.08 70 0.15 0.2 0.25 " + standin.soapUrl() + " timed");

    const QList<RecordedRequest> req = standin.requests();
    QCOMPARE(req.size(), 1);
    QCOMPARE(req[0].method, QStringLiteral("GET"));
    QCOMPARE(req[0].path, QStringLiteral("/webservice/public/softlogin.asp"));
    QCOMPARE(req[0].query, QStringLiteral("uid=demo&pwd=demo2026&proid=1"));

    QCOMPARE(c.uid(), QStringLiteral("demo"));
    QCOMPARE(c.rememberedPassword(), remember ? QStringLiteral("demo2026") : QString());
    // Protected, never in the clear.
    QVERIFY(!IniFile(install->file("lumex.ini")).readString("login", "pwd").contains("demo2026"));
  }

  void httpLoginKeepsInnerBlank() {
    // Only the outer blanks are trimmed: the inner blanks of both the account and the password
    // reach the service.
    QVERIFY(standin.createAccount({{"uid", "li ming"}, {"pwd", "pw 2026x"}, {"balance", 3.5}}));
    Session s;
    Config c = config();
    const LoginOutcome out = HttpLogin(" li ming ", "pw 2026x", false, s, c);
    QVERIFY(out.enter);
    QCOMPARE(s.uid, QStringLiteral("li ming"));
    QCOMPARE(s.money, QStringLiteral("3.50"));
    const QList<RecordedRequest> req = standin.requests();
    QCOMPARE(req.size(), 1);
    // Sent percent-encoded, the blank inside kept.
    QCOMPARE(req[0].query, QStringLiteral("uid=li%20ming&pwd=pw%202026x&proid=1"));
    QCOMPARE(c.uid(), QStringLiteral("li ming"));
  }

  // Failures the stand-in really gives, by way of the network.
  void httpLoginFailures_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");  // "maintenance", a failNext mode, or ""
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("wrong password") << "demo"
                                    << "nope"
                                    << "" << QStringList{kWrong, kFailed + "-03"};
    QTest::newRow("unknown account") << "nobody"
                                     << "x1"
                                     << "" << QStringList{kWrong, kFailed + "-02"};
    QTest::newRow("maintenance") << "demo"
                                 << "demo2026"
                                 << "maintenance" << QStringList{kMaint};
    QTest::newRow("status 500") << "demo"
                                << "demo2026"
                                << "http500" << QStringList{kHttpConnection};
    QTest::newRow("connection closed") << "demo"
                                       << "demo2026"
                                       << "close" << QStringList{kHttpConnection};
  }
  // An empty fault sends the request as is. "maintenance" turns on maintenance mode. Any other
  // value is a one-shot failNext on any path. After a failure the marked session stays as it was
  // and lumex.ini is never created.
  void httpLoginFailures() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QStringList, shown);
    if (fault == "maintenance")
      QVERIFY(standin.setMaintenance(true));
    else if (!fault.isEmpty())
      QVERIFY(standin.failNext(fault));
    Session s;
    mark(s);
    Config c = config();
    const LoginOutcome out = HttpLogin(account, password, true, s, c);
    QCOMPARE(texts(out.notices), shown);
    for (const Notice& n : out.notices) {
      QCOMPARE(n.caption, QStringLiteral("登录提示"));
      QCOMPARE(n.kind, Notice::Kind::Information);
    }
    QVERIFY(!out.enter);
    QCOMPARE(values(s), QStringLiteral("before m0 d0 x0 v0 f0 c0 u0 -"));
    QVERIFY(!QFile::exists(install->file("lumex.ini")));
  }

  void httpLoginUnreachable() {
    // Nothing is expected to listen on port 1 of the loopback address. setSettings rewrites
    // install.ini, so only ServiceBaseUrl remains in it.
    install->setSettings({{"ServiceBaseUrl", "http://127.0.0.1:1"}});
    Session s;
    Config c = config();
    const LoginOutcome out = HttpLogin("demo", "demo2026", true, s, c);
    QCOMPARE(texts(out.notices), QStringList{kHttpConnection});
    QVERIFY(!out.enter);
  }

  // The login page's reply, field by field, including replies the stand-in never sends.
  void httpLoginReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("written");  // lumex.ini got the login
    const QString untouched = "before m0 d0 x0 v0 f0 c0 u0 -";
    // The fields split on '|' are: status, uid, balance, dj, maxsmstxt, vdj, fdj, service_url,
    // cdj, timed. In this row the uid comes from the given "acct", not from field 1; ".08" becomes
    // "0.08"; the empty character count becomes 60.
    QTest::newRow("prices without zero, empty char count")
        << "000|demo|12.5|.08||.15|.2|http://e/Service.asmx|.25|true" << QStringList{}
        << "acct 12.5 0.08 60 0.15 0.2 0.25 http://e/Service.asmx timed" << true;
    QTest::newRow("true with blanks") << "000|x|1|.1|70|.2|.3|E|.4| true " << QStringList{}
                                      << "acct 1 0.1 70 0.2 0.3 0.4 E timed" << true;
    QTest::newRow("false") << "000|x|1|.1|70|.2|.3|E|.4|false" << QStringList{} << "acct 1 0.1 70 0.2 0.3 0.4 E -"
                           << true;
    // The first nine fields are already copied into the session, yet the login is refused and
    // lumex.ini is not written.
    QTest::newRow("nine fields") << "000|x|1|.1|70|.2|.3|E|.4" << QStringList{kHttpConnection}
                                 << "acct 1 0.1 70 0.2 0.3 0.4 E -" << false;
    QTest::newRow("four fields") << "000|x|1|.1" << QStringList{kHttpConnection} << untouched << false;
    QTest::newRow("-04") << "-04" << QStringList{kEmpty, kFailed + "-04"} << untouched << false;
    QTest::newRow("-02") << "-02|" << QStringList{kWrong, kFailed + "-02"} << untouched << false;
    QTest::newRow("-09") << "-09" << QStringList{kMaint} << untouched << false;
    QTest::newRow("other code") << "-05" << QStringList{kFailed + "-05"} << untouched << false;
    // The status is shown as text: its blanks (and a "^" of the service) as blanks, markup as is.
    QTest::newRow("status with blanks and markup")
        << "<b>x</b> a^b|1" << QStringList{kFailed + "<b>x</b> a b"} << untouched << false;
    QTest::newRow("empty reply") << "" << QStringList{kHttpConnection} << untouched << false;
  }
  // This parses a canned reply without the network. The test expects the login to enter exactly
  // when no notice is shown, and to store the uid only on the rows marked written.
  void httpLoginReply() {
    QFETCH(QString, reply);
    QFETCH(QStringList, shown);
    QFETCH(QString, session);
    QFETCH(bool, written);
    Session s;
    mark(s);
    Config c = config();
    const LoginOutcome out = ApplyHttpLoginReply(reply, "acct", "secret1", true, s, c);
    QCOMPARE(texts(out.notices), shown);
    QCOMPARE(out.enter, shown.isEmpty());
    QCOMPARE(values(s), session);
    QCOMPARE(c.uid(), written ? QStringLiteral("acct") : QString());
  }

  // The last message text as the login button puts it into the SMS pane.
  void lastTextForButton_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("blanks around") << "  明天 开会 "
                                   << "明天 开会";
    // "\r\n" and a lone "\r" each become a comma, while a lone "\n" is dropped. So "一\r\n二\r三\n四"
    // gives "一,二,三四".
    QTest::newRow("line breaks") << "一\r\n二\r三\n四"
                                 << "一,二,三四";
    QTest::newRow("empty") << ""
                           << "";
  }
  void lastTextForButton() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(LastTextForButtonLogin(stored), shown);
  }

  // lumex.ini cannot be written (a directory holds its name): the service accepted the
  // login, so it goes on, with a warning that names the file and the reason.
  void loginIniNotWritable_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("login page") << true;
    QTest::newRow("GetUserInfo") << false;
  }
  // A directory named lumex.ini makes any write fail. Both login paths still enter with the full
  // session, and show a single Warning that names the file and the reason.
  void loginIniNotWritable() {
    QFETCH(bool, byButton);
    const QString ini = install->file("lumex.ini");
    QVERIFY(QDir(install->path()).mkdir("lumex.ini"));
    QVERIFY(!QFile(ini).open(QIODevice::WriteOnly));
    Session s;
    mark(s);
    Config c = config();
    HTTPRIO rio;
    const LoginOutcome out = byButton ? HttpLogin("demo", "demo2026", true, s, c)
                                      : SoapLogin("demo", "demo2026", true, standin.soapUrl(), rio, s, c);
    QVERIFY(out.enter);
    QCOMPARE(texts(out.notices),
             QStringList{"无法保存设置文件“" + ini +
                         "”：这个名字被一个文件夹占用\n登录成功，但账号和密码没有保存，下次登录需重新输入。"});
    QCOMPARE(out.notices[0].kind, Notice::Kind::Warning);
    QCOMPARE(out.notices[0].caption, QStringLiteral("登录提示"));
    QCOMPARE(values(s), "demo 100.00 0.08 70 0.15 0.2 0.25 " + standin.soapUrl() + " timed");
  }

  void soapLoginDemo() {
    Config c = config();
    QVERIFY(c.setLasttxt("你好"));
    Session s;
    mark(s);
    HTTPRIO rio;
    // The agent and header flag are set to other values first. The recorded headers show that
    // SoapLogin sends "Borland SOAP 1.2" and the utf-8 content type regardless.
    rio.setAgent("other");
    rio.setUseUtf8InHeader(false);
    const LoginOutcome out = SoapLogin(" demo ", "demo2026 ", true, standin.soapUrl(), rio, s, c);
    QVERIFY(out.notices.isEmpty());
    QVERIFY(out.enter);
    QCOMPARE(out.messageText, QStringLiteral("你好"));
    // Every value as the login button fills it: the login page completes GetUserInfo.
    QCOMPARE(values(s), "demo 100.00 0.08 70 0.15 0.2 0.25 " + standin.soapUrl() + " timed");
    QCOMPARE(c.uid(), QStringLiteral("demo"));
    QCOMPARE(c.rememberedPassword(), QStringLiteral("demo2026"));

    const QList<RecordedRequest> req = standin.requests();
    // There are two requests, in this order: the GetUserInfo SOAP call, then the login page.
    QCOMPARE(req.size(), 2);
    QCOMPARE(req[0].method, QStringLiteral("POST"));
    QCOMPARE(req[0].path, QStringLiteral("/Service.asmx"));
    QCOMPARE(req[0].headers.value("soapaction"), QStringLiteral("\"http://tempuri.org/GetUserInfo\""));
    QCOMPARE(req[0].headers.value("user-agent"), QStringLiteral("Borland SOAP 1.2"));
    QCOMPARE(req[0].headers.value("content-type"), QStringLiteral("text/xml; charset=\"utf-8\""));
    // Then the page, asked exactly as the login button and the balance refresh ask it.
    QCOMPARE(req[1].method, QStringLiteral("GET"));
    QCOMPARE(req[1].path, QStringLiteral("/webservice/public/softlogin.asp"));
    QCOMPARE(req[1].query, QStringLiteral("uid=demo&pwd=demo2026&proid=1"));
  }

  void soapLoginFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("endpoint");  // "" = the stand-in's
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("wrong password") << "nope"
                                    << ""
                                    << "" << QStringList{kWrong};
    QTest::newRow("maintenance") << "demo2026"
                                 << "maintenance"
                                 << "" << QStringList{kMaint};
    QTest::newRow("status 500") << "demo2026"
                                << "http500"
                                << "" << QStringList{kSoapConnection};
    QTest::newRow("connection closed") << "demo2026"
                                       << "close"
                                       << "" << QStringList{kSoapConnection};
    QTest::newRow("unreachable") << "demo2026"
                                 << ""
                                 << "http://127.0.0.1:1/Service.asmx" << QStringList{kSoapConnection};
    // GetUserInfo accepts; the login page that completes it fails.
    QTest::newRow("page: connection closed") << "demo2026"
                                             << "page close"
                                             << "" << QStringList{kSoapConnection};
    QTest::newRow("page: status 500") << "demo2026"
                                      << "page http500"
                                      << "" << QStringList{kSoapConnection};
    QTest::newRow("page: cut short") << "demo2026"
                                     << "page reply 000|demo|100.00|.08|70|.15"
                                     << "" << QStringList{kSoapConnection};
    QTest::newRow("page: maintenance") << "demo2026"
                                       << "page reply -09"
                                       << "" << QStringList{kMaint};
  }
  // "page reply X" answers the login page with X, where 11 is the length of "page reply ". "page
  // M" makes only the login page fail, so GetUserInfo still succeeds. The "page reply " check has
  // to come before the "page " check, which would also match it.
  void soapLoginFailures() {
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QString, endpoint);
    QFETCH(QStringList, shown);
    const QString page = QStringLiteral("/webservice/public/softlogin.asp");
    if (fault == "maintenance")
      QVERIFY(standin.setMaintenance(true));
    else if (fault.startsWith("page reply "))
      QVERIFY(standin.replyNext(page, fault.mid(11)));
    else if (fault.startsWith("page "))
      QVERIFY(standin.failNext(fault.mid(5), 1, 0, page));
    else if (!fault.isEmpty())
      QVERIFY(standin.failNext(fault));
    Session s;
    mark(s);
    Config c = config();
    HTTPRIO rio;
    // The per-call timeouts are set on this rio, alongside the defaults set in initTestCase.
    rio.setTimeouts({2000, 5000});
    const LoginOutcome out =
        SoapLogin("demo", password, true, endpoint.isEmpty() ? standin.soapUrl() : endpoint, rio, s, c);
    QCOMPARE(texts(out.notices), shown);
    for (const Notice& n : out.notices) QCOMPARE(n.caption, QStringLiteral("登录提示"));
    QVERIFY(!out.enter);
    QCOMPARE(values(s), QStringLiteral("before m0 d0 x0 v0 f0 c0 u0 -"));
    QVERIFY(!QFile::exists(install->file("lumex.ini")));
  }

  // GetUserInfo's result with the login page's reply, including replies the stand-in never gives.
  void soapLoginReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("session");
    const QString untouched = "before m0 d0 x0 v0 f0 c0 u0 -";
    // GetUserInfo's reply splits on '/': status, an ignored field, balance, dj, maxsmstxt. In the
    // first row, 3.5, 0.1 and 70 come from it; the page's 9, .2 and 50 are ignored, while vdj,
    // fdj, service_url, cdj and timed come from the page.
    const QString page = "000|acct|9|.2|50|.15|.25|http://e/Service.asmx|.35|true";
    // Balance, SMS price and characters per SMS come from GetUserInfo, the rest from the page.
    QTest::newRow("five fields") << "000/any/3.5/0.1/70" << page << QStringList{}
                                 << "acct 3.5 0.1 70 0.15 0.25 0.35 http://e/Service.asmx timed";
    QTest::newRow("trailing slash") << "000/any/3.5/0.1/" << page << QStringList{}
                                    << "acct 3.5 0.1 60 0.15 0.25 0.35 http://e/Service.asmx timed";
    QTest::newRow("page: scheduled sending off")
        << "000/any/3.5/0.1/70"
        << "000|x|1|.1|70|.2|.3|E|.4|false" << QStringList{} << "acct 3.5 0.1 70 0.2 0.3 0.4 E -";
    QTest::newRow("four fields") << "000/any/3.5/0.1" << page << QStringList{kSoapConnection} << untouched;
    QTest::newRow("-04") << "-04"
                         << "" << QStringList{kEmpty} << untouched;
    // A refusal code from GetUserInfo other than -04 refuses the login silently, with no notice.
    QTest::newRow("other code shows nothing") << "-02"
                                              << "" << QStringList{} << untouched;
    QTest::newRow("empty") << ""
                           << "" << QStringList{kSoapConnection} << untouched;
    // GetUserInfo accepted, the page not: nothing of either is taken.
    QTest::newRow("page did not come") << "000/any/3.5/0.1/70"
                                       << "" << QStringList{kSoapConnection} << untouched;
    QTest::newRow("page: nine fields") << "000/any/3.5/0.1/70"
                                       << "000|x|1|.1|70|.2|.3|E|.4" << QStringList{kSoapConnection} << untouched;
    QTest::newRow("page: wrong password") << "000/any/3.5/0.1/70"
                                          << "-03" << QStringList{kWrong, kFailed + "-03"} << untouched;
    QTest::newRow("page: other code") << "000/any/3.5/0.1/70"
                                      << "-05" << QStringList{kFailed + "-05"} << untouched;
  }
  void soapLoginReply() {
    QFETCH(QString, reply);
    QFETCH(QString, page);
    QFETCH(QStringList, shown);
    QFETCH(QString, session);
    Session s;
    mark(s);
    Config c = config();
    // Remember is false here. The uid is still stored when the login enters, as the final check
    // shows.
    const LoginOutcome out = ApplySoapLoginReply(reply, page, "acct", "secret1", false, s, c);
    QCOMPARE(texts(out.notices), shown);
    // Entering is expected exactly when the session no longer holds the marked values.
    QCOMPARE(out.enter, session != untouchedSession());
    QCOMPARE(values(s), session);
    // The login is remembered only when it is taken.
    QCOMPARE(c.uid(), out.enter ? QStringLiteral("acct") : QString());
  }

  // Reshmoney trims the session's uid and password before asking. It refreshes the balance and the
  // prices, but leaves maxsmstxt ("x0") and the timed flag ("-") as they were.
  void reshmoney() {
    QVERIFY(standin.createAccount({{"uid", "zhang"}, {"pwd", "zh2026"}, {"balance", 42.1}, {"sms_price", 0.07}}));
    Session s;
    mark(s);
    s.uid = " zhang ";
    s.pwd = "zh2026 ";
    QVERIFY(Reshmoney(s).isEmpty());
    // The characters per SMS and the scheduled-sending flag stay.
    QCOMPARE(values(s), "zhang 42.10 0.07 x0 0.15 0.2 0.25 " + standin.soapUrl() + " -");

    s.pwd = "wrong1";
    s.money = "m1";
    // With a wrong password the balance stays "m1" and one Information notice asks the user to log
    // in again.
    const Notices failed = Reshmoney(s);
    QCOMPARE(texts(failed), QStringList{"刷新余额失败，请退出，重新登录！"});
    QCOMPARE(failed[0].caption, QStringLiteral("提示"));
    QCOMPARE(failed[0].kind, Notice::Kind::Information);
    QCOMPARE(s.money, QStringLiteral("m1"));
  }

  void reshmoneyShortReply() {
    Session s;
    mark(s);
    // A six-field reply sets money 5, dj 0.1 and vdj 0.2 (field 4, the character count, is never
    // taken), then reports one Error, because fdj, cdj and service_url are missing.
    const Notices out = ApplyReshmoneyReply("000|x|5|.1|70|.2", s);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].kind, Notice::Kind::Error);
    // Set up to the last field the reply has.
    QCOMPARE(values(s), QStringLiteral("before 5 0.1 x0 0.2 f0 c0 u0 -"));
  }

  // A reply without a status field fails like any other code, and sets nothing.
  void reshmoneyReplyWithoutStatus_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("empty") << "";
    QTest::newRow("carriage return only") << "\r";
    QTest::newRow("line break only") << "\r\n";
    QTest::newRow("separator only") << "|";
  }
  // Each of these rows ("", "\r", "\r\n", "|") has no status, so it fails with the wrong-password
  // text and leaves every marked value in place.
  void reshmoneyReplyWithoutStatus() {
    QFETCH(QString, reply);
    Session s;
    mark(s);
    const Notices out = ApplyReshmoneyReply(reply, s);
    QCOMPARE(texts(out), QStringList{"刷新余额失败，请退出，重新登录！"});
    QCOMPARE(values(s), untouchedSession());
  }

 private:
  // This must match what values() gives after mark().
  static QString untouchedSession() { return QStringLiteral("before m0 d0 x0 v0 f0 c0 u0 -"); }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TstAccountLogin)
#include "tst_account_login.moc"
