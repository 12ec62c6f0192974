/*
 * Uploads a desk's local groups, contacts, phrases and opt-out numbers into the team store,
 * merging them with what the team already has. run checks that the store is open on the same
 * account. Then, inside one store transaction, it calls mapGroups for contact groups and for
 * phrase groups, then copyContacts and copyPhrases with those group maps, and finally adds the
 * opt-outs. Any step's failure, written into the transaction's error, stops the rest. Counts are
 * gathered in a local report that is handed out only when the transaction succeeds.
 */
#include "data/TeamUpload.h"

#include <QHash>
#include <QSet>

#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/TeamStore.h"

// Fills the eight placeholders in the order the report declares its counts.
QString TeamUploadReport::summary() const {
  return QStringLiteral(
             "上传完成：分组新增 %1；联系人新增 %2、合并 %3、跳过 %4；短语新增 %5、跳过 %6；退订号码新增 %7、跳过 %8")
      .arg(groupsAdded)
      .arg(contactsAdded)
      .arg(contactsMerged)
      .arg(contactsSkipped)
      .arg(phrasesAdded)
      .arg(phrasesSkipped)
      .arg(optOutsAdded)
      .arg(optOutsSkipped);
}

namespace {

struct LocalGroup {
  qint64 id, parent;
  QString caption;
};

// Maps each local group (table `tel` or `mb`) to a team group of the same caption under the
// mapped parent, adding those the team lacks. A group whose parent is missing (or that sits
// in a loop) goes under the root.
bool mapGroups(Database& local, TeamStore& team, TeamStore::GroupKind kind, const QString& table,
               const QString& account, QHash<qint64, qint64>* map, int* added, QString* error) {
  // Ordered by ID so groups are handled in a stable order; a child listed before its parent is
  // handled by the deferral below.
  const Database::Result rows =
      local.exec(QStringLiteral("SELECT ID, PID, Caption FROM %1 WHERE uid = ? ORDER BY ID").arg(table), {account});
  if (!rows.ok) {
    *error = QStringLiteral("读取本地分组（%1）失败：%2").arg(table, rows.error);
    return false;
  }
  QList<LocalGroup> pending;
  QSet<qint64> known;
  for (const QVariantList& r : rows.rows) {
    pending.append({r[0].toLongLong(), r[1].toLongLong(), r[2].toString()});
    known.insert(r[0].toLongLong());
  }
  bool ok = false;
  // Keyed by parent and caption, so a local group reuses the team group of the same caption under
  // the same mapped parent. Groups added here go in too, so two local groups with one caption
  // under one parent end in one team group.
  QHash<QPair<qint64, QString>, qint64> teamGroups;  // (parent, caption) -> id
  for (const TeamStore::Group& g : team.groups(kind, &ok, error)) teamGroups.insert({g.parent, g.caption}, g.id);
  if (!ok) return false;

  // Local parent 0 is the root and maps to team root 0.
  map->insert(0, 0);
  while (!pending.isEmpty()) {
    QList<LocalGroup> later;
    for (const LocalGroup& g : pending) {
      // A group waits for a later pass only while its parent is a local group not yet mapped. A
      // parent that is 0, or not among the local groups, falls through to the root through value's
      // default.
      if (known.contains(g.parent) && g.parent != 0 && !map->contains(g.parent)) {
        later << g;
        continue;
      }
      const qint64 parent = map->value(g.parent, 0);
      qint64 id = teamGroups.value({parent, g.caption}, 0);
      if (id == 0) {
        id = team.addGroup(kind, parent, g.caption, error);
        if (id < 0) return false;
        teamGroups.insert({parent, g.caption}, id);
        ++*added;
      }
      map->insert(g.id, id);
    }
    // No group was mapped in this pass. Dropping the deferred parents from known lets the next
    // pass place them all. With A (id 5, parent 6) and B (id 6, parent 5), A goes under the root,
    // and B, whose parent is then mapped, goes under A. Every pass therefore maps something, so
    // the loop ends.
    if (later.size() == pending.size()) {
      // A loop among the local groups: its members go under the root.
      for (LocalGroup& g : later) known.remove(g.parent);
    }
    pending = later;
  }
  return true;
}

bool copyContacts(Database& local, TeamStore& team, const QString& account, const QHash<qint64, qint64>& groups,
                  TeamUploadReport* report, QString* error) {
  const Database::Result rows = local.exec(
      QStringLiteral("SELECT mobno, tname, othertel, memo, tid FROM telbook WHERE uid = ? ORDER BY id"), {account});
  if (!rows.ok) {
    *error = QStringLiteral("读取本地通讯录失败：%1").arg(rows.error);
    return false;
  }
  bool ok = false;
  QHash<QString, TeamStore::Contact> byNumber;
  // Team contacts of all groups are keyed by normalized number, so a local number written in
  // another form still matches.
  for (const TeamStore::Contact& c : team.contacts(0, &ok, error)) byNumber.insert(OptOutList::normalized(c.mobno), c);
  if (!ok) return false;
  for (const QVariantList& r : rows.rows) {
    TeamStore::Contact c;
    c.mobno = OptOutList::normalized(r[0].toString());
    c.tname = r[1].toString().trimmed();
    c.othertel = r[2].toString().trimmed();
    c.memo = r[3].toString().trimmed();
    // A contact whose local group is unmapped, or who has none, is filed under the root.
    c.group = groups.value(r[4].toLongLong(), 0);
    if (c.mobno.isEmpty()) {
      ++report->contactsSkipped;
      continue;
    }
    auto found = byNumber.find(c.mobno);
    if (found == byNumber.end()) {
      if (team.addContact(&c, error) < 0) return false;
      // Recording the added contact makes a later local row with the same number merge into it
      // instead of adding a second contact.
      byNumber.insert(c.mobno, c);
      ++report->contactsAdded;
      continue;
    }
    TeamStore::Contact merged = *found;
    bool filled = false;
    // Only fields blank on the team side (after trimming) are filled, and only from non-empty
    // local values; the team's group and its filled fields stay.
    for (auto [field, value] : {std::pair{&merged.tname, c.tname}, std::pair{&merged.othertel, c.othertel},
                                std::pair{&merged.memo, c.memo}}) {
      if (field->trimmed().isEmpty() && !value.isEmpty()) {
        *field = value;
        filled = true;
      }
    }
    if (!filled) {
      ++report->contactsSkipped;
      continue;
    }
    // Anything but Saved aborts the whole upload, with a default message when the store gave none.
    // After a save, the map's copy is replaced so a further local row with the same number merges
    // on the saved form.
    if (team.saveContact(&merged, nullptr, error) != TeamStore::SaveOutcome::Saved) {
      if (error->isEmpty()) *error = QStringLiteral("号码 %1 的联系人在上传时被其他电脑修改，请重新上传").arg(c.mobno);
      return false;
    }
    *found = merged;
    ++report->contactsMerged;
  }
  return true;
}

bool copyPhrases(Database& local, TeamStore& team, const QString& account, const QHash<qint64, qint64>& groups,
                 TeamUploadReport* report, QString* error) {
  const Database::Result rows =
      local.exec(QStringLiteral("SELECT msg, tid FROM mbsms WHERE uid = ? ORDER BY id"), {account});
  if (!rows.ok) {
    *error = QStringLiteral("读取本地短语失败：%1").arg(rows.error);
    return false;
  }
  bool ok = false;
  QSet<QString> texts;
  for (const TeamStore::Phrase& p : team.phrases(0, &ok, error)) texts.insert(p.msg);
  if (!ok) return false;
  for (const QVariantList& r : rows.rows) {
    const QString msg = r[0].toString();
    // Text is compared exactly, untrimmed, against team phrases and those added in this run; blank
    // phrases are skipped.
    if (msg.trimmed().isEmpty() || texts.contains(msg)) {
      ++report->phrasesSkipped;
      continue;
    }
    if (team.addPhrase(groups.value(r[1].toLongLong(), 0), msg, error) < 0) return false;
    texts.insert(msg);
    ++report->phrasesAdded;
  }
  return true;
}

}  // namespace

