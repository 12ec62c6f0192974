// The byte-level reading of a worksheet's rows and of the shared strings:
// the same rows, texts and errors as the general XML reader, which takes over
// wherever the byte-level reader meets a form it does not read (a comment
// right after the opening tag sends a whole part there). A part read piece by
// piece gives what the whole part gives, wherever a piece ends.
#include <QTemporaryDir>
#include <QTest>

#include "data/SheetReader.h"
#include "data/SheetXmlScanner.h"
#include "sheets_zip.h"

// Test class whose data-driven slots each feed rows or shared strings to both readers, or straight
// to SheetXmlScanner, and check that they agree.
class TstSheetScanner : public QObject {
  Q_OBJECT

 private slots:
  void sameAsGeneralReader_data();
  void sameAsGeneralReader();
  void takesOverMidSheet_data();
  void takesOverMidSheet();
  void leavesUnusualPrologues_data();
  void leavesUnusualPrologues();
  void resumesWherePiecesEnd_data();
  void resumesWherePiecesEnd();
  void wrongChecksum_data();
  void wrongChecksum();
  void previewReadsSharedStringsAsUsed_data();
  void previewReadsSharedStringsAsUsed();
};

namespace {

// Package relationships that point the reader at xl/workbook.xml, the first step of the chain that
// leads to the worksheet and the shared strings.
const QByteArray kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// A workbook with a single sheet whose relationship id rId1 resolves, through kWorkbookRels, to
// worksheets/sheet1.xml.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)";

// rId1 is the worksheet named in kWorkbook; rId2 adds the shared string table, so t="s" cells have
// entries to look up.
const QByteArray kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)";

// Ends just after the opening of sheetData, so the test rows follow it directly. It declares the
// x14ac prefix, which lets the x14ac:dyDescent attribute in the inline strings case stand while
// the undeclared q: prefix does not.
const QByteArray kSheetHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><dimension ref="A1:C9"/><sheetData>)";
// Ends just after the sst opening tag, so the entries follow it directly and readBook closes the
// table.
const QByteArray kSstHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="9">)";
// Placed right after a part's opening, it sends that whole part to the general reader; the
// comparisons depend on that.
const QByteArray kComment = "<!-- read by the general reader -->";

// The outcome of one reading. Row numbers and cells are collected in parallel, so numbers[i]
// belongs to rows[i]; tooLarge is the flag the reader sets itself.
struct Read {
  QList<int> numbers;
  QList<QStringList> rows;
  bool ok = false;
  QString error;
  bool tooLarge = false;
};

// Changes the checksum the zip gives for `part` (in its local header and in the
// central directory alike), as a part whose bytes were damaged on the way would have it.
bool damageChecksum(const QString& path, const QByteArray& part) {
  // The whole archive is read into memory, patched there, then written back over the same file
  // from offset 0; the length is unchanged, so no truncation is needed.
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  QByteArray zip = f.readAll();
  // Zip header fields are little-endian, so the low byte comes first.
  const auto le16 = [&](qsizetype i) { return int(uchar(zip[i])) | int(uchar(zip[i + 1])) << 8; };
  // Counts the records that name `part`, so the caller can tell whether the damage landed.
  int changed = 0;
  // Signature, where the checksum is, where the name's length is, where the name is.
  const struct {
    const char* signature;
    // Offsets within a local file header and within a central directory entry, as laid out by the
    // zip format.
    int crc, nameLength, name;
  } records[] = {{"PK\x03\x04", 14, 26, 30}, {"PK\x01\x02", 16, 28, 46}};
  // Every occurrence of each signature is tried. The name-length check keeps the reads in bounds,
  // and the name comparison rejects signature bytes that turn up inside compressed data.
  for (const auto& rec : records)
    for (qsizetype at = 0; (at = zip.indexOf(rec.signature, at)) >= 0 && at + rec.name <= zip.size(); at += 4)
      if (zip.mid(at + rec.name, le16(at + rec.nameLength)) == part) {
        // XOR with a nonzero byte always changes the low byte of the stored CRC-32, so the
        // checksum no longer matches the inflated bytes.
        zip[at + rec.crc] = char(zip[at + rec.crc] ^ 0x5A);
        ++changed;
      }
  // Success needs exactly two matches, the local header and the central entry. Any other count,
  // for example a name that is absent, returns false, and readBook reports no part.
  return changed == 2 && f.seek(0) && f.write(zip) == zip.size();
}

