// The sent log's "Excel导出" as the user triggers it: an encrypted db.db holding
// 100,000 sent rows of the account, the sent-log pane showing the whole log (the
// tree's root clicked), a click on "Excel导出" with a file name picked, timed until
// the pane says the export is done. The workbook holds both sheets: the records and
// "号码", one row per number. Each workbook is read back: it opens, both sheets hold
// every row, and every number of the log is on "号码".
//
// The reference, in turns with it: libxlsxwriter called directly from C, writing the
// same two sheets (same titles, font, borders, memory mode) from the same SQL query on
// the same file over an open connection, as a plain C program would. Each pair gives a
// ratio; the median is the figure.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "SentLogFile.h"
#include "app/AppContext.h"
#include "data/Database.h"
#include "data/DatabaseKey.h"
#include "data/DatabaseMaintenance.h"
#include "data/QueryModel.h"
#include "data/SheetReader.h"
#include "settings/InstallSettings.h"
#include "sms/Unit8.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"

namespace {

constexpr qint64 kRecords = 100000;
constexpr int kPairs = 5;
constexpr double kGoalRatio = 1.2;
const QString kAccount = QStringLiteral("demo");

std::vector<double> g_ratios, g_ours, g_reference;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The workbook at `path` read back: the records sheet holds the title and `kRecords`
// rows, "号码" the title and every number of the log (two a row, as the file was made),
// each with its row's time and state. False, said on stderr, when it does not.
bool workbookHoldsEveryNumber(const QString& path) {
  QString error;
  qint64 records = 0;
  bool recordsOk = true;
  if (!ReadSheetRows(
          path, 1, 4,
          [&](int, const QStringList& cells) {
            if (records == 0)
              recordsOk = cells == QStringList{"手机号码", "状态", "发送时间", "短信内容"};
            else if (cells.value(0).size() != 23 || cells.value(3).isEmpty())
              recordsOk = false;
            ++records;
            return recordsOk;
          },
          &error) ||
      !recordsOk || records != kRecords + 1) {
    std::fprintf(stderr, "%s: the records sheet holds %lld rows (%s)\n", qPrintable(path),
                 static_cast<long long>(records), qPrintable(error));
    return false;
  }
  // The numbers come newest row first: 138…i then 139…i for i from kRecords down to 1.
  qint64 numbers = 0;
  bool numbersOk = true;
  if (!ReadWorksheetRows(
          path, 1, 1, 3,
          [&](int, const QStringList& cells) {
            if (numbers == 0) {
              numbersOk = cells == QStringList{"发送时间", "手机号码", "状态"};
            } else {
              const qint64 i = kRecords - (numbers - 1) / 2;
              const QString expected =
                  QStringLiteral("%1%2").arg((numbers - 1) % 2 ? 139 : 138).arg(i, 8, 10, QChar(u'0'));
              numbersOk = cells.value(1) == expected && cells.value(0).size() == 19 &&
                          cells.value(2) == (i % 7 ? QStringLiteral("成功") : QStringLiteral("失败"));
              if (!numbersOk)
                std::fprintf(stderr, "row %lld of 号码: %s, expected %s\n", static_cast<long long>(numbers + 1),
                             qPrintable(cells.join(u'|')), qPrintable(expected));
            }
            ++numbers;
            return numbersOk;
          },
          &error) ||
      !numbersOk || numbers != 2 * kRecords + 1) {
    std::fprintf(stderr, "%s: the sheet 号码 holds %lld rows (%s)\n", qPrintable(path), static_cast<long long>(numbers),
                 qPrintable(error));
    return false;
  }
  return true;
}

// The program's installation with the big log, its windows, the sent-log pane showing
// the whole log.
struct Program {
  Program() {
    const QString db = install.file(QStringLiteral("db.db"));
    if (!makeSentLogFile(db, InstallSettings::current().databasePassword.toUtf8(), kRecords)) return;
    DbMaintenance::openAtStartup();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = kAccount;
    pane = ctx->form8;
    pane->resize(800, 468);
    pane->show();
    QCoreApplication::processEvents();
    pane->tv1Change(pane->tv1->topLevelItem(0));  // the tree's root: every row of the account
    QCoreApplication::processEvents();
    if (pane->model()->totalRows() != kRecords) {
      std::fprintf(stderr, "the pane lists %lld rows\n", static_cast<long long>(pane->model()->totalRows()));
      return;
    }
    ready = true;
  }
  ~Program() {
    ctx.reset();
    Database::conn1().close();
  }

  // One click on "Excel导出" saving to `path`: its seconds, when the pane said it was done.
  std::optional<double> exportTo(const QString& path) {
    dialogs.clear();
    dialogs.queueFile(path);
    QCoreApplication::processEvents();
    const auto t0 = std::chrono::steady_clock::now();
    pane->btexcel->click();
    const double seconds = secondsSince(t0);
    if (dialogs.shown.size() != 1 || dialogs.shown[0].text != QStringLiteral("数据导出成功!")) {
      std::fprintf(stderr, "the export said: %s\n", qPrintable(dialogs.texts().join(u'\n')));
      return std::nullopt;
    }
    return seconds;
  }

