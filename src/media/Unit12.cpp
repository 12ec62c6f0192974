#include "media/Unit12.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSoundEffect>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/RecordsExport.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

namespace {

const QString kWavFilter = QStringLiteral("声音文件.wav (*.wav);;声音文件.WAV (*.WAV);;所有文件.* (*.*)");
const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

NumberListWidget::Variant voiceNumbers() {
  NumberListWidget::Variant v;
  v.boxName = QStringLiteral("v_no");
  v.boxCaption = QStringLiteral("被叫号码   (多个号码请 换行。区号+号码，手机不加 0 )");
  v.countMode = NumberListWidget::CountMode::Lines;
  v.entryRule = NumberList::EntryRule::Mobile;
  v.entryMaxLength = 15;
  v.entryGroupCaption = QStringLiteral("号码输入(区号+号码)");
  v.fileFilter = kTextFilter;
  return v;
}

QLabel* hint(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: rgb(90, 100, 110);"));
  return l;
}

// The line that tells how many numbers the opt-out list kept out of a task.
QString optOutNote(int excluded) {
  return excluded > 0 ? QStringLiteral("\n已排除退订号码 %1 个。").arg(excluded) : QString();
}

}  // namespace

TForm12::TForm12(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm12"), QStringLiteral("语音服务"), parent), ctx_(ctx) {
  ppc = new QStackedWidget(this);
  ppc->setObjectName(QStringLiteral("ppc"));
  ppc->addWidget(buildTaskPage());
  ppc->addWidget(buildCallPage());
  ppc->addWidget(buildRecordsPage());

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, SkinPane::kHeadingHeight + 4, 8, 6);
  outer->setSpacing(10);
  outer->addWidget(buildTree());
  outer->addWidget(ppc, 1);
  showTaskPage();
  connect(&ctx_.session, &Session::changed, this, &TForm12::showCost);
  connect(numbers, &NumberListWidget::countChanged, this, &TForm12::showCost);
  showCost();
}

TForm12::~TForm12() = default;

// The tree and the description below it, on the left.
QWidget* TForm12::buildTree() {
  auto* column = new QWidget(this);
  column->setFixedWidth(150);
  tv1 = new QTreeWidget(column);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFixedHeight(110);
  auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("语音服务")});
  for (const char16_t* page : {u"语音短信", u"拔打电话", u"呼叫记录"})
    new QTreeWidgetItem(root, {QString::fromUtf16(page)});
  root->setExpanded(true);
  connect(tv1, &QTreeWidget::currentItemChanged, this, &TForm12::tv1Change);
  description = hint(column, QStringLiteral("语音短信：把文字合成语音，或上传自己的录音文件，"
                                            "自动拨打被叫号码播放；被叫听完后按 0 键可转接人工座席。\n\n"
                                            "拔打电话：系统先呼叫您的号码，接通后再呼叫对方。\n\n"
                                            "呼叫记录：查看语音任务和通话记录，点击任务查看呼出进度。"));
  description->setObjectName(QStringLiteral("description"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tv1);
  layout->addWidget(description);
  layout->addStretch(1);
  return column;
}

