/*
 * Carries out team-mode tree operations against the team store, and holds their results for a
 * grid. Each TeamTree call hands a lambda to run. run opens the account's TeamLink, runs the
 * lambda inside the link's use so the store is reached through it, and returns the Outcome the
 * lambda filled. rowOf and contactOf translate between store records and the generic Row, whose
 * fields are ordered mobno, tname, othertel, memo. ExportTeamContacts writes listed rows to a
 * sheet, and TeamRows is the table model that shows, edits and drags those rows.
 */
#include "data/TeamTree.h"

#include <QHash>
#include <QMimeData>
#include <QSet>

#include "data/RecordsExport.h"
#include "data/TeamLink.h"

namespace {

// The field order here must match the indexes contactOf reads back (0 mobno through 3 memo);
// changing one without the other swaps columns in the grid and in saves.
TeamTree::Row rowOf(const TeamStore::Contact& c) {
  return {c.id, c.group, {c.mobno, c.tname, c.othertel, c.memo}, c.revision, c.changedBy, c.changedAt};
}
// A phrase row has a single field, its text, and keeps revision 0 and no changer, so data() gives
// it no tooltip.
TeamTree::Row rowOf(const TeamStore::Phrase& p) {
  TeamTree::Row r;
  r.id = p.id;
  r.group = p.group;
  r.fields = QStringList{p.msg};
  return r;
}
// changedBy and changedAt are not carried over. The revision is, so the store can compare it with
// the stored one on save.
TeamStore::Contact contactOf(const TeamTree::Row& r) {
  TeamStore::Contact c;
  c.id = r.id;
  c.group = r.group;
  c.mobno = r.fields.value(0);
  c.tname = r.fields.value(1);
  c.othertel = r.fields.value(2);
  c.memo = r.fields.value(3);
  c.revision = r.revision;
  return c;
}

}  // namespace

TeamTree::TeamTree(Database& local, const QString& account, Kind kind)
    : local_(&local), account_(account.trimmed()), kind_(kind) {}

bool TeamTree::active() const {
  return TeamLink::serves(*local_, account_);
}

// Fills only the two fields the store's message reads, so the wording is kept in TeamStore alone.
QString TeamTree::changedElsewhereMessage(const Row& current) {
  TeamStore::Contact c;
  c.changedBy = current.changedBy;
  c.changedAt = current.changedAt;
  return TeamStore::changedElsewhereMessage(c);
}

// The body's return value becomes out.ok. A failure reason reaches out.error through why, and the
// link sets out.unreachable when the server cannot be reached. The body may already have written
// into out before it fails.
TeamTree::Outcome TeamTree::run(const std::function<bool(TeamStore&, Outcome&, QString*)>& body) const {
  Outcome out;
  const bool linked = TeamLink::with(*local_, account_, [&](TeamLink& link) {
    out.ok =
        link.use([&](TeamStore& store, QString* why) { return body(store, out, why); }, &out.error, &out.unreachable);
  });
  // with returns false when no link serves this account; the body never ran, and the outcome
  // reports that team mode is off.
  if (!linked) {
    out.ok = false;
    out.error = QStringLiteral("团队模式已关闭");
  }
  return out;
}

TeamTree::Outcome TeamTree::list(const Listing& listing) const {
  return run([this, listing](TeamStore& store, Outcome& out, QString* why) {
    bool ok = false;
    // Groups are read first, and a failure there returns before any rows are read.
    if (listing.groups) {
      out.groups = store.groups(kind_, &ok, why);
      if (!ok) return false;
    }
    // Contact searches are capped at kSearchLimit (1000) and look in names or in numbers as byName
    // says; phrase searches pass no limit. The final ok reflects only the rows call, since a group
    // failure has already returned.
    if (kind_ == Kind::Contacts) {
      const QList<TeamStore::Contact> found =
          listing.search ? store.searchContacts(
                               listing.text, kSearchLimit,
                               listing.byName ? TeamStore::SearchField::Name : TeamStore::SearchField::Number, &ok, why)
                         : store.contacts(listing.group, &ok, why);
      for (const TeamStore::Contact& c : found) out.rows << rowOf(c);
    } else {
      const QList<TeamStore::Phrase> found =
          listing.search ? store.searchPhrases(listing.text, &ok, why) : store.phrases(listing.group, &ok, why);
      for (const TeamStore::Phrase& p : found) out.rows << rowOf(p);
    }
    return ok;
  });
}

