/*
 * Keeps the journal of a send task in three tables: begin writes a sendtask row and one waiting
 * sendbatch row per batch in a single transaction, mark records each later state in sendmark, and
 * unfinished reads the oldest task back, with each batch's mark taking the place of its stored
 * state. Batch numbers are packed into nibbles on write and unpacked on read whenever they hold
 * only digits and commas. dropUnknown and logUnknown turn batches of unknown outcome into rows of
 * the send log. remove clears the marks, then the batches, then the task; finish runs it in a
 * transaction of its own.
 */
#include "sms/SendJournal.h"

#include "data/Database.h"
#include "platform/Clock.h"
#include "sms/MessageText.h"

namespace {

// A batch's numbers as the journal keeps them: digits and commas two to a byte (a
// nibble each, "," as 0xA, an odd count ending in 0xF), half the pages of the text to
// write now and to wipe when the task ends; any other text is kept as it is.
QVariant packedNumbers(const QString& numbers) {
  // Filled with 0xFF so that a trailing unused nibble reads as 0xF. Example: "135" (3 characters)
  // takes 2 bytes.
  QByteArray out((numbers.size() + 1) / 2, '\xff');
  for (qsizetype i = 0; i < numbers.size(); ++i) {
    const char16_t c = numbers.at(i).unicode();
    int nibble = 0;
    if (c >= u'0' && c <= u'9')
      nibble = c - u'0';
    else if (c == u',')
      nibble = 0xA;
    else
      return numbers;
    char& byte = out[i / 2];
    // An even position sets the high nibble and leaves 0xF low; an odd position keeps the high
    // nibble and sets the low one. Example: "13,5" gives bytes 0x13 and 0xA5; "135" gives 0x13 and
    // 0x5F.
    byte = char(i % 2 == 0 ? (nibble << 4) | 0x0F : (uchar(byte) & 0xF0) | nibble);
  }
  return out;
}

QString unpackedNumbers(const QVariant& stored) {
  // Text that was not packed (it held some other character) comes back as it was stored.
  if (stored.typeId() != QMetaType::QByteArray) return stored.toString();
  const QByteArray packed = stored.toByteArray();
  QString out;
  out.reserve(packed.size() * 2);
  for (const char byte : packed) {
    // Each byte gives its high nibble, then its low one: 0 to 9 become digits, 0xA a comma, and
    // any other nibble (the 0xF filler) is skipped.
    for (const int nibble : {uchar(byte) >> 4, uchar(byte) & 0x0F}) {
      if (nibble <= 9)
        out += QChar(u'0' + nibble);
      else if (nibble == 0xA)
        out += u',';
    }
  }
  return out;
}

}  // namespace

// Keeps the order of `batches`; states Accepted, InFlight and Unknown are left out.
QList<JournalBatch> JournalTask::resendable() const {
  QList<JournalBatch> out;
  for (const JournalBatch& b : batches)
    if (b.state == JournalBatch::State::Waiting || b.state == JournalBatch::State::Failed) out << b;
  return out;
}

QList<JournalBatch> JournalTask::unknown() const {
  QList<JournalBatch> out;
  for (const JournalBatch& b : batches)
    if (b.state == JournalBatch::State::InFlight || b.state == JournalBatch::State::Unknown) out << b;
  return out;
}

QStringList JournalTask::numbersOf(const QList<JournalBatch>& batches) {
  QStringList out;
  for (const JournalBatch& b : batches)
    if (!b.numbers.isEmpty()) out << b.numbers.split(u',');
  return out;
}

qint64 JournalTask::messagesOf(const QList<JournalBatch>& list) const {
  qint64 out = 0;
  // A batch's own segment count wins when it is above 0, otherwise the task's count is used, never
  // less than 1. Example: 5000 numbers with batch segments 0 and task segments 2 give 10000.
  for (const JournalBatch& b : list) out += qint64(b.count) * qMax(1, b.segments > 0 ? b.segments : segments);
  return out;
}

bool JournalTask::grouped() const {
  for (const JournalBatch& b : batches)
    if (!b.text.isEmpty()) return true;
  return false;
}

QString SendJournal::stateText(JournalBatch::State state) {
  switch (state) {
    case JournalBatch::State::Waiting:
      return QStringLiteral("waiting");
    case JournalBatch::State::InFlight:
      return QStringLiteral("inflight");
    case JournalBatch::State::Accepted:
      return QStringLiteral("accepted");
    case JournalBatch::State::Failed:
      return QStringLiteral("failed");
    case JournalBatch::State::Unknown:
      // Unknown falls through to the shared return below, as does any value outside the enum.
      break;
  }
  return QStringLiteral("unknown");
}

