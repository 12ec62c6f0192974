#pragma once
// How a window reaches the panes it does not know: show a pane, hand numbers or a text
// to a pane's number list or message box. AppContext implements it; the main window
// owns the table from navigation button to pane and moves the marker itself. Panes that
// take numbers or a text register themselves here as a PaneTarget, so that nothing in
// between needs to know their controls.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;
struct BusySign;

enum class PaneId { Sms, Mms, Fax, Voice, Contacts, SentLog, Phrases, Replies, Maintenance, Statistics };

// Failed batches of the sent log to send once more through the SMS pane.
struct ResendRequest {
  QString numbers;           // comma list, each number once
  QString text;              // the message they carried
  std::vector<qint64> rows;  // the sent-log rows they come from
  QString question;          // what goes out, asked with the cost before it does
};

// What a pane offers the others: its number list and its message text.
class PaneTarget {
 public:
  virtual ~PaneTarget() = default;
  // A comma-separated list: one number a line at the end of the number list.
  virtual void appendNumberList(const QString& commaList) = 0;
  // Lines added at the end of the number list at once.
  virtual void appendNumbers(const QStringList& lines) = 0;
  virtual QString numbersText() const = 0;
  // The message box (empty and ignored for a pane without one).
  virtual QString messageText() const { return QString(); }
  virtual void setMessageText(const QString&) {}
  // A phrase chosen in the phrase library for this pane (it may hold fields, "{姓名}").
  virtual void choosePhrase(const QString& text) { setMessageText(text); }
  // Brings the page that holds the number list to the front of the pane.
  virtual void showTaskPage() {}
};

// What one fetch of the replies brought.
struct ReplyFetchNote {
  bool ok = true;    // the service answered and everything it sent was stored
  int stored = 0;    // replies stored
  int optedOut = 0;  // numbers put on the opt-out list
  QString error;     // why not ok
  // The line a pane shows when a fetch before a send failed: the send goes on without it.
  QString failureText() const { return QStringLiteral("接收回复失败（%1），新的退订号码可能未排除。").arg(error); }
};

class Navigator {
 public:
  virtual ~Navigator() = default;

  // A pane that takes numbers or a text; replaces an earlier registration of `pane`.
  void registerTarget(PaneId pane, PaneTarget* target) { targets_.insert(pane, target); }
  PaneTarget* target(PaneId pane) const { return targets_.value(pane, nullptr); }

  // Brings `pane` to the front of the main window's content area, with the marker on
  // its navigation button.
  virtual void showPane(PaneId pane) = 0;
  // Appends a comma-separated number list to the pane's recipient number list (one
  // number a line) and shows the pane on its task page.
  virtual void sendNumbersTo(PaneId pane, const QString& commaList) = 0;
  // The SMS pane sends the request's numbers with its text again: the numbers replace its
  // numbers box (after asking when the box holds others), the text its message, and the
  // send starts with the pane's usual questions and, always, the request's question with
  // the cost. The rows are marked as sent again once the service took the task.
  virtual void resendSms(const ResendRequest& request) = 0;
  // Shows the sent log with the account's rows of the days `from` to `to` (a day, week or
  // month of the statistics), whatever it listed before.
  virtual void showSentLogDays(const QDate& from, const QDate& to) = 0;
  // The sent log's rows changed under it (a resend marked some, added others): a shown
  // list is read again.
  virtual void sentLogChanged() = 0;
  // The text of the pane's message box, and setting it.
  virtual QString messageText(PaneId pane) const = 0;
  virtual void setMessageText(PaneId pane, const QString& text) = 0;
  // A phrase chosen for `pane`: the pane decides what becomes of its fields.
  virtual void choosePhrase(PaneId pane, const QString& text) { setMessageText(pane, text); }
  // The pane's recipient number list: its text, and appending lines (the pane is not shown).
  virtual QString numbersText(PaneId pane) const = 0;
  virtual void appendNumbers(PaneId pane, const QStringList& numbers) = 0;
  // The number import dialog in a mode ("form4", "form3", "form12"), modal.
  virtual void openNumberImport(const QString& mode) = 0;
  // After a login: the SMS pane offers a task the program did not finish, if there is one.
  virtual void offerUnfinishedTask() = 0;
  // Replies. After a login with an account (not a guest's) the program fetches the replies
  // on a steady interval for the rest of the run.
  virtual void startReplyPolling() = 0;
  // Fetches the replies now (after the fetch under way, if one runs), showing `busy`
  // meanwhile; `done` runs on the UI thread with what came, unless `owner` is gone by then.
  virtual void fetchReplies(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) = 0;
  // Before a send task: the same fetch, so that opt-outs that just arrived apply to the
  // task, and in team mode the team's opt-out list taken again (a short wait for the server,
  // off the UI thread); without polling and team mode `done` runs at once. A failed fetch
  // does not stop the send: `done` gets the note to show.
  virtual void beforeSend(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) = 0;
  // Team mode (lumex.ini [team]). After a login the program keeps a link to the account's
  // team database while team mode is on; saved settings take effect at once. Before a send
  // (beforeSend) the team's opt-out list is taken again when the server answers.
  virtual void startTeamLink() {}
  virtual void teamSettingsChanged() {}
  // Beside the SMS cost line while the team database cannot be reached: the age of the copy
  // of the team's opt-out list sends go with. Empty in any other case.
  virtual QString teamOptOutNote() const { return QString(); }
  // Replies stored since the user last looked at the replies pane.
  virtual int newReplies() const = 0;
  // The address book: the group new contacts go to, and that its list changed.
  virtual int contactGroup() const = 0;
  // Its caption as the pane's tree shows it (in team mode, the team group's).
  virtual QString contactGroupCaption() const { return QString(); }
  virtual void contactsChanged() = 0;

 private:
  QHash<PaneId, PaneTarget*> targets_;
};
