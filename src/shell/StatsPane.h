#pragma once
// The statistics pane ("统计"): what the logged-in account sent, what it cost and what came
// back over a chosen period (今天, 最近7天, 本月, 上月, 自定义), grouped by day, week or
// month. A line of totals beside the period before, two charts (numbers by outcome with the
// cost as a line; replies and opt-outs) and the figure tables; a click on a chart's column
// opens the sent log on its days. The figures are read on a worker; "导出Excel" writes the
// period shown, with the workbook's own charts.
// In team mode "范围" chooses between this computer's figures ("本机") and the whole
// office's ("团队", summed by the team database's server, with a table and a chart per
// desk); while that server cannot be reached the pane says so and reads again when it is back.
// Partners: StatsPane.cpp; account/Statistics, account/StatisticsExport, widgets/StatChart;
// tests/gui/tst_stats_pane.cpp.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "account/Statistics.h"
#include "widgets/Skin.h"

struct WindowContext;
class StatChart;
class StatsTableModel;

class StatsPane : public SkinPane {
  Q_OBJECT
 public:
  explicit StatsPane(WindowContext& ctx, QWidget* parent = nullptr);

  // The figures shown last (ok false before the first ones came).
  const Statistics::Report& report() const { return report_; }
  // Whether figures are being read.
  bool busy() const { return pending_ > 0; }

  QLabel* scopeLabel = nullptr;  // "范围：", shown in team mode only
  QComboBox* scope = nullptr;    // 本机 / 团队
  QComboBox* period = nullptr;   // 今天 / 最近7天 / 本月 / 上月 / 自定义
  QDateEdit* sdate = nullptr;    // custom period
  QDateEdit* edate = nullptr;
  QComboBox* grouping = nullptr;   // 按日 / 按周 / 按月
  QPushButton* btstat = nullptr;   // "统计"
  QPushButton* btexcel = nullptr;  // "导出Excel"
  QLabel* status = nullptr;        // busy sign
  QLabel* summary = nullptr;       // the totals beside the period before
  QTabWidget* tabs = nullptr;
  StatChart* smsChart = nullptr;   // numbers by outcome, the cost as a line
  StatChart* backChart = nullptr;  // replies and opt-outs; in team scope the desks
  QList<QTableView*> grids;        // 汇总, 短信, 彩信语音传真, 回复退订, 发送台 (team scope)

 public Q_SLOTS:
  // Reads the figures of the chosen period on a worker and shows them when they come.
  void btstatClick();
  void btexcelClick();
  void periodChange(int index);
  // A column of a chart: the sent log on its days.
  void chartClick(int category);
  // Team mode went on or off, or its server came or went (AppContext calls it).
  void teamStateChanged();

 Q_SIGNALS:
  // New figures are shown (or why there are none).
  void shown();
  // An export ended: the workbook was written, or the user was told why not.
  void exported(bool ok);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void apply(const Statistics::Report& report);
  void showCharts();
  void showTables();
  void showSummary();
  void clearFigures();
  Statistics::Scope chosenScope() const;

  WindowContext& ctx_;
  Statistics::Report report_;
  QList<StatsTableModel*> models_;
  int pending_ = 0;
  quint64 asked_ = 0;  // the latest request: only its answer is shown
};
