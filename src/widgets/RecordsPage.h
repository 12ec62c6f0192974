#pragma once
// The records page of the task panes (voice, MMS, fax): a date range with "查询" and an
// export button, a hint line, and the read-only grid of the pane's records, one column
// per ListColumn at its width in characters. The pane connects the buttons and the grid
// and may add rows of its own under the grid through `layout`.
#include <QList>
#include <QString>

#include "data/QueryModel.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

struct RecordsPage {
  QWidget* page = nullptr;  // "tt2"
  QDateEdit* sdate = nullptr;
  QDateEdit* edate = nullptr;
  QPushButton* btquery = nullptr;
  QPushButton* btexcel = nullptr;
  QTableView* grid = nullptr;  // "DBGrid1"
  QVBoxLayout* layout = nullptr;
};

// Builds the page under `parent`; `shownColumns` columns are visible (all when -1), and
// `clickable` gives the grid the pointing-hand cursor of a row that opens something.
RecordsPage BuildRecordsPage(QWidget* parent, QueryModel* model, const QList<ListColumn>& columns,
                             const QString& exportCaption, const QString& hint, int shownColumns = -1,
                             bool clickable = true);
