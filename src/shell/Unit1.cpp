/*
 * Implements the login window: a frameless, fixed-size window with a drawn background, account and
 * password boxes, remember and guest checkboxes, login and sign-up buttons, and the tray icon with
 * its menu. The constructor runs the startup database maintenance before building the parts.
 * setShellWindows() must come before the first show, because FormShow(), run once on the first
 * non-spontaneous show, fills the main window's title and the boxes from Config. The button runs
 * the HTTP login and Enter in the password box the SOAP login; both run in the background and end
 * in applyLogin(), which on success hides this window and shows the main one. The tray functions
 * hide and restore this window and the main window together.
 */
#include "shell/Unit1.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "account/Login.h"
#include "account/Session.h"
#include "account/UpdateCheck.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Dialogs.h"
#include "platform/Gbk.h"
#include "platform/ProgramTitle.h"
#include "service/HttpClient.h"
#include "settings/Config.h"
#include "shell/Unit11.h"
#include "shell/Unit2.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NoticeBox.h"
#include "widgets/WindowContext.h"

namespace {

// The one background name whose file may be missing without an error.
const char kDefaultLoginBg[] = "loginbg.bmp";

// A caption that ends, after blanks, with "*": the blanks lie under the edit
// box so that the mark shows just right of it.
QString markedCaption(const QString& text, const QFont& font, int markX) {
  // Spaces are added while one more would still stay left of markX, so the "*" starts within a
  // space of markX. The labels sit at x 58 with markX 236, which puts the mark near x 294, just
  // right of the edit boxes that end at 284.
  const QFontMetrics fm(font);
  QString caption = text;
  while (fm.horizontalAdvance(caption + QLatin1Char(' ')) < markX) caption += QLatin1Char(' ');
  return caption + QLatin1Char('*');
}

}  // namespace

TForm1::TForm1(WindowContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(ProgramTitle());
  // Being frameless, the window has no title bar, so the background drag and the close box below
  // stand in for it.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(360, 225);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Skin::loginBackground());
  setPalette(pal);

  // The local database: a waiting backup, the check, compaction, the shared connection.
  // A damaged database was replaced: the user learns how before anything is sent.
  if (const QString notice = DbMaintenance::openAtStartup(); !notice.isEmpty())
    Dialogs::instance().message(nullptr, notice, Dialogs::programTitle(), Dialogs::Icon::Warning);

  buildBackground();
  buildLoginBoxes();
  buildCheckBoxes();
  buildButtons();
  buildServiceBox();
  buildTray();
}

// The drawn background (dragging it moves the window) and the close box.
void TForm1::buildBackground() {
  bglogin = new SkinPicture(this, QStringLiteral("bglogin"));
  // This uses rect() after setFixedSize(), so the background covers the whole 360×225 window.
  bglogin->setGeometry(rect());
  bglogin->setPicture(Skin::loginBackgroundPicture(size()), true);
  connect(bglogin, &SkinPicture::dragStarted, this, [this] {
    // The window system moves the frameless window for as long as the drag lasts.
    if (QWindow* win = windowHandle()) win->startSystemMove();
  });

  Image2 = new SkinPicture(this, QStringLiteral("Image2"));
  // The close box lies at x 336 to 353, inside the 360-pixel width.
  Image2->setGeometry(336, 8, 17, 9);
  Image2->setCursor(Qt::PointingHandCursor);
  Image2->setToolTip(QStringLiteral("关闭"));
  // Closing goes through closeEvent(), which hides the tray icon and emits closed().
  connect(Image2, &SkinPicture::clicked, this, &QWidget::close);
}

