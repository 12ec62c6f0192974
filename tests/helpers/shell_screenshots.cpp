// Renders the windows of the program to PNG files: the login window, the
// main window with each pane in front (in fill mode and at its own size),
// and the dialogs. Runs on a temporary installation, entering as a guest.
// Usage: shell_screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include "app/AppContext.h"
#include "settings/IniFile.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "shell/Unit7.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"
#include "widgets/Skin.h"

namespace {

bool save(QWidget* w, const QString& dir, const QString& name) {
  QApplication::processEvents();
  const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!w->grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);

  // A desktop of 1280 x 800 unless the caller chose a platform.
  QTemporaryDir configDir;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = configDir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"synchronousWindowSystemEvents": true, "screens": [{"name": "main", "x": 0, "y": 0,
        "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      file.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
  }
  QApplication app(argc, argv);
  Skin::applyApplicationLook(app);

  TempInstall install;
  FakeDialogs dialogs;  // the guest notice is answered at once
  IniFile(install.file(QStringLiteral("lumex.ini")))
      .writeString(QStringLiteral("login"), QStringLiteral("uid"), QStringLiteral("demo"));
  AppContext ctx;
  bool ok = true;

  ctx.form1->show();
  ok &= QTest::qWaitForWindowExposed(ctx.form1);
  ok &= save(ctx.form1, out, QStringLiteral("login"));

  ctx.form1->CheckBox2->click();
  ok &= save(ctx.form1, out, QStringLiteral("login_guest"));
  ctx.form1->LbSpeedButton2->click();
  TForm2* main = ctx.form2;
  ok &= QTest::qWaitForWindowExposed(main);

  const struct {
    const char* button;
    const char* name;
  } panes[] = {{"Image30", "sms"},     {"Image5", "mms"},       {"Image29", "fax"},
               {"Image59", "voice"},   {"Image28", "contacts"}, {"Image27", "sentlog"},
               {"Image26", "phrases"}, {"Image25", "replies"},  {"Image24", "maintenance"}};
  for (const auto& p : panes) {
    QTest::mouseClick(main->findChild<SkinPicture*>(QString::fromLatin1(p.button)), Qt::LeftButton);
    ok &= save(main, out, QStringLiteral("main_") + QString::fromLatin1(p.name));
  }
  // The maintenance pane's pages beyond the first, chosen from its tree.
  if (TForm7* maintenance = ctx.form7) {
    const QList<QTreeWidgetItem*> team =
        maintenance->tv1->findItems(QStringLiteral("团队数据库"), Qt::MatchExactly | Qt::MatchRecursive);
    ok &= !team.isEmpty();
    if (!team.isEmpty()) {
      maintenance->tv1->setCurrentItem(team.front());
      ok &= save(main, out, QStringLiteral("main_maintenance_team"));
    }
  } else {
    ok = false;
  }
  QTest::mouseClick(main->Image30, Qt::LeftButton);
  main->toggleWindowMode();
  ok &= save(main, out, QStringLiteral("main_normal_size"));

  for (QWidget* w : ctx.windows()) {
    if (!qobject_cast<QDialog*>(w)) continue;
    w->show();
    ok &= QTest::qWaitForWindowExposed(w);
    ok &= save(w, out, QStringLiteral("dialog_") + w->objectName());
    w->hide();
  }
  return ok ? 0 : 1;
}
