// The statistics of one year over 1,000,000 sent-log rows (with a year of replies,
// opt-outs, MMS, voice and fax tasks and their records), in the real statistics pane:
// from the "统计" click until the figures, the charts and the tables are painted. The
// reference is the sqlcipher command-line program running the same grouped statement on
// the same file. Then the year exported to a workbook with its charts, beside
// libxlsxwriter writing the same tables and charts from figures ready in memory. Each
// ratio is the median of interleaved pairs; every run checks what it produced.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "NoPanes.h"
#include "account/Session.h"
#include "account/Statistics.h"
#include "account/StatisticsExport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "shell/StatsPane.h"
#include "widgets/Navigator.h"
#include "widgets/StatChart.h"
#include "widgets/WindowContext.h"

namespace {

// Exactly this many sent rows are made, because the recursive counter in fill runs i from 0 to
// kRows - 1.
constexpr qint64 kRows = 1000000;
// The pane-vs-CLI loop and the export loop each run this many pairs, so median takes element 3 of
// 7 sorted values.
constexpr int kPairs = 7;
// Each goal is judged on a median: the two ratio goals with <= and the millisecond goal with a
// strict <.
constexpr double kGoalRatio = 1.5;
constexpr double kGoalMs = 300;
constexpr double kExportGoal = 1.2;
const QByteArray kKey = "bench-statistics-key";
// The account's name must equal the 'demo' written into fill's statements and into
// expectedNumbers' query.
const QString kAccount = QStringLiteral("demo");

// Runs the statements in order and stops at the first one that fails, printing the database's
// error. The list rows come before their log rows: the vlog rows name 'V' || (i / 10), so 20,000
// log rows fall on the 2,000 vlist rows, 10 each. The faxlog rows use i / 5 and the Faxlist rows,
// 5 each.
bool fill(Database& db) {
  // The step per row keeps every row inside 2026. Example: the last send row is i = 999,999, at
  // 30,999,969 s, about 358.8 days after 2026-01-01. The last backsms row, 49,999 × 630 s, is
  // about 364.6 days.
  const QString year = QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', '2026-01-01', '+' || (i * %1) || ' seconds')");
  // In send, num is 1 + i % 20 and segments is 1 + i % 3. The tag comes from i % 11 (0 and 1 are
  // the two other outcomes). Cost is non-zero only when i % 11 > 1: for i = 2 it is 3 × 3 × 70000
  // = 630000. Every 50th row goes to 'other', which is 20,000 rows.
  const QStringList statements = {
      // A million batches of one year: mostly accepted, some failed or of unknown
      // outcome, one to three messages each, a few rows of another account.
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                     "INSERT INTO send (uid, mobno, num, msg, tag, intime, segments, cost) "
                     "SELECT CASE WHEN i % 50 = 0 THEN 'other' ELSE 'demo' END, printf('138%08d', i), 1 + i % 20, "
                     "'您的订单已发货，请注意查收。退订回T', CASE i % 11 WHEN 0 THEN '失败' WHEN 1 THEN '未知' "
                     "ELSE '成功' END, %2, 1 + i % 3, CASE WHEN i % 11 > 1 THEN (1 + i % 20) * (1 + i % 3) * 70000 "
                     "ELSE 0 END FROM c")
          .arg(kRows - 1)
          .arg(year.arg(31)),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 49999) "
                     "INSERT INTO backsms (uid, mobno, msg, msp, intime) SELECT 'demo', printf('138%08d', i), "
                     "'收到', '1', %1 FROM c")
          .arg(year.arg(630)),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1999) "
                     "INSERT INTO optout (uid, mobno, intime) SELECT 'demo', printf('138%08d', i), %1 FROM c")
          .arg(year.arg(15700)),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1999) "
                     "INSERT INTO vlist (uid, snum, mode, fcount, tag, intime, cost) SELECT 'demo', 'V' || i, '1', "
                     "10, '成功', %1, 2000000 FROM c")
          .arg(year.arg(15700)),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 19999) "
                     "INSERT INTO vlog (snum, vno, flong, tmoney, tag) SELECT 'V' || (i / 10), "
                     "printf('139%08d', i), '30', CASE WHEN i % 4 THEN 0.2 ELSE 0 END, "
                     "CASE WHEN i % 4 THEN '呼叫成功' ELSE '用户忙' END FROM c"),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 999) "
                     "INSERT INTO Faxlist (uid, snum, fcount, tag, intime, cost) SELECT 'demo', 'F' || i, 5, '成功', "
                     "%1, 1500000 FROM c")
          .arg(year.arg(31400)),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 4999) "
                     "INSERT INTO faxlog (snum, faxno, flong, tmoney, tag) SELECT 'F' || (i / 5), "
                     "printf('010%08d', i), '60', 0.3, '发送成功' FROM c"),
      QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1999) "
                     "INSERT INTO mms_list (uid, snum, mobcount, tag, intime, cost) SELECT 'demo', 'M' || i, 20, "
                     "'成功', %1, 6000000 FROM c")
          .arg(year.arg(15700)),
  };
  for (const QString& sql : statements) {
    const Database::Result r = db.exec(sql);
    if (!r.ok) {
      std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(r.error));
      return false;
    }
  }
  return true;
}

