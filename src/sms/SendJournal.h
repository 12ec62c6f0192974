#pragma once
// The journal of the SMS task under way, kept in the local database so that a task the
// program did not live to finish (killed, power cut) can be offered again: the text, the
// schedule and every batch with its state, written before the first batch goes out and
// removed when the task ends. A batch whose request went out without a complete answer
// has an unknown outcome: the service may have stored and billed it, so it is never sent
// again unless the user asks for it.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

struct JournalBatch {
  enum class State { Waiting, InFlight, Accepted, Failed, Unknown };
  int number = 0;   // from 1, in the order of the task
  QString numbers;  // joined by ","
  int count = 0;
  State state = State::Waiting;
  QString sent;  // when it went out (marked in flight), "yyyy-MM-dd HH:mm:ss"; empty before
  // A task of texts of their own: this batch's text and messages per recipient; empty
  // (and 0) when the batch carries the task's text.
  QString text;
  int segments = 0;
  // Of unknown outcome with its "未知" row written already: the task settled it so (no
  // complete answer) before the program ended. One in flight then has none.
  bool logged = false;
};

struct JournalTask {
  qint64 id = 0;
  QString account;
  QString text;      // the message as it left the box
  QString sendTime;  // "yyyy-MM-dd HH:mm:ss" of a scheduled task, empty otherwise
  int segments = 1;
  QString started;     // when it was journalled, "yyyy-MM-dd HH:mm:ss"
  qint64 logTask = 0;  // the number its sent-log rows carry (send.taskid); 0 when unknown
  QList<JournalBatch> batches;

  // The batches that surely did not reach the service (waiting or failed), and those
  // whose outcome is unknown (in flight when the program ended, or cut off).
  QList<JournalBatch> resendable() const;
  QList<JournalBatch> unknown() const;
  static QStringList numbersOf(const QList<JournalBatch>& batches);
  // The messages of `batches`: each number by its batch's messages per recipient, or the
  // task's.
  qint64 messagesOf(const QList<JournalBatch>& batches) const;
  // Whether the batches carry texts of their own (a personal task).
  bool grouped() const;
};

class SendJournal {
 public:
  explicit SendJournal(Database& db) : db_(db) {}

  // Writes a new task with all its batches waiting and returns its id; the task
  // `replaces` (a continued one, 0 for none) leaves the journal in the same transaction.
  std::optional<qint64> begin(const JournalTask& task, qint64 replaces = 0, QString* error = nullptr);
  // Sets the batch's state; marked in flight the first time, the batch also keeps the
  // clock's time as when it went out.
  bool mark(qint64 task, int batch, JournalBatch::State state, QString* error = nullptr);
  // Lets go of the numbers of a batch the service took (only once it is marked so): a
  // continued task never needs them.
  bool dropAcceptedNumbers(qint64 task, int batch);
  // The task leaves the journal.
  bool finish(qint64 task);

  // The oldest task of `account` left in the journal; a batch that was in flight is
  // read as unknown.
  std::optional<JournalTask> unfinished(const QString& account);

  // Gives up the unknown batches of `task`: each one not logged yet becomes a sent-log row
  // tagged "未知" of the task, dated when the batch went out (when the task was journalled,
  // for a batch marked by an earlier version), so that it stays in sight, and leaves the
  // journal (the whole task when nothing else is left of it), in one transaction.
  bool dropUnknown(const JournalTask& task);
  // Before the unknown batches of `task` are sent again: each one not logged yet (it was
  // in flight) gets its "未知" row now, for the transmission that may have been billed,
  // and counts as logged from then on. The new transmission gets a row of its own.
  bool logUnknown(const JournalTask& task);

  static QString stateText(JournalBatch::State state);
  static JournalBatch::State stateOf(const QString& text);

 private:
  bool remove(qint64 task);

  Database& db_;
};
