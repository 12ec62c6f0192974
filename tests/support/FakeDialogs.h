#pragma once
// Dialogs for tests: answers are queued in advance, and every box shown is
// recorded (text, caption, icon, buttons, owner's objectName).
#include <QList>
#include <QQueue>
#include <QString>

#include "platform/Dialogs.h"

class FakeDialogs : public Dialogs {
 public:
  struct Shown {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString owner;
  };
  struct FileAsk {
    bool save = false;
    QString caption;
    QString dir;  // where the dialog starts: the folder, and for a save the proposed file in it
    QString filter;
  };

  // Installs itself as the program's Dialogs for its lifetime.
  FakeDialogs() { Dialogs::setInstance(this); }
  ~FakeDialogs() override { Dialogs::setInstance(nullptr); }

  // The answer for the next message box (default: Ok, or Yes for Yes/No).
  void queueAnswer(Answer a) { answers.enqueue(a); }
  // The file name returned by the next open/save dialog ("" = cancelled).
  void queueFile(const QString& name) { files.enqueue(name); }

  Answer message(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
  QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override;
  QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix) override;

  QStringList texts() const;
  void clear() {
    shown.clear();
    fileAsks.clear();
  }

  QList<Shown> shown;
  QList<FileAsk> fileAsks;
  QQueue<Answer> answers;
  QQueue<QString> files;
};