// Account and password with their captions.
void TForm1::buildLoginBoxes() {
  const QFont labelFont = Skin::font(13, true);
  QPalette labelPal = palette();
  labelPal.setColor(QPalette::WindowText, Skin::frameColor());
  Label1 = new QLabel(markedCaption(QStringLiteral("账号："), labelFont, 236), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(markedCaption(QStringLiteral("密码："), labelFont, 236), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  for (QLabel* l : {Label1, Label2}) {
    l->setFont(labelFont);
    l->setPalette(labelPal);
  }
  Label1->setGeometry(58, 86, 260, 24);
  Label2->setGeometry(58, 118, 260, 24);

  const QString editStyle = QStringLiteral(
      "QLineEdit { background: white; border: 1px solid rgb(122, 166, 212); border-radius: 3px; padding: 0 4px;"
      " color: rgb(20, 50, 90); lineedit-password-character: 42; }"
      "QLineEdit:focus { border: 1px solid rgb(40, 120, 200); }"
      "QLineEdit:disabled { background: rgb(232, 240, 248); color: rgb(90, 110, 140); }");
  uid = new QLineEdit(this);
  uid->setObjectName(QStringLiteral("uid"));
  pwd = new QLineEdit(this);
  pwd->setObjectName(QStringLiteral("pwd"));
  pwd->setEchoMode(QLineEdit::Password);
  for (QLineEdit* e : {uid, pwd}) {
    // Account and password are both limited to 20 characters.
    e->setMaxLength(20);
    e->setFont(Skin::font(13, true));
    e->setStyleSheet(editStyle);
  }
  uid->setGeometry(106, 86, 178, 24);
  pwd->setGeometry(106, 118, 178, 24);
  connect(uid, &QLineEdit::returnPressed, this, &TForm1::uidKeyPress);
  connect(pwd, &QLineEdit::returnPressed, this, &TForm1::pwdKeyPress);
  // The account and password of the Session are those of the two boxes.
  connect(uid, &QLineEdit::textChanged, this, [this](const QString& text) { ctx_.session.uid = text; });
  connect(pwd, &QLineEdit::textChanged, this, [this](const QString& text) { ctx_.session.pwd = text; });
}

void TForm1::buildCheckBoxes() {
  QPalette labelPal = palette();
  labelPal.setColor(QPalette::WindowText, Skin::frameColor());
  CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(QStringLiteral("来宾登录"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  for (QCheckBox* c : {CheckBox1, CheckBox2}) {
    c->setFont(Skin::font(12));
    c->setPalette(labelPal);
    c->setCursor(Qt::PointingHandCursor);
  }
  CheckBox1->setGeometry(106, 150, 86, 20);
  CheckBox2->setGeometry(202, 150, 86, 20);
  connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
}

void TForm1::buildButtons() {
  LbSpeedButton2 = new QPushButton(QStringLiteral(" 登 录"), this);
  LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
  LbSpeedButton2->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; border: 1px solid rgb(20, 90, 160); border-radius: 4px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(76, 156, 226), stop:1 rgb(30, 110, 186)); }"
      "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 rgb(96, 172, 236), stop:1 rgb(44, 126, 202)); }"
      "QPushButton:pressed { background: rgb(30, 104, 176); }"
      "QPushButton:disabled { color: rgb(226, 236, 246); border: 1px solid rgb(120, 150, 186);"
      " background: rgb(150, 182, 216); }"));
  LbSpeedButton1 = new QPushButton(QStringLiteral(" 注册账号"), this);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton1->setStyleSheet(
      QStringLiteral("QPushButton { color: rgb(28, 86, 146); border: 1px solid rgb(122, 166, 212); border-radius: 4px;"
                     " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 rgb(226, 238, 252)); }"
                     "QPushButton:hover { border: 1px solid rgb(40, 120, 200); }"
                     "QPushButton:pressed { background: rgb(214, 230, 248); }"));
  for (QPushButton* b : {LbSpeedButton2, LbSpeedButton1}) {
    b->setFont(Skin::font(13, true));
    b->setCursor(Qt::PointingHandCursor);
  }
  LbSpeedButton2->setGeometry(106, 180, 84, 30);
  LbSpeedButton1->setGeometry(200, 180, 84, 30);
  // The button logs in over HTTP, while Enter in the password box (pwdKeyPress) logs in over SOAP.
  connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm1::LbSpeedButton2Click);
  connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm1::LbSpeedButton1Click);
}