// Builds a five-part .xlsx at `path`, optionally damages one part's checksum, and reads sheet rows
// back. With `general` the comment goes into both parts, so neither is read byte by byte.
Read readBook(const QString& path, const QByteArray& rows, const QByteArray& shared, bool general,
              const QByteArray& head = kSheetHead, const QByteArray& damaged = {}, int rowsWanted = 0) {
  // The comment follows the head directly, which is the position that hands the whole part over.
  const QByteArray sheet = head + (general ? kComment : "") + rows + "</sheetData></worksheet>";
  const QByteArray sst = kSstHead + (general ? kComment : "") + shared + "</sst>\n";
  Read r;
  if (!sheets_zip::writeZip(path, {{"_rels/.rels", kRootRels},
                                   {"xl/workbook.xml", kWorkbook},
                                   {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                   {"xl/sharedStrings.xml", sst},
                                   {"xl/worksheets/sheet1.xml", sheet}})) {
    r.error = QStringLiteral("cannot write %1").arg(path);
    return r;
  }
  if (!damaged.isEmpty() && !damageChecksum(path, damaged)) {
    r.error = QStringLiteral("no part %1 in %2").arg(QString::fromUtf8(damaged), path);
    return r;
  }
  // The callback returns false to stop reading once rowsWanted rows are held. For example, with 20
  // the 20th row gives size 20, not below 20, and stops. With 0 it always goes on.
  r.ok = ReadSheetRows(
      path, 1, 4,
      [&](int number, const QStringList& cells) {
        r.numbers.append(number);
        r.rows.append(cells);
        return rowsWanted == 0 || r.rows.size() < rowsWanted;
      },
      &r.error, &r.tooLarge, nullptr, rowsWanted);
  return r;
}

// Whether the byte-level reader reads both parts to their end by itself.
bool scannerReadsAll(const QByteArray& rows, const QByteArray& shared) {
  QList<QByteArray> prefixes;
  const QByteArray sheet = kSheetHead + rows + "</sheetData></worksheet>";
  // 2 is the depth of sheetData inside worksheet. A negative result means the scanner declines the
  // prologue.
  const qsizetype at = SheetXmlScanner::start(sheet, "sheetData", 2, &prefixes);
  if (at < 0) return false;
  SheetXmlScanner rowScan(sheet, at, 2, prefixes, 64, 32767);
  SheetXmlRow row;
  SheetXmlScanner::Step step;
  // Drains rows until the scanner stops giving items; only the way it stops matters here.
  while ((step = rowScan.nextRow(&row)) == SheetXmlScanner::Step::Item) {
  }
  if (step != SheetXmlScanner::Step::End) return false;
  const QByteArray sst = kSstHead + shared + "</sst>\n";
  // sst is the root element, hence depth 1.
  const qsizetype sstAt = SheetXmlScanner::start(sst, "sst", 1, &prefixes);
  if (sstAt < 0) return false;
  SheetXmlScanner sstScan(sst, sstAt, 1, prefixes, 64, 32767);
  QString text;
  while ((step = sstScan.nextSharedString(&text)) == SheetXmlScanner::Step::Item) {
  }
  return step == SheetXmlScanner::Step::End;
}

// The byte-level build has no comment, so the scanner starts. The general build has one, so the
// general reader reads everything. Error text, success, row numbers and cells must all be equal.
void compare(const QByteArray& rows, const QByteArray& shared, const QByteArray& head = kSheetHead) {
  QTemporaryDir dir;
  const Read fast = readBook(dir.filePath("fast.xlsx"), rows, shared, false, head);
  const Read general = readBook(dir.filePath("general.xlsx"), rows, shared, true, head);
  QCOMPARE(fast.error, general.error);
  QCOMPARE(fast.ok, general.ok);
  QCOMPARE(fast.numbers, general.numbers);
  QCOMPARE(fast.rows, general.rows);
}

// Eight entries, indexes 0 to 7: plain, rich runs with phonetic text, entities and character
// references, preserved spaces and a line break, an empty si, an empty t, _x escapes, and CJK
// text.
const QByteArray kShared =
    R"(<si><t>plain</t></si><si><r><rPr><b/><sz val="11"/></rPr><t>ri</t></r><r><t xml:space="preserve"> ch </t></r><rPh sb="0" eb="1"><t>PH</t></rPh></si>)"
    R"(<si><t>&amp;&lt;&gt;&quot;&apos;&#65;&#x4E2D;&#x1F600;</t></si><si><t xml:space="preserve">  two
lines&#13;  </t></si><si/><si><t/></si><si><t>_x0041_ and _x005F_x0041_</t></si><si><t>中文</t></si>)";

}  // namespace

