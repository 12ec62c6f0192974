#pragma once
// Text files whose first chunk (TextFileReader::kChunkBytes) ends at a chosen place: inside
// a character, between "\r" and "\n", between two quotes. The tests of the chunked readers
// compare what such a file gives with what its whole text gives.
#include <QByteArray>
#include <QString>

#include "data/TextFileReader.h"
#include "platform/Gbk.h"

namespace ChunkEnd {

// `text` in `encoding`: "UTF-8", "UTF-8 with a mark", "GBK" or "UTF-16LE with a mark".
inline QByteArray encode(const QString& encoding, const QString& text) {
  if (encoding == QLatin1String("GBK")) return Gbk::encode(text);
  if (encoding.startsWith(QLatin1String("UTF-16")))
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return (encoding.contains(QLatin1String("mark")) ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

// `text` in `encoding` after as many line breaks as it takes for the first chunk to end
// right after the first byte (UTF-16: the first character) of the first `target` in the
// second half of the chunk. Empty when there is no such `target`.
inline QByteArray cutAt(const QString& encoding, const QString& text, const QString& target) {
  const qsizetype chunk = qsizetype(TextFileReader::kChunkBytes);
  const bool wide = encoding.startsWith(QLatin1String("UTF-16"));
  const QByteArray bytes = encode(encoding, text);
  const qsizetype mark = encode(encoding, QString()).size();
  const QByteArray needle = encode(encoding, target).mid(mark);
  qsizetype at = bytes.indexOf(needle, chunk / 2);
  while (wide && at >= 0 && (at - mark) % 2 != 0) at = bytes.indexOf(needle, at + 1);
  if (at < 0 || at >= chunk) return {};
  const qsizetype cutAfter = at + (wide ? 2 : 1);
  return encode(encoding, QString((chunk - cutAfter) / (wide ? 2 : 1), u'\n') + text);
}

}  // namespace ChunkEnd
