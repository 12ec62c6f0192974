/*
 * The MMS pane: a TaskPane built from mmsSetup, to which the constructor adds a title with two
 * kinds, a picture box and a text box with its limit and count. The kind buttons set the limit
 * label and enable or disable the picture box; each change of the picture path redraws its preview
 * and size line; each change of the text goes through normaliseText with the count field. The
 * event filter limits typing into the numbers box and empties the title on each click into it.
 */
#include "media/MMS.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "account/Session.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "settings/InstallSettings.h"
#include "widgets/WindowContext.h"

namespace {

// Every kind of picture the pane takes first, then each kind alone.
const QString kPictureFilter = QStringLiteral(
    "图片 (*.gif *.jpg *.jpeg *.png *.bmp);;GIF (*.gif);;JPEG (*.jpg *.jpeg);;PNG (*.png);;BMP (*.bmp);;所有文件 (*)");

// Where the picture dialog opens: the folder of the picture chosen last, the samples
// folder of the installation, the user's pictures, the home folder; the first that exists.
// Always a folder, so that the dialog's name box stays empty.
QString pictureFolder(const QString& current) {
  QStringList candidates;
  // Only the folder part of the last path is kept; whether it exists is checked with the others
  // below, so a path whose folder was removed falls through to the samples folder.
  if (!current.trimmed().isEmpty()) candidates << QFileInfo(current.trimmed()).absolutePath();
  candidates << QDir(InstallDir::path()).filePath(QStringLiteral("彩信示例文件"))
             << QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) << QDir::homePath();
  for (const QString& dir : candidates)
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) return QDir::cleanPath(dir) + QLatin1Char('/');
  return QDir::homePath();
}
const QString kNumberFileFilter = QStringLiteral("txt (*.txt);;text (*.text);;所有文件 (*.*)");

// The numbers box counts lines and offers only the text-file button: no entry field, address book
// or sheet import.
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

// Everything the shared TaskPane builds for this pane: names, pages, the numbers box, the submit,
// the price member of Session and the records query, columns and export, with clearAfterExport
// set.
TaskPaneSetup mmsSetup() {
  TaskPaneSetup s;
  s.name = QStringLiteral("TForm14");
  s.caption = QStringLiteral("彩信");
  s.pane = PaneId::Mms;
  s.treeRoot = QStringLiteral("彩信群发");
  s.pages = {QStringLiteral("新建彩信"), QStringLiteral("发送记录")};
  s.treeHeight = 90;
  s.description = QStringLiteral(
      "彩信：一条信息里同时发送标题、文字和一张图片，"
      "手机收到后可直接查看。\n\n"
      "图文彩信：文字最多 500 个字符，另加一张图片。\n"
      "文字彩信：文字最多 1000 个字符。");
  s.numbers = mmsNumbers();
  s.submitName = QStringLiteral("LbSpeedButton3");
  s.submitCaption = QStringLiteral("发送彩信");
  s.busyText = QStringLiteral("正在提交彩信…");
  s.price = &Session::cdj;
  s.recordsQuery = MmsTask::records;
  s.recordColumns = MmsTask::recordColumns();
  s.shownColumns = MmsTask::kShownColumns;
  s.clickableRecords = false;
  s.exportCaption = QStringLiteral("导出记录 *.xls");
  s.recordsHint = QStringLiteral("点击下面查看号码");
  s.exportName = QStringLiteral("彩信记录");
  s.exportTable = ExportTables::mmsTasks;
  s.clearAfterExport = true;
  return s;
}

}  // namespace

