#pragma once
// The one road of a voice, MMS or fax task, beside the SMS send engine: prepare (the
// account's opt-out list taken out of the numbers, the count, the cost and the balance),
// send on a worker, settle (judge the reply, charge once, write the local row) in the
// order of the channel. The panes read their inputs, ask the cost question with the
// prepared figures and show what the road reports; no window touches the opt-out list,
// the balance or a task row itself. Reads no widget; every step but send() runs on the
// thread that holds the Session.
// Partners: VoiceTask, MmsTask, FaxTask (each channel's wire and rows), MediaTask,
// data/OptOutList, account/Session (the charge), widgets/TaskPane (the panes' frame);
// tests/unit/tst_media_road.cpp.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "account/CostPreview.h"
#include "account/Notice.h"
#include "data/Database.h"
#include "media/FaxTask.h"
#include "media/MediaTask.h"
#include "media/MmsTask.h"
#include "media/VoiceTask.h"

class Session;

namespace MediaRoad {

enum class Channel { Voice, Mms, Fax };

// What a task is before it is asked about: the numbers that go, with its figures.
struct Prepared {
  enum class Stop {
    None,
    OptOutUnreadable,  // the opt-out list could not be read: nothing may go
    NoNumbers,         // nothing left to send (perhaps all opted out)
    LowBalance,        // the balance does not cover the cost
  };
  Channel channel = Channel::Voice;
  QString account;  // the account the task goes for
  Stop stop = Stop::None;
  QString refusal;       // what the user is told when the task stops here
  QStringList items;     // the entries that go, in order, opted-out ones left out
  int excluded = 0;      // entries taken out by the opt-out list
  int repeats = 0;       // entries (after the list) that repeat one before them
  bool onceEach = true;  // repeats were taken out (sent to once)
  qint64 count = 0;      // numbers charged: the box's count less the excluded
  QString numbers;       // the list as the service receives it
  QString cost;          // price x count; empty when the price is not a number
  CostPreview preview;   // the figures of the cost line and the question

  bool ok() const { return stop == Stop::None; }
  // "已排除退订号码 N 个。" and "重复号码 M 个只发送一次。", or empty.
  QString excludedNote() const;
};

// Prepares a task of `channel` from the number box as it is (`boxCount` its count) for
// `account`, at the channel's `price`, against `balance`. Every number on the account's
// opt-out list leaves the task here, once; a list that cannot be read stops the task.
// With `onceEach`, an entry that repeats one before it leaves too (and is not charged).
Prepared prepare(Database& db, Channel channel, const QString& account, const QString& numbersText, qint64 boxCount,
                 const QString& price, const QString& balance, bool onceEach = true);

// What the pane does once a reply is settled, in this order: empty the records grid,
// show the notices, empty the number box.
struct Settled {
  bool accepted = false;  // the service took the task
  bool charged = false;   // the balance was lowered by the task's cost
  bool stored = false;    // the local row was written
  bool unknown = false;   // the request went out, no whole reply came: logged "未知"
  bool clearRecords = false;
  Notices notices;
  bool clearNumbers = false;
};

// One prepared task with what goes on the wire and what is stored after.
class Task {
 public:
  Task() = default;
  // The request's number list and the row's count and numbers come from `prepared`.
  static Task voice(const Prepared& prepared, VoiceTask::Request request, VoiceTask::TaskRow row);
  static Task mms(const Prepared& prepared, MmsTask::Request request, MmsTask::TaskRow row);
  static Task fax(const Prepared& prepared, FaxTask::Request request, FaxTask::TaskRow row);

  const Prepared& prepared() const { return prepared_; }
  // The submit, blocking: for a worker. Reads nothing but the task.
  MediaTask::Reply send() const;
  // From any thread: the submit does not go, or ends while its request is still being
  // sent (a large file); once the whole request is out it goes on to its reply.
  void requestStop() const { stop_->store(true); }
  // Judges `reply`, charges `session` once and writes the task's row, in the channel's
  // order. On the Session's thread.
  Settled settle(const MediaTask::Reply& reply, Session& session, Database& db) const;

 private:
  template <typename Request, typename Row>
  static Task of(const Prepared& prepared, Request request, Row row, QString Request::*requestNumbers,
                 QString Row::*rowNumbers, MediaTask::Reply (*send)(const Request&),
                 Database::Result (*insert)(Database&, const Row&));

  // Writes the row of a task the service took, with its cost, and notes the numbers the
  // opt-out list took out of it.
  bool storeAccepted(Database& db, const QString& snum) const;

  Prepared prepared_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::function<MediaTask::Reply()> post_;
  std::function<Database::Result(Database&, const QString& snum, const QString& tag)> store_;
};

}  // namespace MediaRoad