QWidget* TForm12::buildTaskPage() {
  tt1 = new QWidget(this);
  tt1->setObjectName(QStringLiteral("tt1"));
  numbers = new NumberListWidget(voiceNumbers(), tt1);
  numbers->setFixedWidth(262);
  numbers->caption->setWordWrap(true);
  v_no = numbers->mob;
  hm = numbers->hm;
  inmob = numbers->inmob;
  v_no->installEventFilter(this);
  connect(numbers->LbSpeedButton1, &QPushButton::clicked, this, [this] { ctx_.navigator.showPane(PaneId::Contacts); });
  connect(numbers->LbSpeedButton3, &QPushButton::clicked, this,
          [this] { ctx_.navigator.openNumberImport(QStringLiteral("form12")); });
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this, [this] {
    const QString text = v_no->toPlainText();
    if (text.isEmpty()) return;
    const QString path =
        FileFolders::saveFile(this, FileKind::NumberSheet, QStringLiteral("导出号码"), QStringLiteral("被叫号码"),
                              QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    const ExportResult r = ExportNumberTextToSheet(path, QStringLiteral("被叫号码"), text);
    if (!r.nothing)
      Dialogs::instance().message(this, r.message, r.caption,
                                  r.ok ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
  });
  connect(numbers, &NumberListWidget::busyChanged, this,
          [this] { LbSpeedButton2->setEnabled(!submitting_ && !numbers->busy()); });

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  right->addWidget(buildModeBox());
  right->addWidget(buildTextBox(), 1);
  auto* layout = new QHBoxLayout(tt1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(numbers);
  layout->addLayout(right, 1);
  return tt1;
}

// The synthesis modes and the file row.
QWidget* TForm12::buildModeBox() {
  auto* group = new QGroupBox(QStringLiteral("语音模式"), tt1);
  group->setObjectName(QStringLiteral("GroupBox_mode"));
  RadioButton1 = new QRadioButton(QStringLiteral("系统合成"), group);
  RadioButton2 = new QRadioButton(QStringLiteral("客服合成"), group);
  RadioButton3 = new QRadioButton(QStringLiteral("录音文件"), group);
  auto* modes = new QButtonGroup(group);
  int i = 1;
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3}) {
    b->setObjectName(QStringLiteral("RadioButton%1").arg(i++));
    modes->addButton(b);
    connect(b, &QRadioButton::clicked, this, &TForm12::modeClick);
  }
  RadioButton1->setChecked(true);
  mode = new QLineEdit(QStringLiteral("1"), group);
  mode->setObjectName(QStringLiteral("mode"));
  mode->hide();

  fileRow = new QWidget(group);
  fileRow->setObjectName(QStringLiteral("fileRow"));
  v_file = new QLineEdit(fileRow);
  v_file->setObjectName(QStringLiteral("v_file"));
  v_file->setReadOnly(true);
  btbrowse = Skin::toolButton(fileRow, QStringLiteral("btbrowse"), QStringLiteral("浏览.."));
  btplay = Skin::toolButton(fileRow, QStringLiteral("btplay"), QStringLiteral("试听"));
  connect(btbrowse, &QPushButton::clicked, this, &TForm12::btbrowseClick);
  connect(btplay, &QPushButton::clicked, this, &TForm12::btplayClick);
  auto* fileLayout = new QHBoxLayout(fileRow);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->addWidget(new QLabel(QStringLiteral("录音文件："), fileRow));
  fileLayout->addWidget(v_file, 1);
  fileLayout->addWidget(btbrowse);
  fileLayout->addWidget(btplay);
  fileRow->hide();

  auto* modeRow = new QHBoxLayout;
  modeRow->setSpacing(16);
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3}) modeRow->addWidget(b);
  modeRow->addStretch(1);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(8, 14, 8, 6);
  layout->addLayout(modeRow);
  layout->addWidget(fileRow);
  return group;
}

// The voice text with its count, the transfer number and the submit.
QWidget* TForm12::buildTextBox() {
  auto* box = new QWidget(tt1);
  v_txt = new QPlainTextEdit(box);
  v_txt->setObjectName(QStringLiteral("v_txt"));
  connect(v_txt, &QPlainTextEdit::textChanged, this, &TForm12::v_txtChange);
  zf = new QLineEdit(QStringLiteral("0"), box);
  zf->setObjectName(QStringLiteral("zf"));
  zf->setReadOnly(true);
  zf->setFocusPolicy(Qt::ClickFocus);
  zf->setAlignment(Qt::AlignCenter);
  zf->setFixedWidth(56);
  btphrase = Skin::toolButton(box, QStringLiteral("btphrase"), QStringLiteral("常用短语"));
  connect(btphrase, &QPushButton::clicked, this, [this] { ctx_.navigator.showPane(PaneId::Phrases); });
  v_svrno = new QLineEdit(box);
  v_svrno->setObjectName(QStringLiteral("v_svrno"));
  v_svrno->setMaxLength(500);
  LbSpeedButton2 = new QPushButton(QStringLiteral("发送任务"), box);
  LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
  LbSpeedButton2->setProperty("accent", true);
  LbSpeedButton2->setFixedSize(120, 30);
  LbSpeedButton2->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm12::LbSpeedButton2Click);
  sendState = new QLabel(box);
  sendState->setObjectName(QStringLiteral("sendState"));
  sendState->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0);"));

  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("字符数："), box));
  countRow->addWidget(zf);
  countRow->addStretch(1);
  countRow->addWidget(btphrase);
  auto* svrnoRow = new QHBoxLayout;
  svrnoRow->addWidget(new QLabel(QStringLiteral("转接号码："), box));
  svrnoRow->addWidget(v_svrno, 1);
  costBox = new CostBox(box);
  costBox->costLine->setWordWrap(true);
  auto* confirmLine = new QHBoxLayout;
  confirmLine->addWidget(costBox->confirmRow);
  confirmLine->addStretch(1);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(sendState, 1);
  sendRow->addWidget(LbSpeedButton2);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  auto* textCaption =
      new QLabel(QStringLiteral("语音文字：选择 录音文件 模式时可留空。最大字符支持：5000个字符。"), box);
  textCaption->setWordWrap(true);
  layout->addWidget(textCaption);
  layout->addWidget(v_txt, 1);
  layout->addLayout(countRow);
  layout->addLayout(svrnoRow);
  layout->addWidget(hint(box, QStringLiteral("多个号码用逗号 , 分隔。")));
  layout->addWidget(
      hint(box, QStringLiteral("区号+号码。是指被叫用户听完后按 0 键转接的人工座席号码，可以是座机、或手机。")));
  layout->addWidget(costBox->costLine);
  layout->addLayout(confirmLine);
  layout->addLayout(sendRow);
  return box;
}

