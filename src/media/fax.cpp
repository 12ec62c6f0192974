#include "media/fax.h"

#include <QTabBar>

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

Tf_fax::Tf_fax(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("Tf_fax"), QStringLiteral("传真"), parent), ctx_(ctx) {
  ppc = new QTabWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  ppc->setDocumentMode(true);
  ppc->tabBar()->hide();
  ppc->setGeometry(10, kHeadingHeight + 4, 780, 420);
  tt1 = new QWidget;
  tt1->setObjectName(QStringLiteral("tt1"));
  tt2 = new QWidget;
  tt2->setObjectName(QStringLiteral("tt2"));
  tt3 = new QWidget;
  tt3->setObjectName(QStringLiteral("tt3"));
  ppc->addTab(tt1, QStringLiteral("新建任务"));
  ppc->addTab(tt2, QStringLiteral("传真记录"));
  ppc->addTab(tt3, QStringLiteral("接收传真"));
}
