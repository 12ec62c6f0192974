#include "media/MMS.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "media/MediaTask.h"
#include "media/VoiceTask.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "settings/FileFolders.h"
#include "settings/InstallSettings.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

namespace {

const QString kPictureFilter =
    QStringLiteral("GIF (*.gif);;jpg (*.jpg);;JPEG (*.jpeg);;PNG (*.png);;BMP (*.bmp);;所有文件 (*.*)");
const QString kNumberFileFilter = QStringLiteral("txt (*.txt);;text (*.text);;所有文件 (*.*)");

NumberListWidget::Variant mmsNumbers() {
  NumberListWidget::Variant v;
  v.boxCaption = QStringLiteral("彩信接收号码 (多个号码请 换行)");
  v.countMode = NumberListWidget::CountMode::Lines;
  v.hasEntry = false;
  v.fileButtonCaption = QStringLiteral("从TEXT中提取号码");
  v.fileFilter = kNumberFileFilter;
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

TForm14::TForm14(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm14"), QStringLiteral("彩信"), parent), ctx_(ctx) {
  // Placeholders of the pane's own layout, below the pages; they follow the window mode.
  GroupBox5 = new QGroupBox(this);
  GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
  GroupBox5->setFlat(true);
  GroupBox5->setStyleSheet(QStringLiteral("QGroupBox#GroupBox5 { border: none; }"));
  GroupBox5->setGeometry(170, kHeadingHeight + 8, 0, 0);
  pnl1 = new QFrame(this);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setFrameShape(QFrame::NoFrame);
  pnl1->setGeometry(170, height() - 110, 0, 0);

  ppc = new QStackedWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  ppc->addWidget(buildTaskPage());
  ppc->addWidget(buildRecordsPage());
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, kHeadingHeight + 4, 8, 6);
  outer->setSpacing(10);
  outer->addWidget(buildTree());
  outer->addWidget(ppc, 1);
  showTaskPage();
  connect(&ctx_.session, &Session::changed, this, &TForm14::showCost);
  connect(numbers, &NumberListWidget::countChanged, this, &TForm14::showCost);
  showCost();
}

QWidget* TForm14::buildTree() {
  auto* column = new QWidget(this);
  column->setFixedWidth(150);
  tv1 = new QTreeWidget(column);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFixedHeight(90);
  auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("彩信群发")});
  new QTreeWidgetItem(root, {QStringLiteral("新建彩信")});
  new QTreeWidgetItem(root, {QStringLiteral("发送记录")});
  tv1->expandAll();
  connect(tv1, &QTreeWidget::currentItemChanged, this, &TForm14::tv1Change);
  auto* about = hint(column, QStringLiteral("彩信：一条信息里同时发送标题、文字和一张图片，"
                                            "手机收到后可直接查看。\n\n"
                                            "图文彩信：文字最多 500 个字符，另加一张图片。\n"
                                            "文字彩信：文字最多 1000 个字符。"));
  about->setObjectName(QStringLiteral("description"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tv1);
  layout->addWidget(about);
  layout->addStretch(1);
  return column;
}

QWidget* TForm14::buildTaskPage() {
  tt1 = new QWidget(this);
  tt1->setObjectName(QStringLiteral("tt1"));
  numbers = new NumberListWidget(mmsNumbers(), tt1);
  numbers->setFixedWidth(262);
  numbers->caption->setWordWrap(true);
  mob = numbers->mob;
  hm = numbers->hm;
  mob->installEventFilter(this);
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this, &TForm14::exportNumbers);
  connect(numbers, &NumberListWidget::busyChanged, this,
          [this] { LbSpeedButton3->setEnabled(!submitting_ && !numbers->busy()); });

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  right->addWidget(buildTitleBox());
  right->addWidget(buildPictureBox());
  right->addWidget(buildTextBox(), 1);
  auto* layout = new QHBoxLayout(tt1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(numbers);
  layout->addLayout(right, 1);
  return tt1;
}

