/*
 * Builds a records page: a bar with a start and an end date, a query button and an export button,
 * then a hint line and a grid over the model. The caller gets the page's widgets back in a
 * RecordsPage and connects them itself. Columns are sized in character widths, and columns from
 * shownColumns on are hidden.
 */
#include "widgets/RecordsPage.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "widgets/Grid.h"
#include "widgets/Skin.h"

RecordsPage BuildRecordsPage(QWidget* parent, QueryModel* model, const QList<ListColumn>& columns,
                             const QString& exportCaption, const QString& hint, int shownColumns, bool clickable) {
  RecordsPage p;
  p.page = new QWidget(parent);
  p.page->setObjectName(QStringLiteral("tt2"));
  p.sdate = new QDateEdit(p.page);
  p.edate = new QDateEdit(p.page);
  p.sdate->setObjectName(QStringLiteral("sdate"));
  p.edate->setObjectName(QStringLiteral("edate"));
  for (QDateEdit* d : {p.sdate, p.edate}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setFixedWidth(110);
  }
  p.btquery = Skin::toolButton(p.page, QStringLiteral("btquery"), QStringLiteral("查询"));
  p.btexcel = Skin::toolButton(p.page, QStringLiteral("btexcel"), exportCaption);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  bar->addWidget(new QLabel(QStringLiteral("从"), p.page));
  bar->addWidget(p.sdate);
  bar->addWidget(new QLabel(QStringLiteral("到"), p.page));
  bar->addWidget(p.edate);
  bar->addWidget(p.btquery);
  bar->addWidget(p.btexcel);
  bar->addStretch(1);
  auto* hintLabel = new QLabel(hint, p.page);
  hintLabel->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));

  QTableView* grid = p.grid = NewRecordsGrid(p.page, QStringLiteral("DBGrid1"), model);
  // Only the cursor changes; no click is handled here.
  if (clickable) grid->setCursor(Qt::PointingHandCursor);
  // One character unit is the width of '0'; with widthChars 10 and a 7 px unit, a column is 82 px.
  const int unit = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  for (int i = 0; i < columns.size(); ++i) {
    grid->setColumnWidth(i, columns[i].widthChars * unit + 12);
    // A negative shownColumns shows every listed column; 3 hides columns 3 and up. Model columns
    // past the list keep their default width.
    grid->setColumnHidden(i, shownColumns >= 0 && i >= shownColumns);
  }

  p.layout = new QVBoxLayout(p.page);
  p.layout->setContentsMargins(0, 0, 0, 0);
  p.layout->setSpacing(5);
  p.layout->addLayout(bar);
  p.layout->addWidget(hintLabel);
  // The grid's stretch of 1 gives it all the height left under the bar and the hint.
  p.layout->addWidget(grid, 1);
  return p;
}
