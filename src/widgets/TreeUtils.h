#pragma once
// TTreeUtils: one category tree view bound to its table (contact groups in `tel`, phrase
// groups in `mb`). The tree shows a root node with no row of its own; its children are
// the categories whose parent key is 0. Loading runs on a worker (TTreeFill); adding,
// renaming, moving and deleting write the table first and change the view only when the
// statement succeeded, leaving "执行成功！" or the error's text in LastMessage(). Nothing
// here shows a message to the user.
//
// A new LoadTree() cancels a fill that is still running: the old fill stops before its
// next query and whatever it still sends is ignored, so two fills never interleave.
// Partners: data/CategoryTable (statements), data/TreeFill (the worker); tests in
// tests/gui/tst_category_tree.cpp.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "data/CategoryTable.h"

class QTreeWidget;
class QTreeWidgetItem;
class Session;
class TTreeFill;

struct TNodeData {
  int Id = 0;  // the category's key; 0 for the root
  QString Caption;
};

class TTreeUtils : public QObject {
  Q_OBJECT
 public:
  TTreeUtils(QTreeWidget* treeView, Database& connection, const QString& tableName, const QString& keyField,
             const QString& parentField, const QString& captionField, const QString& rootCaption,
             const Session& session, QObject* parent = nullptr);
  ~TTreeUtils() override;

  static QString rootRefusal() { return QStringLiteral("禁止删除根节目录！"); }
  static QString success() { return QStringLiteral("执行成功！"); }
  // The question before category `caption` is deleted, saying what happens to the rows
  // filed in it (`measure` and `noun`: "个", "联系人") and under it (they go to `root`).
  static QString deleteQuestion(const QString& caption, const CategoryDeletion& deletion, const QString& measure,
                                const QString& noun, const QString& root);

  // Rebuilds the whole tree in the background; the started fill (callers may ignore it).
  TTreeFill* LoadTree();
  // From LoadTree() until the newest fill's changes are all in the view.
  bool loading() const;

  int SelectedId() const;           // -1 when no node is selected
  QString SelectedCaption() const;  // empty when no node is selected
  // The node's record; with no node, that of the first node (the root).
  TNodeData GetNodeData(QTreeWidgetItem* node = nullptr) const;
  int MaxNodeId() const;

  // `node` null: the selected node, and with none selected the root.
  bool AddNode(const QString& caption, QTreeWidgetItem* node = nullptr);       // beside the node
  bool AddChildNode(const QString& caption, QTreeWidgetItem* node = nullptr);  // under the node
  // The node the last AddNode/AddChildNode put into the view; null when it added none.
  QTreeWidgetItem* lastAdded() const { return lastAdded_; }
  bool RenameNode(const QString& caption, QTreeWidgetItem* node);
  // A new parent for the category; the view is not changed (callers reload it).
  bool MoveNode(int targetKey, QTreeWidgetItem* node);
  // Deletes the category with everything under it the account sees; refuses the root.
  bool DeleteNode(QTreeWidgetItem* node);
  // Runs one change statement with bound values.
  bool ExecuteStatement(const QString& sql, const QVariantList& params = {});
  QString LastMessage() const { return lastMessage_; }

  QTreeWidgetItem* root() const;
  QTreeWidgetItem* nodeOf(int id) const;

 Q_SIGNALS:
  // The newest fill ended (completely or on an error).
  void loaded();

 private:
  QTreeWidgetItem* resolve(QTreeWidgetItem* node) const;
  QTreeWidgetItem* makeNode(const TNodeData& data, bool isRoot) const;
  bool isInSubtree(int key, QTreeWidgetItem* node) const;
  bool record(bool ok, const QString& error);
  bool current(int generation) const { return generation == generation_; }
  void onCleared(int generation);
  void onRootAdded(int generation, const QString& caption);
  void onNodeAdded(int generation, int parentId, int id, const QString& caption);
  void onEnded(int generation);

  QTreeWidget* tree_;
  CategoryTable table_;
  QString rootCaption_;
  const Session& session_;
  QString lastMessage_;
  QTreeWidgetItem* lastAdded_ = nullptr;  // reset whenever the view is cleared
  int generation_ = 0;
  bool loading_ = false;
  QPointer<TTreeFill> fill_;
};
