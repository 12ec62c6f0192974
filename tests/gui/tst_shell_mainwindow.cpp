// The main window: navigation and the marker, the default pane, the window
// mode, the exit path and the customer-service button.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit4.h"
#include "media/MMS.h"
#include "media/fax.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "settings/Config.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/TempInstall.h"
#include "widgets/Skin.h"

namespace {

// Holds one test's temporary install, fake dialogs and application context. Members are destroyed
// in reverse order, so the context goes first and the fake dialogs and install outlive every
// window it owns.
struct Fixture {
  // The settings go into the temporary install. The context is made in the body, after the install
  // and the fake dialogs already exist.
  explicit Fixture(const QMap<QString, QString>& settings = {}) : install(settings) {
    ctx = std::make_unique<AppContext>();
  }
  TempInstall install;
  FakeDialogs dialogs;
  std::unique_ptr<AppContext> ctx;

  TForm2* main() const { return ctx->form2; }
  // Returns false if the window is not exposed in time; every caller wraps it in QVERIFY, so the
  // test stops there.
  bool showMain() const {
    ctx->form2->show();
    return QTest::qWaitForWindowExposed(ctx->form2);
  }
  // The pane whose area covers the middle of the content area.
  QWidget* frontPane() const {
    QWidget* panel = ctx->form2->Panel1;
    // childAt gives the deepest widget at Panel1's centre, in Panel1's own coordinates; the loop
    // below climbs to the direct child of Panel1, so a label inside a pane still reports the pane.
    // It is null when nothing covers the centre.
    QWidget* hit = panel->childAt(panel->rect().center());
    while (hit && hit->parentWidget() != panel) hit = hit->parentWidget();
    return hit;
  }
};

// Linear search by object name over the context's windows; the first match wins and nullptr means
// no match.
QWidget* paneByName(AppContext& ctx, const QString& name) {
  for (QWidget* w : ctx.windows())
    if (w->objectName() == name) return w;
  return nullptr;
}

}  // namespace

class TstShellMainWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row gives a navigation button's object name, the x the marker must reach and the object
  // name of the pane it must bring forward.
  void navigation_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("pane");
    QTest::newRow("SMS") << "Image30" << 23 << "TForm3";
    QTest::newRow("MMS") << "Image5" << 85 << "TForm14";
    QTest::newRow("fax") << "Image29" << 149 << "Tf_fax";
    QTest::newRow("voice") << "Image59" << 214 << "TForm12";
    QTest::newRow("address book") << "Image28" << 276 << "TForm4";
    QTest::newRow("sent log") << "Image27" << 338 << "TForm8";
    QTest::newRow("phrases") << "Image26" << 400 << "TForm5";
    QTest::newRow("replies") << "Image25" << 463 << "TForm6";
    QTest::newRow("maintenance") << "Image24" << 527 << "TForm7";
    QTest::newRow("statistics") << "Image60" << 589 << "StatsPane";
  }
  void navigation() {
    QFETCH(QString, button);
    QFETCH(int, left);
    QFETCH(QString, pane);
    Fixture f;
    // Set before showing so the end of the test can tell that only the fax button resets this
    // index to 0 and every other row leaves it at 2.
    f.ctx->f_fax->ppc->setCurrentIndex(2);
    QVERIFY(f.showMain());
    // Move away from the default pane first, so that every row shows a change.
    auto* start = f.main()->findChild<SkinPicture*>(QStringLiteral("Image24"));
    QTest::mouseClick(start, Qt::LeftButton);
    // Remembered so the test can check that opening another pane leaves this one visible.
    QWidget* before = f.frontPane();
    QVERIFY(before);

    auto* nav = f.main()->findChild<SkinPicture*>(button);
    QVERIFY(nav);
    QCOMPARE(nav->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(nav, Qt::LeftButton);

    QWidget* target = paneByName(*f.ctx, pane);
    // The marker is checked twice, as the stored value and as the x of the Image1 widget that
    // draws it.
    QCOMPARE(f.main()->markerX(), left);
    QCOMPARE(f.main()->Image1->x(), left);
    QCOMPARE(target->parentWidget(), f.main()->Panel1);
    QVERIFY(target->isVisible());
    // Panel1->rect() is in Panel1's coordinates with origin 0,0, so the pane must fill the content
    // area exactly.
    QCOMPARE(target->geometry(), f.main()->Panel1->rect());
    QCOMPARE(f.frontPane(), target);
    // Panes shown earlier stay open behind it.
    QVERIFY(before->isVisible());
    // The SMS pane was opened as the default pane when the window was shown, and stays visible
    // behind the others.
    QVERIFY(f.ctx->form3->isVisible());
    if (pane == QLatin1String("Tf_fax"))
      QCOMPARE(f.ctx->f_fax->ppc->currentIndex(), 0);
    else
      QCOMPARE(f.ctx->f_fax->ppc->currentIndex(), 2);
  }

  // The boundary rows show the rule: a marker x of 59 still opens the SMS pane on show, while 60
  // does not, nor does the address book's 276.
  void defaultPane_data() {
    QTest::addColumn<int>("marker");
    QTest::addColumn<bool>("smsOpened");
    QTest::newRow("start position") << 23 << true;
    QTest::newRow("just below the limit") << 59 << true;
    QTest::newRow("at the limit") << 60 << false;
    QTest::newRow("address book chosen") << 276 << false;
  }
  void defaultPane() {
    QFETCH(int, marker);
    QFETCH(bool, smsOpened);
    Fixture f;
    // Set before showing, because the default pane is chosen when the window is shown.
    f.main()->setMarkerX(marker);
    QVERIFY(f.showMain());
    QCOMPARE(f.ctx->form3->isVisible(), smsOpened);
    QCOMPARE(f.ctx->form3->parentWidget() == f.main()->Panel1, smsOpened);
  }

  // After the address book click the marker is at 276, at or above the limit of 60, so showing
  // again opens no SMS pane and the chosen pane stays in front.
  void laterShowingKeepsTheChosenPane() {
    Fixture f;
    QVERIFY(f.showMain());
    QCOMPARE(f.frontPane(), f.ctx->form3);
    QTest::mouseClick(f.main()->Image28, Qt::LeftButton);
    QCOMPARE(f.frontPane(), static_cast<QWidget*>(f.ctx->form4));
    f.main()->hide();
    QVERIFY(f.showMain());
    QCOMPARE(f.frontPane(), static_cast<QWidget*>(f.ctx->form4));
    QCOMPARE(f.main()->markerX(), 276);
  }

  void panesFollowTheContentArea() {
    Fixture f;
    QVERIFY(f.showMain());
    QTest::mouseClick(f.main()->Image5, Qt::LeftButton);
    f.main()->toggleWindowMode();
    QTRY_COMPARE(f.main()->size(), QSize(800, 600));
    // Panel1 is inset 9 from the left and 111 from the top, and is 784 x 484 at 800 x 600. That
    // leaves 800 - 9 - 784 = 7 px on the right and 600 - 111 - 484 = 5 px at the bottom.
    QCOMPARE(f.main()->Panel1->geometry(), QRect(9, 111, 800 - 16, 600 - 116));
    // Both panes opened so far, the default SMS pane and the MMS pane, resize with Panel1.
    for (QWidget* pane : {static_cast<QWidget*>(f.ctx->form3), static_cast<QWidget*>(f.ctx->form14)})
      QCOMPARE(pane->geometry(), f.main()->Panel1->rect());
    // Right-anchored header parts follow the right edge.
    QCOMPARE(f.main()->Image7->geometry(), QRect(800 - 24, 8, 17, 17));
    // Image7 sits 24 px from the right edge and is 17 wide, leaving 7 px. Image3 stays 283 px from
    // the right edge.
    QCOMPARE(f.main()->Image3->x(), 800 - 283);
  }

  void modeToggle_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("title") << "softname";
    QTest::newRow("header left") << "Image4";
    QTest::newRow("header middle") << "Image11";
    QTest::newRow("header right") << "Image3";
  }
  void modeToggle() {
    QFETCH(QString, part);
    Fixture f;
    QVERIFY(f.showMain());
    const QRect work = f.main()->screen()->availableGeometry();
    // Requires the 1280 x 800 offscreen screen that main() configures; on a smaller screen fill
    // mode and the normal size would coincide.
    QVERIFY(work.width() > 800 && work.height() > 600);  // see main(): a large screen
    QVERIFY(f.main()->fillMode());
    QTRY_COMPARE(f.main()->geometry(), work);

    QWidget* target = f.main()->findChild<QWidget*>(part);
    QVERIFY(target);
    QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!f.main()->fillMode());
    QRect normal(0, 0, 800, 600);
    // The 800 x 600 window is centred on the work area. For a 1280 x 800 work area at the origin,
    // both centres are (639, 399) and the window is (240, 100, 800, 600).
    normal.moveCenter(work.center());
    QTRY_COMPARE(f.main()->geometry(), normal);

    QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(f.main()->fillMode());
    QTRY_COMPARE(f.main()->geometry(), work);
  }

  void maximiseButtonMovesTheMmsPanel() {
    Fixture f;
    QVERIFY(f.showMain());
    QTest::mouseClick(f.main()->Image5, Qt::LeftButton);
    TForm14* mms = f.ctx->form14;

    // Image10 toggles the window mode; the first click leaves the initial fill mode.
    QTest::mouseClick(f.main()->Image10, Qt::LeftButton);
    QVERIFY(!f.main()->fillMode());
    // In normal mode the MMS panel pnl1 sits 50 px below GroupBox5. In fill mode it is placed 110
    // px above the pane's bottom instead.
    QCOMPARE(mms->pnl1->y(), mms->GroupBox5->y() + 50);

    QTest::mouseClick(f.main()->Image10, Qt::LeftButton);
    QVERIFY(f.main()->fillMode());
    QCOMPARE(mms->height(), f.main()->Panel1->height());
    QCOMPARE(mms->pnl1->y(), mms->height() - 110);
  }

  // Each grip's cursor and whether a press and release without movement leaves fill mode; only the
  // corner grip does.
  void grips_data() {
    QTest::addColumn<QString>("grip");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("leavesFillMode");
    QTest::newRow("left edge") << "Image6" << int(Qt::SizeHorCursor) << false;
    QTest::newRow("right edge") << "Image14" << int(Qt::SizeHorCursor) << false;
    QTest::newRow("bottom edge") << "Image8" << int(Qt::SizeVerCursor) << false;
    QTest::newRow("corner") << "Image13" << int(Qt::SizeFDiagCursor) << true;
  }
  void grips() {
    QFETCH(QString, grip);
    QFETCH(int, cursor);
    QFETCH(bool, leavesFillMode);
    Fixture f;
    QVERIFY(f.showMain());
    auto* g = f.main()->findChild<SkinPicture*>(grip);
    QVERIFY(g);
    // Compared as int because the data column stores the cursor shape as int.
    QCOMPARE(int(g->cursor().shape()), cursor);
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(f.main()->fillMode(), !leavesFillMode);
    // Double-clicking the header afterwards returns to fill mode.
    if (leavesFillMode) {
      QTest::mouseDClick(f.main()->softname, Qt::LeftButton, {}, QPoint(3, 3));
      QVERIFY(f.main()->fillMode());
      QTRY_COMPARE(f.main()->geometry(), f.main()->screen()->availableGeometry());
    }
  }

  // Both the close and the exit button, with each answer to the confirmation.
  void exitPath_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("close button, cancelled") << "Image7" << false;
    QTest::newRow("close button, confirmed") << "Image7" << true;
    QTest::newRow("exit button, cancelled") << "Image22" << false;
    QTest::newRow("exit button, confirmed") << "Image22" << true;
  }
  void exitPath() {
    QFETCH(QString, button);
    QFETCH(bool, confirm);
    Fixture f;
    QVERIFY(f.showMain());
    QSignalSpy ended(f.ctx->form1, &TForm1::closed);
    const int markerBefore = f.main()->markerX();
    // Leading and trailing spaces, tab and newline are stripped before saving. The cancelled rows
    // expect the saved text too, so it is written before the question is asked.
    f.ctx->form3->txt->setPlainText(QStringLiteral("  明天上午开会 \t\n"));
    // Queued before the click, so the fake dialog returns this answer when the question appears.
    f.dialogs.queueAnswer(confirm ? Dialogs::Answer::Ok : Dialogs::Answer::Cancel);

    QTest::mouseClick(f.main()->findChild<SkinPicture*>(button), Qt::LeftButton);

    QCOMPARE(Config().lasttxt(), QStringLiteral("明天上午开会"));
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown[0].text, QStringLiteral("真的要退出吗？"));
    QCOMPARE(f.dialogs.shown[0].caption, QStringLiteral("确认"));
    QCOMPARE(f.dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
    // The window is hidden and TForm1's closed signal fires only on confirmation. The marker is
    // untouched either way.
    QCOMPARE(f.main()->isVisible(), !confirm);
    QCOMPARE(ended.count(), confirm ? 1 : 0);
    QCOMPARE(f.main()->markerX(), markerBefore);
  }

  void exitWithUnwritableIniAsksNothing() {
    Fixture f;
    QVERIFY(f.showMain());
    // A directory in the place of the INI file makes every write fail.
    QVERIFY(QDir(f.install.path()).mkdir(QStringLiteral("lumex.ini")));
    QSignalSpy ended(f.ctx->form1, &TForm1::closed);
    f.ctx->form3->txt->setPlainText(QStringLiteral("text"));

    QTest::mouseClick(f.main()->Image7, Qt::LeftButton);

    // A single critical error with the program title replaces the exit question, and the exit is
    // abandoned: the window stays and closed never fires.
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown[0].icon, Dialogs::Icon::Critical);
    QCOMPARE(f.dialogs.shown[0].caption, Dialogs::programTitle());
    QVERIFY(!f.dialogs.shown[0].text.isEmpty());
    QVERIFY(f.main()->isVisible());
    QCOMPARE(ended.count(), 0);
  }

  // The default code and a mixed-case code are expected to show the chat button; any other code
  // hides it.
  void chatButtonShown_data() {
    QTest::addColumn<QString>("agentcode");
    QTest::addColumn<bool>("visible");
    QTest::newRow("default") << "LUMEX" << true;
    QTest::newRow("sarbe mixed case") << "SaRbE" << true;
    QTest::newRow("other agent") << "acme" << false;
  }
  void chatButtonShown() {
    QFETCH(QString, agentcode);
    QFETCH(bool, visible);
    Fixture f;
    // Set before showing, since the button's visibility is checked after the window appears.
    f.ctx->session.agentcode = agentcode;
    QVERIFY(f.showMain());
    QCOMPARE(f.main()->bt_chat->isVisible(), visible);
  }

  void chatStartsTheWebPane() {
    // The site base URL comes from the install's settings; the chat URL is built from it.
    Fixture f({{QStringLiteral("SiteBaseUrl"), QStringLiteral("http://site.test")}});
    FakeLauncher launcher;
    f.ctx->session.agentcode = QStringLiteral("LUMEX");
    // The space in the uid must reach the URL percent-encoded as %20.
    f.ctx->session.uid = QStringLiteral("ab cd");
    QVERIFY(f.showMain());

    QTest::mouseClick(f.main()->bt_chat, Qt::LeftButton);

    QCOMPARE(launcher.starts().size(), 1);
    const auto start = launcher.starts()[0];
    // The helper program is looked up in the install directory under its platform executable name.
    QCOMPARE(start.program, f.install.path() + QLatin1Char('/') + executableName(QStringLiteral("webs")));
    QCOMPARE(start.workingDir, InstallDir::path());
    const QStringList expected{
        QStringLiteral("咨询客服"), QStringLiteral("'"),
        QStringLiteral("'"),        QStringLiteral("http://site.test/kf.asp?agentcode=LUMEX&uid=ab%20cd"),
        QStringLiteral("558"),      QStringLiteral("455"),
        QStringLiteral("0")};
    QCOMPARE(start.arguments, expected);
    QVERIFY(f.dialogs.shown.isEmpty());

    // While that window runs, a second click starts no other one; once it has ended, it does.
    QTest::mouseClick(f.main()->bt_chat, Qt::LeftButton);
    QCOMPARE(launcher.starts().size(), 1);
    launcher.stopWatched();
    QTest::mouseClick(f.main()->bt_chat, Qt::LeftButton);
    QCOMPARE(launcher.starts().size(), 2);
    QVERIFY(f.dialogs.shown.isEmpty());
  }

  void minimiseWithoutTrayIsAnOrdinaryMinimise() {
    // Only meaningful without a system tray; with one, minimising takes another path.
    if (TForm1::trayAvailable()) QSKIP("this desktop has a tray");
    Fixture f;
    QVERIFY(f.showMain());
    QTest::mouseClick(f.main()->Image9, Qt::LeftButton);
    QVERIFY(f.main()->isMinimized());
    QVERIFY(f.ctx->form1->programMinimized());
    // A second click on the minimise button restores the minimised window.
    QTest::mouseClick(f.main()->Image9, Qt::LeftButton);
    QVERIFY(!f.main()->isMinimized());
    QVERIFY(f.main()->isVisible());
  }
};

int main(int argc, char** argv) {
  // An offscreen screen larger than the window's own 800 x 600, so that fill
  // mode and the normal size differ.
  QTemporaryDir dir;
  // The temporary directory lives until main returns, so the file exists when QApplication reads
  // it.
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  // Exits with 2 before any test if the screen configuration cannot be written.
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(R"({"synchronousWindowSystemEvents": true,
    "screens": [{"name": "main", "x": 0, "y": 0, "width": 1280, "height": 800,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  // Must be set before QApplication is constructed, because the platform plugin and its configfile
  // are read then.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  QApplication app(argc, argv);
  // The skin's application look is applied before any test window is created.
  Skin::applyApplicationLook(app);
  TstShellMainWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_mainwindow.moc"
