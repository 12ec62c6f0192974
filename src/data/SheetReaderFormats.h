#pragma once
// Inside the sheet reader (SheetReader.h): one reader per kind of workbook, and the cell
// texts they share. SheetReader.cpp tells the kind by the file's content and calls one.
//
//   SheetReaderCells.cpp  numbers and dates as the sheet shows them
//   SheetReaderXlsx.cpp   .xlsx: the zip package, its parts, the worksheet's rows
//   SheetReaderXls.cpp    .xls through freexl, on Unix in a child process
//   TextSheet.cpp         .csv and .txt
#include <QString>
#include <QStringList>

#include <functional>

namespace SheetFormats {

// Hands one row (its 1-based number and its cells) to the caller; false ends the reading.
using RowSink = std::function<bool(int rowNumber, const QStringList& cells)>;

// ---------------------------------------------------------------- cell texts

enum class DateKind { None, Date, Time, DateTime };

// A number as the sheet shows it in its general format: integers with their digits only
// (up to 15 digits, the precision of a sheet), others with up to 15 significant digits.
QString numberText(double v);

// A day number of the sheet (with the time of day as its fraction) as text.
QString serialText(double serial, bool date1904, DateKind kind);

// What a number format shows: a date, a time, both, or a plain number.
DateKind formatKind(const QString& code);

// The date formats that are built in (not listed in the workbook).
DateKind builtinFormatKind(int id);

// ---------------------------------------------------------------- readers

// The worksheet at `sheet` of an .xlsx package, from `firstRow` on, each row `columns`
// cells wide. `*tooLarge` tells whether a failure was a passed bound of the package. With
// `rowsWanted` (a preview), the shared strings are read as far as those rows use them.
bool readXlsx(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow, QString* error,
              bool* tooLarge, int rowsWanted = 0);

// The same for an .xls workbook, read in this process.
bool readXls(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow, QString* error);

#ifdef Q_OS_UNIX
// readXls() in a child process that hands the rows over a pipe: a crash of the library on a
// damaged file is a failed reading here.
bool readXlsIsolated(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow, QString* error);
#endif

}  // namespace SheetFormats