// The hidden endpoint box, following the Session, and the status line of a running login.
void TForm1::buildServiceBox() {
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setTextFormat(Qt::PlainText);
  status->setFont(Skin::font(12));
  status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette statusPal = status->palette();
  statusPal.setColor(QPalette::WindowText, Skin::frameColor());
  status->setPalette(statusPal);
  // Status texts end at x 100, before the login button at x 106.
  status->setGeometry(8, 184, 92, 22);  // left of the login button

  service_url = new QLineEdit(this);
  service_url->setObjectName(QStringLiteral("service_url"));
  service_url->setText(ctx_.session.service_url);
  service_url->hide();
  // The hidden endpoint box follows the Session (login, balance refresh).
  connect(&ctx_.session, &Session::changed, this, [this] {
    // Setting the text only when it differs avoids a needless textChanged on every Session change.
    if (service_url->text() != ctx_.session.service_url) service_url->setText(ctx_.session.service_url);
  });
}

// The tray icon and its menu.
void TForm1::buildTray() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* showHide = PopupMenu1->addAction(QStringLiteral("显示/隐藏(&G)"));
  showHide->setObjectName(QStringLiteral("N1"));
  QAction* update = PopupMenu1->addAction(QStringLiteral("检查更新"));
  update->setObjectName(QStringLiteral("N2"));
  PopupMenu1->addSeparator();
  QAction* quit = PopupMenu1->addAction(QStringLiteral("退出(&X)"));
  quit->setObjectName(QStringLiteral("N3"));
  connect(showHide, &QAction::triggered, this, &TForm1::trayToggle);
  connect(update, &QAction::triggered, this, &TForm1::checkUpdateClick);
  // Ends the program at once: no question, the message text is not kept.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  TrayIcon1 = new QSystemTrayIcon(Skin::appIcon(), this);
  TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1->setToolTip(QStringLiteral("短信平台"));
  TrayIcon1->setContextMenu(PopupMenu1);
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click toggles; other activations, such as the context click, are left to the
    // menu.
    if (reason == QSystemTrayIcon::Trigger) trayToggle();
  });
  // Without a system tray the icon stays hidden, and trayMinimize() minimises the windows normally
  // instead.
  if (trayAvailable()) TrayIcon1->show();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  // The rounded 8-pixel outline is made again at each resize, so the window shape always matches
  // its size.
  Skin::setWindowShape(this, QRegion(path.toFillPolygon().toPolygon()));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first non-spontaneous show centres the window and runs FormShow(); later shows, such
  // as after the main window, keep the position and the typed text.
  if (event->spontaneous() || shownOnce_) return;
  shownOnce_ = true;
  // Before the window has a screen, the primary screen is used.
  if (QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect r = rect();
    r.moveCenter(scr->availableGeometry().center());
    move(r.topLeft());
  }
  FormShow();
}

void TForm1::setShellWindows(TForm2* main, TForm11* signUp) {
  main_ = main;
  signUp_ = signUp;
  // A completed sign-up fills in the new account and password, and through textChanged the Session
  // too.
  connect(signUp_, &TForm11::registered, this, [this](const QString& account, const QString& password) {
    uid->setText(account);
    pwd->setText(password);
  });
}

void TForm1::FormShow() {
  startUpdateCheck();

  Config config;
  Session& s = ctx_.session;
  // main_ is dereferenced here, so setShellWindows() must have run before the first show.
  main_->softname->setText(config.cop());
  s.agentcode = config.agentcode();
  const bool hideSignUp = config.hideSignUp();
  uid->setText(config.uid());
  pwd->setText(config.rememberedPassword());
  s.uid = uid->text();
  s.pwd = pwd->text();
  // A stored password implies it was remembered, so the remember box starts checked.
  if (!pwd->text().isEmpty()) CheckBox1->setChecked(true);
  // A remembered account leaves only the password to type (or confirm with Enter).
  if (uid->text().trimmed().isEmpty()) {
    uid->setFocus();
  } else {
    pwd->setFocus();
    pwd->selectAll();
  }
  const QString title = main_->softname->text();
  // The tray's tooltip holds fewer than 64 bytes in the system code page.
  if (Gbk::byteLength(title) < 64) trayTitle_ = title;
  // Applies the reply count again so the tooltip picks up the new title.
  setNewReplies(newReplies_);
  if (hideSignUp) {
    LbSpeedButton1->hide();
    // With no sign-up button, the login button grows from x 106 and width 84 to x 116 and width
    // 134.
    LbSpeedButton2->setGeometry(LbSpeedButton2->x() + 10, LbSpeedButton2->y(), LbSpeedButton2->width() + 50,
                                LbSpeedButton2->height());
  }
  // No view shows these values before a login, and the SMS pane must not
  // recount its text with the limit of no account: the login announces them.

  loadBackground(config.loginbg());
}

