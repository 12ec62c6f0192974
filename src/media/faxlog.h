#pragma once
// The fax progress window: delivery records of one fax task.
// Partners: faxlog.cpp; fax (fax pane).

#include "widgets/Skin.h"

struct WindowContext;

class TFAX_log : public SkinDialog {
  Q_OBJECT
 public:
  explicit TFAX_log(WindowContext& ctx, QWidget* parent = nullptr);

 private:
  WindowContext& ctx_;
};