TeamTree::Outcome TeamTree::addGroup(qint64 parent, const QString& caption) const {
  return run([this, parent, caption](TeamStore& store, Outcome& out, QString* why) {
    out.id = store.addGroup(kind_, parent, caption, why);
    // Only a positive id counts as success; the new id goes back in out.id.
    return out.id > 0;
  });
}

TeamTree::Outcome TeamTree::renameGroup(qint64 id, const QString& caption) const {
  return run([this, id, caption](TeamStore& store, Outcome&, QString* why) {
    return store.renameGroup(kind_, id, caption, why);
  });
}

TeamTree::Outcome TeamTree::moveGroup(qint64 id, qint64 parent) const {
  return run(
      [this, id, parent](TeamStore& store, Outcome&, QString* why) { return store.moveGroup(kind_, id, parent, why); });
}

TeamTree::Outcome TeamTree::deleteGroup(qint64 id) const {
  return run([this, id](TeamStore& store, Outcome& out, QString* why) {
    // The store reports in deleted and kept how many items went and how many stayed.
    return store.deleteGroup(kind_, id, &out.deleted, &out.kept, why);
  });
}

TeamTree::Outcome TeamTree::addRow(const Row& row) const {
  return run([this, row](TeamStore& store, Outcome& out, QString* why) {
    // For phrases, the id from addPhrase goes into a fresh row so the pane can replace its unsaved
    // one; a negative id is failure.
    if (kind_ == Kind::Phrases) {
      TeamStore::Phrase p{0, row.group, row.fields.value(0)};
      p.id = store.addPhrase(row.group, p.msg, why);
      if (p.id < 0) return false;
      out.rows << rowOf(p);
      return true;
    }
    // addContact fills c through the pointer, so the row sent back is the store's form of the
    // contact.
    TeamStore::Contact c = contactOf(row);
    if (store.addContact(&c, why) < 0) return false;
    out.rows << rowOf(c);
    return true;
  });
}

TeamTree::Outcome TeamTree::saveRow(const Row& row) const {
  return run([row](TeamStore& store, Outcome& out, QString* why) {
    TeamStore::Contact c = contactOf(row), current;
    out.save = store.saveContact(&c, &current, why);
    // Only Failed makes ok false. ChangedElsewhere and Gone are answers, not errors: ok stays true
    // and the pane reads out.save, with the stored contact in out.current for ChangedElsewhere.
    // This call treats every row as a contact, whatever the kind.
    switch (out.save) {
      case TeamStore::SaveOutcome::Saved:
        out.rows << rowOf(c);
        return true;
      case TeamStore::SaveOutcome::ChangedElsewhere:
        out.current = rowOf(current);
        return true;
      case TeamStore::SaveOutcome::Gone:
        return true;
      case TeamStore::SaveOutcome::Failed:
        break;
    }
    return false;
  });
}

TeamTree::Outcome TeamTree::deleteRows(const QList<qint64>& ids) const {
  return run([this, ids](TeamStore& store, Outcome& out, QString* why) {
    // Contacts go in one store call that returns a count. Phrases are deleted one by one, the
    // first failure stops the loop, and deleted is set to the full count only when every id went.
    if (kind_ == Kind::Contacts) {
      out.deleted = store.deleteContacts(ids, why);
      return out.deleted >= 0;
    }
    for (const qint64 id : ids)
      if (!store.deletePhrase(id, why)) return false;
    out.deleted = ids.size();
    return true;
  });
}

// Uses moveContacts whatever the kind; a negative count is failure.
TeamTree::Outcome TeamTree::moveRows(const QList<qint64>& ids, qint64 group) const {
  return run(
      [ids, group](TeamStore& store, Outcome&, QString* why) { return store.moveContacts(ids, group, why) >= 0; });
}

TeamTree::Outcome TeamTree::contactNumbers() const {
  return run([](TeamStore& store, Outcome& out, QString* why) {
    bool ok = false;
    out.numbers = store.contactNumbers(&ok, why);
    return ok;
  });
}

TeamTree::Outcome TeamTree::importContacts(const QList<TeamStore::Contact>& contacts, qint64 group) const {
  // contacts is captured by reference, which holds because run finishes before this method
  // returns.
  return run([&contacts, group](TeamStore& store, Outcome& out, QString* why) {
    out.added = store.importContacts(contacts, group, why);
    return out.added >= 0;
  });
}

