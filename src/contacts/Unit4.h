#pragma once
// The address book pane: contacts filed in groups.
// Partners: Unit4.cpp; Unit9 (import dialog).

#include "widgets/Skin.h"

struct WindowContext;

class TForm4 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm4(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