// Only the four named texts map back; "unknown", an empty text or anything else reads as Unknown.
JournalBatch::State SendJournal::stateOf(const QString& text) {
  for (const auto s : {JournalBatch::State::Waiting, JournalBatch::State::InFlight, JournalBatch::State::Accepted,
                       JournalBatch::State::Failed})
    if (stateText(s) == text) return s;
  return JournalBatch::State::Unknown;
}

std::optional<qint64> SendJournal::begin(const JournalTask& task, qint64 replaces, QString* error) {
  qint64 id = 0;
  QString reason;
  const bool ok = db_.transaction(
      [&] {
        // The continued task is removed inside the same transaction, so a failed insert below
        // leaves it in the journal.
        if (replaces > 0 && !remove(replaces)) return false;
        // A logTask of 0 is stored as NULL.
        const Database::Result t = db_.exec(
            QStringLiteral("INSERT INTO sendtask (uid, msg, sendtime, segments, logtask) VALUES (?, ?, ?, ?, ?)"),
            {task.account, task.text, task.sendTime, task.segments,
             task.logTask > 0 ? QVariant(task.logTask) : QVariant()});
        if (!t.ok) {
          reason = t.error;
          return false;
        }
        id = t.lastInsertId;
        // Every batch starts as "waiting" in sendbatch; later states are never written here but go
        // to sendmark through mark().
        for (const JournalBatch& b : task.batches) {
          const Database::Result r = db_.exec(
              QStringLiteral("INSERT INTO sendbatch (tid, bno, mobno, num, state, msg, segments) VALUES (?, "
                             "?, ?, ?, ?, ?, ?)"),
              {id, b.number, packedNumbers(b.numbers), b.count, stateText(JournalBatch::State::Waiting),
               b.text.isEmpty() ? QVariant() : QVariant(b.text), b.text.isEmpty() ? QVariant() : QVariant(b.segments)});
          if (!r.ok) {
            reason = r.error;
            return false;
          }
        }
        return true;
      },
      &reason);
  if (!ok) {
    if (error) *error = reason;
    return std::nullopt;
  }
  return id;
}

