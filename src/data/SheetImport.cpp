#include "data/SheetImport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "data/TextSheet.h"

namespace {

// Columns looked at in the first rows; a sheet wider than this is cut here.
constexpr int kSampleColumns = 26;

bool digitsOnly(QStringView s) {
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

bool looksLikeNumber(const QString& cell) {
  const QString n = CleanNumber(cell);
  return digitsOnly(n) && n.size() >= 5 && n.size() <= 20;
}

// Reads rows of the sheet, a text sheet as `encoding`; `rowsWanted` as ReadSheetRows takes it.
bool readRows(const QString& path, TextEncoding encoding, int firstRow, int columns,
              const std::function<bool(int, const QStringList&)>& row, QString* error, int rowsWanted = 0) {
  bool tooLarge = false;
  QString limit;
  if (IsTextSheetName(path)) {
    // A workbook saved under a text name still reads as a workbook.
    QFile probe(path);
    const QByteArray head = probe.open(QIODevice::ReadOnly) ? probe.read(8) : QByteArray();
    if (!head.startsWith("PK\x03\x04") && head != QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
      return ReadTextSheetRows(path, firstRow, columns, row, error, &tooLarge, encoding);
  }
  return ReadSheetRows(path, firstRow, columns, row, error, &tooLarge, &limit, rowsWanted);
}

QString fileName(const QString& path) {
  return QFileInfo(path).fileName();
}

}  // namespace

QString GroupedCount(qint64 n) {
  QLocale c(QLocale::English);
  return c.toString(n);
}

namespace {

bool numberBlank(QChar c) {
  return c == u' ' || c == u'-' || c == u'\t' || c == QChar(0x3000);
}

}  // namespace

QString CleanNumber(const QString& cell) {
  // Most cells hold a plain number: the same text, shared, not a copy.
  if (std::none_of(cell.cbegin(), cell.cend(), numberBlank)) return cell;
  QString out;
  out.reserve(cell.size());
  for (const QChar c : cell)
    if (!numberBlank(c)) out += c;
  return out;
}

QString NumberProblem(const QString& number, NumberRule rule) {
  if (number.isEmpty()) return QStringLiteral("号码为空");
  if (!digitsOnly(number)) return QStringLiteral("号码含有非数字字符");
  const qsizetype n = number.size();
  const bool fits = rule == NumberRule::Mobile ? n >= 10 && n <= 12 : n >= 3 && n <= 20;
  return fits ? QString() : QStringLiteral("号码位数不对");
}

int GuessNumberColumn(const QList<QStringList>& rows, bool header) {
  QList<int> hits;
  for (qsizetype r = header ? 1 : 0; r < rows.size(); ++r) {
    const QStringList& row = rows[r];
    if (hits.size() < row.size()) hits.resize(row.size());
    for (qsizetype c = 0; c < row.size(); ++c)
      if (looksLikeNumber(row[c])) ++hits[c];
  }
  int best = 0;
  for (int c = 1; c < hits.size(); ++c)
    if (hits[c] > hits[best]) best = c;
  return best;
}

bool GuessHeader(const QList<QStringList>& rows, int numberColumn) {
  if (rows.size() < 2) {
    // One row: a header only when nothing in it is a number.
    if (rows.isEmpty()) return false;
    for (const QString& cell : rows.first())
      if (looksLikeNumber(cell)) return false;
    return true;
  }
  const QStringList& first = rows.first();
  if (looksLikeNumber(first.value(numberColumn))) return false;
  // A column titled as numbers are ("号码", "手机", "电话") is a header, whatever is below.
  for (const QString word : {QStringLiteral("号码"), QStringLiteral("手机"), QStringLiteral("电话")})
    if (first.value(numberColumn).contains(word)) return true;
  // The rows below hold numbers there, the first row holds a word.
  int below = 0;
  for (qsizetype r = 1; r < rows.size(); ++r)
    if (looksLikeNumber(rows[r].value(numberColumn))) ++below;
  return below > 0 && !first.value(numberColumn).isEmpty();
}

SheetSample SampleSheet(const QString& path, TextEncoding encoding, int rows) {
  SheetSample s;
  if (path.trimmed().isEmpty()) {
    s.error = QStringLiteral("请选择要导入的文件");
    return s;
  }
  if (!QFileInfo(path).isFile()) {
    s.error = QStringLiteral("找不到文件“%1”").arg(path);
    return s;
  }
  s.isText = IsTextSheetName(path);
  if (s.isText) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray head = f.read(TextFileReader::kChunkBytes);
      if (head.startsWith("PK\x03\x04") || head.startsWith("\xD0\xCF\x11\xE0"))
        s.isText = false;
      else
        s.detected = DetectTextEncoding(head);
    }
  }
  QString error;
  const bool ok = readRows(
      path, encoding, 1, kSampleColumns,
      [&](int, const QStringList& cells) {
        s.rows << cells;
        return s.rows.size() < rows;
      },
      &error, rows);
  if (!ok && s.rows.isEmpty()) {
    s.error = QStringLiteral("无法读取“%1”：%2").arg(fileName(path), error);
    return s;
  }
  // As wide as the widest row's last filled cell.
  for (const QStringList& r : s.rows)
    for (int c = int(r.size()) - 1; c >= s.columns; --c)
      if (!r[c].isEmpty()) {
        s.columns = c + 1;
        break;
      }
  s.columns = qMax(1, s.columns);
  for (QStringList& r : s.rows) r = r.mid(0, s.columns);
  s.numberColumnGuess = GuessNumberColumn(s.rows, false);
  s.headerGuess = GuessHeader(s.rows, s.numberColumnGuess);
  if (s.headerGuess) s.numberColumnGuess = GuessNumberColumn(s.rows, true);
  s.ok = true;
  return s;
}

