// Reading the first worksheet of .xls and .xlsx workbooks for the imports,
// and how damaged or foreign files fail.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "sheets_zip.h"

// Declared before the XML fixtures: moc loses its way in some raw string literals.
class TstSheetsImport : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs each slot ending in _data first to build its table of named rows, then calls the
  // slot of the same name once per row, and each QFETCH reads that row's columns.
  void xlsxLayout();
  void xlsxHandOver_data();
  void xlsxHandOver();
  void xlsxCellText_data();
  void xlsxCellText();
  void otherProgramsWorkbooks_data();
  void otherProgramsWorkbooks();
  void unreadableFiles_data();
  void unreadableFiles();
  void brokenPackages_data();
  void brokenPackages();
  void damagedWorkbooks_data();
  void damagedWorkbooks();
  void readSheetColumn();
  void readSheetColumnErrors_data();
  void readSheetColumnErrors();
  void hostileWorkbooks_data();
  void hostileWorkbooks();
};

namespace {

using Rows = QList<QStringList>;
using Parts = QList<QPair<QString, QByteArray>>;

// Points the package root at the workbook part through an absolute target, so the reader must
// resolve "/xl/workbook.xml" from the package root.
const QByteArray kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/>
</Relationships>)";

// "Data" is listed first but has rId2 and the higher sheetId, so the first sheet can only be found
// by its order inside <sheets>, not by sheetId, relationship number or file name.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="2" r:id="rId2"/><sheet name="Other" sheetId="1" r:id="rId1"/></sheets>
</workbook>)";

// Targets are relative to the xl/ folder, so rId2 resolves to xl/worksheets/sheet2.xml; the shared
// strings and styles parts are also found through these relationships.
const QByteArray kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

// Cells with t="s" pick an entry here by its index, 0 to 2. Entry 1 splits its text over two runs
// and adds a phonetic guide, and the tests expect "张三", so runs are joined and the rPh text is
// dropped. Entry 2 keeps its outer blanks in the XML but the tests expect them trimmed.
const QByteArray kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>手机号码</t></si>
<si><r><t>张</t></r><r><rPr><b/></rPr><t>三</t></r><rPh sb="0" eb="2"><t>ZHANG SAN</t></rPh></si>
<si><t xml:space="preserve">  with blanks  </t></si>
</sst>)";

// Styles: 0 general, 1 built-in date (14), 2 own date-time format, 3 text,
// 4 "0.00", 5 built-in time (21).
const QByteArray kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy/mm/dd\ hh:mm;@"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="49"/><xf numFmtId="2"/><xf numFmtId="21"/></cellXfs>
</styleSheet>)";

// The rows are pasted in unchanged, so the damage tests can put unbalanced or out-of-order markup
// straight into a sheet.
QByteArray sheetXml(const QByteArray& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// A workbook whose first sheet (in the workbook's order) holds `rows`; the
// file sheet1.xml is the second sheet and must not be read.
bool writeWorkbook(const QString& path, const QByteArray& rows) {
  // Returns writeZip's result so that callers can wrap the whole build in QVERIFY. Every part of a
  // readable workbook is included, which leaves the row markup as the only thing that changes
  // between tests.
  return sheets_zip::writeZip(
      path, {{"_rels/.rels", kRootRels},
             {"xl/workbook.xml", kWorkbook},
             {"xl/_rels/workbook.xml.rels", kWorkbookRels},
             {"xl/sharedStrings.xml", kSharedStrings},
             {"xl/styles.xml", kStyles},
             {"xl/worksheets/sheet1.xml",
              sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>wrong sheet</t></is></c></row>)")},
             {"xl/worksheets/sheet2.xml", sheetXml(rows)}});
}

// Collects every row that ReadSheetRows hands to the callback and stores its return value in *ok.
// The error text is optional, so tests that only check success can leave it out.
Rows readAll(const QString& path, int firstRow, int columns, bool* ok, QString* error = nullptr) {
  Rows rows;
  // Starting at firstRow means the first callback must carry exactly that row number.
  int expected = firstRow;
  *ok = ReadSheetRows(
      path, firstRow, columns,
      [&](int number, const QStringList& cells) {
        // A skipped or repeated row number adds a visible marker row, so QCOMPARE fails and shows
        // which number broke the sequence. For example, rows 1 then 3 add "out of order: 3" before
        // row 3's cells.
        if (number != expected) rows.append({QStringLiteral("out of order: %1").arg(number)});
        expected = number + 1;
        rows.append(cells);
        return true;
      },
      error);
  // The collected rows are returned even when the read failed; unreadableFiles relies on this to
  // check that nothing was delivered before the failure.
  return rows;
}

QString fixture(const char* name) {
  // VESKO_TEST_DATA_DIR has to be a string literal defined by the build, because it is joined to
  // "/sheets/" at compile time.
  return QStringLiteral(VESKO_TEST_DATA_DIR "/sheets/") + QLatin1String(name);
}

}  // namespace

