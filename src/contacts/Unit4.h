#pragma once
// The address book pane: contacts filed in groups.

#include "shell/Skin.h"

class AppContext;

class TForm4 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm4(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
