/*
 * Percent-encodes text for the SMS gateway's form posts. Gbk::encode first turns the value into
 * GBK bytes, and each byte is then kept, written as "%20" or written as "%XX". GatewayFormBody
 * joins six such fields into one body.
 */
#include "service/GbkForm.h"

#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace {

bool keptAsIs(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

QByteArray GbkFormEncode(const QString& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = Gbk::encode(value);
  QByteArray out;
  // Each input byte yields at most three output bytes, so this one reservation covers every case.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    if (keptAsIs(c)) {
      out += c;
    } else if (c == ' ') {
      out += "%20";
    } else {
      // The cast makes a byte such as 0xB0 shift as 176, not as a negative char.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

QByteArray GatewayFormBody(const QString& id, const QString& pwd, const QString& to, const QString& content,
                           const QString& time) {
  return "id=" + GbkFormEncode(id) + "&pwd=" + GbkFormEncode(pwd) + "&to=" + GbkFormEncode(to) +
         "&content=" + GbkFormEncode(TrimBlanks(content)) + "&time=" + GbkFormEncode(time) + "&ac=vavuvi";
}
