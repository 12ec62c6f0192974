/*
 * Holds the account state and adjusts its balance: the constructor derives the default endpoint,
 * and charge subtracts a cost through Amount, notifying only on success.
 */
#include "account/Session.h"

#include "account/Amount.h"
#include "settings/InstallSettings.h"

Session::Session(QObject* parent)
    : QObject(parent), service_url(InstallSettings::current().soapBaseUrl + QStringLiteral("/Service.asmx")) {}

std::optional<QString> Session::balanceAfter(const QString& money, const QString& cost) {
  const std::optional<Amount> m = Amount::parse(money);
  const std::optional<Amount> c = Amount::parse(cost);
  if (!m || !c) return std::nullopt;
  return (*m - *c).toString();
}

bool Session::charge(const QString& cost) {
  const std::optional<QString> after = balanceAfter(money, cost);
  // An unparsable value leaves money unchanged and sends no signal.
  if (!after) return false;
  money = *after;
  notifyChanged();
  return true;
}