void TstSheetScanner::sameAsGeneralReader_data() {
  QTest::addColumn<QByteArray>("rows");
  QTest::addColumn<QByteArray>("shared");
  QTest::addColumn<bool>("scanned");  // the byte-level reader reads it to its end
  // Eight t="s" cells use each of kShared's eight entries once. C1's index " 2 " carries
  // surrounding spaces.
  const QByteArray sharedRow = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                               R"(<c r="C1" t="s"><v> 2 </v></c><c r="D1" t="s"><v>3</v></c></row>)"
                               R"(<row r="2"><c r="A2" t="s"><v>4</v></c><c r="B2" t="s"><v>5</v></c>)"
                               R"(<c r="C2" t="s"><v>6</v></c><c r="D2" t="s"><v>7</v></c></row>)";
  QTest::newRow("shared strings, rich runs, entities, escapes") << sharedRow << kShared << true;
  QTest::newRow("inline strings")
      << QByteArray(
             R"(<row r="1" spans="1:3" x14ac:dyDescent="0.25"><c r="A1" t="inlineStr"><is><t>a&amp;b</t></is></c>)"
             R"(<c r="B1" t="inlineStr"><is><r><t>x</t></r><r><t xml:space="preserve"> y</t></r></is></c>)"
             R"(<c r="C1" t="inlineStr"><is/></c><c r="D1" t="inlineStr"><is><t>&#x41;&#66;</t></is></c></row>)")
      << kShared << true;
  QTest::newRow("numbers, formulas, booleans, errors, dates")
      << QByteArray(
             R"(<row r="1"><c r="A1"><v>13800000001</v></c><c r="B1"><f>A1*2</f><v>1.5</v></c>)"
             R"(<c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><v>#DIV/0!</v></c></row>)"
             R"(<row r="2"><c r="A2" t="str"><f t="shared" ref="A2:A3" si="0"/><v>t</v></c>)"
             R"(<c r="B2" t="d"><v>2024-05-06T00:00:00</v></c><c r="C2" s="1"><v>45000</v></c><c r="D2"><v>x</v></c></row>)")
      << kShared << true;
  // Cells without r, a lowercase or unreadable reference, a row without r, a self-closed row, and
  // single quotes with spaces inside tags are all still forms the scanner reads to the end.
  QTest::newRow("empty cells, gaps, missing references")
      << QByteArray(R"(<row r="2"><c r="B2"/><c r="C2"><v/></c></row><row r="5"><c><v>1</v></c><c><v>2</v></c>)"
                    R"(<c r="D5"><v>4</v></c></row><row><c r="c6"><v>6</v></c><c r="?"><v>7</v></c></row><row r="8"/>)"
                    "\n<row r='9' >\n\t<c r = 'A9' ><v >9</v ></c ></row >")
      << kShared << true;
  // An index past the eight entries, a non-numeric index and a cell with no value stay with the
  // scanner, since scanned is true.
  QTest::newRow("shared index out of range or bad")
      << QByteArray(R"(<row r="1"><c t="s"><v>99</v></c><c t="s"><v>x</v></c><c t="s"/></row>)") << kShared << true;
  QTest::newRow("row numbers going back")
      << QByteArray(R"(<row r="3"><c><v>3</v></c></row><row r="2"><c><v>2</v></c></row>)") << kShared << true;
  QTest::newRow("row number not a number")
      << QByteArray(R"(<row r="1"><c><v>1</v></c></row><row r="x"><c><v>2</v></c></row>)") << kShared << true;
  // From here on, scanned is false: each row holds a form the scanner does not read, so the
  // general reader takes over. The result must still match a reading done wholly by the general
  // reader.
  QTest::newRow("undeclared entity") << QByteArray(R"(<row r="1"><c t="str"><v>&nbsp;</v></c></row>)") << kShared
                                     << false;
  QTest::newRow("forbidden character reference")
      << QByteArray(R"(<row r="1"><c><v>1</v></c></row><row r="2"><c t="str"><v>&#1;</v></c></row>)") << kShared
      << false;
  QTest::newRow("mismatched end tag") << QByteArray(
                                             R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></rows>)")
                                      << kShared << false;
  QTest::newRow("element inside a value") << QByteArray(R"(<row r="1"><c><v>1<b/></v></c></row>)") << kShared << false;
  QTest::newRow("duplicate attribute") << QByteArray(R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)") << kShared
                                       << false;
  QTest::newRow("undeclared attribute prefix")
      << QByteArray(R"(<row r="1" q:x="1"><c><v>1</v></c></row>)") << kShared << false;
  QTest::newRow("CDATA") << QByteArray(R"(<row r="1"><c t="str"><v><![CDATA[<x>]]></v></c></row>)") << kShared << false;
  QTest::newRow("']]>' in text") << QByteArray(R"(<row r="1"><c t="str"><v>a]]>b</v></c></row>)") << kShared << false;
  QTest::newRow("prefixed element") << QByteArray(R"(<row r="1"><x14ac:c><v>1</v></x14ac:c></row>)") << kShared
                                    << false;
  QTest::newRow("control character") << QByteArray("<row r=\"1\"><c t=\"str\"><v>a\x01</v></c></row>") << kShared
                                     << false;
  QTest::newRow("broken UTF-8") << QByteArray("<row r=\"1\"><c t=\"str\"><v>a\xC3\x28</v></c></row>") << kShared
                                << false;
  // Two runs of 20000 characters make a 40000-character entry, past a cell's length, which the
  // scanner hands over.
  QTest::newRow("shared string past a cell's length")
      << sharedRow
      << QByteArray("<si><r><t>" + QByteArray(20000, 'a') + "</t></r><r><t>" + QByteArray(20000, 'b') + "</t></r></si>")
      << false;
  // Sheets far longer than one inflated piece: rows, characters and a cell cut where
  // pieces end.
  QByteArray manyRows;
  // 6000 rows of multi-byte text and long numbers. Every 7th row adds a shared cell with index r %
  // 8; for example, row 14 uses entry 6, which stays within kShared's eight entries.
  for (int r = 1; r <= 6000; ++r)
    manyRows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                "\" t=\"inlineStr\"><is><t>客户" + QByteArray::number(r) + " &amp; 中文</t></is></c><c r=\"B" +
                QByteArray::number(r) + "\"><v>" + QByteArray::number(13800000000LL + r) + "</v></c>" +
                (r % 7 ? "" : "<c t=\"s\"><v>" + QByteArray::number(r % 8) + "</v></c>") + "</row>";
  QTest::newRow("rows over many pieces") << manyRows << kShared << true;
  // 30000 copies of U+4E2D take 3 bytes each in UTF-8, 90000 bytes in one cell, so the cell spans
  // a piece boundary.
  const QByteArray longCell = "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + QString(30000, QChar(0x4E2D)).toUtf8() +
                              "</t></is></c><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>";
  QTest::newRow("one cell longer than a piece") << longCell << kShared << true;
  // The control character comes after all 6000 good rows, so the hand-over happens deep into the
  // part.
  QTest::newRow("control character far into the sheet")
      << manyRows + "<row r=\"6001\"><c t=\"str\"><v>a\x01</v></c></row>" << kShared << false;
  QTest::newRow("broken shared strings") << sharedRow << QByteArray("<si><t>a</si>") << false;
  // readBook appends its own "</sst>\n", so an si follows the closed root.
  QTest::newRow("text after the table") << sharedRow << kShared + "</sst><si/>" << false;
}

