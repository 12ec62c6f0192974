#pragma once
// The progress window of one submitted task (voice calls, fax deliveries): the task's
// stored records, fetched anew every 8 seconds while the window is open, each record
// stored as a new row; "刷新" fetches at once; the records export to a workbook. The
// voice and fax logs are this window with their TaskLogKind. The records come from the
// TaskLogSource the window is given (media/TaskLogFetch asks the service); the window
// runs its fetch off the UI thread, one at a time.
// Partners: TaskLogWindow.cpp; account/TaskLog (grammar, table, list, TaskLogSource);
// media/Unit13 and media/faxlog configure it; tests/gui/tst_voice_pane.cpp,
// tests/gui/tst_mmsfax_panes.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>

#include "account/TaskLog.h"
#include "widgets/Skin.h"

class TaskLogWindow : public SkinDialog {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 8000;

  TaskLogWindow(std::unique_ptr<TaskLogSource> source, const QString& name, const QString& caption,
                QWidget* parent = nullptr);

  const TaskLogKind& kind() const { return source_->kind(); }
  QueryModel* model() const { return model_; }
  // Opens the window modally for task `snum` with `count` numbers submitted; returns at once.
  void openFor(const QString& snum, const QString& count);

  QLineEdit* snum_s = nullptr;
  QLineEdit* allhm = nullptr;
  QLineEdit* hm = nullptr;
  QLabel* Label1 = nullptr;
  QTableView* DBGrid1 = nullptr;
  QPushButton* addmob = nullptr;          // "刷新"
  QPushButton* LbSpeedButton2 = nullptr;  // "导出记录.xls"
  QPushButton* btsch = nullptr;           // "关 闭 窗 口"
  QTimer* Timer1 = nullptr;

 public Q_SLOTS:
  void RefreshTaskLog();
  void LbSpeedButton2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormShow();
  void reloadList();

  std::unique_ptr<TaskLogSource> source_;
  const TaskLogKind& kind_;  // the source's
  QueryModel* model_ = nullptr;
  bool fetching_ = false;  // a fetch is under way
  bool fetchDue_ = false;  // a tick or a click came meanwhile
};
