/*
 * Turns the compose box's text into what is sent and counted. normalise and outgoing clean the
 * text, and asSent and unsendable run it through GBK to find what the gateway cannot carry.
 * limitOf and count turn the session's per-message limit into the counters and the long-message
 * question. No function keeps state; each works only on the string it is given.
 */
#include "sms/MessageText.h"

#include <QList>

#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace MessageText {

namespace {
// Characters of one part of a long (concatenated) message.
constexpr int kLongPart = 67;
constexpr int kDefaultLimit = 60;
}  // namespace

QString initialNote() {
  return QStringLiteral("个字计费，长短信按67个字计费");
}

QString normalise(const QString& text) {
  QString out = text;
  out.replace(u'\'', u'"');
  out.remove(u'\n');
  out.remove(u'\r');
  return out;
}

QString outgoing(const QString& text) {
  return TrimBlanks(normalise(text));
}

QString asSent(const QString& text) {
  return Gbk::decode(Gbk::encode(text));
}

QString unsendable(const QString& text) {
  QString out;
  if (text.isEmpty()) return out;
  // One pass through GBK: every code point comes back as itself (or its GBK twin) or
  // as one "?"; a "?" where the text had none marks a character that cannot go.
  const QList<uint> before = text.toUcs4();
  const QList<uint> after = asSent(text).toUcs4();
  // When the round trip keeps the number of code points, the two lists line up and position i can
  // be compared directly; otherwise each character is encoded on its own.
  const bool aligned = before.size() == after.size();
  QList<uint> seen;
  for (qsizetype i = 0; i < before.size(); ++i) {
    const uint c = before[i];
    // Characters below 0x80 pass through GBK unchanged, which also keeps a typed "?" from being
    // reported; a character already listed is not checked again.
    if (c < 0x80 || seen.contains(c)) continue;
    const char32_t one[] = {c};
    const bool lost = aligned ? after[i] == u'?' : Gbk::encode(QString::fromUcs4(one, 1)) == "?";
    if (!lost) continue;
    seen << c;
    out += QString::fromUcs4(one, 1);
  }
  return out;
}

QString unsendableWarning(const QString& characters) {
  return QStringLiteral("以下字符无法发送，将以“?”代替：") + characters;
}

int limitOf(const QString& sessionLimit) {
  bool ok = false;
  const int limit = sessionLimit.trimmed().toInt(&ok);
  return ok && limit > 0 ? limit : kDefaultLimit;
}

Counters count(const QString& text, int limit) {
  Counters c;
  c.characters = int(text.size());
  // Past the limit, the text is billed in long parts of 67 only when the limit itself is above 67.
  // Example: 100 characters with limit 70 gives billed 67 and segments (99 / 67) + 1 = 2; with
  // limit 60 it gives billed 60, a note naming 60, and segments (99 / 60) + 1 = 2.
  if (c.characters > limit && limit > kLongPart) {
    c.billed = kLongPart;
  } else {
    c.billed = limit;
    if (limit < kLongPart) c.note = QStringLiteral("个字计费，长短信按%1个字计费").arg(limit);
  }
  c.segments = c.characters == 0 ? 0 : (c.characters - 1) / c.billed + 1;
  return c;
}

bool needsConfirmation(int characters, int limit) {
  return characters > limit;
}

QString confirmationCaption() {
  return QStringLiteral("长短信提醒");
}

QString confirmationText(int limit, qint64 numbers, qint64 segments) {
  return QStringLiteral("短信内容超过 ") + QString::number(limit) + QStringLiteral(" 个字符，将按 ") +
         QString::number(numbers) + QStringLiteral(" x ") + QString::number(segments) + QStringLiteral(" =") +
         QString::number(numbers * segments) + QStringLiteral("条发送和计费。  确认继续发送吗？");
}

}  // namespace MessageText
