#pragma once
// A callback call from the voice pane's call page: the service rings the user's own
// number first and then connects the other party. The checks before the call, the
// request to "superphone.asp", the reading of its reply and the countdown shown while the
// call is set up.
// Partners: Unit12 (call page), VoiceTask (the `vlist` row); tests/unit/tst_voice_rules.cpp.
#include <QString>

#include <optional>

namespace CallbackCall {

inline const QString kDefaultNumber = QStringLiteral("0086");
inline const QString kBadNumber = QStringLiteral("号码有误！请查阅拔号规则。");
inline const QString kLowBalance = QStringLiteral("抱歉！您的余额低于10元。不能使用通话功能！");
inline const QString kCalling = QStringLiteral("正在呼叫，请稍候..");
// What the label says once the countdown has run out: the service took the call.
inline const QString kPlaced = QStringLiteral("呼叫已发起");

// Why a call may not be placed, checked in this order: a number (trimmed) shorter than
// 10 characters, a balance below 10 (a balance that is not a number counts as below).
enum class Refusal { BadNumber, LowBalance };
std::optional<Refusal> check(const QString& fromTel, const QString& toTel, const QString& balance);

// The request: account, password and both numbers trimmed, each value encoded as a query
// value.
QString url(const QString& serviceBase, const QString& account, const QString& password, const QString& fromTel,
            const QString& toTel);

// Whether the reply accepts the call (4 characters or more), and the message otherwise.
bool accepted(const QString& reply);
// Asks the service for the call at `url` (blocking; for a worker): the page's text, empty
// when the request failed.
QString place(const QString& url);
QString failure(const QString& reply);

// One tick of the countdown on counter `count`: the next counter, and the label's text,
// or nothing when the countdown ends (the label says kPlaced, timer stopped, counter 0).
struct Tick {
  int count = 0;
  std::optional<QString> label;
};
Tick tick(int count);

}  // namespace CallbackCall
