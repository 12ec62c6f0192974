#pragma once
// What a send task will cost, worked out before it starts: the recipients that will be
// sent to, the units each is charged (messages of an SMS task), the cost and the balance
// left afterwards. SMS tasks are charged per message; voice, MMS and fax tasks once per
// number at their own unit price.
#include <QString>

#include <optional>

#include "account/Amount.h"

struct CostPreview {
  qint64 recipients = 0;               // the numbers the task is charged for
  int segments = 0;                    // messages per recipient (SMS)
  qint64 messages = 0;                 // recipients x segments
  bool perNumber = false;              // one charge per number, no messages
  bool ownTexts = false;               // personal messages: each recipient by its own text
  qint64 repeats = 0;                  // numbers of the list that repeat one before them (not counted)
  std::optional<Amount> cost;          // nothing when the price is not a number
  std::optional<Amount> balanceAfter;  // nothing when the balance or the price is not a number

  // An SMS task: `segments` messages to each of `recipients` at `price` a message.
  static CostPreview of(qint64 recipients, int segments, const QString& price, const QString& balance);
  // An SMS task of texts of their own (personal messages): `messages` in all, each
  // recipient counted by the length of its own text (`ownTexts`; `segments` stays 0).
  static CostPreview ofMessages(qint64 recipients, qint64 messages, const QString& price, const QString& balance);
  // A voice, MMS or fax task: `numbers` charged `price` each.
  static CostPreview ofNumbers(qint64 numbers, const QString& price, const QString& balance);
  // The entries of an SMS numbers text that a task sends to (one pass over the text).
  static qint64 sendableEntries(const QString& numbersText);
  // The same entries, and how many of them repeat an entry before them.
  struct Sendable {
    qint64 entries = 0;
    qint64 repeats = 0;
  };
  static Sendable sendable(const QString& numbersText);
  // The figures with `repeats` numbers of the list left out as repeated.
  CostPreview withRepeats(qint64 repeats) const;

  // "有效号码 3 个 × 2 条 = 6 条，费用 0.48 元，发送后余额 99.52 元" (per message),
  // "号码 3 个，费用 0.90 元，发送后余额 99.10 元" (per number), amounts as money is shown; with repeated numbers left
  // out, "号码 5 个，其中重复 2 个；有效号码 3 个 × …" and "号码 5 个，其中重复 2 个，按 3 个计：…".
  QString line() const;
  // The line without the repeats.
  QString figures() const;
  // Whether the balance after the task is below zero.
  bool overdrawn() const;
  // Whether the cost reaches `threshold` (yuan); a threshold that is not a number never does.
  bool reaches(const QString& threshold) const;
  static QString confirmationCaption() { return QStringLiteral("发送前确认"); }
  // The question at a send whose list holds `repeats` numbers listed before: yes sends each
  // number once (the default), no sends the list as it is.
  static QString repeatsQuestion(qint64 repeats);
  static QString repeatsCaption() { return QStringLiteral("重复号码"); }
  QString confirmationText() const;
};
