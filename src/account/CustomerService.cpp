#include "account/CustomerService.h"

#include <QUrl>

namespace CustomerService {

bool chatVisible(const QString& agentcode) {
  const QString code = agentcode.toLower();
  return code == QStringLiteral("lumex") || code == QStringLiteral("sarbe");
}

QString pageUrl(const QString& siteBaseUrl, const QString& agentcode, const QString& uid) {
  return siteBaseUrl + QStringLiteral("/kf.asp?agentcode=") + QString::fromLatin1(QUrl::toPercentEncoding(agentcode)) +
         QStringLiteral("&uid=") + QString::fromLatin1(QUrl::toPercentEncoding(uid));
}

QStringList websArguments(const QString& siteBaseUrl, const QString& agentcode, const QString& uid) {
  return {QStringLiteral("咨询客服"), QStringLiteral("'"),   QStringLiteral("'"), pageUrl(siteBaseUrl, agentcode, uid),
          QStringLiteral("558"),      QStringLiteral("455"), QStringLiteral("0")};
}

}  // namespace CustomerService
