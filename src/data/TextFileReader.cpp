/*
 * Decodes text files chunk by chunk as UTF-8, UTF-16 or GBK, and words the size-limit messages.
 * DetectTextEncoding guesses an encoding from a file's first bytes. A TextFileReader is opened,
 * then next is called until it returns false. The first chunk fixes the decoder by a forced
 * choice, a byte-order mark or a UTF-8 validity check. A UTF-8 character cut by a chunk boundary
 * is carried into the next chunk.
 */
#include "data/TextFileReader.h"

#include <QFileInfo>

#include "data/TextSheet.h"

namespace TextLimits {

namespace {
QString tooLarge(const QString& path) {
  return QStringLiteral("文件过大：“%1”").arg(QFileInfo(path).fileName());
}
}  // namespace

QString lineTooLong(const QString& path, qint64 line) {
  return tooLarge(path) + QStringLiteral(" 第 %1 行超过 %2 个字符").arg(line).arg(kLineChars);
}

QString tooManyLines(const QString& path, const QString& what) {
  return tooLarge(path) + QStringLiteral(" 超过 %1 %2").arg(kLines).arg(what);
}

QString tooManyChars(const QString& path) {
  return tooLarge(path) + QStringLiteral(" 超过 %1 个字符").arg(kChars);
}

}  // namespace TextLimits

namespace {

// Where the UTF-8 `bytes` end in a whole character: before a sequence the end cuts short.
qsizetype wholeUtf8(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  // Steps back at most three bytes past continuation bytes to a lead byte. If the bytes end E4 B8
  // (a three-byte lead and one continuation), back 2 finds E4 needing 3, so the end moves back two
  // bytes. If they end in an ASCII byte, n is returned.
  for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
    const auto b = uchar(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

}  // namespace

TextEncoding DetectTextEncoding(const QByteArray& head) {
  if (head.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return TextEncoding::Utf16;
  // The head is first cut at its last whole character, so a sequence split by the head's end is
  // not taken as invalid UTF-8; any other invalid byte means GBK.
  QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = check(QByteArrayView(head).first(wholeUtf8(head)));
  return check.hasError() ? TextEncoding::Gbk : TextEncoding::Utf8;
}

QString TextEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TextEncoding::Gbk:
      return QStringLiteral("GBK");
    case TextEncoding::Utf16:
      return QStringLiteral("UTF-16");
    case TextEncoding::Auto:
      break;
  }
  return QStringLiteral("自动");
}

TextFileReader::TextFileReader(const QString& path, TextEncoding encoding) : file_(path), forced_(encoding) {}

TextFileReader::~TextFileReader() = default;

bool TextFileReader::open(QString* error) {
  if (file_.open(QIODevice::ReadOnly)) return true;
  *error = file_.errorString();
  return false;
}

bool TextFileReader::next(QString* text, QString* error) {
  text->clear();
  error->clear();
  if (done_) return false;
  const qint64 asked = kChunkBytes;
  QByteArray bytes = file_.read(asked);
  if (file_.error() != QFileDevice::NoError) {
    *error = file_.errorString();
    done_ = true;
    return false;
  }
  // A short read or the end of the file marks the last chunk.
  const bool last = bytes.size() < asked || file_.atEnd();
  // A forced UTF-16 is left to the detection below, which picks UTF-16 only by its mark.
  if (kind_ == Kind::Unknown && forced_ != TextEncoding::Auto && forced_ != TextEncoding::Utf16) {
    // As the user said: UTF-8 (its mark skipped) or GBK, whatever the bytes look like.
    if (forced_ == TextEncoding::Utf8) {
      kind_ = Kind::Utf8;
      if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    } else {
      kind_ = Kind::Gbk;
      gbk_ = std::make_unique<Gbk::Decoder>();
    }
  }
  if (kind_ == Kind::Unknown) {
    if (last) {
      // The whole file in one piece: decoded as it always was.
      *text = DecodeTextFile(bytes);
      done_ = true;
      return true;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
      kind_ = Kind::Utf8;
      bytes.remove(0, 3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
      kind_ = Kind::Utf16;
      utf16_.emplace(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
      bytes.remove(0, 2);
    } else {
      // The same check as DetectTextEncoding, applied to this first chunk.
      QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString checked = check(QByteArrayView(bytes).first(wholeUtf8(bytes)));
      kind_ = check.hasError() ? Kind::Gbk : Kind::Utf8;
      if (kind_ == Kind::Gbk) gbk_ = std::make_unique<Gbk::Decoder>();
    }
  }
  *text = decode(bytes, last);
  done_ = last;
  return true;
}

QString TextFileReader::decode(const QByteArray& bytes, bool last) {
  switch (kind_) {
    case Kind::Utf16:
      // The decoder made in next is stateful, so a code unit split between chunks is completed by
      // the next call.
      return (*utf16_)(bytes);
    case Kind::Gbk:
      return gbk_->decode(bytes, last);
    default: {
      // carry_ holds the bytes of a character the previous chunk cut short. They are put in front
      // here, and any new cut tail is held back, except on the last chunk, which is decoded whole.
      const QByteArray in = carry_ + bytes;
      const qsizetype whole = last ? in.size() : wholeUtf8(in);
      carry_ = in.mid(whole);
      return QString::fromUtf8(in.constData(), whole);
    }
  }
}
