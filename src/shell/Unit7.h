#pragma once
// The maintenance pane: version, password change, balance, backup and update.

#include "shell/Skin.h"

class AppContext;

class TForm7 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm7(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
