// Loading a category tree of 1,000 groups (10 at the top, 9 under each of
// them, 10 under each of those) into a shown tree view: TTreeUtils::LoadTree,
// its TTreeFill on the worker thread (one query per group) and the nodes added
// on the UI thread. Two times count for the user: until the first level is
// shown (the root expanded with all its groups under it) and until the whole
// tree is in the view. The goals are 50 ms and 1 s. The reference is what a
// plain form would do on the UI thread: one SELECT of every row, the nodes
// linked by their parent keys, the tree expanded.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "widgets/TreeUtils.h"

namespace {

constexpr int kTop = 10, kSecond = 9, kThird = 10;
constexpr int kGroups = kTop + kTop * kSecond + kTop * kSecond * kThird;  // 1,000
constexpr double kFirstLevelGoalMs = 50, kWholeGoalMs = 1000;
const QByteArray kKey = "bench-category-tree-key";
const QString kAccount = QStringLiteral("demo");
const QString kRoot = QStringLiteral("我的目录");

struct GroupTable {
  GroupTable() {
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    session.uid = kAccount;
    // Keys level by level, as groups get added; the top level shared through "guest".
    ready = db.transaction([this] {
      int id = 0;
      const auto add = [this, &id](int parent, const QString& uid) {
        ++id;
        return db
            .exec(QStringLiteral("INSERT INTO tel (ID, PID, Caption, uid) VALUES (?, ?, ?, ?)"),
                  {id, parent, QStringLiteral("分组 %1").arg(id), uid})
            .ok;
      };
      for (int i = 0; i < kTop; ++i)
        if (!add(0, i % 2 ? kAccount : QStringLiteral("guest"))) return false;
      for (int parent = 1; parent <= kTop; ++parent)
        for (int i = 0; i < kSecond; ++i)
          if (!add(parent, kAccount)) return false;
      for (int parent = kTop + 1; parent <= kTop + kTop * kSecond; ++parent)
        for (int i = 0; i < kThird; ++i)
          if (!add(parent, kAccount)) return false;
      return id == kGroups;
    });
    if (!ready) std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(db.error()));
  }
  QTemporaryDir dir;
  Database db;
  Session session;
  bool ready = false;
};

GroupTable& table() {
  static GroupTable t;
  return t;
}

int nodesOf(const QTreeWidget& view) {
  int n = 0;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&view)); *it; ++it) ++n;
  return n;
}

void BM_LoadTree(benchmark::State& state) {
  GroupTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  double firstLevelMs = 0, wholeMs = 0;
  int nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTreeWidget view;
    view.resize(240, 420);
    view.show();
    TTreeUtils tree(&view, t.db, QStringLiteral("tel"), QStringLiteral("ID"), QStringLiteral("PID"),
                    QStringLiteral("Caption"), kRoot, t.session);
    QElapsedTimer clock;
    double firstLevel = -1;
    // The first level is shown once the root is expanded with every top group under it.
    const auto check = [&] {
      QTreeWidgetItem* root = tree.root();
      if (firstLevel < 0 && root && root->isExpanded() && root->childCount() == kTop)
        firstLevel = double(clock.nsecsElapsed()) / 1e6;
    };
    QObject::connect(view.model(), &QAbstractItemModel::rowsInserted, &view, check);
    QObject::connect(&view, &QTreeView::expanded, &view, check);
    QObject::connect(&tree, &TTreeUtils::loaded, &view, check);
    state.ResumeTiming();
    clock.start();
    tree.LoadTree();
    while (tree.loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double whole = double(clock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    firstLevelMs += firstLevel;
    wholeMs += whole;
    nodes = nodesOf(view);
    state.ResumeTiming();
  }
  state.counters["first_level_ms"] = benchmark::Counter(firstLevelMs, benchmark::Counter::kAvgIterations);
  state.counters["whole_ms"] = benchmark::Counter(wholeMs, benchmark::Counter::kAvgIterations);
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The reference: one SELECT on the UI thread, nodes linked through a key table.
void BM_SelectAllIntoTree(benchmark::State& state) {
  GroupTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  int nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTreeWidget view;
    view.resize(240, 420);
    view.show();
    state.ResumeTiming();
    const Database::Result r =
        t.db.exec(QStringLiteral("SELECT ID, PID, Caption FROM tel WHERE uid = 'guest' OR uid = ?"), {kAccount});
    if (!r.ok) state.SkipWithError(qPrintable(r.error));
    auto* root = new QTreeWidgetItem(QStringList{kRoot});
    QHash<int, QTreeWidgetItem*> byId{{0, root}};
    QList<QPair<int, QTreeWidgetItem*>> items;
    for (const QVariantList& row : r.rows) {
      auto* item = new QTreeWidgetItem(QStringList{row.value(2).toString()});
      item->setData(0, Qt::UserRole, row.value(0).toInt());
      byId.insert(row.value(0).toInt(), item);
      items.append({row.value(1).toInt(), item});
    }
    for (const auto& [parent, item] : items) {
      if (QTreeWidgetItem* p = byId.value(parent))
        p->addChild(item);
      else
        delete item;
    }
    view.addTopLevelItem(root);
    view.expandAll();
    state.PauseTiming();
    nodes = nodesOf(view);
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_SelectAllIntoTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RatioReporter reporter;
  reporter.line([&reporter] {
    const std::string ours = "BM_LoadTree", ref = "BM_SelectAllIntoTree";
    if (!reporter.has(ours)) return;
    const double first = reporter.counter(ours, "first_level_ms"), whole = reporter.counter(ours, "whole_ms");
    std::printf(
        "tree of %d groups: first level shown in %.1f ms (goal %.0f ms %s), whole tree in %.1f ms (goal %.0f ms %s)",
        kGroups, first, kFirstLevelGoalMs, first >= 0 && first < kFirstLevelGoalMs ? "met" : "MISSED", whole,
        kWholeGoalMs, whole < kWholeGoalMs ? "met" : "MISSED");
    if (reporter.has(ref) && reporter.time(ref) > 0)
      std::printf("; %.1fx the time of one SELECT into the tree", reporter.time(ours) / reporter.time(ref));
    std::printf("\n");
  });
  return RunBenchmarks(argc, argv, reporter);
}