namespace TeamUpload {

bool run(Database& local, TeamStore& team, const QString& account, TeamUploadReport* report, QString* error) {
  QString why;
  TeamUploadReport counts;
  const QString uid = account.trimmed();
  // Refused before any transaction when the store is closed or logged into another account.
  if (!team.isOpen() || team.account() != uid) {
    why = QStringLiteral("团队数据库未连接到账号 %1").arg(uid);
    if (error) *error = why;
    return false;
  }
  const bool ok = team.transaction(
      QStringLiteral("upload"),
      [&](QString* e) {
        QHash<qint64, qint64> contactGroups, phraseGroups;
        if (!mapGroups(local, team, TeamStore::GroupKind::Contacts, QStringLiteral("tel"), uid, &contactGroups,
                       &counts.groupsAdded, e) ||
            !mapGroups(local, team, TeamStore::GroupKind::Phrases, QStringLiteral("mb"), uid, &phraseGroups,
                       &counts.groupsAdded, e) ||
            !copyContacts(local, team, uid, contactGroups, &counts, e) ||
            !copyPhrases(local, team, uid, phraseGroups, &counts, e))
          return false;
        bool listed = false;
        const QStringList numbers = OptOutList::numbers(local, uid, &listed);
        if (!listed) {
          *e = QStringLiteral("读取本地退订名单失败");
          return false;
        }
        const int added = team.addOptOuts(numbers, e);
        if (added < 0) return false;
        counts.optOutsAdded = added;
        // Numbers the store did not add count as skipped: 10 listed and 7 added gives 3.
        counts.optOutsSkipped = int(numbers.size()) - added;
        return true;
      },
      &why);
  // The transaction's error is wrapped in a message saying the team store is unchanged; report is
  // left untouched on failure.
  if (!ok) {
    if (error) *error = QStringLiteral("上传到团队数据库失败，团队数据库没有任何改变：%1").arg(why);
    return false;
  }
  if (report) *report = counts;
  return true;
}

}  // namespace TeamUpload
