// The category tree on a real encrypted database: the background fill (accounts, "guest"
// rows, orphans, loops, order), adding beside and under a node, renaming, moving with
// its refusals, deleting a subtree deepest first and the root's refusal, and fills that
// are started again before the last one ended.
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "widgets/TreeUtils.h"

namespace {

// Both createDatabase and configure take this key, so the database that init creates can be opened
// again.
const QByteArray kKey = "category-tree-key";
// Every expected shape begins with this root caption, and GetNodeData of the root reports it with
// Id 0.
const QString kRoot = QStringLiteral("我的目录");

// Holds the four columns that insertRows writes. A pid of 0 puts a row at the top level, and uid
// names the account that owns the row.
struct Row {
  int id;
  int pid;
  QString caption;
  QString uid;
};

// The tree as text: "caption(child,child(grandchild))".
QString shape(QTreeWidgetItem* node) {
  // Works recursively. A leaf prints only its caption, so a root holding A (which holds A1) and B
  // prints "root(A(A1),B)". An empty category looks the same as a leaf.
  QString s = node->text(0);
  if (node->childCount() == 0) return s;
  QStringList children;
  for (int i = 0; i < node->childCount(); ++i) children << shape(node->child(i));
  return s + u'(' + children.join(u',') + u')';
}

}  // namespace

Q_DECLARE_METATYPE(QList<Row>)

