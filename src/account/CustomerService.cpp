/*
 * Decides whether the customer-service chat is offered for an agent code. It also builds the page
 * URL and the launch arguments for the web pane program from the site base URL, the agent code and
 * the uid.
 */
#include "account/CustomerService.h"

#include "service/ServiceQuery.h"

namespace CustomerService {

bool chatVisible(const QString& agentcode) {
  // Lowercasing first makes the match case-insensitive.
  const QString code = agentcode.toLower();
  return code == QStringLiteral("lumex") || code == QStringLiteral("sarbe");
}

QString pageUrl(const QString& siteBaseUrl, const QString& agentcode, const QString& uid) {
  return ServiceQuery(siteBaseUrl, QStringLiteral("/kf.asp"))
      .add(QStringLiteral("agentcode"), agentcode)
      .add(QStringLiteral("uid"), uid)
      .url();
}

QStringList websArguments(const QString& siteBaseUrl, const QString& agentcode, const QString& uid) {
  return {QStringLiteral("咨询客服"), QStringLiteral("'"),   QStringLiteral("'"), pageUrl(siteBaseUrl, agentcode, uid),
          QStringLiteral("558"),      QStringLiteral("455"), QStringLiteral("0")};
}

}  // namespace CustomerService
