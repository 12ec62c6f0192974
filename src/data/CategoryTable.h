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

// What deleting a category does to the account's rows filed in it (a table with the columns
// `uid` and `tid`, such as `telbook` or `mbsms`): the rows of the category itself are
// deleted with it; the rows of the categories under it are kept and go to the root.
struct CategoryDeletion {
  QList<int> below;  // the categories under it, at any depth
  qint64 own = 0;    // rows of the category itself: deleted
  qint64 moved = 0;  // rows of the categories under it: kept, moved to the root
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

  // What deleting category `id` of `account` does to the rows of `itemTable` (see
  // CategoryDeletion).
  bool deletionOf(int id, const QString& account, const QString& itemTable, CategoryDeletion* out,
                  QString* error) const;
  // Deletes the category's own rows of `itemTable` and moves those of the categories under
  // it to the root, all or nothing. The categories themselves stay (deleteSubtree).
  bool releaseItems(int id, const QString& account, const QString& itemTable, const CategoryDeletion& deletion,
                    QString* error);

  Database& database() const { return db_; }
  const CategoryTableNames& names() const { return names_; }

 private:
  bool change(const QString& sql, const QVariantList& params, QString* error);
  bool deleteWalk(int id, const QString& account, QSet<int>* visited, QString* error);
  bool collectBelow(int id, const QString& account, QSet<int>* visited, QList<int>* below, QString* error) const;

  Database& db_;
  CategoryTableNames names_;
};
