/*
 * check gates a callback call, url builds the request that place sends with a blocking GET,
 * accepted and failure read its reply, and tick steps the countdown label.
 */
#include "media/CallbackCall.h"

#include "account/Amount.h"
#include "service/HttpClient.h"
#include "service/ServiceQuery.h"

namespace CallbackCall {

std::optional<Refusal> check(const QString& fromTel, const QString& toTel, const QString& balance) {
  if (fromTel.trimmed().size() < 10 || toTel.trimmed().size() < 10) return Refusal::BadNumber;
  const std::optional<Amount> money = Amount::parse(balance);
  // A balance that does not parse is refused as low; "9.99" is refused and "10.00" passes.
  if (!money || *money < *Amount::parse(QStringLiteral("10"))) return Refusal::LowBalance;
  return std::nullopt;
}

QString url(const QString& serviceBase, const QString& account, const QString& password, const QString& fromTel,
            const QString& toTel) {
  return ServiceQuery(serviceBase, QStringLiteral("/voice_service/superphone.asp"))
      .add(QStringLiteral("id"), account.trimmed())
      .add(QStringLiteral("pwd"), password.trimmed())
      .add(QStringLiteral("from_no"), fromTel.trimmed())
      .add(QStringLiteral("to_no"), toTel.trimmed())
      .url();
}

bool accepted(const QString& reply) {
  return reply.size() >= 4;
}

QString failure(const QString& reply) {
  return QStringLiteral("呼叫失败！错误码：") + reply;
}

Tick tick(int count) {
  // Traced: 0 gives {1, "…10"}, 10 gives {11, "…0"}, 11 gives {0, nothing}, so eleven labels count
  // 10 down to 0 and the twelfth tick ends it.
  if (count > 10) return {0, std::nullopt};
  const int next = count + 1;
  return {next, kCalling + QString::number(11 - next)};
}

QString place(const QString& url) {
  return HttpGetText(url);
}

}  // namespace CallbackCall
