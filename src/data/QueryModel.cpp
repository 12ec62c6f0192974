/*
 * Presents a keyed SQL table as a Qt table model that loads a snapshot of its rows page by page.
 * setQuery() fixes the snapshot as a key range (bound_, and low_ for limited descending lists),
 * counts its rows into produced_, and loads the first page. Later pages come through fetchMore()
 * and loadPage(), each continuing after lastKey_. Check marks are stored as allChecked_ plus a set
 * of flipped_ keys, so "check all" costs nothing for rows not yet loaded. At most one row is
 * edited at a time in edit_; postRow() hands it to writer_, and the keys of new rows go into
 * posted_, which condition() and loadPage() use to keep the snapshot consistent.
 */
#include "data/QueryModel.h"

#include <QMutexLocker>

#include <algorithm>

#include "account/Amount.h"
#include "data/Database.h"

namespace {

// Keys per "IN (...)" statement.
constexpr int kKeysPerStatement = 500;

// For n = 3 this returns "?,?,?"; for n = 0 it returns an empty string.
QString placeholders(int n) {
  QString s;
  s.reserve(n * 2);
  for (int i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

}  // namespace

QueryModel::QueryModel(Database& db, const QList<ListColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), db_(db), columns_(columns) {}

void QueryModel::setCheckColumn(const QString& title) {
  beginResetModel();
  checkColumn_ = true;
  checkTitle_ = title;
  endResetModel();
}

// Example: where "kind = ?", key id, bound 900, posted {905}, withPosted gives " WHERE (kind = ?)
// AND (id <= ? OR id IN (?))" with params [kind, 900, 905]. Rows posted here can lie above the
// bound, and the id IN part lets whole-list walks include them; other rows added after setQuery
// stay out.
QString QueryModel::condition(QVariantList* params, bool withPosted) const {
  QString sql = QStringLiteral(" WHERE ");
  if (!query_.where.isEmpty()) {
    sql += QLatin1Char('(') + query_.where + QStringLiteral(") AND ");
    *params << query_.params;
  }
  if (withPosted && !posted_.empty()) {
    sql += QLatin1Char('(') + query_.key + QStringLiteral(" <= ? OR ") + query_.key + QStringLiteral(" IN (") +
           placeholders(int(posted_.size())) + QStringLiteral("))");
    *params << bound_;
    for (const qint64 key : posted_) *params << key;
  } else {
    sql += query_.key + QStringLiteral(" <= ?");
    *params << bound_;
  }
  if (hasLow_) {
    sql += QStringLiteral(" AND ") + query_.key + QStringLiteral(" >= ?");
    *params << low_;
  }
  return sql;
}

QString QueryModel::orderBy() const {
  return QStringLiteral(" ORDER BY ") + query_.key +
         (query_.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

// The key always comes first, so value(0) of a result row is the key and the remaining values line
// up with the fields.
QString QueryModel::selectList(const QStringList& fields) const {
  QStringList all{query_.key};
  all << fields;
  return all.join(QStringLiteral(", "));
}

// Only resets what is listed; hasQuery_ false makes the walks return at once.
void QueryModel::clear() {
  beginResetModel();
  query_ = ListQuery();
  hasQuery_ = false;
  rows_.clear();
  total_ = consumed_ = produced_ = 0;
  atEnd_ = true;
  allChecked_ = false;
  flipped_.clear();
  edit_ = Edit();
  posted_.clear();
  endResetModel();
  Q_EMIT totalChanged(0);
  emitChecked();
}

bool QueryModel::setQuery(const ListQuery& query) {
  beginResetModel();
  query_ = query;
  hasQuery_ = query.isValid();
  rows_.clear();
  total_ = consumed_ = produced_ = 0;
  bound_ = low_ = lastKey_ = 0;
  hasLow_ = false;
  atEnd_ = true;
  allChecked_ = false;
  flipped_.clear();
  edit_ = Edit();
  posted_.clear();
  error_.clear();
  bool ok = hasQuery_;
  if (!hasQuery_) error_ = QStringLiteral("no list statement");
  if (ok) {
    // The count, the snapshot's bound and the first page belong together.
    QMutexLocker lock(&db_.mutex());
    Database::Result top = db_.exec(QStringLiteral("SELECT max(%1) FROM %2").arg(query_.key, query_.table));
    ok = top.ok && top.rows.size() == 1;
    if (!ok) {
      error_ = top.error;
    } else if (top.rows[0][0].isNull()) {
      bound_ = 0;  // an empty table: an empty list
    } else {
      bound_ = top.rows[0][0].toLongLong();
      QVariantList params;
      const QString where = condition(&params);
      QString sql = QStringLiteral("SELECT count(*) FROM ") + query_.table + where;
      // Counting at most limit + 1 rows stops the scan early and still shows whether the list
      // overflows its limit, e.g. limit 100 counts up to 101.
      if (query_.limit > 0) {
        // A limited list only needs to know whether it reaches its limit.
        sql =
            QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") + query_.table + where + QStringLiteral(" LIMIT ?)");
        params << query_.limit + 1;
      }
      if (countsByComplement()) {
        ok = countByComplement(&produced_);
      } else {
        Database::Result count = db_.exec(sql, params);
        ok = count.ok && count.rows.size() == 1;
        if (ok)
          produced_ = count.rows[0][0].toLongLong();
        else
          error_ = count.error;
      }
      if (ok) {
        // Ascending example: limit 100 over keys 1..500 reads the key at offset 99, which is 100;
        // bound_ becomes 100 and produced_ becomes 100. A descending list instead keeps its top
        // bound and gets low_ as its lower end.
        if (query_.limit > 0 && produced_ > query_.limit) {
          // A limited list ends at its limit-th row: fix that row's key as
          // the far end of the range.
          params.clear();
          const QString edgeSql = QStringLiteral("SELECT ") + query_.key + QStringLiteral(" FROM ") + query_.table +
                                  condition(&params) + orderBy() + QStringLiteral(" LIMIT 1 OFFSET ?");
          params << query_.limit - 1;
          Database::Result edge = db_.exec(edgeSql, params);
          ok = edge.ok && edge.rows.size() == 1;
          if (!ok) {
            error_ = edge.ok ? QStringLiteral("list changed while it was counted") : edge.error;
          } else if (query_.descending) {
            low_ = edge.rows[0][0].toLongLong();
            hasLow_ = true;
          } else {
            bound_ = edge.rows[0][0].toLongLong();
          }
          produced_ = query_.limit;
        }
        total_ = produced_;
        atEnd_ = produced_ == 0;
        if (ok && !atEnd_) ok = loadPage(pageSize_, false);
      }
    }
  }
  // On any failure the model shows an empty list, and error_ holds the reason.
  if (!ok) {
    rows_.clear();
    total_ = consumed_ = produced_ = 0;
    atEnd_ = true;
  }
  endResetModel();
  Q_EMIT totalChanged(total_);
  emitChecked();
  return ok;
}

// Only a filter of exactly "partition = ?" with one parameter and no limit can be counted by
// subtraction.
bool QueryModel::countsByComplement() const {
  return !query_.partition.isEmpty() && query_.limit == 0 && query_.params.size() == 1 &&
         query_.where == query_.partition + QStringLiteral(" = ?");
}

bool QueryModel::countByComplement(qint64* count) {
  // The bound is the table's largest key (no limit), so "key <= bound" holds for every
  // row. A table's own count reads its pages without looking into rows; every row not
  // in the list has another value (on one side or the other of it) or none.
  const Database::Result all = db_.exec(QStringLiteral("SELECT count(*) FROM ") + query_.table);
  // Example: 1000 rows, 300 below the value, 600 above, 0 null gives 100. ?1 binds the single
  // parameter in all three subqueries.
  const Database::Result others = db_.exec(
      QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE %2 < ?1) + (SELECT count(*) FROM %1 WHERE %2 > ?1) + "
                     "(SELECT count(*) FROM %1 WHERE %2 IS NULL)")
          .arg(query_.table, query_.partition),
      query_.params);
  if (!all.ok || !others.ok || all.rows.size() != 1 || others.rows.size() != 1) {
    error_ = all.ok ? others.error : all.error;
    return false;
  }
  *count = all.rows[0][0].toLongLong() - others.rows[0][0].toLongLong();
  return true;
}

bool QueryModel::loadPage(int count, bool announce) {
  if (atEnd_) return true;
  // n is the smaller of the page size and the rows the snapshot still holds, so the load never
  // reads past produced_.
  const qint64 left = produced_ - consumed_;
  const int n = int(std::min<qint64>(count, left));
  if (n <= 0) {
    atEnd_ = true;
    return true;
  }
  QStringList fields;
  for (const ListColumn& c : columns_) fields << c.field;
  QVariantList params;
  QString sql =
      QStringLiteral("SELECT ") + selectList(fields) + QStringLiteral(" FROM ") + query_.table + condition(&params);
  // The rows are read by key order rather than by OFFSET, so deleting rows that were already read
  // cannot shift the rows still to come.
  if (consumed_ > 0) {
    // Continue after the last row the statement produced.
    sql += QStringLiteral(" AND ") + query_.key + (query_.descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
    params << lastKey_;
  }
  if (!posted_.empty()) {
    // A new row posted meanwhile is listed already (a reused key could fall in the range).
    sql += QStringLiteral(" AND ") + query_.key + QStringLiteral(" NOT IN (") + placeholders(int(posted_.size())) +
           QLatin1Char(')');
    for (const qint64 key : posted_) params << key;
  }
  sql += orderBy() + QStringLiteral(" LIMIT ?");
  params << n;
  std::vector<Row> page;
  page.reserve(size_t(n));
  Database::Result r = db_.forEachRow(sql, params, [&](const QVariantList& row) {
    Row out;
    out.key = row.value(0).toLongLong();
    out.values = row.mid(1);
    page.push_back(std::move(out));
    return true;
  });
  if (!r.ok) {
    error_ = r.error;
    atEnd_ = true;
    return false;
  }
  if (!page.empty()) lastKey_ = page.back().key;
  consumed_ += qint64(page.size());
  // Fewer rows than asked: rows were deleted meanwhile; the list ends here.
  if (int(page.size()) < n || consumed_ >= produced_) atEnd_ = true;
  if (int(page.size()) < n) {
    total_ -= (produced_ - consumed_);
    produced_ = consumed_;
  }
  const int first = int(rows_.size());
  if (!page.empty()) {
    // setQuery passes announce false because it already runs inside a model reset.
    if (announce) beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
    for (Row& row : page) rows_.push_back(std::move(row));
    if (announce) endInsertRows();
  }
  return true;
}

qint64 QueryModel::keyAt(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].key : -1;
}

// This is a linear scan over the loaded rows only; a key that is not loaded gives -1.
int QueryModel::rowOfKey(qint64 key) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key == key) return int(i);
  return -1;
}

