#pragma once
// The send-SMS pane: the message text, the recipient numbers and the send task.
#include <QPlainTextEdit>

#include "shell/Skin.h"

class AppContext;

class TForm3 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm3(AppContext& ctx, QWidget* parent = nullptr);

  // The SMS text.
  QPlainTextEdit* txt = nullptr;

 private:
  AppContext& ctx_;
};
