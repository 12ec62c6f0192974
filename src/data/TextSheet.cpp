#include "data/TextSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

#include "data/TextFileReader.h"
#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace {

QChar detectSeparator(const QString& text) {
  int comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'\n' || c == u'\r') break;
    if (c == u',') ++comma;
    if (c == u';') ++semicolon;
    if (c == u'\t') ++tab;
  }
  if (tab > comma && tab >= semicolon) return u'\t';
  if (semicolon > comma) return u';';
  return u',';
}

}  // namespace

QString DecodeTextFile(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder decode(QStringDecoder::Utf16LE);
    return decode(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decode(QStringDecoder::Utf16BE);
    return decode(bytes.mid(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return Gbk::decode(bytes);
}

bool IsTextSheetName(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("csv") || suffix == QLatin1String("txt");
}

QList<QStringList> SplitDelimitedText(const QString& text) {
  const QChar sep = detectSeparator(text);
  QList<QStringList> rows;
  QStringList fields;
  QString field;
  bool quoted = false;
  bool any = false;  // something on the current row
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
      any = true;
    } else if (c == sep) {
      fields << field;
      field.clear();
      any = true;
    } else if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      fields << field;
      rows << (any || !field.isEmpty() ? fields : QStringList{QString()});
      fields.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (any || !field.isEmpty()) {
    fields << field;
    rows << fields;
  }
  return rows;
}

namespace {

// The rows of a delimited text fed a piece at a time, by the rule of SplitDelimitedText:
// a quote, a doubled quote or a "\r\n" cut by the end of a piece is completed by the next.
class RowSplitter {
 public:
  using Row = std::function<bool(qint64 rowNumber, QStringList& fields)>;
  RowSplitter(QChar separator, Row row) : sep_(separator), row_(std::move(row)) {}

  // False when a row was too long (`tooLong` is its number) or `row` said stop.
  bool feed(QStringView text) {
    for (const QChar c : text)
      if (!step(c)) return false;
    return true;
  }
  bool finish() {
    quoteSeen_ = false;
    if (!any_ && field_.isEmpty()) return true;
    fields_ << field_;
    return endRow();
  }
  qint64 tooLong() const { return tooLong_; }

 private:
  bool step(QChar c) {
    if (afterCr_) {
      afterCr_ = false;
      if (c == u'\n') return true;
    }
    if (quoteSeen_) {
      quoteSeen_ = false;
      if (c == u'"') {
        field_ += u'"';  // a doubled quote inside the quotes
        return counted();
      }
      quoted_ = false;  // the quote closed them; `c` is read outside
    }
    if (quoted_) {
      if (c == u'"')
        quoteSeen_ = true;
      else
        field_ += c;
      return counted();
    }
    if (c == u'"') {
      quoted_ = true;
      any_ = true;
    } else if (c == sep_) {
      fields_ << field_;
      field_.clear();
      any_ = true;
    } else if (c == u'\r' || c == u'\n') {
      afterCr_ = c == u'\r';
      fields_ << field_;
      return endRow();
    } else {
      field_ += c;
      any_ = true;
    }
    return counted();
  }
  bool counted() {
    if (++chars_ <= TextLimits::kLineChars) return true;
    tooLong_ = rows_ + 1;
    return false;
  }
  bool endRow() {
    const bool more = row_(++rows_, fields_);
    fields_.clear();
    field_.clear();
    any_ = false;
    chars_ = 0;
    return more;
  }

  const QChar sep_;
  const Row row_;
  QStringList fields_;
  QString field_;
  bool quoted_ = false, quoteSeen_ = false, afterCr_ = false;
  bool any_ = false;     // something on the current row
  qsizetype chars_ = 0;  // characters of the current row
  qint64 rows_ = 0;
  qint64 tooLong_ = 0;
};

}  // namespace

bool ReadTextSheetRows(const QString& path, int firstRow, int columns,
                       const std::function<bool(int, const QStringList&)>& row, QString* error, bool* tooLarge,
                       TextEncoding encoding) {
  QString local;
  QString* err = error ? error : &local;
  TextFileReader reader(path, encoding);
  if (!reader.open(err)) {
    *err = QStringLiteral("cannot open %1: %2").arg(path, *err);
    return false;
  }
  // The rows are handed over as they end; a limit found later does not take them back
  // (ReadSheetColumn's callers drop them: SheetImportResult::limitHit).
  const qint64 first = qMax(1, firstRow);
  const int width = qMax(1, columns);
  qint64 chars = 0;
  QString limit;
  bool stopped = false;
  std::optional<RowSplitter> rows;
  const auto take = [&](qint64 number, QStringList& fields) {
    if (number < first) return true;
    if (number - first + 1 > TextLimits::kLines) {
      limit = TextLimits::tooManyLines(path, QStringLiteral("行"));
      return false;
    }
    QStringList cells;
    cells.reserve(width);
    for (int c = 0; c < width; ++c) cells << TrimBlanks(fields.value(c));
    if (row(int(number), cells)) return true;
    stopped = true;
    return false;
  };
  QString text;
  bool more = true;
  while (more && reader.next(&text, err)) {
    if (!rows) rows.emplace(detectSeparator(text), take);
    more = rows->feed(text);
    // Past the bound only when the reading went on over it (not when `row` stopped first).
    chars += text.size();
    if (more && chars > TextLimits::kChars) {
      limit = TextLimits::tooManyChars(path);
      break;
    }
  }
  if (more && limit.isEmpty()) {
    if (!err->isEmpty()) {
      *err = QStringLiteral("cannot read %1: %2").arg(path, *err);
      return false;
    }
    if (rows) rows->finish();
  }
  if (rows && rows->tooLong() > 0) limit = TextLimits::lineTooLong(path, rows->tooLong());
  if (!limit.isEmpty() && !stopped) {
    *err = limit;
    if (tooLarge) *tooLarge = true;
    return false;
  }
  return true;
}
