#pragma once
// The progress log of one submitted task (voice calls, fax deliveries): the service page
// that hands out the task's new records, its reply grammar, the local table the records
// are stored in, and the list shown. The voice and fax logs differ only by the table of
// TaskLogKind.
//
// Reply grammar: a body of 5 characters or less (trimmed) carries nothing. Otherwise it
// is cut with SplitReply on '\'; every piece before the last one is a record (what follows
// the last '\' is ignored). A record is cut with SplitReply on '|': field 2 the number,
// 3 the duration, 4 the charge (a number), 5 the status; a '^' in a field is a blank.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include "data/Database.h"
#include "data/QueryModel.h"
#include "data/RecordsExport.h"

struct TaskLogKind {
  QString path;          // the service page, "/voice_service/vlog.asp"
  QString table;         // where the records are stored, "vlog"
  QString numberColumn;  // the column that receives field 2, "vno"
  QList<ListColumn> columns;
  ExportTable exportTable;

  static TaskLogKind voice();
  static TaskLogKind fax();
};

// Where a progress window gets its task's new records; media/TaskLogFetch asks the
// service for them. A fetch runs in three steps on two threads, so that the window
// stays alive while the service answers.
class TaskLogSource {
 public:
  virtual ~TaskLogSource() = default;
  virtual const TaskLogKind& kind() const = 0;
  // UI thread: reads what fetching task `snum`'s new records needs (account, service
  // address, the time) and returns the fetch. That runs on any thread, touches no
  // Session, settings or database, and returns the reply as text.
  virtual std::function<QString()> fetch(const QString& snum) const = 0;
  // UI thread: stores the records of `reply` for task `snum` (as TaskLog::store). True
  // when the list is to be reloaded.
  virtual bool store(const QString& snum, const QString& reply) const = 0;
};

namespace TaskLog {

// The query of the task's new records; the values trimmed, `now` in the fixed form
// "yyyy-MM-dd HH:mm:ss".
QString url(const TaskLogKind& kind, const QString& serviceBase, const QString& account, const QString& password,
            const QString& snum, const QDateTime& now);

struct Record {
  QString number;
  QString duration;
  QString charge;
  QString status;
};

// Whether the body carries records at all (more than 5 characters once trimmed).
bool carriesRecords(const QString& body);

// The records of a body, in order. `complete` is false when a record with fewer than
// six fields or a charge that is not a number ended the list there.
struct Parsed {
  QList<Record> records;
  bool complete = true;
};
Parsed parse(const QString& body);

// Stores the records of `body` for task `snum`, each as a new row, in order. True when
// the list is to be reloaded: the body carried records and none of them, nor any
// statement, failed. Rows stored before a failure stay.
bool store(Database& db, const TaskLogKind& kind, const QString& snum, const QString& body);

// The task's stored records, newest first.
ListQuery list(const TaskLogKind& kind, const QString& snum);

}  // namespace TaskLog
