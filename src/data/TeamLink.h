#pragma once
// The team database of the logged-in account while team mode is on. It owns the account's
// TeamStore, connects on a worker of its own after the login and, while the server is away,
// tries again on a steady interval; on every (re)connect, and on each interval while the
// server answers, it writes what this desk made meanwhile (opt-out changes, then the outbox
// of sent rows) and takes a fresh local copy of the team's opt-out list.
//
// The link also answers, for any thread, whether a local file is in team mode for an
// account (of()/serves()): the opt-out list and the send roads ask it, so that nothing of
// the team is read or queued while team mode is off. A link is found through the local file
// it serves; a file has at most one.
//
// Partners: TeamStore, TeamOutbox (the outbox and the copy of the opt-out list), OptOutList;
// app/AppContext (creates it after a login); tests/e2e/tst_e2e_team.cpp.
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "data/TeamStore.h"

class Database;

class TeamLink : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRetryMs = 30000;
  // How long a send waits for the server's opt-out list before it goes with the last copy.
  static constexpr int kSendTimeoutSeconds = 3;

  // Serves `local` for `account` from now on (not connected yet: start()).
  TeamLink(Database& local, const TeamSettings& settings, const QString& account, QObject* parent = nullptr);
  // Stops serving the file, waits for its worker and closes the connection.
  ~TeamLink() override;
  TeamLink(const TeamLink&) = delete;
  TeamLink& operator=(const TeamLink&) = delete;

  // Connects on the worker; then every `intervalMs` reconnects while the server is away, or
  // writes what waits and takes the opt-out list again while it answers.
  void start(int intervalMs = kRetryMs);
  bool isAvailable() const { return available_.load(); }
  QString account() const { return account_; }
  QString desk() const { return settings_.desk; }
  // The last error the server gave (empty while it answers).
  QString lastError() const;

  // What this desk made for the team goes to the server at once when it is there (on the
  // worker); otherwise it waits for the next connect.
  void flushSoon();

  // Blocking, for a send's worker (never the UI thread): the local copy of the team's
  // opt-out list taken again, connecting first (with a short time-out) when the server was
  // away. False, and the copy as it was, when the server cannot be reached.
  bool refreshOptOuts(int timeoutSeconds = kSendTimeoutSeconds, QString* error = nullptr);

  // Blocking, for a program without an event loop (a terminal command) at its end: writes
  // what this desk made for the team now, connecting first (with a short time-out) when the
  // server was away. False, everything left waiting, when the server cannot be reached.
  bool flushNow(int timeoutSeconds = kSendTimeoutSeconds, QString* error = nullptr);

  // Blocking, for a window's worker (never the UI thread): runs `body` with the account's
  // store, connecting first (with a short time-out) when the server was away. False with the
  // cause in *error when the server cannot be reached (*unreachable set then) or `body`
  // fails; a connection lost on the way makes the link unavailable until it connects again.
  bool use(const std::function<bool(TeamStore& store, QString* error)>& body, QString* error = nullptr,
           bool* unreachable = nullptr, int timeoutSeconds = kSendTimeoutSeconds);

  // What a window says when the team's rows cannot be reached because the server is away:
  // "无法连接团队数据库：<cause>" on one line (a cause that says so already is kept as it is).
  static QString unreachableText(const QString& cause);

  // Whether `local` is in team mode for `account` (a link serves it), and the desk's name
  // then. Cheap; may be called inside a transaction of `local`.
  static bool serves(Database& local, const QString& account);
  static std::optional<QString> deskFor(Database& local, const QString& account);
  // flushSoon() of the link serving `local` for `account`, if there is one. Never waits.
  static void poke(Database& local, const QString& account);
  // Runs `use` with the link serving `local` for `account`, which stays alive meanwhile;
  // false without one (team mode off). Not from inside a transaction of `local`: `use` may
  // write to it.
  static bool with(Database& local, const QString& account, const std::function<void(TeamLink&)>& use);

  // The text beside the SMS cost line while the server cannot be reached: the age of the
  // copy of the opt-out list the send goes with ("退订名单为 3 小时前的副本"); empty while it
  // answers.
  QString optOutNote() const;

 Q_SIGNALS:
  void availabilityChanged(bool available);
  // A sync ran (after a connect, a flush, an interval): `ok` when everything reached the server.
  void synced(bool ok);

 private:
  // On the worker.
  bool connectNow(int timeoutSeconds);
  bool sync();
  // Connects when needed, then sync(); a connection found dropped is made again once.
  bool syncRound(int timeoutSeconds);
  void queueSync();
  void setAvailable(bool on, const QString& error);

  Database& local_;
  const TeamSettings settings_;
  const QString account_;
  std::unique_ptr<TeamStore> store_;
  QMutex connectMutex_;  // one connect at a time (the worker, a send)
  std::atomic<bool> available_{false};
  std::atomic<bool> queued_{false};  // a sync waits on the worker
  mutable QMutex errorMutex_;
  QString lastError_;
  QTimer timer_;
  QReadWriteLock life_;  // read while with() uses the link; the destructor waits for them
  QThreadPool worker_;
};
