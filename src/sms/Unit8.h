#pragma once
// The sent-log pane: one row per submitted SMS batch.

#include "shell/Skin.h"

class AppContext;

class TForm8 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm8(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
