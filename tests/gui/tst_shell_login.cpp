// The login window: what it takes from lumex.ini when shown, the guest box
// and guest entry, the empty-input check, the close spot and the tray menu's
// exit.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "platform/Gbk.h"
#include "settings/Config.h"
#include "settings/IniFile.h"
#include "settings/InstallSettings.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"
#include "widgets/Skin.h"

namespace {

// Drives the login window through a fresh AppContext per test case, each over a temporary
// installation whose lumex.ini the case writes before the windows exist. Fixture bundles that
// installation, the fake dialogs whose recorded shown list the checks read, and the context; every
// set() call must come before start(), which builds the context and shows the login window.
// Data-driven slots pair a _data table with a body that fetches one row per run. Checks look at
// widgets, the shared session, the recorded dialogs and the raw bytes of the INI file.
struct Fixture {
  TempInstall install;
  FakeDialogs dialogs;
  std::unique_ptr<AppContext> ctx;

  // The file need not exist; withoutIni relies on it staying absent after the window is shown.
  QString iniPath() const { return install.file(QStringLiteral("lumex.ini")); }
  void set(const QString& section, const QString& key, const QString& value) const {
    // QVERIFY inside a void helper marks the test failed but returns only from set, so the calling
    // slot keeps running.
    QVERIFY(IniFile(iniPath()).writeString(section, key, value));
  }
  // Creates the windows and shows the login window, as the program does.
  bool start() {
    // Assigning replaces and destroys any earlier context, so each start works on new windows.
    ctx = std::make_unique<AppContext>();
    ctx->form1->show();
    // Returns false if the window is not exposed within the default timeout; callers wrap the call
    // in QVERIFY.
    return QTest::qWaitForWindowExposed(ctx->form1);
  }
  TForm1* login() const { return ctx->form1; }
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing file and an empty file both give an empty array, so a byte comparison cannot tell
  // them apart.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstShellLogin : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void withoutIni() {
    Fixture f;
    QVERIFY(f.start());
    // With no INI at all, the title falls back to the installation default and the agent code to
    // LUMEX.
    QCOMPARE(f.ctx->form2->softname->text(), InstallSettings::current().defaultCop());
    QCOMPARE(f.ctx->session.agentcode, QStringLiteral("LUMEX"));
    // The sign-up button stays visible when no reg value is present.
    QVERIFY(f.login()->LbSpeedButton1->isVisible());
    QVERIFY(f.login()->uid->text().isEmpty());
    QVERIFY(f.login()->pwd->text().isEmpty());
    QVERIFY(!f.login()->CheckBox1->isChecked());
    QCOMPARE(f.login()->focusWidget(), f.login()->uid);  // nothing remembered: the account first
    // No background picture of the installation's own is not an error.
    QVERIFY(f.dialogs.shown.isEmpty());
    // Showing reads; it writes nothing.
    QVERIFY(!QFile::exists(f.iniPath()));
  }

  void branding_data() {
    QTest::addColumn<QString>("cop");
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<bool>("titleAsTooltip");
    QTest::newRow("short title") << "短信通  服务热线：400"
                                 << "sarbe" << true;
    // 31 Chinese characters and one letter: 63 bytes in GBK.
    QTest::newRow("63 bytes") << QString(31, QChar(0x77ED)) + QLatin1Char('a') << "acme" << true;
    // 32 characters at two GBK bytes each make 64 bytes; one byte fewer, as in the row above,
    // still keeps the title as tooltip, so the limit is below 64.
    QTest::newRow("64 bytes") << QString(32, QChar(0x77ED)) << "acme" << false;
  }
  void branding() {
    QFETCH(QString, cop);
    QFETCH(QString, agentcode);
    QFETCH(bool, titleAsTooltip);
    Fixture f;
    f.set(QStringLiteral("config"), QStringLiteral("cop"), cop);
    f.set(QStringLiteral("config"), QStringLiteral("agentcode"), agentcode);
    QVERIFY(f.start());
    QCOMPARE(f.ctx->form2->softname->text(), cop);
    QCOMPARE(f.ctx->session.agentcode, agentcode);
    // A title too long for the tooltip is replaced by a fixed text, not cut.
    QCOMPARE(f.login()->TrayIcon1->toolTip(), titleAsTooltip ? cop : QStringLiteral("短信平台"));
  }