class TstCategoryTree : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // These members are filled in init. The tree gets the view pointer plus the db and session
  // objects, so cleanup resets it before them.
  std::unique_ptr<Database> db;
  std::unique_ptr<QTreeWidget> view;
  std::unique_ptr<Session> session;
  std::unique_ptr<TTreeUtils> tree;

  // Values are passed as bound parameters. The loop stops at the first failed insert and leaves
  // the rows already inserted in the table.
  bool insertRows(const QList<Row>& rows) {
    for (const Row& r : rows) {
      if (!db->exec(QStringLiteral("INSERT INTO tel (ID, PID, Caption, uid) VALUES (?, ?, ?, ?)"),
                    {r.id, r.pid, r.caption, r.uid})
               .ok)
        return false;
    }
    return true;
  }
  // LoadTree only starts the fill. qWaitFor keeps the event loop running until loading() turns
  // false, and returns false if that takes more than 5 s.
  bool load() {
    tree->LoadTree();
    return QTest::qWaitFor([this] { return !tree->loading(); }, 5000);
  }
  // Returns an empty string when the view has no root item.
  QString treeShape() const { return view->topLevelItemCount() ? shape(view->topLevelItem(0)) : QString(); }
  // The where text is appended as it is, and params bind to its "?" marks. If no row comes back,
  // value(0) yields 0.
  int count(const QString& where, const QVariantList& params = {}) {
    return db->exec(QStringLiteral("SELECT COUNT(*) FROM tel WHERE ") + where, params).rows.value(0).value(0).toInt();
  }
  // Sets both the current item and the selection, so the methods that read the selection see this
  // node.
  void select(int id) {
    QTreeWidgetItem* node = tree->nodeOf(id);
    view->setCurrentItem(node);
    node->setSelected(true);
  }

  // demo's tree: A(A1(A11),A2),B; guest's G; other's X (key 9) under A.
  bool standardTree() {
    // X has demo's A as its parent but belongs to another account, so it is missing from the
    // shape. G is a guest row, so it is shown.
    return insertRows({{1, 0, "A", "demo"},
                       {2, 1, "A1", "demo"},
                       {3, 2, "A11", "demo"},
                       {4, 1, "A2", "demo"},
                       {5, 0, "B", "demo"},
                       {6, 0, "G", "guest"},
                       {9, 1, "X", "other"}}) &&
           load() && treeShape() == QStringLiteral("我的目录(A(A1(A11),A2),B,G)");
  }

 private Q_SLOTS:
  // Runs before each test. Removing the old file gives each test a new, empty database. The
  // session uid has spaces around it, yet the tests expect the 'demo' rows to match and new rows
  // to be stored as 'demo'.
  void init() {
    const QString path = dir.filePath(QStringLiteral("tree.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
    view = std::make_unique<QTreeWidget>();
    session = std::make_unique<Session>();
    session->uid = QStringLiteral(" demo ");
    tree = std::make_unique<TTreeUtils>(view.get(), *db, "tel", "ID", "PID", "Caption", kRoot, *session);
  }
  void cleanup() {
    tree.reset();
    view.reset();
    db.reset();
  }

  // In "database order", b (key 7) comes before a (key 3), so the tree follows the order rows are
  // read, not key order. In the loop case, x and y point at each other and never reach 0, so only
  // z is shown.
  void fill_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty table") << QList<Row>{} << kRoot;
    QTest::newRow("database order, depth first")
        << QList<Row>{{7, 0, "b", "demo"}, {3, 0, "a", "demo"}, {8, 3, "a1", "demo"}, {4, 7, "b1", "demo"}}
        << QStringLiteral("我的目录(b(b1),a(a1))");
    QTest::newRow("guest rows for every account, others hidden") << QList<Row>{{1, 0, "mine", "demo"},
                                                                               {2, 0, "shared", "guest"},
                                                                               {3, 0, "theirs", "other"},
                                                                               {4, 3, "under theirs", "demo"}}
                                                                 << QStringLiteral("我的目录(mine,shared)");
    QTest::newRow("parent that does not exist")
        << QList<Row>{{1, 0, "top", "demo"}, {2, 42, "orphan", "demo"}} << QStringLiteral("我的目录(top)");
    QTest::newRow("parents that loop back")
        << QList<Row>{{1, 2, "x", "demo"}, {2, 1, "y", "demo"}, {3, 0, "z", "demo"}} << QStringLiteral("我的目录(z)");
  }
  void fill() {
    QFETCH(QList<Row>, rows);
    QFETCH(QString, expected);
    QVERIFY(insertRows(rows));
    QVERIFY(load());
    QCOMPARE(treeShape(), expected);
    // With nothing chosen, GetNodeData reports the root.
    QVERIFY(view->topLevelItem(0)->isExpanded());
    QCOMPARE(tree->GetNodeData().Id, 0);
    QCOMPARE(tree->GetNodeData().Caption, kRoot);
  }

  // The first level is in the view, under an open root, before any subtree is filled.
  void firstLevelComesFirst() {
    QVERIFY(insertRows({{1, 0, "a", "demo"}, {2, 1, "a1", "demo"}, {3, 0, "b", "demo"}, {4, 3, "b1", "demo"}}));
    QStringList added;
    // If the root is still closed when a row is inserted, that row's caption gets " (closed)". The
    // plain list a, b, a1, b1 shows the root was open and the whole first level came before any
    // subtree.
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex& parent, int first) {
      if (!parent.isValid()) return;  // the root itself
      const QString caption = view->model()->index(first, 0, parent).data().toString();
      added << caption + (view->topLevelItem(0)->isExpanded() ? QString() : QStringLiteral(" (closed)"));
    });
    QVERIFY(load());
    QCOMPARE(added, QStringList({"a", "b", "a1", "b1"}));
  }

  void fillsStartedAgainNeverInterleave() {
    QList<Row> rows;
    // Keys 1 to 20 are top level. Key i from 21 to 40 sits under key i-20, so each top-level node
    // has one child.
    for (int i = 1; i <= 40; ++i) rows.append({i, i > 20 ? i - 20 : 0, QString::number(i), "demo"});
    QVERIFY(insertRows(rows));
    // Two fills are started back to back, then a third is awaited. A single root with 20 children
    // shows that no rows were added twice.
    tree->LoadTree();
    tree->LoadTree();
    QVERIFY(load());
    QCOMPARE(view->topLevelItemCount(), 1);
    QCOMPARE(view->topLevelItem(0)->childCount(), 20);
    QCOMPARE(tree->MaxNodeId(), 40);
  }

  // With no selection, SelectedId is -1. The test expects both kinds of add to create top-level
  // rows (PID 0).
  void nothingSelected() {
    QVERIFY(standardTree());
    view->clearSelection();
    view->setCurrentItem(nullptr);
    QCOMPARE(tree->SelectedId(), -1);
    QCOMPARE(tree->SelectedCaption(), QString());
    QVERIFY(tree->AddNode(QStringLiteral("N")));
    QVERIFY(tree->AddChildNode(QStringLiteral("M")));
    QCOMPARE(treeShape(), QStringLiteral("我的目录(A(A1(A11),A2),B,G,N,M)"));
    QCOMPARE(count("PID = 0 AND Caption IN ('N', 'M') AND uid = 'demo'"), 2);
  }

  void addBesideAndUnder_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("child");
    QTest::addColumn<int>("parentKey");
    QTest::addColumn<QString>("expected");
    // Adding beside or under the root both give a top-level row.
    QTest::newRow("beside the root: top level") << 0 << false << 0 << "我的目录(A(A1(A11),A2),B,G,N)";
    QTest::newRow("under the root: top level") << 0 << true << 0 << "我的目录(A(A1(A11),A2),B,G,N)";
    // Adding "beside" A1 (key 2) uses A1's parent A (key 1). Adding "under" A1 uses A1 itself.
    QTest::newRow("beside a category") << 2 << false << 1 << "我的目录(A(A1(A11),A2,N),B,G)";
    QTest::newRow("under a category") << 2 << true << 2 << "我的目录(A(A1(A11,N),A2),B,G)";
  }
  void addBesideAndUnder() {
    QFETCH(int, selected);
    QFETCH(bool, child);
    QFETCH(int, parentKey);
    QFETCH(QString, expected);
    QVERIFY(standardTree());
    select(selected);
    QCOMPARE(tree->SelectedId(), selected);
    QVERIFY(child ? tree->AddChildNode(QStringLiteral("N")) : tree->AddNode(QStringLiteral("N")));
    QCOMPARE(tree->LastMessage(), TTreeUtils::success());
    QCOMPARE(treeShape(), expected);
    // One more than the largest key shown (6), although key 9 of another account exists.
    QCOMPARE(count("ID = 7 AND PID = ? AND Caption = 'N' AND uid = 'demo'", {parentKey}), 1);
  }

  // The next key is worked out from the largest shown key: 6 gives 7. Key 7 is already held by a
  // hidden row, so the insert fails. The test expects a message other than success and an
  // unchanged view.
  void addWithATakenKeyChangesNothing() {
    QVERIFY(standardTree());
    QVERIFY(insertRows({{7, 0, "hidden", "other"}}));
    QVERIFY(tree->AddNode(QStringLiteral("N"), tree->root()));
    QVERIFY(tree->LastMessage() != TTreeUtils::success());
    QVERIFY(!tree->LastMessage().isEmpty());
    QCOMPARE(treeShape(), QStringLiteral("我的目录(A(A1(A11),A2),B,G)"));
  }

  void rename() {
    QVERIFY(standardTree());
    // The caption holds a quote and SQL text. The count below shows it was stored word for word
    // and that the table still exists.
    QVERIFY(tree->RenameNode(QStringLiteral("B'; DROP TABLE tel; --"), tree->nodeOf(5)));
    QCOMPARE(tree->nodeOf(5)->text(0), QStringLiteral("B'; DROP TABLE tel; --"));
    QCOMPARE(tree->GetNodeData(tree->nodeOf(5)).Caption, QStringLiteral("B'; DROP TABLE tel; --"));
    QCOMPARE(count("ID = 5 AND Caption = ?", {QStringLiteral("B'; DROP TABLE tel; --")}), 1);
  }

  void move_data() {
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("moved");
    // Every refused case either moves the root or targets the node itself, its current parent, or
    // a node inside its own subtree (A holds A1, A11 and A2).
    QTest::newRow("the root") << 0 << 5 << false;
    QTest::newRow("onto its own parent") << 2 << 1 << false;
    QTest::newRow("onto itself") << 2 << 2 << false;
    QTest::newRow("onto its child") << 1 << 2 << false;
    QTest::newRow("onto the last node of its subtree") << 1 << 4 << false;
    QTest::newRow("onto a deeper node of its subtree") << 1 << 3 << false;
    QTest::newRow("to another category") << 2 << 5 << true;
    QTest::newRow("to the top level") << 3 << 0 << true;
  }
  void move() {
    QFETCH(int, node);
    QFETCH(int, target);
    QFETCH(bool, moved);
    QVERIFY(standardTree());
    // Counts whether the node already has that parent, so a move adds exactly one and a refusal
    // adds none.
    const int before = count("PID = ? AND ID = ?", {target, node});
    QCOMPARE(tree->MoveNode(target, tree->nodeOf(node)), moved);
    QCOMPARE(count("PID = ? AND ID = ?", {target, node}), before + (moved ? 1 : 0));
    // MoveNode changes only the database. The view keeps its old shape until it is reloaded.
    QCOMPARE(treeShape(), QStringLiteral("我的目录(A(A1(A11),A2),B,G)"));  // the caller reloads
  }

  void deleteSubtreeDeepestFirst() {
    QVERIFY(standardTree());
    // Deleting A removes A, A1, A11 and A2. X (key 9) is another account's row.
    QVERIFY(tree->DeleteNode(tree->nodeOf(1)));
    QCOMPARE(treeShape(), QStringLiteral("我的目录(B,G)"));
    QCOMPARE(count("ID IN (1, 2, 3, 4)"), 0);
    QCOMPARE(count("ID = 9 AND uid = 'other'"), 1);  // not the account's: stays, detached
    // Reloading from the database gives the same shape, so the view and the stored rows agree.
    QVERIFY(load());
    QCOMPARE(treeShape(), QStringLiteral("我的目录(B,G)"));
  }

  void deleteRootIsRefused() {
    QVERIFY(standardTree());
    QVERIFY(!tree->DeleteNode(tree->root()));
    QCOMPARE(tree->LastMessage(), QStringLiteral("禁止删除根节目录！"));
    // "1 = 1" matches every row, so all seven rows of standardTree remain.
    QCOMPARE(count("1 = 1"), 7);
    QCOMPARE(treeShape(), QStringLiteral("我的目录(A(A1(A11),A2),B,G)"));
  }
};

// Creates the application object and runs each private slot as a test, calling init before it and
// cleanup after it.
QTEST_MAIN(TstCategoryTree)
#include "tst_category_tree.moc"
