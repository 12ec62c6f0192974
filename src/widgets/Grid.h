#pragma once
// The records grid of the panes and windows: whole rows selected, alternating row
// colours, no wrapping, no row headings, rows 22 pixels high, the last column stretched,
// headings aligned left. The grids differ only by GridOptions; each sets its own column
// widths.
// Partners: Grid.cpp; the grids of sms/Unit5, Unit6, Unit8, contacts/Unit4,
// TaskLogWindow and RecordsPage.
#include <QAbstractItemView>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QTableView;
class QWidget;

// The delegate of a grid with a "选择" column of check boxes (the model's checkable
// cells): a click anywhere in such a cell ticks or unticks that row alone and leaves the
// others; other cells draw and edit as usual. Grids that colour their rows derive from it.
class CheckCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

struct GridOptions {
  QAbstractItemView::SelectionMode selection = QAbstractItemView::SingleSelection;
  // The first column holds the model's check boxes ("选择"): CheckCellDelegate.
  bool checkColumn = false;
  QAbstractItemView::EditTriggers editTriggers = QAbstractItemView::NoEditTriggers;
  // Whether the heading of the current column stands out (as in a plain QTableView).
  bool highlightCurrentHeading = true;
};

// A grid named `name`, a child of `parent`, showing `model`.
QTableView* NewRecordsGrid(QWidget* parent, const QString& name, QAbstractItemModel* model,
                           const GridOptions& options = {});
