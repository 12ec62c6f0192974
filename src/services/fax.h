#pragma once
// The fax pane: fax tasks, their records and the receive page.
#include <QTabWidget>

#include "shell/Skin.h"

class AppContext;

class Tf_fax : public SkinPane {
  Q_OBJECT
 public:
  explicit Tf_fax(AppContext& ctx, QWidget* parent = nullptr);

  // Pages: new task, records, receiving; the tabs themselves are hidden.
  QTabWidget* ppc = nullptr;
  QWidget* tt1 = nullptr;
  QWidget* tt2 = nullptr;
  QWidget* tt3 = nullptr;

 private:
  AppContext& ctx_;
};
