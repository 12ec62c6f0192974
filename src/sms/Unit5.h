#pragma once
// The phrase pane: reusable message texts filed in a category tree.

#include "shell/Skin.h"

class AppContext;

class TForm5 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm5(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
