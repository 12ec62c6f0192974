/*
 * Builds the MMS pane's two placed widgets: a borderless group box just below the heading, and a
 * frameless panel near the pane's bottom.
 */
#include "services/MMS.h"

#include "shell/AppContext.h"

TForm14::TForm14(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm14"), QStringLiteral("彩信"), parent), ctx_(ctx) {
  GroupBox5 = new QGroupBox(this);
  GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
  GroupBox5->setFlat(true);
  GroupBox5->setStyleSheet(QStringLiteral("QGroupBox#GroupBox5 { border: none; }"));
  GroupBox5->setGeometry(170, kHeadingHeight + 8, 620, 240);
  pnl1 = new QFrame(this);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setFrameShape(QFrame::NoFrame);
  // Placed 110 pixels above the pane's height as it is at construction.
  pnl1->setGeometry(170, height() - 110, 620, 100);
}
