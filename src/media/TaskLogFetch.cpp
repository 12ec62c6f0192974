/*
 * Builds each records request for a task from the session, the installed service address and the
 * time now, and leaves storing to TaskLog.
 */
#include "media/TaskLogFetch.h"

#include <utility>

#include "account/Session.h"
#include "data/Database.h"
#include "platform/Clock.h"
#include "service/HttpClient.h"
#include "settings/InstallSettings.h"

TaskLogFetch::TaskLogFetch(const Session& session, TaskLogKind kind, Database& db)
    : session_(session), kind_(std::move(kind)), db_(db) {}

std::function<QString()> TaskLogFetch::fetch(const QString& snum) const {
  const QString url = TaskLog::url(kind_, InstallSettings::current().serviceBaseUrl, session_.uid, session_.pwd, snum,
                                   Clock::instance().now());
  // Only the finished URL is captured, so the returned call can run on another thread without
  // touching the session.
  return [url] { return HttpGetText(url); };
}

bool TaskLogFetch::store(const QString& snum, const QString& reply) const {
  return TaskLog::store(db_, kind_, snum, reply);
}
