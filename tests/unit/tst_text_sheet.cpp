// Text files read as sheets: encoding detection (byte-order marks, valid UTF-8, GBK), the
// separator, quoted fields, line ends, and the reading through the workbook entry point;
// files of several chunks read as the whole text reads; the limits on rows.
#include <QTemporaryDir>
#include <QTest>

#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "data/TextFileReader.h"
#include "data/TextSheet.h"
#include "platform/Gbk.h"
#include "platform/TextItems.h"
#include "support/ChunkEnd.h"

// Each test writes bytes into a file under the temporary directory, reads them back through the
// sheet readers and compares the cells, so the files' names and extensions take part in what is
// read.
class TstTextSheet : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  // Returns the cells of every row, or one row holding "error: " and the reader's message when
  // reading fails, so a failed read shows its reason in the comparison instead of an empty list.
  QList<QStringList> readBack(const QString& name, const QByteArray& bytes, int columns) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // A file that cannot be opened or fully written gives an empty list, which fails any
    // comparison with expected rows.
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
  // The same two rows in four encodings; every row must read back to identical cells, so the
  // reader has to recognise each encoding on its own.
  void encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("姓名,手机\r\n张三,13800000001\r\n");
    QTest::newRow("UTF-8 without a byte-order mark") << text.toUtf8();
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GBK") << Gbk::encode(text);
    // FF FE is the UTF-16 little-endian mark; the code units follow as they sit in memory, which
    // gives little-endian bytes on a little-endian host.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16 with a byte-order mark") << utf16;
  }
  void encodings() {
    QFETCH(QByteArray, bytes);
    const QList<QStringList> rows = readBack(QStringLiteral("contacts.csv"), bytes, 2);
    QCOMPARE(rows, (QList<QStringList>{{"姓名", "手机"}, {"张三", "13800000001"}}));
  }

  // Rows come padded to three cells; in the tab row the comma stays inside "b,c", so tab wins as
  // the separator there.
  void layouts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::newRow("semicolons") << "a;b;c\n1;2;3" << QList<QStringList>{{"a", "b", "c"}, {"1", "2", "3"}};
    QTest::newRow("tabs, a comma inside a field")
        << "a\tb,c\tx\n1\t2\t3" << QList<QStringList>{{"a", "b,c", "x"}, {"1", "2", "3"}};
    QTest::newRow("quoted separator, doubled quote, line break")
        << "name,note\n\"Li, Si\",\"say \"\"hi\"\"\nsecond line\"\n"
        << QList<QStringList>{{"name", "note", ""}, {"Li, Si", "say \"hi\"\nsecond line", ""}};
    // The empty line still yields a row of three empty cells, " 1 " loses its blanks, and the
    // final "\r\n" adds no row.
    QTest::newRow("short rows and blanks trimmed")
        << "a,b,c\n 1 \n\n2,,3\r\n"
        << QList<QStringList>{{"a", "b", "c"}, {"1", "", ""}, {"", "", ""}, {"2", "", "3"}};
    // With no separator in the text, the whole line becomes the first cell and the other two stay
    // empty.
    QTest::newRow("one column, no separator")
        << "13800000001\n13800000002" << QList<QStringList>{{"13800000001", "", ""}, {"13800000002", "", ""}};
  }
  void layouts() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, expected);
    QCOMPARE(readBack(QStringLiteral("sheet.txt"), text.toUtf8(), 3), expected);
  }

  // Files of a few chunks (TextFileReader reads 1 MiB at a time) give the rows the whole
  // text gives, with the end of the first chunk inside a character, between the "\r" and
  // "\n" that end a row, inside a doubled quote and between a closing quote and the line
  // break.
  void largeFileAsTheWholeText_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("cut");
    for (const char* encoding : {"UTF-8", "UTF-8 with a mark", "GBK", "UTF-16LE with a mark"}) {
      const QString e = QString::fromLatin1(encoding);
      // The cut inside a character is skipped for UTF-16; the other three cuts run for every
      // encoding.
      if (!e.startsWith(QLatin1String("UTF-16")))
        QTest::addRow("%s, inside a character", encoding) << e << QStringLiteral("张");
      QTest::addRow("%s, inside the \\r\\n ending a row", encoding) << e << QStringLiteral("\r\n\r\n");
      QTest::addRow("%s, inside a doubled quote", encoding) << e << QStringLiteral("\"\"引");
      QTest::addRow("%s, after a closing quote", encoding) << e << QStringLiteral("\"\r\n");
    }
  }
  void largeFileAsTheWholeText() {
    QFETCH(QString, encoding);
    QFETCH(QString, cut);
    QString text = QStringLiteral("号码,姓名,备注\r\n");
    // Each record has a quoted note with doubled quotes and a line break; every seventh adds a
    // blank and a blanks-only line, every fifth a row ending in "\n" with blanks around fields; at
    // i = 0 both extras follow.
    for (int i = 0; text.size() < 2200000; ++i) {
      text +=
          QStringLiteral("%1,张三%2,\"备注 \"\"引号\"\" 第一行\r\n第二行，逗号,\"\r\n").arg(13800000000LL + i).arg(i);
      if (i % 7 == 0) text += QStringLiteral("\r\n  \r\n");
      if (i % 5 == 0) text += QStringLiteral("%1 , 李四 ,\"\"\n").arg(13900000000LL + i);
    }
    const QByteArray bytes = ChunkEnd::cutAt(encoding, text, cut);
    // More than two chunks of bytes, so the reader crosses at least two chunk ends.
    QVERIFY(bytes.size() > 2 * TextFileReader::kChunkBytes);
    QList<QStringList> whole;
    // The reference: the whole file decoded and split at once, then cut to four trimmed cells, the
    // shape readBack returns for four columns.
    for (const QStringList& fields : SplitDelimitedText(DecodeTextFile(bytes))) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << TrimBlanks(fields.value(c));
      whole << cells;
    }
    const QList<QStringList> read = readBack(QStringLiteral("large.csv"), bytes, 4);
    // Comparing the sizes first makes a lost or extra row plain before the long row-by-row
    // comparison.
    QCOMPARE(read.size(), whole.size());
    QCOMPARE(read, whole);
  }

  // A row of kLineChars characters and kLines rows below the header are read; one more
  // character or row refuses the file, naming it and the limit, and the import keeps
  // nothing of it.
  void limits_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("message");
    const QByteArray head = "号码,备注\n13800000001,a\n";
    // "13800000002," is 12 characters, so with 4084 'b' this row is exactly 4096 characters; it is
    // the file's third row.
    const QByteArray longest = QByteArray("13800000002,") + QByteArray(4096 - 12, 'b');
    // Three rows below the header are handed on: the short row, the 4096-character row and
    // "13800000003".
    QTest::newRow("a row of 4096 characters") << head + longest + "\n13800000003\n" << 3LL << QString();
    QTest::newRow("a row of 4097 characters")
        << head + longest + "b\n13800000003\n"
        << 0LL << QStringLiteral("文件过大：“limits.csv” 第 3 行超过 4096 个字符，未导入");
    // 13 characters, 2100 quoted line breaks and 2000 'c' exceed 4096, and the row is still
    // reported as row 3.
    QTest::newRow("quoted line breaks count in the row")
        << head + "13800000002,\"" + QByteArray(2100, '\n') + QByteArray(2000, 'c') + "\"\n"
        << 0LL << QStringLiteral("文件过大：“limits.csv” 第 3 行超过 4096 个字符，未导入");
    QByteArray million = "号码\n";
    million.reserve(6 * 1000000 + 16);
    // Every value lies between 100000 and 999999, so each row has six digits.
    for (int i = 0; i < 1000000; ++i) million += QByteArray::number(100000 + i % 900000) + '\n';
    QTest::newRow("a million rows below the header") << million << 1000000LL << QString();
    // The extra row has no line end and still counts as row 1000001.
    QTest::newRow("a million and one rows")
        << million + "13800000001" << 0LL << QStringLiteral("文件过大：“limits.csv” 超过 1000000 行，未导入");
  }
  void limits() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, rows);
    QFETCH(QString, message);
    const QString path = dir.filePath(QStringLiteral("limits.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    qint64 handed = 0;
    const SheetImportResult r = ReadSheetColumn(path, 2, [&handed](const QStringList&) {
      ++handed;
      return SheetRowStep::Next;
    });
    // Success and hitting the limit are opposites; a successful read reports kImportDone, and only
    // then is the handed count checked.
    QCOMPARE(r.ok, message.isEmpty());
    QCOMPARE(r.limitHit, !message.isEmpty());
    QCOMPARE(r.message, message.isEmpty() ? SheetMessages::kImportDone : message);
    if (message.isEmpty()) QCOMPARE(handed, rows);
  }

  // The content is valid comma-separated text, yet the ".dat" name alone makes the read fail with
  // its error row.
  void otherNamesAreNotText() {
    const QList<QStringList> rows = readBack(QStringLiteral("sheet.dat"), "a,b\n1,2\n", 2);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().first().startsWith(QStringLiteral("error: ")));
  }
};

// QTEST_MAIN builds a full application object, unlike the GUI-less main of the team upload test.
QTEST_MAIN(TstTextSheet)
#include "tst_text_sheet.moc"
