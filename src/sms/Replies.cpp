/*
 * Turns the service's reply page into rows of table backsms and builds the inbox queries over
 * them. fetchUrl and fetch get the body, and carriesReplies and records split it. storedTime
 * normalizes each record's time, and store inserts the records in order, passing unsubscribe
 * replies on to OptOutList. The list queries read from kJoined, and replyOfKey maps a list row's
 * key back to its reply.
 */
#include "sms/Replies.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "data/Database.h"
#include "data/OptOutList.h"
#include "platform/TextItems.h"
#include "service/ServiceQuery.h"

namespace Replies {

namespace {

// A list row is one reply with one matching contact (or none): its key is the reply's
// `bid` in the high half and the contact's `id` (0 for none) in the low half, so rows are
// unique and ordered by reply, newest first.
constexpr qint64 kKeyShift = qint64(1) << 32;

// rk multiplies bid by 2^32 (the same factor as kKeyShift) and adds the contact id, or 0 when no
// contact matches. For example, bid 7 with contact 3 gives 30064771075. Keys stay unique only
// while contact ids stay below 2^32. The join also requires t.uid = b.uid, so only the reply
// owner's contacts pair up.
const QString kJoined = QStringLiteral(
    "(SELECT b.bid * 4294967296 + ifnull(t.id, 0) AS rk, b.uid AS uid, b.mobno AS mobno, "
    "ifnull(t.tname, '') AS tname, b.msp AS msp, b.intime AS intime, b.msg AS msg "
    "FROM backsms b LEFT JOIN telbook t ON t.mobno = b.mobno AND t.uid = b.uid)");

// Undoes the blank-to-^ swap made in records(), so a ^ that the service itself sent also comes
// back as a blank.
QString fieldText(const QString& field) {
  QString out = field;
  out.replace(u'^', u' ');
  return out;
}

}  // namespace

QString fetchUrl(const QString& serviceBase, const QString& account, const QString& password) {
  return ServiceQuery(serviceBase, QStringLiteral("/sys_port/Gateway/mo.asp"))
      .add(QStringLiteral("id"), account)
      .add(QStringLiteral("pwd"), password)
      .url();
}

FetchReply fetch(const QString& url, const HttpTimeouts& timeouts) {
  const HttpFormReply r = HttpPostForm(url, QByteArray(), "application/x-www-form-urlencoded", timeouts);
  return FetchReply{r.ok, r.text, r.error};
}

bool carriesReplies(const QString& body) {
  const qsizetype bar = body.indexOf(u'|');
  // A bar at index 0 and no bar at all (-1) both fail this test; that is how a body opening with
  // "|" is rejected.
  return bar > 0;
}

QList<QStringList> records(const QString& body) {
  QString text = body;
  // "<br>" becomes the record separator before the split. Blanks are hidden as ^ during the split
  // and restored field by field by fieldText.
  text.replace(QStringLiteral("<br>"), QStringLiteral("/"));
  text.replace(u' ', u'^');
  QList<QStringList> out;
  for (const QString& record : DelimitedList(text, u'/')) {
    QStringList fields;
    for (const QString& f : DelimitedList(record, u'|')) fields << fieldText(f);
    out << fields;
  }
  return out;
}

std::optional<QString> storedTime(const QString& serviceTime) {
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
  const QRegularExpressionMatch m = form.match(serviceTime);
  if (!m.hasMatch()) return std::nullopt;
  // The pattern only checks the digit shape; QDate and QTime then reject values such as month 13
  // or hour 25. Missing time groups capture empty strings, whose toInt() is 0, so a date alone
  // becomes 00:00:00 and missing seconds become 00. For example, month 3, day 5 and 9:07 come out
  // zero-padded as 03-05 09:07:00 after the year.
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

StoreResult store(Database& db, const QString& account, const QString& body, const QStringList& unsubscribeWords) {
  StoreResult result;
  // A body without replies returns with carried false and stores nothing.
  if (!carriesReplies(body)) return result;
  result.carried = true;
  for (const QStringList& fields : records(body)) {
    // Fields 0 to 3 are the number, the text, the port and the time; any fields after them are
    // ignored.
    if (fields.size() < 4) {
      result.failed = true;
      result.error = QStringLiteral("a record with fewer than four fields");
      return result;
    }
    const std::optional<QString> time = storedTime(fields[3]);
    if (!time) {
      result.failed = true;
      result.error = QStringLiteral("unreadable time: ") + fields[3];
      return result;
    }
    const Database::Result r =
        db.exec(QStringLiteral("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES (?, ?, ?, ?, ?)"),
                {account, fields[0], fields[1], fields[2], *time});
    if (!r.ok) {
      result.failed = true;
      result.error = r.error;
      return result;
    }
    ++result.stored;
    // Checked only after the row is stored, because a failed insert has already returned.
    if (OptOutList::isUnsubscribe(fields[1], unsubscribeWords)) {
      // The reply is kept even when the list cannot take its number.
      const int added = OptOutList::add(db, account, {fields[0]});
      // Only a positive count from OptOutList::add is added to optedOut.
      if (added > 0) result.optedOut += added;
    }
  }
  return result;
}

QList<ListColumn> gridColumns() {
  return {{QStringLiteral("手机号码"), QStringLiteral("mobno"), 12},
          {QStringLiteral("姓名"), QStringLiteral("tname"), 12},
          {QStringLiteral("端口"), QStringLiteral("msp"), 15},
          {QStringLiteral("回复时间"), QStringLiteral("intime"), 18},
          {QStringLiteral("回内容"), QStringLiteral("msg"), 58}};
}

ListQuery allList(const QString& account) {
  ListQuery q;
  q.table = kJoined;
  q.key = QStringLiteral("rk");
  q.where = QStringLiteral("uid = ?");
  q.params = {account};
  q.descending = true;
  return q;
}

ListQuery searchList(const QString& account, SearchBy by, const QString& keyword) {
  ListQuery q = allList(account);
  // Both choices bind the keyword the same way; only the column searched changes.
  q.where += by == SearchBy::Text ? QStringLiteral(" AND instr(ifnull(msg, ''), ?) > 0")
                                  : QStringLiteral(" AND instr(ifnull(mobno, ''), ?) > 0");
  q.params << keyword.trimmed().left(kKeywordMaxLength);
  return q;
}

qint64 replyOfKey(qint64 listKey) {
  // Integer division drops the contact half of the key; a negative key gives -1 instead.
  return listKey < 0 ? -1 : listKey / kKeyShift;
}

bool deleteReply(Database& db, const QString& account, qint64 bid, QString* error) {
  // Deleting by bid removes every list row of that reply, one per matched contact. The uid
  // condition limits the delete to the account's own replies.
  const Database::Result r = db.exec(QStringLiteral("DELETE FROM backsms WHERE bid = ? AND uid = ?"), {bid, account});
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

}  // namespace Replies
