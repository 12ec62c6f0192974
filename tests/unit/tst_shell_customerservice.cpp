// The customer-service rules of the main window: which agent codes show the
// button, the command line the web pane program is started with, and the page's
// values as the stand-in site reads them.
#include <QtTest>

#include "account/CustomerService.h"
#include "service/HttpClient.h"
#include "support/StandinFixture.h"

class TstShellCustomerService : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The rows expect the button for exactly two agent codes, matched without regard to case but
  // with no trimming and no prefix match.
  void chatVisible_data() {
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<bool>("visible");
    QTest::newRow("default LUMEX") << "LUMEX" << true;
    QTest::newRow("lumex") << "lumex" << true;
    QTest::newRow("mixed case lumex") << "LuMeX" << true;
    QTest::newRow("sarbe") << "sarbe" << true;
    QTest::newRow("SARBE") << "SARBE" << true;
    QTest::newRow("other agent") << "acme" << false;
    QTest::newRow("empty") << "" << false;
    // Surrounding blanks are not trimmed away, so " lumex " counts as another code and hides the
    // button.
    QTest::newRow("blank around") << " lumex " << false;
    // A code that only starts with a known one does not match.
    QTest::newRow("prefix only") << "lumex2" << false;
  }
  void chatVisible() {
    QFETCH(QString, agentcode);
    QFETCH(bool, visible);
    QCOMPARE(CustomerService::chatVisible(agentcode), visible);
  }

  // Each row gives the full URL expected after the base: the path kf.asp, then agentcode and uid,
  // each percent-encoded on its own.
  void websArguments_data() {
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "LUMEX"
                           << "abc"
                           << "http://site.test/kf.asp?agentcode=LUMEX&uid=abc";
    // The account is never trimmed or altered: inner and outer blanks both become %20.
    QTest::newRow("blank in account stays in the URL") << "LUMEX"
                                                       << "ab cd"
                                                       << "http://site.test/kf.asp?agentcode=LUMEX&uid=ab%20cd";
    QTest::newRow("account as typed, untrimmed") << "LUMEX"
                                                 << " abc "
                                                 << "http://site.test/kf.asp?agentcode=LUMEX&uid=%20abc%20";
    // '&', '=' and '#' are encoded inside each value, so a value can neither end the query nor add
    // a key of its own.
    QTest::newRow("query characters cannot add keys") << "a&b=c"
                                                      << "x#y&z"
                                                      << "http://site.test/kf.asp?agentcode=a%26b%3Dc&uid=x%23y%26z";
    // Non-ASCII accounts are encoded from their GBK bytes, as the row name states, and not from
    // UTF-8.
    QTest::newRow("Chinese account in GBK, as every request")
        << "sarbe"
        << "张三"
        << "http://site.test/kf.asp?agentcode=sarbe&uid=%D5%C5%C8%FD";
    // '+' becomes %2B and '%' becomes %25, so the site cannot read a plus as a blank or a percent
    // as the start of an escape.
    QTest::newRow("Chinese account with blank & # % +")
        << "LUMEX"
        << "张 三&#%+"
        << "http://site.test/kf.asp?agentcode=LUMEX&uid=%D5%C5%20%C8%FD%26%23%25%2B";
    // An empty account still leaves "uid=" at the end rather than dropping the key.
    QTest::newRow("empty account") << "LUMEX"
                                   << ""
                                   << "http://site.test/kf.asp?agentcode=LUMEX&uid=";
  }
  void websArguments() {
    QFETCH(QString, agentcode);
    QFETCH(QString, uid);
    QFETCH(QString, url);
    // The URL is built on the base passed here, not on any configured site.
    const QStringList args = CustomerService::websArguments(QStringLiteral("http://site.test"), agentcode, uid);
    // Seven arguments, in this exact order. Only the URL changes from row to row, so the other six
    // are fixed for every account and agent.
    const QStringList expected{QStringLiteral("咨询客服"), QStringLiteral("'"),   QStringLiteral("'"), url,
                               QStringLiteral("558"),      QStringLiteral("455"), QStringLiteral("0")};
    QCOMPARE(args, expected);
  }

  // The site reads the page's values as the account and agent they name.
  void pageAtTheSite_data() {
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("greeting");  // as the page writes the account (HTML-escaped)
    QTest::addColumn<QString>("agent");
    QTest::newRow("plain") << "LUMEX"
                           << "abc"
                           << "abc"
                           << "LUMEX";
    // Only '&' comes back escaped as &amp;. The blank and the '#', '%' and '+' arrive unchanged,
    // which shows the site decoded each of them exactly as it was sent.
    QTest::newRow("Chinese account with blank & # % +") << "sarbe"
                                                        << "张 三&#%+"
                                                        << "张 三&amp;#%+"
                                                        << "sarbe";
    // The agent code returns whole as a&amp;b=c+d: its '&' did not split the query, its '=' did
    // not start a key and its '+' did not turn into a blank.
    QTest::newRow("agent code of query characters") << "a&b=c+d"
                                                    << "李四"
                                                    << "李四"
                                                    << "a&amp;b=c+d";
  }
  void pageAtTheSite() {
    QFETCH(QString, agentcode);
    QFETCH(QString, uid);
    QFETCH(QString, greeting);
    QFETCH(QString, agent);
    StandinFixture site;
    QVERIFY(site.start());
    const QString page = HttpGetText(CustomerService::pageUrl(site.baseUrl(), agentcode, uid));
    // On failure the whole page is printed, so the mismatch shows in the log.
    QVERIFY2(page.contains(QStringLiteral("您好，") + greeting + QStringLiteral("！")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("<span id=\"agentcode\">") + agent + QStringLiteral("</span>")),
             qPrintable(page));
  }
};

// The tests need no GUI application object.
QTEST_GUILESS_MAIN(TstShellCustomerService)
#include "tst_shell_customerservice.moc"
