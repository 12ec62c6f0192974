#pragma once
// The replies pane: SMS sent back to the account, fetched from the service.
// Partners: Unit6.cpp.

#include "widgets/Skin.h"

struct WindowContext;

class TForm6 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm6(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