void TForm1::loadBackground(const QString& name) {
  // A name is taken relative to the current directory, as the picture loader does.
  const QString file = QDir::current().absoluteFilePath(name);
  if (QFileInfo::exists(file)) {
    const QPixmap picture(file);
    if (!picture.isNull()) {
      bglogin->setPicture(picture, true);
      return;
    }
  } else if (name == QLatin1String(kDefaultLoginBg)) {
    // No picture of the installation's own: the drawn background stays.
    return;
  }
  Dialogs::instance().error(QStringLiteral("无法加载登录背景图片：") + name);
}

void TForm1::guestEntry(bool byButton) {
  applyLogin(GuestEntry(uid->text(), byButton, ctx_.session));
}

void TForm1::applyLogin(const LoginOutcome& outcome) {
  if (outcome.enter) {
    // The SMS text is set before the main window is shown, and the notices are shown over it.
    if (outcome.setMessageText) ctx_.navigator.setMessageText(PaneId::Sms, outcome.messageText);
    hide();
    main_->show();
    ShowNotices(outcome.notices);
    // From here on the replies come by themselves (not for a guest).
    ctx_.navigator.startReplyPolling();
    ctx_.navigator.startTeamLink();
    ctx_.navigator.offerUnfinishedTask();
    return;
  }
  // A refused login keeps this window open and only shows the notices.
  ShowNotices(outcome.notices);
  if (outcome.focusAccount) uid->setFocus();
}

void TForm1::LbSpeedButton2Click() {
  // Guest mode skips the network login on both paths; `true` tells GuestEntry that the button was
  // used, not Enter.
  if (CheckBox2->isChecked()) {
    guestEntry(true);
    return;
  }
  httpLogin();
}

void TForm1::pwdKeyPress() {
  if (CheckBox2->isChecked()) {
    guestEntry(false);
    return;
  }
  soapLogin();
}

void TForm1::uidKeyPress() {
  pwd->setFocus();
}

BusySign TForm1::loginBusy() const {
  return {{uid, pwd, CheckBox1, CheckBox2, LbSpeedButton2}, status, QStringLiteral("正在登录…")};
}

void TForm1::httpLogin() {
  const QString account = uid->text().trimmed();
  const QString password = pwd->text().trimmed();
  const bool remember = CheckBox1->isChecked();
  // Input that CheckLoginInput refuses is answered at once with no request.
  if (const auto refused = CheckLoginInput(account, password)) return applyLogin(*refused);
  const QString url = LoginPageUrl(account, password);
  RunInBackground(
      this, loginBusy(), [url] { return HttpGetText(url); },
      [this, account, password, remember](const QString& reply) {
        Config config;
        applyLogin(ApplyHttpLoginReply(reply, account, password, remember, ctx_.session, config));
      });
}

void TForm1::soapLogin() {
  const QString account = uid->text().trimmed();
  const QString password = pwd->text().trimmed();
  const bool remember = CheckBox1->isChecked();
  if (const auto refused = CheckLoginInput(account, password)) return applyLogin(*refused);
  // The shared client keeps the login's settings; the worker calls through a copy.
  BindLoginClient(HTTPRIO1, service_url->text());
  // The worker takes a copy, so the client shared with the UI thread is never used from two
  // threads.
  const HTTPRIO rio = HTTPRIO1;
  const QString pageUrl = LoginPageUrl(account, password);
  RunInBackground(
      this, loginBusy(), [rio, account, password, pageUrl] { return FetchSoapLogin(rio, account, password, pageUrl); },
      [this, account, password, remember](const SoapLoginReplies& replies) {
        Config config;
        applyLogin(ApplySoapLoginResult(replies, account, password, remember, ctx_.session, config));
      });
}

void TForm1::startUpdateCheck() {
  GETHTTPThread::launch();
}

void TForm1::checkUpdateClick() {
  StartUpdater();
}

