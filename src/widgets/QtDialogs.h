#pragma once
// The real message boxes and file dialogs behind Dialogs.
#include "platform/Dialogs.h"

// The real boxes: QMessageBox (its text always plain text) and QFileDialog.
class QtDialogs : public Dialogs {
 public:
  Answer message(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
  QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override;
  QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix) override;
};
