#pragma once
// The statements behind a category tree (contact groups in `tel`, phrase groups in `mb`):
// rows with a key, a parent key (0: under the root) and a caption, each owned by an
// account; rows of "guest" are shared by every account. Every value is bound; the table
// and column names are fixed identifiers of the program, checked before use.
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

class Database;

struct CategoryTableNames {
  QString table;  // "tel" or "mb"
  QString key = QStringLiteral("ID");
  QString parent = QStringLiteral("PID");
  QString caption = QStringLiteral("Caption");

  // All four are plain identifiers (letters, digits, underscore).
  bool isValid() const;
};

struct CategoryRow {
  int id = 0;
  QString caption;
};

class CategoryTable {
 public:
  CategoryTable(Database& db, CategoryTableNames names);

  // The categories under `parentId` that `account` sees ("guest" rows and its own), in the
  // order the database returns them. False with the reason in `error` when the query fails.
  bool children(const QString& account, int parentId, QList<CategoryRow>* rows, QString* error) const;

  // The change statements; each returns false with the database's message in `error`.
  bool insert(int id, int parentId, const QString& caption, const QString& account, QString* error);
  bool rename(int id, const QString& caption, QString* error);
  bool move(int id, int newParentId, QString* error);
  // Deletes the category and, deepest first, every category under it that `account` sees.
  // The result is that of deleting the category's own row.
  bool deleteSubtree(int id, const QString& account, QString* error);

  Database& database() const { return db_; }
  const CategoryTableNames& names() const { return names_; }

 private:
  bool change(const QString& sql, const QVariantList& params, QString* error);
  bool deleteWalk(int id, const QString& account, QSet<int>* visited, QString* error);

  Database& db_;
  CategoryTableNames names_;
};
