// The import's reading of a sheet: the guesses from the first rows (header, number
// column, encoding), every row judged with its reason and row number, numeric cells of a
// workbook with all their digits, the rejected rows saved as a workbook that reads back,
// and a cancelled address-book import that leaves the address book as it was.
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/SheetImport.h"
#include "data/SheetReader.h"
#include "platform/Gbk.h"
#include "support/TempInstall.h"
#include "unit/sheets_zip.h"

namespace {

// A workbook with one worksheet of inline strings and numbers: a cell starting with "#"
// is written as a numeric cell of the rest.
bool writeWorkbook(const QString& path, const QList<QStringList>& rows) {
  // Column letters are 'A' plus the column index, so a row may have at most 26 cells.
  QByteArray sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 0; r < rows.size(); ++r) {
    sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
    for (int c = 0; c < rows[r].size(); ++c) {
      const QString v = rows[r][c];
      const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
      // A cell starting with '#' is written as a numeric cell with no type attribute; its digits
      // go in unescaped.
      if (v.startsWith(u'#'))
        sheet += "<c r=\"" + ref + "\"><v>" + v.mid(1).toUtf8() + "</v></c>";
      else
        sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v.toHtmlEscaped().toUtf8() + "</t></is></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // Packs the five parts a reader needs: content types, the package relationship, the workbook,
  // its relationships and the one sheet.
  return sheets_zip::writeZip(
      path, {{"[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
              "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
              "PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
             {"_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>"},
             {"xl/workbook.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
              "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
             {"xl/worksheets/sheet1.xml", sheet}});
}

// Reason texts of the rejected rows, in order, for comparing whole lists.
QStringList texts(const QList<RejectedRow>& rows) {
  QStringList out;
  for (const RejectedRow& r : rows) out << r.text();
  return out;
}

}  // namespace

class TstSheetImport : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Writes the bytes under the temporary directory; if the file cannot be opened it returns an
  // empty path, so the test's later SampleSheet call reports the error.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return path;
  }

 private Q_SLOTS:
  // numberColumn is 0-based, while the row numbers in the reasons are 1-based and count the header
  // row.
  void guessesAndRows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("detected");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("numberColumn");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("rejected");
    QTest::addColumn<QString>("secondCellOfFirstTaken");

    // Header, then four rows: row 2 valid, row 3 only seven digits, row 4 repeats row 2, row 5
    // valid once its blanks are removed; that gives 2 taken, 1 invalid and 1 repeat.
    const QByteArray named =
        "姓名,手机,单号\n张三,13800000001,A1\n李四,1380000,A2\n王五,13800000001,A3\n赵六,"
        "138 0000 0004,A4\n";
    QTest::newRow("header, number in the second column, UTF-8")
        << "customers.csv" << named << TextEncoding::Utf8 << true << 1 << "将导入 2 行；1 行号码无效，1 行重复"
        << QStringList{"第 3 行：号码位数不对", "第 4 行：号码与第 2 行重复"} << "13800000001";
    // The same sheet encoded as GBK must be detected as GBK and give the same results.
    QTest::newRow("same sheet in GBK") << "gbk.csv" << Gbk::encode(QString::fromUtf8(named)) << TextEncoding::Gbk
                                       << true << 1 << "将导入 2 行；1 行号码无效，1 行重复"
                                       << QStringList{"第 3 行：号码位数不对", "第 4 行：号码与第 2 行重复"}
                                       << "13800000001";
    // The UTF-8 byte-order mark is dropped, so the header row is read and guessed as before.
    QTest::newRow("with a byte-order mark")
        << "bom.csv" << QByteArray("\xEF\xBB\xBF") + named << TextEncoding::Utf8 << true << 1
        << "将导入 2 行；1 行号码无效，1 行重复" << QStringList{"第 3 行：号码位数不对", "第 4 行：号码与第 2 行重复"}
        << "13800000001";
    // Without a header the first line is a number; the empty fourth line is neither taken nor
    // rejected, and with one column the second cell of the first taken row is empty.
    QTest::newRow("no header, numbers first")
        << "plain.txt" << QByteArray("13900000001\n13900000002\nabc\n\n13900000003\n") << TextEncoding::Utf8 << false
        << 0 << "将导入 3 行；1 行号码无效，0 行重复" << QStringList{"第 3 行：号码含有非数字字符"} << "";
    // A ';' separated sheet; the empty number on row 2 is rejected and the first taken row is
    // 13700000001;y.
    QTest::newRow("empty number") << "empty.csv" << QByteArray("号码;备注\n;x\n13700000001;y\n") << TextEncoding::Utf8
                                  << true << 0 << "将导入 1 行；1 行号码无效，0 行重复"
                                  << QStringList{"第 2 行：号码为空"} << "y";
  }

