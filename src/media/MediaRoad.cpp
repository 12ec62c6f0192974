/*
 * Carries a voice, MMS or fax task from the number box to a stored row. prepare splits the box by
 * the channel's Shape, takes out opt-out numbers and, if asked, repeats, then prices the count
 * against the balance. Task::of binds the prepared list into the channel's request and row and
 * keeps two closures: one posts the request, one stores the row. send() runs the post unless a
 * stop was requested, and settle() judges the reply and orders the charge and the row by channel.
 * Copies of a Task share one stop flag, so requestStop() on any copy reaches send() on another.
 */
#include "media/MediaRoad.h"

#include <QSet>

#include "account/Amount.h"
#include "account/Session.h"
#include "data/OptOutList.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "platform/Clock.h"

namespace MediaRoad {

namespace {

// Written as the row's tag for a task the service took, and compared again when the team copy
// decides whether it carries an amount.
const QString kAccepted = QStringLiteral("成功");
const QString kUnknown = QStringLiteral("未知");
const QString kUnknownOutcome = QStringLiteral(
    "结果未知：任务已经发出，但没有收到完整的回复，服务可能已经收到并扣费。\n"
    "记录中已记为“未知”，号码没有留在号码框中；请先在记录或余额中核实，再决定是否重新发送。");

const QString kOptOutUnreadable = QStringLiteral(
    "无法读取退订名单，任务没有发送：不能确定已排除退订的号码。请稍后重试，或在“系统维护”中检查本地数据库。");

// How a channel's number box becomes the entries of a task and, after the opt-out list,
// the list the service receives.
struct Shape {
  QStringList (*items)(const QString& numbersText);
  QString (*key)(const QString& item);  // the number compared with the opt-out list
  QString (*join)(const QStringList& items);
};

// Voice entries come from VoiceTask::voiceTo split on commas and compare whole. MMS and fax
// entries are lines compared by the text before the first comma, so "0101234,88" is checked as
// "0101234". MMS and fax lists are joined back through MediaTask::numberList, which turns the
// lines into commas.
Shape shapeOf(Channel channel) {
  if (channel == Channel::Voice)
    return {[](const QString& text) { return VoiceTask::voiceTo(text).split(u','); },
            [](const QString& item) { return item; }, [](const QStringList& items) { return items.join(u','); }};
  // MMS and fax: a line each; a fax line may carry an extension after a ",".
  return {[](const QString& text) { return text.trimmed().split(u'\n'); },
          [](const QString& item) { return item.section(u',', 0, 0); },
          [](const QStringList& items) { return MediaTask::numberList(items.join(u'\n')); }};
}

QString emptyRefusal(Channel channel, int excluded) {
  switch (channel) {
    case Channel::Voice:
      // Only the voice message adds the opt-out count; with 3 excluded it gains "已排除退订号码 3 个。" on
      // a second line.
      return VoiceTask::kNoNumbers +
             (excluded > 0 ? QStringLiteral("\n已排除退订号码 %1 个。").arg(excluded) : QString());
    case Channel::Mms:
      return QStringLiteral("接收彩信的手机号码为空。");
    case Channel::Fax:
      return QStringLiteral("接收传真号码为空。");
  }
  // Reached only by a value outside the three channels.
  return QString();
}

QString lowBalanceRefusal(Channel channel) {
  switch (channel) {
    case Channel::Voice:
      return QStringLiteral("您的余额不足以支付本次任务，请充值或减少号码。");
    case Channel::Mms:
      return QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。");
    case Channel::Fax:
      return QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。再重新发送。");
  }
  return QString();
}

// The entries whose key is not on the list, in order; -1 when the list cannot be read.
int dropListed(Database& db, const QString& account, const Shape& shape, QStringList* items) {
  QStringList keys;
  keys.reserve(items->size());
  // Keys are built in item order, so kept keys can later be matched back to their items by
  // position.
  for (const QString& item : *items) keys << shape.key(item);
  QStringList kept = keys;
  const int removed = OptOutList::removeListed(db, account, &kept);
  // Zero removed or an unreadable list (negative) leaves the items as they were.
  if (removed <= 0) return removed;
  // `kept` holds the keys of the remaining entries in their order: walk both lists.
  QStringList out;
  out.reserve(kept.size());
  // Kept is an ordered subsequence of keys, so a greedy walk finds each kept key's item. With keys
  // [a,b,a,c] and b listed, kept is [a,a,c]: positions 0, 2 and 3 are kept and 1 is skipped.
  for (qsizetype i = 0, k = 0; i < items->size() && k < kept.size(); ++i) {
    if (keys[i] != kept[k]) continue;
    out << items->at(i);
    ++k;
  }
  *items = out;
  return removed;
}

// Takes out the entries (blanks ignored; a fax line with its extension) that came before;
// returns how many.
int dropRepeats(QStringList* items) {
  QSet<QString> seen;
  const qsizetype before = items->size();
  items->removeIf([&](const QString& item) {
    // Spaces and carriage returns are stripped only for comparing, so "138 0000\r" repeats
    // "1380000". The first one stays in the list.
    QString key = item;
    key.remove(u' ');
    key.remove(u'\r');
    // Blank entries are never counted as repeats and stay in place.
    if (key.isEmpty()) return false;
    if (seen.contains(key)) return true;
    seen.insert(key);
    return false;
  });
  return int(before - items->size());
}

// A task's row as the team database keeps its copy.
TeamStore::TaskRow teamRowOf(const VoiceTask::TaskRow& r) {
  // Each overload maps its channel's own fields onto the team columns; the fax contact name goes
  // into the content column.
  TeamStore::TaskRow t;
  t.kind = TeamStore::TaskKind::Voice;
  t.numbers = r.vno;
  t.title = r.mode;
  t.content = r.vtxt;
  t.files = r.vfile;
  return t;
}
TeamStore::TaskRow teamRowOf(const MmsTask::TaskRow& r) {
  TeamStore::TaskRow t;
  t.kind = TeamStore::TaskKind::Mms;
  t.numbers = r.mobno;
  t.title = r.title;
  t.content = r.content;
  t.files = r.fileName;
  return t;
}
TeamStore::TaskRow teamRowOf(const FaxTask::TaskRow& r) {
  TeamStore::TaskRow t;
  t.kind = TeamStore::TaskKind::Fax;
  t.numbers = r.faxno;
  t.title = r.subject;
  t.content = r.linkman;
  t.files = r.faxfile;
  return t;
}

}  // namespace

QString Prepared::excludedNote() const {
  QString note = excluded > 0 ? QStringLiteral("已排除退订号码 %1 个。").arg(excluded) : QString();
  // The repeats sentence appears only when repeats were actually taken out. With 2 excluded and 1
  // repeat it reads "已排除退订号码 2 个。重复号码 1 个只发送一次。".
  if (onceEach && repeats > 0) note += QStringLiteral("重复号码 %1 个只发送一次。").arg(repeats);
  return note;
}

Prepared prepare(Database& db, Channel channel, const QString& account, const QString& numbersText, qint64 boxCount,
                 const QString& price, const QString& balance, bool onceEach) {
  Prepared p;
  p.channel = channel;
  p.account = account;
  const Shape shape = shapeOf(channel);
  p.items = shape.items(numbersText);
  const int removed = dropListed(db, account, shape, &p.items);
  // An unreadable list stops before any count or cost is worked out, so nothing can be priced or
  // sent.
  if (removed < 0) {
    p.stop = Prepared::Stop::OptOutUnreadable;
    p.refusal = kOptOutUnreadable;
    return p;
  }
  p.excluded = removed;
  QStringList distinct = p.items;
  // Repeats are counted on a copy, so the count is known to the caller even when onceEach is false
  // and every repeat stays.
  p.repeats = dropRepeats(&distinct);
  p.onceEach = onceEach;
  if (onceEach) p.items = distinct;
  const int leftOut = onceEach ? p.repeats : 0;
  // The count starts from the box's own count, not from the entries. With a box of 10, 2 excluded
  // and 1 repeat it is 7 with onceEach and 8 without.
  p.count = boxCount - removed - leftOut;
  p.numbers = shape.join(p.items);
  // A count below zero is priced as zero, so the preview never shows a negative cost.
  p.preview = CostPreview::ofNumbers(qMax<qint64>(0, p.count), price, balance).withRepeats(leftOut);
  if (p.preview.cost) p.cost = p.preview.cost->toString();
  // An empty list is reported before low balance, and the preview is already filled, so the pane
  // can still show the figures.
  if (p.count < 1) {
    p.stop = Prepared::Stop::NoNumbers;
    p.refusal = emptyRefusal(channel, removed);
    return p;
  }
  if (p.preview.overdrawn()) {
    p.stop = Prepared::Stop::LowBalance;
    p.refusal = lowBalanceRefusal(channel);
  }
  return p;
}

// A channel's task: the prepared list goes into the request's and the row's number field,
// the row counts the numbers charged.
template <typename Request, typename Row>
Task Task::of(const Prepared& prepared, Request request, Row row, QString Request::*requestNumbers,
              QString Row::*rowNumbers, MediaTask::Reply (*send)(const Request&),
              Database::Result (*insert)(Database&, const Row&)) {
  Task t;
  t.prepared_ = prepared;
  // Pointers to members let one template write the number field of each channel's request and row.
  request.*requestNumbers = prepared.numbers;
  // The request holds a raw pointer into the shared flag, which stays alive as long as any copy of
  // this Task does.
  request.stop = t.stop_.get();
  row.*rowNumbers = prepared.numbers;
  row.count = prepared.count;
  // The closures capture copies of the request and the row, so sending and storing read nothing
  // from the pane after this point.
  t.post_ = [request, send] { return send(request); };
  t.store_ = [row, insert, account = prepared.account, cost = prepared.cost](Database& db, const QString& snum,
                                                                             const QString& tag) {
    Row r = row;
    r.snum = snum;
    r.tag = tag;
    const std::optional<QString> desk = TeamLink::deskFor(db, account);
    // Without a team desk the row goes in alone, with no transaction.
    if (!desk) return insert(db, r);
    // In team mode the row and its copy for the team database go in one commit; a copy that
    // cannot be queued costs the task nothing.
    Database::Result out;
    QString error;
    const bool committed = db.transaction(
        [&] {
          out = insert(db, r);
          // Returning false rolls back, so a failed insert leaves no team copy queued.
          if (!out.ok) return false;
          TeamStore::TaskRow copy = teamRowOf(r);
          copy.desk = *desk;
          copy.snum = snum;
          copy.count = int(r.count);
          // Only an accepted task's copy carries the cost; an unknown outcome carries no amount.
          copy.amount = tag == kAccepted ? cost : QString();
          copy.tag = tag;
          copy.intime = Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
          TeamOutbox::add(db, account, copy);
          return true;
        },
        &error);
    // The insert succeeded but the commit did not, so the commit's error is reported as the
    // result.
    if (!committed && out.ok) {
      out.ok = false;
      out.error = error;
    }
    // The team link is nudged only when the row was kept.
    if (out.ok) TeamLink::poke(db, account);
    return out;
  };
  return t;
}

Task Task::voice(const Prepared& prepared, VoiceTask::Request request, VoiceTask::TaskRow row) {
  return of(prepared, std::move(request), std::move(row), &VoiceTask::Request::vto, &VoiceTask::TaskRow::vno,
            &VoiceTask::send, &VoiceTask::insertTask);
}

Task Task::mms(const Prepared& prepared, MmsTask::Request request, MmsTask::TaskRow row) {
  return of(prepared, std::move(request), std::move(row), &MmsTask::Request::mobno, &MmsTask::TaskRow::mobno,
            &MmsTask::send, &MmsTask::insertTask);
}

Task Task::fax(const Prepared& prepared, FaxTask::Request request, FaxTask::TaskRow row) {
  return of(prepared, std::move(request), std::move(row), &FaxTask::Request::faxno, &FaxTask::TaskRow::faxno,
            &FaxTask::send, &FaxTask::insertTask);
}

MediaTask::Reply Task::send() const {
  // A default Task, or one whose prepare stopped, returns an empty Reply without posting anything.
  if (!post_ || !prepared_.ok()) return {};
  // A stop seen before posting yields a stopped reply, which settle reports as not submitted and
  // not charged.
  if (stop_->load()) {
    MediaTask::Reply stopped;
    stopped.stopped = true;
    return stopped;
  }
  return post_();
}

Settled Task::settle(const MediaTask::Reply& reply, Session& session, Database& db) const {
  Settled out;
  if (reply.stopped) {
    out.notices << Notice::info(QStringLiteral("已停止：任务没有提交，没有扣费。"), QStringLiteral("提示"));
    return out;
  }
  // The request left but no whole reply came back. The row is stored with an empty snum and the
  // tag "未知", there is no charge, and the numbers are cleared so a retry cannot bill them again.
  if (!reply.called && reply.requestSent) {
    // The service may have taken and billed the task: it is logged as unknown, and its
    // numbers do not stay in the box for a retry that could bill them twice.
    out.unknown = true;
    out.clearRecords = true;
    out.stored = store_(db, QString(), kUnknown).ok;
    out.notices << Notice::info(kUnknownOutcome, QStringLiteral("提示"));
    if (!out.stored) out.notices << Notice::info(QStringLiteral("记录未能保存到本地数据库。"), QStringLiteral("提示"));
    out.clearNumbers = true;
    return out;
  }
  const QString snum = reply.text.trimmed();
  switch (prepared_.channel) {
    case Channel::Voice: {
      // The charge first; a balance that cannot be charged stops before the row.
      const QString login = VoiceTask::kTaskCaption;
      if (!reply.called) {
        out.notices << Notice::warning(VoiceTask::unknownError(QString()), login);
        break;
      }
      const VoiceTask::Verdict verdict = VoiceTask::judge(reply.text);
      if (!verdict.accepted) {
        out.notices << Notice::warning(verdict.message, verdict.caption);
        break;
      }
      out.accepted = true;
      // For voice the charge comes before the row: a failed charge stores nothing and leaves the
      // numbers in the box.
      out.charged = session.charge(prepared_.cost);
      if (!out.charged) {
        out.notices << Notice::warning(VoiceTask::unknownError(reply.text), login);
        break;
      }
      const QString note = prepared_.excludedNote();
      out.notices << Notice::info(verdict.message + (note.isEmpty() ? QString() : u'\n' + note), verdict.caption);
      out.stored = storeAccepted(db, snum);
      if (!out.stored) {
        out.notices << Notice::warning(VoiceTask::unknownError(reply.text), login);
        break;
      }
      out.clearNumbers = true;
      break;
    }
    case Channel::Mms: {
      // The charge, then the row; the grid waits for the next query.
      if (!reply.called) {
        out.notices << Notice::warning(MmsTask::kLocalError, ProgramTitle());
        break;
      }
      const MmsTask::Verdict verdict = MmsTask::judge(reply.text);
      if (!verdict.accepted) {
        if (!verdict.message.isEmpty()) out.notices << Notice::warning(verdict.message, MmsTask::kCaption);
        break;
      }
      out.accepted = true;
      // For MMS the charge result does not gate the row; the row is attempted whether or not the
      // charge succeeded.
      out.charged = session.charge(prepared_.cost);
      out.clearRecords = true;
      out.stored = storeAccepted(db, snum);
      if (!out.stored) {
        out.notices << Notice::warning(MmsTask::kLocalError, ProgramTitle());
        break;
      }
      out.notices << Notice::info(verdict.message, MmsTask::kCaption);
      out.clearNumbers = true;
      break;
    }
    case Channel::Fax: {
      // The row, then the charge.
      if (!reply.called) {
        out.notices << Notice::warning(FaxTask::kUnknownError, FaxTask::kCaption);
        break;
      }
      const FaxTask::Verdict verdict = FaxTask::judge(reply.text);
      if (!verdict.accepted) {
        if (!verdict.message.isEmpty()) out.notices << Notice::warning(verdict.message, FaxTask::kCaption);
        break;
      }
      out.accepted = true;
      out.clearRecords = true;
      out.stored = storeAccepted(db, snum);
      if (!out.stored) {
        out.notices << Notice::warning(FaxTask::kUnknownError, FaxTask::kCaption);
        break;
      }
      out.clearNumbers = true;
      // For fax the charge follows a stored row, so a row that fails to write leaves the balance
      // untouched.
      out.charged = session.charge(prepared_.cost);
      out.notices << Notice::info(verdict.message, FaxTask::kCaption);
      break;
    }
  }
  return out;
}

bool Task::storeAccepted(Database& db, const QString& snum) const {
  const Database::Result r = store_(db, snum, kAccepted);
  if (!r.ok) return false;
  // What the statistics read beside the row: its cost and the numbers the opt-out list took.
  static const char* const kTables[] = {"vlist", "mms_list", "Faxlist"};
  static const char* const kKinds[] = {"voice", "mms", "fax"};
  // The arrays are indexed by the Channel enum's order: Voice 0, Mms 1, Fax 2.
  const int c = int(prepared_.channel);
  const std::optional<Amount> cost = Amount::parse(prepared_.cost);
  // The cost is written in micros against the row just inserted; a cost that does not parse leaves
  // the column as it was.
  if (cost)
    db.exec(QStringLiteral("UPDATE %1 SET cost = ? WHERE rowid = ?").arg(QLatin1String(kTables[c])),
            {cost->micros(), r.lastInsertId});
  // Records how many numbers the opt-out list took out of this task, for the statistics.
  OptOutList::noteSkipped(db, prepared_.account, QLatin1String(kKinds[c]), prepared_.excluded);
  return true;
}

}  // namespace MediaRoad
