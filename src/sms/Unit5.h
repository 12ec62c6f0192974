#pragma once
// The phrase pane: reusable message texts filed in a category tree.
// Partners: Unit5.cpp; Unit10 (add-phrase dialog).

#include "widgets/Skin.h"

struct WindowContext;

class TForm5 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm5(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
