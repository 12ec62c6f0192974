/*
 * Builds the voice pane's task page on the TaskPane frame and runs a voice submit. The constructor
 * takes the frame's number list and submit button under this pane's names, adds the mode box and
 * the text box, and hands the task page, the call page and the records page to finishPages in that
 * order. A submit goes from LbSpeedButton2Click to submitTask once the replies are fetched.
 * submitTask runs the count and mode checks, MediaRoad::prepare and the cost question, then builds
 * a MediaRoad task from a VoiceTask request and row. The hidden `mode` box carries the code that
 * modeClick derives from the checked radio button.
 */
#include "media/Unit12.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

#include "account/Session.h"
#include "data/Database.h"
#include "media/MediaRoad.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "widgets/WindowContext.h"

namespace {

// In each filter string, `;;` separates one choice from the next. The WAV filter serves the file
// browse and the text filter serves the number list's file import.
const QString kWavFilter = QStringLiteral("声音文件.wav (*.wav);;声音文件.WAV (*.WAV);;所有文件.* (*.*)");
const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

// Called numbers are counted by lines, typed entries follow the mobile rule, and an entry may hold
// up to 15 characters.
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

// The three page titles line up with the pages the constructor passes to finishPages. price points
// at the Session member vdj, the same value submitTask passes to MediaRoad::prepare, and the
// records page uses VoiceTask's query and columns.
TaskPaneSetup voiceSetup() {
  TaskPaneSetup s;
  s.name = QStringLiteral("TForm12");
  s.caption = QStringLiteral("语音服务");
  s.pane = PaneId::Voice;
  s.treeRoot = QStringLiteral("语音服务");
  s.pages = {QStringLiteral("语音短信"), QStringLiteral("拔打电话"), QStringLiteral("呼叫记录")};
  s.description = QStringLiteral(
      "语音短信：把文字合成语音，或上传自己的录音文件，"
      "自动拨打被叫号码播放；被叫听完后按 0 键可转接人工座席。\n\n"
      "拔打电话：系统先呼叫您的号码，接通后再呼叫对方。\n\n"
      "呼叫记录：查看语音任务和通话记录，点击任务查看呼出进度。");
  s.numbers = voiceNumbers();
  s.submitName = QStringLiteral("LbSpeedButton2");
  s.submitCaption = QStringLiteral("发送任务");
  s.busyText = QStringLiteral("正在发送任务…");
  s.price = &Session::vdj;
  s.recordsQuery = VoiceTask::records;
  s.recordColumns = VoiceTask::recordColumns();
  s.exportCaption = QStringLiteral("导出 excel");
  s.recordsHint = QStringLiteral("点击下面查看详细清单");
  s.exportName = QStringLiteral("语音记录");
  s.exportTable = ExportTables::voiceTasks;
  s.datesOnRecordsPage = true;
  return s;
}

}  // namespace

TForm12::TForm12(WindowContext& ctx, QWidget* parent) : TaskPane(ctx, voiceSetup(), parent) {
  // The frame builds these controls; the aliases let this pane reach them under the names v_no,
  // inmob and LbSpeedButton2.
  v_no = numbers->mob;
  inmob = numbers->inmob;
  LbSpeedButton2 = submit;
  // This filter is what lets eventFilter drop disallowed key presses in the called numbers.
  v_no->installEventFilter(this);
  connect(numbers->LbSpeedButton1, &QPushButton::clicked, this, [this] { ctx_.navigator.showPane(PaneId::Contacts); });
  connect(numbers->LbSpeedButton3, &QPushButton::clicked, this,
          [this] { ctx_.navigator.openNumberImport(QStringLiteral("form12")); });
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this,
          [this] { exportNumbersToSheet(QStringLiteral("被叫号码")); });
  connect(submit, &QPushButton::clicked, this, &TForm12::LbSpeedButton2Click);
  // buildTextBox must run before setMessageBox because it creates v_txt. buildCallPage runs inside
  // the page list and creates from_tel and to_tel.
  taskColumn()->addWidget(buildModeBox());
  taskColumn()->addWidget(buildTextBox(), 1);
  setMessageBox(v_txt);
  finishPages({tt1, buildCallPage(), tt2});
}

TForm12::~TForm12() = default;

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
  // The hidden code starts at "1" to match the checked system button, since modeClick has not run
  // yet.
  mode = new QLineEdit(QStringLiteral("1"), group);
  mode->setObjectName(QStringLiteral("mode"));
  mode->hide();

  fileRow = new QWidget(group);
  fileRow->setObjectName(QStringLiteral("fileRow"));
  v_file = new QLineEdit(fileRow);
  v_file->setObjectName(QStringLiteral("v_file"));
  // The box is read-only, so the path changes only through the browse dialog.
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
  // The file row stays hidden until recording mode is chosen.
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
  // The count box is read-only and starts at "0". On each text change, v_txtChange passes it to
  // normaliseText together with v_txt.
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

  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("字符数："), box));
  countRow->addWidget(zf);
  countRow->addStretch(1);
  countRow->addWidget(btphrase);
  auto* svrnoRow = new QHBoxLayout;
  svrnoRow->addWidget(new QLabel(QStringLiteral("转接号码："), box));
  svrnoRow->addWidget(v_svrno, 1);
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
  layout->addLayout(takeSubmitBlock());
  return box;
}

