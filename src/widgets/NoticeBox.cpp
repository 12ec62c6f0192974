/*
 * Shows the notices of an account operation through Dialogs, one after another in the list's
 * order, choosing icon and title by each notice's kind.
 */
#include "widgets/NoticeBox.h"

#include "platform/Dialogs.h"

void ShowNotices(const Notices& notices, QWidget* owner) {
  Dialogs& dialogs = Dialogs::instance();
  for (const Notice& n : notices) {
    // Plain and Error notices carry the program's title and ignore the notice's caption;
    // Information and Warning show the caption the notice brings.
    switch (n.kind) {
      case Notice::Kind::Plain:
        dialogs.message(owner, n.text, Dialogs::programTitle(), Dialogs::Icon::None);
        break;
      case Notice::Kind::Information:
        dialogs.message(owner, n.text, n.caption, Dialogs::Icon::Information);
        break;
      case Notice::Kind::Warning:
        dialogs.message(owner, n.text, n.caption, Dialogs::Icon::Warning);
        break;
      case Notice::Kind::Error:
        dialogs.message(owner, n.text, Dialogs::programTitle(), Dialogs::Icon::Critical);
        break;
    }
  }
}
