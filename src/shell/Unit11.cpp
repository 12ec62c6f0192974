// The sign-up dialog: a fixed-size dialog that stays on top, shown modally by
// the login window's sign-up button. The sign-up page is asked off the UI thread.
#include "shell/Unit11.h"

#include <QKeyEvent>

#include "account/Session.h"
#include "account/SignUp.h"
#include "service/HttpClient.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NoticeBox.h"
#include "widgets/Skin.h"
#include "widgets/WindowContext.h"

// Builds the fixed dialog from two group boxes of rows and a button strip. Everything must fit
// inside 356 × 377: the second box ends at y 328 (124 + 204), and the buttons run from 338 to 366.
TForm11::TForm11(WindowContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TForm11"));
  setWindowTitle(QStringLiteral("注册账号"));
  // Single border, the system menu's close box only, above other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  setFixedSize(356, 377);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(235, 247, 250));
  setPalette(pal);
  setFont(Skin::font(12));
  setStyleSheet(Skin::paneStyle());

  GroupBox1 = new QGroupBox(QStringLiteral("基本信息"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 6, 340, 112);
  GroupBox2 = new QGroupBox(QStringLiteral("联系信息"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 124, 340, 204);
  // Both boxes carry a dynamic property that style-sheet selectors can match. The rows inside each
  // box are placed by their y offset, 29 pixels apart.
  for (QGroupBox* g : {GroupBox1, GroupBox2}) g->setProperty("section", true);

  auid =
      addRow(GroupBox1, 22, QStringLiteral("auid"), QStringLiteral("登录账号："), 20, QStringLiteral("* 英文或汉字"));
  apwd = addRow(GroupBox1, 51, QStringLiteral("apwd"), QStringLiteral("登录密码："), 20,
                QStringLiteral("* 密码 A-Z 0-9"), true);
  arpwd = addRow(GroupBox1, 80, QStringLiteral("arpwd"), QStringLiteral("重输密码："), 20,
                 QStringLiteral("* 重新输入密码"), true);

  coname = addRow(GroupBox2, 22, QStringLiteral("coname"), QStringLiteral("公司名称："), 100, QStringLiteral("* "));
  linkman = addRow(GroupBox2, 51, QStringLiteral("linkman"), QStringLiteral("联系人："), 50, QStringLiteral("* 姓名"));
  mob = addRow(GroupBox2, 80, QStringLiteral("mob"), QStringLiteral("手机："), 50, QStringLiteral("* 重要 通知密码"));
  tel = addRow(GroupBox2, 109, QStringLiteral("tel"), QStringLiteral("电话："), 50, QStringLiteral("* 请加区号"));
  email = addRow(GroupBox2, 138, QStringLiteral("email"), QStringLiteral("邮箱："), 200, QStringLiteral("* "));
  addr = addRow(GroupBox2, 167, QStringLiteral("addr"), QStringLiteral("地址："), 500, QStringLiteral("* "));
  // Every key typed into the mobile box passes through eventFilter before the box sees it.
  mob->installEventFilter(this);

  // This label is never shown. Its text only travels into the form as the agent code when the user
  // signs up.
  agentcode = new QLabel(this);
  agentcode->setObjectName(QStringLiteral("agentcode"));
  agentcode->hide();

  LbSpeedButton1 = new QPushButton(QStringLiteral("&R注 册"), this);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton2 = new QPushButton(QStringLiteral("&C关闭"), this);
  LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
  for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2}) {
    b->setFont(Skin::font(12, true));
    b->setCursor(Qt::PointingHandCursor);
    // With auto-default off, neither button becomes the dialog's default. Enter in a line edit
    // therefore presses neither sign-up nor close.
    b->setAutoDefault(false);
  }
  LbSpeedButton1->setGeometry(88, 338, 84, 28);
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setTextFormat(Qt::PlainText);
  // The status label sits right of the close button, which ends at x 268 (184 + 84).
  status->setGeometry(272, 338, 80, 28);
  LbSpeedButton2->setGeometry(184, 338, 84, 28);
  connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm11::LbSpeedButton1Click);
  connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm11::LbSpeedButton2Click);
}

// Each row is laid out inside the 340-wide box: the caption from x 8 to 80, the edit from 84 to
// 226, and the red hint from 232 to 336. The edit's object name must match the focus names in
// SignUpOutcome, because showOutcome finds boxes by that name.
QLineEdit* TForm11::addRow(QGroupBox* group, int y, const QString& name, const QString& label, int maxLength,
                           const QString& note, bool masked) {
  auto* caption = new QLabel(label, group);
  caption->setGeometry(8, y, 72, 22);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* edit = new QLineEdit(group);
  edit->setObjectName(name);
  edit->setGeometry(84, y, 142, 22);
  edit->setMaxLength(maxLength);
  edit->setProperty("boxed", true);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  auto* hint = new QLabel(note, group);
  hint->setGeometry(232, y, 104, 22);
  QPalette pal = hint->palette();
  pal.setColor(QPalette::WindowText, QColor(204, 0, 0));
  hint->setPalette(pal);
  return edit;
}

// Returning true swallows the key, so the mobile box never sees it. Returning false lets the box
// handle it as usual.
bool TForm11::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mob && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys that type nothing (arrows, Delete, Home...) and focus moves are not typing.
    if (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // Backspace types a control character, so its text is not empty. It needs its own check to
    // stay allowed.
    if (key->key() == Qt::Key_Backspace) return false;
    // Only a single ASCII digit passes here. Every other key that types text, such as letters,
    // punctuation or full-width digits, is swallowed by the next line.
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) return false;
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The form is checked locally first. Any notice stops it there, and the sign-up page is not asked.
// The reply handler captures the form by value, so it applies the texts as they were at the click,
// even if the boxes change while the request runs.
void TForm11::LbSpeedButton1Click() {
  SignUpForm form;
  form.auid = auid->text();
  form.apwd = apwd->text();
  form.arpwd = arpwd->text();
  form.coname = coname->text();
  form.linkman = linkman->text();
  form.mob = mob->text();
  form.tel = tel->text();
  form.email = email->text();
  form.addr = addr->text();
  form.agentcode = agentcode->text();
  const SignUpOutcome checked = CheckSignUp(form);
  if (!checked.notices.isEmpty()) return showOutcome(checked);
  const QString url = SignUpUrl(form);
  RunInBackground(
      this, BusySign{{LbSpeedButton1}, status, QStringLiteral("正在注册…")}, [url] { return HttpGetText(url); },
      [this, form](const QString& reply) { showOutcome(ApplySignUpReply(reply, form, ctx_.session)); });
}

// Notices are shown first, then focus goes to the box named in out.focus (for example "apwd"); a
// name that matches no box is ignored. On success the signal is emitted before accept() closes the
// modal dialog. That way the login boxes get the account while the dialog still exists.
void TForm11::showOutcome(const SignUpOutcome& out) {
  ShowNotices(out.notices, this);
  if (!out.focus.isEmpty()) {
    if (auto* box = findChild<QLineEdit*>(out.focus)) box->setFocus();
  }
  if (out.registered) {
    Q_EMIT registered(out.account, out.password);
    accept();
  }
}

// Closes with a Rejected result and emits no signal.
void TForm11::LbSpeedButton2Click() {
  reject();
}
