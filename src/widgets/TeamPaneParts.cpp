/*
 * Helpers the team-mode panes share. fillTree rebuilds a QTreeWidget from a flat list of groups
 * and tags each node with its group id under a private item-data role. groupOf reads that id back
 * and nodeOf searches for it, so a node made without the role reads as group 0. newStateLabel
 * builds the styled message label. call runs a TeamTree job through RunInBackground and sends its
 * outcome to one of two callbacks.
 */
#include "widgets/TeamPaneParts.h"

#include <QHash>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int kGroupRole = Qt::UserRole + 7;
}

namespace TeamPane {

void fillTree(QTreeWidget* tree, const QString& rootCaption, const QList<TeamStore::Group>& groups, qint64 select) {
  // The blocker lasts until the function returns, so clearing, inserting and even setting the
  // current item below emit no signals.
  const QSignalBlocker hold(tree);
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, {rootCaption});
  root->setData(0, kGroupRole, qint64(0));
  root->setFlags(root->flags() & ~Qt::ItemIsEditable);
  // Seeded with group 0 so that groups whose parent is 0 attach to the root.
  QHash<qint64, QTreeWidgetItem*> nodes{{0, root}};
  // Parents come before their children in id order only when nothing was moved: place
  // every group whose parent is placed, round after round.
  QList<TeamStore::Group> waiting = groups;
  // Each round places every group whose parent is already placed; a group listed before its parent
  // waits for a later round.
  while (!waiting.isEmpty()) {
    QList<TeamStore::Group> next;
    for (const TeamStore::Group& g : waiting) {
      QTreeWidgetItem* parent = nodes.value(g.parent);
      if (!parent) {
        next << g;
        continue;
      }
      auto* node = new QTreeWidgetItem(parent, {g.caption});
      node->setData(0, kGroupRole, g.id);
      node->setFlags(node->flags() | Qt::ItemIsEditable);
      nodes.insert(g.id, node);
    }
    // A round that places nothing means the rest have parents that are absent or that form a loop;
    // looping again would never end.
    if (next.size() == waiting.size()) break;  // parents not listed: left out
    waiting = next;
  }
  tree->expandAll();
  // An id that was not placed falls back to the root.
  QTreeWidgetItem* current = nodes.value(select, root);
  tree->setCurrentItem(current);
  current->setSelected(true);
}

qint64 groupOf(const QTreeWidgetItem* node) {
  return node ? node->data(0, kGroupRole).toLongLong() : -1;
}

QTreeWidgetItem* nodeOf(QTreeWidget* tree, qint64 group) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (groupOf(*it) == group) return *it;
  return nullptr;
}

QLabel* newStateLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMargin(24);
  label->setStyleSheet(
      QStringLiteral("QLabel { color: #b00020; font-size: 14px; background: white; "
                     "border: 1px solid #c8c8c8; }"));
  return label;
}

void call(QObject* owner, const TeamTree& tree, const BusySign& busy,
          std::function<TeamTree::Outcome(const TeamTree&)> work, std::function<bool()> stillTeam,
          std::function<void(const QString& cause)> unreachable, std::function<void(const TeamTree::Outcome&)> apply) {
  // `tree` is captured by value, so the worker works on its own copy of it.
  RunInBackground(
      owner, busy, [tree, work = std::move(work)] { return work(tree); },
      [stillTeam = std::move(stillTeam), unreachable = std::move(unreachable),
       apply = std::move(apply)](const TeamTree::Outcome& out) {
        // Checked before either callback, so a result that arrives after the pane left team mode
        // is dropped entirely.
        if (!stillTeam()) return;
        if (out.unreachable)
          unreachable(out.error);
        else
          apply(out);
      });
}

}  // namespace TeamPane
