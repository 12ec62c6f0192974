/*
 * Drives the reply fetches: the timer calls tick() each interval, fetchNow() serves explicit
 * requests, and both go through begin(). begin() runs the blocking HTTP fetch on the thread pool
 * and applies the result back on this object's thread. There it stores the replies, updates the
 * unseen count and tells the listeners. fetching_, again_, running_ and next_ keep at most one
 * fetch running at a time and merge later requests into one follow-up.
 */
#include "sms/ReplyPoller.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "account/Session.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "platform/Clock.h"
#include "platform/TextItems.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "sms/Replies.h"

ReplyPoller::ReplyPoller(const Session& session, QObject* parent) : QObject(parent), session_(session) {
  timer_.setInterval(kDefaultIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ReplyPoller::tick);
}

void ReplyPoller::setInterval(int ms) {
  timer_.setInterval(ms);
}

void ReplyPoller::start() {
  // Stopping here also ends any polling left over from an earlier account.
  if (session_.isGuest() || session_.account().isEmpty()) {
    stop();
    return;
  }
  timer_.start();
  fetchNow();
}

void ReplyPoller::stop() {
  timer_.stop();
}

void ReplyPoller::tick() {
  // A tick while a fetch runs adds nothing: the running one is as fresh as the tick.
  if (!fetching_) begin();
}

void ReplyPoller::fetchNow(std::function<void(const Outcome&)> done) {
  if (fetching_) {
    // Several requests made during one fetch collapse into a single follow-up, and all their
    // callbacks wait in next_.
    again_ = true;
    if (done) next_ << std::move(done);
    return;
  }
  if (done) running_ << std::move(done);
  begin();
}

void ReplyPoller::begin() {
  fetching_ = true;
  // The account is read now and captured for storing, so a change of session during the fetch
  // stores the replies under the account that asked for them.
  const QString account = session_.account();
  const QString url = Replies::fetchUrl(InstallSettings::current().serviceBaseUrl, account, TrimBlanks(session_.pwd));
  // The watcher is a child of the poller, so its finished handler cannot run after the poller is
  // gone; the pending callbacks are dropped with it.
  auto* watcher = new QFutureWatcher<Replies::FetchReply>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, account] {
    const Replies::FetchReply reply = watcher->result();
    watcher->deleteLater();
    Outcome outcome;
    if (!reply.ok) {
      outcome.ok = false;
      outcome.error = reply.error;
    } else if (const QString code = Replies::refusalCode(reply.body); !code.isEmpty()) {
      outcome.ok = false;
      outcome.error = QStringLiteral("服务返回 ") + code;
    } else {
      const QStringList words = OptOutList::wordsFromSetting(Config().unsubscribeWords());
      const Replies::StoreResult r = Replies::store(Database::conn1(), account, reply.body, words);
      outcome.stored = r.stored;
      outcome.optedOut = r.optedOut;
      if (r.failed) {
        outcome.ok = false;
        outcome.error = r.error;
      }
    }
    outcome.at = Clock::instance().now();
    // fetching_ is cleared and the callbacks are taken before any signal goes out, so a slot that
    // calls fetchNow() sees no fetch running and starts a new one.
    fetching_ = false;
    const QList<std::function<void(const Outcome&)>> told = std::exchange(running_, {});
    if (outcome.stored > 0) {
      unseen_ += outcome.stored;
      Q_EMIT unseenChanged(unseen_);
    }
    Q_EMIT fetched(outcome);
    // The fetch asked for meanwhile starts before anyone told here may open a dialog.
    if (std::exchange(again_, false)) {
      running_ = std::exchange(next_, {});
      begin();
    }
    for (const auto& done : told) done(outcome);
  });
  // Only the URL string goes to the worker thread, so the thread touches neither the session nor
  // this object.
  watcher->setFuture(QtConcurrent::run([url] { return Replies::fetch(url); }));
}

void ReplyPoller::markSeen() {
  if (unseen_ == 0) return;
  unseen_ = 0;
  Q_EMIT unseenChanged(0);
}
