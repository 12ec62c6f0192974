#pragma once
// The MMS pane: MMS tasks and their records. Its pages (new task, records)
// change through `ppc`, whose tabs are hidden; the new-task page holds the
// recipient number list that the sent log hands numbers to.
// Partners: MMS.cpp; widgets/NumberListWidget.
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "widgets/Skin.h"

struct WindowContext;
class NumberListWidget;

class TForm14 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm14(WindowContext& ctx, QWidget* parent = nullptr);

  // A comma-separated list of the sent log: one number a line, at the end of
  // the numbers box.
  void appendNumberList(const QString& commaList);

  QTabWidget* ppc = nullptr;  // pages; tabs hidden
  QWidget* tt1 = nullptr;     // new task
  QWidget* tt2 = nullptr;     // records
  NumberListWidget* numbers = nullptr;
  QPlainTextEdit* mob = nullptr;
  // The MMS text content; phrases of the phrase pane land here.
  QPlainTextEdit* mmstxt = nullptr;
  void setMessageText(const QString& text) { mmstxt->setPlainText(text); }
  QLineEdit* hm = nullptr;

  // The main window changed between fill mode and its own size: `pnl1` follows.
  void followWindowMode(bool fill);

  QGroupBox* GroupBox5 = nullptr;
  QFrame* pnl1 = nullptr;

 private:
  WindowContext& ctx_;
};
