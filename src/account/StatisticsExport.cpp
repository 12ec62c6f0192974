/*
 * Turns a computed statistics report into an .xlsx workbook through libxlsxwriter.
 * Statistics::tables supplies the tables in a fixed order, and write puts each one on its own
 * worksheet through writeTable, which shares four cell formats. When the SMS table has group rows,
 * write also adds three charts. Their series, built by addSeries, point at cell ranges of those
 * sheets rather than holding copies of the numbers. The workbook is written under a temporary name
 * in the target's folder and renamed onto `path` only after workbook_close succeeds, so `path`
 * never receives a half-written file.
 */
#include "account/StatisticsExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace StatisticsExport {

namespace {

// The four cell styles shared by every sheet. write creates all of them on the same workbook
// before any table is written, and the workbook owns them until it is closed.
struct Formats {
  lxw_format* text = nullptr;
  lxw_format* count = nullptr;
  lxw_format* money = nullptr;
  lxw_format* heading = nullptr;
};

// Headings go in sheet row 0 and table row r goes in sheet row r + 1, which is why addSeries reads
// data from row 1. Column 0 is set to width 24 and every other heading column to width 12.
void writeTable(lxw_worksheet* sheet, const Statistics::Table& t, const Formats& f) {
  for (int c = 0; c < t.headers.size(); ++c) {
    worksheet_write_string(sheet, 0, lxw_col_t(c), t.headers[c].toUtf8().constData(), f.heading);
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), c == 0 ? 24 : 12, nullptr);
  }
  for (int r = 0; r < t.rows.size(); ++r) {
    const QList<Statistics::Cell>& row = t.rows[r];
    for (int c = 0; c < row.size(); ++c) {
      const Statistics::Cell& cell = row[c];
      // A numeric cell is written as a number so that the charts can read it. Money cells get the
      // "0.00##" format, other numbers get "0", and everything else is written as text.
      if (cell.numeric)
        worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.value, cell.money ? f.money : f.count);
      else
        worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.text.toUtf8().constData(), f.text);
    }
  }
  worksheet_freeze_panes(sheet, 1, 1);
}

// A series of `sheetName` column `column`, rows 1..groups, categories from column 0.
void addSeries(lxw_chart* chart, const QByteArray& sheetName, int column, int groups, const char* name,
               lxw_color_t rgb) {
  // Both ranges start at sheet row 1, under the headings, and end at row `groups`. For example,
  // with groups = 7 the categories are rows 1 to 7 of column 0 and the values are rows 1 to 7 of
  // `column`, so only the first `groups` table rows are charted.
  lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
  chart_series_set_categories(s, sheetName.constData(), 1, 0, lxw_row_t(groups), 0);
  chart_series_set_values(s, sheetName.constData(), 1, lxw_col_t(column), lxw_row_t(groups), lxw_col_t(column));
  chart_series_set_name(s, name);
  lxw_chart_fill fill{};
  fill.color = rgb;
  lxw_chart_line line{};
  line.color = fill.color;
  line.width = 2.25;
  if (chart->type == LXW_CHART_LINE)
    chart_series_set_line(s, &line);
  else
    chart_series_set_fill(s, &fill);
}

}  // namespace

