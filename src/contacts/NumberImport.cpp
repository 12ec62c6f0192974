#include "contacts/NumberImport.h"

#include <array>
#include <memory>
#include <vector>

#include "data/Database.h"
#include "data/RecordsExport.h"
#include "data/TeamLink.h"
#include "data/TeamTree.h"

namespace {

constexpr int kColumnChars = 255;

QString cut(const QString& value) {
  if (value.size() <= kColumnChars) return value;
  int n = kColumnChars;
  if (value.at(n - 1).isHighSurrogate()) --n;
  return value.left(n);
}

// The numbers an import has met, to count the duplicates: a number of digits only (as
// nearly all are) by its length and value, which hash and compare far cheaper than
// texts; any other by its text.
class SeenNumbers {
 public:
  // True when `number` was met before.
  bool meet(const QString& number) {
    const qint64 key = digitsKey(number);
    const auto known = key >= 0 ? digits_.size() : others_.size();
    if (key >= 0)
      digits_.insert(key);
    else
      others_.insert(number);
    return (key >= 0 ? digits_.size() : others_.size()) == known;
  }

 private:
  // 1 to 17 digits: length * 10^17 + value, one key for each such text; -1 otherwise.
  static qint64 digitsKey(QStringView number) {
    if (number.isEmpty() || number.size() > 17) return -1;
    qint64 value = 0;
    for (const QChar c : number) {
      if (c < u'0' || c > u'9') return -1;
      value = value * 10 + (c.unicode() - u'0');
    }
    return qint64(number.size()) * 100000000000000000LL + value;
  }

  QSet<qint64> digits_;
  QSet<QString> others_;
};

// The contacts of an import, stored a batch of rows per statement: run one row at a
// time, the statement's own work (the key sequence, the default time) costs more than
// the row. A batch that fails is stored again row by row, so that every row before
// the one that fails is kept, as it would be one row at a time.
class ContactWriter {
 public:
  ContactWriter(Database& db, const QString& account, int tid, ImportTally* tally)
      : db_(db), uid_(account.toUtf8()), tid_(tid), tally_(tally) {
    pending_.reserve(kRows);
  }

  // Takes one row (its four columns); false when the batch it completed could not be
  // stored.
  bool add(const QStringList& cells, bool duplicate) {
    Row row;
    for (int i = 0; i < 4; ++i) row.cells[size_t(i)] = cut(cells.value(i)).toUtf8();
    row.duplicate = duplicate;
    pending_.push_back(std::move(row));
    return int(pending_.size()) < kRows || flush();
  }

  // Stores the rows taken so far; false when one of them could not be stored (those
  // before it are).
  bool flush() {
    if (pending_.empty()) return true;
    // Full batches share one statement; the last, shorter one has its own.
    std::unique_ptr<Database::Repeated> rest;
    if (int(pending_.size()) == kRows && !full_) full_ = prepare(kRows);
    Database::Repeated* batch =
        int(pending_.size()) == kRows ? full_.get() : (rest = prepare(int(pending_.size()))).get();
    bool ok = batch->isValid();
    for (size_t r = 0; ok && r < pending_.size(); ++r)
      for (int i = 0; ok && i < 4; ++i) ok = batch->bindText(3 + int(r) * 4 + i, pending_[r].cells[size_t(i)]);
    if (ok && batch->run()) {
      for (const Row& row : pending_) count(row);
      pending_.clear();
      return true;
    }
    if (!single_) single_ = prepare(1);
    for (const Row& row : pending_) {
      bool stored = single_->isValid();
      for (int i = 0; stored && i < 4; ++i) stored = single_->bindText(3 + i, row.cells[size_t(i)]);
      if (!stored || !single_->run()) {
        pending_.clear();
        return false;
      }
      count(row);
    }
    pending_.clear();
    return true;
  }

 private:
  static constexpr int kRows = 64;  // 4 values a row and 2 shared: far below the bound on values