QString RejectedRow::text() const {
  return QStringLiteral("第 %1 行：%2").arg(row).arg(reason);
}

QString SheetAnalysis::summary() const {
  return QStringLiteral("将导入 %1 行；%2 行号码无效，%3 行重复")
      .arg(GroupedCount(accepted), GroupedCount(invalid), GroupedCount(duplicates));
}

namespace {

// The numbers met in a walk, with the row that brought each one (0: there before the
// import). Only numbers that passed the rule are looked up, so they are all digits: up
// to 18 digits they are kept as one integer (a leading 1 before the digits keeps "0123"
// apart from "123"), longer ones as text. A list of 100,000 numbers costs no text
// copies and no string hashing this way.
class NumbersMet {
 public:
  // Where `number` (cleaned, digits only) was met before, or -1 when it was not; then
  // it is kept as met in `row`. One look-up either way.
  qint64 meet(const QString& number, qint64 row) {
    qint64& slot = slotOf(number);
    if (slot > 0) return slot - 1;
    slot = row + 1;
    return -1;
  }
  // A number already there; one that is not all digits can never be met.
  void insertExisting(const QString& number) {
    if (digitsOnly(number)) meet(number, 0);
  }

 private:
  // The row that brought the number, plus 1; 0 for a number not met yet.
  qint64& slotOf(const QString& number) {
    if (number.size() > 18) return long_[number];
    qint64 key = 1;
    for (const QChar c : number) key = key * 10 + (c.unicode() - u'0');
    return short_[key];
  }
  QHash<qint64, qint64> short_;
  QHash<QString, qint64> long_;
};

}  // namespace

SheetAnalysis WalkSheet(const ImportPlan& plan, const QSet<QString>& existing,
                        const std::function<bool(qint64, const QStringList&, const QString&)>& take,
                        const std::function<void(qint64)>& progress, const std::atomic<bool>* cancel) {
  SheetAnalysis a;
  NumbersMet seen;
  for (const QString& n : existing) seen.insertExisting(CleanNumber(n));
  bool takeFailed = false;
  QString error;
  const bool read = readRows(
      plan.path, plan.encoding, plan.header ? 2 : 1, qMax(plan.columns, plan.numberColumn + 1),
      [&](int rowNumber, const QStringList& cells) {
        if (cancel && (a.rows & 1023) == 0 && cancel->load()) {
          a.cancelled = true;
          return false;
        }
        ++a.rows;
        if (progress && (a.rows & 8191) == 0) progress(a.rows);
        // A row with nothing in it at all is not a row of the list.
        bool blank = true;
        for (const QString& c : cells)
          if (!c.isEmpty()) {
            blank = false;
            break;
          }
        if (blank) {
          --a.rows;
          return true;
        }
        const QString number = CleanNumber(cells.value(plan.numberColumn));
        QString problem = NumberProblem(number, plan.rule);
        if (!problem.isEmpty()) {
          ++a.invalid;
          a.rejected << RejectedRow{rowNumber, problem, cells};
          return true;
        }
        if (const qint64 known = seen.meet(number, rowNumber); known >= 0) {
          ++a.duplicates;
          a.rejected << RejectedRow{
              rowNumber, known > 0 ? QStringLiteral("号码与第 %1 行重复").arg(known) : QStringLiteral("号码已在列表中"),
              cells};
          return true;
        }
        if (take && !take(rowNumber, cells, number)) {
          takeFailed = true;
          return false;
        }
        ++a.accepted;
        return true;
      },
      &error);
  if (progress) progress(a.rows);
  if (a.cancelled) return a;
  if (takeFailed) {
    a.error = QStringLiteral("第 %1 行保存失败").arg(a.rows);
    return a;
  }
  if (!read) {
    a.error = QStringLiteral("无法读取“%1”：%2").arg(fileName(plan.path), error);
    return a;
  }
  a.ok = true;
  return a;
}

bool SaveRejectedRows(const QString& path, const QList<RejectedRow>& rows, const QStringList& header, QString* error) {
  int width = int(header.size());
  for (const RejectedRow& r : rows) width = qMax(width, int(r.cells.size()));
  ExportTable table;
  table.columns << ExportColumn{QStringLiteral("行号"), QString()} << ExportColumn{QStringLiteral("原因"), QString()};
  for (int c = 0; c < width; ++c) {
    QString title = header.value(c);
    if (title.isEmpty()) title = QStringLiteral("第%1列").arg(c + 1);
    table.columns << ExportColumn{title, QString()};
  }
  // The range letter of the last column (the sheets here stay below 26 + 2 columns).
  const int last = int(table.columns.size()) - 1;
  table.rangeLetter = last < 26 ? QString(QChar(u'a' + last)) : QStringLiteral("a") + QChar(u'a' + last - 26);
  const ExportResult result = ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    for (const RejectedRow& r : rows) {
      QStringList values{QString::number(r.row), r.reason};
      values << r.cells;
      if (!out.addRow(values)) return false;
    }
    return true;
  });
  if (!result.ok && error) *error = result.detail;
  return result.ok;
}
