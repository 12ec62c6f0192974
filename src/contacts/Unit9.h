#pragma once
// The number import dialog: rows of a spreadsheet become contacts or recipients.
// Partners: Unit9.cpp; data/SheetReader.

#include "widgets/Skin.h"

struct WindowContext;

class TForm9 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm9(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
