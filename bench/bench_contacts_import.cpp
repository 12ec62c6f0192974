// Importing a workbook of 100,000 contacts into the address book: ImportContacts
// reading the .xlsx and storing every row in `telbook` of the encrypted
// database. The reference is what a user without the program would do with the
// same file: have the office suite turn it into CSV on the command line
// (`soffice --headless --convert-to csv`), which only reads the workbook and
// writes text. The goal is an import at least ten times faster than that
// conversion. When soffice is not installed the reference is skipped with a
// note (scripts/bench installs it).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"

namespace {

constexpr int kContacts = 100000;
constexpr double kGoal = 10;  // times faster than the conversion
const QByteArray kKey = "bench-contacts-import-key";
const QString kAccount = QStringLiteral("demo");

// The workbook as users keep it: a title row, the number as a number cell (as
// typed into a spreadsheet), a name, another contact detail and a remark.
bool writeWorkbook(const QString& path) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  const char* titles[] = {"号码", "姓名", "其它联系方式", "备注"};
  for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, c, titles[c], nullptr);
  const char* surnames[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄"};
  for (lxw_row_t r = 1; r <= kContacts; ++r) {
    const int i = int(r);
    worksheet_write_number(sheet, r, 0, 13800000000.0 + i, nullptr);
    worksheet_write_string(sheet, r, 1, (std::string(surnames[i % 8]) + "客户" + std::to_string(i)).c_str(), nullptr);
    worksheet_write_string(sheet, r, 2, ("0755-8" + std::to_string(1000000 + i)).c_str(), nullptr);
    worksheet_write_string(sheet, r, 3, (i % 3 ? "老客户，每月回访" : "新客户 " + std::to_string(i)).c_str(), nullptr);
  }
  return workbook_close(book) == LXW_NO_ERROR;
}

struct Fixture {
  Fixture() {
    sheet = dir.filePath(QStringLiteral("contacts.xlsx"));
    const QString path = dir.filePath(QStringLiteral("db.db"));
    QString error;
    if (!writeWorkbook(sheet)) {
      std::fprintf(stderr, "cannot write the workbook\n");
      return;
    }
    if (!DbMaintenance::createDatabase(path, kKey, &error)) {
      std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
      return;
    }
    db.configure(path, kKey);
    ready = true;
  }
  QTemporaryDir dir;
  QString sheet;
  Database db;
  bool ready = false;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ImportContacts(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no workbook or database");
    return;
  }
  qint64 taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.db.exec(QStringLiteral("DELETE FROM telbook"));
    state.ResumeTiming();
    const ImportOutcome out = ImportContacts(f.db, f.sheet, kAccount, 0);
    if (!out.result.ok) state.SkipWithError(qPrintable(out.result.detail));
    taken = out.tally.taken;
  }
  const Database::Result stored = f.db.exec(QStringLiteral("SELECT count(*) FROM telbook WHERE uid = ?"), {kAccount});
  state.counters["rows_taken"] = double(taken);
  state.counters["rows_stored"] = stored.rows.value(0).value(0).toDouble();
}
BENCHMARK(BM_ImportContacts)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// The reading alone (no database), to tell what of the import is storing.
void BM_ReadWorkbookOnly(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no workbook");
    return;
  }
  qint64 rows = 0;
  for (auto _ : state) {
    rows = 0;
    const SheetImportResult r = ReadSheetColumn(f.sheet, 4, [&rows](const QStringList& cells) {
      benchmark::DoNotOptimize(cells.data());
      ++rows;
      return SheetRowStep::Next;
    });
    if (!r.ok) state.SkipWithError(qPrintable(r.detail));
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadWorkbookOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// The reference: the office suite converting the same workbook to CSV, with a
// profile of its own that one untimed run has already set up.
void BM_SofficeConvertToCsv(benchmark::State& state) {
  Fixture& f = fixture();
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) {
    state.SkipWithError("soffice not found: the reference needs LibreOffice Calc (scripts/bench installs it)");
    return;
  }
  if (!f.ready) {
    state.SkipWithError("no workbook");
    return;
  }
  const QString out = f.dir.filePath(QStringLiteral("csv"));
  const QStringList args{QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("profile"))).toString(),
                         QStringLiteral("--headless"),
                         QStringLiteral("--convert-to"),
                         QStringLiteral("csv"),
                         QStringLiteral("--outdir"),
                         out,
                         f.sheet};
  const QString csv = QDir(out).filePath(QStringLiteral("contacts.csv"));
  const auto convert = [&]() {
    QFile::remove(csv);
    QProcess p;
    p.start(soffice, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           QFile::exists(csv);
  };
  if (!convert()) {
    state.SkipWithError("soffice could not convert the workbook");
    return;
  }
  for (auto _ : state)
    if (!convert()) state.SkipWithError("soffice could not convert the workbook");
  state.counters["csv_bytes"] = double(QFile(csv).size());
}
BENCHMARK(BM_SofficeConvertToCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RatioReporter reporter;
  reporter.line([&reporter] {
    const std::string ours = "BM_ImportContacts", ref = "BM_SofficeConvertToCsv";
    if (!reporter.has(ours) || reporter.time(ours) <= 0) return;
    if (reporter.has("BM_ReadWorkbookOnly"))
      std::printf("reading the workbook alone: %.0f ms; the import, reading while it stores: %.0f ms\n",
                  reporter.time("BM_ReadWorkbookOnly"), reporter.time(ours));
    if (!reporter.has(ref)) {
      std::printf("import: %.0f ms for %d contacts; no soffice reference in this run\n", reporter.time(ours),
                  kContacts);
      return;
    }
    const double times = reporter.time(ref) / reporter.time(ours);
    std::printf("import of %d contacts vs soffice --convert-to csv: %.1fx faster (goal %.0fx) %s\n", kContacts, times,
                kGoal, times >= kGoal ? "met" : "missed");
  });
  return RunBenchmarks(argc, argv, reporter);
}
