/*
 * Creates the shared records grid from a model and GridOptions, and supplies the delegate that
 * toggles a checkable cell. NewRecordsGrid only sets view and header properties; the options
 * decide editing, selection and whether CheckCellDelegate is installed. The delegate flips the
 * check state on a left release, a double click, or Space/Select.
 */
#include "widgets/Grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

QTableView* NewRecordsGrid(QWidget* parent, const QString& name, QAbstractItemModel* model,
                           const GridOptions& options) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(name);
  grid->setModel(model);
  grid->setEditTriggers(options.editTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(options.selection);
  // The delegate covers every column, but it acts only on cells the model marks checkable and
  // enabled; other cells keep QStyledItemDelegate behaviour.
  if (options.checkColumn) grid->setItemDelegate(new CheckCellDelegate(grid));
  grid->setAlternatingRowColors(true);
  grid->setWordWrap(false);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(22);
  grid->horizontalHeader()->setStretchLastSection(true);
  // Switched off only when asked; otherwise Qt's default heading highlight stays.
  if (!options.highlightCurrentHeading) grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return grid;
}

bool CheckCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  // Non-checkable or disabled cells go to the base delegate's ordinary handling.
  if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      // The second click of a double click comes as the double click (the view passes
      // its release on to no one): it ticks again, as any second click does.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      // Reads the state and writes the opposite: Checked becomes Unchecked, while Unchecked and
      // PartiallyChecked both become Checked. The result of the model's setData is what the view
      // treats as handled.
      const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Only Space and Select toggle; other keys return false and are left to the view, for
      // example for moving between cells.
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // Presses and all other events return false, so the view still handles them, for example
    // selecting the row on press.
    default:
      return false;
  }
}
