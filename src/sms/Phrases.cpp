/*
 * Builds the phrase pane's list queries and runs the phrase statements against table mbsms. Every
 * list query starts from visible(), which admits the account's own rows and the shared ones and
 * orders them by id, descending. The other list builders only narrow or replace its filter and
 * parameters, so each `?` in `where` must line up with one entry of `params`, in order.
 */
#include "sms/Phrases.h"

#include "data/Database.h"

namespace Phrases {

namespace {

// The two `?` take the account and kShared in that order, so a row owned by kShared shows for
// every account.
ListQuery visible(const QString& account) {
  ListQuery q;
  q.table = QStringLiteral("mbsms");
  q.key = QStringLiteral("id");
  q.where = QStringLiteral("(uid = ? OR uid = ?)");
  q.params = {account, kShared};
  q.descending = true;
  return q;
}

}  // namespace

QList<ListColumn> gridColumns() {
  return {{kColumnTitle, QStringLiteral("msg"), 0}};
}

ListQuery newestList(const QString& account) {
  ListQuery q = visible(account);
  q.limit = kNewestRows;
  return q;
}

ListQuery categoryList(const QString& account, int tid) {
  ListQuery q = visible(account);
  // A tid of 0 adds no filter, so the root lists every visible phrase.
  if (tid != 0) {
    q.where += QStringLiteral(" AND tid = ?");
    q.params << tid;
  }
  return q;
}

ListQuery searchList(const QString& account, const QString& keyword) {
  ListQuery q = visible(account);
  // ifnull makes a phrase with NULL text compare as empty text, which contains no non-empty
  // keyword.
  q.where += QStringLiteral(" AND instr(ifnull(msg, ''), ?) > 0");
  q.params << keyword.trimmed().left(kKeywordMaxLength);
  return q;
}

ListQuery ownList(const QString& account) {
  ListQuery q = visible(account);
  // The filter, the parameters and the order are all replaced, so shared phrases drop out and rows
  // come in ascending id.
  q.where = QStringLiteral("uid = ?");
  q.params = {account};
  q.descending = false;
  return q;
}

AddOutcome add(Database& db, const QString& account, int tid, const QString& text, QString* error) {
  // An empty text returns Empty without touching the database or setting `error`. The size check
  // counts the UTF-16 code units of the QString.
  if (text.isEmpty()) return AddOutcome::Empty;
  if (text.size() > kMaxChars) {
    if (error) *error = QStringLiteral("text longer than %1 characters").arg(kMaxChars);
    return AddOutcome::Failed;
  }
  const Database::Result r =
      db.exec(QStringLiteral("INSERT INTO mbsms (msg, tid, uid) VALUES (?, ?, ?)"), {text, tid, account});
  if (!r.ok) {
    if (error) *error = r.error;
    return AddOutcome::Failed;
  }
  return AddOutcome::Stored;
}

QString text(Database& db, qint64 id) {
  const Database::Result r = db.exec(QStringLiteral("SELECT msg FROM mbsms WHERE id = ?"), {id});
  return r.rows.isEmpty() ? QString() : r.rows[0].value(0).toString();
}

bool remove(Database& db, const QString& account, qint64 id, QString* error) {
  const Database::Result r =
      db.exec(QStringLiteral("DELETE FROM mbsms WHERE id = ? AND (uid = ? OR uid = ?)"), {id, account, kShared});
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool removeCategory(Database& db, const QString& account, int tid, QString* error) {
  const Database::Result r = db.exec(QStringLiteral("DELETE FROM mbsms WHERE uid = ? AND tid = ?"), {account, tid});
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

}  // namespace Phrases
