#pragma once
// One tree of the team store as the address book and phrase panes show it in team mode: the
// account's groups, the rows of a group or of a search (contacts or phrases), and the changes
// the panes make (groups added, renamed, moved, deleted; rows added, saved, moved, deleted).
//
// TeamTree's calls block on the server: a pane runs them on a worker and applies the
// outcome on the UI thread. They go through the TeamLink that serves the local file for the
// account, so a server that went away is found by the link too (and the link tells the
// panes when it is back). TeamRows is the grid's model of the rows.
//
// Partners: TeamStore, TeamLink; contacts/Unit4 and sms/Unit5 (the panes), sms/Unit10;
// tests/gui/tst_team_panes.cpp.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/TeamStore.h"

class Database;

class TeamTree {
 public:
  using Kind = TeamStore::GroupKind;

  // A contact (number, name, other number, note) or a phrase (its text).
  struct Row {
    qint64 id = 0;  // 0: not stored yet
    qint64 group = 0;
    QStringList fields;
    int revision = 0;
    QString changedBy;
    QDateTime changedAt;
  };
  // What a call brought back. `unreachable`: the server could not be reached (`error` says
  // why), as opposed to a statement it refused.
  struct Outcome {
    bool ok = false;
    bool unreachable = false;
    QString error;
    QList<TeamStore::Group> groups;  // list(), when the listing asks for them
    QList<Row> rows;                 // list(); addRow/saveRow: the stored row
    qint64 id = 0;                   // addGroup: the new group
    qint64 deleted = 0, kept = 0;    // deleteGroup
    // saveRow: ChangedElsewhere with the stored row in `current`, or Gone.
    TeamStore::SaveOutcome save = TeamStore::SaveOutcome::Failed;
    Row current;
    QStringList numbers;  // contactNumbers()
    qint64 added = 0;     // importContacts()
  };
  // How the rows are listed: a group's (0: all), or those a search finds.
  struct Listing {
    qint64 group = 0;
    bool search = false;
    QString text;
    bool byName = false;  // contacts: search the names, not the numbers
    // The groups are read too (for the tree). A search of a pane whose tree is filled
    // already goes without them: one statement on the server instead of two.
    bool groups = true;

    static Listing ofGroup(qint64 group) {
      Listing l;
      l.group = group;
      return l;
    }
    static Listing searching(const QString& text, bool byName = false) {
      Listing l;
      l.search = true;
      l.text = text;
      l.byName = byName;
      return l;
    }
  };
  static constexpr int kSearchLimit = 1000;

  TeamTree(Database& local, const QString& account, Kind kind);

  // Whether a team link serves the local file for the account (team mode).
  bool active() const;
  Kind kind() const { return kind_; }
  // The fields of a row: mobno, tname, othertel, memo; or msg.
  int fieldCount() const { return kind_ == Kind::Contacts ? 4 : 1; }

  // "该联系人已被 <desk> 于 <time> 修改" for a stored contact.
  static QString changedElsewhereMessage(const Row& current);

  // ---- Blocking: on a worker.
  // The groups, and the rows of `listing`.
  Outcome list(const Listing& listing) const;
  Outcome addGroup(qint64 parent, const QString& caption) const;
  Outcome renameGroup(qint64 id, const QString& caption) const;
  // Refused (with the reason) under the group itself or one of its subgroups.
  Outcome moveGroup(qint64 id, qint64 parent) const;
  Outcome deleteGroup(qint64 id) const;
  // A new row in `row.group`; the stored row in rows[0].
  Outcome addRow(const Row& row) const;
  // Contacts: saves `row` from its revision (see TeamStore::saveContact).
  Outcome saveRow(const Row& row) const;
  Outcome deleteRows(const QList<qint64>& ids) const;
  // Contacts: files them in `group`.
  Outcome moveRows(const QList<qint64>& ids, qint64 group) const;
  // Contacts: the numbers of all of the account's contacts, in `numbers`.
  Outcome contactNumbers() const;
  // Contacts: adds `contacts` to `group`, all or none (TeamStore::importContacts); the count
  // in `added`.
  Outcome importContacts(const QList<TeamStore::Contact>& contacts, qint64 group) const;

 private:
  Outcome run(const std::function<bool(TeamStore&, Outcome&, QString*)>& body) const;

  Database* local_;
  QString account_;
  Kind kind_;
};

struct ExportResult;

// Team mode's address-book export: the listed contacts written to `path` with the local
// export's columns (ExportTables::addressBook), 分组 holding each contact's team group
// (empty under the root), found in `groups`.
ExportResult ExportTeamContacts(const QString& path, const QList<TeamStore::Group>& groups,
                                const QList<TeamTree::Row>& rows);

// The rows of a team tree in a grid: one column per field, titled by the pane. Cells can be
// edited when the pane allows it; an edit changes the row here and is announced
// (rowEdited), and the pane stores it. Dragged rows carry `dragFormat` with their count.
class TeamRows : public QAbstractTableModel {
  Q_OBJECT
 public:
  TeamRows(const QStringList& titles, QObject* parent = nullptr);

  void setEditable(bool on) { editable_ = on; }
  void setDragFormat(const QString& format) { dragFormat_ = format; }

  void setRows(const QList<TeamTree::Row>& rows);
  const QList<TeamTree::Row>& rows() const { return rows_; }
  const TeamTree::Row& row(int at) const { return rows_.at(at); }
  // Replaces the row at `at` (its stored form after a save), without announcing an edit.
  void replaceRow(int at, const TeamTree::Row& row);
  // The row with `id`; -1 when none.
  int rowOf(qint64 id) const;
  // An empty new row at the end (id 0, in `group`); its place.
  int appendRow(qint64 group);
  void removeRow(int at);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

 Q_SIGNALS:
  // The user changed a field of row `at` (the model holds the new value).
  void rowEdited(int at);

 private:
  QStringList titles_;
  QList<TeamTree::Row> rows_;
  bool editable_ = false;
  QString dragFormat_;
};