void TstSheetScanner::sameAsGeneralReader() {
  QFETCH(QByteArray, rows);
  QFETCH(QByteArray, shared);
  QFETCH(bool, scanned);
  // First, the scanner alone must finish, or give up, exactly as the column says; then both full
  // readings must agree.
  QCOMPARE(scannerReadsAll(rows, shared), scanned);
  compare(rows, shared);
}

// Rows handed over before the byte-level reader stops are not handed over
// again by the general reader, nor are the ones it skips.
void TstSheetScanner::takesOverMidSheet_data() {
  QTest::addColumn<QByteArray>("rows");
  // Rows 1 and 3, with a gap, are read by the scanner before each case's hand-over point. Neither
  // may be repeated, and row 2 must not appear.
  const QByteArray first = R"(<row r="1"><c><v>1</v></c></row><row r="3"><c t="inlineStr"><is><t>3</t></is></c></row>)";
  QTest::newRow("comment between rows") << first + kComment + R"(<row r="6"><c><v>6</v></c></row>)";
  QTest::newRow("comment inside a row") << first + R"(<row r="5"><c><v>5</v></c>)" + kComment +
                                               R"(<c><v>5b</v></c></row><row><c><v>6</v></c></row>)";
  // Row 7 leaves a c element unclosed, so the hand-over ends in an error after earlier rows were
  // already handed over.
  QTest::newRow("error after a gap") << first + R"(<row r="7"><c><v>7</v></c><c></row>)";
}

