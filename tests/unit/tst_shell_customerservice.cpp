// The customer-service rules of the main window: which agent codes show the
// button, and the command line the web pane program is started with.
#include <QtTest>

#include "account/CustomerService.h"

class TstShellCustomerService : public QObject {
  Q_OBJECT
 private Q_SLOTS:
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
    QTest::newRow("blank around") << " lumex " << false;
    QTest::newRow("prefix only") << "lumex2" << false;
  }
  void chatVisible() {
    QFETCH(QString, agentcode);
    QFETCH(bool, visible);
    QCOMPARE(CustomerService::chatVisible(agentcode), visible);
  }

  void websArguments_data() {
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "LUMEX"
                           << "abc"
                           << "http://site.test/kf.asp?agentcode=LUMEX&uid=abc";
    QTest::newRow("blank in account stays in the URL") << "LUMEX"
                                                       << "ab cd"
                                                       << "http://site.test/kf.asp?agentcode=LUMEX&uid=ab%20cd";
    QTest::newRow("account as typed, untrimmed") << "LUMEX"
                                                 << " abc "
                                                 << "http://site.test/kf.asp?agentcode=LUMEX&uid=%20abc%20";
    QTest::newRow("query characters cannot add keys") << "a&b=c"
                                                      << "x#y&z"
                                                      << "http://site.test/kf.asp?agentcode=a%26b%3Dc&uid=x%23y%26z";
    QTest::newRow("Chinese account in UTF-8") << "sarbe"
                                              << "张三"
                                              << "http://site.test/kf.asp?agentcode=sarbe&uid=%E5%BC%A0%E4%B8%89";
    QTest::newRow("empty account") << "LUMEX"
                                   << ""
                                   << "http://site.test/kf.asp?agentcode=LUMEX&uid=";
  }
  void websArguments() {
    QFETCH(QString, agentcode);
    QFETCH(QString, uid);
    QFETCH(QString, url);
    const QStringList args = CustomerService::websArguments(QStringLiteral("http://site.test"), agentcode, uid);
    const QStringList expected{QStringLiteral("咨询客服"), QStringLiteral("'"),   QStringLiteral("'"), url,
                               QStringLiteral("558"),      QStringLiteral("455"), QStringLiteral("0")};
    QCOMPARE(args, expected);
  }
};

QTEST_GUILESS_MAIN(TstShellCustomerService)
#include "tst_shell_customerservice.moc"
