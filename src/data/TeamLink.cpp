#include "data/TeamLink.h"

#include <QHash>
#include <QMetaObject>

#include "data/Database.h"
#include "data/TeamOutbox.h"
#include "platform/Clock.h"

namespace {

// The links by the file they serve. Held for a look-up only, never while the local file or
// the server is used: a thread inside a transaction of the file may look a link up.
QMutex& registryMutex() {
  static QMutex m;
  return m;
}
QHash<Database*, TeamLink*>& registry() {
  static QHash<Database*, TeamLink*> links;
  return links;
}

}  // namespace

TeamLink::TeamLink(Database& local, const TeamSettings& settings, const QString& account, QObject* parent)
    : QObject(parent),
      local_(local),
      settings_(settings),
      account_(account.trimmed()),
      store_(std::make_unique<TeamStore>()) {
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
  connect(&timer_, &QTimer::timeout, this, &TeamLink::queueSync);
  QMutexLocker lock(&registryMutex());
  registry().insert(&local_, this);
}

TeamLink::~TeamLink() {
  {
    QMutexLocker lock(&registryMutex());
    if (registry().value(&local_) == this) registry().remove(&local_);
  }
  // A send that is using the link finishes first.
  life_.lockForWrite();
  life_.unlock();
  timer_.stop();
  worker_.clear();
  worker_.waitForDone();
  store_->close();
}

void TeamLink::start(int intervalMs) {
  timer_.start(intervalMs);
  queueSync();
}

QString TeamLink::lastError() const {
  QMutexLocker lock(&errorMutex_);
  return lastError_;
}

void TeamLink::flushSoon() {
  queueSync();
}

void TeamLink::queueSync() {
  // One waiting sync does for any number of requests made meanwhile.
  if (queued_.exchange(true)) return;
  worker_.start([this] {
    queued_.store(false);
    syncRound(settings_.connectTimeoutSeconds);
  });
}

bool TeamLink::syncRound(int timeoutSeconds) {
  const bool wasConnected = isAvailable();
  if (!wasConnected && !connectNow(timeoutSeconds)) return false;
  if (sync()) return true;
  // A connection the server dropped since the last round (a restart) shows only now: one
  // fresh connect before the round is given up, not a wait for the next interval.
  return wasConnected && connectNow(timeoutSeconds) && sync();
}

void TeamLink::setAvailable(bool on, const QString& error) {
  {
    QMutexLocker lock(&errorMutex_);
    lastError_ = error;
  }
  if (available_.exchange(on) == on) return;
  QMetaObject::invokeMethod(
      this, [this, on] { Q_EMIT availabilityChanged(on); }, Qt::QueuedConnection);
}

bool TeamLink::connectNow(int timeoutSeconds) {
  QMutexLocker lock(&connectMutex_);
  if (isAvailable()) return true;
  TeamSettings s = settings_;
  s.connectTimeoutSeconds = timeoutSeconds;
  QString error;
  if (!store_->open(s, account_, &error)) {
    setAvailable(false, error);
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT synced(false); }, Qt::QueuedConnection);
    return false;
  }
  setAvailable(true, QString());
  return true;
}

bool TeamLink::sync() {
  QString error;
  const bool ok = TeamOutbox::flushOptOutChanges(local_, *store_, &error) >= 0 &&
                  TeamOutbox::flush(local_, *store_, 500, &error) >= 0 &&
                  TeamOptOutCopy::refresh(local_, *store_, Clock::instance().now(), &error);
  if (!ok) {
    // The server went away (or refused): connect afresh next time.
    QMutexLocker lock(&connectMutex_);
    store_->close();
    setAvailable(false, error);
  }
  QMetaObject::invokeMethod(
      this, [this, ok] { Q_EMIT synced(ok); }, Qt::QueuedConnection);
  return ok;
}

bool TeamLink::refreshOptOuts(int timeoutSeconds, QString* error) {
  if (!isAvailable() && !connectNow(timeoutSeconds)) {
    if (error) *error = lastError();
    return false;
  }
  QString why;
  if (TeamOptOutCopy::refresh(local_, *store_, Clock::instance().now(), &why)) {
    // Changes that waited for the server go now.
    if (TeamOutbox::pendingOptOutChanges(local_, account_) > 0 || TeamOutbox::pending(local_, account_) > 0)
      flushSoon();
    return true;
  }
  {
    QMutexLocker lock(&connectMutex_);
    store_->close();
    setAvailable(false, why);
  }
  if (error) *error = why;
  return false;
}

bool TeamLink::flushNow(int timeoutSeconds, QString* error) {
  // A round the worker was asked for goes first; this one writes what is left.
  worker_.waitForDone();
  const bool ok = syncRound(timeoutSeconds);
  if (!ok && error) *error = lastError();
  return ok;
}

bool TeamLink::use(const std::function<bool(TeamStore&, QString*)>& body, QString* error, bool* unreachable,
                   int timeoutSeconds) {
  if (unreachable) *unreachable = false;
  if (!isAvailable() && !connectNow(timeoutSeconds)) {
    if (unreachable) *unreachable = true;
    if (error) *error = lastError();
    return false;
  }
  QString why;
  if (body(*store_, &why)) return true;
  if (!store_->isOpen()) {
    // The server went away meanwhile (or the link's worker found it away and closed).
    if (why.isEmpty()) why = store_->lastError();
    {
      QMutexLocker lock(&connectMutex_);
      store_->close();
      setAvailable(false, why);
    }
    if (unreachable) *unreachable = true;
  }
  if (error) *error = why;
  return false;
}

QString TeamLink::unreachableText(const QString& cause) {
  // The server's own words come in lines with indents: one line here.
  const QString text = cause.simplified();
  const QString prefix = QStringLiteral("无法连接团队数据库");
  if (text.startsWith(prefix)) return text;
  return prefix + QStringLiteral("：") + (text.isEmpty() ? QStringLiteral("服务器没有回答") : text);
}

QString TeamLink::optOutNote() const {
  if (isAvailable()) return QString();
  return TeamOptOutCopy::ageText(TeamOptOutCopy::takenAt(local_, account_), Clock::instance().now());
}

bool TeamLink::serves(Database& local, const QString& account) {
  return deskFor(local, account).has_value();
}

std::optional<QString> TeamLink::deskFor(Database& local, const QString& account) {
  QMutexLocker lock(&registryMutex());
  TeamLink* link = registry().value(&local);
  if (!link || link->account_ != account.trimmed()) return std::nullopt;
  return link->settings_.desk;
}

void TeamLink::poke(Database& local, const QString& account) {
  QMutexLocker lock(&registryMutex());
  TeamLink* link = registry().value(&local);
  if (link && link->account_ == account.trimmed()) link->flushSoon();
}

bool TeamLink::with(Database& local, const QString& account, const std::function<void(TeamLink&)>& use) {
  TeamLink* link = nullptr;
  {
    QMutexLocker lock(&registryMutex());
    link = registry().value(&local);
    if (!link || link->account_ != account.trimmed()) return false;
    link->life_.lockForRead();
  }
  use(*link);
  link->life_.unlock();
  return true;
}