  void guessesAndRows() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, detected);
    QFETCH(bool, header);
    QFETCH(int, numberColumn);
    QFETCH(QString, summary);
    QFETCH(QStringList, rejected);
    QFETCH(QString, secondCellOfFirstTaken);
    const QString path = file(name, bytes);
    // Without an encoding argument the encoding is detected from the bytes.
    const SheetSample s = SampleSheet(path);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.detected, detected);
    QCOMPARE(s.headerGuess, header);
    QCOMPARE(s.numberColumnGuess, numberColumn);
    // The plan takes the guesses as they are, as a user accepting them would.
    ImportPlan plan;
    plan.path = path;
    plan.header = s.headerGuess;
    plan.numberColumn = s.numberColumnGuess;
    plan.columns = s.columns;
    QStringList firstTaken;
    // The callback receives each taken row's cells; it returns true for every row here.
    const SheetAnalysis a = WalkSheet(plan, {}, [&](qint64, const QStringList& cells, const QString&) {
      if (firstTaken.isEmpty()) firstTaken = cells;
      return true;
    });
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.summary(), summary);
    QCOMPARE(texts(a.rejected), rejected);
    // value(1) yields an empty string when the first taken row has a single cell.
    QCOMPARE(firstTaken.value(1), secondCellOfFirstTaken);
  }

  // Repeats are the same digits once blanks and "-" are gone: leading zeros count, long
  // numbers too, and a number already in the list is told apart from one met in the sheet.
  void repeatsTold_data() {
    QTest::addColumn<QStringList>("numbers");  // one row each, below a header
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("rejected");
    // Only the fourth number, on row 5, is the same digits as row 2; "123456" and "00123456"
    // differ from "0123456" by their leading zeros.
    QTest::newRow("leading zeros make another number") << QStringList{"0123456", "123456", "00123456", "0123456"}
                                                       << QStringList{} << QStringList{"第 5 行：号码与第 2 行重复"};
    QTest::newRow("blanks and dashes") << QStringList{"138 0000 0001", "13800000001", "138-0000-0001"} << QStringList{}
                                       << QStringList{"第 3 行：号码与第 2 行重复", "第 4 行：号码与第 2 行重复"};
    // Twenty digits exceed a 64-bit integer, so numbers are compared as digit text; row 5 repeats
    // row 3, row 6 repeats row 4, and row 7 differs from row 2 by its leading zero.
    QTest::newRow("18 to 20 digits") << QStringList{"123456789012345678",   "1234567890123456789",
                                                    "12345678901234567890", "1234567890123456789",
                                                    "12345678901234567890", "023456789012345678"}
                                     << QStringList{}
                                     << QStringList{"第 5 行：号码与第 3 行重复", "第 6 行：号码与第 4 行重复"};
    // Rows 2 and 4 both become 0101234567 like "010-1234567", and row 3 matches the dashed twenty
    // digits; row 4 is also a repeat of row 2 but is reported as already in the list, while
    // "99999" does not match "9999".
    QTest::newRow("already in the list") << QStringList{"010 1234567", "12345678901234567890", "0101234567", "99999"}
                                         << QStringList{"010-1234567", "1234567890-1234567890", "abc", "", "9999"}
                                         << QStringList{"第 2 行：号码已在列表中", "第 3 行：号码已在列表中",
                                                        "第 4 行：号码已在列表中"};
  }

  void repeatsTold() {
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, rejected);
    // The file name comes from the data tag without blanks, so each row writes its own file.
    const QString path = file(QStringLiteral("repeats%1.csv").arg(QTest::currentDataTag()).remove(u' '),
                              ("号码\n" + numbers.join(u'\n') + u'\n').toUtf8());
    ImportPlan plan;
    plan.path = path;
    plan.rule = NumberRule::Phone;
    QStringList taken;
    const SheetAnalysis a = WalkSheet(plan, QSet<QString>(existing.cbegin(), existing.cend()),
                                      [&](qint64, const QStringList&, const QString& number) {
                                        taken << number;
                                        return true;
                                      });
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(texts(a.rejected), rejected);
    // Every reject here is a repeat, so duplicates equals the rejected count and accepted plus
    // duplicates covers all rows.
    QCOMPARE(a.duplicates, rejected.size());
    QCOMPARE(a.accepted + a.duplicates, numbers.size());
    QCOMPARE(taken.size(), a.accepted);
  }

  // The user's choices win over the guesses: the encoding, the header row, the column.
  void choicesOverride() {
    const QByteArray gbk = Gbk::encode(QStringLiteral("号码,姓名\n13800000001,张三\n"));
    const QString path = file("choose.csv", gbk);
    // Read as GBK the second cell of row 2 is the name; read as UTF-8 the same bytes give other
    // text.
    QCOMPARE(SampleSheet(path, TextEncoding::Gbk).rows.value(1).value(1), QStringLiteral("张三"));
    QVERIFY(SampleSheet(path, TextEncoding::Utf8).rows.value(1).value(1) != QStringLiteral("张三"));
    ImportPlan plan;
    plan.path = path;
    plan.encoding = TextEncoding::Gbk;
    plan.header = false;  // the header row is judged as a row
    plan.columns = 2;
    // An empty callback is allowed when only the analysis is wanted.
    SheetAnalysis a = WalkSheet(plan, {}, {});
    QCOMPARE(texts(a.rejected), QStringList{"第 1 行：号码含有非数字字符"});
    plan.header = true;
    // Column 1 holds names, so row 2 is rejected and nothing is taken.
    plan.numberColumn = 1;  // names are no numbers
    a = WalkSheet(plan, {}, {});
    QCOMPARE(texts(a.rejected), QStringList{"第 2 行：号码含有非数字字符"});
    QCOMPARE(a.accepted, 0);
    // Numbers already in the list are repeats.
    plan.numberColumn = 0;
    // The existing "138-0000-0001" becomes the same digits as row 2.
    a = WalkSheet(plan, {QStringLiteral("138-0000-0001")}, {});
    QCOMPARE(texts(a.rejected), QStringList{"第 2 行：号码已在列表中"});
  }

  // A workbook's numeric cells keep every digit; the name before the number is no number.
  void numericCells() {
    const QString path = dir.filePath("numbers.xlsx");
    QVERIFY(writeWorkbook(path, {{"姓名", "手机", "金额"},
                                 {"张三", "#13800138000", "#12.5"},
                                 {"李四", "#1.3900139E10", "#3"},
                                 {"王五", "#138001380001234", "#0"}}));
    const SheetSample s = SampleSheet(path);
    QVERIFY2(s.ok, qPrintable(s.error));
    // A workbook is not treated as a text sheet.
    QVERIFY(!s.isText);
    QVERIFY(s.headerGuess);
    // The guess takes column 1 and not the names before it nor the amounts after it.
    QCOMPARE(s.numberColumnGuess, 1);
    ImportPlan plan;
    plan.path = path;
    plan.numberColumn = 1;
    plan.columns = s.columns;
    QStringList numbers;
    const SheetAnalysis a = CollectNumbers(plan, {}, &numbers);
    // The exponent form 1.3900139E10 comes back as all eleven digits 13900139000.
    QCOMPARE(numbers, (QStringList{"13800138000", "13900139000"}));
    QCOMPARE(texts(a.rejected), QStringList{"第 4 行：号码位数不对"});
    // The rejected row keeps all fifteen digits of the number, not an exponent form.
    QCOMPARE(a.rejected.value(0).cells.value(1), QStringLiteral("138001380001234"));
  }

  // The rejected rows go into a workbook that imports back: row, reason, the columns.
  void rejectedRowsSaved() {
    // Row 2 has too few digits, row 3 is valid and row 4 has an empty number, so two rows are
    // rejected.
    const QString path = file("bad.csv", "姓名,手机\n甲,123\n乙,13800000009\n丙,\n");
    ImportPlan plan;
    plan.path = path;
    plan.numberColumn = 1;
    plan.columns = 2;
    const SheetAnalysis a = WalkSheet(plan, {}, {});
    QCOMPARE(a.rejected.size(), 2);
    const QString saved = dir.filePath("rejected.xlsx");
    QString error;
    // The saved workbook gets the row number and the reason as two columns before the given column
    // names.
    QVERIFY2(SaveRejectedRows(saved, a.rejected, {"姓名", "手机"}, &error), qPrintable(error));
    QList<QStringList> back;
    QVERIFY(ReadSheetRows(saved, 1, 4, [&](int, const QStringList& cells) {
      back << cells;
      return true;
    }));
    // The header row comes first; row numbers are written as text, and the reasons without the row
    // prefix the reason texts carry.
    QCOMPARE(back,
             (QList<QStringList>{
                 {"行号", "原因", "姓名", "手机"}, {"2", "号码位数不对", "甲", "123"}, {"4", "号码为空", "丙", ""}}));
  }

  // An address-book import cancelled half-way, or failing on its file, stores no contact;
  // one that runs to its end stores them in the chosen columns.
  void cancelLeavesNothing() {
    // A temporary installation whose database is opened as at program start.
    TempInstall install;
    DbMaintenance::openAtStartup();
    Database& db = Database::conn1();
    // Columns are memo, number and name; 30000 rows with numbers 13800000000 + i.
    QByteArray bytes = "备注,号码,姓名\n";
    for (int i = 0; i < 30000; ++i)
      bytes += "m" + QByteArray::number(i) + "," + QByteArray::number(13800000000LL + i) + ",n\n";
    const QString path = file("big.csv", bytes);
    ImportPlan plan;
    plan.path = path;
    plan.numberColumn = 1;
    plan.columns = 3;
    const auto count = [&db] {
      return db.exec(QStringLiteral("SELECT count(*) FROM telbook")).rows.value(0).value(0).toInt();
    };
    std::atomic<bool> cancel{false};
    qint64 heard = 0;
    // The progress callback sets the cancel flag once 16000 rows are reported; ContactColumns{2,
    // -1, 0} takes the name from column 2, no other number, and the memo from column 0, as the
    // stored row below shows.
    const SheetAnalysis stopped = ImportContactRows(
        db, plan, ContactColumns{2, -1, 0}, QStringLiteral("demo"), 3, {},
        [&](qint64 rows) {
          heard = rows;
          if (rows >= 16000) cancel = true;
        },
        &cancel);
    QVERIFY(stopped.cancelled);
    QVERIFY(!stopped.ok);
    QVERIFY(heard >= 16000);
    // No rows are stored although more than 16000 were read before the cancel: a cancelled import
    // stores nothing.
    QCOMPARE(count(), 0);

    // The same import without a progress callback or cancel flag runs to its end.
    const SheetAnalysis done = ImportContactRows(db, plan, ContactColumns{2, -1, 0}, QStringLiteral("demo"), 3, {});
    QVERIFY2(done.ok, qPrintable(done.error));
    QCOMPARE(done.accepted, 30000);
    QCOMPARE(count(), 30000);
    const QVariantList first =
        db.exec(QStringLiteral("SELECT mobno, tname, othertel, memo, tid FROM telbook ORDER BY rowid LIMIT 1"))
            .rows.value(0);
    // The first row stored: the number, the name "n", an empty other number, the memo "m0" and the
    // 3 passed to the import.
    QCOMPARE(first, (QVariantList{"13800000000", "n", "", "m0", 3}));

    // The same file again: every row a repeat of the address book, nothing stored twice.
    const SheetAnalysis again = ImportContactRows(db, plan, ContactColumns{2, -1, 0}, QStringLiteral("demo"), 3,
                                                  ContactNumbers(db, QStringLiteral("demo")));
    QCOMPARE(again.duplicates, 30000);
    QCOMPARE(count(), 30000);
    // The connection is closed before install is destroyed at the end of the scope.
    Database::conn1().close();
  }
};

// A core application without GUI; the database work and file reading need no GUI.
QTEST_GUILESS_MAIN(TstSheetImport)
#include "tst_sheet_import.moc"
