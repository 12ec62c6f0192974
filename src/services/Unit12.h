#pragma once
// The voice pane: voice tasks, callback calls and call records.

#include "shell/Skin.h"

class AppContext;

class TForm12 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm12(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
