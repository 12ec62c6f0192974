/*
 * Shows the personal-message mode over the SMS pane and hands the send back to it. Recipients come
 * either from a sheet, read by PersonalSheetDialog through ImportView and WalkSheet, or from an
 * address-book group; setRecipients() stores them with their column names. Each edit of the text,
 * each change of the empty-field choice and each session change replans with PlanPersonal, and the
 * plan feeds the recipient preview and the cost line. Sending replans once more, checks
 * sendableAs() and passes GroupByText()'s groups to the callback given to the constructor.
 */
#include "sms/PersonalPanel.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "account/CostPreview.h"
#include "account/Session.h"
#include "data/Database.h"
#include "platform/Dialogs.h"
#include "sms/MessageText.h"
#include "widgets/ImportView.h"
#include "widgets/Navigator.h"
#include "widgets/Skin.h"
#include "widgets/WindowContext.h"

// ---------------------------------------------------------------------------------------
// The sheet dialog

PersonalSheetDialog::PersonalSheetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("personalSheet"));
  setWindowTitle(QStringLiteral("个性短信：打开表格"));
  setStyleSheet(Skin::paneStyle());
  resize(760, 520);
  path = new QLineEdit(this);
  path->setObjectName(QStringLiteral("personalSheetPath"));
  browse = new QPushButton(QStringLiteral("浏览文件"), this);
  browse->setObjectName(QStringLiteral("personalSheetBrowse"));
  view = new ImportView(ImportView::Kind::Numbers, NumberRule::Mobile, this);
  use = new QPushButton(QStringLiteral("使用这些行"), this);
  use->setObjectName(QStringLiteral("personalSheetUse"));
  use->setProperty("accent", true);
  // Stays disabled until an analysis of a file accepts at least one row.
  use->setEnabled(false);
  close = new QPushButton(QStringLiteral("关闭"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file =
        Dialogs::instance().openFileName(this, QStringLiteral("请选择表格"), path->text(),
                                         QStringLiteral("表格(*.xls *.xlsx *.csv *.txt);;所有文件(*)"));
    if (file.isEmpty()) return;
    path->setText(file);
    view->setFile(file);
  });
  connect(path, &QLineEdit::editingFinished, this, [this] {
    // Only a path that differs from the loaded one starts a new analysis, so leaving the box
    // unchanged does not reread the file.
    if (path->text() != view->file()) view->setFile(path->text());
  });
  connect(view, &ImportView::analysed, this,
          [this] { use->setEnabled(view->hasSample() && view->analysis().ok && view->analysis().accepted > 0); });
  connect(use, &QPushButton::clicked, this, &PersonalSheetDialog::useClick);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("表格文件"), this));
  fileRow->addWidget(path, 1);
  fileRow->addWidget(browse);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(use);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addWidget(view, 1);
  layout->addLayout(buttons);
}

void PersonalSheetDialog::useClick() {
  // Disabled while the rows are read, so a second click cannot start another run.
  use->setEnabled(false);
  // Both callbacks hold the same vector. The walker appends each row it receives with its sheet
  // row number and cells, and the completion callback emits what was collected, whatever happens
  // to this function's scope.
  auto rows = std::make_shared<std::vector<PersonalRecipient>>();
  view->run(
      [rows](const ImportPlan& plan, const QSet<QString>& existing, const std::function<void(qint64)>& progress,
             const std::atomic<bool>* cancel) {
        return WalkSheet(
            plan, existing,
            [rows](qint64 row, const QStringList& cells, const QString& number) {
              rows->push_back(PersonalRecipient{row, number, cells});
              return true;
            },
            progress, cancel);
      },
      [this, rows](const SheetAnalysis& a) {
        // Re-enabled whatever the outcome; a failed read leaves the dialog open and sends no
        // signal.
        use->setEnabled(true);
        if (!a.ok) return;
        Q_EMIT chosen(view->columnNames(), *rows,
                      QStringLiteral("%1，%2 行").arg(QFileInfo(view->file()).fileName(), GroupedCount(a.accepted)));
        accept();
      });
}

// ---------------------------------------------------------------------------------------
// The panel

