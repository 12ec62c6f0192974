#pragma once
// The sign-up dialog: creates a new account at the service.

#include "shell/Skin.h"

class AppContext;

class TForm11 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm11(AppContext& ctx, QWidget* parent = nullptr);

  // Agent code handed over by the login window before showing.
  QString agentcode;

 private:
  AppContext& ctx_;
};
