// The byte-level reading of a worksheet's rows or of the shared strings
// against the general XML reader: the input is the content of <sheetData>
// (first byte even) or of <sst> (odd). The same workbook is read once as it
// is and once with a comment right after that opening tag, which sends the
// whole part to the general reader; rows, texts and errors must agree, for a
// whole reading and for a preview of the first two rows (which reads the
// shared strings only as far as it uses them).
#include <zip.h>

#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "data/SheetReader.h"

namespace {

const char kRootRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char kWorkbook[] =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char kWorkbookRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
const QByteArray kSheetHead =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><sheetData>)";
const QByteArray kSheetRows = R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c></row>)";
const QByteArray kSstHead = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
const QByteArray kSstItems = R"(<si><t>a</t></si><si><r><t>b</t></r></si>)";
const QByteArray kComment = "<!---->";

bool add(zipFile zip, const char* name, const QByteArray& content) {
  zip_fileinfo info{};
  return zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
}

struct Read {
  QString rows;  // each row's number and cells
  QString error;
  bool ok = false;
  bool tooLarge = false;
  QString preview;  // the same for a preview
  QString previewError;
  bool previewOk = false;
  bool previewTooLarge = false;
  bool operator==(const Read& o) const {
    return rows == o.rows && error == o.error && ok == o.ok && tooLarge == o.tooLarge && preview == o.preview &&
           previewError == o.previewError && previewOk == o.previewOk && previewTooLarge == o.previewTooLarge;
  }
};

bool read(const QByteArray& sheet, const QByteArray& sst, Read* out) {
  const QString path = fuzz::scratchFile(QStringLiteral(".xlsx"), {});
  zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  const bool ok = add(zip, "_rels/.rels", kRootRels) && add(zip, "xl/workbook.xml", kWorkbook) &&
                  add(zip, "xl/_rels/workbook.xml.rels", kWorkbookRels) && add(zip, "xl/sharedStrings.xml", sst) &&
                  add(zip, "xl/worksheets/sheet1.xml", sheet);
  zipClose(zip, nullptr);
  if (!ok) return false;
  out->ok = ReadSheetRows(
      path, 1, 4,
      [out](int number, const QStringList& cells) {
        out->rows += QString::number(number) + u'|' + cells.join(u'|') + u'\n';
        return true;
      },
      &out->error, &out->tooLarge);
  int previewRows = 0;
  out->previewOk = ReadSheetRows(
      path, 1, 4,
      [out, &previewRows](int number, const QStringList& cells) {
        out->preview += QString::number(number) + u'|' + cells.join(u'|') + u'\n';
        return ++previewRows < 2;
      },
      &out->previewError, &out->previewTooLarge, nullptr, 2);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool sheetPart = data[0] % 2 == 0;
  const QByteArray body = fuzz::bytes(data + 1, size - 1);
  const QByteArray rows = sheetPart ? body : kSheetRows;
  const QByteArray items = sheetPart ? kSstItems : body;
  const QByteArray sheetTail = "</sheetData></worksheet>";
  Read scanned, general;
  if (!read(kSheetHead + rows + sheetTail, kSstHead + items + "</sst>", &scanned) ||
      !read(kSheetHead + (sheetPart ? kComment : "") + rows + sheetTail,
            kSstHead + (sheetPart ? "" : kComment) + items + "</sst>", &general))
    return 0;
  if (!(scanned == general)) {
    std::fprintf(stderr, "scanned: ok=%d %s\n%s\npreview ok=%d %s\n%s\ngeneral: ok=%d %s\n%s\npreview ok=%d %s\n%s\n",
                 scanned.ok, qPrintable(scanned.error), qPrintable(scanned.rows), scanned.previewOk,
                 qPrintable(scanned.previewError), qPrintable(scanned.preview), general.ok, qPrintable(general.error),
                 qPrintable(general.rows), general.previewOk, qPrintable(general.previewError),
                 qPrintable(general.preview));
    std::abort();
  }
  return 0;
}