namespace {

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setFixedHeight(26);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QLabel* note(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

}  // namespace

PersonalPanel::PersonalPanel(WindowContext& ctx, QWidget* pane, std::function<void(std::vector<TextGroup>)> send)
    : QWidget(pane), ctx_(ctx), send_(std::move(send)) {
  setObjectName(QStringLiteral("personalPanel"));
  setAutoFillBackground(true);
  setStyleSheet(Skin::paneStyle());

  openSheet = button(this, QStringLiteral("openSheet"), QStringLiteral("打开表格…"));
  fromContacts = button(this, QStringLiteral("fromContacts"), QStringLiteral("通讯录联系人"));
  fromContacts->setToolTip(QStringLiteral("通讯录中当前选中分组的联系人"));
  source = note(this, QStringLiteral("personalSource"));
  source->setText(QStringLiteral("尚未选择收件人"));
  fields = new QListWidget(this);
  fields->setObjectName(QStringLiteral("personalFields"));
  fields->setToolTip(QStringLiteral("双击插入字段"));
  fields->setFixedWidth(150);
  text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("personalText"));
  text->setPlaceholderText(QStringLiteral("例如：尊敬的{姓名}，您的订单{单号}已发货"));
  fieldError = note(this, QStringLiteral("fieldError"));
  fieldError->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0);"));
  fieldError->hide();
  emptyChoice = new QComboBox(this);
  emptyChoice->setObjectName(QStringLiteral("emptyChoice"));
  emptyChoice->addItem(QStringLiteral("停止发送（修改表格后再发）"), int(EmptyFieldChoice::Stop));
  emptyChoice->addItem(QStringLiteral("照常发送，字段留空"), int(EmptyFieldChoice::SendEmpty));
  emptyChoice->addItem(QStringLiteral("跳过该行"), int(EmptyFieldChoice::Skip));
  previous = button(this, QStringLiteral("previewPrevious"), QStringLiteral("上一个"));
  next = button(this, QStringLiteral("previewNext"), QStringLiteral("下一个"));
  previewHead = note(this, QStringLiteral("previewHead"));
  previewText = new QPlainTextEdit(this);
  previewText->setObjectName(QStringLiteral("previewText"));
  previewText->setReadOnly(true);
  previewText->setMaximumHeight(80);
  previewCount = note(this, QStringLiteral("previewCount"));
  costLine = note(this, QStringLiteral("personalCost"));
  costLine->setStyleSheet(QStringLiteral("color: rgb(0, 70, 150);"));
  sendButton = button(this, QStringLiteral("personalSend"), QStringLiteral("发送个性短信"));
  sendButton->setProperty("accent", true);
  sendButton->setFixedWidth(120);
  backButton = button(this, QStringLiteral("personalBack"), QStringLiteral("返回普通短信"));

  auto* head = new QLabel(QStringLiteral("个性短信"), this);
  head->setFont(Skin::font(12, true));
  head->setStyleSheet(QStringLiteral("color: rgb(20, 60, 110);"));
  auto* top = new QHBoxLayout;
  top->addWidget(head);
  top->addSpacing(10);
  top->addWidget(openSheet);
  top->addWidget(fromContacts);
  top->addWidget(source, 1);
  top->addWidget(backButton);

  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->addWidget(new QLabel(QStringLiteral("字段（双击插入）"), this));
  fieldColumn->addWidget(fields, 1);
  auto* textColumn = new QVBoxLayout;
  textColumn->addWidget(new QLabel(QStringLiteral("短信内容"), this));
  textColumn->addWidget(text, 1);
  textColumn->addWidget(fieldError);
  auto* emptyRow = new QHBoxLayout;
  emptyRow->addWidget(new QLabel(QStringLiteral("某行字段为空时："), this));
  emptyRow->addWidget(emptyChoice);
  emptyRow->addStretch(1);
  textColumn->addLayout(emptyRow);
  auto* middle = new QHBoxLayout;
  middle->addLayout(fieldColumn);
  middle->addLayout(textColumn, 1);

  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(new QLabel(QStringLiteral("预览"), this));
  previewRow->addWidget(previous);
  previewRow->addWidget(next);
  previewRow->addWidget(previewHead, 1);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(costLine, 1);
  sendRow->addWidget(sendButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(5);
  layout->addLayout(top);
  layout->addLayout(middle, 3);
  layout->addLayout(previewRow);
  layout->addWidget(previewText);
  layout->addWidget(previewCount);
  layout->addLayout(sendRow);

  // Typing restarts this single-shot timer, so a replan runs 150 ms after the last keystroke
  // instead of after each one.
  replanTimer_.setSingleShot(true);
  replanTimer_.setInterval(150);
  connect(&replanTimer_, &QTimer::timeout, this, &PersonalPanel::replan);
  connect(text, &QPlainTextEdit::textChanged, this, [this] { replanTimer_.start(); });
  // A new empty-field choice changes which rows are skipped, so it replans at once.
  connect(emptyChoice, &QComboBox::currentIndexChanged, this, &PersonalPanel::replan);
  connect(fields, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { text->insertPlainText(PersonalText::fieldToken(item->text())); });
  // The neighbour's index is passed as it is, and showRecipient() clamps it to the messages there
  // are.
  connect(previous, &QPushButton::clicked, this, [this] { showRecipient(shown_ - 1); });
  connect(next, &QPushButton::clicked, this, [this] { showRecipient(shown_ + 1); });
  connect(openSheet, &QPushButton::clicked, this, &PersonalPanel::openSheetClick);
  connect(fromContacts, &QPushButton::clicked, this, &PersonalPanel::fromContactsClick);
  connect(sendButton, &QPushButton::clicked, this, &PersonalPanel::sendClick);
  connect(backButton, &QPushButton::clicked, this, [this] {
    hide();
    Q_EMIT closed();
  });
  // The session supplies the per-message limit, the price and the balance, so any change to it
  // replans.
  connect(&ctx_.session, &Session::changed, this, &PersonalPanel::replan);
  // Laid over the pane's controls, below its heading.
  pane->installEventFilter(this);
  setGeometry(pane->rect().adjusted(0, SkinPane::kHeadingHeight, 0, 0));
  // The first replan fills the preview with the no-recipient state before the panel is ever shown.
  replan();
  hide();
}

