#pragma once
// GBK (code page 936) at the edges of the program: files, the gateway form,
// INI values. Everything inside is UTF-16 (QString).
#include <QByteArray>
#include <QString>

namespace Gbk {
// Text to GBK bytes. A character GBK cannot represent becomes '?'.
QByteArray encode(const QString& text);
// GBK bytes to text. An invalid sequence becomes U+FFFD.
QString decode(const QByteArray& bytes);
// Length of the text in GBK bytes (a Chinese character takes two).
qsizetype byteLength(const QString& text);

// GBK bytes to text a piece at a time, for files read in chunks: a character cut by the
// end of one piece is completed by the next, so the pieces give the same text as decode()
// of the whole. The last piece (`last`) turns an unfinished character into U+FFFD.
class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  QString decode(const QByteArray& bytes, bool last);

 private:
  void* cd_;
  QByteArray carry_;  // the start of a character cut by the previous piece
};
}  // namespace Gbk
