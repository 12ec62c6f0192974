#pragma once
// The form encoder of the SMS gateway, also used for every query value we send: the
// value as GBK bytes, ASCII letters, digits, "-", "." and "_" kept, a blank written as
// "%20" and every other byte as "%XX" (upper-case hexadecimal).
#include <QByteArray>
#include <QString>

QByteArray GbkFormEncode(const QString& value);

// The body of one gateway request: id, pwd, to, content, time and the fixed "ac=vavuvi",
// in that order, joined by "&". `content` is sent without its leading and trailing
// blanks; `time` is empty for an immediate send.
QByteArray GatewayFormBody(const QString& id, const QString& pwd, const QString& to, const QString& content,
                           const QString& time);
