// Exporting 100,000 sent-log records to a workbook with ExportRecordsToSheet,
// beside libxlsxwriter writing the same cells with the same formatting
// directly from ready UTF-8 texts (what a plain C program would do). The run
// ends with the ratio of the two times: what our layer (text conversion,
// streaming writer, write-then-rename) costs over the library itself.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "data/RecordsExport.h"

namespace {

constexpr int kRecords = 100000;

// Sent-log rows: a few numbers, the outcome, the time and a message text.
struct Records {
  Records() {
    const QString msg = QStringLiteral("【商城】您的订单已发货，运单号 %1，请注意查收。退订回T");
    for (int i = 0; i < kRecords; ++i) {
      QStringList row{QStringLiteral("138%1,139%1").arg(i, 8, 10, QChar(u'0')),
                      i % 7 ? QStringLiteral("成功") : QStringLiteral("失败"),
                      QStringLiteral("2026-12-%1 08:%2:%3")
                          .arg(1 + i % 28, 2, 10, QChar(u'0'))
                          .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                          .arg(i % 60, 2, 10, QChar(u'0')),
                      msg.arg(1000000 + i)};
      std::vector<std::string> utf8;
      for (const QString& v : row) utf8.push_back(v.toStdString());
      rows.append(row);
      rowsUtf8.push_back(std::move(utf8));
    }
  }
  QTemporaryDir dir;
  QList<QStringList> rows;
  std::vector<std::vector<std::string>> rowsUtf8;
};

Records& records() {
  static Records r;
  return r;
}

void BM_ExportRecordsToSheet(benchmark::State& state) {
  Records& rec = records();
  const QString path = rec.dir.filePath(QStringLiteral("ours.xlsx"));
  const ExportTable table = ExportTables::sentLog();
  for (auto _ : state) {
    const ExportResult r = ExportRecordsToSheet(path, table, [&rec](SheetRowWriter& out) {
      for (const QStringList& row : rec.rows)
        if (!out.addRow(row)) return false;
      return true;
    });
    if (!r.ok) state.SkipWithError(qPrintable(r.detail));
  }
  state.counters["bytes"] = double(QFile(path).size());
}
BENCHMARK(BM_ExportRecordsToSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: the same titles, cells, font, borders and memory mode.
void BM_LibxlsxwriterDirect(benchmark::State& state) {
  Records& rec = records();
  const std::string path = rec.dir.filePath(QStringLiteral("direct.xlsx")).toStdString();
  const char* titles[] = {"手机号码", "状态", "发送时间", "短信内容"};
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* format = workbook_add_format(book);
    format_set_font_name(format, "宋体");
    format_set_font_size(format, 10);
    format_set_border(format, LXW_BORDER_THIN);
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, c, titles[c], format);
    lxw_row_t r = 1;
    for (const auto& row : rec.rowsUtf8) {
      for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, r, c, row[c].c_str(), format);
      ++r;
    }
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("workbook_close failed");
  }
  state.counters["bytes"] = double(QFile(QString::fromStdString(path)).size());
}
BENCHMARK(BM_LibxlsxwriterDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.line([&reporter] {
    const std::string ours = "BM_ExportRecordsToSheet", ref = "BM_LibxlsxwriterDirect";
    if (reporter.has(ours) && reporter.has(ref) && reporter.time(ref) > 0)
      std::printf("export / libxlsxwriter direct: %.2f (%d records)\n", reporter.time(ours) / reporter.time(ref),
                  kRecords);
  });
  return RunBenchmarks(argc, argv, reporter);
}
