#include "data/TreeFill.h"

#include <QSet>

TTreeFill::TTreeFill(Database& db, CategoryTableNames names, QString rootCaption, QString account, int generation,
                     QObject* parent)
    : QThread(parent),
      table_(db, std::move(names)),
      rootCaption_(std::move(rootCaption)),
      account_(std::move(account)),
      generation_(generation) {}

void TTreeFill::run() {
  Q_EMIT cleared(generation_);
  Q_EMIT rootAdded(generation_, rootCaption_);
  QSet<int> shown{0};
  if (fillChildren(0, &shown)) Q_EMIT expandAll(generation_);
}

bool TTreeFill::fillChildren(int parentId, QSet<int>* shown) {
  if (isInterruptionRequested()) return false;
  QList<CategoryRow> rows;
  QString error;
  if (!table_.children(account_, parentId, &rows, &error)) {
    Q_EMIT failed(generation_, error);
    return false;
  }
  // A node's categories are added together, before any of them is filled: the first level
  // is in the view after the first query, whatever the size of the tree below it.
  QList<int> added;
  for (const CategoryRow& row : rows) {
    // Keys are unique; a parent key that loops back to a category already shown is not followed.
    if (shown->contains(row.id)) continue;
    shown->insert(row.id);
    Q_EMIT nodeAdded(generation_, parentId, row.id, row.caption);
    added << row.id;
  }
  for (const int id : added)
    if (!fillChildren(id, shown)) return false;
  return true;
}
