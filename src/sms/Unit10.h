#pragma once
// The add-phrase dialog of the phrase pane.
// Partners: Unit10.cpp; Unit5 (phrase pane).

#include "widgets/Skin.h"

struct WindowContext;

class TForm10 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm10(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