// Rows, gaps, cell references, the first sheet, shared and inline strings.
void TstSheetsImport::xlsxLayout() {
  // The directory and the workbook inside it are deleted when dir goes out of scope at the end of
  // the test.
  QTemporaryDir dir;
  const QString path = dir.filePath("layout.xlsx");
  // The third row has no r attribute on the row or its cells, so it must count as row 3 with its
  // cells in columns A and B. Row 7's H7 lies past column D and must be dropped.
  QVERIFY(writeWorkbook(path, R"(
<row r="1"><c r="A1" t="s"><v>0</v></c></row>
<row r="2"><c r="A2"><v>13800138000</v></c><c r="B2" t="s"><v>1</v></c><c r="D2" t="inlineStr"><is><t>行内 文本</t></is></c></row>
<row><c><v>1.3800138E10</v></c><c t="str"><f>A1</f><v>formula</v></c></row>
<row r="6"><c r="C6" s="0"><v>7</v></c></row>
<row r="7" spans="1:8"><c r="A7" t="s"><v>2</v></c><c r="H7" t="inlineStr"><is><t>beyond the columns read</t></is></c></row>
)"));
  bool ok = false;
  QString error;
  // Asking for four columns pads every row to four texts and ignores any cell past D.
  const Rows rows = readAll(path, 1, 4, &ok, &error);
  QVERIFY2(ok, qPrintable(error));
  // Seven rows: rows 4 and 5 are absent from the XML but still arrive as empty rows. The exponent
  // number in row 3 reads like the plain number in row 2, and the formula cell gives its cached
  // value instead of the formula.
  const Rows expected = {{"手机号码", "", "", ""},
                         {"13800138000", "张三", "", "行内 文本"},
                         {"13800138000", "formula", "", ""},
                         {"", "", "", ""},
                         {"", "", "", ""},
                         {"", "", "7", ""},
                         {"with blanks", "", "", ""}};
  QCOMPARE(rows, expected);

  // From row 2, one column: the header is skipped, the gap rows still come.
  const Rows firstColumn = readAll(path, 2, 1, &ok);
  QVERIFY(ok);
  // Six rows, 2 to 7, each cut to column A, with the gap rows 4 and 5 empty.
  QCOMPARE(firstColumn, Rows({{"13800138000"}, {"13800138000"}, {""}, {""}, {""}, {"with blanks"}}));
}

// A sheet the byte-level scanner reads only in part (a comment, CDATA or a prefixed element is
// left to the general XML reader): the general reader carries on from where the scanner
// stopped, each row comes once and in order, with the same texts as a plain sheet.
void TstSheetsImport::xlsxHandOver_data() {
  QTest::addColumn<QByteArray>("rows");
  const QByteArray row1 = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)";
  const QByteArray row2 = R"(<row r="2"><c r="A2"><v>13800138000</v></c><c r="B2" t="s"><v>1</v></c></row>)";
  // Row 5 holds a date-styled serial and a boolean, so the hand-over also has to keep the style
  // lookup and the cell type. Rows 3 and 4 are missing on purpose.
  const QByteArray row5 = R"(<row r="5"><c r="A5" s="1"><v>46372</v></c><c r="B5" t="b"><v>1</v></c></row>)";
  // This is the baseline: the same three rows with nothing that sends the reader off the fast
  // path.
  QTest::newRow("scanner reads it all") << row1 + row2 + row5;
  QTest::newRow("comment before the first row") << "<!-- made by hand -->" + row1 + row2 + row5;
  QTest::newRow("comment after two rows") << row1 + row2 + "<!-- made by hand -->" + row5;
  QTest::newRow("CDATA in the last row")
      << row1 + row2 + R"(<row r="5"><c r="A5" s="1"><v><![CDATA[46372]]></v></c><c r="B5" t="b"><v>1</v></c></row>)";
  QTest::newRow("prefixed cell in the second row")
      << row1 +
             R"(<row r="2"><c r="A2"><v>13800138000</v></c><x:c xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" r="B2" t="s"><x:v>1</x:v></x:c></row>)" +
             row5;
}

