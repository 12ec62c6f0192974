#pragma once
// Export of record lists and number lists to a spreadsheet workbook (.xlsx).
//
// Every export button of the program goes through ExportRecordsToSheet(): the
// pane gives its column table, the last column letter of the formatted range
// and its rows, the workbook is written to the file the user picked. Row 1
// holds the titles, the records follow from row 2, every value is written as
// text, and the range A1:<letter><n + 1> gets font "宋体" 10 and thin borders.
//
// Rows are streamed: the pane pushes one row at a time into a SheetRowWriter
// (for instance from Database::forEachRow), and the writer keeps only the row
// at hand in memory, so a list of a million rows exports in constant memory.
#include <QByteArrayView>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <span>

// One column of an export: the title written in row 1 and the field whose
// value fills the column.
struct ExportColumn {
  QString title;
  QString field;
};

// The column table of one export button with its range letter.
struct ExportTable {
  QList<ExportColumn> columns;
  QString rangeLetter;  // last column of the formatted range, as "d"

  QStringList titles() const;
  // The fields, in column order, joined by ", " (the select list of a query).
  QString fieldList() const;
};

// The column tables of the program's export buttons.
namespace ExportTables {
ExportTable addressBook();  // address book "Excel导出"
ExportTable sentLog();      // sent-message log "Excel导出"
ExportTable replies();      // replies inbox "Excel导出"
ExportTable voiceTasks();   // voice tasks "导出 excel"
ExportTable voiceLog();     // voice task log "导出记录.xls"
ExportTable mmsTasks();     // MMS tasks "导出记录 *.xls"
ExportTable faxTasks();     // fax tasks "导出记录 *.xls"
ExportTable faxLog();       // fax log "导出记录.xls"
// A number list: one column with `title` ("手机号码" or "被叫号码"), range "a".
ExportTable numberList(const QString& title);
}  // namespace ExportTables

// The texts of the export and import messages, used by the panes exactly.
// Icons: export done and import done have the information icon, no path and a failure
// the warning icon (the panes choose them).
namespace SheetMessages {
inline const QString kExportDone = QStringLiteral("数据导出成功!");
inline const QString kExportDoneCaption = QStringLiteral("导出");
// The success text with the file written, "数据导出成功!\n文件：/home/…/名片夹.xlsx".
inline QString exportDone(const QString& path) {
  return kExportDone + QStringLiteral("\n文件：") + QDir::toNativeSeparators(path);
}
// Shown for every failure of an export or an import.
inline const QString kFailed = QStringLiteral("导入数据出错！请检查文件的格式是否正确！");
inline const QString kFailedCaption = QStringLiteral("提示信息");
// A workbook past the reader's bounds (nesting, text, inflated size), with its file name.
inline QString tooLargeOrDamaged(const QString& fileName) {
  return QStringLiteral("文件过大或已损坏：") + fileName;
}
inline const QString kImportDone = QStringLiteral("数据导入成功!");
inline const QString kImportDoneCaption = QStringLiteral("导入提示");
inline const QString kNoPath = QStringLiteral("请正确选择相关路径！");
inline const QString kNoPathCaption = QStringLiteral("警告");
}  // namespace SheetMessages

// How a value of a query becomes the text of its cell: dates and times in
// the program's date-time form "yyyy-MM-dd HH:mm:ss", a null value as the
// empty text, anything else in its own text form.
QString sheetCellText(const QVariant& value);

// Receives the rows of an export, one at a time, in order.
class SheetRowWriter {
 public:
  virtual ~SheetRowWriter() = default;
  // Writes the next row; values in column order (missing ones are empty,
  // surplus ones are ignored). False once the workbook cannot take more
  // (the export then fails): stop producing rows.
  virtual bool addRow(const QStringList& values) = 0;
  virtual bool addRow(const QVariantList& values) = 0;
  // The values as UTF-8 texts (Database::forEachRowText): the cells get what the
  // same texts as QStrings would give them, and a text that needs no change goes
  // into its cell without a conversion.
  virtual bool addRow(std::span<const QByteArrayView> values) = 0;
};

struct ExportResult {
  bool ok = false;
  // Nothing was exported because there was nothing to export (an empty
  // number list); the caller shows nothing.
  bool nothing = false;
  qint64 rows = 0;  // records written (title row not counted)
  // Cells longer than a worksheet cell can hold (32767 characters); they
  // were written cut to that length.
  qint64 cutCells = 0;
  // What to show: SheetMessages::kExportDone or kFailed (empty when `nothing`).
  QString message;
  QString caption;
  // Why it failed, for a log or a detail line; empty on success.
  QString detail;
};

// One worksheet of a workbook: its name (empty: the library's "Sheet1"...) and its
// columns. A sheet that `continues` goes on in a new worksheet when it is full, named
// after it with a number ("号码2", "号码3"...), title row again at the top.
struct ExportSheet {
  QString name;
  ExportTable table;
  bool continues = false;
};

// Writes a workbook of `sheets`, in that order. `produce` gets one writer per sheet, in
// the same order, and may interleave rows between sheets (each sheet's rows in order);
// rows are streamed to disk as for a single sheet. The result's `rows` are those of the
// first sheet; `cutCells` counts every sheet. Failures as for ExportRecordsToSheet.
ExportResult ExportRecordsToSheets(const QString& path, const QList<ExportSheet>& sheets,
                                   const std::function<bool(const QList<SheetRowWriter*>& out)>& produce);

// Writes the workbook to `path`. `produce` pushes the rows into the writer
// and returns false when its own source failed (a query error): the export
// then fails. The file appears only when the whole export succeeded; an
// existing file at `path` is replaced then, and kept as it was otherwise.
ExportResult ExportRecordsToSheet(const QString& path, const ExportTable& table,
                                  const std::function<bool(SheetRowWriter& out)>& produce);

// The pieces of a number list as an export writes them, one per row: every
// line feed becomes ",", spaces and carriage returns are removed, every ";"
// becomes ",", then the text is cut with the number-list rule. An empty
// piece (after a trailing line break) is kept. An empty text gives no pieces.
QStringList NumberTextPieces(const QString& numberText);

// Exports a number list under `title` (range letter "a"). An empty list
// exports nothing and gives a result with `nothing` set.
ExportResult ExportNumberTextToSheet(const QString& path, const QString& title, const QString& numberText);

// The largest number of records a worksheet holds below its title row.
constexpr qint64 kSheetMaxRecords = 1048575;
// The longest text a cell holds, in characters.
constexpr int kSheetMaxCellChars = 32767;