void TForm1::setNewReplies(int count) {
  newReplies_ = count;
  // No new replies: the tooltip shows only the title.
  if (count <= 0) {
    TrayIcon1->setToolTip(trayTitle_);
    return;
  }
  const QString news = QStringLiteral("%1 条新回复").arg(count);
  const QString both = trayTitle_ + u'\n' + news;
  // Within the tooltip's 64 bytes the title stays in front; the count alone otherwise.
  TrayIcon1->setToolTip(Gbk::byteLength(both) < 64 ? both : news);
}

void TForm1::CheckBox2Click() {
  const bool guest = CheckBox2->isChecked();
  // Guest mode fills both boxes with "guest" and locks them; unchecking empties them and unlocks
  // them.
  const QString text = guest ? QStringLiteral("guest") : QString();
  uid->setText(text);
  pwd->setText(text);
  uid->setEnabled(!guest);
  pwd->setEnabled(!guest);
}

void TForm1::LbSpeedButton1Click() {
  TForm11* signUp = signUp_;
  // Centred over the login window, and whole on its screen. Its frame is known
  // once the window exists.
  signUp->winId();
  QRect placed(QPoint(0, 0), signUp->frameGeometry().size());
  placed.moveCenter(frameGeometry().center());
  if (const QScreen* scr = screen()) {
    const QRect work = scr->availableGeometry();
    // The qMax keeps the bounds ordered when the window is wider than the work area, which pins it
    // to the left edge. With a work area from 0 to 1919 and width 400, the left edge stays between
    // 0 and 1520.
    placed.moveLeft(qBound(work.left(), placed.left(), qMax(work.left(), work.right() + 1 - placed.width())));
    placed.moveTop(qBound(work.top(), placed.top(), qMax(work.top(), work.bottom() + 1 - placed.height())));
  }
  signUp->move(placed.topLeft());
  signUp->agentcode->setText(ctx_.session.agentcode);
  // The sign-up dialog runs modally; its registered signal fills the boxes through
  // setShellWindows()'s connection.
  signUp->exec();
}

bool TForm1::trayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TForm1::programMinimized() const {
  // Windows hidden into the tray count as minimised, so the toggle restores them.
  if (inTray_) return true;
  for (const QWidget* w : {static_cast<const QWidget*>(this), static_cast<const QWidget*>(main_)}) {
    if (w->isVisible() && w->isMinimized()) return true;
  }
  return false;
}

void TForm1::trayMinimize() {
  const QList<QWidget*> windows{this, main_};
  if (!trayAvailable()) {
    // Without a tray, the visible windows are only minimised, and inTray_ stays false.
    for (QWidget* w : windows)
      if (w->isVisible()) w->showMinimized();
    return;
  }
  // Into the tray: the windows and their taskbar buttons go away.
  trayHidden_.clear();
  for (QWidget* w : windows) {
    if (!w->isVisible()) continue;
    // Only the windows that were visible are remembered, so a restore does not show a window that
    // was hidden before.
    trayHidden_ << w;
    // The minimised flag is cleared before hiding, so a later show() brings the window back in its
    // normal state.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->hide();
  }
  inTray_ = true;
}

void TForm1::trayRestore() {
  if (inTray_) {
    inTray_ = false;
    // The list is copied and emptied before showing, so a minimise started during the restore
    // begins with an empty list.
    const QList<QWidget*> windows = trayHidden_;
    trayHidden_.clear();
    for (QWidget* w : windows) {
      w->show();
      w->raise();
      w->activateWindow();
    }
    return;
  }
  // Outside the tray, only visible windows that are minimised are restored and brought forward.
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(main_)}) {
    if (w->isVisible() && w->isMinimized()) {
      w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
      w->raise();
      w->activateWindow();
    }
  }
}

void TForm1::trayToggle() {
  if (programMinimized())
    trayRestore();
  else
    trayMinimize();
}

void TForm1::mainWindowMinimized() {
  // Deferred to the event loop so that the main window's state change finishes before the windows
  // are hidden.
  if (trayAvailable()) QTimer::singleShot(0, this, &TForm1::trayMinimize);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A minimise of this window itself also goes into the tray, deferred for the same reason.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable())
    QTimer::singleShot(0, this, &TForm1::trayMinimize);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The close is always accepted; closed() lets the rest of the program end.
  event->accept();
  TrayIcon1->hide();
  Q_EMIT closed();
}
