#pragma once
// The real message boxes and file dialogs behind Dialogs.
#include "platform/Dialogs.h"

class QMessageBox;

// The program's look on a message box, once its caption, text, icon and buttons are set:
// skinned like the panes, a title bar with the close button only, and at least as wide
// as its caption needs.
void DressMessageBox(QMessageBox& box);

// The real boxes: QMessageBox (its text always plain text) and QFileDialog.
class QtDialogs : public Dialogs {
 public:
  Answer message(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
  QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override;
  QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix) override;
};