// ---------------------------------------------------------------------------------------
// Showing and pages

void TForm12::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (event->spontaneous()) return;
  if (QTreeWidgetItem* root = tv1->topLevelItem(0)) root->setExpanded(true);
}

void TForm12::showTaskPage() {
  tv1->setCurrentItem(tv1->topLevelItem(0)->child(0));
}

void TForm12::tv1Change() {
  QTreeWidgetItem* node = tv1->currentItem();
  if (!node || !node->parent()) return;
  const int page = node->parent()->indexOfChild(node);
  if (page == 0) ppc->setCurrentWidget(tt1);
  if (page == 1) ppc->setCurrentWidget(tt4);
  if (page == 2) showRecordsPage();
}

bool TForm12::eventFilter(QObject* watched, QEvent* event) {
  // Typing into the called numbers takes digits, Backspace and Enter only.
  if (watched == v_no && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys that type nothing (arrows, Delete) and shortcuts (Ctrl+V, Ctrl+A) work as ever.
    const bool control = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                         key->key() == Qt::Key_Enter || key->key() == Qt::Key_Delete || text.isEmpty() ||
                         key->modifiers() & Qt::ControlModifier;
    if (!control && !(text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128)) return true;
  }
  // Entering a number box, by the keyboard or a click, points the keypad at it.
  if ((watched == from_tel || watched == to_tel) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
    ttmc_ = watched == from_tel ? 1 : 2;
  return SkinPane::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Task page

void TForm12::modeClick() {
  const VoiceTask::Synthesis m = RadioButton3->isChecked()   ? VoiceTask::Synthesis::Recording
                                 : RadioButton2->isChecked() ? VoiceTask::Synthesis::Attendant
                                                             : VoiceTask::Synthesis::System;
  mode->setText(VoiceTask::modeCode(m));
  v_txt->setEnabled(VoiceTask::usesText(m));
  fileRow->setVisible(!VoiceTask::usesText(m));
}

void TForm12::btbrowseClick() {
  const QString dir = QDir(InstallDir::path()).filePath(QStringLiteral("声音文件"));
  const QString path = Dialogs::instance().openFileName(this, QStringLiteral("打开"), dir, kWavFilter);
  if (!path.isEmpty()) v_file->setText(path);
}

void TForm12::btplayClick() {
  // Plays in the background; without a sound device nothing is heard and nothing is said.
  if (v_file->text().isEmpty()) return;
  if (!player_) player_ = new QSoundEffect(this);
  player_->stop();
  player_->setSource(QUrl::fromLocalFile(v_file->text()));
  player_->play();
}

void TForm12::v_txtChange() {
  const QString current = v_txt->toPlainText();
  const QString normalised = VoiceTask::normaliseText(current);
  if (normalised != current) {
    const int caret = v_txt->textCursor().position();
    int removed = 0;
    for (int i = 0; i < caret && i < current.size(); ++i)
      if (current[i] == u'\n' || current[i] == u'\r') ++removed;
    QTextCursor all(v_txt->document());
    all.select(QTextCursor::Document);
    all.insertText(normalised);  // runs this handler once more, which counts
    QTextCursor caretAt = v_txt->textCursor();
    caretAt.setPosition(qBound(0, caret - removed, int(normalised.size())));
    v_txt->setTextCursor(caretAt);
    return;
  }
  zf->setText(QString::number(current.size()));
}

// A task is charged the voice price for every called number.
void TForm12::showCost() {
  costBox->setPreview(CostPreview::ofNumbers(numbers->count(), ctx_.session.vdj, ctx_.session.money));
}

void TForm12::box(const QString& text, const QString& caption) {
  Dialogs::instance().message(this, text, caption, Dialogs::Icon::Information);
}

void TForm12::LbSpeedButton2Click() {
  if (submitting_ || numbers->busy()) return;
  if (hm->text().toLongLong() < 1) {
    box(VoiceTask::kNoNumbers, VoiceTask::kCaption);
    v_no->setFocus();
    return;
  }
  VoiceTask::Request request;
  request.vtxt = v_txt->toPlainText().trimmed();
  if (mode->text() == QLatin1String("3")) {
    if (v_file->text().isEmpty()) {
      box(VoiceTask::kNoFile, VoiceTask::kCaption);
      return;
    }
    box(VoiceTask::kUploading, VoiceTask::kCaption);
    QFile file(v_file->text());
    if (!file.open(QIODevice::ReadOnly)) {
      Dialogs::instance().error(
          QStringLiteral("无法读取录音文件“%1”：%2").arg(QFileInfo(v_file->text()).fileName(), file.errorString()));
      return;
    }
    request.fileBytes = file.readAll();
    request.vtxt = VoiceTask::kNoText;
  } else if (VoiceTask::textTooShort(v_txt->toPlainText())) {
    box(VoiceTask::kTextTooShort, VoiceTask::kCaption);
    v_txt->setFocus();
    return;
  }
  const Session& s = ctx_.session;
  request.endpoint = s.service_url.trimmed();
  request.uid = s.uid.trimmed();
  request.pwd = s.pwd.trimmed();
  // Numbers on the opt-out list leave the task before it is submitted.
  QStringList called = VoiceTask::finalNumbers(numbers->text()).split(u',');
  const int excluded = std::max(0, OptOutList::removeListed(Database::conn1(), s.account(), &called));
  const qint64 count = hm->text().toLongLong() - excluded;
  if (count < 1) {
    box(VoiceTask::kNoNumbers + optOutNote(excluded), VoiceTask::kCaption);
    return;
  }
  // The figures of the task as it will be charged, opted-out numbers left out.
  const CostPreview cost = CostPreview::ofNumbers(count, s.vdj, s.money);
  costBox->setPreview(cost);
  if (!costBox->confirm(cost)) return;
  request.vto = called.join(u',');
  request.mode = mode->text().trimmed();
  request.svrno = v_svrno->text().trimmed();
  VoiceTask::TaskRow row{s.account(),
                         QString(),
                         request.mode,
                         count,
                         request.vto,
                         v_txt->toPlainText().trimmed(),
                         QFileInfo(v_file->text()).fileName().trimmed()};
  submitting_ = true;
  RunInBackground(
      this, BusySign{{LbSpeedButton2, numbers}, sendState, QStringLiteral("正在发送任务…")},
      [request] { return VoiceTask::send(request); },
      [this, row, excluded](const VoiceTask::Reply& reply) {
        submitting_ = false;
        applyReply(reply, row, excluded);
      });
}

void TForm12::applyReply(const VoiceTask::Reply& reply, VoiceTask::TaskRow row, int excluded) {
  const QString login = QStringLiteral("登录提示");
  if (!reply.called) {
    box(VoiceTask::unknownError(QString()), login);
    return;
  }
  const VoiceTask::Verdict verdict = VoiceTask::judge(reply.text);
  if (!verdict.accepted) {
    box(verdict.message, verdict.caption);
    return;
  }
  Session& s = ctx_.session;
  const std::optional<QString> money = VoiceTask::chargedBalance(s.money, s.vdj, row.count);
  if (!money) {
    box(VoiceTask::unknownError(reply.text), login);
    return;
  }
  s.money = *money;
  s.notifyChanged();
  box(verdict.message + optOutNote(excluded), verdict.caption);
  row.snum = reply.text.trimmed();
  if (!VoiceTask::insertTask(Database::conn1(), row).ok) {
    box(VoiceTask::unknownError(reply.text), login);
    return;
  }
  numbers->clear();
}
