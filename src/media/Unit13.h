#pragma once
// The voice progress window: call records of one voice task.
// Partners: Unit13.cpp; Unit12 (voice pane).

#include "widgets/Skin.h"

struct WindowContext;

class TForm13 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm13(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