QVariant QueryModel::value(int row, const QString& field) const {
  // The edited row reads from the edit buffer, which includes the new row at index rows_.size().
  const bool edited = row >= 0 && row == editedRow();
  if (!edited && (row < 0 || row >= int(rows_.size()))) return QVariant();
  for (int c = 0; c < columns_.size(); ++c)
    if (columns_[c].field == field) return edited ? edit_.values.value(c) : rows_[size_t(row)].values.value(c);
  return QVariant();
}

// --- Check boxes ----------------------------------------------------------------

bool QueryModel::isChecked(int row) const {
  if (row < 0 || row >= int(rows_.size())) return false;
  // flipped_ holds the exceptions to allChecked_: with everything checked, a key in flipped_ means
  // unchecked, and without it, a key in flipped_ means checked.
  return allChecked_ != flipped_.contains(rows_[size_t(row)].key);
}

void QueryModel::setChecked(int row, bool checked) {
  if (row < 0 || row >= int(rows_.size()) || isChecked(row) == checked) return;
  const qint64 key = rows_[size_t(row)].key;
  // The early return in the line above guarantees a real change, so toggling membership always
  // gives the wanted state.
  if (flipped_.contains(key))
    flipped_.remove(key);
  else
    flipped_.insert(key);
  if (checkColumn_) {
    const QModelIndex i = index(row, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
  }
  emitChecked();
}

void QueryModel::setAllChecked(bool checked) {
  allChecked_ = checked;
  flipped_.clear();
  if (checkColumn_ && !rows_.empty())
    Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0), {Qt::CheckStateRole});
  emitChecked();
}