// The title and the two kinds.
QWidget* TForm14::buildTitleBox() {
  auto* box = new QWidget(tt1);
  mmstitle = new QLineEdit(MmsTask::kTitlePlaceholder, box);
  mmstitle->setObjectName(QStringLiteral("mmstitle"));
  mmstitle->setMaxLength(50);
  mmstitle->installEventFilter(this);
  RadioButton1 = new QRadioButton(QStringLiteral("图文彩信"), box);
  RadioButton2 = new QRadioButton(QStringLiteral("文字彩信"), box);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  auto* kinds = new QButtonGroup(box);
  kinds->addButton(RadioButton1);
  kinds->addButton(RadioButton2);
  RadioButton1->setChecked(true);
  connect(RadioButton1, &QRadioButton::clicked, this, &TForm14::kindClick);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm14::kindClick);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new QLabel(QStringLiteral("彩信标题："), box));
  titleRow->addWidget(mmstitle, 1);
  auto* kindRow = new QHBoxLayout;
  kindRow->setSpacing(16);
  kindRow->addWidget(RadioButton1);
  kindRow->addWidget(RadioButton2);
  kindRow->addStretch(1);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(titleRow);
  layout->addLayout(kindRow);
  return box;
}

QWidget* TForm14::buildPictureBox() {
  GroupBox3 = new QGroupBox(QStringLiteral("彩铃文件"), tt1);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  edtmmfile = new QLineEdit(GroupBox3);
  edtmmfile->setObjectName(QStringLiteral("edtmmfile"));
  btaddfile = Skin::toolButton(GroupBox3, QStringLiteral("btaddfile"), QStringLiteral("添加彩铃文件"));
  btmorefile = Skin::toolButton(GroupBox3, QStringLiteral("btmorefile"), QStringLiteral("更多彩铃文件.."));
  connect(btaddfile, &QPushButton::clicked, this, &TForm14::btaddfileClick);
  connect(btmorefile, &QPushButton::clicked, this, &TForm14::btmorefileClick);
  auto* row = new QHBoxLayout;
  row->addWidget(edtmmfile, 1);
  row->addWidget(btaddfile);
  row->addWidget(btmorefile);
  auto* layout = new QVBoxLayout(GroupBox3);
  layout->setContentsMargins(8, 14, 8, 6);
  layout->addLayout(row);
  layout->addWidget(hint(GroupBox3, QStringLiteral("支持的文件太小：50K")));
  layout->addWidget(hint(GroupBox3, QStringLiteral("图片格式： GIF、JPEG、BMP、PNG等图片等。")));
  return GroupBox3;
}

// The text with its limit and count, the phrases and the submit.
QWidget* TForm14::buildTextBox() {
  auto* box = new QWidget(tt1);
  mmstxt = new QPlainTextEdit(box);
  mmstxt->setObjectName(QStringLiteral("mmstxt"));
  connect(mmstxt, &QPlainTextEdit::textChanged, this, &TForm14::mmstxtChange);
  max_txt = new QLabel(QStringLiteral("500"), box);
  max_txt->setObjectName(QStringLiteral("max_txt"));
  zf = new QLineEdit(QStringLiteral("0"), box);
  zf->setObjectName(QStringLiteral("zf"));
  zf->setReadOnly(true);
  zf->setFocusPolicy(Qt::ClickFocus);
  zf->setAlignment(Qt::AlignCenter);
  zf->setFixedWidth(56);
  btphrase = Skin::toolButton(box, QStringLiteral("btphrase"), QStringLiteral("插入短语"));
  connect(btphrase, &QPushButton::clicked, this, [this] { ctx_.navigator.showPane(PaneId::Phrases); });
  LbSpeedButton3 = new QPushButton(QStringLiteral("发送彩信"), box);
  LbSpeedButton3->setObjectName(QStringLiteral("LbSpeedButton3"));
  LbSpeedButton3->setProperty("accent", true);
  LbSpeedButton3->setFixedSize(120, 30);
  LbSpeedButton3->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton3, &QPushButton::clicked, this, &TForm14::LbSpeedButton3Click);
  sendState = new QLabel(box);
  sendState->setObjectName(QStringLiteral("sendState"));
  sendState->setWordWrap(true);
  sendState->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));

  auto* limitRow = new QHBoxLayout;
  limitRow->setSpacing(0);
  limitRow->addWidget(new QLabel(QStringLiteral("彩信内容：最大支持"), box));
  limitRow->addWidget(max_txt);
  limitRow->addWidget(new QLabel(QStringLiteral("个字符。"), box));
  limitRow->addStretch(1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("字符数："), box));
  countRow->addWidget(zf);
  countRow->addStretch(1);
  countRow->addWidget(btphrase);
  costBox = new CostBox(box);
  costBox->costLine->setWordWrap(true);
  auto* confirmLine = new QHBoxLayout;
  confirmLine->addWidget(costBox->confirmRow);
  confirmLine->addStretch(1);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(sendState, 1);
  sendRow->addWidget(LbSpeedButton3);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  layout->addLayout(limitRow);
  layout->addWidget(mmstxt, 1);
  layout->addLayout(countRow);
  layout->addWidget(costBox->costLine);
  layout->addLayout(confirmLine);
  layout->addLayout(sendRow);
  return box;
}

