#pragma once
// What an import makes of a sheet before and while it takes the rows: the first rows as
// they are, whether the first row is a header, which column holds the numbers, and, for
// the whole file, each row judged (taken, or rejected with its reason and row number).
// The number import, the address-book import and the personal send all read sheets
// through it; the view that shows it is widgets/ImportView.
//
// The choices start from a guess made from the first rows and can all be changed: the
// header row (a first row with no number in the number column and some text that is not a
// number), the number column (the column where most of the first rows hold a number), the
// encoding of a text sheet (detected as TextFileReader does). Numbers are compared with
// blanks and "-" removed; a workbook's numeric cell keeps all its digits (the reader gives
// a whole number's digits, never "1.38E+10").
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "data/TextFileReader.h"

// What makes a number acceptable.
enum class NumberRule {
  Mobile,  // SMS: 10 to 12 digits (what the gateway takes)
  Phone,   // voice, address book: 3 to 20 digits
};

struct SheetSample {
  bool ok = false;
  QString error;  // why the file could not be read, naming it
  bool isText = false;
  TextEncoding detected = TextEncoding::Auto;  // of a text sheet
  QList<QStringList> rows;                     // the first rows, every one `columns` wide
  int columns = 0;
  bool headerGuess = false;
  int numberColumnGuess = 0;  // 0-based
};

// The first `rows` rows of the sheet at `path` (a text sheet read as `encoding`), with the
// guesses. A workbook is read as a preview (ReadSheetRows' `rowsWanted`): damage past these
// rows is not looked for here; the walk over the whole file finds and names it.
SheetSample SampleSheet(const QString& path, TextEncoding encoding = TextEncoding::Auto, int rows = 20);

// The guesses on their own, for rows already read.
int GuessNumberColumn(const QList<QStringList>& rows, bool header);
bool GuessHeader(const QList<QStringList>& rows, int numberColumn);

// The number as it is compared and stored: blanks and "-" removed.
QString CleanNumber(const QString& cell);
// Empty when `number` (cleaned) passes `rule`; the reason otherwise.
QString NumberProblem(const QString& number, NumberRule rule);

// What the user chose.
struct ImportPlan {
  QString path;
  TextEncoding encoding = TextEncoding::Auto;
  bool header = true;
  int numberColumn = 0;  // 0-based
  int columns = 1;       // how many columns each row hands over (all the sheet's, usually)
  NumberRule rule = NumberRule::Mobile;
};

struct RejectedRow {
  qint64 row = 0;  // 1-based, as the sheet numbers it
  QString reason;
  QStringList cells;

  // "第 6 行：号码位数不对"
  QString text() const;
};

struct SheetAnalysis {
  bool ok = false;
  bool cancelled = false;
  QString error;        // why the reading failed, naming the file
  qint64 rows = 0;      // data rows read (the header not counted)
  qint64 accepted = 0;  // rows that are taken
  qint64 invalid = 0;   // rejected for their number
  qint64 duplicates = 0;
  QList<RejectedRow> rejected;  // in sheet order

  // "将导入 4,980 行；23 行号码无效，12 行重复"
  QString summary() const;
};

// Walks every row of the plan's sheet. A row is rejected when its number fails the rule
// or was met before (earlier in the sheet, or in `existing`); every other row is handed
// to `take` (row number, its cells, the cleaned number), which returns false to fail the
// import. `progress` hears the rows read now and then; `cancel` stops the walk (the result
// says cancelled). Nothing is written here: the caller writes what `take` hands over, and
// throws it away when the result is not ok.
SheetAnalysis WalkSheet(const ImportPlan& plan, const QSet<QString>& existing,
                        const std::function<bool(qint64 row, const QStringList& cells, const QString& number)>& take,
                        const std::function<void(qint64 rows)>& progress = {},
                        const std::atomic<bool>* cancel = nullptr);

// Saves the rejected rows as a workbook: 行号, 原因 and the sheet's own columns (their
// header texts when the sheet has them), so they can be fixed and imported again.
bool SaveRejectedRows(const QString& path, const QList<RejectedRow>& rows, const QStringList& header,
                      QString* error = nullptr);

// "4,980"
QString GroupedCount(qint64 n);
