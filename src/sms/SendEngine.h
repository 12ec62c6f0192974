#pragma once
// The SMS send task: takes the numbers of the account's opt-out list out of the task
// (a progress line says how many), checks the numbers, the text and the balance, cuts the numbers into
// batches of 5000, journals the task, posts each batch to the service's gateway, writes one
// `send` row per accepted, failed or unknown batch, and hands every progress line, the charge
// and the end-of-task actions to the compose pane. Runs on its own worker (`SendsmsThread`); it reads all its
// inputs when it is created and never touches a widget.
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <optional>
#include <vector>

#include "account/Amount.h"
#include "data/Database.h"
#include "data/NumberLines.h"
#include "service/HttpClient.h"
#include "sms/PersonalCompose.h"
#include "sms/SendJournal.h"

class Session;

// The recipient numbers of one batch joined by ",", and how many they are.
struct SmsBatch {
  QString numbers;
  int count = 0;  // K: the entries kept (10, 11 or 12 characters long)
  // A task of texts of their own: this batch's text (as it leaves the pane) and its
  // messages per recipient. Empty for a plain task, whose text is the task's.
  QString text;
  int segments = 0;
};

// The entries of a numbers text: every blank and single quote removed, cut at "," and at
// line breaks by the delimited list rule (a quoted item unquoted). Views, not strings of
// their own (DelimitedViews) unless the text has quotes. Not copied: the views point into it.
class NumberEntries {
 public:
  explicit NumberEntries(const QString& numbersText);
  // The entries of box lines that are each one entry or blank (lines.oneEntryPerLine()):
  // the same as those of the lines' text, without putting the text together first.
  explicit NumberEntries(const NumberLines& lines);
  NumberEntries(const NumberEntries&) = delete;
  NumberEntries& operator=(const NumberEntries&) = delete;

  QList<QStringView> items;

 private:
  QString text_;          // the cleaned text
  QStringList unquoted_;  // the items of a text with quotes, cut the general way
};

// Everything one task needs, read when the task is created.
struct SendTaskInput {
  QString account;      // Session account name, blanks at both ends removed
  QString password;     // Session password, blanks at both ends removed
  QString numbersText;  // the numbers box as it is
  // Or, when numbersText is empty, the box's lines, each one entry or blank
  // (NumberLines::oneEntryPerLine): the task takes them without the box's text.
  NumberLines numberLines;
  QString messageText;  // the SMS text as it leaves the box (MessageText::outgoing)
  int numberCount = 0;  // N: entries of the numbers box (its count field)
  int segments = 1;     // S: messages per recipient
  bool scheduled = false;
  QDate scheduleDate;
  QString scheduleHour;    // "00".."23"
  QString scheduleMinute;  // "00".."59"
  QString balance;         // B, as the Session holds it
  QString price;           // P, SMS unit price as the Session holds it
  QString gatewayUrl;      // the gateway page; ServiceBaseUrl's when left empty
  HttpTimeouts timeouts{10000, 120000};
  int pauseMs = 1000;       // the pause after each batch
  bool onceEach = false;    // a number listed more than once is sent to once
  qint64 replacesTask = 0;  // a journalled task this one continues; it leaves the journal
  qint64 taskId = 0;        // the number its sent-log rows carry: a continued task's; 0 for a new one
  // Personal messages: the recipients grouped by their final text. When there are groups,
  // they are the task (numbersText, messageText, numberCount and segments are not used):
  // each group is cut into batches of its own, one text per post.
  std::vector<TextGroup> groups;
  // Failed sent-log rows this task sends again: marked as sent again by it as soon as the
  // service took (or may have taken) a batch, with its outcome when it ends.
  std::vector<qint64> resendOf;

  // Account, password, balance and price of `session`, and the gateway of the installation.
  static SendTaskInput fromSession(const Session& session);
};

class SendsmsThread : public QThread {
  Q_OBJECT
 public:
  static constexpr int kBatchSize = 5000;

  enum class Outcome {
    Completed,         // every batch accepted; summary shown, numbers box emptied
    SomeFailed,        // every batch submitted, some failed on the network (their numbers stay)
                       // or got no complete answer (unknown: logged apart, never put back)
    EmptyInput,        // numbers or text empty
    LowBalance,        // balance below P x N x S
    BadAmount,         // balance or price not a number
    Refused,           // the gateway refused a batch; the task stopped there
    OptOutUnreadable,  // the opt-out list could not be read: nothing was sent
    Stopped,           // the user stopped it: no batch after the one on the wire; the rest
                       // stays in the journal as waiting, its numbers go back to the box
  };
  Q_ENUM(Outcome)

  // Takes `input` as it is now; a worker started with start() frees itself when it ends.
  explicit SendsmsThread(const SendTaskInput& input, QObject* parent = nullptr);

  // Runs the whole task on the calling thread (run() calls it). Every signal is emitted
  // from the calling thread, in the order the lines are produced.
  Outcome execute();
  // From any thread: the batch on the wire is finished, no further batch goes out.
  void requestStop() { stopRequested_.store(true); }

