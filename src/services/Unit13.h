#pragma once
// The voice progress window: call records of one voice task.

#include "shell/Skin.h"

class AppContext;

class TForm13 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm13(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
