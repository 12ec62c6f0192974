#pragma once
// Personal messages: one text written with fields ("尊敬的{姓名}，您的订单{单号}已发货"),
// filled for each recipient from the columns of a sheet or the fields of a contact. The
// fields are checked against the columns before anything is sent, each recipient's final
// text is counted by its own length, and the recipients are grouped by identical final
// text, because the gateway takes one text per post. The personal mode of the SMS pane
// (PersonalPanel) shows what this works out; the send goes the plain send's road
// (SendEngine) with the groups.
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace PersonalText {

// The fields a text names, each once, in order of first appearance ("{姓名}" gives 姓名).
// A "{" without its "}" is plain text.
QStringList fieldsOf(const QString& text);
// The fields of `text` that no column of `columns` carries.
QStringList unknownFields(const QString& text, const QStringList& columns);
// "{姓名}"
QString fieldToken(const QString& column);
// Removes every field of `text`.
QString withoutFields(const QString& text);

}  // namespace PersonalText

// One recipient as read: its number and the values of the columns.
struct PersonalRecipient {
  qint64 row = 0;  // the sheet's row number (0 for a contact)
  QString number;
  QStringList cells;  // in the order of the columns
};

// What to do with a row in which a field the text uses is empty.
enum class EmptyFieldChoice {
  Stop,       // nothing is sent until the rows are fixed (the default)
  SendEmpty,  // the field is left empty in the text
  Skip,       // the row is not sent
};

// One recipient's final text and what it costs.
struct PersonalMessage {
  qint64 row = 0;
  QString number;
  QString text;  // as it leaves the pane (MessageText::outgoing)
  int characters = 0;
  int segments = 0;
  bool emptyField = false;  // a field the text uses was empty in this row
  bool skipped = false;     // left out (EmptyFieldChoice::Skip)
};

struct PersonalPlan {
  QStringList unknown;  // fields no column has: nothing may be sent
  std::vector<PersonalMessage> messages;
  qint64 emptyRows = 0;  // rows with an empty field
  qint64 sendable = 0;   // messages not skipped
  qint64 totalSegments = 0;

  // False with the reason (`why`) when the plan must not be sent as `choice` says.
  bool sendableAs(EmptyFieldChoice choice, QString* why) const;
};

// The final texts of `text` for each recipient, with a per-message `limit`.
PersonalPlan PlanPersonal(const QString& text, const QStringList& columns,
                          const std::vector<PersonalRecipient>& recipients, int limit, EmptyFieldChoice choice);

// Recipients with the same final text, in order of first appearance.
struct TextGroup {
  QString text;
  QStringList numbers;
  int segments = 1;
};
std::vector<TextGroup> GroupByText(const std::vector<PersonalMessage>& messages);
