// Searching an address book of 100,000 contacts by number: the pane's search
// (ContactBook::searchContacts run by the list model, which counts the matches
// and loads the first page) until the first screen can be drawn. The reference
// is a plain full scan: every contact of the account read into memory and
// matched with QString::contains. The goal is a search under 50 ms; each word
// of the table below is measured on its own (many, a few, one and no matches),
// and one search once more as the first after the connection opened.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "contacts/ContactBook.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"

namespace {

constexpr qint64 kContacts = 100000;
constexpr double kGoalMs = 50;
constexpr int kScreenRows = 20;
const QByteArray kKey = "bench-contacts-search-key";
const QString kAccount = QStringLiteral("demo");

struct Word {
  const char* text;
  const char* what;
};
// Numbers run 13800000001 upwards, with a landline in the other column.
const Word kWords[] = {
    {"138", "every contact"},
    {"0099", "a few hundred"},
    {"13800054321", "one contact"},
    {"999999", "none"},
};

struct ContactTable {
  ContactTable() {
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    // The account's contacts, spread over ten groups, and a tenth as many of
    // another account that the search must pass over.
    const QString fill = QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
        "INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) "
        "SELECT printf('138%08d', i), '客户' || i, printf('0755-8%07d', i), '老客户，每月回访', ?, i % 10 FROM c");
    const Database::Result own = db.exec(fill, {kContacts, kAccount});
    const Database::Result other = db.exec(fill, {kContacts / 10, QStringLiteral("other")});
    ready = own.ok && other.ok;
    if (!ready) std::fprintf(stderr, "cannot fill the table: %s%s\n", qPrintable(own.error), qPrintable(other.error));
  }
  QTemporaryDir dir;
  Database db;
  bool ready = false;
};

ContactTable& table() {
  static ContactTable t;
  return t;
}

void BM_SearchContacts(benchmark::State& state) {
  ContactTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  const Word& word = kWords[state.range(0)];
  state.SetLabel(word.what);
  qint64 found = 0;
  for (auto _ : state) {
    QueryModel m(t.db, ContactBook::gridColumns());
    m.setCheckColumn(ContactBook::kCheckTitle);
    if (!m.setQuery(ContactBook::searchContacts(kAccount, false, QString::fromUtf8(word.text))))
      state.SkipWithError(qPrintable(m.error()));
    qint64 chars = 0;
    for (int r = 0; r < std::min(kScreenRows, m.rowCount()); ++r)
      for (int c = 0; c < m.columnCount(); ++c) chars += m.data(m.index(r, c)).toString().size();
    benchmark::DoNotOptimize(chars);
    found = m.totalRows();
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchContacts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The first search after the connection opened: every page is read through the cipher
// once (opening, with its key derivation, is not timed).
void BM_FirstSearchAfterOpen(benchmark::State& state) {
  ContactTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  const Word& word = kWords[1];
  state.SetLabel(word.what);
  for (auto _ : state) {
    state.PauseTiming();
    t.db.close();
    t.db.exec(QStringLiteral("SELECT 1"));
    state.ResumeTiming();
    QueryModel m(t.db, ContactBook::gridColumns());
    if (!m.setQuery(ContactBook::searchContacts(kAccount, false, QString::fromUtf8(word.text))))
      state.SkipWithError(qPrintable(m.error()));
    benchmark::DoNotOptimize(m.rowCount());
  }
}
BENCHMARK(BM_FirstSearchAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: every contact of the account into memory, matched one by one.
void BM_FullScanContains(benchmark::State& state) {
  ContactTable& t = table();
  if (!t.ready) {
    state.SkipWithError("no table");
    return;
  }
  const Word& word = kWords[state.range(0)];
  state.SetLabel(word.what);
  const QString text = QString::fromUtf8(word.text);
  qint64 found = 0;
  for (auto _ : state) {
    const Database::Result r = t.db.exec(
        QStringLiteral("SELECT id, mobno, tname, othertel, memo FROM telbook WHERE uid = ? ORDER BY id"), {kAccount});
    if (!r.ok) state.SkipWithError(qPrintable(r.error));
    QList<const QVariantList*> matches;
    for (const QVariantList& row : r.rows)
      if (row.value(1).toString().contains(text)) matches << &row;
    benchmark::DoNotOptimize(matches.data());
    found = matches.size();
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_FullScanContains)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.line([&reporter] {
    // Runs with an argument are recorded under "<function>/<argument>".
    for (int i = 0; i < int(std::size(kWords)); ++i) {
      const std::string ours = "BM_SearchContacts/" + std::to_string(i);
      const std::string ref = "BM_FullScanContains/" + std::to_string(i);
      if (!reporter.has(ours)) continue;
      const double ms = reporter.time(ours);
      std::printf("search \"%s\" (%s, %.0f found): %.1f ms, goal %.0f ms %s", kWords[i].text, kWords[i].what,
                  reporter.counter(ours, "found"), ms, kGoalMs, ms < kGoalMs ? "met" : "MISSED");
      if (reporter.has(ref) && ms > 0) std::printf(", %.1fx faster than a full scan", reporter.time(ref) / ms);
      std::printf(" (%lld contacts)\n", static_cast<long long>(kContacts));
    }
    if (reporter.has("BM_FirstSearchAfterOpen"))
      std::printf("first search after the connection opened (\"%s\"): %.1f ms\n", kWords[1].text,
                  reporter.time("BM_FirstSearchAfterOpen"));
  });
  return RunBenchmarks(argc, argv, reporter);
}
