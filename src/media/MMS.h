#pragma once
// The MMS pane ("彩信"): a tree on the left switches between the new-task page (the
// receiving numbers, the title, the kind, the picture, the text and the submit) and the
// records page (the account's MMS tasks by date, their numbers and text, their export).
// Partners: MMS.cpp, MMSPages.cpp; widgets/TaskPane (the frame), MediaRoad (the task's road),
// MmsTask; tests/gui/tst_mmsfax_panes.cpp, tests/unit/tst_mmsfax_rules.cpp,
// tests/unit/tst_media_road.cpp, tests/e2e/tst_e2e_mmsfax_road.cpp.
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "media/MmsTask.h"
#include "widgets/TaskPane.h"

struct WindowContext;

class TForm14 : public TaskPane {
  Q_OBJECT
 public:
  explicit TForm14(WindowContext& ctx, QWidget* parent = nullptr);

  // Phrases of the phrase pane land in the MMS text, on the new-task page.
  void setMessageText(const QString& text) override;
  // The main window changed between fill mode and its own size: `pnl1` follows.
  void followWindowMode(bool fill);

  // --- Controls ------------------------------------------------------------------------
  NumberBox* mob = nullptr;
  QLineEdit* mmstitle = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "图文彩信"
  QRadioButton* RadioButton2 = nullptr;  // "文字彩信"
  QGroupBox* GroupBox3 = nullptr;        // the picture group "彩铃文件"
  QLineEdit* edtmmfile = nullptr;
  QPushButton* btaddfile = nullptr;   // "添加彩铃文件"
  QLabel* picturePreview = nullptr;   // the chosen picture, scaled down
  QLabel* pictureSize = nullptr;      // its size ("438 KB"), or why there is no preview
  QPushButton* btmorefile = nullptr;  // "更多彩铃文件.."
  QPlainTextEdit* mmstxt = nullptr;
  QLabel* max_txt = nullptr;
  QLineEdit* zf = nullptr;
  QPushButton* btphrase = nullptr;        // "插入短语"
  QPushButton* LbSpeedButton3 = nullptr;  // "发送彩信"
  // Records page
  QPlainTextEdit* mmo1 = nullptr;  // the row's numbers
  QPlainTextEdit* mmo2 = nullptr;  // the row's text

  QGroupBox* GroupBox5 = nullptr;
  QFrame* pnl1 = nullptr;

 public Q_SLOTS:
  void kindClick();
  void btaddfileClick();
  // The preview and size of the picture named in edtmmfile.
  void showPicture();
  void btmorefileClick();
  void mmstxtChange();
  void LbSpeedButton3Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void recordClicked(int row) override;

 private:
  // The submit once the replies were fetched: the checks, the road, the cost question, the task.
  void submitTask();
  QWidget* buildTitleBox();
  QWidget* buildPictureBox();
  QWidget* buildTextBox();
  void buildRecordDetails();
  void refuse(const MmsTask::Refusal& refusal);
  MmsTask::Kind kind() const;
};