// Sorts a copy and takes element size / 2, which is the upper one of the two middles for an even
// count. An empty vector must not be passed; every caller here passes kPairs values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The reference: libxlsxwriter writing the same tables and charts from plain figures.
struct PlainTable {
  std::string name;
  std::vector<std::string> headers;
  // texts, numbers and money are parallel per row and cell. An empty text makes the cell a number,
  // and money picks its format.
  std::vector<std::vector<std::string>> texts;  // per row: the text cells ("" for numbers)
  std::vector<std::vector<double>> numbers;
  std::vector<std::vector<char>> money;
};

// Writes one sheet per table, headers on row 0 and data from row 1, then adds three charts. Two of
// them go on sheets[1] and one on sheets[3], so at least four tables are needed. The sheet names
// passed to series must equal those tables' names.
bool plainWrite(const std::vector<PlainTable>& tables, int groups, const char* path) {
  lxw_workbook* book = workbook_new(path);
  lxw_format* text = workbook_add_format(book);
  lxw_format* count = workbook_add_format(book);
  lxw_format* money = workbook_add_format(book);
  lxw_format* heading = workbook_add_format(book);
  // All four formats share the font, size and thin border; only their number format, bold and fill
  // differ.
  for (lxw_format* f : {text, count, money, heading}) {
    format_set_font_name(f, "宋体");
    format_set_font_size(f, 10);
    format_set_border(f, LXW_BORDER_THIN);
  }
  format_set_num_format(count, "0");
  format_set_num_format(money, "0.00##");
  format_set_bold(heading);
  format_set_bg_color(heading, 0xD3EAF5);
  std::vector<lxw_worksheet*> sheets;
  for (const PlainTable& t : tables) {
    lxw_worksheet* s = workbook_add_worksheet(book, t.name.c_str());
    for (size_t c = 0; c < t.headers.size(); ++c) {
      worksheet_write_string(s, 0, lxw_col_t(c), t.headers[c].c_str(), heading);
      // Column 0, the group label, gets width 24; every other column gets 12.
      worksheet_set_column(s, lxw_col_t(c), lxw_col_t(c), c == 0 ? 24 : 12, nullptr);
    }
    for (size_t r = 0; r < t.texts.size(); ++r)
      for (size_t c = 0; c < t.texts[r].size(); ++c) {
        // An empty text means a numeric cell, written with the money or the count format as its
        // flag says.
        if (t.texts[r][c].empty())
          worksheet_write_number(s, lxw_row_t(r + 1), lxw_col_t(c), t.numbers[r][c], t.money[r][c] ? money : count);
        else
          worksheet_write_string(s, lxw_row_t(r + 1), lxw_col_t(c), t.texts[r][c].c_str(), text);
      }
    // Freezes the header row and the first column.
    worksheet_freeze_panes(s, 1, 1);
    sheets.push_back(s);
  }
  // One series per column: categories from column 0 and values from column col, both over rows 1
  // to groups. With 365 day buckets that covers data rows 1 to 365 beneath the header.
  auto series = [&](lxw_chart* chart, const char* sheet, int col, const char* name, lxw_color_t color) {
    lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(s, sheet, 1, 0, lxw_row_t(groups), 0);
    chart_series_set_values(s, sheet, 1, lxw_col_t(col), lxw_row_t(groups), lxw_col_t(col));
    chart_series_set_name(s, name);
    lxw_chart_fill fill{};
    fill.color = color;
    lxw_chart_line line{};
    line.color = color;
    line.width = 2.25;
    // A line chart takes the colour as its line and the other charts take it as fill. Both structs
    // are set so either one can be used.
    if (chart->type == LXW_CHART_LINE)
      chart_series_set_line(s, &line);
    else
      chart_series_set_fill(s, &fill);
  };
  // Every chart gets the same enlargement, 1.6 wide and 1.3 high.
  lxw_chart_options place{};
  place.x_scale = 1.6;
  place.y_scale = 1.3;
  lxw_chart* bars = workbook_add_chart(book, LXW_CHART_COLUMN_STACKED);
  series(bars, "短信", 4, "成功", 0x4CAF50);
  series(bars, "短信", 5, "失败", 0xE53935);
  series(bars, "短信", 6, "未知", 0xFFA000);
  series(bars, "短信", 7, "退订排除", 0x9E9E9E);
  chart_title_set_name(bars, "短信号码（按结果） 2026-01-01 至 2026-12-31");
  chart_axis_set_name(bars->y_axis, "号码");
  chart_legend_set_position(bars, LXW_CHART_LEGEND_BOTTOM);
  // The stacked bars sit at row 1, column 10. The cost line below sits at row 22 in the same
  // column, under the bars.
  worksheet_insert_chart_opt(sheets[1], 1, 10, bars, &place);
  lxw_chart* cost = workbook_add_chart(book, LXW_CHART_LINE);
  series(cost, "短信", 8, "费用(元)", 0x1565C0);
  chart_title_set_name(cost, "短信费用 2026-01-01 至 2026-12-31");
  chart_axis_set_name(cost->y_axis, "元");
  chart_legend_set_position(cost, LXW_CHART_LEGEND_NONE);
  worksheet_insert_chart_opt(sheets[1], 22, 10, cost, &place);
  lxw_chart* back = workbook_add_chart(book, LXW_CHART_COLUMN);
  series(back, "回复退订", 1, "收到回复", 0x1E88E5);
  series(back, "回复退订", 2, "新增退订", 0x8E24AA);
  chart_title_set_name(back, "回复与退订 2026-01-01 至 2026-12-31");
  chart_legend_set_position(back, LXW_CHART_LEGEND_BOTTOM);
  worksheet_insert_chart_opt(sheets[3], 1, 5, back, &place);
  // The file is only written at workbook_close, so a write failure shows up here and nowhere
  // earlier.
  return workbook_close(book) == LXW_NO_ERROR;
}

