#include "data/TextSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

bool ReadTextSheetRows(const QString& path, int firstRow, int columns,
                       const std::function<bool(int, const QStringList&)>& row, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  const QList<QStringList> rows = SplitDelimitedText(DecodeTextFile(bytes));
  for (int r = qMax(1, firstRow); r <= rows.size(); ++r) {
    QStringList cells;
    const QStringList& fields = rows[r - 1];
    for (int c = 0; c < qMax(1, columns); ++c) cells << TrimBlanks(fields.value(c));
    if (!row(r, cells)) break;
  }
  return true;
}