void TstSheetScanner::takesOverMidSheet() {
  QFETCH(QByteArray, rows);
  compare(rows, kShared);
}

// Where the part's beginning is not the plain form, the byte-level reader
// does not start at all.
void TstSheetScanner::leavesUnusualPrologues_data() {
  // head replaces kSheetHead whole, so the xml declaration, the dimension and the x14ac prefix are
  // absent unless a case supplies them.
  QTest::addColumn<QByteArray>("head");
  QTest::addColumn<QByteArray>("rows");
  const QByteArray ns = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  QTest::newRow("another encoding") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + ns + "<sheetData>"
                                    << QByteArray("<row r=\"1\"><c t=\"str\"><v>caf\xE9</v></c></row>");
  QTest::newRow("document type with an entity") << "<!DOCTYPE worksheet [<!ENTITY who \"me\">]>" + ns + "<sheetData>"
                                                << QByteArray(R"(<row r="1"><c t="str"><v>&who;</v></c></row>)");
  QTest::newRow("table name inside a comment first")
      << ns + "<!-- <sheetData> --><sheetData>" << QByteArray(R"(<row r="1"><c><v>1</v></c></row>)");
  QTest::newRow("table one level too deep")
      << ns + "<x><sheetData>" << QByteArray(R"(<row r="1"><c><v>1</v></c></row></sheetData></x><sheetData>)");
  QTest::newRow("unclosed element before the table")
      << ns + "<dimension ref=\"A1\"><sheetData>" << QByteArray(R"(<row r="1"><c><v>1</v></c></row>)");
}

