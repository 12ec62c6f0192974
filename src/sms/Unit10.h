#pragma once
// The add-phrase dialog of the phrase pane.

#include "shell/Skin.h"

class AppContext;

class TForm10 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm10(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
