#pragma once
// The MMS pane: MMS tasks and their records. Its pages (new task, records)
// change through `ppc`, whose tabs are hidden; the new-task page holds the
// recipient number list that the sent log hands numbers to.
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "shell/Skin.h"

class AppContext;
class NumberListWidget;

class TForm14 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm14(AppContext& ctx, QWidget* parent = nullptr);

  // A comma-separated list of the sent log: one number a line, at the end of
  // the numbers box.
  void appendNumberList(const QString& commaList);

  QTabWidget* ppc = nullptr;  // pages; tabs hidden
  QWidget* tt1 = nullptr;     // new task
  QWidget* tt2 = nullptr;     // records
  NumberListWidget* numbers = nullptr;
  QPlainTextEdit* mob = nullptr;
  QLineEdit* hm = nullptr;

  QGroupBox* GroupBox5 = nullptr;
  // Moved by the main window when it changes between fill mode and its own size.
  QFrame* pnl1 = nullptr;

 private:
  AppContext& ctx_;
};