bool PersonalPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect().adjusted(0, SkinPane::kHeadingHeight, 0, 0));
  return QWidget::eventFilter(watched, event);
}

void PersonalPanel::setRecipients(const QStringList& columns, const std::vector<PersonalRecipient>& recipients,
                                  const QString& from) {
  // New recipients replace the old ones, and the preview goes back to the first of them.
  columns_ = columns;
  recipients_ = recipients;
  source->setText(QStringLiteral("收件人：") + from);
  fields->clear();
  fields->addItems(columns_);
  shown_ = 0;
  replan();
}

void PersonalPanel::setText(const QString& t) {
  text->setPlainText(t);
  replan();
}

EmptyFieldChoice PersonalPanel::choice() const {
  return EmptyFieldChoice(emptyChoice->currentData().toInt());
}

void PersonalPanel::replan() {
  replanTimer_.stop();
  const QString written = text->toPlainText();
  // Through limitOf(), a session limit that is not a positive number counts as the default.
  plan_ = PlanPersonal(written, columns_, recipients_, MessageText::limitOf(ctx_.session.maxsmstxt), choice());
  fieldError->setVisible(!plan_.unknown.isEmpty());
  if (!plan_.unknown.isEmpty())
    fieldError->setText(QStringLiteral("没有这些字段：%1（可用字段：%2）")
                            .arg(PersonalText::fieldToken(plan_.unknown.join(QStringLiteral("}、{"))),
                                 columns_.isEmpty() ? QStringLiteral("无") : columns_.join(QStringLiteral("、"))));
  // Keeps the recipient being shown where possible: with shown_ 5 and three messages the preview
  // moves to index 2; with no messages it asks for 0.
  showRecipient(qMin(shown_, qMax(0, int(plan_.messages.size()) - 1)));
  showCost();
}

void PersonalPanel::showRecipient(int index) {
  const int count = int(plan_.messages.size());
  // The buttons are set from the index asked for; replan() passes an index already in range, and
  // each button is enabled only while its step stays in range.
  previous->setEnabled(index > 0);
  next->setEnabled(index + 1 < count);
  if (count == 0) {
    shown_ = 0;
    previewHead->setText(QStringLiteral("没有收件人"));
    previewText->clear();
    previewCount->clear();
    return;
  }
  shown_ = qBound(0, index, count - 1);
  const PersonalMessage& m = plan_.messages[size_t(shown_)];
  previewHead->setText(QStringLiteral("第 %1/%2 个：%3%4")
                           .arg(GroupedCount(shown_ + 1), GroupedCount(count), m.number,
                                m.row > 0 ? QStringLiteral("（表格第 %1 行）").arg(m.row) : QString()));
  // Shown as the gateway receives it, so a character GBK cannot carry appears here as "?".
  previewText->setPlainText(MessageText::asSent(m.text));
  QString counts = QStringLiteral("%1 个字符，%2 条").arg(m.characters).arg(m.segments);
  // An empty field is noted under every choice, with the skip added under Skip; a row skipped only
  // because its text came out empty gets its own note.
  if (m.emptyField)
    counts += m.skipped ? QStringLiteral("　此行有空字段：将跳过") : QStringLiteral("　此行有空字段");
  else if (m.skipped)
    counts += QStringLiteral("　内容为空：不发送");
  previewCount->setText(counts);
  previewCount->setStyleSheet(m.emptyField ? QStringLiteral("color: rgb(200, 40, 0);") : QString());
}

