/*
 * Works out the counts, cost and remaining balance of a send task from a recipient count, a price
 * text and a balance text. It then formats them into the confirmation texts. The factories fill
 * the figures, sendable and sendableEntries count the entries of a numbers text, and withRepeats
 * records repeats for line to report.
 */
#include "account/CostPreview.h"

#include <QSet>
#include <QStringView>

#include <deque>

namespace {

QString money(const std::optional<Amount>& a) {
  // An amount whose text did not parse shows as a dash.
  return a ? a->toDisplay() : QStringLiteral("—");
}

}  // namespace

CostPreview CostPreview::of(qint64 recipients, int segments, const QString& price, const QString& balance) {
  CostPreview p;
  p.recipients = recipients;
  p.segments = segments;
  p.messages = recipients * segments;
  const std::optional<Amount> unit = Amount::parse(price);
  const std::optional<Amount> left = Amount::parse(balance);
  // Without a price both cost and balanceAfter stay empty; without a balance only balanceAfter
  // does.
  if (unit) p.cost = *unit * p.messages;
  if (unit && left) p.balanceAfter = *left - *p.cost;
  return p;
}

CostPreview CostPreview::ofMessages(qint64 recipients, qint64 messages, const QString& price, const QString& balance) {
  // of priced one message per recipient, so segments, messages, cost and balanceAfter are all
  // redone for the real message total.
  CostPreview p = of(recipients, 1, price, balance);
  p.segments = 0;
  p.ownTexts = true;
  p.messages = messages;
  const std::optional<Amount> unit = Amount::parse(price);
  const std::optional<Amount> left = Amount::parse(balance);
  p.cost = unit ? std::optional<Amount>(*unit * messages) : std::nullopt;
  p.balanceAfter = unit && left ? std::optional<Amount>(*left - *p.cost) : std::nullopt;
  return p;
}

CostPreview CostPreview::ofNumbers(qint64 numbers, const QString& price, const QString& balance) {
  // With one segment, messages equals numbers and the cost is numbers × price.
  CostPreview p = of(numbers, 1, price, balance);
  p.perNumber = true;
  return p;
}

qint64 CostPreview::sendableEntries(const QString& numbersText) {
  // The task's rule: blanks and quotes vanish, commas and line breaks separate entries,
  // and only entries of 10, 11 or 12 characters are sent.
  qint64 found = 0;
  int length = 0;
  auto close = [&] {
    // Only lengths 10 to 12 count, so the empty entry between "\r" and "\n" is skipped.
    if (length >= 10 && length <= 12) ++found;
    length = 0;
  };
  for (const QChar c : numbersText) {
    if (c == u' ' || c == u'\'') continue;
    if (c == u',' || c == u'\n' || c == u'\r')
      close();
    else
      ++length;
  }
  // Closes the last entry, which has no separator after it.
  close();
  return found;
}

CostPreview::Sendable CostPreview::sendable(const QString& numbersText) {
  // As sendableEntries, with each sendable entry kept to see whether it comes again. An
  // entry with blanks or quotes inside is compared without them.
  Sendable out;
  // The set holds views into numbersText or into cleaned. A deque keeps its existing elements in
  // place on push_back, so earlier views stay valid.
  QSet<QStringView> seen;
  std::deque<QString> cleaned;  // owns the entries that had to be rewritten
  qsizetype start = 0;
  int length = 0;
  bool dirty = false;
  const qsizetype size = numbersText.size();
  auto close = [&](qsizetype end) {
    if (length >= 10 && length <= 12) {
      ++out.entries;
      // The view runs from just after the previous separator, blanks included, which is why a
      // dirty entry is rewritten without them.
      QStringView entry = QStringView(numbersText).mid(start, end - start);
      if (dirty) {
        QString c;
        c.reserve(length);
        for (const QChar ch : entry)
          if (ch != u' ' && ch != u'\'') c += ch;
        cleaned.push_back(c);
        entry = cleaned.back();
      }
      // "13800138000,138 0013 8000" gives two entries and one repeat, because the second entry is
      // cleaned before the lookup.
      if (seen.contains(entry))
        ++out.repeats;
      else
        seen.insert(entry);
    }
    length = 0;
    dirty = false;
    // Skips the separator at end.
    start = end + 1;
  };
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = numbersText[i];
    if (c == u' ' || c == u'\'') {
      dirty = true;
      continue;
    }
    if (c == u',' || c == u'\n' || c == u'\r')
      close(i);
    else
      ++length;
  }
  close(size);
  return out;
}

CostPreview CostPreview::withRepeats(qint64 count) const {
  CostPreview p = *this;
  // Only the count is stored; recipients and cost stay as given.
  p.repeats = count;
  return p;
}

QString CostPreview::line() const {
  if (repeats <= 0) return figures();
  // recipients already leaves out the repeats, so the listed total is recipients + repeats: 3 and
  // 2 show as 5.
  const QString repeated = QStringLiteral("号码 %1 个，其中重复 %2 个").arg(recipients + repeats).arg(repeats);
  if (perNumber)
    return repeated + QStringLiteral("，按 %1 个计：费用 %2 元，发送后余额 %3 元")
                          .arg(recipients)
                          .arg(money(cost), money(balanceAfter));
  return repeated + QStringLiteral("；") + figures();
}

QString CostPreview::figures() const {
  // perNumber is tested before ownTexts, so it decides the form when both are set.
  if (perNumber)
    return QStringLiteral("号码 %1 个，费用 %2 元，发送后余额 %3 元")
        .arg(recipients)
        .arg(money(cost), money(balanceAfter));
  if (ownTexts)
    return QStringLiteral("个性短信 %1 个号码，共 %2 条（每个号码按自己的内容计），费用 %3 元，发送后余额 %4 元")
        .arg(recipients)
        .arg(messages)
        .arg(money(cost), money(balanceAfter));
  return QStringLiteral("有效号码 %1 个 × %2 条 = %3 条，费用 %4 元，发送后余额 %5 元")
      .arg(recipients)
      .arg(segments)
      .arg(messages)
      .arg(money(cost), money(balanceAfter));
}

bool CostPreview::overdrawn() const {
  // False when the balance after is unknown.
  return balanceAfter && *balanceAfter < Amount();
}

bool CostPreview::reaches(const QString& threshold) const {
  const std::optional<Amount> limit = Amount::parse(threshold);
  // A cost equal to the threshold counts as reaching it.
  return cost && limit && !(*cost < *limit);
}

QString CostPreview::confirmationText() const {
  return QStringLiteral("本次发送：%1。\n确认发送吗？").arg(line());
}

QString CostPreview::repeatsQuestion(qint64 repeats) {
  return QStringLiteral(
             "号码中有重复号码 %1 个。\n每个号码只发送一次吗？\n\n"
             "是：重复的号码只发送一次（推荐）\n否：按列表全部发送，重复的号码会重复收费")
      .arg(repeats);
}
