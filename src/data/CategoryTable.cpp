#include "data/CategoryTable.h"

#include <QRegularExpression>

#include "data/Database.h"

namespace {

bool isIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(name).hasMatch();
}

const QString kNamesError = QStringLiteral("无效的目录表名或列名");

}  // namespace

bool CategoryTableNames::isValid() const {
  return isIdentifier(table) && isIdentifier(key) && isIdentifier(parent) && isIdentifier(caption);
}

CategoryTable::CategoryTable(Database& db, CategoryTableNames names) : db_(db), names_(std::move(names)) {}

bool CategoryTable::children(const QString& account, int parentId, QList<CategoryRow>* rows, QString* error) const {
  rows->clear();
  if (!names_.isValid()) {
    if (error) *error = kNamesError;
    return false;
  }
  const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE (uid = 'guest' OR uid = ?) AND %4 = ?")
                          .arg(names_.key, names_.caption, names_.table, names_.parent);
  const Database::Result r = db_.forEachRow(sql, {account, parentId}, [rows](const QVariantList& row) {
    rows->append(CategoryRow{row.value(0).toInt(), row.value(1).toString()});
    return true;
  });
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool CategoryTable::change(const QString& sql, const QVariantList& params, QString* error) {
  if (!names_.isValid()) {
    if (error) *error = kNamesError;
    return false;
  }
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
  visited->insert(id);
  QList<CategoryRow> below;
  if (!children(account, id, &below, error)) return false;
  for (const CategoryRow& row : below) {
    // Parent keys that loop back would never end the walk; a category whose rows below
    // could not be deleted stays, so that nothing is left detached.
    if (!visited->contains(row.id) && !deleteWalk(row.id, account, visited, error)) return false;
  }
  return change(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(names_.table, names_.key), {id}, error);
}