qint64 QueryModel::checkedCount() const {
  // Flipped keys come only from loaded rows; example: total 1000 with all checked and 3 unchecked
  // gives 997.
  return allChecked_ ? total_ - flipped_.size() : flipped_.size();
}

void QueryModel::emitChecked() {
  Q_EMIT checkedCountChanged(checkedCount());
}

bool QueryModel::checkedKeys(std::vector<qint64>* keys, QString* error) const {
  keys->clear();
  return forEachChecked(
      {},
      [keys](const QVariantList& row) {
        keys->push_back(row.value(0).toLongLong());
        return true;
      },
      error);
}

bool QueryModel::forEachChecked(const QStringList& fields, const std::function<bool(const QVariantList& row)>& each,
                                QString* error) const {
  if (!hasQuery_ || checkedCount() == 0) return true;
  // Unloaded rows count as checked here, so this walks the whole snapshot, posted rows included,
  // and skips the unchecked keys.
  if (allChecked_) {
    // Every row of the list but the unchecked ones: walk the list.
    return forEachRow(
        QStringList{query_.key} + fields,
        [&](const QVariantList& row) { return flipped_.contains(row.value(0).toLongLong()) ? true : each(row); },
        error);
  }
  // Otherwise the flipped keys are exactly the checked ones. They are sorted into list order and
  // fetched in batches of kKeysPerStatement, e.g. 1200 keys go as 500, 500 and 200; a false from
  // `each` stops the remaining batches too.
  std::vector<qint64> keys(flipped_.begin(), flipped_.end());
  if (query_.descending)
    std::sort(keys.begin(), keys.end(), std::greater<qint64>());
  else
    std::sort(keys.begin(), keys.end());
  bool go = true;
  for (size_t at = 0; at < keys.size() && go; at += kKeysPerStatement) {
    const size_t n = std::min(keys.size() - at, size_t(kKeysPerStatement));
    QVariantList params;
    for (size_t i = 0; i < n; ++i) params << keys[at + i];
    const QString sql = QStringLiteral("SELECT ") + selectList(fields) + QStringLiteral(" FROM ") + query_.table +
                        QStringLiteral(" WHERE ") + query_.key + QStringLiteral(" IN (") + placeholders(int(n)) +
                        QLatin1Char(')') + orderBy();
    Database::Result r = db_.forEachRow(sql, params, [&](const QVariantList& row) { return go = each(row); });
    if (!r.ok) {
      if (error) *error = r.error;
      return false;
    }
  }
  return true;
}

