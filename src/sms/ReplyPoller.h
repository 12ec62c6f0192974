#pragma once
// Keeps the account's replies coming for the whole run: after a login it fetches the
// reply page at once and then on a steady interval, off the UI thread, stores what comes
// (the unsubscribe replies put their numbers on the opt-out list), and counts the replies
// the user has not looked at yet. A send task asks for one more fetch first, so that an
// opt-out that just arrived applies to it. A guest's login does not poll.
// Owned by AppContext for the run; the panes reach it through the Navigator, the main window
// and the tray follow its count through AppContext.
// Partners: Replies (request, grammar, statements); tests/gui/tst_replies_pane.cpp,
// tests/gui/tst_compose_pane.cpp and tests/gui/tst_mmsfax_panes.cpp (the fetch before a send).
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class Session;

class ReplyPoller : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultIntervalMs = 60 * 1000;

  struct Outcome {
    bool ok = true;    // the service answered and everything it sent was stored
    int stored = 0;    // replies stored by this fetch
    int optedOut = 0;  // numbers this fetch put on the opt-out list
    QString error;     // why not ok: the transport's error, the service's code, the statement's error
    QDateTime at;      // when the fetch was applied (Clock)
  };

  // Fetches for the Session's account with its password, as they are when a fetch starts.
  explicit ReplyPoller(const Session& session, QObject* parent = nullptr);

  // The time between two fetches while polling; the next period starts with the new value.
  void setInterval(int ms);
  int interval() const { return timer_.interval(); }

  // Polling for the Session's account: one fetch now, then one every interval until stop().
  // Nothing for a guest or an empty account.
  void start();
  void stop();
  bool polling() const { return timer_.isActive(); }
  // A fetch was started and is not applied yet.
  bool fetching() const { return fetching_; }

  // One fetch now, polling or not. When a fetch is already under way, another one follows it
  // (what arrived in between is fetched too). `done` runs on this object's thread once that
  // fetch is applied, after fetched() was emitted; it is dropped when the poller goes first.
  void fetchNow(std::function<void(const Outcome&)> done = {});

  // Replies stored since the user last looked at the replies pane.
  int unseen() const { return unseen_; }
  void markSeen();

 Q_SIGNALS:
  // A fetch was applied (also when it failed or brought nothing).
  void fetched(const ReplyPoller::Outcome& outcome);
  void unseenChanged(int count);

 private:
  void tick();
  void begin();

  const Session& session_;
  QTimer timer_;
  bool fetching_ = false;
  bool again_ = false;                                  // a fetch was asked for while one ran
  QList<std::function<void(const Outcome&)>> running_;  // told when the running fetch is applied
  QList<std::function<void(const Outcome&)>> next_;     // told when the following one is
  int unseen_ = 0;
};
