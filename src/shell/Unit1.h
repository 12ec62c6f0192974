#pragma once
// The login window: the program's first window, whose closing ends the
// program. It reads the branding and the remembered login from lumex.ini when
// shown, logs in to the service or enters as a guest, opens the sign-up
// dialog, and owns the tray icon with its menu. Creating it opens the local
// database.
// A login asks the service off the UI thread (widgets/Background): the window stays
// alive, the login controls are disabled and "正在登录…" shows until the reply is applied.
// Partners: Unit1.cpp; account/Login, account/UpdateCheck, data/DatabaseMaintenance,
// settings/Config; tests/gui/tst_shell_login.cpp, tst_account_windows.cpp.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include "service/Service.h"
#include "widgets/Skin.h"

struct BusySign;
struct WindowContext;
struct LoginOutcome;
class TForm2;
class TForm11;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(WindowContext& ctx, QWidget* parent = nullptr);

  // The shell windows the login window leads to: the main window it opens after a
  // login and the sign-up dialog, whose new account fills the login boxes.
  void setShellWindows(TForm2* main, TForm11* signUp);

  // Tray handling shared with the main window's minimise button. Without a
  // tray on the desktop, minimising is the ordinary minimise of the window.
  static bool trayAvailable();
  bool programMinimized() const;
  void trayMinimize();
  void trayRestore();

  SkinPicture* bglogin = nullptr;
  SkinPicture* Image2 = nullptr;  // invisible close spot
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* uid = nullptr;
  QLineEdit* pwd = nullptr;
  QCheckBox* CheckBox1 = nullptr;         // 记住密码
  QCheckBox* CheckBox2 = nullptr;         // 来宾登录
  QPushButton* LbSpeedButton2 = nullptr;  // login
  QPushButton* LbSpeedButton1 = nullptr;  // sign-up
  QLineEdit* service_url = nullptr;       // hidden: the Session's SOAP endpoint
  QLabel* status = nullptr;               // "正在登录…" while a login asks the service
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  // The SOAP client of the whole run (GetUserInfo here; the voice, MMS and fax panes).
  HTTPRIO HTTPRIO1;

 public Q_SLOTS:
  // Login button: guest entry when the guest box is ticked, else the HTTP login.
  void LbSpeedButton2Click();
  // Enter in the password box: guest entry when ticked, else the SOAP login (GetUserInfo,
  // then the login page for the values it lacks: see account/Login).
  void pwdKeyPress();
  // Enter in the account box: on to the password box.
  void uidKeyPress();
  void CheckBox2Click();
  void LbSpeedButton1Click();
  // Tray icon click, "显示/隐藏(&G)" and the main window's minimise button.
  void trayToggle();
  // The window system minimised the main window: into the tray when there is one.
  void mainWindowMinimized();
  // "检查更新".
  void checkUpdateClick();
  // The tray's tooltip tells the replies the user has not looked at yet ("N 条新回复").
  void setNewReplies(int count);

 Q_SIGNALS:
  // The login window was closed: the program ends.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The constructor's groups of controls.
  void buildBackground();
  void buildLoginBoxes();
  void buildCheckBoxes();
  void buildButtons();
  void buildServiceBox();
  void buildTray();
  void FormShow();
  void loadBackground(const QString& name);
  // Guest entry; `byButton` is the login button's path (it also sets the MMS price).
  void guestEntry(bool byButton);
  // The service logins: the boxes are read here, the service is asked off the UI
  // thread, and the reply is applied to the Session and shown when it comes.
  void httpLogin();
  void soapLogin();
  // What the window shows while a login runs.
  BusySign loginBusy() const;
  // Shows a login's outcome: into the main window, or its boxes and the focus.
  void applyLogin(const LoginOutcome& outcome);
  // The update check started when the window is first shown.
  void startUpdateCheck();

  WindowContext& ctx_;
  TForm2* main_ = nullptr;
  TForm11* signUp_ = nullptr;
  bool shownOnce_ = false;
  bool inTray_ = false;
  QString trayTitle_ = QStringLiteral("短信平台");  // the tray's tooltip without new replies
  int newReplies_ = 0;
  QList<QWidget*> trayHidden_;
};