// The boxes are built before setMessageBox because buildTextBox creates mmstxt, and finishPages
// comes last, after the record details, once both pages hold their widgets.
TForm14::TForm14(WindowContext& ctx, QWidget* parent) : TaskPane(ctx, mmsSetup(), parent) {
  // Placeholders of the pane's own layout, below the pages; they follow the window mode.
  GroupBox5 = new QGroupBox(this);
  GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
  GroupBox5->setFlat(true);
  GroupBox5->setStyleSheet(QStringLiteral("QGroupBox#GroupBox5 { border: none; }"));
  // Zero-sized; only their positions are used, by followWindowMode, which moves pnl1 between
  // height() - 110 and 50 below GroupBox5.
  GroupBox5->setGeometry(170, kHeadingHeight + 8, 0, 0);
  pnl1 = new QFrame(this);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setFrameShape(QFrame::NoFrame);
  pnl1->setGeometry(170, height() - 110, 0, 0);

  // mob and LbSpeedButton3 name widgets the base already made; the filter lets eventFilter see
  // mob's keys.
  mob = numbers->mob;
  LbSpeedButton3 = submit;
  mob->installEventFilter(this);
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this,
          [this] { exportNumbersToSheet(QStringLiteral("手机号码")); });
  connect(submit, &QPushButton::clicked, this, &TForm14::LbSpeedButton3Click);
  taskColumn()->addWidget(buildTitleBox());
  taskColumn()->addWidget(buildPictureBox());
  taskColumn()->addWidget(buildTextBox(), 1);
  setMessageBox(mmstxt);
  buildRecordDetails();
  finishPages({tt1, tt2});
}

// The title and the two kinds.
QWidget* TForm14::buildTitleBox() {
  auto* box = new QWidget(tt1);
  // The placeholder is set as the box's text, not as a hint, and at most 50 characters may be
  // typed.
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
  // The default kind is picture-text; max_txt starts as the literal "500" rather than through
  // kindClick, which only clicked fires, so a setChecked from code changes neither the limit nor
  // the picture box.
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
  // textChanged fires for typing as well as for the dialog, so the preview follows every keystroke
  // in the path.
  connect(edtmmfile, &QLineEdit::textChanged, this, &TForm14::showPicture);
  picturePreview = new QLabel(GroupBox3);
  picturePreview->setObjectName(QStringLiteral("picturePreview"));
  picturePreview->setFixedSize(96, 72);
  picturePreview->setAlignment(Qt::AlignCenter);
  picturePreview->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid rgb(150, 185, 215); }"));
  pictureSize = new QLabel(GroupBox3);
  pictureSize->setObjectName(QStringLiteral("pictureSize"));
  pictureSize->setTextFormat(Qt::PlainText);
  connect(btmorefile, &QPushButton::clicked, this, &TForm14::btmorefileClick);
  auto* row = new QHBoxLayout;
  row->addWidget(edtmmfile, 1);
  row->addWidget(btaddfile);
  row->addWidget(btmorefile);
  auto* layout = new QVBoxLayout(GroupBox3);
  layout->setContentsMargins(8, 14, 8, 6);
  layout->addLayout(row);
  auto* hints = new QVBoxLayout;
  hints->setContentsMargins(0, 0, 0, 0);
  hints->addWidget(hint(GroupBox3, QStringLiteral("支持的文件大小：50K")));
  hints->addWidget(hint(GroupBox3, QStringLiteral("图片格式： GIF、JPEG、BMP、PNG等图片等。")));
  hints->addWidget(pictureSize);
  hints->addStretch(1);
  auto* below = new QHBoxLayout;
  below->addLayout(hints, 1);
  below->addWidget(picturePreview);
  layout->addLayout(below);
  // With the path still empty this shows "预览" in the preview.
  showPicture();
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
  // Read-only: the count is written through mmstxtChange, not typed.
  zf->setReadOnly(true);
  zf->setFocusPolicy(Qt::ClickFocus);
  zf->setAlignment(Qt::AlignCenter);
  zf->setFixedWidth(56);
  btphrase = Skin::toolButton(box, QStringLiteral("btphrase"), QStringLiteral("插入短语"));
  // The button only switches to the phrases pane; nothing is inserted here.
  connect(btphrase, &QPushButton::clicked, this, [this] { ctx_.navigator.showPane(PaneId::Phrases); });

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
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  layout->addLayout(limitRow);
  layout->addWidget(mmstxt, 1);
  layout->addLayout(countRow);
  layout->addLayout(takeSubmitBlock());
  return box;
}

