#include "sms/SendEngine.h"

#include <QSet>

#include "account/Session.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "platform/Clock.h"
#include "platform/TextItems.h"
#include "service/GbkForm.h"
#include "settings/InstallSettings.h"
#include "sms/MessageText.h"
#include "sms/SendJournal.h"
#include "sms/SentLog.h"

#include <algorithm>
#include <future>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The message text as the log row's 255-character column takes it, without cutting a
// surrogate pair in two.
QString logText(const QString& text) {
  if (text.size() <= 255) return text;
  int n = 255;
  if (text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

// The batches of a task are committed through the database's write-ahead log: one disk
// sync per batch instead of three or four. The log's pages are copied into the file while
// a batch is on the wire, not by a commit the next batch waits for. The file goes back to
// its usual mode when the task ends, however it ends (and when it is next opened, if the
// program dies).
class WriteAheadLogWhileSending {
 public:
  WriteAheadLogWhileSending() : on_(Database::conn1().setWriteAheadLog(true)) {}
  ~WriteAheadLogWhileSending() {
    if (on_) Database::conn1().setWriteAheadLog(false);
  }
  WriteAheadLogWhileSending(const WriteAheadLogWhileSending&) = delete;
  WriteAheadLogWhileSending& operator=(const WriteAheadLogWhileSending&) = delete;

  // Batch `b` of `count` numbers is about to go out. Whether the log goes into the file
  // while it is on the wire: after ten full batches' numbers (ten plain batches), or after
  // 200 batches of a few numbers (personal texts, one post each), so that the log stays a
  // few megabytes and a copy costs one disk sync per many posts, not one per ten.
  bool checkpointDue(int count) {
    if (!on_) return false;
    numbers_ += count;
    if (++batches_ < 200 && numbers_ < 10 * qint64(SendsmsThread::kBatchSize)) return false;
    batches_ = 0;
    numbers_ = 0;
    return true;
  }
  static void checkpoint() { Database::conn1().checkpoint(); }

 private:
  const bool on_;
  int batches_ = 0;
  qint64 numbers_ = 0;
};

// A batch from this many numbers on has its request made while the batch before it is on
// the wire (a full batch's form takes milliseconds to encode); a smaller one is made after
// the reply, in microseconds, without a thread of its own for each post.
constexpr int kEncodeAheadFrom = 500;

}  // namespace

// ---------------------------------------------------------------------------------------
// NumberEntries

NumberEntries::NumberEntries(const QString& numbersText) : text_(numbersText) {
  // shared, not copied, when there is nothing to remove
  if (text_.contains(u' ') || text_.contains(u'\'')) text_.removeIf([](QChar c) { return c == u' ' || c == u'\''; });
  if (std::optional<QList<QStringView>> views = DelimitedViews(text_, u',')) {
    items = std::move(*views);
    return;
  }
  unquoted_ = DelimitedList(text_, u',');
  items.reserve(unquoted_.size());
  for (const QString& item : unquoted_) items << QStringView(item);
}

NumberEntries::NumberEntries(const NumberLines& lines) {
  // Every line is one entry or blank: its characters but blanks and "'" are the entry.
  text_.resize(lines.textBytes());  // UTF-16 needs no more units than UTF-8 bytes
  QChar* const out = text_.data();
  qsizetype used = 0;
  items.reserve(lines.size());
  lines.visitLines([&](const char* s, qsizetype n) {
    const qsizetype start = used;
    bool wide = false;
    for (qsizetype i = 0; i < n; ++i) {
      const uchar c = uchar(s[i]);
      if (c >= 0x80) {
        wide = true;
        break;
      }
      if (c != ' ' && c != '\'') out[used++] = QChar(c);
    }
    if (wide) {
      used = start;
      for (const QChar c : QString::fromUtf8(s, n))
        if (c != u' ' && c != u'\'') out[used++] = c;
    }
    if (used > start) items << QStringView(out + start, used - start);
  });
}

// ---------------------------------------------------------------------------------------
// SendTaskInput

SendTaskInput SendTaskInput::fromSession(const Session& session) {
  SendTaskInput in;
  in.account = TrimBlanks(session.uid);
  in.password = TrimBlanks(session.pwd);
  in.balance = session.money;
  in.price = session.dj;
  return in;
}

// ---------------------------------------------------------------------------------------
// SendsmsThread

SendsmsThread::SendsmsThread(const SendTaskInput& input, QObject* parent) : QThread(parent), in_(input) {
  in_.account = TrimBlanks(in_.account);
  in_.password = TrimBlanks(in_.password);
  // The log shows the text the gateway got: a character GBK cannot carry went as "?".
  sentText_ = MessageText::asSent(TrimBlanks(in_.messageText));
  if (in_.gatewayUrl.isEmpty())
    in_.gatewayUrl = InstallSettings::current().serviceBaseUrl + QStringLiteral("/sys_port/gateway/index.asp");
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void SendsmsThread::run() {
  execute();
}

QString SendsmsThread::scheduleText(const QDate& date, const QString& hour, const QString& minute) {
  return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + hour + u':' + minute + QStringLiteral(":00");
}

SmsBatch SendsmsThread::batch(const QList<QStringView>& entries, int b, int numberCount) {
  SmsBatch out;
  const qsizetype first = qsizetype(kBatchSize) * (b - 1);
  const qsizetype last = numberCount > kBatchSize ? qsizetype(kBatchSize) * b - 1 : qsizetype(numberCount) - 1;
  const qsizetype end = qMin(last + 1, entries.size());
  out.numbers.reserve(13 * kBatchSize);
  for (qsizetype i = first; i < end; ++i) {
    const QStringView e = entries.at(i);
    if (e.size() < 10 || e.size() > 12) continue;
    if (out.count > 0) out.numbers += u',';
    out.numbers += e;
    ++out.count;
  }
  return out;
}

QString SendsmsThread::refusalLine(const QString& reply) {
  const QString code = reply.left(3);
  if (code == QStringLiteral("-01")) return QStringLiteral("发送失败：余额不足以支付本次发送！错误码：-01！");
  if (code == QStringLiteral("-02") || code == QStringLiteral("-03"))
    return QStringLiteral("发送失败：未知用户请尝试重新登录！错误码：-02或-03！");
  if (code == QStringLiteral("-04")) return QStringLiteral("发送失败：请检查号码或内容格式存在问题！错误码：-04！");
  if (code == QStringLiteral("-07")) return QStringLiteral("发送失败：短信内容里包含违规关键字，请检查！错误码：-07");
  return QStringLiteral("发送失败：未知错误！请检查下号码和内容，错误码：") + EscapedForDisplay(reply.left(10));
}

namespace {

bool sendable(QStringView entry) {
  return entry.size() >= 10 && entry.size() <= 12;
}

qint64 sendableCount(const QList<QStringView>& items) {
  return std::count_if(items.cbegin(), items.cend(), sendable);
}

bool isDiskFull(const QString& error) {
  return error.contains(QStringLiteral("full"), Qt::CaseInsensitive) || error.contains(QStringLiteral("已满"));
}

// An entry of up to 18 digits as one number that also tells its length (so that "0138"
// and "138" stay apart); nothing for any other entry.
std::optional<quint64> digitKey(QStringView e) {
  if (e.isEmpty() || e.size() > 18) return std::nullopt;
  quint64 v = 0;
  for (QChar c : e) {
    const char16_t u = c.unicode();
    if (u < u'0' || u > u'9') return std::nullopt;
    v = v * 10 + (u - u'0');
  }
  // below 10^18 < 2^60: the length goes above it
  return v | (quint64(e.size()) << 60);
}

// A set of digit keys with open addressing: a list of a million numbers is checked in
// memory the size of a few of its pages, without a node per number.
class DigitKeySet {
 public:
  explicit DigitKeySet(qsizetype expected) {
    size_t n = 16;
    while (n < size_t(expected) * 2) n <<= 1;
    slots_.assign(n, 0);
    mask_ = n - 1;
  }
  // True when `key` (never 0: the length bits are set) was not in the set.
  bool insert(quint64 key) {
    size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (slots_[i] != 0) {
      if (slots_[i] == key) return false;
      i = (i + 1) & mask_;
    }
    slots_[i] = key;
    return true;
  }

 private:
  std::vector<quint64> slots_;
  size_t mask_ = 0;
};

// Takes out the entries that repeat one before them; returns how many. Entries of digits
// only (nearly all of a list) are compared as numbers, any other as text.
int dropRepeats(QList<QStringView>* items) {
  DigitKeySet digits(items->size());
  QSet<QStringView> others;
  const qsizetype before = items->size();
  items->removeIf([&](QStringView e) {
    if (e.isEmpty()) return false;
    if (const std::optional<quint64> key = digitKey(e)) return !digits.insert(*key);
    if (others.contains(e)) return true;
    others.insert(e);
    return false;
  });
  return int(before - items->size());
}

}  // namespace

SendsmsThread::Preparation SendsmsThread::prepare(Database& db, const QString& account, const QString& numbersText) {
  Preparation p;
  NumberEntries entries(numbersText);
  const qint64 before = sendableCount(entries.items);
  const int excluded = OptOutList::removeListed(db, account, &entries.items);
  p.readable = excluded >= 0;
  p.excluded = qMax(0, excluded);
  const qint64 afterList = sendableCount(entries.items);
  p.sendableExcluded = before - afterList;
  p.repeats = dropRepeats(&entries.items);
  p.sendableRepeats = afterList - sendableCount(entries.items);
  return p;
}

SendsmsThread::Preparation SendsmsThread::prepare(Database& db, const QString& account, const NumberLines& lines) {
  if (!lines.oneEntryPerLine()) return prepare(db, account, lines.text());
  Preparation p;
  bool ok = false;
  const QStringList listed = OptOutList::sendList(db, account, &ok);
  if (!ok) {
    p.readable = false;
    return p;
  }
  // A listed number found c times: c entries out, c - 1 of them repeats no longer.
  qint64 excluded = 0;
  qint64 listedRepeats = 0;
  for (const QString& n : QSet<QString>(listed.cbegin(), listed.cend())) {
    const qint64 c = lines.occurrences(n);
    excluded += c;
    listedRepeats += qMax<qint64>(0, c - 1);
  }
  p.excluded = int(qMin<qint64>(excluded, std::numeric_limits<int>::max()));
  p.sendableExcluded = excluded;
  p.repeats = p.sendableRepeats = lines.repeats() - listedRepeats;
  return p;
}

namespace {

// The numbers a send leaves out, normalized; nothing when they cannot be read.
std::optional<QSet<QString>> optedOutSet(Database& db, const QString& account) {
  bool ok = false;
  const QStringList listed = OptOutList::sendList(db, account, &ok);
  if (!ok) return std::nullopt;
  QSet<QString> out;
  out.reserve(listed.size());
  for (const QString& n : listed) out.insert(OptOutList::normalized(n));
  return out;
}

}  // namespace

SendsmsThread::GroupPreparation SendsmsThread::prepareGroups(Database& db, const QString& account,
                                                             const std::vector<TextGroup>& groups) {
  GroupPreparation p;
  const std::optional<QSet<QString>> optedOut = optedOutSet(db, account);
  if (!optedOut) {
    p.readable = false;
    return p;
  }
  QSet<QString> seen;
  for (const TextGroup& g : groups)
    for (const QString& number : g.numbers) {
      const QString n = OptOutList::normalized(number);
      if (!sendable(n)) continue;
      if (optedOut->contains(n)) {
        ++p.excluded;
        continue;
      }
      p.messagesWithRepeats += g.segments;
      if (seen.contains(n)) {
        ++p.repeats;
        continue;
      }
      seen.insert(n);
      ++p.recipients;
      p.messages += g.segments;
    }
  return p;
}

QList<SmsBatch> SendsmsThread::cutGroups(const QSet<QString>& optedOut, int* excluded, int* repeats) const {
  QList<SmsBatch> out;
  QSet<QString> seen;
  for (const TextGroup& g : in_.groups) {
    SmsBatch b;
    const QString text = TrimBlanks(g.text);
    auto close = [&] {
      if (b.count == 0) return;
      b.text = text;
      b.segments = g.segments;
      out << b;
      b = SmsBatch();
    };
    for (const QString& number : g.numbers) {
      const QString n = OptOutList::normalized(number);
      if (!sendable(n)) continue;
      if (optedOut.contains(n)) {
        ++*excluded;
        continue;
      }
      if (in_.onceEach) {
        if (seen.contains(n)) {
          ++*repeats;
          continue;
        }
        seen.insert(n);
      }
      if (b.count > 0) b.numbers += u',';
      b.numbers += n;
      if (++b.count == kBatchSize) close();
    }
    close();
  }
  return out;
}

QString SendsmsThread::optOutUnreadableText() {
  return QStringLiteral(
      "无法读取退订名单，任务没有发送：不能确定已排除退订的号码。请稍后重试，或在“系统维护”中检查本地数据库。");
}

Database::Result SendsmsThread::insertRow(const SmsBatch& batch, const QString& tag) {
  // An accepted batch is what the task charges for: price x numbers x messages (a batch of
  // personal texts counts its own messages).
  const int segments = batch.segments > 0 ? batch.segments : in_.segments;
  const std::optional<Amount> price = Amount::parse(in_.price);
  const qint64 cost = tag == QStringLiteral("成功") && price ? (*price * (qint64(batch.count) * segments)).micros() : 0;
  Database& db = Database::conn1();
  const QString msg = logText(batch.text.isEmpty() ? sentText_ : MessageText::asSent(batch.text));
  const Database::Result r = db.exec(
      QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, taskid, segments, cost, sendtime) VALUES (?, ?, "
                     "?, ?, ?, ?, ?, ?, ?)"),
      {in_.account, batch.numbers, batch.count, msg, tag, logTask_, segments, cost,
       scheduleTime_.isEmpty() ? QVariant() : QVariant(scheduleTime_)});
  // In team mode a copy of the row waits in the outbox for the team database, in the same
  // commit when the caller holds one. A copy that cannot be queued costs the task nothing.
  if (const std::optional<QString> desk = TeamLink::deskFor(db, in_.account); r.ok && desk) {
    TeamStore::SmsRow copy;
    copy.desk = *desk;
    copy.mobno = batch.numbers;
    copy.num = batch.count;
    copy.msg = msg;
    copy.tag = tag;
    copy.intime = Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    copy.segments = segments;
    copy.cost = Amount::fromMicros(cost).toString();
    QString error;
    if (TeamOutbox::add(db, in_.account, copy, &error))
      TeamLink::poke(db, in_.account);
    else
      Q_EMIT line(QStringLiteral("  团队记录副本保存失败：") + error);
  }
  return r;
}

bool SendsmsThread::writeRow(const SmsBatch& batch, const QString& tag) {
  // A statement outside a transaction commits at once: the row is on disk before the
  // next batch starts, so a task that dies later keeps it.
  const Database::Result r = insertRow(batch, tag);
  if (!r.ok) {
    Q_EMIT line(QStringLiteral("  发送记录保存失败：") + r.error);
    Q_EMIT rowNotSaved(r.error);
    // A batch without its row: no further batch goes out.
    if (writeError_.isEmpty()) writeError_ = r.error.isEmpty() ? QStringLiteral("发送记录写入失败") : r.error;
  }
  return r.ok;
}

QList<SmsBatch> SendsmsThread::cutBatches(const QList<QStringView>& entries, qint64 n) const {
  QList<SmsBatch> out;
  const qint64 count = (n + kBatchSize - 1) / kBatchSize;
  out.reserve(count);
  for (int b = 1; b <= count; ++b) out << batch(entries, b, int(n));
  return out;
}

qint64 SendsmsThread::journal(const QList<SmsBatch>& batches, const QString& time) {
  JournalTask task;
  task.account = in_.account;
  task.text = in_.groups.empty() ? in_.messageText : QStringLiteral("个性短信");
  task.sendTime = time;
  task.segments = in_.segments;
  task.logTask = logTask_;
  for (int b = 1; b <= batches.size(); ++b) {
    JournalBatch batch;
    batch.number = b;
    batch.numbers = batches.at(b - 1).numbers;
    batch.count = batches.at(b - 1).count;
    batch.text = batches.at(b - 1).text;
    batch.segments = batches.at(b - 1).segments;
    task.batches << batch;
  }
  QString error;
  const std::optional<qint64> id = SendJournal(Database::conn1()).begin(task, in_.replacesTask, &error);
  // Sending goes on without it: the task only cannot be offered again after a crash.
  if (!id) Q_EMIT line(QStringLiteral("  任务记录保存失败：") + error);
  return id.value_or(0);
}

QByteArray SendsmsThread::requestBody(const SmsBatch& batch, const QString& time) const {
  return GatewayFormBody(in_.account, in_.password, batch.numbers, textOf(batch), time);
}

void SendsmsThread::markResent() {
  if (resentMarked_ || in_.resendOf.empty()) return;
  // Tried once: a second try could only fail the same way.
  resentMarked_ = true;
  if (!SentLog::markResent(Database::conn1(), in_.account, in_.resendOf, logTask_,
                           Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                           QStringLiteral("发送中")))
    Q_EMIT line(QStringLiteral("  重发标记保存失败：发送记录中的原失败记录仍显示为未重发，请勿再次重发这些记录。"));
}

bool SendsmsThread::markBatch(int b, JournalBatch::State state) {
  if (task_ <= 0) return true;
  QString error;
  if (SendJournal(Database::conn1()).mark(task_, b, state, &error)) return true;
  // The journal no longer tells the truth after this step: no further batch goes out, so
  // that what it holds as waiting was really not sent.
  noteWriteFailure(QStringLiteral("任务记录"), error);
  return false;
}

void SendsmsThread::noteWriteFailure(const QString& what, const QString& error) {
  Q_EMIT line(QStringLiteral("  %1保存失败：%2").arg(what, error));
  if (writeError_.isEmpty()) writeError_ = error.isEmpty() ? QStringLiteral("写入失败") : error;
}

int SendsmsThread::settleBatch(int b, JournalBatch::State state, const SmsBatch& numbers, const QString& tag,
                               int next) {
  if (task_ > 0) {
    // One commit: the batch's state, its log row and the next batch in flight. The
    // journal lets go of the numbers of a batch the service took (the log row has them
    // now), so the end of a long task has little left to delete.
    Database& db = Database::conn1();
    SendJournal log(db);
    const bool together = db.transaction([&] {
      return log.mark(task_, b, state) &&
             (state != JournalBatch::State::Accepted || log.dropAcceptedNumbers(task_, b)) &&
             insertRow(numbers, tag).ok && (next <= 0 || log.mark(task_, next, JournalBatch::State::InFlight));
    });
    if (together) return next;
  }
  // Step by step, so that each step that fails says so on its own.
  markBatch(b, state);
  writeRow(numbers, tag);
  return 0;
}

SendsmsThread::Outcome SendsmsThread::execute() {
  Q_EMIT begun();
  Q_EMIT line(QStringLiteral("正在初始化.."));

  const bool grouped = !in_.groups.empty();
  const bool byLines = !grouped && in_.numbersText.isEmpty() && !in_.numberLines.isEmpty();
  if (!grouped && ((in_.numbersText.isEmpty() && !byLines) || in_.messageText.isEmpty())) {
    Q_EMIT line(QStringLiteral("发送失败：手机号码和短内容不能为空!"));
    Q_EMIT ended(Outcome::EmptyInput);
    return Outcome::EmptyInput;
  }

  const QString time = in_.scheduled ? scheduleText(in_.scheduleDate, in_.scheduleHour, in_.scheduleMinute) : QString();
  scheduleTime_ = time;

  // Numbers on the account's opt-out list never reach the gateway.
  std::optional<NumberEntries> taken;
  if (byLines)
    taken.emplace(in_.numberLines);
  else
    taken.emplace(grouped ? QString() : in_.numbersText);
  NumberEntries& entries = *taken;
  int excluded = 0;
  int repeats = 0;
  QList<SmsBatch> batches;
  if (grouped) {
    const std::optional<QSet<QString>> optedOut = optedOutSet(Database::conn1(), in_.account);
    excluded = optedOut ? 0 : -1;
    if (optedOut) batches = cutGroups(*optedOut, &excluded, &repeats);
  } else {
    excluded = OptOutList::removeListed(Database::conn1(), in_.account, &entries.items);
  }
  if (excluded < 0) {
    // Better no task than one that reaches a number that asked to be left alone.
    Q_EMIT line(QStringLiteral("发送失败：") + optOutUnreadableText());
    Q_EMIT ended(Outcome::OptOutUnreadable);
    return Outcome::OptOutUnreadable;
  }
  if (excluded > 0) {
    Q_EMIT line(QStringLiteral("已排除退订号码 %1 个。").arg(excluded));
    OptOutList::noteSkipped(Database::conn1(), in_.account, QStringLiteral("sms"), excluded);
  }
  if (!grouped) repeats = in_.onceEach ? dropRepeats(&entries.items) : 0;
  if (repeats > 0) Q_EMIT line(QStringLiteral("重复号码 %1 个只发送一次。").arg(repeats));
  if (grouped && batches.isEmpty()) {
    Q_EMIT line(QStringLiteral("发送失败：没有可发送的号码!"));
    Q_EMIT ended(Outcome::EmptyInput);
    return Outcome::EmptyInput;
  }

  const qint64 n = grouped ? 0 : qMax(0, in_.numberCount - qMax(0, excluded) - repeats);
  const qint64 s = in_.segments;
  qint64 allMessages = n * s;
  if (grouped) {
    allMessages = 0;
    for (const SmsBatch& b : batches) allMessages += qint64(b.count) * b.segments;
  }
  const std::optional<Amount> balance = Amount::parse(in_.balance);
  const std::optional<Amount> price = Amount::parse(in_.price);
  if (!balance || !price) {
    Q_EMIT line(QStringLiteral("发送失败：账户余额或短信单价无效，请重新登录！"));
    Q_EMIT ended(Outcome::BadAmount);
    return Outcome::BadAmount;
  }
  if (*balance < *price * allMessages) {
    Q_EMIT line(QStringLiteral("发送失败：您的余额不足以支付本次发送任务！"));
    Q_EMIT ended(Outcome::LowBalance);
    return Outcome::LowBalance;
  }

  Q_EMIT line(QStringLiteral("正在发送...请勿退出软件..."));
  if (allMessages >= kBatchSize) Q_EMIT line(QStringLiteral("  由于本次任务号码较多，请耐心等候。请勿中途退出。"));

  if (!grouped) batches = cutBatches(entries.items, n);
  logTask_ = in_.taskId > 0 ? in_.taskId : SentLog::nextTaskId(Database::conn1());
  // The journal goes in first, in the usual mode: its pages are new ones, written once
  // at the end of the file, where the log would write them twice.
  task_ = journal(batches, time);
  WriteAheadLogWhileSending logMode;
  const int total = int(batches.size());
  qint64 sent = 0;
  QStringList failed;
  qint64 unknown = 0;
  int markedInFlight = 0;  // a batch already marked in flight together with the one before
  QByteArray body = total > 0 ? requestBody(batches.first(), time) : QByteArray();
  Q_EMIT progress(0, total, 0, 0, 0);
  int stoppedAt = 0;  // the first batch a stop kept back
  // The pause after a batch is the plain send's pause for 5000 numbers: a post of a few
  // numbers (personal texts) waits in proportion, so a task pauses as long in all as a
  // plain task to as many numbers.
  auto pauseFor = [&](const SmsBatch& done) {
    return grouped ? int(qint64(in_.pauseMs) * done.count / kBatchSize) : in_.pauseMs;
  };
  auto pauseAfter = [&](const SmsBatch& done) {
    if (const int ms = pauseFor(done); !grouped || ms > 0) Clock::instance().sleep(ms);
  };
  qint64 messages = 0;
  for (int b = 1; b <= total; ++b) {
    const SmsBatch& numbers = batches.at(b - 1);
    // A stop, or a step of the journal or the log that could not be written: no further
    // batch goes out.
    if (stopRequested_.load() || !writeError_.isEmpty()) {
      // A batch marked in flight with the one before never left: it waits again.
      if (markedInFlight == b) markBatch(b, JournalBatch::State::Waiting);
      stoppedAt = b;
      break;
    }
    if (markedInFlight != b && !markBatch(b, JournalBatch::State::InFlight)) {
      stoppedAt = b;
      break;
    }
    // A large next request, and the copy of the log into the file, are made while this
    // one is on the wire.
    const bool checkpoint = logMode.checkpointDue(numbers.count);
    const bool encodeAhead = b < total && batches.at(b).count >= kEncodeAheadFrom;
    std::future<QByteArray> ahead;
    if (checkpoint || encodeAhead)
      ahead = std::async(std::launch::async, [&, b, checkpoint, encodeAhead] {
        if (checkpoint) WriteAheadLogWhileSending::checkpoint();
        return encodeAhead ? requestBody(batches.at(b), time) : QByteArray();
      });
    const HttpFormReply reply = HttpPostForm(in_.gatewayUrl, body, "application/x-www-form-urlencoded", in_.timeouts);
    if (ahead.valid()) body = ahead.get();
    if (!encodeAhead) body = b < total ? requestBody(batches.at(b), time) : QByteArray();
    // With no pause between the batches the next one is marked in flight in the same
    // commit as this one's outcome; after a pause it is marked when it goes out.
    const int next = b < total && (pauseFor(numbers) <= 0 || !Clock::instance().waitsTakeTime()) ? b + 1 : 0;
    if (!reply.ok && reply.requestSent) {
      // The request went out but no complete answer came: the service may well have
      // stored and billed the batch, so it is neither failed nor sent again by itself.
      Q_EMIT line(
          QStringLiteral("第[ %1 ]次..[ %2 ]条。结果未知：请求已发出，未收到完整回复!").arg(b).arg(numbers.count));
      markedInFlight = settleBatch(b, JournalBatch::State::Unknown, numbers, QStringLiteral("未知"), next);
      unknown += numbers.count;
      markResent();
      Q_EMIT progress(b, total, sent, failed.size(), unknown);
      pauseAfter(numbers);
      continue;
    }
    if (!reply.ok) {
      Q_EMIT line(QStringLiteral("第[ %1 ]次..[ %2 ]条。发送失败。请检查网络!").arg(b).arg(numbers.count));
      markedInFlight = settleBatch(b, JournalBatch::State::Failed, numbers, QStringLiteral("失败"), next);
      if (numbers.count > 0) failed << numbers.numbers.split(u',');
      Q_EMIT progress(b, total, sent, failed.size(), unknown);
      pauseAfter(numbers);
      continue;
    }
    if (!accepted(reply.text)) {
      if (task_ > 0) SendJournal(Database::conn1()).finish(task_);
      if (resentMarked_)
        SentLog::setResentResult(Database::conn1(), logTask_,
                                 SentLog::resentResult(sent, failed.size(), unknown, true));
      Q_EMIT line(refusalLine(reply.text));
      Q_EMIT ended(Outcome::Refused);
      return Outcome::Refused;
    }
    markedInFlight = settleBatch(b, JournalBatch::State::Accepted, numbers, QStringLiteral("成功"), next);
    markResent();
    Q_EMIT line(
        QStringLiteral("第[ %1 ]次..[ %2 ]条。提交成功!").arg(b).arg(qint64(numbers.count) * segmentsOf(numbers)));
    sent += numbers.count;
    messages += qint64(numbers.count) * segmentsOf(numbers);
    Q_EMIT progress(b, total, sent, failed.size(), unknown);
    pauseAfter(numbers);
  }
  if (task_ > 0 && stoppedAt == 0) SendJournal(Database::conn1()).finish(task_);
  if (resentMarked_)
    SentLog::setResentResult(Database::conn1(), logTask_,
                             SentLog::resentResult(sent, failed.size(), unknown, stoppedAt > 0));

  const Amount cost = *price * messages;
  Q_EMIT charged(cost.toString());  // the form the balance is kept in
  // A scheduled task says when its messages go out.
  const QString schedule = SentLog::scheduleLabel(time, Clock::instance().today());
  Q_EMIT line(QStringLiteral("成功发送 [%1] 条%3  消费 [%2] 元。")
                  .arg(messages)
                  .arg(cost.toDisplay(), schedule.isEmpty() ? QString() : QStringLiteral("（%1）").arg(schedule)));
  if (stoppedAt > 0) {
    // What did not go out: the batches kept back and those that failed on the network.
    QStringList left = failed;
    qint64 keptBack = 0;
    for (int b = stoppedAt; b <= total; ++b) {
      const SmsBatch& rest = batches.at(b - 1);
      keptBack += rest.count;
      if (rest.count > 0) left << rest.numbers.split(u',');
    }
    const QString why = writeError_.isEmpty() ? QStringLiteral("已停止发送")
                        : isDiskFull(writeError_)
                            ? QStringLiteral("磁盘已满，发送已停止")
                            : QStringLiteral("本地数据库无法写入，发送已停止（%1）").arg(writeError_);
    Q_EMIT line(QStringLiteral("%1：已发送 %2 批，其余 %3 批（%4 个号码）没有发送%5%6。")
                    .arg(why)
                    .arg(stoppedAt - 1)
                    .arg(total - stoppedAt + 1)
                    .arg(keptBack)
                    .arg(grouped ? QString() : QStringLiteral("，已放回号码框"))
                    .arg(task_ > 0 ? QStringLiteral("，也可在下次登录时继续发送") : QString()));
    if (unknown > 0)
      Q_EMIT line(QStringLiteral("结果未知 [%1] 个号码：请求已发出但未收到完整回复，可能已经发送，未放回号码框。")
                      .arg(unknown));
    Q_EMIT numbersLeft(left, task_);
    Q_EMIT ended(Outcome::Stopped);
    return Outcome::Stopped;
  }
  if (unknown > 0)
    Q_EMIT line(QStringLiteral("结果未知 [%1] 个号码：请求已发出但未收到完整回复，可能已经发送，未放回号码框；"
                               "请在发送记录的“结果未知”中核实后再决定是否重发。")
                    .arg(unknown));
  if (!failed.isEmpty() || unknown > 0) {
    // Numbers that never reached the gateway are not sent: they stay for another try.
    if (!failed.isEmpty())
      Q_EMIT line(QStringLiteral("发送失败 [%1] 个号码，已保留在号码框中，请检查网络后重新发送。").arg(failed.size()));
    Q_EMIT numbersFailed(failed);
    Q_EMIT ended(Outcome::SomeFailed);
    return Outcome::SomeFailed;
  }
  Q_EMIT line(QStringLiteral("任务完成。"));
  Q_EMIT numbersSent();
  Q_EMIT ended(Outcome::Completed);
  return Outcome::Completed;
}
