#pragma once
// The replies pane: SMS sent back to the account, fetched from the service.

#include "shell/Skin.h"

class AppContext;

class TForm6 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm6(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