  void signUpButton_data() {
    QTest::addColumn<QString>("reg");
    QTest::addColumn<bool>("hidden");
    // Rows show the match is exact and case-sensitive after trimming: only yes hides the button.
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("yes with blanks") << "  yes  " << true;
    QTest::newRow("capitals") << "YES" << false;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("other word") << "yes please" << false;
  }
  void signUpButton() {
    QFETCH(QString, reg);
    QFETCH(bool, hidden);
    Fixture f;
    // The INI reader trims values; write the blanks as the file would hold them.
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[config]\r\nreg=" + Gbk::encode(reg) + "\r\n");
    ini.close();
    // The context is built by hand so the button geometry can be read before show lays the window
    // out.
    f.ctx = std::make_unique<AppContext>();
    const QRect loginButton = f.ctx->form1->LbSpeedButton2->geometry();
    f.ctx->form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.ctx->form1));
    QCOMPARE(f.login()->LbSpeedButton1->isVisible(), !hidden);
    // With the sign-up button hidden the login button grows: left moves 10 and right 60, so x=100
    // width 80 becomes x=110 width 130.
    const QRect expected = hidden ? loginButton.adjusted(10, 0, 60, 0) : loginButton;
    QCOMPARE(f.login()->LbSpeedButton2->geometry(), expected);
  }

  void rememberedLogin_data() {
    QTest::addColumn<QString>("stored");  // "protected:<pw>", "clear:<pw>" or ""
    QTest::addColumn<QString>("shown");
    QTest::newRow("remembered") << "protected:s3cret pw"
                                << "s3cret pw";
    QTest::newRow("forgotten") << "protected:"
                               << "";
    QTest::newRow("clear text of an older installation") << "clear:oldpass"
                                                         << "oldpass";
  }
  void rememberedLogin() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Fixture f;
    f.set(QStringLiteral("login"), QStringLiteral("uid"), QStringLiteral("alice"));
    // The prefix protected: is 10 characters long and clear: is 6, so mid strips exactly the
    // prefix.
    if (stored.startsWith(QLatin1String("protected:")))
      QVERIFY(Config().setRememberedPassword(stored.mid(10)));
    else
      f.set(QStringLiteral("login"), QStringLiteral("pwd"), stored.mid(6));
    QVERIFY(f.start());
    QCOMPARE(f.login()->uid->text(), QStringLiteral("alice"));
    QCOMPARE(f.login()->pwd->text(), shown);
    // The remember box is ticked only when a non-empty password was restored.
    QCOMPARE(f.login()->CheckBox1->isChecked(), !shown.isEmpty());
    QCOMPARE(f.ctx->session.uid, QStringLiteral("alice"));
    QCOMPARE(f.ctx->session.pwd, shown);
    // The account is known: the password is what is left to type.
    QCOMPARE(f.login()->focusWidget(), f.login()->pwd);
  }

  void backgroundPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("error");
    QTest::newRow("named picture") << "bg.png" << true << false;
    // A missing named picture raises one critical dialog but the window still opens.
    QTest::newRow("named picture missing") << "missing.png" << false << true;
    QTest::newRow("default name present") << "loginbg.bmp" << true << false;
  }
  void backgroundPicture() {
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, error);
    Fixture f;
    const QString file = f.install.file(name);
    if (create) {
      QImage image(200, 100, QImage::Format_RGB32);
      image.fill(Qt::darkGreen);
      QVERIFY(image.save(file, name.endsWith(QLatin1String(".bmp")) ? "BMP" : "PNG"));
    }
    // An absolute path for a named picture; the default name is looked for in
    // the current directory.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(f.install.path());
    // No loginbg key is written in the default-name row, so the lookup falls back to loginbg.bmp
    // in the current directory.
    if (name != QLatin1String("loginbg.bmp")) f.set(QStringLiteral("ui"), QStringLiteral("loginbg"), file);
    const bool started = f.start();
    // Restored before any check, so a failing QVERIFY cannot leave the working directory changed
    // for later cases.
    QDir::setCurrent(previous);
    QVERIFY(started);
    QCOMPARE(f.dialogs.shown.size(), error ? 1 : 0);
    if (error) QCOMPARE(f.dialogs.shown[0].icon, Dialogs::Icon::Critical);
    // A loaded 200x100 picture keeps its own size; without one the picture matches the window
    // size.
    QCOMPARE(f.login()->bglogin->picture().size(), create ? QSize(200, 100) : f.login()->size());
    QVERIFY(f.login()->isVisible());
  }

  void guestBox() {
    Fixture f;
    f.set(QStringLiteral("login"), QStringLiteral("uid"), QStringLiteral("alice"));
    QVERIFY(f.start());
    QTest::mouseClick(f.login()->CheckBox2, Qt::LeftButton);
    QVERIFY(f.login()->CheckBox2->isChecked());
    QCOMPARE(f.login()->uid->text(), QStringLiteral("guest"));
    QCOMPARE(f.login()->pwd->text(), QStringLiteral("guest"));
    QVERIFY(!f.login()->uid->isEnabled());
    QVERIFY(!f.login()->pwd->isEnabled());
    // Unticking clears both boxes instead of bringing back the stored account alice.
    QTest::mouseClick(f.login()->CheckBox2, Qt::LeftButton);
    QVERIFY(f.login()->uid->text().isEmpty());
    QVERIFY(f.login()->pwd->text().isEmpty());
    QVERIFY(f.login()->uid->isEnabled());
    QVERIFY(f.login()->pwd->isEnabled());
  }

  void guestEntry_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("login button") << true;
    QTest::newRow("Enter in the password box") << false;
  }
  void guestEntry() {
    QFETCH(bool, byButton);
    Fixture f;
    f.set(QStringLiteral("login"), QStringLiteral("uid"), QStringLiteral("alice"));
    f.set(QStringLiteral("config"), QStringLiteral("lasttxt"), QStringLiteral("hello"));
    const QByteArray iniBefore = readAll(f.iniPath());
    QVERIFY(f.start());
    // A preset of 0.9 shows which path sets the rate: the button writes 0.3, Enter leaves it
    // untouched.
    f.ctx->session.cdj = QStringLiteral("0.9");
    // The spy starts after the window is shown, so only changes caused by the guest entry are
    // counted.
    QSignalSpy changed(&f.ctx->session, &Session::changed);
    // Both rows tick the guest box first, which fills guest/guest and disables the boxes.
    QTest::mouseClick(f.login()->CheckBox2, Qt::LeftButton);

    if (byButton) {
      QTest::mouseClick(f.login()->LbSpeedButton2, Qt::LeftButton);
    } else {
      f.login()->pwd->setEnabled(true);  // a disabled box takes no keys
      QTest::keyClick(f.login()->pwd, Qt::Key_Return);
    }

    const Session& s = f.ctx->session;
    QCOMPARE(s.uid, QStringLiteral("guest"));
    QCOMPARE(s.pwd, QStringLiteral("guest"));
    QCOMPARE(s.money, QStringLiteral("0"));
    QCOMPARE(s.dj, QStringLiteral("0.1"));
    QCOMPARE(s.maxsmstxt, QStringLiteral("60"));
    QCOMPARE(s.cdj, byButton ? QStringLiteral("0.3") : QStringLiteral("0.9"));
    QVERIFY(changed.count() >= 1);
    QVERIFY(!f.login()->isVisible());
    QVERIFY(f.ctx->form2->isVisible());
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown[0].text, QStringLiteral("您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！"));
    QCOMPARE(f.dialogs.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(f.dialogs.shown[0].icon, Dialogs::Icon::Information);
    // Guest entry must leave lumex.ini byte for byte as it was, including the stored account and
    // lasttxt.
    QCOMPARE(readAll(f.iniPath()), iniBefore);
  }

  void emptyInputIsRefused_data() {
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // Blank-only rows show values are trimmed before the emptiness check, on both the button and
    // Enter paths.
    QTest::newRow("button, both empty") << true << ""
                                        << "";
    QTest::newRow("button, blank password") << true << "alice"
                                            << "   ";
    QTest::newRow("Enter, blank account") << false << "  "
                                          << "pw";
  }
  void emptyInputIsRefused() {
    QFETCH(bool, byButton);
    QFETCH(QString, account);
    QFETCH(QString, password);
    Fixture f;
    QVERIFY(f.start());
    f.login()->uid->setText(account);
    f.login()->pwd->setText(password);
    if (byButton)
      QTest::mouseClick(f.login()->LbSpeedButton2, Qt::LeftButton);
    else
      QTest::keyClick(f.login()->pwd, Qt::Key_Return);
    // Exactly one dialog is expected; the window stays and the main window is not shown.
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("用户名和密码不能为空！")});
    QCOMPARE(f.dialogs.shown[0].caption, QStringLiteral("登录提示"));
    QVERIFY(f.login()->isVisible());
    QVERIFY(!f.ctx->form2->isVisible());
  }

  void enterInAccountMovesToPassword() {
    Fixture f;
    QVERIFY(f.start());
    // The window is activated so keyboard focus can move inside it.
    f.login()->activateWindow();
    f.login()->uid->setFocus();
    QTest::keyClick(f.login()->uid, Qt::Key_Return);
    // QTRY_VERIFY polls until its timeout, as the focus change need not happen within the key
    // click.
    QTRY_VERIFY(f.login()->pwd->hasFocus());
    QVERIFY(f.dialogs.shown.isEmpty());
  }

  void closingEndsTheProgram_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close spot") << "spot";
    QTest::newRow("tray menu exit") << "tray";
  }
  void closingEndsTheProgram() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.start());
    QSignalSpy ended(f.login(), &TForm1::closed);
    if (how == QLatin1String("spot")) {
      // The point is relative to Image2, clicked with no modifiers.
      QTest::mouseClick(f.login()->Image2, Qt::LeftButton, {}, QPoint(8, 4));
    } else {
      const QList<QAction*> actions = f.login()->PopupMenu1->actions();
      // The menu holds four entries with the separator third, so exit is the last action.
      QCOMPARE(actions.size(), 4);
      QCOMPARE(actions[0]->text(), QStringLiteral("显示/隐藏(&G)"));
      QCOMPARE(actions[1]->text(), QStringLiteral("检查更新"));
      QVERIFY(actions[2]->isSeparator());
      QCOMPARE(actions[3]->text(), QStringLiteral("退出(&X)"));
      actions[3]->trigger();
    }
    // closed is emitted exactly once and no confirmation dialog appears before the window hides.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!f.login()->isVisible());
    QVERIFY(f.dialogs.shown.isEmpty());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Applied before any test slot runs, so every window the cases create gets the same look as the
  // program.
  Skin::applyApplicationLook(app);
  TstShellLogin test;
  // Passing argc and argv lets the usual QTest options pick functions or data rows.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_login.moc"