  struct Row {
    std::array<QByteArray, 4> cells;
    bool duplicate = false;
  };

  // "INSERT ... VALUES (?3, ?4, ?5, ?6, ?1, ?2), (?7, ...)": the account and the group
  // bound once for all rows.
  std::unique_ptr<Database::Repeated> prepare(int rows) {
    QString sql = QStringLiteral("INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) VALUES ");
    for (int r = 0; r < rows; ++r) {
      const int at = 3 + r * 4;
      sql += QStringLiteral("%1(?%2, ?%3, ?%4, ?%5, ?1, ?2)")
                 .arg(r ? QStringLiteral(", ") : QString())
                 .arg(at)
                 .arg(at + 1)
                 .arg(at + 2)
                 .arg(at + 3);
    }
    auto st = std::make_unique<Database::Repeated>(db_, sql);
    st->bindText(1, uid_);
    st->bindInt(2, tid_);
    return st;
  }

  void count(const Row& row) {
    ++tally_->taken;
    if (row.duplicate) ++tally_->duplicates;
  }

  Database& db_;
  QByteArray uid_;
  int tid_;
  ImportTally* tally_;
  std::vector<Row> pending_;
  std::unique_ptr<Database::Repeated> full_, single_;
};

// A contact's number, name, other number and note from a row the walk took.
QStringList contactFields(const QStringList& cells, const QString& number, const ContactColumns& columns) {
  const auto at = [&cells](int column) { return column >= 0 ? cells.value(column) : QString(); };
  return {number, at(columns.name), at(columns.other), at(columns.memo)};
}

}  // namespace

ImportMode ImportModeOf(const QString& actionpg) {
  if (actionpg == QLatin1String("form3")) return ImportMode::Sms;
  if (actionpg == QLatin1String("form12")) return ImportMode::Voice;
  return ImportMode::AddressBook;
}

QString ImportTally::summary() const {
  return QStringLiteral("导入 %1 条，跳过 %2 条（不是号码），其中重复 %3 条。").arg(taken).arg(skipped).arg(duplicates);
}

QString ImportOutcome::message() const {
  return result.ok ? result.message + u'\n' + tally.summary() : result.message;
}

ImportOutcome ImportNumbers(const QString& path, ImportMode mode, const QSet<QString>& existing) {
  ImportOutcome out;
  QSet<QString> seen = existing;
  out.result = ReadSheetColumn(path, 1, [&](const QStringList& cells) {
    const QString number = cells.value(0);
    const bool accepted = mode == ImportMode::Sms ? number.size() > 9 : !number.isEmpty();
    if (!accepted) {
      ++out.tally.skipped;
      return SheetRowStep::Next;
    }
    if (seen.contains(number)) ++out.tally.duplicates;
    seen.insert(number);
    out.numbers << number;
    ++out.tally.taken;
    return SheetRowStep::Next;
  });
  if (out.result.limitHit) {
    // A file past a limit brings in nothing: the message says so.
    out.numbers = QStringList();
    out.tally = ImportTally();
  }
  return out;
}

ImportOutcome ImportContacts(Database& db, const QString& path, const QString& account, int tid) {
  ImportOutcome out;
  SeenNumbers seen;
  db.forEachRow(QStringLiteral("SELECT mobno FROM telbook WHERE uid = ?"), {account}, [&seen](const QVariantList& row) {
    seen.meet(row.value(0).toString());
    return true;
  });
  // One transaction for the whole sheet: a large import writes once, and what was stored
  // before a failure is committed all the same, unless the failure is a text sheet past
  // a limit, which brings in nothing.
  db.transaction([&] {
    ContactWriter writer(db, account, tid, &out.tally);
    out.result = ReadSheetColumn(
        path, 4,
        [&](const QStringList& cells) {
          const QString number = cells.value(0);
          if (number.isEmpty()) return SheetRowStep::Stop;
          return writer.add(cells, seen.meet(number)) ? SheetRowStep::Next : SheetRowStep::Fail;
        },
        [&] { return writer.flush() && out.tally.taken > 0; });
    if (out.result.limitHit) return false;
    // The rows taken before the reading failed.
    writer.flush();
    return true;
  });
  if (out.result.limitHit) out.tally = ImportTally();
  return out;
}

