#pragma once
// How a window reaches the panes it does not know: show a pane, hand numbers or a text
// to a pane's number list or message box. AppContext implements it; the main window
// owns the table from navigation button to pane and moves the marker itself.
#include <QString>
#include <QStringList>

enum class PaneId { Sms, Mms, Fax, Voice, Contacts, SentLog, Phrases, Replies, Maintenance };

class Navigator {
 public:
  virtual ~Navigator() = default;

  // Brings `pane` to the front of the main window's content area, with the marker on
  // its navigation button.
  virtual void showPane(PaneId pane) = 0;
  // Appends a comma-separated number list to the pane's recipient number list (one
  // number a line) and shows the pane on its task page.
  virtual void sendNumbersTo(PaneId pane, const QString& commaList) = 0;
  // The SMS pane sends `commaList` with `text` again: the numbers replace its numbers box
  // (after asking when the box holds others), the text its message, and the send starts
  // with the pane's usual questions.
  virtual void resendSms(const QString& commaList, const QString& text) = 0;
  // The text of the pane's message box, and setting it.
  virtual QString messageText(PaneId pane) const = 0;
  virtual void setMessageText(PaneId pane, const QString& text) = 0;
  // The pane's recipient number list: its text, and appending lines (the pane is not shown).
  virtual QString numbersText(PaneId pane) const = 0;
  virtual void appendNumbers(PaneId pane, const QStringList& numbers) = 0;
  // The number import dialog in a mode ("form4", "form3", "form12"), modal.
  virtual void openNumberImport(const QString& mode) = 0;
  // After a login: the SMS pane offers a task the program did not finish, if there is one.
  virtual void offerUnfinishedTask() = 0;
  // The address book: the group new contacts go to, and that its list changed.
  virtual int contactGroup() const = 0;
  virtual void contactsChanged() = 0;
};
