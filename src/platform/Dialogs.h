#pragma once
// Every message box, question and file dialog of the program goes through
// here, so that tests can script the answers and read back what was shown.
#include <QString>

#include "platform/ProgramTitle.h"

class QWidget;

class Dialogs {
 public:
  enum class Icon { None, Information, Warning, Critical, Question };
  // AppendReplaceCancel: "追加" answers Yes, "替换" No, "取消" (or closing the box) Cancel.
  enum class Buttons { Ok, OkCancel, YesNo, AppendReplaceCancel };
  enum class Answer { Ok, Cancel, Yes, No };

  // Caption of a "plain" box: the program's title.
  static QString programTitle() { return ProgramTitle(); }

  virtual ~Dialogs() = default;

  // A modal message box. `owner` may be null (then the active window owns it).
  virtual Answer message(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                         Buttons buttons = Buttons::Ok) = 0;
  // Open/save file dialogs; the empty text when the user cancels.
  virtual QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) = 0;
  virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                               const QString& defaultSuffix = QString()) = 0;

  // Information box owned by the active window.
  Answer info(const QString& text, const QString& caption) {
    return message(nullptr, text, caption, Icon::Information);
  }
  // Something the user asked for was done: program title as caption, information icon.
  Answer done(const QString& text) { return message(nullptr, text, programTitle(), Icon::Information); }
  // The plain box: program title as caption, no icon.
  Answer plain(const QString& text) { return message(nullptr, text, programTitle(), Icon::None); }
  // The generic error report for an error no handler caught.
  Answer error(const QString& text) { return message(nullptr, text, programTitle(), Icon::Critical); }

  // The question before anything is deleted: "删除选中的 50 个联系人？" (`count`, the
  // measure word and the noun), with `detail` on a line of its own when given. True
  // when the user answered yes; nothing may be deleted otherwise.
  bool confirmDelete(QWidget* owner, qint64 count, const QString& measure, const QString& noun,
                     const QString& detail = QString()) {
    return confirmDelete(owner, deleteQuestion(count, measure, noun, detail));
  }
  bool confirmDelete(QWidget* owner, const QString& question) {
    return message(owner, question, deleteCaption(), Icon::Question, Buttons::YesNo) == Answer::Yes;
  }
  static QString deleteQuestion(qint64 count, const QString& measure, const QString& noun,
                                const QString& detail = QString()) {
    QString text = QStringLiteral("删除选中的 %1 %2%3？").arg(count).arg(measure, noun);
    if (!detail.isEmpty()) text += u'\n' + detail;
    return text;
  }
  static QString deleteCaption() { return QStringLiteral("确认删除"); }

  // The installed dialogs, or the real boxes (widgets/QtDialogs) when none is installed.
  static Dialogs& instance();
  // Installs `dialogs` (not owned); nullptr restores the real dialogs.
  static void setInstance(Dialogs* dialogs);
};