// Removes the checked rows from the model only; no statement is run.
void QueryModel::dropChecked() {
  if (checkedCount() == 0) return;
  beginResetModel();
  if (edit_.active && !edit_.isNew) {
    const int row = rowOfKey(edit_.key);
    if (row >= 0 && isChecked(row)) edit_ = Edit();  // its row goes
  }
  std::vector<Row> kept;
  // Unloaded rows are all checked in this case, so the list ends with the loaded unchecked rows
  // and no more pages are fetched.
  if (allChecked_) {
    // What stays is exactly the unchecked rows, all loaded.
    for (Row& row : rows_)
      if (flipped_.contains(row.key)) kept.push_back(std::move(row));
    total_ = qint64(kept.size());
    produced_ = consumed_;
    atEnd_ = true;
  } else {
    // Without "all checked", every checked key belongs to a loaded row, so the loaded rows removed
    // here are the whole drop.
    for (Row& row : rows_)
      if (!flipped_.contains(row.key)) kept.push_back(std::move(row));
    total_ -= qint64(rows_.size() - kept.size());
  }
  rows_ = std::move(kept);
  allChecked_ = false;
  flipped_.clear();
  endResetModel();
  Q_EMIT totalChanged(total_);
  emitChecked();
}

bool QueryModel::forEachRow(const QStringList& fields, const std::function<bool(const QVariantList& row)>& each,
                            QString* error) const {
  // The walk re-reads the snapshot range plus posted rows in list order; the fields are selected
  // as given, without the key added in front.
  if (!hasQuery_ || total_ == 0) return true;
  QVariantList params;
  const QString sql = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                      query_.table + condition(&params, true) + orderBy();
  Database::Result r = db_.forEachRow(sql, params, each);
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

bool QueryModel::forEachRowText(const QStringList& fields,
                                const std::function<bool(std::span<const QByteArrayView> row)>& each,
                                QString* error) const {
  if (!hasQuery_ || total_ == 0) return true;
  QVariantList params;
  const QString sql = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                      query_.table + condition(&params, true) + orderBy();
  // Same statement as forEachRow, but each row is handed over as raw text views.
  Database::Result r = db_.forEachRowText(sql, params, each);
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

// --- QAbstractItemModel ------------------------------------------------------------

int QueryModel::rowCount(const QModelIndex& parent) const {
  // A new row being edited adds one row after the loaded ones.
  return parent.isValid() ? 0 : int(rows_.size()) + (editingNewRow() ? 1 : 0);
}

int QueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size()) + (checkColumn_ ? 1 : 0);
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
  // The check column answers only CheckStateRole.
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  if (checkColumn_ && index.column() == 0) {
    if (role == Qt::CheckStateRole) return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole) return QVariant();
  const int column = index.column() - firstFieldColumn();
  const QVariant v =
      index.row() == editedRow() ? edit_.values.value(column) : rows_[size_t(index.row())].values.value(column);
  // A null value shows as empty text. Money columns are formatted only for display, so the edit
  // and tooltip roles keep the stored text.
  if (v.isNull()) return QString();
  if (role == Qt::DisplayRole && columns_.value(column).money) return Amount::display(v.toString());
  return v.toString();
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // Row headers are numbered from 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (checkColumn_ && section == 0) return checkTitle_;
  const int c = section - firstFieldColumn();
  return c >= 0 && c < columns_.size() ? columns_[c].title : QVariant();
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Field cells are editable only when a writer_ is set.
  if (checkColumn_ && index.column() == 0)
    f |= Qt::ItemIsUserCheckable;
  else if (writer_)
    f |= Qt::ItemIsEditable;
  return f;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  if (checkColumn_ && index.column() == 0) {
    if (role != Qt::CheckStateRole) return false;
    // Only Qt::Checked counts as checked; partially checked is taken as unchecked.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  // Moving to another row first posts the pending edit, and the change is refused when that post
  // fails.
  if (role != Qt::EditRole || !writer_ || !beginEdit(index.row())) return false;
  // Edits are stored as text in the edit buffer until postRow().
  edit_.values[index.column() - firstFieldColumn()] = value.toString();
  Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

// --- Editing -------------------------------------------------------------------------

int QueryModel::editedRow() const {
  if (!edit_.active) return -1;
  // A new row sits just after the loaded rows; an existing row is found by its key, or -1 once it
  // is gone.
  return edit_.isNew ? int(rows_.size()) : rowOfKey(edit_.key);
}

bool QueryModel::beginEdit(int row) {
  if (row == editedRow()) return true;
  // The current edit must post before another row can be edited; a failure leaves the old edit
  // active.
  if (row >= int(rows_.size()) || !postRow()) return false;
  edit_.active = true;
  edit_.isNew = false;
  edit_.key = rows_[size_t(row)].key;
  edit_.values = rows_[size_t(row)].values;
  return true;
}

int QueryModel::appendRow() {
  if (!writer_ || !hasQuery_) return -1;
  // A second append reuses the new row already being edited.
  if (editingNewRow()) return editedRow();
  if (!postRow()) return -1;
  const int row = int(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  edit_.active = true;
  edit_.isNew = true;
  edit_.key = -1;
  edit_.values.clear();
  for (int c = 0; c < columns_.size(); ++c) edit_.values << QString();
  endInsertRows();
  return row;
}

bool QueryModel::postRow(QString* error) {
  if (!edit_.active || edit_.dropping) return true;
  const int row = editedRow();
  qint64 newKey = -1;
  QString why;
  // writer_ receives -1 as the key of a new row and returns the key it stored it under.
  if (row < 0 || !writer_(edit_.isNew ? -1 : edit_.key, edit_.values, &newKey, &why)) {
    if (row < 0) why = QStringLiteral("the edited row is no longer listed");
    if (error) *error = why;
    return false;
  }
  // The new row takes the index it already showed as a new row. Its key goes into posted_, so
  // later pages skip it and whole-list walks include it.
  if (edit_.isNew) {
    rows_.push_back(Row{newKey, edit_.values});
    posted_.push_back(newKey);
    ++total_;
  } else {
    rows_[size_t(row)].values = edit_.values;
  }
  const bool added = edit_.isNew;
  edit_ = Edit();
  Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
  if (added) Q_EMIT totalChanged(total_);
  return true;
}

void QueryModel::cancelRow() {
  if (!edit_.active) return;
  const int row = editedRow();
  if (edit_.isNew) {
    edit_.dropping = true;  // the view moving off the row while it goes posts nothing
    beginRemoveRows(QModelIndex(), row, row);
    edit_ = Edit();
    endRemoveRows();
    return;
  }
  edit_ = Edit();
  // A cancelled existing row is redrawn from its stored values.
  if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_;
}

void QueryModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_) return;
  const qint64 before = total_;
  loadPage(pageSize_, true);
  // total_ changes when the page came up short because rows were deleted.
  if (total_ != before) Q_EMIT totalChanged(total_);
}
