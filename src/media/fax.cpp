/*
 * Builds the fax pane on the shared TaskPane frame. faxSetup fills the frame's settings: the three
 * pages, a line-counted number list, the fax price, the records query and the export table. The
 * constructor then gives the frame's number box, entry and submit button the pane's own names, and
 * adds the document box, the top bar and the receive page. Keys typed into the number box or the
 * document box pass through eventFilter first. Each change of the numbers recomputes the hidden
 * estimate in Edit4 from the fax price before the frame shows the cost.
 */
#include "media/fax.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "account/Session.h"
#include "widgets/WindowContext.h"

namespace {

// Filter for the number list's file button: .txt and .text files come first, then all files.
const QString kTextFilter = QStringLiteral("文本文件.txt (*.txt);;文本文件.text (*.text);;所有文件.* (*.*)");

// Each line of the list is one fax number. Entries are checked by the Fax rule and may run to 17
// characters, and a comma is accepted so that an extension can follow the number. There is no
// address book and no sheet import.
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

// Builds the grey, word-wrapped note used under the document row.
QLabel* hint(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: rgb(90, 100, 110);"));
  return l;
}

// price is a pointer to a Session member, so the frame reads fdj from the session it is given
// rather than a value fixed here. The three page captions line up with the three pages passed to
// finishPages.
TaskPaneSetup faxSetup() {
  TaskPaneSetup s;
  s.name = QStringLiteral("Tf_fax");
  s.caption = QStringLiteral("传真");
  s.pane = PaneId::Fax;
  s.treeRoot = QStringLiteral("传真群发");
  s.pages = {QStringLiteral("新建任务"), QStringLiteral("传真记录"), QStringLiteral("接收传真")};
  s.description = QStringLiteral(
      "网络传真：\n· 无需传真机，文档直接发送\n· 一次发送给多个传真号码\n"
      "· 支持分机号\n· 发送进度随时查看\n· 发送记录可导出");
  s.numbers = faxNumbers();
  s.submitName = QStringLiteral("LbSpeedButton3");
  s.submitCaption = QStringLiteral("发送传真");
  s.busyText = QStringLiteral("正在发送传真…");
  s.price = &Session::fdj;
  s.recordsQuery = FaxTask::records;
  s.recordColumns = FaxTask::recordColumns();
  s.exportCaption = QStringLiteral("导出记录 *.xls");
  s.recordsHint = QStringLiteral("点击下面查看详细清单");
  s.exportName = QStringLiteral("传真记录");
  s.exportTable = ExportTables::faxTasks;
  return s;
}

}  // namespace

// The fax slots work on faxno, inmob and LbSpeedButton3, which are the frame's mob, inmob and
// submit under other names. The pages are handed over in the same order as s.pages: new task,
// records, receive.
Tf_fax::Tf_fax(WindowContext& ctx, QWidget* parent) : TaskPane(ctx, faxSetup(), parent) {
  faxno = numbers->mob;
  inmob = numbers->inmob;
  LbSpeedButton3 = submit;
  // Sends key presses in the number box through eventFilter so that only allowed keys reach it.
  faxno->installEventFilter(this);
  connect(numbers->LbSpeedButton8, &QPushButton::clicked, this, &Tf_fax::exportNumbers);
  connect(faxno, &NumberBox::textChanged, this, &Tf_fax::faxnoChange);
  connect(submit, &QPushButton::clicked, this, &Tf_fax::LbSpeedButton3Click);
  // The stretch added after the document box keeps it at the top of the new-task column.
  taskColumn()->addWidget(buildFileBox());
  taskColumn()->addStretch(1);
  pagesColumn()->insertWidget(0, buildTopBar());
  finishPages({tt1, tt2, buildReceivePage()});
}

// The recipient and subject boxes each take at most 10 characters. At submit their text goes both
// into the request and into the local task row.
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

// The document row, its note and the submit.
QWidget* Tf_fax::buildFileBox() {
  // The box belongs to tt1, the new-task page.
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
  // Holds the chosen file's name without its folder. It is set when a file is chosen, sent as the
  // request's file name and stored in the task row.
  filename = new QLineEdit(group);
  filename->setObjectName(QStringLiteral("filename"));
  filename->hide();
  // Holds the estimate text, which FaxTask::check reads at submit.
  Edit4 = new QLineEdit(group);
  Edit4->setObjectName(QStringLiteral("Edit4"));
  Edit4->hide();

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(select_faxfile, 1);
  fileRow->addWidget(btaddfile);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(10, 16, 10, 10);
  layout->setSpacing(8);
  layout->addLayout(fileRow);
  layout->addWidget(hint(group, QStringLiteral("支持的文件格式： ")));
  layout->addWidget(hint(group, QStringLiteral("  目前支持RTF文件、WORD文档、POWER POINT文档、PDF文档、图片等。")));
  layout->addSpacing(12);
  // The frame's submit block sits at the bottom of the document box, under the format notes.
  layout->addLayout(takeSubmitBlock());
  return group;
}

// The receive page carries only a notice; nothing on it acts.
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
// Pages and keys

void Tf_fax::pageChosen(int page) {
  // The recipient/subject bar belongs to the new-task page (page 0) only. The frame then switches
  // the page itself.
  topBar->setVisible(page == 0);
  TaskPane::pageChosen(page);
}

bool Tf_fax::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the number box or the document box are filtered.
  if ((watched == faxno || watched == select_faxfile) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the document box checks and adds the number entry, as Enter there does.
    if (watched == select_faxfile && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      // Returning true keeps the Enter from also reaching the document box.
      numbers->inmobEnter();
      return true;
    }
    // Typing takes digits, "," and the editing keys only.
    if (!typedKeyAllowed(key, u",")) return true;
  }
  // All other events, and every other watched object, go to the frame's filter.
  return TaskPane::eventFilter(watched, event);
}

// The estimate the submit charges, and the cost line showing it: the fax price for every line.
void Tf_fax::faxnoChange() {
  // Calls TaskPane::showCost explicitly rather than the virtual one. The override calls back into
  // faxnoChange, so a virtual call here would loop without end.
  const Session& s = ctx_.session;
  // FaxTask::estimate turns the fax price and the value read from hm into the text that Edit4
  // holds.
  Edit4->setText(FaxTask::estimate(s.fdj, hm->text().toLongLong()));
  TaskPane::showCost();
}

// A new price (another account) is charged from then on: the estimate follows it.
void Tf_fax::showCost() {
  // Recomputes the estimate first, so the cost line never shows an estimate made with the previous
  // price.
  faxnoChange();
}
