/*
 * Keeps each account's opt-out numbers in table optout, recognises unsubscribe replies, and strips
 * listed numbers from a task's entries. add() and remove() each run inside one db.transaction. In
 * team mode they first queue the change through TeamOutbox in that same transaction, and they call
 * TeamLink::poke only once the commit has succeeded. sendList() joins this desk's list with the
 * local copy of the team's list. removeListed() reads that joined list and filters against it, so
 * both senders and team mode see the same set of numbers.
 */
#include "data/OptOutList.h"

#include <QSet>

#include "data/Database.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"

namespace OptOutList {

QStringList defaultWords() {
  return {QStringLiteral("TD"), QStringLiteral("T"), QStringLiteral("退订"),
          QStringLiteral("退"), QStringLiteral("N"), QStringLiteral("0000")};
}

// QChar::isSpace drops blanks, tabs and line breaks alike, so " 138 0013\n" becomes "1380013"; an
// all-space input gives the empty string.
QString normalized(QStringView number) {
  QString out;
  out.reserve(number.size());
  for (const QChar c : number)
    if (!c.isSpace()) out += c;
  return out;
}

QStringList wordsFromSetting(const QString& setting) {
  QStringList words;
  for (const QString& item : setting.split(u',')) {
    const QString w = normalized(item);
    if (!w.isEmpty()) words << w;
  }
  return words;
}

bool isUnsubscribe(const QString& text, const QStringList& words) {
  const QString t = normalized(text);
  // A reply that is empty after normalizing never matches, even when a word in the list normalizes
  // to empty too.
  if (t.isEmpty()) return false;
  for (const QString& w : words)
    if (t.compare(normalized(w), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int add(Database& db, const QString& account, const QStringList& numbers, QString* error) {
  int added = 0;
  const bool team = TeamLink::serves(db, account);
  const bool ok = db.transaction(
      [&] {
        // Queued before the inserts, so a failed queue leaves no local change in this commit, and
        // a failed insert leaves no queued change.
        if (team && !TeamOutbox::addOptOutChange(db, account, numbers, false, error)) return false;
        for (const QString& n : numbers) {
          const QString number = normalized(n);
          if (number.isEmpty()) continue;
          const Database::Result r =
              db.exec(QStringLiteral("INSERT OR IGNORE INTO optout (uid, mobno) VALUES (?, ?)"), {account, number});
          if (!r.ok) {
            if (error) *error = r.error;
            return false;
          }
          // INSERT OR IGNORE reports 0 changes for a number already listed; with "1380013" given
          // twice, the first adds 1 and the second adds 0.
          added += r.changes;
        }
        return true;
      },
      error);
  // The poke comes after the transaction, so the team link is only told about changes that were
  // committed.
  if (ok && team) TeamLink::poke(db, account);
  return ok ? added : -1;
}

bool remove(Database& db, const QString& account, const QStringList& numbers, QString* error) {
  const bool team = TeamLink::serves(db, account);
  const bool ok = db.transaction(
      [&] {
        if (team && !TeamOutbox::addOptOutChange(db, account, numbers, true, error)) return false;
        for (const QString& n : numbers) {
          Database::Result r =
              db.exec(QStringLiteral("DELETE FROM optout WHERE uid = ? AND mobno = ?"), {account, normalized(n)});
          // Off the copy of the team's list too, so that the next send here goes to it
          // without waiting for the server.
          if (r.ok && team)
            r = db.exec(QStringLiteral("DELETE FROM teamoptout WHERE uid = ? AND mobno = ?"), {account, normalized(n)});
          if (!r.ok) {
            if (error) *error = r.error;
            return false;
          }
        }
        return true;
      },
      error);
  if (ok && team) TeamLink::poke(db, account);
  return ok;
}

QStringList numbers(Database& db, const QString& account, bool* ok) {
  const Database::Result r =
      db.exec(QStringLiteral("SELECT mobno FROM optout WHERE uid = ? ORDER BY mobno"), {account});
  if (ok) *ok = r.ok;
  QStringList out;
  for (const QVariantList& row : r.rows) out << row.value(0).toString();
  return out;
}

QStringList sendList(Database& db, const QString& account, bool* ok) {
  bool read = false;
  QStringList out = numbers(db, account, &read);
  if (read && TeamLink::serves(db, account)) {
    // The two lists can share numbers; sorting and then removing duplicates gives the ascending,
    // each-once result that the header promises.
    out += TeamOptOutCopy::numbers(db, account, &read);
    out.sort();
    out.removeDuplicates();
  }
  if (ok) *ok = read;
  return out;
}

namespace {

template <typename Entries>
int removeListedFrom(Database& db, const QString& account, Entries* entries) {
  bool ok = false;
  const QStringList listed = sendList(db, account, &ok);
  // A failed read returns -1 before any entry is touched.
  if (!ok) return -1;
  if (listed.isEmpty()) return 0;
  const QSet<QString> set(listed.begin(), listed.end());
  const qsizetype before = entries->size();
  // Each entry is normalized before the lookup, because the stored numbers are already normalized;
  // removeIf keeps the survivors in their order.
  entries->removeIf([&set](QStringView e) { return set.contains(normalized(e)); });
  return int(before - entries->size());
}

}  // namespace

int removeListed(Database& db, const QString& account, QStringList* entries) {
  return removeListedFrom(db, account, entries);
}

int removeListed(Database& db, const QString& account, QList<QStringView>* entries) {
  return removeListedFrom(db, account, entries);
}

void noteSkipped(Database& db, const QString& account, const QString& kind, qint64 count) {
  // Zero or negative counts write no row; a failed insert is ignored.
  if (count <= 0) return;
  db.exec(QStringLiteral("INSERT INTO optoutskip (uid, kind, num) VALUES (?, ?, ?)"), {account, kind, count});
}

}  // namespace OptOutList