// ---------------------------------------------------------------------------------------
// Keys

bool TForm12::eventFilter(QObject* watched, QEvent* event) {
  // Typing into the called numbers takes digits and the editing keys only.
  if (watched == v_no && event->type() == QEvent::KeyPress && !typedKeyAllowed(static_cast<QKeyEvent*>(event)))
    return true;
  // Entering a number box, by the keyboard or a click, points the keypad at it.
  if ((watched == from_tel || watched == to_tel) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
    ttmc_ = watched == from_tel ? 1 : 2;
  // Every other event, including the focus and click events that set ttmc_, goes on to the frame's
  // filter; only a refused key press stops here.
  return TaskPane::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Task page

void TForm12::modeClick() {
  // Attendant and system both map to code "1" in modeCode, so only recording gives "3". Recording
  // disables the text box and shows the file row.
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
  // A cancelled dialog returns an empty path and leaves the previous file in place.
  if (!path.isEmpty()) v_file->setText(path);
}

void TForm12::btplayClick() {
  // Plays in the background; without a sound device nothing is heard and nothing is said.
  if (v_file->text().isEmpty()) return;
  // The player is made once, on the first play, and is parented to the pane.
  if (!player_) player_ = new QSoundEffect(this);
  // Stopping first lets a second click start over with a newly chosen file.
  player_->stop();
  player_->setSource(QUrl::fromLocalFile(v_file->text()));
  player_->play();
}

void TForm12::v_txtChange() {
  normaliseText(v_txt, zf);
}

void TForm12::box(const QString& text, const QString& caption) {
  Dialogs::instance().message(this, text, caption, Dialogs::Icon::Information);
}

void TForm12::LbSpeedButton2Click() {
  // The real submit waits until afterFreshReplies has fetched the replies; submitTask holds the
  // checks.
  afterFreshReplies([this] { submitTask(); });
}

void TForm12::submitTask() {
  // The click is ignored while a submit is already running or the number list is still busy.
  if (submitting() || numbers->busy()) return;
  // The count comes from hm; text that is not a number reads as 0 and is refused.
  if (hm->text().toLongLong() < 1) {
    box(VoiceTask::kNoNumbers, VoiceTask::kCaption);
    v_no->setFocus();
    return;
  }
  VoiceTask::Request request;
  request.vtxt = v_txt->toPlainText().trimmed();
  // Recording mode needs a file and skips the text-length rule. The file is read whole into the
  // request, and the text sent is replaced by kNoText.
  if (mode->text() == QLatin1String("3")) {
    if (v_file->text().isEmpty()) {
      box(VoiceTask::kNoFile, VoiceTask::kCaption);
      return;
    }
    // The upload notice is shown before the file is opened.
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
  // The lambda reads the session and the number list by reference. onceEach decides whether
  // repeated numbers are sent only once.
  const auto prepare = [&](bool onceEach) {
    return MediaRoad::prepare(Database::conn1(), MediaRoad::Channel::Voice, s.account(), numbers->text(),
                              hm->text().toLongLong(), s.vdj, s.money, onceEach);
  };
  MediaRoad::Prepared prepared = prepare(true);
  // When repeats are found, sendEachOnce is consulted. If it returns false, the list is prepared
  // again with every repeat kept.
  if (prepared.ok() && prepared.repeats > 0 && !sendEachOnce(prepared.repeats)) prepared = prepare(false);
  if (!prepared.ok()) {
    box(prepared.refusal, VoiceTask::kCaption);
    return;
  }
  // Declining the cost question ends the submit before any request details are filled in.
  if (!askCost(prepared.preview)) return;
  request.endpoint = s.service_url.trimmed();
  request.uid = s.uid.trimmed();
  request.pwd = s.pwd.trimmed();
  request.mode = mode->text().trimmed();
  request.svrno = v_svrno->text().trimmed();
  VoiceTask::TaskRow row;
  row.uid = s.account();
  row.mode = request.mode;
  // The stored row takes the box text and only the file's name. In recording mode, the row
  // therefore keeps the typed text while the request carries kNoText.
  row.vtxt = v_txt->toPlainText().trimmed();
  row.vfile = QFileInfo(v_file->text()).fileName().trimmed();
  const MediaRoad::Task task = MediaRoad::Task::voice(prepared, request, row);
  // From here on, the frame's runRoadTask carries the task.
  runRoadTask(task);
}
