#include "media/MediaTask.h"

#include <QVariantList>

#include "account/Amount.h"
#include "data/OptOutList.h"

namespace MediaTask {

QString numberList(const QString& numbersText) {
  QString out = numbersText.trimmed();
  out.replace(u'\n', u',');
  out.remove(u' ');
  out.remove(u'\r');
  return out;
}

int dropOptedOut(Database& db, const QString& account, QStringList* lines) {
  QStringList numbers;
  for (const QString& line : *lines) numbers << line.section(u',', 0, 0);
  QStringList kept = numbers;
  const int removed = OptOutList::removeListed(db, account, &kept);
  if (removed <= 0) return removed;
  // `kept` holds the numbers of the remaining lines in their order: walk both lists.
  QStringList out;
  int k = 0;
  for (int i = 0; i < lines->size() && k < kept.size(); ++i) {
    if (numbers[i] != kept[k]) continue;
    out << lines->at(i);
    ++k;
  }
  *lines = out;
  return removed;
}

std::optional<QString> deducted(const QString& money, const QString& cost) {
  const std::optional<Amount> m = Amount::parse(money);
  const std::optional<Amount> c = Amount::parse(cost);
  if (!m || !c) return std::nullopt;
  return (*m - *c).toString();
}

bool below(const QString& balance, const QString& cost) {
  const std::optional<Amount> b = Amount::parse(balance);
  const std::optional<Amount> c = Amount::parse(cost);
  return b && c && *b < *c;
}

QVariantList dayRange(const QString& account, const QDate& from, const QDate& to) {
  return {account, from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
          to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
}

}  // namespace MediaTask
