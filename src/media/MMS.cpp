#include "media/MMS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

TForm14::TForm14(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm14"), QStringLiteral("彩信"), parent), ctx_(ctx) {
  // Placeholders of the pane's own layout, below the pages.
  GroupBox5 = new QGroupBox(this);
  GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
  GroupBox5->setFlat(true);
  GroupBox5->setStyleSheet(QStringLiteral("QGroupBox#GroupBox5 { border: none; }"));
  GroupBox5->setGeometry(170, kHeadingHeight + 8, 620, 240);
  pnl1 = new QFrame(this);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setFrameShape(QFrame::NoFrame);
  pnl1->setGeometry(170, height() - 110, 620, 100);

  ppc = new QTabWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  ppc->tabBar()->hide();
  ppc->setDocumentMode(true);
  tt1 = new QWidget;
  tt1->setObjectName(QStringLiteral("tt1"));
  tt2 = new QWidget;
  tt2->setObjectName(QStringLiteral("tt2"));
  ppc->addTab(tt1, QStringLiteral("新建彩信"));
  ppc->addTab(tt2, QStringLiteral("发送记录"));

  NumberListWidget::Variant v;
  v.boxCaption = QStringLiteral("彩信接收号码 (多个号码请 换行)");
  v.countMode = NumberListWidget::CountMode::Lines;
  v.hasEntry = false;
  v.fileButtonCaption = QStringLiteral("从TEXT中提取号码");
  v.hasAddressBook = false;
  v.hasSheetImport = false;
  v.hasExport = false;
  numbers = new NumberListWidget(v, tt1);
  numbers->setFixedWidth(262);
  mob = numbers->mob;
  hm = numbers->hm;
  mmstxt = new QPlainTextEdit(tt1);
  mmstxt->setObjectName(QStringLiteral("mmstxt"));
  mmstxt->setFixedWidth(320);
  auto* textColumn = new QVBoxLayout;
  textColumn->addWidget(new QLabel(QStringLiteral("彩信文字内容"), tt1));
  textColumn->addWidget(mmstxt, 1);
  auto* page = new QHBoxLayout(tt1);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(numbers);
  page->addLayout(textColumn);
  page->addStretch(1);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 4, 8, 8);
  outer->addWidget(ppc);
}

void TForm14::appendNumberList(const QString& commaList) {
  numbers->appendCommaList(commaList);
}

void TForm14::followWindowMode(bool fill) {
  if (fill)
    pnl1->move(pnl1->x(), height() - 110);
  else
    pnl1->move(pnl1->x(), GroupBox5->y() + 50);
}
