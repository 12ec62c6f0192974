#pragma once
// The fax pane: fax tasks, their records and the receive page.
// Partners: fax.cpp; faxlog (progress window).
#include <QTabWidget>

#include "widgets/Skin.h"

struct WindowContext;

class Tf_fax : public SkinPane {
  Q_OBJECT
 public:
  explicit Tf_fax(WindowContext& ctx, QWidget* parent = nullptr);

  // Pages: new task, records, receiving; the tabs themselves are hidden.
  QTabWidget* ppc = nullptr;
  QWidget* tt1 = nullptr;
  QWidget* tt2 = nullptr;
  QWidget* tt3 = nullptr;

 private:
  WindowContext& ctx_;
};