QSet<QString> ContactNumbers(Database& db, const QString& account) {
  QSet<QString> out;
  db.forEachRow(QStringLiteral("SELECT mobno FROM telbook WHERE uid = ?"), {account}, [&out](const QVariantList& row) {
    out.insert(CleanNumber(row.value(0).toString()));
    return true;
  });
  return out;
}

SheetAnalysis ImportContactRows(Database& db, const ImportPlan& plan, const ContactColumns& columns,
                                const QString& account, int tid, const QSet<QString>& existing,
                                const std::function<void(qint64)>& progress, const std::atomic<bool>* cancel) {
  SheetAnalysis a;
  ImportTally tally;
  // All or nothing: the transaction is rolled back unless the whole walk ended well.
  db.transaction([&] {
    ContactWriter writer(db, account, tid, &tally);
    a = WalkSheet(
        plan, existing,
        [&](qint64, const QStringList& cells, const QString& number) {
          return writer.add(contactFields(cells, number, columns), false);
        },
        progress, cancel);
    if (a.ok && !writer.flush()) {
      a.ok = false;
      a.error = QStringLiteral("保存联系人失败");
    }
    if (a.ok && cancel && cancel->load()) {
      a.ok = false;
      a.cancelled = true;
    }
    return a.ok;
  });
  return a;
}

SheetAnalysis ImportTeamContactRows(const TeamTree& team, const ImportPlan& plan, const ContactColumns& columns,
                                    qint64 group, const QSet<QString>& existing, bool readNumbers,
                                    const std::function<void(qint64)>& progress, const std::atomic<bool>* cancel) {
  const auto failed = [](const TeamTree::Outcome& out) {
    SheetAnalysis a;
    a.error = out.unreachable ? TeamLink::unreachableText(out.error) : out.error;
    return a;
  };
  QSet<QString> seen = existing;
  if (readNumbers) {
    const TeamTree::Outcome known = team.contactNumbers();
    if (!known.ok) return failed(known);
    for (const QString& n : known.numbers) seen.insert(CleanNumber(n));
  }
  QList<TeamStore::Contact> contacts;
  SheetAnalysis a = WalkSheet(
      plan, seen,
      [&](qint64, const QStringList& cells, const QString& number) {
        const QStringList fields = contactFields(cells, number, columns);
        TeamStore::Contact& c = contacts.emplace_back();
        c.mobno = fields[0];
        c.tname = fields[1];
        c.othertel = fields[2];
        c.memo = fields[3];
        return true;
      },
      progress, cancel);
  if (a.ok && cancel && cancel->load()) {
    a.ok = false;
    a.cancelled = true;
  }
  if (!a.ok || contacts.isEmpty()) return a;
  const TeamTree::Outcome written = team.importContacts(contacts, group);
  if (!written.ok) return failed(written);
  return a;
}

SheetAnalysis CollectNumbers(const ImportPlan& plan, const QSet<QString>& existing, QStringList* numbers,
                             const std::function<void(qint64)>& progress, const std::atomic<bool>* cancel) {
  QStringList taken;
  SheetAnalysis a = WalkSheet(
      plan, existing,
      [&taken](qint64, const QStringList&, const QString& number) {
        taken << number;
        return true;
      },
      progress, cancel);
  if (a.ok) *numbers = std::move(taken);
  return a;
}

QString ImportDoneText(const SheetAnalysis& a) {
  return SheetMessages::kImportDone + u'\n' +
         QStringLiteral("已导入 %1 行；%2 行号码无效，%3 行重复（未导入）")
             .arg(GroupedCount(a.accepted), GroupedCount(a.invalid), GroupedCount(a.duplicates));
}
