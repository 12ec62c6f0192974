#pragma once
// Reading the first worksheet of a spreadsheet workbook, for the number and
// contact imports (and any other worksheet, by its place in the workbook).
//
// Both kinds of workbook are read without a spreadsheet application: .xls
// (BIFF, through freexl) and .xlsx (the zip package, through minizip and a
// streaming XML reader). The kind is told by the file's content, not by its
// name. On Unix the .xls reading runs in a short-lived child process, so
// that a damaged file that trips the library fails the import instead of
// ending the program.
//
// Every cell comes back as the text the spreadsheet shows for it, trimmed:
// numbers without a useless ".0" (a phone number stored as a number gives
// its digits), dates as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss",
// booleans as "TRUE"/"FALSE", and an empty or unreadable cell as the empty
// text.
#include <QString>
#include <QStringList>

#include <functional>

// Hands the rows of the first worksheet, from row `firstRow` (1 = the first
// row) to the last used row, to `row`: its 1-based number and the texts of
// columns 1 to `columns`. Rows missing inside the used range come as empty
// cells. `row` returns false to stop early. Returns false with the reason in
// `error` when the file is missing, not a workbook, or damaged; the rows
// handed over before such a failure stay handed over. `tooLarge` is set when
// the failure is a passed bound (nesting, text, shared strings, inflated
// bytes): a file too large, or damaged so as to look it. A text sheet (.csv,
// .txt) is read within the stated limits of TextLimits (TextFileReader.h);
// passing one sets `tooLarge` and puts the message naming the file and the
// limit ("文件过大：…") in `limit` as well as in `error`.
//
// `rowsWanted` (0: all) tells that the caller stops after that many rows, as a preview
// of the first rows does: a workbook's shared string table is then read only as far as
// those rows use it, so the first rows of a large workbook show at once; damage further
// in is not looked for (the full reading finds it).
bool ReadSheetRows(const QString& path, int firstRow, int columns,
                   const std::function<bool(int rowNumber, const QStringList& cells)>& row, QString* error = nullptr,
                   bool* tooLarge = nullptr, QString* limit = nullptr, int rowsWanted = 0);

// The same for the worksheet at `sheet` (0 = the first) in the workbook's order; a
// workbook with fewer worksheets fails.
bool ReadWorksheetRows(const QString& path, int sheet, int firstRow, int columns,
                       const std::function<bool(int rowNumber, const QStringList& cells)>& row,
                       QString* error = nullptr, bool* tooLarge = nullptr, QString* limit = nullptr,
                       int rowsWanted = 0);

// What the import does after one row.
enum class SheetRowStep {
  Next,  // go on with the next row
  Stop,  // the caller's stop rule ended the reading
  Fail,  // storing the row failed: the import fails
};

struct SheetImportResult {
  bool ok = false;
  qint64 rows = 0;  // rows handed to the caller
  // What to show (SheetMessages): kImportDone, kNoPath, kFailed or tooLargeOrDamaged, with
  // its caption.
  QString message;
  QString caption;
  QString detail;  // why it failed; empty on success
  // A text sheet passed a stated limit (TextLimits): the message names the file and the
  // limit and ends in "，未导入". Rows were handed to `each` before the limit was met;
  // the caller drops them, so that such a file brings in nothing.
  bool limitHit = false;
};

// The import of a sheet: row 1 is the header and is skipped; from row 2 each
// row's first `columns` cells go to `each` until it says Stop or the used
// range ends; then `finish` (when given) runs and must succeed. An empty
// (blank) path fails with kNoPath; a file past the reader's bounds fails with
// tooLargeOrDamaged; a read error, a Fail of `each` or a failed `finish` fails
// with kFailed, and what was taken before stays taken; a text sheet past a
// stated limit fails with limitHit and the limit's message.
SheetImportResult ReadSheetColumn(const QString& path, int columns,
                                  const std::function<SheetRowStep(const QStringList& cells)>& each,
                                  const std::function<bool()>& finish = {});
