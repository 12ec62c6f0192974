#pragma once
// The number import dialog: rows of a spreadsheet become contacts or recipients.

#include "shell/Skin.h"

class AppContext;

class TForm9 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm9(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
