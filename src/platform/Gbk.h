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
}  // namespace Gbk
