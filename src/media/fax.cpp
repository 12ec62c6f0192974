#include "media/fax.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/Session.h"
#include "platform/Clock.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

namespace {

const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

NumberListWidget::Variant faxNumbers() {
  NumberListWidget::Variant v;
  v.boxName = QStringLiteral("faxno");
  v.boxCaption = QStringLiteral("接收传真号码。分机号用逗号分隔  (多个号码请 换行)");
  v.countMode = NumberListWidget::CountMode::Lines;
  v.entryRule = NumberList::EntryRule::Fax;
  v.entryMaxLength = 17;
  v.entryTakesComma = true;
  v.entryGroupCaption = QStringLiteral("号码输入(区号+号码)");
  v.fileButtonCaption = QStringLiteral("从TEXT中提取号码");
  v.fileFilter = kTextFilter;
  v.hasAddressBook = false;
  v.hasSheetImport = false;
  return v;
}

QLabel* hint(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: rgb(90, 100, 110);"));
  return l;
}

}  // namespace

Tf_fax::Tf_fax(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("Tf_fax"), QStringLiteral("传真"), parent), ctx_(ctx) {
  ppc = new QStackedWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  ppc->addWidget(buildTaskPage());
  ppc->addWidget(buildRecordsPage());
  ppc->addWidget(buildReceivePage());
  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  right->addWidget(buildTopBar());
  right->addWidget(ppc, 1);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 4, 8, 6);
  outer->setSpacing(10);
  outer->addWidget(buildTree());
  outer->addLayout(right, 1);
  showTaskPage();
  // A new price (another account) is charged from then on: the estimate follows it.
  connect(&ctx_.session, &Session::changed, this, &Tf_fax::faxnoChange);
  faxnoChange();
}

QWidget* Tf_fax::buildTopBar() {
  topBar = new QWidget(this);
  topBar->setObjectName(QStringLiteral("topBar"));
  men = new QLineEdit(topBar);
  men->setObjectName(QStringLiteral("men"));
  subjects = new QLineEdit(topBar);
  subjects->setObjectName(QStringLiteral("subjects"));
  for (QLineEdit* box : {men, subjects}) {
    box->setMaxLength(10);
    box->setFixedWidth(170);
  }
  auto* layout = new QHBoxLayout(topBar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("收件人 TO："), topBar));
  layout->addWidget(men);
  layout->addSpacing(20);
  layout->addWidget(new QLabel(QStringLiteral("标题 SUB："), topBar));
  layout->addWidget(subjects);
  layout->addStretch(1);
  return topBar;
}

QWidget* Tf_fax::buildTree() {
  auto* column = new QWidget(this);
  column->setFixedWidth(150);
  tv1 = new QTreeWidget(column);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFixedHeight(110);
  auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("传真群发")});
  for (const char16_t* page : {u"新建任务", u"传真记录", u"接收传真"})
    new QTreeWidgetItem(root, {QString::fromUtf16(page)});
  root->setExpanded(true);
  connect(tv1, &QTreeWidget::currentItemChanged, this, &Tf_fax::tv1Change);
  auto* about = hint(column, QStringLiteral("网络传真：\n· 无需传真机，文档直接发送\n· 一次发送给多个传真号码\n"
                                            "· 支持分机号\n· 发送进度随时查看\n· 发送记录可导出"));
  about->setObjectName(QStringLiteral("description"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tv1);
  layout->addWidget(about);
  layout->addStretch(1);
  return column;
}

QWidget* Tf_fax::buildTaskPage() {
  tt1 = new QWidget(this);
  tt1->setObjectName(QStringLiteral("tt1"));
  numbers = new NumberListWidget(faxNumbers(), tt1);
  numbers->setFixedWidth(262);
  numbers->caption->setWordWrap(true);
  faxno = numbers->mob;
  hm = numbers->hm;
  inmob = numbers->inmob;
  faxno->installEventFilter(this);
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this, &Tf_fax::exportNumbers);
  connect(faxno, &NumberBox::textChanged, this, &Tf_fax::faxnoChange);
  connect(numbers, &NumberListWidget::countChanged, this, &Tf_fax::faxnoChange);
  connect(numbers, &NumberListWidget::busyChanged, this,
          [this] { LbSpeedButton3->setEnabled(!submitting_ && !numbers->busy()); });

  auto* right = new QVBoxLayout;
  right->addWidget(buildFileBox());
  right->addStretch(1);
  auto* layout = new QHBoxLayout(tt1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(numbers);
  layout->addLayout(right, 1);
  return tt1;
}