// Nanoseconds to milliseconds, keeping fractions.
double elapsedMs(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is made, so the pane lays out and paints without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("db.db"));
  QString error;
  // A new encrypted file in the temporary folder, which is removed when dir goes out of scope.
  if (!DbMaintenance::createDatabase(path, kKey, &error)) {
    std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
    return 1;
  }
  // The process-wide connection the pane and Statistics::compute read; it has to point at the file
  // just made.
  Database& db = Database::conn1();
  db.configure(path, kKey);
  std::printf("filling %lld sent-log rows and a year of other records...\n", kRows);
  std::fflush(stdout);
  if (!fill(db)) return 1;
  // The pane's total number count is checked against this sum over the account's rows in 2026.
  const qint64 expectedNumbers =
      db.exec(QStringLiteral("SELECT sum(num) FROM send WHERE uid = 'demo' AND intime >= '2026-01-01' AND intime < "
                             "'2027-01-01'"))
          .rows.value(0)
          .value(0)
          .toLongLong();

  // Without the CLI there is no reference, so the program exits with 1.
  const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
  if (cli.isEmpty()) {
    std::fprintf(stderr, "the sqlcipher command-line program is missing (package sqlcipher)\n");
    return 1;
  }
  const Statistics::Period year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
  // Each ? is replaced in turn with the next parameter in quotes, so smsParameters' order has to
  // follow the placeholders' order.
  QString statement = Statistics::smsStatement();
  for (const QString& p : Statistics::smsParameters(kAccount, year))
    statement.replace(statement.indexOf(u'?'), 1, u'\'' + p + u'\'');
  const QByteArray script = "PRAGMA key = '" + kKey + "';\n" + statement.toUtf8() + ";\n";
  // The CLI's stdout lines in each pair are checked against this in-process row count.
  const int expectedLines = int(db.exec(statement).rows.size());
  // Only for scale: it groups the raw rows by day and tag, and it is neither in the ratio nor
  // checked.
  const QString plainStatement = QStringLiteral(
      "SELECT substr(intime, 1, 10), substr(tag, 1, 2), count(*), sum(num), sum(num * ifnull(segments, 1)), "
      "sum(ifnull(cost, 0)) FROM send WHERE uid = 'demo' AND intime >= '2026-01-01 00:00:00' AND intime < "
      "'2027-01-01 00:00:00' GROUP BY 1, 2");
  // Feeds sql to the CLI's stdin and waits up to 600000 ms (ten minutes). It counts newline
  // characters in stdout as lines.
  auto runCli = [&](const QByteArray& sql, int* lines) {
    QProcess p;
    p.start(cli, {path});
    p.write(sql);
    p.closeWriteChannel();
    p.waitForFinished(600000);
    *lines = int(p.readAllStandardOutput().count('\n'));
  };

  Session session;
  session.uid = kAccount;
  // The same price string that is passed to Statistics::compute below.
  session.dj = QStringLiteral("0.07");
  NoPanes navigator;
  WindowContext ctx{session, navigator};
  StatsPane pane(ctx);
  pane.resize(784, 484);  // the content area of the 800 x 600 main window
  // A custom period whose dates cover the whole of 2026.
  pane.period->setCurrentIndex(int(Statistics::PeriodKind::Custom));
  pane.sdate->setDate(year.from);
  pane.edate->setDate(year.to);
  pane.show();
  // Clicks, runs a local loop until the pane emits shown, then grabs. The timed figure therefore
  // includes painting as well as reading.
  auto showYear = [&] {
    QEventLoop loop;
    QObject::connect(&pane, &StatsPane::shown, &loop, &QEventLoop::quit);
    pane.btstatClick();
    loop.exec();
    pane.grab();  // the figures, the charts and the tables painted
  };
  showYear();  // the first showing's own read, and a warm cache for both sides

  {
    QElapsedTimer t;
    t.start();
    const Statistics::Report r =
        Statistics::compute(db, kAccount, Statistics::PeriodKind::Custom, year, Statistics::Grouping::Day,
                            Statistics::previousOf(Statistics::PeriodKind::Custom, year), QStringLiteral("0.07"));
    std::printf("layer figure: the year's figures read alone (Statistics::compute): %.1f ms\n", elapsedMs(t));
    t.restart();
    pane.grab();
    std::printf("layer figure: the pane painted with them: %.1f ms\n", elapsedMs(t));
  }
  std::vector<double> ours, reference, ratios;
  bool checked = true;
  // The pane always runs first and the CLI second in every pair; each pair gives one ratio.
  for (int i = 0; i < kPairs; ++i) {
    QElapsedTimer t;
    t.start();
    showYear();
    ours.push_back(elapsedMs(t));
    // A pair counts only if the total matches expectedNumbers, the chart has one category per day
    // of 2026 (365) and the table has 366 rows.
    checked &= pane.report().ok && pane.report().total.sms.numbers == expectedNumbers &&
               pane.smsChart->categories().size() == 365 &&
               pane.grids[Statistics::kSmsTable]->model()->rowCount() == 366;
    int lines = 0;
    t.restart();
    runCli(script, &lines);
    reference.push_back(elapsedMs(t));
    checked &= lines == expectedLines && lines > 0;
    ratios.push_back(ours.back() / reference.back());
  }
  // One untimed-pair run of the plain grouping statement, timed once.
  int plainLines = 0;
  QElapsedTimer plain;
  plain.start();
  runCli("PRAGMA key = '" + kKey + "';\n" + plainStatement.toUtf8() + ";\n", &plainLines);
  const double plainMs = elapsedMs(plain);

  const double ratio = median(ratios);
  const double oursMs = median(ours);
  std::printf("pane, one year by day (median of %d): %.1f ms; sqlcipher CLI, same statement: %.1f ms\n", kPairs, oursMs,
              median(reference));
  std::printf("(for scale: sqlcipher CLI grouping the 1,000,000 rows themselves: %.1f ms, %d lines)\n", plainMs,
              plainLines);
  // Wrong figures mark both goals as missed, whatever the times.
  if (!checked) std::printf("statistics of a year: the figures shown were wrong\n");
  std::printf("statistics of a year over 1,000,000 rows, pane vs sqlcipher CLI: %.2fx (goal <= %.1fx) %s\n", ratio,
              kGoalRatio, checked && ratio <= kGoalRatio ? "met" : "missed");
  std::printf("statistics of a year over 1,000,000 rows, shown in the pane: %.1f ms (goal < %.0f ms) %s\n", oursMs,
              kGoalMs, checked && oursMs < kGoalMs ? "met" : "missed");

  // The export of the year, beside libxlsxwriter writing the same from plain figures.
  const Statistics::Report report = pane.report();
  std::vector<PlainTable> plainTables;
  for (const Statistics::Table& t : Statistics::tables(report)) {
    PlainTable p;
    p.name = t.name.toStdString();
    for (const QString& h : t.headers) p.headers.push_back(h.toStdString());
    for (const auto& row : t.rows) {
      p.texts.emplace_back();
      p.numbers.emplace_back();
      p.money.emplace_back();
      for (const Statistics::Cell& c : row) {
        // A numeric cell gets empty text so plainWrite writes its value; other cells keep their
        // text.
        p.texts.back().push_back(c.numeric ? std::string() : c.text.toStdString());
        p.numbers.back().push_back(c.value);
        p.money.back().push_back(c.money);
      }
    }
    plainTables.push_back(std::move(p));
  }
  // The number of buckets, 365 for a year by day, sets the rows the reference charts span.
  const int groups = int(report.buckets.size());
  std::vector<double> exportRatios, exportOurs, exportRef;
  bool exportChecked = true;
  const QString ourFile = dir.filePath(QStringLiteral("ours.xlsx"));
  const QByteArray refFile = QFile::encodeName(dir.filePath(QStringLiteral("reference.xlsx")));
  // Each pair writes ours first, then the reference, overwriting the same two files every time.
  for (int i = 0; i < kPairs; ++i) {
    QElapsedTimer t;
    t.start();
    exportChecked &= StatisticsExport::write(report, ourFile);
    exportOurs.push_back(elapsedMs(t));
    t.restart();
    exportChecked &= plainWrite(plainTables, groups, refFile.constData());
    exportRef.push_back(elapsedMs(t));
    exportRatios.push_back(exportOurs.back() / exportRef.back());
  }
  const qint64 ourSize = QFileInfo(ourFile).size(), refSize = QFileInfo(QString::fromLocal8Bit(refFile)).size();
  // The two files must differ by less than a twentieth of the reference's size. Example: 200,000
  // bytes allows a difference of up to 9,999.
  exportChecked &= ourSize > 0 && qAbs(ourSize - refSize) < refSize / 20;
  const double exportRatio = median(exportRatios);
  std::printf(
      "export of the year (median of %d): %.1f ms; libxlsxwriter with the same tables and charts: %.1f ms "
      "(%lld and %lld bytes)\n",
      kPairs, median(exportOurs), median(exportRef), ourSize, refSize);
  std::printf("export of a year to .xlsx with charts vs libxlsxwriter: %.2fx (goal <= %.1fx) %s\n", exportRatio,
              kExportGoal, exportChecked && exportRatio <= kExportGoal ? "met" : "missed");
  // Returns 0 even when a goal is missed; the verdicts appear only in the printed lines.
  return 0;
}
