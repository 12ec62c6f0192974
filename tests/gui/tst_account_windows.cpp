// The account windows driven by their controls against the stand-in service:
// the login window's two logins (one Session for one account), files that cannot be
// written at login and at start, guest entry and update items, the sign-up dialog, and
// the maintenance pane.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "account/Session.h"
#include "app/AppContext.h"
#include "data/Database.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "platform/ProtectedData.h"
#include "service/HttpClient.h"
#include "settings/Config.h"
#include "settings/IniFile.h"
#include "shell/Unit1.h"
#include "shell/Unit11.h"
#include "shell/Unit2.h"
#include "shell/Unit7.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

QStringList pathsOf(const QList<RecordedRequest>& requests) {
  QStringList out;
  for (const RecordedRequest& r : requests) out << r.path;
  return out;
}

// Counts the ticks of a 50 ms timer: the UI thread's event loop runs while it ticks.
struct Ticker {
  QTimer timer;
  int ticks = 0;
  Ticker() {
    QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
    timer.start(50);
  }
};

bool busyCursor() {
  return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// Every value of the Session.
QStringList sessionValues(const Session& s) {
  return {s.uid,      s.pwd, s.money, s.dj, s.maxsmstxt, s.vdj, s.fdj, s.cdj, s.service_url, s.timedsms ? "on" : "off",
          s.agentcode};
}

}  // namespace

class TstAccountWindows : public QObject {
  Q_OBJECT
 private:
  StandinFixture standin;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeClock> clock;  // the update check runs at once
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;

  TForm1* login() const { return ctx->form1; }
  // Creates the windows and shows the login window, as the program does; waits
  // for the update check that showing starts.
  bool start() {
    ctx = std::make_unique<AppContext>();
    ctx->form1->show();
    if (!QTest::qWaitForWindowExposed(ctx->form1)) return false;
    return QTest::qWaitFor([this] { return pathsOf(standin.requests()).contains("/download/vesko.txt"); }, 5000);
  }
  // The requests besides the update check's, the SMS pane's news fetch and the replies
  // fetched from the login on.
  QStringList servicePaths() {
    QStringList paths = pathsOf(standin.requests());
    paths.removeAll("/download/vesko.txt");
    paths.removeAll("/softnews.htm");
    paths.removeAll("/sys_port/Gateway/mo.asp");
    return paths;
  }
  QList<FakeDialogs::Shown> shown() const { return dialogs->shown; }

 private Q_SLOTS:
  void initTestCase() {
    SetDefaultHttpTimeouts({2000, 5000});
    QVERIFY(standin.start());
  }
  void init() {
    install = std::make_unique<TempInstall>(QMap<QString, QString>{
        {"ServiceBaseUrl", standin.baseUrl()}, {"SiteBaseUrl", standin.baseUrl()}, {"SoapBaseUrl", standin.baseUrl()}});
    clock = std::make_unique<FakeClock>();
    dialogs = std::make_unique<FakeDialogs>();
    launcher = std::make_unique<FakeLauncher>();
    QVERIFY(standin.setUpdateText("vesko\r\nversion=4.4.0.0"));
    standin.clearRequests();
  }
  void cleanup() {
    ctx.reset();
    launcher.reset();
    dialogs.reset();
    clock.reset();
    install.reset();
  }

  void loginButton() {
    QVERIFY(Config(install->file("lumex.ini")).setLasttxt("会议改到周五"));
    QVERIFY(start());
    QTest::keyClicks(login()->uid, " demo");
    QTest::keyClicks(login()->pwd, "demo2026");
    login()->CheckBox1->setChecked(true);
    QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    QVERIFY(shown().isEmpty());
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(!login()->isVisible());
    QCOMPARE(ctx->session.uid, QStringLiteral("demo"));
    QCOMPARE(ctx->session.pwd, QStringLiteral("demo2026"));  // the gateway and refresh send it
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
    QCOMPARE(ctx->session.cdj, QStringLiteral("0.25"));
    QVERIFY(ctx->session.timedsms);
    QCOMPARE(login()->service_url->text(), standin.soapUrl());
    QCOMPARE(ctx->form3->txt->toPlainText(), QStringLiteral("会议改到周五"));
    QCOMPARE(servicePaths(), QStringList{"/webservice/public/softlogin.asp"});
    QCOMPARE(Config(install->file("lumex.ini")).rememberedPassword(), QStringLiteral("demo2026"));
  }

