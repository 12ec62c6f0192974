/*
 * Works out personal messages in three steps. scan() cuts the text into plain pieces and {fields}.
 * PlanPersonal() fills the fields for each recipient from its cells and counts the result with
 * MessageText. GroupByText() merges recipients whose final texts match. sendableAs() then decides
 * from the plan's counters whether the send may go ahead.
 */
#include "sms/PersonalCompose.h"

#include <QHash>

#include "sms/MessageText.h"

namespace {

// A text cut into its plain pieces and its fields, once for all recipients.
struct Piece {
  QString plain;
  int column = -1;  // the column a field takes its value from; -1 for a plain piece
};

// Walks the text once, calling each(piece, isField) in order. Example "a{b}c{d": plain "a", then
// field "b"; no closing brace follows "c", so "c{d" is passed as plain text.
template <typename Each>
void scan(const QString& text, Each each) {
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(u'{', at);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 1);
    if (open < 0 || close < 0) {
      each(QStringView(text).mid(at), false);
      return;
    }
    // "{a{b}": the field is the innermost one.
    const qsizetype inner = text.lastIndexOf(u'{', close);
    // Everything from `at` up to the innermost brace is plain, so in "{a{b}" the text "{a" is a
    // plain piece.
    if (inner > at) each(QStringView(text).mid(at, inner - at), false);
    each(QStringView(text).mid(inner + 1, close - inner - 1), true);
    at = close + 1;
  }
}

}  // namespace

namespace PersonalText {

QStringList fieldsOf(const QString& text) {
  QStringList out;
  scan(text, [&](QStringView piece, bool field) {
    if (field && !out.contains(piece.toString())) out << piece.toString();
  });
  return out;
}

QStringList unknownFields(const QString& text, const QStringList& columns) {
  QStringList out;
  for (const QString& f : fieldsOf(text))
    if (!columns.contains(f)) out << f;
  return out;
}

QString fieldToken(const QString& column) {
  return u'{' + column + u'}';
}

QString withoutFields(const QString& text) {
  QString out;
  scan(text, [&](QStringView piece, bool field) {
    if (!field) out += piece;
  });
  return out;
}

}  // namespace PersonalText

bool PersonalPlan::sendableAs(EmptyFieldChoice choice, QString* why) const {
  QString reason;
  // The checks run in a fixed order, and only the first that fails is reported: unknown fields, no
  // recipients, empty fields under Stop, nothing left to send. Unknown ["a", "b"] are shown as
  // {a}、{b}.
  if (!unknown.isEmpty())
    reason = QStringLiteral("短信内容中的字段 %1 在表格中没有对应的列，不能发送。")
                 .arg(PersonalText::fieldToken(unknown.join(QStringLiteral("}、{"))));
  else if (messages.empty())
    reason = QStringLiteral("没有收件人。");
  else if (choice == EmptyFieldChoice::Stop && emptyRows > 0)
    reason = QStringLiteral("有 %1 行的字段为空（第一处：第 %2 行），请修改表格，或选择“发送空字段”或“跳过该行”。")
                 .arg(emptyRows)
                 .arg([this] {
                   for (const PersonalMessage& m : messages)
                     if (m.emptyField) return m.row;
                   return qint64(0);
                 }());
  else if (sendable == 0)
    reason = QStringLiteral("没有可发送的短信。");
  if (why) *why = reason;
  return reason.isEmpty();
}

PersonalPlan PlanPersonal(const QString& text, const QStringList& columns,
                          const std::vector<PersonalRecipient>& recipients, int limit, EmptyFieldChoice choice) {
  PersonalPlan plan;
  plan.unknown = PersonalText::unknownFields(text, columns);
  QList<Piece> pieces;
  scan(text, [&](QStringView piece, bool field) {
    if (field) {
      const int column = int(columns.indexOf(piece.toString()));
      // A field that no column carries stays in the text as its literal token, so the preview
      // shows it as typed.
      pieces << Piece{column < 0 ? PersonalText::fieldToken(piece.toString()) : QString(), column};
    } else {
      pieces << Piece{piece.toString(), -1};
    }
  });
  plan.messages.reserve(recipients.size());
  QString rendered;
  for (const PersonalRecipient& r : recipients) {
    PersonalMessage m;
    m.row = r.row;
    m.number = r.number;
    rendered.clear();
    for (const Piece& p : pieces) {
      if (p.column < 0) {
        rendered += p.plain;
        continue;
      }
      // A row with fewer cells than columns gives an empty value here, which counts as an empty
      // field just as a blank one does.
      const QString& value = r.cells.value(p.column);
      if (value.trimmed().isEmpty()) m.emptyField = true;
      rendered += value;
    }
    m.text = MessageText::outgoing(rendered);
    const MessageText::Counters c = MessageText::count(m.text, limit);
    m.characters = c.characters;
    m.segments = c.segments;
    // Empty rows are counted under every choice, but only Skip drops them; a text that ends up
    // empty is dropped under every choice.
    if (m.emptyField) {
      ++plan.emptyRows;
      m.skipped = choice == EmptyFieldChoice::Skip;
    }
    if (m.text.isEmpty()) m.skipped = true;
    if (!m.skipped) {
      ++plan.sendable;
      plan.totalSegments += m.segments;
    }
    plan.messages.push_back(std::move(m));
  }
  return plan;
}

std::vector<TextGroup> GroupByText(const std::vector<PersonalMessage>& messages) {
  std::vector<TextGroup> groups;
  QHash<QString, size_t> at;
  for (const PersonalMessage& m : messages) {
    if (m.skipped) continue;
    auto found = at.constFind(m.text);
    if (found == at.cend()) {
      // The hash maps each final text to its group's index, so groups keep the order of first
      // appearance; the segment count comes from the group's first message.
      found = at.insert(m.text, groups.size());
      groups.push_back(TextGroup{m.text, {}, m.segments});
    }
    groups[found.value()].numbers << m.number;
  }
  return groups;
}