void TstSheetScanner::leavesUnusualPrologues() {
  QFETCH(QByteArray, head);
  QFETCH(QByteArray, rows);
  QList<QByteArray> prefixes;
  // start must refuse each prologue outright. The comparison then checks that the general reader
  // gives the same result with and without the comment.
  QCOMPARE(SheetXmlScanner::start(head + rows, "sheetData", 2, &prefixes), -1);
  compare(rows, kShared, head);
}

// The scanner fed the way the workbook reader feeds it: a first piece of the part
// ending at `cut`, then, once a row or string item stops at the end of the buffer,
// the part from that item's start to its end. Whatever the cut, the items are those
// of the whole part read at once, and so is how the reading ends.
void TstSheetScanner::resumesWherePiecesEnd_data() {
  QTest::addColumn<QByteArray>("doc");
  QTest::addColumn<QByteArray>("element");
  QTest::addColumn<int>("depth");
  const QByteArray rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>中文 &amp; &#x1F600;</t></is></c><c r=\"B1\"><v>1</v>"
      "</c></row><row r=\"2\"/><row r=\"3\"><c t=\"s\"><v>1</v></c><c r=\"C3\" t=\"str\"><v>\xC3\xA9t\xC3\xA9"
      "</v></c></row>";
  QTest::newRow("rows") << kSheetHead + rows + "</sheetData></worksheet>" << QByteArray("sheetData") << 2;
  QTest::newRow("shared strings") << kSstHead + kShared + "</sst>\n" << QByteArray("sst") << 1;
  QTest::newRow("shared strings, then more after the table")
      << kSstHead + kShared + "</sst>  <si/>" << QByteArray("sst") << 1;
}

void TstSheetScanner::resumesWherePiecesEnd() {
  QFETCH(QByteArray, doc);
  QFETCH(QByteArray, element);
  QFETCH(int, depth);
  // Rows are read from a sheet and strings from an sst, chosen by the element name in the data.
  const bool sheet = element == "sheetData";
  // Each item as text; the last entry tells how the reading ended.
  const auto scanAll = [&](SheetXmlScanner& scan, const std::function<bool(qint64 itemStart)>& refill) {
    QStringList items;
    for (;;) {
      // Taken before each call, so a refill can restart from the first byte of the item that
      // stopped.
      const qint64 itemStart = scan.position();
      SheetXmlRow row;
      QString text;
      auto next = [&] { return sheet ? scan.nextRow(&row) : scan.nextSharedString(&text); };
      SheetXmlScanner::Step step = next();
      // Only Unsupported triggers a refill. If the refill declines, or the retry is still
      // Unsupported, that becomes the final entry.
      if (step == SheetXmlScanner::Step::Unsupported && refill(itemStart)) step = next();
      if (step != SheetXmlScanner::Step::Item) {
        items << (step == SheetXmlScanner::Step::End ? QStringLiteral("end") : QStringLiteral("unsupported"));
        return items;
      }
      // Each row becomes its number followed by "|ref,value,inlineText" for each cell, so any
      // field that differs fails the comparison.
      if (sheet) {
        text = QString::fromUtf8(row.number);
        for (const SheetXmlCell& c : row.cells)
          text += u'|' + QString::fromUtf8(c.ref) + u',' + c.value + u',' + c.inlineText;
      }
      items << text;
    }
  };
  QList<QByteArray> prefixes;
  const qsizetype at = SheetXmlScanner::start(doc, element, depth, &prefixes);
  // The element must be found for the comparison to mean anything.
  QVERIFY(at > 0);
  SheetXmlScanner whole(doc, at, depth, prefixes, 64, 32767);
  // The reference reading gets the whole part at once and never refills.
  const QStringList expected = scanAll(whole, [](qint64) { return false; });
  // At least two items plus the final end or unsupported entry.
  QVERIFY(expected.size() > 2);
  // Every cut from the table's start to the part's last byte, including cuts inside tags, entities
  // and multi-byte characters.
  for (qsizetype cut = at; cut < doc.size(); ++cut) {
    const QByteArray first = doc.left(cut);
    QByteArray rest;
    bool refilled = false;
    SheetXmlScanner scan(first, at, depth, prefixes, 64, 32767);
    // The first piece starts at part offset 0 and reading begins at `at`; it is flagged false,
    // unlike the refill, which is flagged true.
    scan.resume(first, 0, at, false);
    const QStringList got = scanAll(scan, [&](qint64 itemStart) {
      // One refill per cut is enough, because `rest` runs to the end of the part.
      if (refilled) return false;
      refilled = true;
      rest = doc.mid(itemStart);  // the bytes before the item are dropped
      // rest's first byte is at itemStart in the part, so that offset is passed as both the
      // buffer's start and the reading position.
      scan.resume(rest, itemStart, itemStart, true);
      return true;
    });
    QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(u'/'))));
  }
}

