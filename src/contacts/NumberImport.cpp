#include "contacts/NumberImport.h"

#include "data/Database.h"
#include "data/RecordsExport.h"

namespace {

constexpr int kColumnChars = 255;

QString cut(const QString& value) {
  if (value.size() <= kColumnChars) return value;
  int n = kColumnChars;
  if (value.at(n - 1).isHighSurrogate()) --n;
  return value.left(n);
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
  return out;
}

ImportOutcome ImportContacts(Database& db, const QString& path, const QString& account, int tid) {
  ImportOutcome out;
  QSet<QString> seen;
  db.forEachRow(QStringLiteral("SELECT mobno FROM telbook WHERE uid = ?"), {account}, [&seen](const QVariantList& row) {
    seen.insert(row.value(0).toString());
    return true;
  });
  // One transaction for the whole sheet: a large import writes once, and what was stored
  // before a failure is committed all the same. The insert is prepared once; the account
  // and the group are bound once for every row.
  db.transaction([&] {
    Database::Repeated insert(
        db, QStringLiteral("INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) VALUES (?, ?, ?, ?, ?, ?)"));
    const QByteArray uid = account.toUtf8();
    const bool bound = insert.bindText(5, uid) && insert.bindInt(6, tid);
    out.result = ReadSheetColumn(
        path, 4,
        [&](const QStringList& cells) {
          const QString number = cells.value(0);
          if (number.isEmpty()) return SheetRowStep::Stop;
          if (!bound) return SheetRowStep::Fail;
          for (int i = 0; i < 4; ++i)
            if (!insert.bindText(i + 1, cut(cells.value(i)).toUtf8())) return SheetRowStep::Fail;
          if (!insert.run()) return SheetRowStep::Fail;
          const qsizetype known = seen.size();
          seen.insert(number);
          if (seen.size() == known) ++out.tally.duplicates;
          ++out.tally.taken;
          return SheetRowStep::Next;
        },
        [&out] { return out.tally.taken > 0; });
    return true;
  });
  return out;
}