// The document row, its note and the submit.
QWidget* Tf_fax::buildFileBox() {
  auto* group = new QGroupBox(QStringLiteral("传真文件"), tt1);
  group->setObjectName(QStringLiteral("GroupBox_file"));
  select_faxfile = new QLineEdit(group);
  select_faxfile->setObjectName(QStringLiteral("select_faxfile"));
  // At most 17 characters typed; a chosen path is kept whole.
  select_faxfile->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,17}")), select_faxfile));
  // Keys typed here count as typed into the number entry.
  select_faxfile->installEventFilter(this);
  btaddfile = Skin::toolButton(group, QStringLiteral("btaddfile"), QStringLiteral("添加传真文件"));
  connect(btaddfile, &QPushButton::clicked, this, &Tf_fax::btaddfileClick);
  filename = new QLineEdit(group);
  filename->setObjectName(QStringLiteral("filename"));
  filename->hide();
  Edit4 = new QLineEdit(group);
  Edit4->setObjectName(QStringLiteral("Edit4"));
  Edit4->hide();
  LbSpeedButton3 = new QPushButton(QStringLiteral("发送传真"), group);
  LbSpeedButton3->setObjectName(QStringLiteral("LbSpeedButton3"));
  LbSpeedButton3->setProperty("accent", true);
  LbSpeedButton3->setFixedSize(120, 30);
  LbSpeedButton3->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton3, &QPushButton::clicked, this, &Tf_fax::LbSpeedButton3Click);
  sendState = new QLabel(group);
  sendState->setObjectName(QStringLiteral("sendState"));
  sendState->setWordWrap(true);
  sendState->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(select_faxfile, 1);
  fileRow->addWidget(btaddfile);
  costBox = new CostBox(group);
  costBox->costLine->setWordWrap(true);
  auto* confirmLine = new QHBoxLayout;
  confirmLine->addWidget(costBox->confirmRow);
  confirmLine->addStretch(1);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(sendState, 1);
  sendRow->addWidget(LbSpeedButton3);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(10, 16, 10, 10);
  layout->setSpacing(8);
  layout->addLayout(fileRow);
  layout->addWidget(hint(group, QStringLiteral("支持的文件格式： ")));
  layout->addWidget(hint(group, QStringLiteral("  目前支持RTF文件、WORD文档、POWER POINT文档、PDF文档、图片等。")));
  layout->addSpacing(12);
  layout->addWidget(costBox->costLine);
  layout->addLayout(confirmLine);
  layout->addLayout(sendRow);
  return group;
}

QWidget* Tf_fax::buildReceivePage() {
  tt3 = new QWidget(this);
  tt3->setObjectName(QStringLiteral("tt3"));
  auto* text = new QLabel(QStringLiteral("您尚未开通传真接收功能..需要开通接电功能请与商务人员联系"), tt3);
  text->setObjectName(QStringLiteral("receiveNotice"));
  text->setFont(Skin::font(12, true));
  text->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));
  auto* layout = new QVBoxLayout(tt3);
  layout->setContentsMargins(10, 30, 10, 10);
  layout->addWidget(text);
  layout->addStretch(1);
  return tt3;
}

// ---------------------------------------------------------------------------------------
// Showing and pages

void Tf_fax::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (event->spontaneous()) return;
  if (QTreeWidgetItem* root = tv1->topLevelItem(0)) root->setExpanded(true);
  const QDate today = Clock::instance().today();
  sdate->setDate(today.addDays(-7));
  edate->setDate(today);
}

void Tf_fax::showTaskPage() {
  tv1->setCurrentItem(tv1->topLevelItem(0)->child(0));
  tv1Change();
}

void Tf_fax::tv1Change() {
  QTreeWidgetItem* node = tv1->currentItem();
  if (!node || !node->parent()) return;
  const int page = node->parent()->indexOfChild(node);
  topBar->setVisible(page == 0);
  ppc->setCurrentIndex(page);
  if (page == 1) btqueryClick();
}

bool Tf_fax::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == faxno || watched == select_faxfile) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter in the document box checks and adds the number entry, as Enter there does.
    if (watched == select_faxfile && enter) {
      numbers->inmobEnter();
      return true;
    }
    // Typing takes digits, "," , Backspace and Enter only.
    const bool control =
        key->key() == Qt::Key_Backspace || enter || text.isEmpty() || key->modifiers() & Qt::ControlModifier;
    const bool allowed = text.size() == 1 && ((text[0].isDigit() && text[0].unicode() < 128) || text[0] == u',');
    if (!control && !allowed) return true;
  }
  return SkinPane::eventFilter(watched, event);
}

// The estimate the submit charges, and the cost line showing it: the fax price for every line.
void Tf_fax::faxnoChange() {
  const Session& s = ctx_.session;
  Edit4->setText(FaxTask::estimate(s.fdj, hm->text().toLongLong()));
  costBox->setPreview(CostPreview::ofNumbers(hm->text().toLongLong(), s.fdj, s.money));
}