// A part whose checksum does not match fails the reading, by whichever reader, once
// that part was read to its end; small parts come in one piece, large ones in many.
void TstSheetScanner::wrongChecksum_data() {
  QTest::addColumn<QByteArray>("rows");
  QTest::addColumn<QByteArray>("shared");
  QTest::addColumn<QByteArray>("part");
  QByteArray manyRows, manyShared;
  // Row r uses entry r - 1, so entries 0 to 2999 are all used and the whole table must be read
  // before the rows are done.
  for (int r = 1; r <= 3000; ++r) {
    manyRows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>" + QByteArray::number(r - 1) +
                "</v></c><c><v>" + QByteArray::number(r) + "</v></c></row>";
    manyShared += "<si><t>名字" + QByteArray::number(r) + "</t></si>";
  }
  const QByteArray fewRows = R"(<row r="1"><c t="s"><v>0</v></c></row>)";
  // In the small cases only the damaged part's name differs; the rows stay the same.
  QTest::newRow("small sheet") << fewRows << kShared << QByteArray("xl/worksheets/sheet1.xml");
  QTest::newRow("small shared strings") << fewRows << kShared << QByteArray("xl/sharedStrings.xml");
  QTest::newRow("large shared strings") << manyRows << manyShared << QByteArray("xl/sharedStrings.xml");
}

void TstSheetScanner::wrongChecksum() {
  QFETCH(QByteArray, rows);
  QFETCH(QByteArray, shared);
  QFETCH(QByteArray, part);
  QTemporaryDir dir;
  const Read fast = readBook(dir.filePath("fast.xlsx"), rows, shared, false, kSheetHead, part);
  const Read general = readBook(dir.filePath("general.xlsx"), rows, shared, true, kSheetHead, part);
  QVERIFY2(!fast.ok, qPrintable(fast.error));
  // Both the byte-level and the general reading must name the damaged part and give identical
  // error text and rows.
  QVERIFY2(fast.error.contains(QString::fromUtf8(part) + QStringLiteral(" is damaged")), qPrintable(fast.error));
  QCOMPARE(fast.error, general.error);
  QCOMPARE(fast.rows, general.rows);
}