void TstSheetsImport::xlsxHandOver() {
  QFETCH(QByteArray, rows);
  QTemporaryDir dir;
  const QString path = dir.filePath("handover.xlsx");
  QVERIFY(writeWorkbook(path, rows));
  bool ok = false;
  QString error;
  // Rows 3 and 4 must come back as empty pairs. If a row were read once by the scanner and again
  // by the general reader, readAll's marker would appear and the comparison would fail.
  QCOMPARE(readAll(path, 1, 2, &ok, &error),
           Rows({{"手机号码", ""}, {"13800138000", "张三"}, {"", ""}, {"", ""}, {"2026-12-16", "TRUE"}}));
  QVERIFY2(ok, qPrintable(error));
  // Starting a second read at row 2 checks that skipping the header works the same way after a
  // hand-over.
  QCOMPARE(readAll(path, 2, 1, &ok, &error), Rows({{"13800138000"}, {""}, {""}, {"2026-12-16"}}));
}

// One cell at A2: how each kind of value reads as text.
void TstSheetsImport::xlsxCellText_data() {
  QTest::addColumn<QByteArray>("cell");
  QTest::addColumn<QString>("expected");
  // Each case writes a single cell into row 2, and xlsxCellText compares the text read from it
  // with the expected one.
  QTest::newRow("phone number stored as number") << QByteArray(R"(<c r="A2"><v>13800138000</v></c>)") << "13800138000";
  QTest::newRow("number in exponent form")
      << QByteArray(R"(<c r="A2" t="n"><v>1.3912345678E10</v></c>)") << "13912345678";
  // Fifteen digits still read exactly, with no rounding and no exponent.
  QTest::newRow("15-digit number") << QByteArray(R"(<c r="A2"><v>123456789012345</v></c>)") << "123456789012345";
  QTest::newRow("negative") << QByteArray(R"(<c r="A2"><v>-42</v></c>)") << "-42";
  QTest::newRow("fraction") << QByteArray(R"(<c r="A2" s="4"><v>0.1</v></c>)") << "0.1";
  // A whole number stored as 25.0 loses its ".0" and reads as "25".
  QTest::newRow("whole number with .0") << QByteArray(R"(<c r="A2"><v>25.0</v></c>)") << "25";
  // s is an index into cellXfs, whose entry 0 is general. The date format 14 in cellStyleXfs must
  // not be applied, so the serial stays a plain number.
  QTest::newRow("number without date format") << QByteArray(R"(<c r="A2" s="0"><v>46372</v></c>)") << "46372";
  QTest::newRow("built-in date") << QByteArray(R"(<c r="A2" s="1"><v>46372</v></c>)") << "2026-12-16";
  // The .5 is half a day, which reads as 12:00:00 after the date part.
  QTest::newRow("own date-time format") << QByteArray(R"(<c r="A2" s="2"><v>46372.5</v></c>)") << "2026-12-16 12:00:00";
  // 0.52089120370370373 × 86400 is about 45005 seconds, which is 12 h 30 min 5 s, so the time-only
  // style prints just the time.
  QTest::newRow("time") << QByteArray(R"(<c r="A2" s="5"><v>0.52089120370370373</v></c>)") << "12:30:05";
  QTest::newRow("early 1900 date") << QByteArray(R"(<c r="A2" s="1"><v>59</v></c>)") << "1900-02-28";
  // The text style (index 3) sits on shared string 2, so the stored text is returned with its
  // blanks trimmed instead of being treated as a number.
  QTest::newRow("text format keeps digits") << QByteArray(R"(<c r="A2" s="3" t="s"><v>2</v></c>)") << "with blanks";
  QTest::newRow("true") << QByteArray(R"(<c r="A2" t="b"><v>1</v></c>)") << "TRUE";
  QTest::newRow("false") << QByteArray(R"(<c r="A2" t="b"><v>0</v></c>)") << "FALSE";
  QTest::newRow("error value") << QByteArray(R"(<c r="A2" t="e"><v>#N/A</v></c>)") << "#N/A";
  QTest::newRow("rich text without phonetic guide") << QByteArray(R"(<c r="A2" t="s"><v>1</v></c>)") << "张三";
  QTest::newRow("inline rich text") << QByteArray(
                                           R"(<c r="A2" t="inlineStr"><is><r><t>a</t></r><r><t> b </t></r></is></c>)")
                                    << "a b";
  QTest::newRow("empty value") << QByteArray(R"(<c r="A2" s="1"/>)") << "";
  // Text that cannot be parsed as a number gives an empty cell, and xlsxCellText checks that the
  // read as a whole still succeeds.
  QTest::newRow("unreadable number") << QByteArray(R"(<c r="A2"><v>abc</v></c>)") << "";
  // Index 99 is past the three shared strings, and the cell reads as empty instead of failing the
  // read.
  QTest::newRow("shared string out of range") << QByteArray(R"(<c r="A2" t="s"><v>99</v></c>)") << "";
  QTest::newRow("trimmed blanks and line breaks")
      << QByteArray("<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">\n 139 \t</t></is></c>") << "139";
}

void TstSheetsImport::xlsxCellText() {
  QFETCH(QByteArray, cell);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  const QString path = dir.filePath("cell.xlsx");
  // Only row 2 exists, and reading from row 2 with one column must produce exactly one row.
  QVERIFY(writeWorkbook(path, "<row r=\"2\">" + cell + "</row>"));
  bool ok = false;
  QString error;
  const Rows rows = readAll(path, 2, 1, &ok, &error);
  QVERIFY2(ok, qPrintable(error));
  QCOMPARE(rows, Rows({{expected}}));
}

// The same workbook saved by another program as .xls and as .xlsx reads to
// the same texts (the first sheet only).
void TstSheetsImport::otherProgramsWorkbooks_data() {
  QTest::addColumn<QString>("path");
  // The fixtures live under the test data folder and are read in place, not copied.
  QTest::newRow("xls") << fixture("contacts.xls");
  QTest::newRow("xlsx") << fixture("contacts.xlsx");
}

void TstSheetsImport::otherProgramsWorkbooks() {
  QFETCH(QString, path);
  bool ok = false;
  QString error;
  const Rows rows = readAll(path, 1, 4, &ok, &error);
  QVERIFY2(ok, qPrintable(error));
  // Leading zeros in "02112345678" survive, decimals and negatives read as written, the empty
  // fourth row still comes, and the date and time cells read in the same forms as in xlsxCellText.
  const Rows expected = {{"手机号码", "姓名", "其它联系方式", "备注"},
                         {"13800138000", "张三", "010-12345678", "老客户 备注"},
                         {"13900139000", "", "3.5", "-42"},
                         {"", "", "", ""},
                         {"02112345678", "李四", "2026-12-16", "12:30:05"},
                         {"123456789012345", "Ann Lee", "0.1", "last"}};
  QCOMPARE(rows, expected);
}

// Files that are not a readable workbook fail with a reason; nothing crashes.
void TstSheetsImport::unreadableFiles_data() {
  QTest::addColumn<QByteArray>("content");  // "<missing>": no file at all
  QTest::addColumn<QString>("name");
  QTest::newRow("missing file") << QByteArray("<missing>") << "none.xls";
  QTest::newRow("empty file") << QByteArray() << "empty.xls";
  QTest::newRow("text file") << QByteArray("13800138000\n13900139000\n") << "numbers.xlsx";
  QTest::newRow("zip signature only") << QByteArray("PK\x03\x04garbage", 11) << "sig.xlsx";
  QTest::newRow("ole signature only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 15) << "sig.xls";
}

void TstSheetsImport::unreadableFiles() {
  QFETCH(QByteArray, content);
  QFETCH(QString, name);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  // The "<missing>" marker means no file is written, so the path does not exist at all.
  if (content != "<missing>") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  // ok starts as true so that the test can see the reader set it to false.
  bool ok = true;
  QString error;
  const Rows rows = readAll(path, 1, 1, &ok, &error);
  QVERIFY(!ok);
  QVERIFY(!error.isEmpty());
  // No row may reach the callback before the failure is reported.
  QVERIFY(rows.isEmpty());
}

// Zip packages that are not workbooks, or whose sheet is damaged.
void TstSheetsImport::brokenPackages_data() {
  QTest::addColumn<Parts>("parts");
  // A valid zip with no workbook relationships or parts in it must still be refused.
  QTest::newRow("zip of a text file") << Parts{{"readme.txt", "hello"}};
  QTest::newRow("sheet part missing") << Parts{
      {"_rels/.rels", kRootRels}, {"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kWorkbookRels}};
  // The workbook part lists no sheets and the package has no relationship parts, so there is no
  // first sheet to find.
  QTest::newRow("workbook without sheets") << Parts{{"xl/workbook.xml", "<workbook><sheets/></workbook>"}};
  QTest::newRow("sheet XML cut short") << Parts{
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
      {"xl/worksheets/sheet2.xml", sheetXml("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>").left(150)}};
  // Row 3 comes before row 2. The read must fail on the descending number instead of sorting the
  // rows.
  QTest::newRow("rows out of order") << Parts{{"_rels/.rels", kRootRels},
                                              {"xl/workbook.xml", kWorkbook},
                                              {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                              {"xl/worksheets/sheet2.xml", sheetXml("<row r=\"3\"/><row r=\"2\"/>")}};
}

void TstSheetsImport::brokenPackages() {
  QFETCH(Parts, parts);
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.xlsx");
  QVERIFY(sheets_zip::writeZip(path, parts));
  bool ok = true;
  QString error;
  // Only the result is checked here, because some rows may already have been delivered before the
  // damage was found.
  readAll(path, 1, 1, &ok, &error);
  QVERIFY(!ok);
  QVERIFY(!error.isEmpty());
}

// Both formats are damaged in the same ways by damagedWorkbooks.
void TstSheetsImport::damagedWorkbooks_data() {
  QTest::addColumn<QString>("source");
  QTest::newRow("xls") << fixture("contacts.xls");
  QTest::newRow("xlsx") << fixture("contacts.xlsx");
}

// A workbook cut at any length, or with bytes overwritten, either fails with
// a reason or (damage the format cannot see) reads; it never crashes or hangs,
// and a cut workbook never reads to other texts than the whole one.
void TstSheetsImport::damagedWorkbooks() {
  QFETCH(QString, source);
  QFile in(source);
  QVERIFY(in.open(QIODevice::ReadOnly));
  const QByteArray whole = in.readAll();
  bool ok = false;
  // A clean read of the undamaged fixture is the reference that every cut file is compared with.
  const Rows intact = readAll(source, 1, 4, &ok);
  QVERIFY(ok);
  QTemporaryDir dir;
  // The damaged copies keep the fixture's file name and extension, so only their contents differ
  // from the source.
  const QString path = dir.filePath(QFileInfo(source).fileName());
  // Each write truncates the file first and reports a short write as failure, so no bytes from an
  // earlier trial are left behind.
  auto write = [&](const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
  };
  int failures = 0;
  // Cut lengths go 8, 105, 202 and so on in steps of 97 up to the whole size; the whole file is
  // never one of them.
  for (qsizetype cut = 8; cut < whole.size(); cut += 97) {
    QVERIFY(write(whole.left(cut)));
    QString error;
    const Rows rows = readAll(path, 1, 4, &ok, &error);
    if (ok) {
      // A cut file that still reads must give exactly the reference rows, with none missing and no
      // altered texts.
      QCOMPARE(rows, intact);
    } else {
      ++failures;
      QVERIFY(!error.isEmpty());
    }
  }
  // At least one cut must be refused, so a reader that accepts any truncation fails this test.
  QVERIFY(failures > 0);
  // Blocks of 64 bytes are overwritten at 512, 723, 934 and so on in steps of 211, while the whole
  // block still fits inside the file.
  for (qsizetype at = 512; at + 64 < whole.size(); at += 211) {
    QByteArray bytes = whole;
    // Each of the 64 bytes gets a different value because the pattern changes with i.
    for (int i = 0; i < 64; ++i) bytes[at + i] = char(0xA5 ^ i);
    QVERIFY(write(bytes));
    QString error;
    readAll(path, 1, 4, &ok, &error);
    // Rows are not compared here, because overwritten bytes can change texts without making the
    // file invalid.
    if (!ok) QVERIFY(!error.isEmpty());
  }
}

// The import procedure: header skipped, the caller's stop rule and row
// action, the finishing step, and the messages.
void TstSheetsImport::readSheetColumn() {
  QTemporaryDir dir;
  const QString path = dir.filePath("numbers.xlsx");
  QVERIFY(writeWorkbook(path, R"(
<row r="1"><c r="A1" t="inlineStr"><is><t>手机号码</t></is></c></row>
<row r="2"><c r="A2"><v>13800138000</v></c><c r="B2" t="inlineStr"><is><t>张三</t></is></c></row>
<row r="3"><c r="A3"><v>123456789</v></c></row>
<row r="5"><c r="A5"><v>13900139000</v></c></row>
)"));
  // Number mode: every row to the end of the used range, gaps included.
  QStringList taken;
  // The blanks around the path are expected to be trimmed. The filter keeps only texts longer than
  // nine characters, which drops "123456789" and the empty gap row 4.
  SheetImportResult r = ReadSheetColumn(" " + path + " ", 1, [&](const QStringList& cells) {
    if (cells.at(0).size() > 9) taken << cells.at(0);
    return SheetRowStep::Next;
  });
  QVERIFY2(r.ok, qPrintable(r.detail));
  // Both the message and the caption of a successful import are fixed texts.
  QCOMPARE(r.message, SheetMessages::kImportDone);
  QCOMPARE(r.caption, QStringLiteral("导入提示"));
  QCOMPARE(taken, QStringList({"13800138000", "13900139000"}));

  // Contact mode: stops at the first empty number; the finishing step runs.
  QList<QStringList> contacts;
  bool finished = false;
  // Contact mode reads four columns, so each delivered row is padded to four texts.
  r = ReadSheetColumn(
      path, 4,
      [&](const QStringList& cells) {
        // Row 4 is a gap, so its empty number stops the import before row 5 is reached, and the
        // import still counts as a success.
        if (cells.at(0).isEmpty()) return SheetRowStep::Stop;
        contacts << cells;
        return SheetRowStep::Next;
      },
      [&] { return finished = true; });
  QVERIFY(r.ok);
  QVERIFY(finished);
  QCOMPARE(contacts, QList<QStringList>({{"13800138000", "张三", "", ""}, {"123456789", "", "", ""}}));

  // A row that cannot be stored ends the import; what came before stays.
  taken.clear();
  r = ReadSheetColumn(path, 1, [&](const QStringList& cells) {
    // Row 3 fails, so only row 2 has been taken; the header in row 1 never reaches the row action.
    if (cells.at(0) == "123456789") return SheetRowStep::Fail;
    taken << cells.at(0);
    return SheetRowStep::Next;
  });
  QVERIFY(!r.ok);
  QCOMPARE(r.message, QStringLiteral("导入数据出错！请检查文件的格式是否正确！"));
  QCOMPARE(r.caption, QStringLiteral("提示信息"));
  QCOMPARE(taken, QStringList({"13800138000"}));

  // A failing finishing step fails the import.
  r = ReadSheetColumn(
      path, 1, [](const QStringList&) { return SheetRowStep::Next; }, [] { return false; });
  QVERIFY(!r.ok);
  QCOMPARE(r.message, SheetMessages::kFailed);
}

void TstSheetsImport::readSheetColumnErrors_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("caption");
  // An empty path gets the warning caption, unlike paths that fail when they are read.
  QTest::newRow("empty path") << ""
                              << "请正确选择相关路径！"
                              << "警告";
  // A path made only of spaces and a tab counts as empty once it is trimmed.
  QTest::newRow("blank path") << "  \t"
                              << "请正确选择相关路径！"
                              << "警告";
  QTest::newRow("missing file") << "/nonexistent/dir/a.xls"
                                << "导入数据出错！请检查文件的格式是否正确！"
                                << "提示信息";
  // A directory that exists fails like a missing file, with the read-error message and caption.
  QTest::newRow("a directory") << QDir::tempPath() << "导入数据出错！请检查文件的格式是否正确！"
                               << "提示信息";
}

void TstSheetsImport::readSheetColumnErrors() {
  QFETCH(QString, path);
  QFETCH(QString, message);
  QFETCH(QString, caption);
  // One flag is shared by the row action and the finishing step, so the final check covers both.
  bool called = false;
  const SheetImportResult r = ReadSheetColumn(
      path, 1,
      [&](const QStringList&) {
        called = true;
        return SheetRowStep::Next;
      },
      [&] { return called = true; });
  QVERIFY(!r.ok);
  QCOMPARE(r.message, message);
  QCOMPARE(r.caption, caption);
  // On any of these errors neither callback runs, including the finishing step.
  QVERIFY(!called);
}

// Workbooks built to crash or exhaust the reader: small on disk, each past one
// bound of the reader; refused as too large or damaged, by name.
void TstSheetsImport::hostileWorkbooks_data() {
  QTest::addColumn<QByteArray>("sharedStrings");
  QTest::addColumn<QByteArray>("rows");
  QTest::addColumn<int>("fillerMiB");  // inflated in place of the sheet's "@"
  // Each shared-strings case adds its own entries and the closing tag to this opening tag.
  const QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  const QByteArray firstShared = R"(<row r="2"><c r="A2" t="s"><v>0</v></c></row>)";
  // The 50000 nested rich-text runs are meant to exhaust a reader that follows nesting without a
  // limit.
  QTest::newRow("rich runs nested 50000 deep") << sst + "<si>" + QByteArray("<r>").repeated(50000) + "<t>x</t>" +
                                                      QByteArray("</r>").repeated(50000) + "</si></sst>"
                                               << firstShared << 0;
  // A single inline text of 40000 digits, with the default shared strings part.
  QTest::newRow("one cell longer than a sheet's cell")
      << QByteArray()
      << "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + QByteArray(40000, '7') + "</t></is></c></row>" << 0;
  // 1100 entries of 32000 characters each add up to 35,200,000 bytes of shared text.
  QTest::newRow("shared strings inflating past their bound")
      << sst + ("<si><t>" + QByteArray(32000, 'z') + "</t></si>").repeated(1100) + "</sst>" << firstShared << 0;
  // The sheet holds one cell whose "@" is replaced by 64 MiB of filler when the zip is written.
  QTest::newRow("one cell inflating to 64 MiB")
      << QByteArray() << QByteArray(R"(<row r="2"><c r="A2"><v>@</v></c></row>)") << 64;
}

void TstSheetsImport::hostileWorkbooks() {
  QFETCH(QByteArray, sharedStrings);
  QFETCH(QByteArray, rows);
  QFETCH(int, fillerMiB);
  QTemporaryDir dir;
  const QString path = dir.filePath("hostile.xlsx");
  const Parts parts{{"_rels/.rels", kRootRels},
                    {"xl/workbook.xml", kWorkbook},
                    {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                    {"xl/sharedStrings.xml", sharedStrings.isEmpty() ? kSharedStrings : sharedStrings},
                    {"xl/styles.xml", kStyles},
                    {"xl/worksheets/sheet2.xml", sheetXml(rows)}};
  // writeZip gets the filler size as well, which is 0 for the cases that need no filler.
  QVERIFY(sheets_zip::writeZip(path, parts, fillerMiB));
  // Shift binds tighter than <, so the bound is 2 << 20 = 2097152 bytes; the file on disk has to
  // be small even though it expands to far more.
  QVERIFY(QFileInfo(path).size() < 2 << 20);
  const SheetImportResult r = ReadSheetColumn(path, 1, [](const QStringList&) { return SheetRowStep::Next; });
  QVERIFY(!r.ok);
  // The refusal names only the file name, not the full temporary path, and r.detail is printed if
  // the message differs.
  QVERIFY2(r.message == QStringLiteral("文件过大或已损坏：hostile.xlsx"), qPrintable(r.detail));
}

// Builds a main that runs the test class without creating a GUI application.
QTEST_GUILESS_MAIN(TstSheetsImport)
#include "tst_sheets_import.moc"