  TempInstall install;
  FakeDialogs dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm8* pane = nullptr;
  bool ready = false;
};

// The reference: an open connection to the same file (keyed as the program keys it) and
// libxlsxwriter writing both sheets from one pass over the same query.
struct Reference {
  explicit Reference(const QString& path) {
    const QByteArray raw =
        DatabaseKey::rawKey(InstallSettings::current().databasePassword.toUtf8(), DatabaseKey::saltOf(path));
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_key(db, raw.constData(), int(raw.size())) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT mobno, tag, intime, msg FROM send WHERE uid = ? ORDER BY sid DESC", -1, &select,
                           nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(db));
      return;
    }
    ready = true;
  }
  ~Reference() {
    sqlite3_finalize(select);
    sqlite3_close(db);
  }

  std::optional<double> exportTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const auto t0 = std::chrono::steady_clock::now();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* records = workbook_add_worksheet(book, nullptr);
    lxw_worksheet* numbers = workbook_add_worksheet(book, "号码");
    lxw_format* format = workbook_add_format(book);
    format_set_font_name(format, "宋体");
    format_set_font_size(format, 10);
    format_set_border(format, LXW_BORDER_THIN);
    const char* recordTitles[] = {"手机号码", "状态", "发送时间", "短信内容"};
    const char* numberTitles[] = {"发送时间", "手机号码", "状态"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(records, 0, c, recordTitles[c], format);
    for (lxw_col_t c = 0; c < 3; ++c) worksheet_write_string(numbers, 0, c, numberTitles[c], format);
    sqlite3_bind_text(select, 1, "demo", -1, SQLITE_STATIC);
    lxw_row_t r = 1, n = 1;
    std::string number;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      const char* fields[4];
      for (int c = 0; c < 4; ++c) {
        const unsigned char* text = sqlite3_column_text(select, c);
        fields[c] = text ? reinterpret_cast<const char*>(text) : "";
      }
      for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(records, r, c, fields[c], format);
      ++r;
      for (const char* at = fields[0]; *at;) {
        const char* end = std::strchr(at, ',');
        if (!end) end = at + std::strlen(at);
        if (end > at) {
          number.assign(at, end);
          worksheet_write_string(numbers, n, 0, fields[2], format);
          worksheet_write_string(numbers, n, 1, number.c_str(), format);
          worksheet_write_string(numbers, n, 2, fields[1], format);
          ++n;
        }
        at = *end ? end + 1 : end;
      }
    }
    sqlite3_reset(select);
    const lxw_error closed = workbook_close(book);
    const double seconds = secondsSince(t0);
    if (rc != SQLITE_DONE || closed != LXW_NO_ERROR || r != kRecords + 1) {
      std::fprintf(stderr, "reference: %s, %s, %u rows\n", sqlite3_errmsg(db), lxw_strerror(closed), unsigned(r));
      return std::nullopt;
    }
    return seconds;
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  bool ready = false;
};

// Pairs in turns, the reference first in even pairs; every workbook of both read back.
void BM_SentLogExportVsLibxlsxwriter(benchmark::State& state) {
  QTemporaryDir out;
  Program program;
  if (!program.ready) {
    state.SkipWithError("no program");
    return;
  }
  Reference reference(Database::conn1().path());
  if (!reference.ready) {
    state.SkipWithError("no reference");
    return;
  }
  int pair = 0;
  for (auto _ : state) {
    const QString ours = out.filePath(QStringLiteral("ours%1.xlsx").arg(pair));
    const QString ref = out.filePath(QStringLiteral("ref%1.xlsx").arg(pair));
    std::optional<double> a, b;
    if (pair % 2) {
      a = program.exportTo(ours);
      b = reference.exportTo(ref);
    } else {
      b = reference.exportTo(ref);
      a = program.exportTo(ours);
    }
    if (!a || !b) {
      state.SkipWithError("an export failed");
      return;
    }
    state.PauseTiming();
    const bool checked = workbookHoldsEveryNumber(ours) && workbookHoldsEveryNumber(ref);
    state.ResumeTiming();
    if (!checked) {
      state.SkipWithError("a workbook lacks rows");
      return;
    }
    g_ours.push_back(*a);
    g_reference.push_back(*b);
    g_ratios.push_back(*a / *b);
    QFile::remove(ours);
    QFile::remove(ref);
    ++pair;
  }
}
BENCHMARK(BM_SentLogExportVsLibxlsxwriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPairs);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RatioReporter reporter;
  reporter.line([] {
    if (g_ratios.empty()) return;
    const double ratio = median(g_ratios);
    std::printf("sent-log pane export %.0f ms, libxlsxwriter direct %.0f ms (medians of %zu pairs)\n",
                median(g_ours) * 1000, median(g_reference) * 1000, g_ratios.size());
    std::printf(
        "export of %lld sent rows from db.db through the sent-log pane, both sheets, vs libxlsxwriter writing the "
        "same sheets from the same query: %.2fx (goal <=%.1fx) %s\n",
        static_cast<long long>(kRecords), ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
  });
  return RunBenchmarks(argc, argv, reporter);
}