bool write(const Statistics::Report& report, const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), why);
    return false;
  };
  const QFileInfo target(path);
  // The temporary file exists only to claim a unique name of the form ".<name>.XXXXXX.part" beside
  // the target, so the final rename stays inside one folder.
  QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
  if (!temp.open()) return fail(QStringLiteral("无法在该文件夹中写入文件（%1）").arg(temp.errorString()));
  const QString tempPath = temp.fileName();
  // Closing gives up the handle while the QTemporaryFile object still holds the name, so
  // libxlsxwriter can open that path and write it itself.
  temp.close();

  lxw_workbook* book = workbook_new(QFile::encodeName(tempPath).constData());
  if (!book) return fail(QStringLiteral("无法创建工作簿"));
  Formats f;
  f.text = workbook_add_format(book);
  f.count = workbook_add_format(book);
  f.money = workbook_add_format(book);
  f.heading = workbook_add_format(book);
  for (lxw_format* fmt : {f.text, f.count, f.money, f.heading}) {
    format_set_font_name(fmt, "宋体");
    format_set_font_size(fmt, 10);
    format_set_border(fmt, LXW_BORDER_THIN);
  }
  format_set_num_format(f.count, "0");
  format_set_num_format(f.money, "0.00##");
  format_set_bold(f.heading);
  format_set_bg_color(f.heading, 0xD3EAF5);

  // The list is indexed below by Statistics::kSmsTable and kRepliesTable. `sheets` is filled in
  // the same order, so a table's index is also its sheet's index.
  const QList<Statistics::Table> tables = Statistics::tables(report);
  QList<lxw_worksheet*> sheets;
  for (const Statistics::Table& t : tables) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, t.name.toUtf8().constData());
    if (!sheet) {
      workbook_close(book);
      QFile::remove(tempPath);
      return fail(QStringLiteral("无法创建工作表 %1").arg(t.name));
    }
    writeTable(sheet, t, f);
    sheets << sheet;
  }

  const QString title = QStringLiteral("%1 至 %2")
                            .arg(report.period.from.toString(QStringLiteral("yyyy-MM-dd")),
                                 report.period.to.toString(QStringLiteral("yyyy-MM-dd")));
  // Charts are added only when the SMS table has group rows; with none, the workbook holds just
  // the tables.
  const int groups = tables[Statistics::kSmsTable].groupRows;
  if (groups > 0) {
    // Numbers by outcome, stacked.
    const QByteArray smsSheet = tables[Statistics::kSmsTable].name.toUtf8();
    lxw_chart* bars = workbook_add_chart(book, LXW_CHART_COLUMN_STACKED);
    addSeries(bars, smsSheet, Statistics::kSmsSuccess, groups, "成功", 0x4CAF50);
    addSeries(bars, smsSheet, Statistics::kSmsFailed, groups, "失败", 0xE53935);
    addSeries(bars, smsSheet, Statistics::kSmsUnknown, groups, "未知", 0xFFA000);
    addSeries(bars, smsSheet, Statistics::kSmsOptedOut, groups, "退订排除", 0x9E9E9E);
    const QByteArray barsTitle = (QStringLiteral("短信号码（按结果） ") + title).toUtf8();
    chart_title_set_name(bars, barsTitle.constData());
    chart_axis_set_name(bars->y_axis, "号码");
    chart_legend_set_position(bars, LXW_CHART_LEGEND_BOTTOM);
    lxw_chart_options place{};
    place.x_scale = 1.6;
    place.y_scale = 1.3;
    // The charts are anchored at column 10, to the right of the SMS table: the outcome bars at row
    // 1, and the cost line below them at row 22. The replies chart goes at column 5 of its own
    // sheet. All three share the same scale.
    worksheet_insert_chart_opt(sheets[Statistics::kSmsTable], 1, 10, bars, &place);
    // The cost of the SMS per group, as a line.
    lxw_chart* cost = workbook_add_chart(book, LXW_CHART_LINE);
    addSeries(cost, smsSheet, Statistics::kSmsCost, groups, "费用(元)", 0x1565C0);
    const QByteArray costTitle = (QStringLiteral("短信费用 ") + title).toUtf8();
    chart_title_set_name(cost, costTitle.constData());
    chart_axis_set_name(cost->y_axis, "元");
    chart_legend_set_position(cost, LXW_CHART_LEGEND_NONE);
    worksheet_insert_chart_opt(sheets[Statistics::kSmsTable], 22, 10, cost, &place);

    // Replies and opt-outs side by side.
    const QByteArray repliesSheet = tables[Statistics::kRepliesTable].name.toUtf8();
    lxw_chart* back = workbook_add_chart(book, LXW_CHART_COLUMN);
    addSeries(back, repliesSheet, Statistics::kReplies, groups, "收到回复", 0x1E88E5);
    addSeries(back, repliesSheet, Statistics::kOptOuts, groups, "新增退订", 0x8E24AA);
    const QByteArray backTitle = (QStringLiteral("回复与退订 ") + title).toUtf8();
    chart_title_set_name(back, backTitle.constData());
    chart_legend_set_position(back, LXW_CHART_LEGEND_BOTTOM);
    worksheet_insert_chart_opt(sheets[Statistics::kRepliesTable], 1, 5, back, &place);
  }

  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    QFile::remove(tempPath);
    return fail(QString::fromUtf8(lxw_strerror(closed)));
  }
  // QFile::rename does not replace an existing file, so any earlier file at `path` is removed
  // first. If the rename still fails, the temporary file is removed as well.
  QFile::remove(path);
  if (!QFile::rename(tempPath, path)) {
    QFile::remove(tempPath);
    return fail(QStringLiteral("无法保存文件"));
  }
  return true;
}

}  // namespace StatisticsExport
