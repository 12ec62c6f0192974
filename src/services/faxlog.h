#pragma once
// The fax progress window: delivery records of one fax task.

#include "shell/Skin.h"

class AppContext;

class TFAX_log : public SkinDialog {
  Q_OBJECT
 public:
  explicit TFAX_log(AppContext& ctx, QWidget* parent = nullptr);

 private:
  AppContext& ctx_;
};