// A preview of the first rows reads the shared string table only as far as those rows
// use it: damage further in does not stop it (the full reading still fails on it), damage
// within it fails it with the reason, after the rows before it. The general reader,
// where the scanner cannot start, gives the same.
void TstSheetScanner::previewReadsSharedStringsAsUsed_data() {
  QTest::addColumn<QList<int>>("indexes");  // the shared string of each row
  QTest::addColumn<QByteArray>("tail");     // after 30 good entries
  QTest::addColumn<int>("rowsWanted");
  QTest::addColumn<int>("rowsRead");  // -1: the preview fails after the rows before
  QTest::addColumn<bool>("tooLarge");
  QList<int> firstRowsFirst;
  // Rows 0 to 19 use entries 0 to 19; rows 20 to 39 use index 100, beyond the 30 good entries and
  // the tail.
  for (int r = 0; r < 40; ++r) firstRowsFirst << (r < 20 ? r : 100);
  QList<int> farInFifth = firstRowsFirst;
  // The fifth row now uses entry 35, which lies in the tail after the 30 good entries, so a 20-row
  // preview has to read into the tail.
  farInFifth[4] = 35;
  const QByteArray broken = "<si><t>a</si>";
  // The preview reads only entries 0 to 19, so damage after entry 30 leaves it whole. The full
  // reading still reaches the damage and fails.
  QTest::newRow("damage past what the rows use") << firstRowsFirst << broken << 20 << 20 << false;
  // An empty tail leaves index 100 without an entry, yet the full reading succeeds too, since
  // whole equals tail.isEmpty().
  QTest::newRow("an entry past the table's end") << firstRowsFirst << QByteArray() << 20 << 20 << false;
  QTest::newRow("damage within what the rows use") << farInFifth << broken << 20 << -1 << false;
  // One hundred nested r elements go past the nesting bound, which sets tooLarge as well as
  // failing the preview.
  QTest::newRow("a nesting past the bound within what the rows use")
      << farInFifth
      << "<si>" + QByteArray("<r>").repeated(100) + "<t>x</t>" + QByteArray("</r>").repeated(100) + "</si>" << 20 << -1
      << true;
}

void TstSheetScanner::previewReadsSharedStringsAsUsed() {
  QFETCH(QList<int>, indexes);
  QFETCH(QByteArray, tail);
  QFETCH(int, rowsWanted);
  QFETCH(int, rowsRead);
  QFETCH(bool, tooLarge);
  QByteArray rows, shared;
  for (int r = 0; r < indexes.size(); ++r)
    rows += "<row r=\"" + QByteArray::number(r + 1) + "\"><c t=\"s\"><v>" + QByteArray::number(indexes[r]) +
            "</v></c></row>";
  for (int i = 0; i < 30; ++i) shared += "<si><t>s" + QByteArray::number(i) + "</t></si>";
  shared += tail;
  QStringList expected;
  // On failure, the four rows before the fifth are expected; every index in those first rows is
  // below 30, so each first cell is "s" plus its index.
  for (int r = 0; r < (rowsRead < 0 ? 4 : rowsRead); ++r)
    expected << (indexes[r] < 30 ? QStringLiteral("s%1").arg(indexes[r]) : QString());
  QTemporaryDir dir;
  // The same checks run for the scanner build and for the comment build.
  for (const bool general : {false, true}) {
    const QString path = dir.filePath(general ? "general.xlsx" : "fast.xlsx");
    const Read preview = readBook(path, rows, shared, general, kSheetHead, {}, rowsWanted);
    QStringList firstCells;
    for (const QStringList& row : preview.rows) firstCells << row.value(0);
    QVERIFY2(firstCells == expected,
             qPrintable(QStringLiteral("%1: %2 / %3").arg(general).arg(preview.error, firstCells.join(u','))));
    QCOMPARE(preview.ok, rowsRead >= 0);
    QCOMPARE(preview.tooLarge, tooLarge);
    if (rowsRead < 0) QVERIFY2(preview.error.contains("xl/sharedStrings.xml"), qPrintable(preview.error));
    QString error;
    // The whole-sheet reading uses no row limit and must fail exactly when a tail is present,
    // naming the shared string part.
    const bool whole = ReadSheetRows(
        path, 1, 1, [](int, const QStringList&) { return true; }, &error);
    QCOMPARE(whole, tail.isEmpty());
    if (!whole) QVERIFY2(error.contains("xl/sharedStrings.xml"), qPrintable(error));
  }
}

// Runs the slots without a GUI application; the tests need only files and parsing.
QTEST_GUILESS_MAIN(TstSheetScanner)
#include "tst_sheet_scanner.moc"
