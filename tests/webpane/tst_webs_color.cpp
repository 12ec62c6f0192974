// The skin colour of webs: the key path, the value's two notations, and the settings file
// that stands in for the registry.
#include <QtTest>

#include "SkinColor.h"

class TstWebsColor : public QObject {
  Q_OBJECT

 private slots:
  void keyPath_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    // The one-character base "'" falls under the short-base rule, so the product "'" lands under
    // the replacement path.
    QTest::newRow("as the main program passes") << "'"
                                                << "'"
                                                << "\\Software\\ov\\ux\\'\\Init";
    QTest::newRow("base of 4 characters") << "p"
                                          << "\\abc"
                                          << "\\Software\\ov\\ux\\p\\Init";
    QTest::newRow("base of 5 characters") << "p"
                                          << "\\abcd"
                                          << "\\abcd\\p\\Init";
    QTest::newRow("own base") << "Chat"
                              << "\\Software\\Acme"
                              << "\\Software\\Acme\\Chat\\Init";
  }

  void keyPath() {
    QFETCH(QString, product);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(webs::ColorKeyPath(product, base), expected);
  }

  // Two notations are accepted: signed decimal within 32 bits, or "$" followed by one to eight
  // hexadecimal digits in either case. Blanks around the text are trimmed, and anything else is
  // refused.
  void value_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("decimal") << "255" << true << 255;
    QTest::newRow("decimal default") << "15452820" << true << 15452820;
    QTest::newRow("negative") << "-1" << true << -1;
    QTest::newRow("blanks around") << " 255 " << true << 255;
    QTest::newRow("hex") << "$FF0000" << true << 0xFF0000;
    QTest::newRow("hex lower case") << "$ebca94" << true << 0xEBCA94;
    // Eight hexadecimal digits are taken as the raw 32 bits, so $FFFFFFFF is read as -1 rather
    // than refused as too large.
    QTest::newRow("hex sign bit") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex nine digits") << "$1FFFFFFFF" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("hex bad digit") << "$FG" << false << 0;
    QTest::newRow("word") << "blue" << false << 0;
    QTest::newRow("digits then letters") << "12a" << false << 0;
    QTest::newRow("C hex") << "0xFF" << false << 0;
    // 2147483648 is one above the largest qint32, so decimal text that overflows is refused rather
    // than wrapped the way hexadecimal is.
    QTest::newRow("above 32 bits") << "2147483648" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
  }

  void value() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(int, expected);
    const std::optional<qint32> value = webs::ParseColorValue(text);
    QCOMPARE(value.has_value(), parses);
    // The expected number is checked only on rows that parse; the 0 in refused rows is a filler
    // and is never compared.
    if (parses) QCOMPARE(*value, expected);
  }

  // Each row is the settings file's bytes in INI form, and the expected colour. Section and value
  // names match without regard to case, and a section header written with or without a leading
  // backslash both count.
  void read_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file
    QTest::addColumn<int>("expected");
    const QByteArray key = "[Software\\ov\\ux\\'\\Init]\n";
    // The default colour covers every failure alike: no file, an empty value, an unparsable value,
    // a missing value and a value under a different product.
    QTest::newRow("no file") << QByteArray() << webs::kDefaultColor;
    QTest::newRow("decimal") << key + "CustomColor=255\n" << 255;
    QTest::newRow("hexadecimal") << key + "CustomColor=$FF0000\n" << 0xFF0000;
    QTest::newRow("empty value") << key + "CustomColor=\n" << webs::kDefaultColor;
    QTest::newRow("unparsable") << key + "CustomColor=red\n" << webs::kDefaultColor;
    QTest::newRow("no value in key") << key + "Other=1\n" << webs::kDefaultColor;
    QTest::newRow("value under another key")
        << QByteArray("[Software\\ov\\ux\\x\\Init]\nCustomColor=255\n") << webs::kDefaultColor;
    QTest::newRow("key and name in other case")
        << QByteArray("; comment\n[software\\OV\\ux\\'\\init]\ncustomcolor = 16711680\n") << 16711680;
    // With the same value name in several sections, only the section whose name equals the key is
    // read: 2, not the 1 before it or the 3 after it.
    QTest::newRow("among other keys") << QByteArray("[A]\nCustomColor=1\n") + key +
                                             "CustomColor=2\n[B]\nCustomColor=3\n"
                                      << 2;
    QTest::newRow("written with a leading backslash")
        << QByteArray("[\\Software\\ov\\ux\\'\\Init]\nCustomColor=7\n") << 7;
  }

  void read() {
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file sits in a webs subdirectory. That directory is made only when a row supplies bytes,
    // so the no-file row has no directory at all.
    const QString path = dir.filePath(QStringLiteral("webs/registry.ini"));
    if (!file.isNull()) {
      QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("webs"))));
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(file);
    }
    // The key is built from product "'" and base "'", which gives the same section as the key
    // constant in read_data.
    QCOMPARE(webs::ReadCustomColor(path, webs::ColorKeyPath(QStringLiteral("'"), QStringLiteral("'"))), expected);
  }

  // The key is opened for writing and created when missing: afterwards it is in the file, other
  // keys untouched, and an installer's value put there is read back.
  void missingKeyCreated() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("webs/registry.ini"));
    const QString key = webs::ColorKeyPath(QStringLiteral("'"), QStringLiteral("'"));
    // With no file and no directory present, the read still returns the default, and it leaves
    // behind a file holding the bare section.
    QCOMPARE(webs::ReadCustomColor(path, key), webs::kDefaultColor);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The section header is written without the key path's leading backslash and with no value
    // under it.
    QCOMPARE(file.readAll(), QByteArray("[Software\\ov\\ux\\'\\Init]\n"));
    file.close();

    const QString other = webs::ColorKeyPath(QStringLiteral("Chat"), QStringLiteral("\\Software\\Acme"));
    QCOMPARE(webs::ReadCustomColor(path, other), webs::kDefaultColor);
    // Reading an existing key a second time must not append a duplicate section.
    QCOMPARE(webs::ReadCustomColor(path, key), webs::kDefaultColor);  // not added twice
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Software\\ov\\ux\\'\\Init]\n[Software\\Acme\\Chat\\Init]\n"));
    file.close();
    // An appended line falls under the last section in the file, which is the second key's, so
    // only that key picks up the value.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("CustomColor=$0000FF\n");
    file.close();
    QCOMPARE(webs::ReadCustomColor(path, other), 0xFF);
    // The first key still has no value of its own, so it keeps giving the default.
    QCOMPARE(webs::ReadCustomColor(path, key), webs::kDefaultColor);
  }

  // A settings file that cannot be read gives the default colour.
  void unreadableFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A directory at the file's own path makes the settings unopenable, and reading must still
    // fall back to the default instead of failing.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("webs/registry.ini"))));  // a directory
    QCOMPARE(webs::ReadCustomColor(dir.filePath(QStringLiteral("webs/registry.ini")), QStringLiteral("\\A\\B\\Init")),
             webs::kDefaultColor);
  }
};

// Runs with only a core application, since reading colours needs no widgets.
QTEST_GUILESS_MAIN(TstWebsColor)
#include "tst_webs_color.moc"
