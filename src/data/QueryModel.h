#pragma once
// The read-only table model behind the program's record grids.
//
// A list is one statement over one table: a condition with bound values, an
// order by the table's integer row key, and an optional row limit. The model
// counts the list when it runs, loads one page of rows, and loads the next
// page only when the view asks for more (canFetchMore/fetchMore). Pages
// continue from the last key loaded ("key > last" or "key < last"), so a deep
// page costs what the first one costs, and a list of a million rows opens at
// once and holds only the rows the user scrolled through.
//
// The count walks the list's rows through the index of its condition; a list
// marked with its partition column is counted from the other side (see
// ListQuery::partition), so that a list of a million rows counts in a few
// milliseconds, too.
//
// A list is a snapshot: rows stored after it ran (a send task finishing in
// the background) do not slip into its later pages; running it again shows
// them.
//
// The model can carry a first column of check boxes, the grids' selection.
// "Check all" marks every row of the list, loaded or not, without loading it.
//
// Editing is off until a row writer is set. Then the field columns can be
// edited in place, one row at a time: the edits go to a buffer shown in the
// row's place, postRow() hands the row to the writer, which stores it, and
// cancelRow() drops the buffer. Editing another row posts the pending one
// first. appendRow() adds an empty new row, always shown last (pages loaded
// meanwhile go before it); it is written when it is posted (the writer gets
// key -1 and returns the new key) and leaves the list when it is cancelled.
// A posted new row stays where it was shown (pages loaded later follow it),
// counts in totalRows() and takes part in the list's statement from then on
// (forEachRow, "check all"), although its key lies beyond the snapshot;
// running the list again puts it in its place in the list's order.
#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <span>
#include <vector>

class Database;

// The statement of a list.
struct ListQuery {
  QString table;
  QString where;        // condition with '?' placeholders; empty: every row
  QVariantList params;  // the placeholders' values, in order
  QString key;          // the unique integer row key that orders the list
  bool descending = true;
  qint64 limit = 0;  // at most this many rows (the first ones in order); 0: no limit
  // Optional: an indexed column whose one value the list is, where the table holds
  // mostly that value's rows (an account's log on the account's own machine). While
  // `where` is exactly "<partition> = ?" (its one value in `params`) and there is no
  // limit, the list is counted as the table's rows less the other values' rows, which
  // costs what those are, not what the list is.
  QString partition;

  bool isValid() const { return !table.isEmpty() && !key.isEmpty(); }
};

// One shown column: caption, the field (column name or expression) and the
// display width in characters (0: the view decides).
struct ListColumn {
  QString title;
  QString field;
  int widthChars = 0;
  bool money = false;  // shown as money is shown everywhere ("1,234.50"); value() keeps the stored text
};

class QueryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kDefaultPageSize = 200;

  QueryModel(Database& db, const QList<ListColumn>& columns, QObject* parent = nullptr);

  // Adds a first column of check boxes captioned `title` (5 characters wide).
  void setCheckColumn(const QString& title);
  bool hasCheckColumn() const { return checkColumn_; }
  void setPageSize(int rows) { pageSize_ = rows > 0 ? rows : kDefaultPageSize; }
  int pageSize() const { return pageSize_; }

  // Runs `query`: counts the list and loads its first page; every check is
  // cleared. False, with the reason in error(), when a statement fails; the
  // model is empty then.
  bool setQuery(const ListQuery& query);
  // Runs the current query again.
  bool reload() { return setQuery(query_); }
  // Empties the model (no query).
  void clear();
  const ListQuery& query() const { return query_; }
  QString error() const { return error_; }

  // Rows of the whole list, loaded or not.
  qint64 totalRows() const { return total_; }
  // Rows loaded so far (the rows the view has).
  int loadedRows() const { return int(rows_.size()); }
  // The key of a loaded row; -1 outside.
  qint64 keyAt(int row) const;
  // The loaded row with `key`; -1 when none.
  int rowOfKey(qint64 key) const;
  // Value of `field` in a loaded row (the field must be one of the columns).
  QVariant value(int row, const QString& field) const;
  // The columns (without the check column).
  const QList<ListColumn>& columns() const { return columns_; }
  // Model column of the first shown field column (1 with a check column).
  int firstFieldColumn() const { return checkColumn_ ? 1 : 0; }

  // --- Check boxes -----------------------------------------------------------
  bool isChecked(int row) const;
  void setChecked(int row, bool checked);
  // Checks or clears every row of the list.
  void setAllChecked(bool checked);
  qint64 checkedCount() const;
  // The keys of the checked rows, in list order.
  bool checkedKeys(std::vector<qint64>* keys, QString* error = nullptr) const;
  // Hands the checked rows to `each`, in list order, one at a time: the key,
  // then the values of `fields`. False on a statement error.
  bool forEachChecked(const QStringList& fields, const std::function<bool(const QVariantList& row)>& each,
                      QString* error = nullptr) const;
  // Takes the checked rows out of the list (after the caller deleted them
  // from their table) and clears every check.
  void dropChecked();

  // Runs the list's statement again and hands every row to `each`, in list
  // order, one at a time, without keeping them: the values of `fields`.
  bool forEachRow(const QStringList& fields, const std::function<bool(const QVariantList& row)>& each,
                  QString* error = nullptr) const;
  // The same, the values as UTF-8 texts (Database::forEachRowText), for an export.
  bool forEachRowText(const QStringList& fields, const std::function<bool(std::span<const QByteArrayView> row)>& each,
                      QString* error = nullptr) const;

  // --- Editing -----------------------------------------------------------------
  // Stores one row: `key` -1 for a new row (then `newKey` receives its key),
  // `values` in column order. False with the reason in `error`.
  using RowWriter = std::function<bool(qint64 key, const QVariantList& values, qint64* newKey, QString* error)>;
  void setRowWriter(RowWriter writer) { writer_ = std::move(writer); }
  bool isEditable() const { return bool(writer_); }
  // Appends an empty new row (posting a pending edit first); its row, or -1
  // when the model is not editable or the pending edit could not be posted.
  int appendRow();
  // The row whose edits are pending, -1 when none.
  int editedRow() const;
  bool editingNewRow() const { return edit_.active && edit_.isNew; }
  // Writes the pending edits; true when there were none. On failure the
  // edits stay pending (the caller cancels them or lets the user fix them).
  bool postRow(QString* error = nullptr);
  // Drops the pending edits; a new row leaves the list.
  void cancelRow();

  // --- QAbstractItemModel ------------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
  void fetchMore(const QModelIndex& parent = QModelIndex()) override;

 Q_SIGNALS:
  void checkedCountChanged(qint64 count);
  void totalChanged(qint64 total);

 private:
  struct Row {
    qint64 key = 0;
    QVariantList values;
  };
  // "WHERE (...) AND key <= bound ..." with its values; `withPosted` adds the
  // new rows posted since the list ran.
  QString condition(QVariantList* params, bool withPosted = false) const;
  // Starts the edit buffer of a loaded row (posting another pending row).
  bool beginEdit(int row);
  QString orderBy() const;
  // Whether the list is counted from its partition's other side (ListQuery::partition);
  // that count, false with the reason in error_ when a statement fails.
  bool countsByComplement() const;
  bool countByComplement(qint64* count);
  QString selectList(const QStringList& fields) const;
  // Loads up to `count` rows after the last one; false on an error.
  bool loadPage(int count, bool announce);
  void emitChecked();

  Database& db_;
  QList<ListColumn> columns_;
  bool checkColumn_ = false;
  QString checkTitle_;
  int pageSize_ = kDefaultPageSize;

  ListQuery query_;
  bool hasQuery_ = false;
  // The list's key range, fixed when it ran (the snapshot): keys up to
  // bound_ and, for a limited list, from low_ (descending) on.
  qint64 bound_ = 0;
  qint64 low_ = 0;
  bool hasLow_ = false;
  qint64 lastKey_ = 0;   // key of the last row produced
  qint64 total_ = 0;     // rows of the list, loaded or not
  qint64 consumed_ = 0;  // rows the statement produced so far (loaded or dropped)
  qint64 produced_ = 0;  // rows the statement can produce (count, limit applied)
  bool atEnd_ = true;
  std::vector<Row> rows_;
  QString error_;

  // The pending edits of one row.
  struct Edit {
    bool active = false;
    bool isNew = false;
    bool dropping = false;  // a new row being taken out
    qint64 key = -1;
    QVariantList values;
  };
  RowWriter writer_;
  Edit edit_;
  std::vector<qint64> posted_;  // keys of new rows posted since the list ran

  // Check state: with allChecked_ false the checked keys, with it true the
  // unchecked ones (always loaded rows).
  bool allChecked_ = false;
  QSet<qint64> flipped_;
};
