/*
 * Binds a QTreeWidget to a category table. LoadTree starts a TTreeFill worker whose signals
 * rebuild the view, and the edit methods write through CategoryTable before they touch the view.
 * Each item keeps its key and its stored caption under two item-data roles, which the lookups and
 * edits read back. Every LoadTree bumps a generation counter that tags that fill's signals, so the
 * slots ignore a superseded fill, and loading_ and loaded() follow only the newest one. record()
 * sets lastMessage_ after each write, and lastAdded_ tracks the node an add inserted.
 */
#include "widgets/TreeUtils.h"

#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "account/Session.h"
#include "data/Database.h"
#include "data/TreeFill.h"

namespace {

constexpr int kIdRole = Qt::UserRole;
// Kept apart from the displayed text, so that a rejected in-place edit can restore the stored
// caption.
constexpr int kCaptionRole = Qt::UserRole + 1;

}  // namespace

TTreeUtils::TTreeUtils(QTreeWidget* treeView, Database& connection, const QString& tableName, const QString& keyField,
                       const QString& parentField, const QString& captionField, const QString& rootCaption,
                       const Session& session, QObject* parent)
    : QObject(parent),
      tree_(treeView),
      table_(connection, CategoryTableNames{tableName, keyField, parentField, captionField}),
      rootCaption_(rootCaption),
      session_(session) {}

TTreeUtils::~TTreeUtils() {
  // fill_ is a QPointer, so it is null once the fill has deleted itself; a running fill is stopped
  // and awaited before it is deleted here.
  if (fill_) {
    fill_->cancel();
    fill_->wait();
    delete fill_.data();
  }
}

TTreeFill* TTreeUtils::LoadTree() {
  if (fill_) fill_->cancel();  // it frees itself when it ends; what it still sends is stale
  // Incremented before the fill is built, so the fill carries the new number and current() rejects
  // every signal with an older one.
  auto* fill = new TTreeFill(table_.database(), table_.names(), rootCaption_, session_.account(), ++generation_);
  connect(fill, &TTreeFill::cleared, this, &TTreeUtils::onCleared);
  connect(fill, &TTreeFill::rootAdded, this, &TTreeUtils::onRootAdded);
  connect(fill, &TTreeFill::nodeAdded, this, &TTreeUtils::onNodeAdded);
  connect(fill, &TTreeFill::expandAll, this, [this](int generation) {
    if (current(generation)) tree_->expandAll();
  });
  // Copied so that onEnded compares this fill's own number, not whatever generation_ holds when
  // finished arrives.
  const int generation = generation_;
  connect(fill, &TTreeFill::failed, this, [this](int g, const QString& error) {
    if (current(g)) lastMessage_ = error;
  });
  // Qt calls slots in connection order, so onEnded runs before the deleteLater connected next.
  connect(fill, &QThread::finished, this, [this, generation] { onEnded(generation); });
  connect(fill, &QThread::finished, fill, &QObject::deleteLater);
  fill_ = fill;
  loading_ = true;
  fill->start();
  return fill;
}

bool TTreeUtils::loading() const {
  return loading_;
}

void TTreeUtils::onCleared(int generation) {
  if (!current(generation)) return;
  // clear() deletes every item, so the pointer would otherwise dangle.
  lastAdded_ = nullptr;
  tree_->clear();
}

void TTreeUtils::onRootAdded(int generation, const QString& caption) {
  if (!current(generation)) return;
  // Open from the start, so that the first level shows as soon as it is in.
  QTreeWidgetItem* root = makeNode(TNodeData{0, caption}, true);
  // The root's key 0 equals the parent key of top-level categories, so onNodeAdded finds it
  // through nodeOf(0).
  tree_->addTopLevelItem(root);
  root->setExpanded(true);
}

