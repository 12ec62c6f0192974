#pragma once
// The fax pane ("传真"): a top bar with the recipient and the subject (new-task page
// only); a tree on the left switches between the new-task page (the fax numbers, the
// document, the submit), the records page (the account's fax tasks by date, their
// export, the progress window of a task) and the receive page (a notice only).
// Partners: fax.cpp, faxPages.cpp; widgets/TaskPane (the frame), MediaRoad (the task's
// road), FaxTask, faxlog (progress window); tests/gui/tst_mmsfax_panes.cpp,
// tests/unit/tst_mmsfax_rules.cpp, tests/unit/tst_media_road.cpp, tests/e2e/tst_e2e_mmsfax_road.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "media/FaxTask.h"
#include "widgets/TaskPane.h"

struct WindowContext;

class Tf_fax : public TaskPane {
  Q_OBJECT
 public:
  explicit Tf_fax(WindowContext& ctx, QWidget* parent = nullptr);

  // --- Controls ------------------------------------------------------------------------
  QWidget* topBar = nullptr;
  QLineEdit* men = nullptr;
  QLineEdit* subjects = nullptr;
  QWidget* tt3 = nullptr;  // receiving
  NumberBox* faxno = nullptr;
  QLineEdit* inmob = nullptr;
  QLineEdit* select_faxfile = nullptr;
  QPushButton* btaddfile = nullptr;       // "添加传真文件"
  QLineEdit* filename = nullptr;          // hidden
  QLineEdit* Edit4 = nullptr;             // hidden: the estimated cost
  QPushButton* LbSpeedButton3 = nullptr;  // "发送传真"

 public Q_SLOTS:
  void btaddfileClick();
  void faxnoChange();
  void LbSpeedButton3Click();
  void exportNumbers();
  void showCost() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void pageChosen(int page) override;

 private:
  // The submit once the replies were fetched: the checks, the road, the cost question, the task.
  void submitTask();
  QWidget* buildTopBar();
  QWidget* buildFileBox();
  QWidget* buildReceivePage();
  void refuse(const FaxTask::Refusal& refusal);
};
