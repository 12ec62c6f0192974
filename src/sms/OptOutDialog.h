#pragma once
// The opt-out list of the account ("退订名单"), opened from the replies pane: the listed
// numbers, adding one, removing the chosen ones, and the list to and from a text file
// (one number a line).
// Partners: OptOutDialog.cpp; data/OptOutList; tests/gui/tst_replies_pane.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "widgets/Skin.h"

struct WindowContext;

class TOptOutDialog : public SkinDialog {
  Q_OBJECT
 public:
  explicit TOptOutDialog(WindowContext& ctx, QWidget* parent = nullptr);

  // Reads the list and shows the dialog (modal, without a nested event loop).
  void openList();
  // Reads the list again.
  void refresh();

  QListWidget* list = nullptr;
  QLineEdit* number = nullptr;
  QPushButton* btadd = nullptr;     // "添加"
  QPushButton* btremove = nullptr;  // "删除"
  QPushButton* btimport = nullptr;  // "导入..."
  QPushButton* btexport = nullptr;  // "导出..."
  QPushButton* btclose = nullptr;   // "关闭"
  QLabel* total = nullptr;

 public Q_SLOTS:
  void btaddClick();
  void btremoveClick();
  void btimportClick();
  void btexportClick();

 private:
  WindowContext& ctx_;
};
