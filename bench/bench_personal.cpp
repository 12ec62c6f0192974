// Personal messages and the import view, each beside its reference in the same run, as
// medians of interleaved pairs:
//   - a 100,000-row workbook opened in the import view (the real widget): the first rows
//     shown, and the whole analysis, beside the project's own reader reading the rows;
//   - the same rows saved as a spreadsheet application saves them (texts in the shared
//     string table): the first rows shown;
//   - 100,000 personal texts rendered, counted and grouped (PlanPersonal, GroupByText),
//     beside the same loop of plain string replacements with no counting.
// Each checks its own output; the last lines are "<work>: <measured> (goal <goal>) met|missed".
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/RecordsExport.h"
#include "data/SheetImport.h"
#include "data/SheetReader.h"
#include "sms/PersonalCompose.h"
#include "widgets/ImportView.h"

#include <xlsxwriter.h>

namespace {

constexpr int kRows = 100000;
constexpr int kPairs = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void verdict(const char* work, const QString& measured, const char* goal, bool met) {
  std::printf("%s: %s (goal %s) %s\n", work, measured.toUtf8().constData(), goal, met ? "met" : "missed");
  std::fflush(stdout);
}

bool writeSheet(const QString& path) {
  ExportTable table;
  table.columns = {{QStringLiteral("姓名"), {}}, {QStringLiteral("手机"), {}}, {QStringLiteral("单号"), {}}};
  table.rangeLetter = QStringLiteral("c");
  return ExportRecordsToSheet(
             path, table,
             [](SheetRowWriter& out) {
               for (int i = 0; i < kRows; ++i)
                 if (!out.addRow(QStringList{QStringLiteral("客户%1").arg(i), QString::number(13800000000LL + i),
                                             QStringLiteral("D%1").arg(i * 7)}))
                   return false;
               return true;
             })
      .ok;
}

// The same rows with every text in the workbook's shared string table, as a spreadsheet
// application saves them (not the streaming form the export writes).
bool writeSharedStringSheet(const QString& path) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  const auto put = [sheet](int row, int col, const QString& text) {
    return worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), nullptr) ==
           LXW_NO_ERROR;
  };
  bool ok = put(0, 0, QStringLiteral("姓名")) && put(0, 1, QStringLiteral("手机")) && put(0, 2, QStringLiteral("单号"));
  for (int i = 0; ok && i < kRows; ++i)
    ok = put(i + 1, 0, QStringLiteral("客户%1").arg(i)) && put(i + 1, 1, QString::number(13800000000LL + i)) &&
         put(i + 1, 2, QStringLiteral("D%1").arg(i * 7));
  return workbook_close(book) == LXW_NO_ERROR && ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString sheet = dir.filePath(QStringLiteral("customers.xlsx"));
  const QString sharedSheet = dir.filePath(QStringLiteral("saved.xlsx"));
  if (!writeSheet(sheet) || !writeSharedStringSheet(sharedSheet)) {
    std::printf("could not write the workbook\n");
    return 1;
  }

  // --- The import view over the workbook ------------------------------------------------
  std::vector<double> firstScreen, analysis, reads;
  for (int pair = 0; pair < kPairs; ++pair) {
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    ReadSheetRows(sheet, 2, 3, [&rows](int, const QStringList&) {
      ++rows;
      return true;
    });
    reads.push_back(t.nsecsElapsed() / 1e6);
    if (rows != kRows) {
      std::printf("the reader read %lld rows\n", rows);
      return 1;
    }

    ImportView view(ImportView::Kind::Numbers, NumberRule::Mobile);
    view.resize(760, 420);
    view.show();
    QEventLoop wait;
    QObject::connect(&view, &ImportView::analysed, &wait, &QEventLoop::quit);
    t.restart();
    view.setFile(sheet);
    firstScreen.push_back(t.nsecsElapsed() / 1e6);  // the table is filled when setFile returns
    if (view.table->rowCount() != 19 || view.table->item(0, 1)->text() != QStringLiteral("13800000000")) {
      std::printf("the first rows are not shown\n");
      return 1;
    }
    wait.exec();
    analysis.push_back(t.nsecsElapsed() / 1e6);
    if (view.analysis().accepted != kRows) {
      std::printf("the analysis took %lld rows\n", view.analysis().accepted);
      return 1;
    }
  }
  const double first = median(firstScreen);
  const double whole = median(analysis) / median(reads);
  std::printf("reader %.0f ms, first screen %.1f ms, whole analysis %.0f ms (medians of %d)\n", median(reads), first,
              median(analysis), kPairs);

  // --- Personal texts --------------------------------------------------------------------
  std::vector<PersonalRecipient> recipients;
  recipients.reserve(kRows);
  for (int i = 0; i < kRows; ++i)
    recipients.push_back({i + 2,
                          QString::number(13800000000LL + i),
                          {QStringLiteral("客户%1").arg(i % 5000), QString::number(13800000000LL + i),
                           QStringLiteral("D%1").arg(i % 20000)}});
  const QStringList columns{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("单号")};
  const QString text = QStringLiteral("尊敬的{姓名}，您的订单{单号}已发货，请注意查收。");
  std::vector<double> ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    QElapsedTimer t;
    t.start();
    const PersonalPlan plan = PlanPersonal(text, columns, recipients, 70, EmptyFieldChoice::Stop);
    const std::vector<TextGroup> groups = GroupByText(plan.messages);
    const double ours = t.nsecsElapsed();
    if (plan.sendable != kRows || groups.size() != 20000) {
      std::printf("the plan has %lld texts in %zu groups\n", plan.sendable, groups.size());
      return 1;
    }
    t.restart();
    QStringList plain;
    plain.reserve(kRows);
    for (const PersonalRecipient& r : recipients) {
      QString s = text;
      s.replace(QStringLiteral("{姓名}"), r.cells[0]);
      s.replace(QStringLiteral("{单号}"), r.cells[2]);
      plain << s;
    }
    const double reference = t.nsecsElapsed();
    if (plain.last() != plan.messages.back().text) {
      std::printf("the texts differ\n");
      return 1;
    }
    ratios.push_back(ours / reference);
  }
  const double personal = median(ratios);

  // --- The import view over the workbook with shared strings (after the personal texts,
  // whose figure the memory it leaves behind would sway) ---------------------------------
  std::vector<double> sharedFirst;
  for (int pair = 0; pair < kPairs; ++pair) {
    ImportView view(ImportView::Kind::Numbers, NumberRule::Mobile);
    view.resize(760, 420);
    view.show();
    QElapsedTimer t;
    t.start();
    view.setFile(sharedSheet);
    sharedFirst.push_back(t.nsecsElapsed() / 1e6);
    if (view.table->rowCount() != 19 || view.table->item(18, 0)->text() != QStringLiteral("客户18") ||
        view.table->item(0, 1)->text() != QStringLiteral("13800000000")) {
      std::printf("the first rows of the saved workbook are not shown\n");
      return 1;
    }
    QEventLoop wait;
    QObject::connect(&view, &ImportView::analysed, &wait, &QEventLoop::quit);
    wait.exec();
    if (view.analysis().accepted != kRows) {
      std::printf("the analysis of the saved workbook took %lld rows\n", view.analysis().accepted);
      return 1;
    }
  }
  const double sharedFirstMedian = median(sharedFirst);

  verdict("import view, 100,000-row workbook, first rows shown", QStringLiteral("%1 ms").arg(first, 0, 'f', 1),
          "< 200 ms", first < 200);
  verdict("import view, 100,000-row workbook with shared strings, first rows shown",
          QStringLiteral("%1 ms").arg(sharedFirstMedian, 0, 'f', 1), "< 200 ms", sharedFirstMedian < 200);
  verdict("import view, whole analysis vs the reader reading the rows", QStringLiteral("%1x").arg(whole, 0, 'f', 2),
          "<= 1.5x", whole <= 1.5);
  verdict("100,000 personal texts rendered, counted and grouped vs plain replacements",
          QStringLiteral("%1x").arg(personal, 0, 'f', 2), "<= 2x", personal <= 2);
  return 0;
}