  // What the account's opt-out list and repeated numbers take out of a task of
  // `numbersText`, worked out before the task is asked about: the entries on the list, the
  // entries (after it) that repeat one before them, and how many of each the task would
  // have sent to. Not readable: the task must not go.
  struct Preparation {
    bool readable = true;
    int excluded = 0;
    qint64 sendableExcluded = 0;
    qint64 repeats = 0;
    qint64 sendableRepeats = 0;
  };
  static Preparation prepare(Database& db, const QString& account, const QString& numbersText);
  // The same from the box's lines and their tally, without a walk over the list: the
  // entries counted are those the task sends to (excluded and repeated entries of other
  // lengths never go out either way). Lines that are not each one entry or blank
  // (oneEntryPerLine() false) are worked out from their text.
  static Preparation prepare(Database& db, const QString& account, const NumberLines& lines);
  // The same for a task of groups: recipients and messages counted per group.
  struct GroupPreparation {
    bool readable = true;
    qint64 excluded = 0;             // numbers on the opt-out list
    qint64 repeats = 0;              // numbers met before (in an earlier group or row)
    qint64 recipients = 0;           // what goes out, repeats sent once
    qint64 messages = 0;             // their messages, each by its own text
    qint64 messagesWithRepeats = 0;  // the messages when repeats are sent as listed
  };
  static GroupPreparation prepareGroups(Database& db, const QString& account, const std::vector<TextGroup>& groups);
  static QString optOutUnreadableText();

  // "2026-12-24 12:05:00": the date, a blank, hour ":" minute ":00".
  static QString scheduleText(const QDate& date, const QString& hour, const QString& minute);
  // Batch `b` (from 1) of `entries` for a count of `numberCount`: the positions of the
  // batch that exist, keeping those 10 to 12 characters long.
  static SmsBatch batch(const QList<QStringView>& entries, int b, int numberCount);
  // The line for a gateway reply, and whether the reply accepts the batch.
  static QString refusalLine(const QString& reply);
  static bool accepted(const QString& reply) { return reply.startsWith(QStringLiteral("000")); }

 Q_SIGNALS:
  // Step one: the close button of the progress panel is disabled and the panel emptied.
  void begun();
  // One progress line, in order.
  void line(const QString& text);
  // A `send` row could not be written (the progress line says so too); `error` is the
  // database's reason. The pane warns the user once per task.
  void rowNotSaved(const QString& error);
  // A completed task: lower the shown balance by `cost` (a plain decimal; Session::charge).
  void charged(const QString& cost);
  // A completed task: empty the numbers box.
  void numbersSent();
  // A task some of whose batches failed on the network or got no complete answer: the box
  // keeps exactly these numbers, the failed ones (those of unknown outcome are not among them).
  void numbersFailed(const QStringList& numbers);
  // After the checks and after every batch: batches done of all, numbers accepted, failed
  // and of unknown outcome.
  void progress(int done, int total, qint64 accepted, qint64 failed, qint64 unknown);
  // A stopped task: the numbers that did not go out (waiting and failed batches), and the
  // journal entry that still holds them (0 when the task is not journalled).
  void numbersLeft(const QStringList& numbers, qint64 journalTask);
  // Every task, last of all: show the progress panel, enable the send and close buttons.
  void ended(SendsmsThread::Outcome outcome);

 protected:
  void run() override;

 private:
  QByteArray requestBody(const SmsBatch& batch, const QString& time) const;
  // The log row of a batch, with its cost and the task's scheduled time.
  Database::Result insertRow(const SmsBatch& batch, const QString& tag);
  bool writeRow(const SmsBatch& batch, const QString& tag);
  // Marks batch `b` in the journal; false (and the task sends no further batch) when the
  // mark could not be written.
  bool markBatch(int b, JournalBatch::State state);
  // A step of the journal or the log that could not be written: said, and kept as the
  // reason the task stops before its next batch.
  void noteWriteFailure(const QString& what, const QString& error);
  // Journals the outcome of batch `b` and writes its log row, with batch `next` (0 for
  // none) marked in flight, in one commit; step by step when that fails. Returns the
  // batch it marked in flight (0 for none).
  int settleBatch(int b, JournalBatch::State state, const SmsBatch& numbers, const QString& tag, int next);
  QList<SmsBatch> cutBatches(const QList<QStringView>& entries, qint64 n) const;
  // The batches of a task of groups, with the opt-out list (`optedOut`, normalized) and,
  // when `onceEach`, the numbers met in an earlier group or row left out; `excluded` and
  // `repeats` count them.
  QList<SmsBatch> cutGroups(const QSet<QString>& optedOut, int* excluded, int* repeats) const;
  // The text batch `b` carries to the gateway and its messages per recipient.
  const QString& textOf(const SmsBatch& b) const { return b.text.isEmpty() ? in_.messageText : b.text; }
  int segmentsOf(const SmsBatch& b) const { return b.text.isEmpty() ? in_.segments : b.segments; }
  qint64 journal(const QList<SmsBatch>& batches, const QString& time);

  SendTaskInput in_;
  // After a batch the service took or may have taken: the rows this task sends again
  // are marked (once).
  void markResent();

  QString sentText_;           // the message as the gateway receives it, for the log rows
  qint64 task_ = 0;            // the task's id in the journal; 0 when it is not journalled
  qint64 logTask_ = 0;         // the number of the task's sent-log rows
  QString scheduleTime_;       // "yyyy-MM-dd HH:mm:ss" of a scheduled task, empty when sent at once
  bool resentMarked_ = false;  // markResent() ran
  std::atomic<bool> stopRequested_{false};
  QString writeError_;  // the first write that failed; no batch goes out after it
};