bool SendJournal::mark(qint64 task, int batch, JournalBatch::State state, QString* error) {
  // A time already kept stays: the batch went out once, when it was first marked in flight.
  const QVariant now = state == JournalBatch::State::InFlight
                           ? QVariant(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           : QVariant();
  // INSERT OR REPLACE keeps one mark per batch. The coalesce keeps an existing senttime, so only
  // the first in-flight mark dates the batch; other states pass NULL and keep whatever time was
  // there.
  const Database::Result r =
      db_.exec(QStringLiteral("INSERT OR REPLACE INTO sendmark (tid, bno, state, senttime) VALUES (?, ?, ?, "
                              "coalesce((SELECT senttime FROM sendmark WHERE tid = ? AND bno = ?), ?))"),
               {task, batch, stateText(state), task, batch, now});
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool SendJournal::dropAcceptedNumbers(qint64 task, int batch) {
  // The EXISTS test clears the numbers only when sendmark already holds the batch as accepted, so
  // the call has no effect before mark(Accepted) has been written.
  return db_
      .exec(QStringLiteral("UPDATE sendbatch SET mobno = '' WHERE tid = ? AND bno = ? AND EXISTS (SELECT 1 FROM "
                           "sendmark m WHERE m.tid = sendbatch.tid AND m.bno = sendbatch.bno AND m.state = ?)"),
            {task, batch, stateText(JournalBatch::State::Accepted)})
      .ok;
}

bool SendJournal::remove(qint64 task) {
  // Runs no transaction of its own: begin and finish call it inside theirs. The && stops at the
  // first delete that fails.
  return db_.exec(QStringLiteral("DELETE FROM sendmark WHERE tid = ?"), {task}).ok &&
         db_.exec(QStringLiteral("DELETE FROM sendbatch WHERE tid = ?"), {task}).ok &&
         db_.exec(QStringLiteral("DELETE FROM sendtask WHERE tid = ?"), {task}).ok;
}

bool SendJournal::finish(qint64 task) {
  return db_.transaction([&] { return remove(task); });
}

std::optional<JournalTask> SendJournal::unfinished(const QString& account) {
  // Only the task with the lowest tid is read; later tasks of the account stay until it leaves the
  // journal.
  const Database::Result t =
      db_.exec(QStringLiteral("SELECT tid, uid, msg, sendtime, segments, intime, logtask FROM sendtask WHERE uid = ? "
                              "ORDER BY tid LIMIT 1"),
               {account});
  // A failed query and an empty journal both give nullopt.
  if (!t.ok || t.rows.isEmpty()) return std::nullopt;
  const QVariantList& row = t.rows.first();
  JournalTask task;
  task.id = row[0].toLongLong();
  task.account = row[1].toString();
  task.text = row[2].toString();
  task.sendTime = row[3].toString();
  // A stored 0 or NULL segment count reads as 1.
  task.segments = qMax(1, row[4].toInt());
  task.started = row[5].toString();
  task.logTask = row[6].toLongLong();
  // The LEFT JOIN lets a batch without a mark keep its state from sendbatch, which is always
  // "waiting".
  const Database::Result b =
      db_.exec(QStringLiteral("SELECT b.bno, b.mobno, b.num, COALESCE(m.state, b.state), m.senttime, b.msg, "
                              "b.segments FROM sendbatch b "
                              "LEFT JOIN sendmark m ON m.tid = b.tid AND m.bno = b.bno WHERE b.tid = ? ORDER BY b.bno"),
               {task.id});
  // One failed batch read drops the whole task, so a half-read task is never returned.
  if (!b.ok) return std::nullopt;
  for (const QVariantList& r : b.rows) {
    JournalBatch batch{r[0].toInt(), unpackedNumbers(r[1]), r[2].toInt(), stateOf(r[3].toString()), r[4].toString()};
    batch.text = r[5].toString();
    batch.segments = r[6].toInt();
    // Nobody is waiting for its answer any more: what became of it cannot be known here.
    batch.logged = batch.state == JournalBatch::State::Unknown;
    // Converted after `logged` is set, so a batch that was in flight becomes Unknown but still has
    // no row.
    if (batch.state == JournalBatch::State::InFlight) batch.state = JournalBatch::State::Unknown;
    task.batches << batch;
  }
  return task;
}

namespace {

// The log row shows the text as the gateway got it, cut to the column's 255 characters
// without parting a surrogate pair.
QString loggedText(const QString& taskText) {
  // The text is passed through MessageText::asSent before the cut.
  QString text = MessageText::asSent(taskText).left(255);
  // A high surrogate in the last kept place would be half of a character whose other half was cut
  // off, so it is removed and the text ends at 254 characters.
  if (text.size() == 255 && text.back().isHighSurrogate()) text.chop(1);
  return text;
}

// The "未知" row of batch `b`, dated when it went out.
bool insertUnknownRow(Database& db, const JournalTask& task, const JournalBatch& b, const QString& taskText) {
  // `taskText` has already been through loggedText at the caller; a batch's own text goes through
  // it here.
  const QString text = b.text.isEmpty() ? taskText : loggedText(b.text);
  // A batch with no senttime is dated from the task's journal time; when that is empty too, the
  // SQL ifnull uses the current local time.
  const QString sent = b.sent.isEmpty() ? task.started : b.sent;
  // The row has cost 0; taskid and sendtime are NULL when the task has no log number or no
  // schedule.
  return db
      .exec(
          QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime, taskid, segments, cost, sendtime) "
                         "VALUES (?, ?, ?, ?, ?, ifnull(?, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), ?, "
                         "?, 0, ?)"),
          {task.account, b.numbers, b.count, text, QStringLiteral("未知"), sent.isEmpty() ? QVariant() : QVariant(sent),
           task.logTask > 0 ? QVariant(task.logTask) : QVariant(), b.segments > 0 ? b.segments : task.segments,
           task.sendTime.isEmpty() ? QVariant() : QVariant(task.sendTime)})
      .ok;
}

}  // namespace

bool SendJournal::dropUnknown(const JournalTask& task) {
  const QString text = loggedText(task.text);
  return db_.transaction([&] {
    // Works on the `task` as passed; the journal is not read again here.
    for (const JournalBatch& b : task.unknown()) {
      // A batch the task settled as unknown has its row already.
      if ((!b.logged && !insertUnknownRow(db_, task, b, text)) ||
          !db_.exec(QStringLiteral("DELETE FROM sendmark WHERE tid = ? AND bno = ?"), {task.id, b.number}).ok ||
          !db_.exec(QStringLiteral("DELETE FROM sendbatch WHERE tid = ? AND bno = ?"), {task.id, b.number}).ok)
        return false;
    }
    // The task row stays when waiting or failed batches are left in the passed snapshot; otherwise
    // all of it is removed.
    return !task.resendable().isEmpty() || remove(task.id);
  });
}

bool SendJournal::logUnknown(const JournalTask& task) {
  const QString text = loggedText(task.text);
  return db_.transaction([&] {
    // Marking the batch Unknown in sendmark makes the next unfinished() read it as logged, so its
    // row is never written twice.
    for (const JournalBatch& b : task.unknown())
      if (!b.logged &&
          (!insertUnknownRow(db_, task, b, text) || !mark(task.id, b.number, JournalBatch::State::Unknown)))
        return false;
    return true;
  });
}
