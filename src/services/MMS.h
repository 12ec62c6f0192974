#pragma once
// The MMS pane: MMS tasks and their records.
#include <QFrame>
#include <QGroupBox>

#include "shell/Skin.h"

class AppContext;

class TForm14 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm14(AppContext& ctx, QWidget* parent = nullptr);

  QGroupBox* GroupBox5 = nullptr;
  // Moved by the main window when it changes between fill mode and its own size.
  QFrame* pnl1 = nullptr;

 private:
  AppContext& ctx_;
};
