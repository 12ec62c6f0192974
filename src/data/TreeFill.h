#pragma once
// TTreeFill: rebuilds one category tree from its table on a worker thread. It reads its
// inputs when created (table names, root caption, account) and never touches a widget:
// every change for the tree view goes out as a queued signal, in order, tagged with the
// fill's generation so that the tree applies only the changes of its newest fill.
//
// The fill clears the tree, adds the root {0, root caption}, adds the categories depth
// first (one query per category, children in the order the database returns them; the
// children of a node all at once, then the subtree of each) and expands the whole tree. Statements run on the shared
// connection under its lock, so they never run at the same time as the UI thread's. An error of a query ends the fill;
// the nodes added up to then stay. cancel() ends it before its next query.
#include <QString>
#include <QThread>

#include "data/CategoryTable.h"

class TTreeFill : public QThread {
  Q_OBJECT
 public:
  TTreeFill(Database& db, CategoryTableNames names, QString rootCaption, QString account, int generation,
            QObject* parent = nullptr);

  int generation() const { return generation_; }
  // Asks the fill to stop before its next query (its later changes are not sent).
  void cancel() { requestInterruption(); }

 Q_SIGNALS:
  void cleared(int generation);
  void rootAdded(int generation, const QString& caption);
  void nodeAdded(int generation, int parentId, int id, const QString& caption);
  void expandAll(int generation);
  // The fill ended early on a query error.
  void failed(int generation, const QString& error);

 protected:
  void run() override;

 private:
  bool fillChildren(int parentId, QSet<int>* shown);

  CategoryTable table_;
  QString rootCaption_;
  QString account_;
  int generation_;
};
