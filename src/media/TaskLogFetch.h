#pragma once
// A task's new records from the service, for the voice and fax progress windows: the
// request built from the account, the installation's service address and the time now,
// the HTTP call, and the reply's records stored in the kind's table. TaskLog holds the
// page, the reply grammar and the table; this is the road from the service to it.
// Partners: account/TaskLog (TaskLogSource); widgets/TaskLogWindow runs it off the UI
// thread; Unit13 and faxlog give it to their windows; tests/unit/tst_voice_rules.cpp.
#include <QString>

#include <functional>

#include "account/TaskLog.h"

class Database;
class Session;

class TaskLogFetch final : public TaskLogSource {
 public:
  // `session` and `db` outlive the fetch; the records go into `db`.
  TaskLogFetch(const Session& session, TaskLogKind kind, Database& db);

  const TaskLogKind& kind() const override { return kind_; }
  // Asks InstallSettings for the service address and Clock for the time.
  std::function<QString()> fetch(const QString& snum) const override;
  bool store(const QString& snum, const QString& reply) const override;

 private:
  const Session& session_;
  TaskLogKind kind_;
  Database& db_;
};
