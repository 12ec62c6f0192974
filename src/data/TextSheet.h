#pragma once
// Text files as sheets: a .csv or .txt saved by any program imports like a workbook.
//
// The encoding is detected: a byte-order mark (UTF-8, UTF-16) decides; otherwise a file
// that is valid UTF-8 is UTF-8, and anything else is GBK. The separator is the one of
// comma, semicolon and tab that occurs most often outside quotes in the first line (a
// comma when none does). Fields may be quoted with '"' ("" stands for one quote) and may
// then hold separators and line breaks. Cells are trimmed like workbook cells.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/TextFileReader.h"

// The text of a file's bytes, by the detection above.
QString DecodeTextFile(const QByteArray& bytes);

// True for the names this reader takes (.csv, .txt; any case).
bool IsTextSheetName(const QString& path);

// As ReadSheetRows: rows from `firstRow` (1-based), columns 1 to `columns` (missing cells
// empty), `row` returns false to stop. False with the reason in `error` when the file
// cannot be read. The file is read a chunk at a time (TextFileReader) within the limits of
// TextLimits: a row longer than kLineChars, more than kLines rows from `firstRow` or more
// than kChars characters end the reading with `tooLarge` set and the message naming the
// file and the limit in `error`; the rows before it have been handed over.
bool ReadTextSheetRows(const QString& path, int firstRow, int columns,
                       const std::function<bool(int rowNumber, const QStringList& cells)>& row,
                       QString* error = nullptr, bool* tooLarge = nullptr, TextEncoding encoding = TextEncoding::Auto);

// The rows of a delimited text (the whole of it), each row's fields untrimmed.
QList<QStringList> SplitDelimitedText(const QString& text);
