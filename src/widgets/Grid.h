#pragma once
// The records grid of the panes and windows: whole rows selected, alternating row
// colours, no wrapping, no row headings, rows 22 pixels high, the last column stretched,
// headings aligned left. The grids differ only by GridOptions; each sets its own column
// widths.
// Partners: Grid.cpp; the grids of sms/Unit5, Unit6, Unit8, contacts/Unit4,
// TaskLogWindow and RecordsPage.
#include <QAbstractItemView>
#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

struct GridOptions {
  QAbstractItemView::SelectionMode selection = QAbstractItemView::SingleSelection;
  QAbstractItemView::EditTriggers editTriggers = QAbstractItemView::NoEditTriggers;
  // Whether the heading of the current column stands out (as in a plain QTableView).
  bool highlightCurrentHeading = true;
};

// A grid named `name`, a child of `parent`, showing `model`.
QTableView* NewRecordsGrid(QWidget* parent, const QString& name, QAbstractItemModel* model,
                           const GridOptions& options = {});