void PersonalPanel::showCost() {
  const Session& s = ctx_.session;
  // Priced from the messages that will go and their total segments, with the session's price dj
  // and balance money.
  const CostPreview preview = CostPreview::ofMessages(plan_.sendable, plan_.totalSegments, s.dj, s.money);
  QString line = preview.line();
  if (plan_.emptyRows > 0) line += QStringLiteral("；%1 行有空字段").arg(GroupedCount(plan_.emptyRows));
  costLine->setText(line);
  // Red when the preview says the balance would be overdrawn, blue otherwise.
  costLine->setStyleSheet(preview.overdrawn() ? QStringLiteral("color: rgb(200, 40, 0);")
                                              : QStringLiteral("color: rgb(0, 70, 150);"));
}

void PersonalPanel::openSheetClick() {
  // Created once, parented to the top-level window and reused, so a second opening shows the file
  // chosen before; open() shows it window-modal without a nested event loop.
  if (!sheetDialog) {
    sheetDialog = new PersonalSheetDialog(window());
    connect(sheetDialog, &PersonalSheetDialog::chosen, this, &PersonalPanel::setRecipients);
  }
  sheetDialog->open();
}

void PersonalPanel::fromContactsClick() {
  const QString account = ctx_.session.account();
  const int group = ctx_.navigator.contactGroup();
  std::vector<PersonalRecipient> found;
  QSet<QString> seen;
  qint64 left = 0;
  // The group chosen in the address book; its root holds every contact.
  QString sql = QStringLiteral("SELECT mobno, tname, othertel, memo FROM telbook WHERE uid = ?");
  QVariantList values{account};
  // Only a positive group narrows the query by tid; any other value reads all of the account's
  // contacts.
  if (group > 0) {
    sql += QStringLiteral(" AND tid = ?");
    values << group;
  }
  // Rows come in rowid order, so contacts keep the order in which they were stored, and the first
  // of two equal numbers is the one taken.
  Database::conn1().forEachRow(sql + QStringLiteral(" ORDER BY rowid"), values, [&](const QVariantList& row) {
    const QString number = CleanNumber(row.value(0).toString());
    // A number that fails the mobile rule, or repeats one already taken, is counted in `left` and
    // not used.
    if (!NumberProblem(number, NumberRule::Mobile).isEmpty() || seen.contains(number)) {
      ++left;
      return true;
    }
    seen.insert(number);
    // The cells follow the column names given to setRecipients() below: the number itself, then
    // tname, othertel and memo, so {号码} can be used as a field too.
    found.push_back(PersonalRecipient{
        0, number, {number, row.value(1).toString(), row.value(2).toString(), row.value(3).toString()}});
    return true;
  });
  QString from = QStringLiteral("通讯录 %1 个联系人").arg(GroupedCount(qint64(found.size())));
  // The note on invalid or repeated numbers is added only when some were left out.
  if (left > 0) from += QStringLiteral("（%1 个号码无效或重复，未选）").arg(left);
  setRecipients(
      {QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("其它联系方式"), QStringLiteral("备注")}, found,
      from);
}

void PersonalPanel::sendClick() {
  // Replanning first takes in any edit still waiting on the timer, so the checks and groups match
  // the text on screen.
  replan();
  QString why;
  if (!plan_.sendableAs(choice(), &why)) {
    Dialogs::instance().message(this, why, QStringLiteral("个性短信"), Dialogs::Icon::Warning);
    return;
  }
  // The callback gets one group per distinct final text; GroupByText() leaves skipped messages
  // out.
  send_(GroupByText(plan_.messages));
}