void TTreeUtils::onNodeAdded(int generation, int parentId, int id, const QString& caption) {
  if (!current(generation)) return;
  // A node whose parent is not yet in the view is dropped, so a child reported before its parent
  // never appears.
  if (QTreeWidgetItem* parent = nodeOf(parentId)) parent->addChild(makeNode(TNodeData{id, caption}, false));
}

void TTreeUtils::onEnded(int generation) {
  if (!current(generation)) return;
  // Reached on any end of the newest fill, including one after a failure.
  loading_ = false;
  Q_EMIT loaded();
}

// The root gets the home icon and stays read-only; other nodes show a closed folder, or an open
// one when selected, and can be edited in place.
QTreeWidgetItem* TTreeUtils::makeNode(const TNodeData& data, bool isRoot) const {
  auto* item = new QTreeWidgetItem(QStringList{data.Caption});
  item->setData(0, kIdRole, data.Id);
  item->setData(0, kCaptionRole, data.Caption);
  QStyle* style = tree_->style();
  if (isRoot) {
    item->setIcon(0, style->standardIcon(QStyle::SP_DirHomeIcon));
  } else {
    QIcon icon = style->standardIcon(QStyle::SP_DirClosedIcon);
    icon.addPixmap(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
    item->setIcon(0, icon);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  return item;
}

QTreeWidgetItem* TTreeUtils::root() const {
  // Null before the first fill's root arrives.
  return tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
}

QTreeWidgetItem* TTreeUtils::nodeOf(int id) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kIdRole).toInt() == id) return *it;
  return nullptr;
}

int TTreeUtils::SelectedId() const {
  QTreeWidgetItem* node = tree_->currentItem();
  // A current item can exist without being selected; that case also gives -1.
  return node && node->isSelected() ? node->data(0, kIdRole).toInt() : -1;
}

QString TTreeUtils::SelectedCaption() const {
  QTreeWidgetItem* node = tree_->currentItem();
  return node && node->isSelected() ? node->data(0, kCaptionRole).toString() : QString();
}

TNodeData TTreeUtils::GetNodeData(QTreeWidgetItem* node) const {
  if (!node) node = root();
  // An empty tree gives the default record: key 0 and an empty caption.
  if (!node) return {};
  return TNodeData{node->data(0, kIdRole).toInt(), node->data(0, kCaptionRole).toString()};
}

int TTreeUtils::MaxNodeId() const {
  // Keys come only from the loaded view; for keys 0, 3 and 7 the next key is 8, and a view holding
  // only the root gives 1.
  int max = 0;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) max = qMax(max, (*it)->data(0, kIdRole).toInt());
  return max;
}

QTreeWidgetItem* TTreeUtils::resolve(QTreeWidgetItem* node) const {
  if (node) return node;
  QTreeWidgetItem* selected = tree_->currentItem();
  // A current item that is not selected does not count; the root is used instead.
  return selected && selected->isSelected() ? selected : root();
}

bool TTreeUtils::record(bool ok, const QString& error) {
  lastMessage_ = ok ? success() : error;
  return ok;
}

bool TTreeUtils::ExecuteStatement(const QString& sql, const QVariantList& params) {
  const Database::Result r = table_.database().exec(sql, params);
  return record(r.ok, r.error);
}

bool TTreeUtils::AddNode(const QString& caption, QTreeWidgetItem* node) {
  node = resolve(node);
  if (!node) return record(false, QStringLiteral("目录尚未载入"));
  // Adding beside the root would create a second top-level item, so at the root the new node goes
  // under it with parent key 0.
  const bool atRoot = node == root();
  QTreeWidgetItem* parent = atRoot ? node : node->parent();
  const int id = MaxNodeId() + 1;
  const int parentId = atRoot ? 0 : parent->data(0, kIdRole).toInt();
  QString error;
  // Cleared first, so that a failed insert leaves lastAdded() null.
  lastAdded_ = nullptr;
  if (record(table_.insert(id, parentId, caption, session_.account(), &error), error)) {
    lastAdded_ = makeNode(TNodeData{id, caption}, false);
    parent->addChild(lastAdded_);
  }
  return true;  // false only for an interruption, which a bound statement cannot have
}

