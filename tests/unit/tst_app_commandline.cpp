// comVesko's command line: --help and --version are answered without a window;
// everything else (the toolkit's own options, unknown ones) starts the program.
#include <QtTest>

#include "Version.h"
#include "app/CommandLine.h"

class TstAppCommandLine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void answer_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("answer");  // "version", "help" or "" for none
    const QString comVesko = QStringLiteral("comVesko");
    QTest::newRow("no arguments") << QStringList{comVesko} << "";
    QTest::newRow("--version") << QStringList{comVesko, "--version"} << "version";
    QTest::newRow("-v") << QStringList{comVesko, "-v"} << "version";
    QTest::newRow("--help") << QStringList{comVesko, "--help"} << "help";
    QTest::newRow("-h") << QStringList{comVesko, "-h"} << "help";
    QTest::newRow("help wins over version") << QStringList{comVesko, "-v", "-h"} << "help";
    QTest::newRow("after the toolkit's options") << QStringList{comVesko, "-platform", "xcb", "--version"} << "version";
    // The toolkit's single-dash words are not bundles of letters ("-reverse" holds a v).
    QTest::newRow("-reverse") << QStringList{comVesko, "-reverse"} << "";
    QTest::newRow("-platform") << QStringList{comVesko, "-platform", "offscreen"} << "";
    QTest::newRow("unknown option") << QStringList{comVesko, "--bogus"} << "";
    QTest::newRow("word after the options") << QStringList{comVesko, "version"} << "";
  }
  void answer() {
    QFETCH(QStringList, args);
    QFETCH(QString, answer);
    const QString installDir = QStringLiteral("/opt/comvesko-test");
    const CommandLineAnswer got = answerCommandLine(args, installDir);
    QCOMPARE(asksForAnswer(args), !answer.isEmpty());
    QCOMPARE(got.answered, !answer.isEmpty());
    QCOMPARE(got.exitCode, 0);
    if (answer == QStringLiteral("version")) {
      QCOMPARE(got.text, QStringLiteral("comVesko " VESKO_VERSION_STRING "\n"));
    } else if (answer == QStringLiteral("help")) {
      for (const char* part : {"Usage: ", "-h, --help", "-v, --version", "install.ini", "keyword.txt"})
        QVERIFY2(got.text.contains(QLatin1String(part)), part);
      QVERIFY(got.text.contains(QStringLiteral("Installation directory: ") + installDir + QLatin1Char('\n')));
      // The description names the program by its title, in both languages.
      QVERIFY2(got.text.contains(QStringLiteral("Parlevo 短信平台客户端：短信、彩信、语音、传真。\n"
                                                "Parlevo messaging client: SMS, MMS")),
               qPrintable(got.text));
    } else {
      QVERIFY(got.text.isEmpty());
    }
  }
};

QTEST_GUILESS_MAIN(TstAppCommandLine)
#include "tst_app_commandline.moc"
