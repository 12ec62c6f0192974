/*
 * Builds and runs the statements of a category tree whose table and column names come from
 * CategoryTableNames; every value is bound, and names are checked against an identifier pattern
 * before any statement is built. children lists the direct rows under a parent that an account
 * sees (its own plus "guest" rows). deleteSubtree and deletionOf walk the tree recursively through
 * children, keeping a visited set so that parent keys that loop back still end the walk.
 * deletionOf counts the item rows a deletion would remove and move, and releaseItems removes and
 * moves them in one transaction using the CategoryDeletion that deletionOf filled.
 */
#include "data/CategoryTable.h"

#include <QRegularExpression>

#include "data/Database.h"

namespace {

bool isIdentifier(const QString& name) {
  // Anchored at both ends and compiled once: "tel" and "PID" pass, while a name with a space,
  // quote or leading digit fails.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(name).hasMatch();
}

const QString kNamesError = QStringLiteral("无效的目录表名或列名");

}  // namespace

bool CategoryTableNames::isValid() const {
  // These names are pasted into SQL text with arg(), so this check guards every statement built
  // from them.
  return isIdentifier(table) && isIdentifier(key) && isIdentifier(parent) && isIdentifier(caption);
}

CategoryTable::CategoryTable(Database& db, CategoryTableNames names) : db_(db), names_(std::move(names)) {}

bool CategoryTable::children(const QString& account, int parentId, QList<CategoryRow>* rows, QString* error) const {
  rows->clear();
  if (!names_.isValid()) {
    if (error) *error = kNamesError;
    return false;
  }
  // The table and column names fill %1 to %4; the account and parent ID are bound, and "guest"
  // rows are included for any account.
  const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE (uid = 'guest' OR uid = ?) AND %4 = ?")
                          .arg(names_.key, names_.caption, names_.table, names_.parent);
  const Database::Result r = db_.forEachRow(sql, {account, parentId}, [rows](const QVariantList& row) {
    rows->append(CategoryRow{row.value(0).toInt(), row.value(1).toString()});
    // Returning true reads every row.
    return true;
  });
  // error is only written on failure and left untouched on success.
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool CategoryTable::change(const QString& sql, const QVariantList& params, QString* error) {
  if (!names_.isValid()) {
    if (error) *error = kNamesError;
    return false;
  }
  // Only the names used to build `sql` are checked; the statement itself runs as given.
  const Database::Result r = db_.exec(sql, params);
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool CategoryTable::insert(int id, int parentId, const QString& caption, const QString& account, QString* error) {
  return change(QStringLiteral("INSERT INTO %1 (%2, %3, %4, uid) VALUES (?, ?, ?, ?)")
                    .arg(names_.table, names_.key, names_.parent, names_.caption),
                {id, parentId, caption, account}, error);
}

bool CategoryTable::rename(int id, const QString& caption, QString* error) {
  // rename and move match on the key alone, not on the account.
  return change(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(names_.table, names_.caption, names_.key),
                {caption, id}, error);
}

bool CategoryTable::move(int id, int newParentId, QString* error) {
  return change(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(names_.table, names_.parent, names_.key),
                {newParentId, id}, error);
}

bool CategoryTable::deleteSubtree(int id, const QString& account, QString* error) {
  // Held across the walk so that no other statement slips between the levels.
  QMutexLocker lock(&db_.mutex());
  QSet<int> visited;
  return deleteWalk(id, account, &visited, error);
}

bool CategoryTable::deleteWalk(int id, const QString& account, QSet<int>* visited, QString* error) {
  // Inserted before the children are read, so a child whose key points back to `id` is skipped.
  visited->insert(id);
  QList<CategoryRow> below;
  if (!children(account, id, &below, error)) return false;
  for (const CategoryRow& row : below) {
    // Parent keys that loop back would never end the walk; a category whose rows below
    // could not be deleted stays, so that nothing is left detached.
    if (!visited->contains(row.id) && !deleteWalk(row.id, account, visited, error)) return false;
  }
  // Runs after every child has gone, so 1 → 2 → 3 is deleted in the order 3, 2, 1; the delete
  // matches the key only.
  return change(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(names_.table, names_.key), {id}, error);
}

bool CategoryTable::collectBelow(int id, const QString& account, QSet<int>* visited, QList<int>* below,
                                 QString* error) const {
  // Preorder, and `id` itself is not listed: for 1 with children 2 and 4, and 3 under 2, `below`
  // becomes [2, 3, 4] when the database returns 2 before 4.
  visited->insert(id);
  QList<CategoryRow> rows;
  if (!children(account, id, &rows, error)) return false;
  for (const CategoryRow& row : rows) {
    if (visited->contains(row.id)) continue;
    below->append(row.id);
    if (!collectBelow(row.id, account, visited, below, error)) return false;
  }
  return true;
}

namespace {

// "?, ?, ?" for `n` values.
QString marks(qsizetype n) {
  QString out;
  // For n = 3 this gives "?, ?, ?"; n = 0 gives an empty string, which callers avoid by checking
  // for an empty list first.
  for (qsizetype i = 0; i < n; ++i) out += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return out;
}

}  // namespace

bool CategoryTable::deletionOf(int id, const QString& account, const QString& itemTable, CategoryDeletion* out,
                               QString* error) const {
  *out = CategoryDeletion();
  // The item table is checked here because it is pasted into SQL; names_ is checked inside
  // children.
  if (!isIdentifier(itemTable)) {
    if (error) *error = kNamesError;
    return false;
  }
  QMutexLocker lock(&db_.mutex());
  QSet<int> visited;
  if (!collectBelow(id, account, &visited, &out->below, error)) return false;
  // The prefix ends at "tid " so it can be finished either as "= ?" or as "IN (?, …)".
  const QString count = QStringLiteral("SELECT count(*) FROM %1 WHERE uid = ? AND tid ").arg(itemTable);
  Database::Result own = db_.exec(count + QStringLiteral("= ?"), {account, id});
  if (!own.ok) {
    if (error) *error = own.error;
    return false;
  }
  // If no row comes back, the nested value() calls yield 0.
  out->own = own.rows.value(0).value(0).toLongLong();
  // With no categories below, `moved` stays 0 and no second count runs.
  if (out->below.isEmpty()) return true;
  // The account comes first to match "uid = ?", followed by one ID for each mark.
  QVariantList params{account};
  for (int b : out->below) params << b;
  Database::Result moved = db_.exec(count + QStringLiteral("IN (") + marks(out->below.size()) + u')', params);
  if (!moved.ok) {
    if (error) *error = moved.error;
    return false;
  }
  out->moved = moved.rows.value(0).value(0).toLongLong();
  return true;
}

bool CategoryTable::releaseItems(int id, const QString& account, const QString& itemTable,
                                 const CategoryDeletion& deletion, QString* error) {
  if (!isIdentifier(itemTable)) {
    if (error) *error = kNamesError;
    return false;
  }
  return db_.transaction(
      [&] {
        Database::Result r =
            db_.exec(QStringLiteral("DELETE FROM %1 WHERE uid = ? AND tid = ?").arg(itemTable), {account, id});
        if (r.ok && !deletion.below.isEmpty()) {
          QVariantList params{account};
          for (int b : deletion.below) params << b;
          // tid = 0 is the root, so the items of the categories below survive the deletion without
          // a parent category.
          r = db_.exec(QStringLiteral("UPDATE %1 SET tid = 0 WHERE uid = ? AND tid IN (").arg(itemTable) +
                           marks(deletion.below.size()) + u')',
                       params);
        }
        if (!r.ok && error) *error = r.error;
        return r.ok;
      },
      error);
}
