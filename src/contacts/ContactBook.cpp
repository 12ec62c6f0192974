/*
 * Describes and edits the telbook table, where each row belongs to an account (uid, always
 * trimmed) and a group (tid). The list functions return ListQuery descriptions built by listOf,
 * all in ascending key order, for a caller to page through. The edit functions run SQL through
 * Database and fill the optional error string on failure. CheckNumber and messageOf check a typed
 * number and turn the result into the text shown.
 */
#include "contacts/ContactBook.h"

#include "data/Database.h"

namespace ContactBook {

namespace {

const QString kTable = QStringLiteral("telbook");
const QString kKey = QStringLiteral("id");

// Every list shares the table, the key and ascending order; only the filter and its bound values
// differ.
ListQuery listOf(const QString& where, const QVariantList& params) {
  ListQuery q;
  q.table = kTable;
  q.key = kKey;
  q.descending = false;  // storage order
  q.where = where;
  q.params = params;
  return q;
}

// Writes error only when the statement fails and a non-null pointer was given; a caller passing
// nullptr just gets false.
bool run(Database& db, const QString& sql, const QVariantList& params, QString* error) {
  const Database::Result r = db.exec(sql, params);
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

}  // namespace

QList<ListColumn> gridColumns() {
  return {{QStringLiteral("号码"), QStringLiteral("mobno"), 14},
          {QStringLiteral("姓名"), QStringLiteral("tname"), 18},
          {QStringLiteral("其它联系方式"), QStringLiteral("othertel"), 25},
          {QStringLiteral("备注"), QStringLiteral("memo"), 100}};
}

// The account's whole lists read the table in key order ("+uid": not through the
// (uid, tid) index, which hands the rows over group by group, so that a list of most of
// the table would be sorted whole before its first page, and would be read row by row
// through the index instead of page by page).
ListQuery allContacts(const QString& account) {
  return listOf(QStringLiteral("+uid = ?"), {account.trimmed()});
}

ListQuery groupContacts(const QString& account, int group) {
  // Group 0 stands for the whole account and gets exactly the query of allContacts.
  if (group == 0) return allContacts(account);
  return listOf(QStringLiteral("uid = ? AND tid = ?"), {account.trimmed(), group});
}

ListQuery searchContacts(const QString& account, bool byName, const QString& word) {
  const QString field = byName ? QStringLiteral("tname") : QStringLiteral("mobno");
  // The column name comes from two fixed choices, so only it is spliced into the SQL, and the word
  // stays a bound value; backslash is declared as the escape character for the pattern
  // LikeContains builds.
  return listOf(QStringLiteral("+uid = ? AND %1 LIKE ? ESCAPE '\\'").arg(field),
                {account.trimmed(), LikeContains(word.trimmed())});
}

NumberCheck CheckNumber(const QString& number) {
  if (number.isEmpty()) return NumberCheck::Empty;
  // A single inner dot is allowed: "138.5" passes, while ".5", "5." and "1.2.3" are NotDigits.
  if (number.startsWith(u'.') || number.endsWith(u'.') || number.count(u'.') > 1) return NumberCheck::NotDigits;
  // Only ASCII 0 to 9 and the dot pass, so "+86", spaces or full-width digits give NotDigits.
  for (const QChar c : number)
    if (c != u'.' && (c < u'0' || c > u'9')) return NumberCheck::NotDigits;
  return NumberCheck::Ok;
}

QString messageOf(NumberCheck check) {
  switch (check) {
    case NumberCheck::NotDigits:
      return QStringLiteral("手机号码请输入数字");
    case NumberCheck::Empty:
      return QStringLiteral("输入有误!");
    case NumberCheck::Ok:
      break;
  }
  // Ok has no message: the empty string.
  return QString();
}

qint64 addContact(Database& db, const QString& account, int group, const Contact& c, QString* error) {
  const Database::Result r =
      db.exec(QStringLiteral("INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) VALUES (?, ?, ?, ?, ?, ?)"),
              {c.mobno, c.tname, c.othertel, c.memo, account.trimmed(), group});
  // The new row's id on success, -1 on failure.
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return r.lastInsertId;
}

bool updateContact(Database& db, qint64 id, const Contact& c, QString* error) {
  return run(db, QStringLiteral("UPDATE telbook SET mobno = ?, tname = ?, othertel = ?, memo = ? WHERE id = ?"),
             {c.mobno, c.tname, c.othertel, c.memo, id}, error);
}

bool deleteContacts(Database& db, const std::vector<qint64>& ids, QString* error) {
  // The loop stops at the first failed delete and hands false to db.transaction together with that
  // error.
  return db.transaction(
      [&] {
        for (const qint64 id : ids)
          if (!run(db, QStringLiteral("DELETE FROM telbook WHERE id = ?"), {id}, error)) return false;
        return true;
      },
      error);
}

bool moveContacts(Database& db, const std::vector<qint64>& ids, int group, QString* error) {
  // Each id is updated on its own and the loop stops at the first failure, so ids before it stay
  // moved.
  for (const qint64 id : ids)
    if (!run(db, QStringLiteral("UPDATE telbook SET tid = ? WHERE id = ?"), {group, id}, error)) return false;
  return true;
}

bool deleteGroupContacts(Database& db, const QString& account, int group, QString* error) {
  // Unlike groupContacts, group 0 is not the whole account here: only rows whose tid is 0 are
  // deleted.
  return run(db, QStringLiteral("DELETE FROM telbook WHERE uid = ? AND tid = ?"), {account.trimmed(), group}, error);
}

}  // namespace ContactBook
