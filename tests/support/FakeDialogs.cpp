/*
 * Each message box and file dialog request is recorded in the public lists, then answered from the
 * queues. A message gets the next queued answer or, with none queued, a default. A file dialog
 * gets the next queued name or, with none queued, the empty name that means cancelled.
 */
#include "support/FakeDialogs.h"

#include <QWidget>

Dialogs::Answer FakeDialogs::message(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                                     Buttons buttons) {
  shown.append({text, caption, icon, buttons, owner ? owner->objectName() : QString()});
  if (!answers.isEmpty()) return answers.dequeue();
  // Yes/No boxes default to Yes so a question goes ahead unless a test queued otherwise.
  return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

QString FakeDialogs::openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) {
  fileAsks.append({false, caption, dir, filter});
  return files.isEmpty() ? QString() : files.dequeue();
}

QString FakeDialogs::saveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter,
                                  const QString&) {
  fileAsks.append({true, caption, dir, filter});
  return files.isEmpty() ? QString() : files.dequeue();
}

QStringList FakeDialogs::texts() const {
  QStringList out;
  for (const auto& s : shown) out << s.text;
  return out;
}
