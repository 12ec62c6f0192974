#include "contacts/Unit9.h"

#include <QGroupBox>
#include <QPainter>
#include <QShowEvent>

#include "account/Session.h"
#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/NumberList.h"
#include "data/RecordsExport.h"
#include "platform/Dialogs.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

namespace {

// A small sheet with the four columns, as the file should look.
QPixmap exampleSheet() {
  const QStringList head{QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("其它"),
                         QStringLiteral("备注")};
  const QList<QStringList> rows{
      {QStringLiteral("13800000001"), QStringLiteral("张三"), QString(), QStringLiteral("客户")},
      {QStringLiteral("13900000002"), QStringLiteral("李四"), QStringLiteral("010-1234567"), QString()}};
  QPixmap sheet(236, 70);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setFont(Skin::font(11));
  const int widths[] = {80, 40, 76, 40};
  for (int r = 0; r < 3; ++r) {
    int x = 0;
    for (int c = 0; c < 4; ++c) {
      const QRect cell(x, r * 23, widths[c], 23);
      if (r == 0) p.fillRect(cell, QColor(214, 232, 247));
      p.setPen(QColor(170, 200, 225));
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      p.setPen(QColor(20, 40, 70));
      p.drawText(cell.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, r == 0 ? head[c] : rows[r - 1].value(c));
      x += widths[c];
    }
  }
  return sheet;
}

QLabel* columnLabel(QWidget* parent, const QString& text, int y, const QColor& color) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(262, y, 250, 20);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

}  // namespace

TForm9::TForm9(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm9"), QStringLiteral("导入号码"), QSize(520, 300), parent), ctx_(ctx) {
  setModal(true);
  setStyleSheet(Skin::paneStyle());
  buildExample();
  buildFileRow();
  actionpg = new QLineEdit(this);
  actionpg->setObjectName(QStringLiteral("actionpg"));
  actionpg->hide();
}

void TForm9::buildExample() {
  auto* sample = new QLabel(QStringLiteral("示例"), this);
  sample->setObjectName(QStringLiteral("Label7"));
  sample->setGeometry(14, 40, 60, 18);
  Image1 = new SkinPicture(this, QStringLiteral("Image1"));
  Image1->setPicture(exampleSheet());
  Image1->setGeometry(14, 60, 236, 70);
  Label2 =
      columnLabel(this, QStringLiteral("请按照以下顺序调表格内容(首列必须是手机或电话号码)"), 40, QColor(204, 0, 0));
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(14, 134, 500, 20);
  const QColor blue(0, 0, 255);
  const QStringList columns{QStringLiteral("第一列为:号码(不能为空)"), QStringLiteral("第二列为:姓名(可为空)"),
                            QStringLiteral("第三列为:其它联系方式(可为空)"), QStringLiteral("第四列为:备注(可为空)")};
  for (int i = 0; i < columns.size(); ++i)
    columnLabel(this, columns[i], 44 + i * 22, blue)->setObjectName(QStringLiteral("Label%1").arg(i + 3));
}

void TForm9::buildFileRow() {
  auto* group = new QGroupBox(QStringLiteral("导入号码"), this);
  group->setGeometry(10, 160, 500, 72);
  Label1 = new QLabel(QStringLiteral("请选择文件位置"), group);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(10, 28, 90, 24);
  Edit1 = new QLineEdit(group);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(100, 28, 300, 24);
  btsch = new QPushButton(QStringLiteral("浏览文件"), group);
  btsch->setObjectName(QStringLiteral("btsch"));
  btsch->setGeometry(408, 27, 82, 26);
  connect(btsch, &QPushButton::clicked, this, &TForm9::btschClick);

  LbSpeedButton1 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton2 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
  LbSpeedButton4 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton4->setObjectName(QStringLiteral("LbSpeedButton4"));
  for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton4}) {
    b->setProperty("accent", true);
    b->setGeometry(318, 250, 92, 30);
    connect(b, &QPushButton::clicked, this, &TForm9::importClick);
  }
  LbSpeedButton3 = new QPushButton(QStringLiteral("关闭"), this);
  LbSpeedButton3->setObjectName(QStringLiteral("LbSpeedButton3"));
  LbSpeedButton3->setGeometry(418, 250, 92, 30);
  connect(LbSpeedButton3, &QPushButton::clicked, this, &QDialog::reject);
}

int TForm9::openIn(const QString& mode) {
  actionpg->setText(mode);
  return exec();
}

void TForm9::showEvent(QShowEvent* event) {
  SkinDialog::showEvent(event);
  const ImportMode mode = ImportModeOf(actionpg->text());
  LbSpeedButton1->setVisible(mode == ImportMode::AddressBook);
  LbSpeedButton2->setVisible(mode == ImportMode::Sms);
  LbSpeedButton4->setVisible(mode == ImportMode::Voice);
}

void TForm9::btschClick() {
  const QString path =
      Dialogs::instance().openFileName(this, QStringLiteral("请选择相应的Excel文件"), Edit1->text(),
                                       QStringLiteral("Excel(*.xls *.xlsx);;文本(*.csv *.txt);;所有文件(*)"));
  if (!path.isEmpty()) Edit1->setText(path);
}

void TForm9::importClick() {
  const ImportMode mode = ImportModeOf(actionpg->text());
  ImportOutcome out;
  if (mode == ImportMode::AddressBook) {
    out = ImportContacts(Database::conn1(), Edit1->text(), ctx_.session.account(), ctx_.navigator.contactGroup());
    if (out.tally.taken > 0) ctx_.navigator.contactsChanged();
  } else {
    const PaneId pane = mode == ImportMode::Sms ? PaneId::Sms : PaneId::Voice;
    const QStringList existing = NumberList::lines(ctx_.navigator.numbersText(pane));
    out = ImportNumbers(Edit1->text(), mode, QSet<QString>(existing.begin(), existing.end()));
    // What was taken before a failure stays taken; a text file past a limit gives none.
    ctx_.navigator.appendNumbers(pane, out.numbers);
  }
  const bool noPath = out.result.message == SheetMessages::kNoPath;
  Dialogs::instance().message(noPath ? nullptr : this, out.message(), out.result.caption,
                              noPath ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
  if (out.result.ok) accept();
}