ExportResult ExportTeamContacts(const QString& path, const QList<TeamStore::Group>& groups,
                                const QList<TeamTree::Row>& rows) {
  // captions maps team group ids to names. Group 0, the root, is not among them, so its contacts
  // get an empty group cell.
  QHash<qint64, QString> captions;
  for (const TeamStore::Group& g : groups) captions.insert(g.id, g.caption);
  // Each column of the local table by its field: a contact's field, or else its group.
  const ExportTable table = ExportTables::addressBook();
  const QStringList fields{QStringLiteral("mobno"), QStringLiteral("tname"), QStringLiteral("othertel"),
                           QStringLiteral("memo")};
  QList<int> at;
  // at holds, for each export column, the index of its field in fields, or -1 when the column is
  // not a contact field; such a column is filled with the group caption. For example, a column
  // whose field is tname gets 1.
  for (const ExportColumn& c : table.columns) at << int(fields.indexOf(c.field));
  return ExportRecordsToSheet(path, table, [&](SheetRowWriter& out) {
    QStringList values;
    for (const TeamTree::Row& r : rows) {
      if (r.id <= 0) continue;  // a new row not stored yet
      values.clear();
      for (const int f : at) values << (f >= 0 ? r.fields.value(f) : captions.value(r.group));
      // A refused row stops the export, which then returns failure.
      if (!out.addRow(values)) return false;
    }
    return true;
  });
}

// ---------------------------------------------------------------------------------------
// TeamRows

TeamRows::TeamRows(const QStringList& titles, QObject* parent) : QAbstractTableModel(parent), titles_(titles) {}

void TeamRows::setRows(const QList<TeamTree::Row>& rows) {
  // The whole model is reset, so attached views reload every row.
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

void TeamRows::replaceRow(int at, const TeamTree::Row& row) {
  if (at < 0 || at >= rows_.size()) return;
  rows_[at] = row;
  // Signals the whole row as changed but does not emit rowEdited, so putting back a saved row does
  // not start another save.
  Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
}

// A linear scan that returns the first match. Unsaved rows all have id 0, so rowOf(0) finds the
// first of them.
int TeamRows::rowOf(qint64 id) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return i;
  return -1;
}

int TeamRows::appendRow(qint64 group) {
  const int at = int(rows_.size());
  beginInsertRows({}, at, at);
  TeamTree::Row row;
  row.group = group;
  // One empty string per title, so every column of the new row has a field that setData can write
  // into.
  for (int i = 0; i < titles_.size(); ++i) row.fields << QString();
  rows_ << row;
  endInsertRows();
  return at;
}

void TeamRows::removeRow(int at) {
  if (at < 0 || at >= rows_.size()) return;
  beginRemoveRows({}, at, at);
  rows_.removeAt(at);
  endRemoveRows();
}

int TeamRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TeamRows::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(titles_.size());
}

QVariant TeamRows::data(const QModelIndex& index, int role) const {
  // The row bound is checked; a column past the fields list yields an empty string from value.
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return rows_[index.row()].fields.value(index.column());
  // Only rows that record a changer get a tooltip, showing who changed the row and when, in local
  // time.
  if (role == Qt::ToolTipRole && !rows_[index.row()].changedBy.isEmpty())
    return QStringLiteral("%1 于 %2 修改")
        .arg(rows_[index.row()].changedBy,
             rows_[index.row()].changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return {};
}

QVariant TeamRows::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return titles_.value(section);
  // Vertical headers number the rows from 1.
  return section + 1;
}

Qt::ItemFlags TeamRows::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable_) f |= Qt::ItemIsEditable;
  if (!dragFormat_.isEmpty()) f |= Qt::ItemIsDragEnabled;
  return f;
}

bool TeamRows::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!editable_ || role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size()) return false;
  QString& field = rows_[index.row()].fields[index.column()];
  const QString text = value.toString();
  // Unchanged text on a stored row is accepted without a signal. On an unsaved row (id 0), even
  // unchanged text is announced, so the pane is told to store the new row.
  if (field == text && rows_[index.row()].id != 0) return true;
  field = text;
  Q_EMIT dataChanged(index, index);
  Q_EMIT rowEdited(index.row());
  return true;
}

QStringList TeamRows::mimeTypes() const {
  return dragFormat_.isEmpty() ? QStringList() : QStringList{dragFormat_};
}

QMimeData* TeamRows::mimeData(const QModelIndexList& indexes) const {
  if (dragFormat_.isEmpty() || indexes.isEmpty()) return nullptr;
  QSet<int> rows;
  // Several cells of one row count once: selecting 2 rows of 4 columns gives 8 indexes, 2 rows and
  // the payload "2".
  for (const QModelIndex& i : indexes) rows.insert(i.row());
  auto* data = new QMimeData;
  data->setData(dragFormat_, QByteArray::number(rows.size()));
  return data;
}