// ---------------------------------------------------------------------------------------
// Showing and pages

void TForm14::setMessageText(const QString& text) {
  // Replacing the text fires textChanged, so the count is updated before the new-task page is
  // shown.
  mmstxt->setPlainText(text);
  showTaskPage();
}

void TForm14::followWindowMode(bool fill) {
  if (fill)
    pnl1->move(pnl1->x(), height() - 110);
  else
    pnl1->move(pnl1->x(), GroupBox5->y() + 50);
}

bool TForm14::eventFilter(QObject* watched, QEvent* event) {
  // Typing into the numbers takes digits and the editing keys only.
  if (watched == mob && event->type() == QEvent::KeyPress && !typedKeyAllowed(static_cast<QKeyEvent*>(event)))
    return true;
  // Every click into the title empties it.
  if (watched == mmstitle && event->type() == QEvent::MouseButtonPress) mmstitle->clear();
  return TaskPane::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// New-task page

MmsTask::Kind TForm14::kind() const {
  return RadioButton2->isChecked() ? MmsTask::Kind::TextOnly : MmsTask::Kind::PictureText;
}

void TForm14::kindClick() {
  max_txt->setText(QString::number(MmsTask::textLimit(kind())));
  // Disabling the picture box keeps its path; it is only greyed out for text-only.
  GroupBox3->setEnabled(kind() == MmsTask::Kind::PictureText);
}

void TForm14::btaddfileClick() {
  const QString path =
      Dialogs::instance().openFileName(this, QStringLiteral("打开"), pictureFolder(edtmmfile->text()), kPictureFilter);
  // An empty path is a cancelled dialog and leaves the field as it was.
  if (!path.isEmpty()) edtmmfile->setText(path);
}

void TForm14::showPicture() {
  const QString path = edtmmfile->text().trimmed();
  // The preview and size line are reset first, so each of the three ends below starts from blank:
  // no path, no such file, or a file tried as an image.
  picturePreview->clear();
  pictureSize->clear();
  pictureSize->setStyleSheet(QString());
  if (path.isEmpty()) {
    picturePreview->setText(QStringLiteral("预览"));
    return;
  }
  const QFileInfo info(path);
  if (!info.isFile()) {
    picturePreview->setText(QStringLiteral("无预览"));
    pictureSize->setText(QStringLiteral("找不到这个文件"));
    return;
  }
  QImageReader reader(path);
  // Orientation stored in the file is applied, so the preview stands the right way up.
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // The image is decoded straight at preview size, within the 96×72 box less 4 pixels: an 800×600
  // picture gives 68×800/600 = 90 by 68, inside 92×68. An unknown size leaves the full size.
  if (full.isValid()) reader.setScaledSize(full.scaled(picturePreview->size() - QSize(4, 4), Qt::KeepAspectRatio));
  const QImage image = reader.read();
  if (image.isNull()) {
    picturePreview->setText(QStringLiteral("无预览"));
  } else {
    picturePreview->setPixmap(QPixmap::fromImage(image));
  }
  QString text = MmsTask::sizeText(info.size());
  // The full size, not the scaled one, is shown, as "，800×600".
  if (full.isValid()) text += QStringLiteral("，%1×%2").arg(full.width()).arg(full.height());
  if (image.isNull()) text += QStringLiteral("，不是可读的图片");
  pictureSize->setText(text);
  // Red when checkPictureSize of the byte size tests true, or when the file is no readable image.
  if (MmsTask::checkPictureSize(info.size()) || image.isNull())
    pictureSize->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
}

void TForm14::btmorefileClick() {
  Launcher::instance().openUrl(InstallSettings::current().mmsSampleSiteUrl + QStringLiteral("/mms/"));
}

void TForm14::mmstxtChange() {
  normaliseText(mmstxt, zf);
}
