#pragma once
// Pieces the address book and phrase panes share in team mode (data/TeamTree): the group
// tree filled from the team's groups, and the label that stands in the grid's place while
// the team server cannot be reached.
#include <QList>
#include <QString>

#include <functional>

#include "data/TeamStore.h"
#include "data/TeamTree.h"
#include "widgets/Background.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace TeamPane {

// Fills `tree` with the root node (`rootCaption`, group 0) and `groups` under it, all
// expanded, and makes group `select` current (the root when it is gone). The tree's
// signals are held meanwhile: filling is not choosing.
void fillTree(QTreeWidget* tree, const QString& rootCaption, const QList<TeamStore::Group>& groups, qint64 select);
// The group of a node filled so (0: the root); -1 for no node.
qint64 groupOf(const QTreeWidgetItem* node);
QTreeWidgetItem* nodeOf(QTreeWidget* tree, qint64 group);

// The label in the grid's place: large, wrapped, centred.
QLabel* newStateLabel(QWidget* parent, const QString& name);

// A pane's call of the team store: `work` runs with a copy of `tree` on a worker (`busy`
// meanwhile); back on the UI thread, unless `stillTeam()` says the pane left team mode,
// the outcome goes to `apply`, or its cause to `unreachable` when the server could not be
// reached.
void call(QObject* owner, const TeamTree& tree, const BusySign& busy,
          std::function<TeamTree::Outcome(const TeamTree&)> work, std::function<bool()> stillTeam,
          std::function<void(const QString& cause)> unreachable, std::function<void(const TeamTree::Outcome&)> apply);

}  // namespace TeamPane