  void loginButtonWrongPassword() {
    QVERIFY(start());
    QTest::keyClicks(login()->uid, "demo");
    QTest::keyClicks(login()->pwd, "wrong");
    QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    QTRY_COMPARE(dialogs->texts(), (QStringList{"账号或密码错误！", "登录失败：请联系软件厂商。错误码：-03"}));
    QCOMPARE(shown()[0].caption, QStringLiteral("登录提示"));
    QCOMPARE(shown()[0].icon, Dialogs::Icon::Information);
    QVERIFY(login()->isVisible());
    QVERIFY(!ctx->form2->isVisible());
  }

  // A service that answers late: the window stays alive and shows that the login runs,
  // the login cannot be started again meanwhile, and the Session ends as after a quick
  // answer.
  void slowLogin_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("login button") << true;
    QTest::newRow("Enter in the password box") << false;
  }
  void slowLogin() {
    QFETCH(bool, byButton);
    const QString page = byButton ? "/webservice/public/softlogin.asp" : "/Service.asmx";
    // Enter asks the login page after GetUserInfo.
    QStringList paths{page};
    if (!byButton) paths << "/webservice/public/softlogin.asp";
    QStringList quick;
    for (const bool slow : {false, true}) {
      if (slow) {
        cleanup();
        init();
        QVERIFY(standin.failNext("slow", 1, 1500, page));
      }
      QVERIFY(start());
      login()->uid->setText("demo");
      login()->pwd->setText("demo2026");
      Ticker ticker;
      if (byButton)
        QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
      else
        QTest::keyClick(login()->pwd, Qt::Key_Return);
      if (slow) {
        for (QWidget* w : QList<QWidget*>{login()->LbSpeedButton2, login()->pwd, login()->uid, login()->CheckBox2})
          QVERIFY(!w->isEnabled());
        QCOMPARE(login()->status->text(), QStringLiteral("正在登录…"));
        QVERIFY(busyCursor());
        QVERIFY(!SaveScreenshot(login(), "account-shots", QStringLiteral("login_busy_%1").arg(byButton)).isEmpty());
        // Neither path starts a second login meanwhile.
        QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
        QTest::keyClick(login()->pwd, Qt::Key_Return);
        QTRY_VERIFY(ticker.ticks >= 10);
        QVERIFY(login()->isVisible());
        QVERIFY(!ctx->form2->isVisible());
      }
      QTRY_VERIFY_WITH_TIMEOUT(ctx->form2->isVisible(), 10000);
      QVERIFY(!login()->isVisible());
      QVERIFY(shown().isEmpty());
      QCOMPARE(servicePaths(), paths);
      QVERIFY(login()->status->text().isEmpty());
      QVERIFY(login()->LbSpeedButton2->isEnabled());
      QVERIFY(!busyCursor());
      if (!slow) quick = sessionValues(ctx->session);
    }
    QCOMPARE(sessionValues(ctx->session), quick);
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
  }

  // The service's text in a failure is shown as it came: blanks restored, markup as text.
  void failureStatusIsPlainText() {
    QVERIFY(start());
    login()->uid->setText("demo");
    login()->pwd->setText("demo2026");
    QVERIFY(standin.replyNext("/webservice/public/softlogin.asp", "<b>x</b> a^b|1|2"));
    QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    QTRY_COMPARE(dialogs->texts(), QStringList{"登录失败：请联系软件厂商。错误码：<b>x</b> a b"});
    QVERIFY(login()->isVisible());
  }

  void enterInPassword() {
    QVERIFY(start());
    QTest::keyClicks(login()->uid, "demo");
    QTest::keyClick(login()->uid, Qt::Key_Return);
    QTest::keyClicks(login()->pwd, "demo2026");
    QTest::keyClick(login()->pwd, Qt::Key_Return);
    QVERIFY(shown().isEmpty());
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(!login()->isVisible());
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
    QCOMPARE(ctx->session.maxsmstxt, QStringLiteral("70"));
    QCOMPARE(servicePaths(), (QStringList{"/Service.asmx", "/webservice/public/softlogin.asp"}));
    // Without "记住密码" the password is forgotten.
    QCOMPARE(Config(install->file("lumex.ini")).uid(), QStringLiteral("demo"));
    QCOMPARE(Config(install->file("lumex.ini")).rememberedPassword(), QString());
  }

  // Both logins of one account end with the same Session and the same SMS pane. The
  // account's values all differ from the Session's defaults, so a value a login leaves
  // alone shows; the Session's first SOAP endpoint names the stand-in "localhost", so the
  // endpoint the login page announces shows too.
  void bothLoginsSameSession_data() {
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("login button") << true << QStringList{"/webservice/public/softlogin.asp"};
    QTest::newRow("Enter in the password box")
        << false << QStringList{"/Service.asmx", "/webservice/public/softlogin.asp"};
  }
  void bothLoginsSameSession() {
    QFETCH(bool, byButton);
    QFETCH(QStringList, paths);
    QVERIFY(standin.createAccount({{"uid", "wang"},
                                   {"pwd", "wang2026"},
                                   {"balance", 57.3},
                                   {"sms_price", 0.06},
                                   {"mms_price", 0.35},
                                   {"voice_price", 0.12},
                                   {"fax_price", 0.45},
                                   {"chars_per_sms", 65},
                                   {"timed_sms", true}}));
    QString soapBase = standin.baseUrl();
    soapBase.replace("127.0.0.1", "localhost");
    install->setSettings(
        {{"ServiceBaseUrl", standin.baseUrl()}, {"SiteBaseUrl", standin.baseUrl()}, {"SoapBaseUrl", soapBase}});
    QVERIFY(start());
    QCOMPARE(ctx->session.service_url, soapBase + "/Service.asmx");
    QVERIFY(!ctx->session.timedsms);
    standin.clearRequests();

    QTest::keyClicks(login()->uid, "wang");
    QTest::keyClicks(login()->pwd, "wang2026");
    if (byButton)
      QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    else
      QTest::keyClick(login()->pwd, Qt::Key_Return);
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(shown().isEmpty());
    QCOMPARE(sessionValues(ctx->session), (QStringList{"wang", "wang2026", "57.30", "0.06", "65", "0.12", "0.45",
                                                       "0.35", standin.soapUrl(), "on", "LUMEX"}));
    QCOMPARE(login()->service_url->text(), standin.soapUrl());
    // On the wire: each way's own request, the page asked as the balance refresh asks it.
    QCOMPARE(servicePaths(), paths);
    for (const RecordedRequest& r : standin.requests())
      if (r.path == "/webservice/public/softlogin.asp")
        QCOMPARE(r.query, QStringLiteral("uid=wang&pwd=wang2026&proid=1"));

    // The SMS pane: the account's prices in its cost lines and the scheduled-send row.
    TForm3* sms = ctx->form3;
    QTRY_VERIFY(sms->isVisible());
    QCOMPARE((QStringList{sms->dj->text(), sms->cdj->text(), sms->vdj->text(), sms->fdj->text()}),
             (QStringList{"0.06", "0.35", "0.12", "0.45"}));
    QVERIFY(sms->scheduleRow->isVisible());
    QVERIFY(sms->chk1->isVisible());
  }

  // A file that cannot be written is named with the reason, never blamed on the
  // Internet; a login the service accepted goes on. The target is made unwritable with
  // a directory in its place (a folder where the data folder should be, for the
  // database), which stops root as well; each row first proves that the write fails.
  void unwritableFileIsNamed_data() {
    QTest::addColumn<QString>("blocked");  // "lumex.ini", "key" or "data folder"
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("message");  // %1: the blocked file or folder
    const QString ini =
        "无法保存设置文件“%1”：这个名字被一个文件夹占用\n登录成功，但账号和密码没有保存，下次登录需重新输入。";
    const QString key =
        "无法保存密码密钥文件“%1”：Filename refers to a directory\n登录成功，但密码没有保存，下次登录需重新输入。";
    QTest::newRow("lumex.ini, login button") << "lumex.ini" << true << ini;
    QTest::newRow("lumex.ini, Enter") << "lumex.ini" << false << ini;
    QTest::newRow("key file, login button") << "key" << true << key;
    QTest::newRow("key file, Enter") << "key" << false << key;
    QTest::newRow("data folder at start")
        << "data folder" << false
        << "无法新建本地数据库 db.db（文件夹“%1”）：Not a directory。本次运行不能保存任何记录。";
  }
  void unwritableFileIsNamed() {
    QFETCH(QString, blocked);
    QFETCH(bool, byButton);
    QFETCH(QString, message);
    QString target;  // the file a write fails on
    QString named;   // the path the message names
    if (blocked == "lumex.ini") {
      named = target = install->file("lumex.ini");
      QVERIFY(QDir().mkpath(target));
    } else if (blocked == "key") {
      named = target = ProtectedData::keyFilePath();
      QVERIFY(QDir().mkpath(target));
    } else {
      // The data folder's name is held by a plain file: nothing can be made inside it.
      named = install->file("data");
      target = named + "/db.db";
      install->writeFile("data", "not a folder");
      InstallDir::setPath(named);
    }
    QFile probe(target);
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    const QString expected = message.arg(named);

    QVERIFY(start());
    if (blocked == "data folder") {
      QCOMPARE(dialogs->texts(), QStringList{expected});
      QCOMPARE(shown()[0].icon, Dialogs::Icon::Warning);
      QVERIFY(!QFileInfo::exists(target));
      return;
    }
    QVERIFY(shown().isEmpty());
    login()->uid->setText("demo");
    login()->pwd->setText("demo2026");
    login()->CheckBox1->setChecked(blocked == "key");
    if (byButton)
      QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    else
      QTest::keyClick(login()->pwd, Qt::Key_Return);
    QTRY_VERIFY(ctx->form2->isVisible());
    QVERIFY(!login()->isVisible());
    QCOMPARE(dialogs->texts(), QStringList{expected});
    QCOMPARE(shown()[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(shown()[0].caption, QStringLiteral("登录提示"));
    QCOMPARE(ctx->session.money, QStringLiteral("100.00"));
    QVERIFY(ctx->session.timedsms);
    if (blocked == "key") {
      // The account is kept; the password is not, neither in the clear nor as before.
      const Config config(install->file("lumex.ini"));
      QCOMPARE(config.uid(), QStringLiteral("demo"));
      QCOMPARE(IniFile(install->file("lumex.ini")).readString("login", "pwd", "absent"), QString());
    }
  }

  void guestSendsNothing_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("login button") << true;
    QTest::newRow("enter key") << false;
  }
  void guestSendsNothing() {
    QFETCH(bool, byButton);
    QVERIFY(start());
    QTest::mouseClick(login()->CheckBox2, Qt::LeftButton);
    QCOMPARE(login()->uid->text(), QStringLiteral("guest"));
    if (byButton)
      QTest::mouseClick(login()->LbSpeedButton2, Qt::LeftButton);
    else
      login()->pwdKeyPress();
    QTRY_VERIFY(ctx->form2->isVisible());
    QCOMPARE(dialogs->texts(), QStringList{"您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！"});
    QVERIFY(ctx->session.isGuest());
    QVERIFY(servicePaths().isEmpty());
    QVERIFY(!QFile::exists(install->file("lumex.ini")));
  }

  // Showing the login window starts the update check; a newer version starts the updater.
  void updateCheckOnShow() {
    QVERIFY(standin.setUpdateText("vesko\r\nversion=4.4.1.0"));
    QVERIFY(QDir(install->path()).mkpath("updatedir/x"));
    QVERIFY(start());
    QTRY_COMPARE(launcher->starts().size(), 1);
    QCOMPARE(launcher->starts()[0].program, install->file("Update"));
    QVERIFY(launcher->starts()[0].arguments.isEmpty());
    QVERIFY(!QFileInfo::exists(install->file("updatedir")));
    QCOMPARE(clock->sleeps(), QList<int>{5000});
  }

  void trayCheckUpdate() {
    QVERIFY(start());
    QVERIFY(QDir(install->path()).mkpath("backup/y"));
    auto* item = login()->PopupMenu1->findChild<QAction*>("N2");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("检查更新"));
    item->trigger();
    // No comparison: the version is current and the updater starts all the same.
    QCOMPARE(launcher->starts().size(), 1);
    QCOMPARE(launcher->starts()[0].workingDir, install->path());
    QVERIFY(!QFileInfo::exists(install->file("backup")));
  }

  // The sign-up dialog opens centred over the login window, and whole on the
  // screen when the login window sits at its edge.
  void signUpPlacement_data() {
    QTest::addColumn<QPoint>("loginAt");
    QTest::addColumn<bool>("centred");
    QTest::newRow("middle of the screen") << QPoint(400, 300) << true;
    QTest::newRow("top-left corner") << QPoint(0, 0) << false;
  }
  void signUpPlacement() {
    QFETCH(QPoint, loginAt);
    QFETCH(bool, centred);
    QVERIFY(start());
    login()->move(loginAt);
    TForm11* dlg = ctx->form11;
    QRect placed;
    QTimer::singleShot(0, dlg, [&] {
      placed = dlg->frameGeometry();
      dlg->reject();
    });
    QTest::mouseClick(login()->LbSpeedButton1, Qt::LeftButton);
    QVERIFY(placed.isValid());
    const QPoint off = placed.center() - login()->frameGeometry().center();
    if (centred)
      QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(QString("off by %1,%2").arg(off.x()).arg(off.y())));
    QVERIFY(login()->screen()->availableGeometry().contains(placed));
    // Over the login window in both cases.
    QVERIFY(placed.intersects(login()->frameGeometry()));
  }

  // The sign-up button shows the dialog modally; a successful sign-up fills the
  // login boxes and closes it.
  void signUpFromLogin() {
    QVERIFY(start());
    login()->move(400, 300);
    TForm11* dlg = ctx->form11;
    QPoint placed;
    QString agent;
    bool modal = false;
    QTimer::singleShot(0, dlg, [&] {
      placed = dlg->pos();
      agent = dlg->agentcode->text();
      modal = dlg->isModal() && dlg->isVisible();
      dlg->auid->setText("zhou9");
      dlg->apwd->setText("zh2026ab");
      dlg->arpwd->setText("zh2026ab");
      dlg->linkman->setText("周");
      QTest::keyClicks(dlg->mob, "13912345678");
      QTest::mouseClick(dlg->LbSpeedButton1, Qt::LeftButton);
    });
    // Should the dialog stay open, close it so that the test ends.
    QTimer::singleShot(15000, dlg, [dlg] { dlg->reject(); });
    const bool tickedBefore = login()->CheckBox1->isChecked();
    QTest::mouseClick(login()->LbSpeedButton1, Qt::LeftButton);
    QCOMPARE(QRect(placed, dlg->frameGeometry().size()).center(), login()->frameGeometry().center());
    QCOMPARE(agent, QStringLiteral("LUMEX"));
    QVERIFY(modal);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dialogs->texts(), QStringList{"恭喜！注册成功！"});
    QCOMPARE(shown()[0].caption, QStringLiteral("Parlevo"));
    QCOMPARE(login()->uid->text(), QStringLiteral("zhou9"));
    QCOMPARE(login()->pwd->text(), QStringLiteral("zh2026ab"));
    QCOMPARE(login()->CheckBox1->isChecked(), tickedBefore);
    QVERIFY(!standin.account("zhou9").isEmpty());
  }

  void signUpDialog() {
    QVERIFY(start());
    TForm11* dlg = ctx->form11;
    QCOMPARE(dlg->windowTitle(), QStringLiteral("注册账号"));
    QCOMPARE(dlg->size(), QSize(356, 377));
    QCOMPARE(dlg->palette().color(QPalette::Window), QColor(235, 247, 250));
    QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(dlg->agentcode->isHidden());
    QCOMPARE(dlg->auid->maxLength(), 20);
    QCOMPARE(dlg->addr->maxLength(), 500);
    QCOMPARE(dlg->apwd->echoMode(), QLineEdit::Password);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));

    // The mobile box takes digits and backspace only.
    QTest::keyClicks(dlg->mob, "13a8-0 0.1");
    QCOMPARE(dlg->mob->text(), QStringLiteral("138001"));
    QTest::keyClick(dlg->mob, Qt::Key_Backspace);
    QCOMPARE(dlg->mob->text(), QStringLiteral("13800"));
    QTest::keyClicks(dlg->auid, "a-b c");
    QCOMPARE(dlg->auid->text(), QStringLiteral("a-b c"));

    // A failing check: its message, nothing sent, the dialog stays.
    dlg->apwd->setText("zh2026ab");
    dlg->arpwd->setText("zh2026ab");
    dlg->linkman->setText("周");
    QTest::mouseClick(dlg->LbSpeedButton1, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"手机为空或格式不对！"});
    QCOMPARE(shown()[0].caption, QStringLiteral("Parlevo"));
    QVERIFY(dlg->isVisible());
    QVERIFY(servicePaths().isEmpty());

    // The service refuses: its message, the dialog stays with its contents.
    dialogs->clear();
    dlg->auid->setText("demo");
    dlg->mob->setText("13912345678");
    QTest::mouseClick(dlg->LbSpeedButton1, Qt::LeftButton);
    QVERIFY(!dlg->LbSpeedButton1->isEnabled());
    QCOMPARE(dlg->status->text(), QStringLiteral("正在注册…"));
    QVERIFY(!SaveScreenshot(dlg, "account-shots", "signup_busy").isEmpty());
    QTRY_COMPARE(dialogs->texts(), QStringList{"账号已被注册，请换个账号试试！"});
    QVERIFY(dlg->LbSpeedButton1->isEnabled());
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->mob->text(), QStringLiteral("13912345678"));

    QTest::mouseClick(dlg->LbSpeedButton2, Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
  }

  void maintenancePane() {
    QVERIFY(start());
    ctx->session.uid = " demo ";
    ctx->session.pwd = "demo2026";
    ctx->session.notifyChanged();
    ctx->form2->show();
    ctx->form2->ShowPane(ctx->form7);
    TForm7* pane = ctx->form7;
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    QCOMPARE(pane->windowTitle(), QStringLiteral("系统维护"));
    QCOMPARE(pane->Label1->text(), QStringLiteral("当前版本号：4.4.0.0"));
    QCOMPARE(pane->loginuser->text(), QStringLiteral("demo"));
    QCOMPARE(pane->newpwd->maxLength(), 50);
    QTreeWidget* tree = pane->tv1;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("系统维护"));
    QVERIFY(root->isExpanded());
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i) children << root->child(i)->text(0);
    QCOMPARE(children, (QStringList{"修改密码", "余额查询", "备份数据", "恢复备份", "在线升级", "团队数据库"}));

    // The balance: once per selection; selecting it again does nothing.
    tree->setCurrentItem(root->child(1));
    QTRY_COMPARE(dialogs->texts(), QStringList{"您的余额是:100.00 元"});
    QCOMPARE(shown()[0].caption, QStringLiteral("Parlevo"));
    QVERIFY(tree->isEnabled());
    tree->setCurrentItem(root->child(1));
    QCOMPARE(servicePaths().size(), 1);
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(1));
    QTRY_COMPARE(dialogs->texts().size(), 2);
    QCOMPARE(servicePaths().size(), 2);

    // The backup: cancelled, then to a chosen file.
    dialogs->clear();
    dialogs->queueFile(QString());
    tree->setCurrentItem(root->child(2));
    QVERIFY(dialogs->texts().isEmpty());
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QVERIFY(dialogs->fileAsks[0].save);
    QVERIFY(dialogs->fileAsks[0].filter.isEmpty());
    QCOMPARE(QFileInfo(dialogs->fileAsks[0].dir).fileName(), QStringLiteral("数据备份_2026-12-16.db"));
    const QString target = install->file("copy.db");
    dialogs->queueFile(target);
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(2));
    QCOMPARE(dialogs->texts(), QStringList{"已成功备份至：" + target});
    QVERIFY(QFileInfo(target).size() > 0);
    // The next backup starts in the folder of that one.
    dialogs->queueFile(QString());
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(2));
    QCOMPARE(dialogs->fileAsks.last().dir, QDir(install->path()).filePath(QStringLiteral("数据备份_2026-12-16.db")));

    // The restore: a backup file is chosen, the replacement asked; "否" changes nothing.
    Database::conn1().exec(QStringLiteral("INSERT INTO telbook (mobno, uid) VALUES ('13900000009', 'demo')"));
    dialogs->clear();
    dialogs->queueFile(target);
    dialogs->queueAnswer(Dialogs::Answer::No);
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(3));
    QCOMPARE(dialogs->fileAsks.last().save, false);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Question);
    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT count(*) FROM telbook")).rows[0][0].toInt(), 1);
    // "是": the backup (taken before the contact was added) is in place, what it holds is
    // told, the former file kept aside.
    dialogs->clear();
    dialogs->queueFile(target);
    dialogs->queueAnswer(Dialogs::Answer::Yes);
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(3));
    QCOMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown[1].icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs->shown[1].caption, QStringLiteral("恢复备份"));
    QVERIFY2(
        dialogs->shown[1].text.startsWith(QStringLiteral("已从备份 copy.db 恢复数据库，其中有：\n  联系人：0 条\n")),
        qPrintable(dialogs->shown[1].text));
    QVERIFY(dialogs->shown[1].text.contains(QStringLiteral("原来的数据库已保留为 db.db.before-restore-")));
    QCOMPARE(Database::conn1().exec(QStringLiteral("SELECT count(*) FROM telbook")).rows[0][0].toInt(), 0);
    QCOMPARE(QDir(install->path()).entryList({QStringLiteral("db.db.before-restore-*")}).size(), 1);
    // A file that is not a backup: refused with the reason, as a warning; nothing changes.
    install->writeFile(QStringLiteral("notes.db"), "13900000001\n13900000002\n");
    const QByteArray current = [&] {
      QFile f(install->file("db.db"));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialogs->clear();
    dialogs->queueFile(install->file(QStringLiteral("notes.db")));
    dialogs->queueAnswer(Dialogs::Answer::Yes);
    tree->setCurrentItem(root->child(0));
    tree->setCurrentItem(root->child(3));
    QCOMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown[1].icon, Dialogs::Icon::Warning);
    QCOMPARE(dialogs->shown[1].text,
             QStringLiteral("不能恢复备份 notes.db：无法用本机的数据库密码打开（文件已损坏或密码不符）。\n"
                            "当前的数据库没有改动。"));
    QCOMPARE(QDir(install->path()).entryList({QStringLiteral("db.db.before-restore-*")}).size(), 1);
    {
      Database::conn1().close();
      QFile f(install->file("db.db"));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), current);
    }

    // The online update: no comparison.
    QVERIFY(QDir(install->path()).mkpath("updatedir/z"));
    tree->setCurrentItem(root->child(4));
    QCOMPARE(launcher->starts().size(), 1);
    QVERIFY(!QFileInfo::exists(install->file("updatedir")));
  }

  void passwordChange() {
    QVERIFY(standin.createAccount({{"uid", "wu"}, {"pwd", "wu2026"}}));
    QVERIFY(start());
    ctx->session.uid = "wu";
    ctx->session.pwd = "wu2026";
    TForm7* pane = ctx->form7;
    pane->show();
    QTest::keyClicks(pane->oldpwd, "wu2026");
    QTest::keyClicks(pane->newpwd, "123");
    QTest::keyClicks(pane->newpwd2, "123");
    QTest::mouseClick(pane->LbSpeedButton1, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"密码太简单！建议字母+数字。"});
    QVERIFY(servicePaths().isEmpty());

    // The new password typed differently the second time: nothing is sent, the second box
    // is emptied for typing again.
    dialogs->clear();
    pane->newpwd->setText("wu2027xy");
    pane->newpwd2->setText("wu2027yx");
    QTest::mouseClick(pane->LbSpeedButton1, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"两次输入的新密码不一样，请重新输入！"});
    QVERIFY(servicePaths().isEmpty());
    QVERIFY(pane->newpwd2->text().isEmpty());
    QCOMPARE(pane->focusWidget(), pane->newpwd2);
    QVERIFY(!SaveScreenshot(pane, "account-shots", "maintenance_password").isEmpty());

    // A slow service: the pane stays alive, the change cannot be started twice.
    dialogs->clear();
    pane->newpwd2->setText("wu2027xy");
    QVERIFY(standin.failNext("slow", 1, 1500, "/webservice/public/editpwd.asp"));
    Ticker ticker;
    QTest::mouseClick(pane->LbSpeedButton1, Qt::LeftButton);
    QVERIFY(!pane->LbSpeedButton1->isEnabled());
    QVERIFY(!pane->newpwd->isEnabled());
    QCOMPARE(pane->status->text(), QStringLiteral("正在修改密码…"));
    QVERIFY(busyCursor());
    QVERIFY(!SaveScreenshot(pane, "account-shots", "maintenance_busy").isEmpty());
    QTest::mouseClick(pane->LbSpeedButton1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->texts(), QStringList{"密码更改成功,请重新登录 !"}, 10000);
    QVERIFY(ticker.ticks >= 10);
    QCOMPARE(shown()[0].caption, QStringLiteral("提示"));
    QCOMPARE(servicePaths(), QStringList{"/webservice/public/editpwd.asp"});
    QCOMPARE(ctx->session.pwd, QStringLiteral("wu2026"));
    QVERIFY(pane->LbSpeedButton1->isEnabled());
    QVERIFY(pane->status->text().isEmpty());
    QVERIFY(!busyCursor());
  }
};

QTEST_MAIN(TstAccountWindows)
#include "tst_account_windows.moc"
