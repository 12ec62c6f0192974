// Text files read as sheets: encoding detection (byte-order marks, valid UTF-8, GBK), the
// separator, quoted fields, line ends, and the reading through the workbook entry point.
#include <QTemporaryDir>
#include <QTest>

#include "data/SheetReader.h"
#include "data/TextSheet.h"
#include "platform/Gbk.h"

class TstTextSheet : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  QList<QStringList> readBack(const QString& name, const QByteArray& bytes, int columns) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    f.close();
    QList<QStringList> rows;
    QString error;
    const bool ok = ReadSheetRows(
        path, 1, columns,
        [&rows](int, const QStringList& cells) {
          rows << cells;
          return true;
        },
        &error);
    if (!ok) rows << QStringList{QStringLiteral("error: ") + error};
    return rows;
  }

 private Q_SLOTS:
  void encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("姓名,手机\r\n张三,13800000001\r\n");
    QTest::newRow("UTF-8 without a byte-order mark") << text.toUtf8();
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GBK") << Gbk::encode(text);
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16 with a byte-order mark") << utf16;
  }
  void encodings() {
    QFETCH(QByteArray, bytes);
    const QList<QStringList> rows = readBack(QStringLiteral("contacts.csv"), bytes, 2);
    QCOMPARE(rows, (QList<QStringList>{{"姓名", "手机"}, {"张三", "13800000001"}}));
  }

  void layouts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::newRow("semicolons") << "a;b;c\n1;2;3" << QList<QStringList>{{"a", "b", "c"}, {"1", "2", "3"}};
    QTest::newRow("tabs, a comma inside a field")
        << "a\tb,c\tx\n1\t2\t3" << QList<QStringList>{{"a", "b,c", "x"}, {"1", "2", "3"}};
    QTest::newRow("quoted separator, doubled quote, line break")
        << "name,note\n\"Li, Si\",\"say \"\"hi\"\"\nsecond line\"\n"
        << QList<QStringList>{{"name", "note", ""}, {"Li, Si", "say \"hi\"\nsecond line", ""}};
    QTest::newRow("short rows and blanks trimmed")
        << "a,b,c\n 1 \n\n2,,3\r\n"
        << QList<QStringList>{{"a", "b", "c"}, {"1", "", ""}, {"", "", ""}, {"2", "", "3"}};
    QTest::newRow("one column, no separator")
        << "13800000001\n13800000002" << QList<QStringList>{{"13800000001", "", ""}, {"13800000002", "", ""}};
  }
  void layouts() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, expected);
    QCOMPARE(readBack(QStringLiteral("sheet.txt"), text.toUtf8(), 3), expected);
  }

  void otherNamesAreNotText() {
    const QList<QStringList> rows = readBack(QStringLiteral("sheet.dat"), "a,b\n1,2\n", 2);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().first().startsWith(QStringLiteral("error: ")));
  }
};

QTEST_MAIN(TstTextSheet)
#include "tst_text_sheet.moc"
