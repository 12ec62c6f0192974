// The .xlsx reader on its parts: the input is one part of an otherwise sound
// workbook (its first byte picks which), so the fuzzer works on the XML rather
// than on compressed bytes.
#include <zip.h>

#include "FuzzSupport.h"
#include "data/SheetReader.h"

namespace {

const char kRootRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char kWorkbook[] =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Besides the sheet and shared strings, rId3 ties styles.xml into the workbook, so a fuzzed styles
// part is reachable.
const char kWorkbookRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
const char kShared[] = R"(<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>)";
// Cell format 1 carries number format 14, the built-in date format, which B1 uses through s="1".
const char kStyles[] = R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
// A1 takes shared string index 1, the rich-text item "b"; B1 is a number styled by cell format 1.
const char kSheet[] =
    R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><v>45000</v></c></row></sheetData></worksheet>)";

// Writes one entry with method 0 (stored, uncompressed) and returns false at the first failing
// open, write or close.
bool add(zipFile zip, const char* name, const QByteArray& content) {
  zip_fileinfo info{};
  return zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to pick a part with, so it is skipped.
  if (size < 1) return 0;
  // The first byte picks which part the rest of the input replaces, as an index into names and
  // sound alike; a first byte of 9 gives 9 % 6 = 3, so the input becomes xl/sharedStrings.xml.
  const int pick = data[0] % 6;
  const QByteArray part = fuzz::bytes(data + 1, size - 1);
  const char* names[] = {"_rels/.rels",          "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                         "xl/sharedStrings.xml", "xl/styles.xml",   "xl/worksheets/sheet1.xml"};
  const QByteArray sound[] = {kRootRels, kWorkbook, kWorkbookRels, kShared, kStyles, kSheet};
  const QString path = fuzz::scratchFile(QStringLiteral(".xlsx"), {});
  zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return 0;
  bool ok = true;
  for (int i = 0; i < 6; ++i) ok = ok && add(zip, names[i], i == pick ? part : sound[i]);
  zipClose(zip, nullptr);
  if (!ok) return 0;
  QString error;
  // Only that reading returns matters: the callback accepts every row and the error text is
  // ignored.
  ReadSheetRows(
      path, 1, 4, [](int, const QStringList&) { return true; }, &error);
  return 0;
}
