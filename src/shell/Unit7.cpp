// The maintenance pane, the last pane of the main window's navigation row.
#include "shell/Unit7.h"

#include <QHeaderView>
#include <QShowEvent>

#include "account/Maintenance.h"
#include "account/Session.h"
#include "account/UpdateCheck.h"
#include "data/Database.h"
#include "data/TeamSetup.h"
#include "platform/Dialogs.h"
#include "service/HttpClient.h"
#include "settings/Config.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NoticeBox.h"
#include "widgets/WindowContext.h"

namespace {

// Builds one right-aligned, vertically centred caption at a fixed spot in `parent`; the parent
// owns the label, so the callers here keep no pointer to it.
QLabel* caption(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

// Everything is placed by absolute geometry below the heading, starting at `top`. Only GroupBox1
// and its tree are sized later, in resizeEvent. The tree's selection decides which section on the
// right is visible and which action runs.
TForm7::TForm7(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm7"), QStringLiteral("系统维护"), parent), ctx_(ctx) {
  resize(690, 446);
  const int top = kHeadingHeight + 4;

  GroupBox1 = new QGroupBox(QStringLiteral("组别"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setProperty("section", true);
  tv1 = new QTreeWidget(GroupBox1);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFrameShape(QFrame::NoFrame);
  tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tv1->setRootIsDecorated(true);
  tv1->setIndentation(18);
  tv1->setFont(Skin::font(13));
  tv1->setStyleSheet(
      QStringLiteral("QTreeWidget { background: white; }"
                     "QTreeWidget::item { height: 24px; }"));
  // tv1Change compares item texts, not positions. Renaming any of these six entries means changing
  // the same string there; for the team entry, also the string passed to showTeamPage.
  auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("系统维护")});
  for (const char16_t* name : {u"修改密码", u"余额查询", u"备份数据", u"恢复备份", u"在线升级", u"团队数据库"})
    new QTreeWidgetItem(root, {QString::fromUtf16(name)});
  tv1->expandAll();
  // currentItemChanged fires only when the current item changes. Selecting an entry that is
  // already current (for example asking for the balance twice in a row) does nothing until another
  // item has been selected in between.
  connect(tv1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { tv1Change(current); });

  // The version text is read once here and is not refreshed while the pane lives.
  Label1 = new QLabel(QStringLiteral("当前版本号：") + LocalVersion(), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Skin::font(14, true));
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label1->setPalette(blue);
  Label1->setGeometry(205, top + 6, 300, 24);

  GroupBox2 = new QGroupBox(QStringLiteral("修改密码"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setProperty("section", true);
  // GroupBox2 and GroupBox3 share the same top-left corner (205, top + 40). showTeamPage shows one
  // and hides the other.
  GroupBox2->setGeometry(205, top + 40, 330, 232);
  auto* tip = new QLabel(QStringLiteral("温馨提示：建议6-12位密码"), GroupBox2);
  tip->setGeometry(24, 24, 280, 22);
  QPalette tipPal = tip->palette();
  tipPal.setColor(QPalette::WindowText, QColor(204, 0, 0));
  tip->setPalette(tipPal);
  caption(QStringLiteral("账号："), GroupBox2, QRect(20, 54, 64, 24));
  loginuser = new QLabel(GroupBox2);
  loginuser->setObjectName(QStringLiteral("loginuser"));
  loginuser->setGeometry(92, 54, 200, 24);
  loginuser->setFont(Skin::font(12, true));
  caption(QStringLiteral("老密码"), GroupBox2, QRect(20, 86, 64, 24));
  oldpwd = new QLineEdit(GroupBox2);
  oldpwd->setObjectName(QStringLiteral("oldpwd"));
  oldpwd->setGeometry(92, 86, 180, 24);
  caption(QStringLiteral("新密码"), GroupBox2, QRect(20, 118, 64, 24));
  newpwd = new QLineEdit(GroupBox2);
  newpwd->setObjectName(QStringLiteral("newpwd"));
  newpwd->setGeometry(92, 118, 180, 24);
  caption(QStringLiteral("确认新密码"), GroupBox2, QRect(4, 150, 80, 24));
  newpwd2 = new QLineEdit(GroupBox2);
  newpwd2->setObjectName(QStringLiteral("newpwd2"));
  newpwd2->setGeometry(92, 150, 180, 24);
  // The three password fields are masked and capped at 50 characters before CheckPasswordChange
  // ever sees them.
  for (QLineEdit* e : {oldpwd, newpwd, newpwd2}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(50);
    e->setProperty("boxed", true);
  }
  LbSpeedButton1 = new QPushButton(QStringLiteral("修改密码"), GroupBox2);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton1->setGeometry(92, 188, 96, 28);
  LbSpeedButton1->setProperty("accent", true);
  LbSpeedButton1->setFont(Skin::font(12, true));
  LbSpeedButton1->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm7::LbSpeedButton1Click);

  // `status` shows the busy text of the balance query and of the password change. It is plain
  // text, so a server reply can never be read as markup. It is hidden while the team page is
  // shown.
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setTextFormat(Qt::PlainText);
  status->setGeometry(205, top + 278, 330, 22);

  buildTeamPage(top);

  // The account shown follows the Session (a login, a sign-up).
  connect(&ctx_.session, &Session::changed, this, [this] { loginuser->setText(ctx_.session.uid.trimmed()); });
}

// The team page starts hidden and is filled from Config only when it is first shown, by
// showTeamPage.
void TForm7::buildTeamPage(int top) {
  GroupBox3 = new QGroupBox(QStringLiteral("团队数据库"), this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  GroupBox3->setProperty("section", true);
  GroupBox3->setGeometry(205, top + 40, 470, 362);
  GroupBox3->hide();
  teamEnabled =
      new QCheckBox(QStringLiteral("启用团队模式（多台电脑共用通讯录、短语、退订名单和发送记录）"), GroupBox3);
  teamEnabled->setObjectName(QStringLiteral("teamEnabled"));
  teamEnabled->setGeometry(20, 24, 440, 24);
  // Each field is a caption in the 76-pixel column at x 8 plus an edit starting at x 92. Callers
  // space the rows 30 pixels apart (56, 86, 116, …).
  auto field = [this](const QString& label, const QString& name, int y, int width) {
    caption(label, GroupBox3, QRect(8, y, 76, 24));
    auto* e = new QLineEdit(GroupBox3);
    e->setObjectName(name);
    e->setGeometry(92, y, width, 24);
    e->setProperty("boxed", true);
    return e;
  };
  teamHost = field(QStringLiteral("服务器"), QStringLiteral("teamHost"), 56, 250);
  teamPort = field(QStringLiteral("端口"), QStringLiteral("teamPort"), 86, 80);
  // The limit only stops typing past five characters. Whether the port is usable is decided when
  // the text goes through TeamSetup::parse in every button handler.
  teamPort->setMaxLength(5);
  teamDatabase = field(QStringLiteral("数据库"), QStringLiteral("teamDatabase"), 116, 250);
  teamUser = field(QStringLiteral("用户"), QStringLiteral("teamUser"), 146, 250);
  teamPassword = field(QStringLiteral("密码"), QStringLiteral("teamPassword"), 176, 250);
  teamPassword->setEchoMode(QLineEdit::Password);
  teamCaFile = field(QStringLiteral("证书文件"), QStringLiteral("teamCaFile"), 206, 300);
  teamCaFile->setPlaceholderText(QStringLiteral("可选：服务器证书的签发机构"));
  teamCaBrowse = new QPushButton(QStringLiteral("…"), GroupBox3);
  teamCaBrowse->setObjectName(QStringLiteral("teamCaBrowse"));
  teamCaBrowse->setGeometry(398, 206, 40, 24);
  teamCaBrowse->setCursor(Qt::PointingHandCursor);
  connect(teamCaBrowse, &QPushButton::clicked, this, &TForm7::teamCaBrowseClick);
  teamDesk = field(QStringLiteral("本机名称"), QStringLiteral("teamDesk"), 236, 250);
  // All three team buttons sit on the same row, y 272. Only their x and width differ.
  auto button = [this](const QString& text, const QString& name, int x, int width) {
    auto* b = new QPushButton(text, GroupBox3);
    b->setObjectName(name);
    b->setGeometry(x, 272, width, 28);
    b->setProperty("accent", true);
    b->setFont(Skin::font(12, true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  teamTest = button(QStringLiteral("测试连接"), QStringLiteral("teamTest"), 92, 96);
  teamSave = button(QStringLiteral("保存"), QStringLiteral("teamSave"), 198, 80);
  connect(teamTest, &QPushButton::clicked, this, &TForm7::teamTestClick);
  teamUpload = button(QStringLiteral("上传到团队数据库"), QStringLiteral("teamUpload"), 288, 150);
  connect(teamSave, &QPushButton::clicked, this, &TForm7::teamSaveClick);
  connect(teamUpload, &QPushButton::clicked, this, &TForm7::teamUploadClick);
  // The result line wraps within 440 x 48 and is plain text, because it shows parse errors and
  // probe or upload texts as given.
  teamResult = new QLabel(GroupBox3);
  teamResult->setObjectName(QStringLiteral("teamResult"));
  teamResult->setTextFormat(Qt::PlainText);
  teamResult->setWordWrap(true);
  teamResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  teamResult->setGeometry(20, 308, 440, 48);
}

// These are the controls handed to BusySign while a test or an upload runs.
QList<QWidget*> TForm7::teamControls() const {
  return {teamEnabled, teamHost,     teamPort, teamDatabase, teamUser, teamPassword,
          teamCaFile,  teamCaBrowse, teamDesk, teamTest,     teamSave, teamUpload};
}

// Nothing happens when the page is already in the requested state. Leaving the team page and
// coming back reloads every field from Config, so unsaved edits are dropped.
void TForm7::showTeamPage(bool on) {
  if (on == GroupBox3->isVisible()) return;
  GroupBox3->setVisible(on);
  GroupBox2->setVisible(!on);
  status->setVisible(!on);
  if (on) loadTeamFields();
}

// Fills the form from the saved team configuration and clears the last test, upload or save
// message.
void TForm7::loadTeamFields() {
  const TeamSetup::Fields f = TeamSetup::fieldsOf(Config().team());
  teamEnabled->setChecked(f.enabled);
  teamHost->setText(f.host);
  teamPort->setText(f.port);
  teamDatabase->setText(f.database);
  teamUser->setText(f.user);
  teamPassword->setText(f.password);
  teamCaFile->setText(f.caFile);
  teamDesk->setText(f.desk);
  teamResult->clear();
}

namespace {

// Reads the form exactly as typed, without checking it. Unqualified fieldsOf(*this) in the
// handlers picks this overload over TeamSetup::fieldsOf because its argument is a TForm7.
TeamSetup::Fields fieldsOf(const TForm7& page) {
  TeamSetup::Fields f;
  f.enabled = page.teamEnabled->isChecked();
  f.host = page.teamHost->text();
  f.port = page.teamPort->text();
  f.database = page.teamDatabase->text();
  f.user = page.teamUser->text();
  f.password = page.teamPassword->text();
  f.caFile = page.teamCaFile->text();
  f.desk = page.teamDesk->text();
  return f;
}

}  // namespace

// Green text for success, red for any failure.
void TForm7::showTeamResult(bool ok, const QString& text) {
  QPalette pal = teamResult->palette();
  pal.setColor(QPalette::WindowText, ok ? QColor(0, 128, 0) : QColor(204, 0, 0));
  teamResult->setPalette(pal);
  teamResult->setText(text);
}

// An empty result means the dialog was cancelled, and the current certificate path is kept.
void TForm7::teamCaBrowseClick() {
  const QString file = FileFolders::openFile(this, FileKind::Certificate, QStringLiteral("选择证书文件"),
                                             QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
  if (!file.isEmpty()) teamCaFile->setText(file);
}

// A parse failure shows its error and no connection is tried. With no account in the session the
// probe uses "guest". The probe lambda captures copies of settings and account, not `this`; only
// the second lambda touches the pane.
void TForm7::teamTestClick() {
  QString error;
  const auto config = TeamSetup::parse(fieldsOf(*this), TeamSetup::Purpose::Test, &error);
  if (!config) return showTeamResult(false, error);
  const TeamSettings settings = TeamConnection::settingsOf(*config);
  QString account = ctx_.session.account();
  if (account.isEmpty()) account = QStringLiteral("guest");
  RunInBackground(
      this, BusySign{teamControls(), teamResult, QStringLiteral("正在连接团队数据库…")},
      [settings, account] { return TeamSetup::probe(settings, account); },
      [this](const TeamSetup::Probe& probe) { showTeamResult(probe.ok, probe.text); });
}

// Parsing uses Purpose::Test, as the connection test does, so the settings need not be saved
// first. A guest or empty account is refused before any connection is made.
void TForm7::teamUploadClick() {
  QString error;
  const auto config = TeamSetup::parse(fieldsOf(*this), TeamSetup::Purpose::Test, &error);
  if (!config) return showTeamResult(false, error);
  const QString account = ctx_.session.account();
  if (account.isEmpty() || ctx_.session.isGuest())
    return showTeamResult(false, QStringLiteral("请先用账号登录，再上传到团队数据库。"));
  const TeamSettings settings = TeamConnection::settingsOf(*config);
  RunInBackground(
      this, BusySign{teamControls(), teamResult, QStringLiteral("正在上传到团队数据库…")},
      [settings, account] { return TeamSetup::upload(Database::conn1(), settings, account); },
      [this](const TeamSetup::Upload& done) { showTeamResult(done.ok, done.text); });
}

// Only a successful parse and Config::setTeam change anything. The desk and port fields are then
// rewritten from the parsed config, so they show what was stored (the port as a plain number). The
// navigator is told so that other parts can read the new team settings.
void TForm7::teamSaveClick() {
  QString error;
  const auto config = TeamSetup::parse(fieldsOf(*this), TeamSetup::Purpose::Save, &error);
  if (!config) return showTeamResult(false, error);
  Config settings;
  if (!settings.setTeam(*config)) return showTeamResult(false, QStringLiteral("无法保存：") + settings.lastError());
  teamDesk->setText(config->desk);
  teamPort->setText(QString::number(config->port));
  ctx_.navigator.teamSettingsChanged();
  showTeamResult(
      true, config->enabled ? QStringLiteral("已保存，团队模式已启用。") : QStringLiteral("已保存，团队模式未启用。"));
}

// Only the group list follows the pane's size. The tree fills its box minus 6 pixels on each side
// and 20 on top; for example, a 185-wide box gives a 173-wide tree.
void TForm7::resizeEvent(QResizeEvent* event) {
  SkinPane::resizeEvent(event);
  const int top = kHeadingHeight + 4;
  GroupBox1->setGeometry(8, top, 185, height() - top - 6);
  tv1->setGeometry(6, 20, GroupBox1->width() - 12, GroupBox1->height() - 26);
}

// Spontaneous shows come from the window system, for example a restore after minimising, and are
// skipped. Only shows made by the program refresh the tree and the account.
void TForm7::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm7::FormShow() {
  tv1->expandAll();
  loginuser->setText(ctx_.session.uid.trimmed());
}

// A null item can arrive when the tree loses its current item. The team page is shown or hidden
// first for every entry, so the root and "修改密码" simply bring back the password box. A failure
// thrown by StartUpdater is reported as a request to log in again.
void TForm7::tv1Change(QTreeWidgetItem* current) {
  if (!current) return;
  const QString entry = current->text(0);
  showTeamPage(entry == QStringLiteral("团队数据库"));
  if (entry == QStringLiteral("余额查询")) {
    balanceQuery();
  } else if (entry == QStringLiteral("在线升级")) {
    try {
      StartUpdater();
    } catch (...) {
      Dialogs::instance().message(this, QStringLiteral("抱歉请您重新登录平台!"), Dialogs::programTitle(),
                                  Dialogs::Icon::None);
    }
  } else if (entry == QStringLiteral("备份数据")) {
    backup();
  } else if (entry == QStringLiteral("恢复备份")) {
    restore();
  }
}

// An empty target means the dialog was cancelled. Any exception from the dialog or from
// BackupDatabase ends in the same generic failure message.
void TForm7::backup() {
  try {
    const QString target = FileFolders::saveFile(this, FileKind::Backup, QString(), QStringLiteral("数据备份"),
                                                 QString(), QStringLiteral("db"));
    if (target.isEmpty()) return;
    ShowNotices({BackupDatabase(target)}, this);
  } catch (...) {
    Dialogs::instance().message(this, QStringLiteral("备份失败,请重来!"), Dialogs::programTitle(), Dialogs::Icon::None);
  }
}

// Nothing is restored unless the user answers Yes. Contacts and the sent log are announced as
// changed only when RestoreDatabase reports that the file was actually replaced; its notice is
// shown either way.
void TForm7::restore() {
  const QString source = FileFolders::openFile(this, FileKind::Backup, QStringLiteral("恢复备份"),
                                               QStringLiteral("数据库备份 (*.db *.bak);;所有文件 (*)"));
  if (source.isEmpty()) return;
  if (Dialogs::instance().message(this, RestoreQuestion(source), QStringLiteral("恢复备份"), Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  bool restored = false;
  const Notice told = RestoreDatabase(source, &restored);
  // Lists read from the former file are read again from the restored one.
  if (restored) {
    ctx_.navigator.contactsChanged();
    ctx_.navigator.sentLogChanged();
  }
  ShowNotices({told}, this);
}

// The URL is built from the session before the request starts, and the request lambda captures
// only that string. The reply text is turned into a notice by BalanceNotice.
void TForm7::balanceQuery() {
  const QString url = BalanceQueryUrl(ctx_.session);
  RunInBackground(
      this, BusySign{{tv1}, status, QStringLiteral("正在查询余额…")}, [url] { return HttpGetText(url); },
      [this](const QString& reply) { ShowNotices({BalanceNotice(reply)}, this); });
}

// The local checks run first. Any notice they return is shown and no request is sent. The request
// URL uses the new password as it reads at the moment of the click.
void TForm7::LbSpeedButton1Click() {
  const PasswordChangeOutcome refused =
      CheckPasswordChange(oldpwd->text(), newpwd->text(), newpwd2->text(), ctx_.session);
  if (!refused.notices.isEmpty()) return showPasswordChange(refused);
  const QString url = PasswordChangeUrl(newpwd->text(), ctx_.session);
  RunInBackground(
      this, BusySign{{oldpwd, newpwd, newpwd2, LbSpeedButton1}, status, QStringLiteral("正在修改密码…")},
      [url] { return HttpGetText(url); },
      [this](const QString& reply) { showPasswordChange(ApplyPasswordChangeReply(reply)); });
}

// A focus of "newpwd" only moves the cursor there. A focus of "newpwd2" also clears the
// confirmation field. Any other value leaves the focus where it is.
void TForm7::showPasswordChange(const PasswordChangeOutcome& out) {
  ShowNotices(out.notices, this);
  if (out.focus == QStringLiteral("newpwd")) newpwd->setFocus();
  if (out.focus == QStringLiteral("newpwd2")) {
    newpwd2->clear();
    newpwd2->setFocus();
  }
}