// ---------------------------------------------------------------------------------------
// Showing and pages

void TForm14::appendNumberList(const QString& commaList) {
  numbers->appendCommaList(commaList);
}

void TForm14::followWindowMode(bool fill) {
  if (fill)
    pnl1->move(pnl1->x(), height() - 110);
  else
    pnl1->move(pnl1->x(), GroupBox5->y() + 50);
}

void TForm14::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (event->spontaneous()) return;
  const QDate today = Clock::instance().today();
  sdate->setDate(today.addDays(-7));
  edate->setDate(today);
  tv1->expandAll();
}

void TForm14::showTaskPage() {
  tv1->setCurrentItem(tv1->topLevelItem(0)->child(0));
  ppc->setCurrentWidget(tt1);
}

void TForm14::tv1Change() {
  QTreeWidgetItem* node = tv1->currentItem();
  if (!node || !node->parent()) return;
  if (node->parent()->indexOfChild(node) == 0) {
    ppc->setCurrentWidget(tt1);
  } else {
    ppc->setCurrentWidget(tt2);
    btqueryClick();
  }
}

bool TForm14::eventFilter(QObject* watched, QEvent* event) {
  // Typing into the numbers takes digits, Backspace and Enter only.
  if (watched == mob && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool control = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                         key->key() == Qt::Key_Enter || text.isEmpty() || key->modifiers() & Qt::ControlModifier;
    if (!control && !(text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128)) return true;
  }
  // Every click into the title empties it.
  if (watched == mmstitle && event->type() == QEvent::MouseButtonPress) mmstitle->clear();
  return SkinPane::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// New-task page

MmsTask::Kind TForm14::kind() const {
  return RadioButton2->isChecked() ? MmsTask::Kind::TextOnly : MmsTask::Kind::PictureText;
}

void TForm14::kindClick() {
  max_txt->setText(QString::number(MmsTask::textLimit(kind())));
  GroupBox3->setEnabled(kind() == MmsTask::Kind::PictureText);
}

void TForm14::btaddfileClick() {
  const QString dir = QDir(InstallDir::path()).filePath(QStringLiteral("彩信示例文件"));
  const QString path = Dialogs::instance().openFileName(this, QStringLiteral("打开"), dir, kPictureFilter);
  if (!path.isEmpty()) edtmmfile->setText(path);
}

void TForm14::btmorefileClick() {
  Launcher::instance().openUrl(InstallSettings::current().mmsSampleSiteUrl + QStringLiteral("/mms/"));
}

void TForm14::mmstxtChange() {
  const QString current = mmstxt->toPlainText();
  const QString normalised = VoiceTask::normaliseText(current);
  if (normalised != current) {
    const int caret = mmstxt->textCursor().position();
    int removed = 0;
    for (int i = 0; i < caret && i < current.size(); ++i)
      if (current[i] == u'\n' || current[i] == u'\r') ++removed;
    QTextCursor all(mmstxt->document());
    all.select(QTextCursor::Document);
    all.insertText(normalised);  // runs this handler once more, which counts
    QTextCursor caretAt = mmstxt->textCursor();
    caretAt.setPosition(qBound(0, caret - removed, int(normalised.size())));
    mmstxt->setTextCursor(caretAt);
    return;
  }
  zf->setText(QString::number(current.size()));
}

// A task is charged the MMS price for every receiving number, as the submit charges it.
void TForm14::showCost() {
  costBox->setPreview(CostPreview::ofNumbers(numbers->count(), ctx_.session.cdj, ctx_.session.money));
}

void TForm14::exportNumbers() {
  const QString text = mob->toPlainText();
  if (text.isEmpty()) return;
  const QString path =
      FileFolders::saveFile(this, FileKind::NumberSheet, QStringLiteral("导出号码"), QStringLiteral("手机号码"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportResult r = ExportNumberTextToSheet(path, QStringLiteral("手机号码"), text);
  if (!r.nothing)
    Dialogs::instance().message(this, r.message, r.caption, r.ok ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
}
