#pragma once
// What a send task will cost, worked out before it starts: the recipients that will be
// sent to, messages per recipient, messages, cost and the balance left afterwards.
#include <QString>

#include <optional>

#include "account/Amount.h"

struct CostPreview {
  qint64 recipients = 0;               // entries 10 to 12 characters long, blanks and quotes removed
  int segments = 0;                    // messages per recipient
  qint64 messages = 0;                 // recipients x segments
  std::optional<Amount> cost;          // nothing when the price is not a number
  std::optional<Amount> balanceAfter;  // nothing when the balance or the price is not a number

  static CostPreview of(qint64 recipients, int segments, const QString& price, const QString& balance);
  // The entries of a numbers text that a task sends to (one pass over the text).
  static qint64 sendableEntries(const QString& numbersText);

  // "有效号码 3 个 × 2 条 = 6 条，费用 0.48 元，发送后余额 99.52 元"
  QString line() const;
  // Whether the cost reaches `threshold` (yuan); a threshold that is not a number never does.
  bool reaches(const QString& threshold) const;
  static QString confirmationCaption() { return QStringLiteral("发送前确认"); }
  QString confirmationText() const;
};
