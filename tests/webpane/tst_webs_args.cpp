// The command line of webs: which argument lists start a window, and the window size read
// from the width and height arguments.
#include <QtTest>

#include "WebsArgs.h"

using webs::WebsArgs;

class TstWebsArgs : public QObject {
  Q_OBJECT

 private slots:
  // Each row is an argument list and whether ParseArgs accepts it. The base list has seven values
  // in the order parse() maps them to title, product key, registry base, url, width, height and
  // sizing, and every other row changes one thing in it.
  void parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    const QStringList seven{
        QStringLiteral("咨询客服"), QStringLiteral("'"),
        QStringLiteral("'"),        QStringLiteral("http://example.test/kf.asp?agentcode=lumex&uid=a"),
        QStringLiteral("558"),      QStringLiteral("455"),
        QStringLiteral("0")};
    QTest::newRow("seven as the main program passes them") << seven << true;
    // A list longer than seven is still accepted; parse() checks only the first seven values, so
    // anything after them has no effect.
    QTest::newRow("eighth ignored") << (seven + QStringList{QStringLiteral("extra")}) << true;
    QTest::newRow("six") << seven.mid(0, 6) << false;
    QTest::newRow("none") << QStringList{} << false;
    // Blanks each of the seven positions in turn, so one blank value anywhere is enough to refuse
    // the list; the row names count positions from 1, not 0.
    for (int i = 0; i < 7; ++i) {
      QStringList blank = seven;
      blank[i] = QStringLiteral(" ");
      QTest::newRow(qPrintable(QStringLiteral("blank argument %1").arg(i + 1))) << blank << false;
    }
    // Refusal covers an empty string and whitespace other than a single space, not only the
    // one-space case from the loop.
    QStringList empty = seven;
    empty[3] = QString();
    QTest::newRow("empty url") << empty << false;
    QStringList tab = seven;
    tab[6] = QStringLiteral("\t \t");
    QTest::newRow("tabs only") << tab << false;
  }

  // For accepted lists each field must hold the argument at its position as unchanged text; for
  // example width stays the string "558" and is not turned into a number here.
  void parse() {
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    const std::optional<WebsArgs> parsed = webs::ParseArgs(args);
    QCOMPARE(parsed.has_value(), accepted);
    // A refused list yields no value, so there are no fields to compare.
    if (!parsed) return;
    QCOMPARE(parsed->title, args[0]);
    QCOMPARE(parsed->productKey, args[1]);
    QCOMPARE(parsed->registryBase, args[2]);
    QCOMPARE(parsed->url, args[3]);
    QCOMPARE(parsed->width, args[4]);
    QCOMPARE(parsed->height, args[5]);
    QCOMPARE(parsed->sizing, args[6]);
  }

  // Only the exact text "0" gives a fixed size. The check is on text, not on a number, so "00" and
  // any word count as resizable.
  void resizable_data() {
    QTest::addColumn<QString>("sizing");
    QTest::addColumn<bool>("resizable");
    QTest::newRow("0 fixes the size") << QStringLiteral("0") << false;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("00 is not 0") << QStringLiteral("00") << true;
    QTest::newRow("word") << QStringLiteral("yes") << true;
  }

  void resizable() {
    QFETCH(QString, sizing);
    QFETCH(bool, resizable);
    WebsArgs args;
    args.sizing = sizing;
    QCOMPARE(args.resizable(), resizable);
  }

  // The design size 635x502 is the fallback. A leading blank and a plus sign are accepted, but a
  // trailing blank, a fraction, hexadecimal and values past int range are not. If either value
  // fails, the whole design size is returned, never a mix of one parsed side and one default side.
  void size_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("error");
    const QSize design(635, 502);
    QTest::newRow("as passed") << "558"
                               << "455" << QSize(558, 455) << QString();
    QTest::newRow("leading blank") << " 558"
                                   << "455" << QSize(558, 455) << QString();
    QTest::newRow("signed") << "+600"
                            << "400" << QSize(600, 400) << QString();
    QTest::newRow("width not a number") << "abc"
                                        << "455" << design << "'abc' is not a valid integer value";
    QTest::newRow("height not a number") << "558"
                                         << "4x5" << design << "'4x5' is not a valid integer value";
    QTest::newRow("fraction") << "558.5"
                              << "455" << design << "'558.5' is not a valid integer value";
    QTest::newRow("hexadecimal") << "0x22e"
                                 << "455" << design << "'0x22e' is not a valid integer value";
    QTest::newRow("trailing blank") << "558 "
                                    << "455" << design << "'558 ' is not a valid integer value";
    QTest::newRow("too large") << "99999999999"
                               << "455" << design << "'99999999999' is not a valid integer value";
    // When both values are bad, the message quotes only the width, so width is checked first.
    QTest::newRow("both bad, first told") << "w"
                                          << "h" << design << "'w' is not a valid integer value";
  }

  void size() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, expected);
    QFETCH(QString, error);
    WebsArgs args;
    args.width = width;
    args.height = height;
    QString message;
    // The design size and an output message go in together. The message must stay empty when both
    // values parse, and otherwise it quotes the bad text in single quotes.
    QCOMPARE(webs::RequestedSize(args, QSize(635, 502), &message), expected);
    QCOMPARE(message, error);
  }
};

// No application object is created, because parsing and size reading need no event loop.
QTEST_APPLESS_MAIN(TstWebsArgs)
#include "tst_webs_args.moc"