bool TTreeUtils::AddChildNode(const QString& caption, QTreeWidgetItem* node) {
  node = resolve(node);
  if (!node) return record(false, QStringLiteral("目录尚未载入"));
  const int id = MaxNodeId() + 1;
  QString error;
  lastAdded_ = nullptr;
  // The parent key is the node's own key, which is 0 for the root.
  if (record(table_.insert(id, node->data(0, kIdRole).toInt(), caption, session_.account(), &error), error)) {
    lastAdded_ = makeNode(TNodeData{id, caption}, false);
    node->addChild(lastAdded_);
    node->setExpanded(true);
  }
  return true;
}

bool TTreeUtils::RenameNode(const QString& caption, QTreeWidgetItem* node) {
  // A null node is refused without touching lastMessage_.
  if (!node) return false;
  QString error;
  if (!record(table_.rename(node->data(0, kIdRole).toInt(), caption, &error), error)) {
    // In-place editing already changed the text: show the stored caption again.
    node->setText(0, node->data(0, kCaptionRole).toString());
    return false;
  }
  // The stored caption changes only after the table accepted the rename.
  node->setData(0, kCaptionRole, caption);
  node->setText(0, caption);
  return true;
}

bool TTreeUtils::isInSubtree(int key, QTreeWidgetItem* node) const {
  // Depth-first search of the node's descendants; the node itself is not compared.
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (child->data(0, kIdRole).toInt() == key || isInSubtree(key, child)) return true;
  }
  return false;
}

bool TTreeUtils::MoveNode(int targetKey, QTreeWidgetItem* node) {
  // The root and other top-level items cannot be moved.
  if (!node || node == root() || !node->parent()) return false;
  if (targetKey == node->parent()->data(0, kIdRole).toInt()) return false;
  // Moving onto itself or a descendant would make the category its own ancestor.
  if (targetKey == node->data(0, kIdRole).toInt() || isInSubtree(targetKey, node)) return false;
  QString error;
  return record(table_.move(node->data(0, kIdRole).toInt(), targetKey, &error), error);
}

bool TTreeUtils::DeleteNode(QTreeWidgetItem* node) {
  node = resolve(node);
  // Also reached when no node can be resolved, as in an empty tree.
  if (!node || node == root()) return record(false, rootRefusal());
  QString error;
  if (!record(table_.deleteSubtree(node->data(0, kIdRole).toInt(), session_.account(), &error), error)) return false;
  // Deleting an item deletes its children too, so lastAdded_ is reset if it is this node or lies
  // beneath it.
  if (lastAdded_ == node || (lastAdded_ && isInSubtree(lastAdded_->data(0, kIdRole).toInt(), node)))
    lastAdded_ = nullptr;
  delete node;
  return true;
}

QString TTreeUtils::deleteQuestion(const QString& caption, const CategoryDeletion& deletion, const QString& measure,
                                   const QString& noun, const QString& root) {
  // QString::arg replaces the lowest-numbered remaining marker. After .arg(count) fills %1,
  // .arg(measure, noun) fills %2 and %3, and a later root argument fills %4. With own 3, two
  // subcategories and moved 5, the question gets all three sentences.
  QString text = QStringLiteral("删除分类“%1”？\n").arg(caption);
  text += deletion.own > 0
              ? QStringLiteral("分类中的 %1 %2%3将一起删除，不可恢复。").arg(deletion.own).arg(measure, noun)
              : QStringLiteral("分类中没有%1。").arg(noun);
  if (!deletion.below.isEmpty()) {
    text += QStringLiteral("\n其下的 %1 个子分类一起删除").arg(deletion.below.size());
    text += deletion.moved > 0
                ? QStringLiteral("；子分类中的 %1 %2%3不删除，移到“%4”。").arg(deletion.moved).arg(measure, noun, root)
                : QStringLiteral("。");
  }
  return text;
}
