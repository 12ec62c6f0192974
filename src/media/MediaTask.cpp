/*
 * Small helpers the media channels share: a number box turned into a comma list, a
 * balance-below-cost test, and the bind values for a day-range query.
 */
#include "media/MediaTask.h"

#include <QVariantList>

#include "account/Amount.h"

namespace MediaTask {

QString numberList(const QString& numbersText) {
  QString out = numbersText.trimmed();
  out.replace(u'\n', u',');
  out.remove(u' ');
  out.remove(u'\r');
  return out;
}

bool below(const QString& balance, const QString& cost) {
  const std::optional<Amount> b = Amount::parse(balance);
  const std::optional<Amount> c = Amount::parse(cost);
  // False when either amount fails to parse, so an unreadable amount never counts as too low.
  return b && c && *b < *c;
}

QVariantList dayRange(const QString& account, const QDate& from, const QDate& to) {
  // The end bound is the midnight after `to`, so the whole of that day falls in the range.
  return {account, from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
          to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")};
}

}  // namespace MediaTask
