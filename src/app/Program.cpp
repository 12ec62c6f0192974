#include "app/Program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

#include "app/AppContext.h"
#include "app/Cli.h"
#include "app/CommandLine.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "platform/ProgramTitle.h"
#include "platform/RaiseChannel.h"
#include "platform/SingleInstance.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "widgets/DesktopLauncher.h"
#include "widgets/Skin.h"

namespace {

// The running program's answer to a second start: its window comes to the front,
// out of the tray or a minimised state if need be.
void bringToFront(AppContext& ctx) {
  if (ctx.form1->programMinimized()) ctx.form1->trayRestore();
  QWidget* front = ctx.form2->isVisible() ? static_cast<QWidget*>(ctx.form2) : ctx.form1;
  front->raise();
  front->activateWindow();
}

}  // namespace

QLocale installQtTranslations(QCoreApplication& app) {
  QLocale locale = QLocale::system();
  if (locale.language() != QLocale::Chinese) locale = QLocale(QLocale::Chinese, QLocale::China);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qt" loads the module catalogues (qtbase, ...) it names; "qtbase" alone where it is missing.
  auto* translator = new QTranslator(&app);
  if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), dir) ||
      translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
  return locale;
}

int runApplication(QApplication& app) {
  // Held until the process ends.
  SingleInstance lock;
  if (!lock.acquire()) {
    // The running copy brings its window to the front behind this box.
    askToRaise(SingleInstance::defaultName());
    Dialogs::instance().message(nullptr, QStringLiteral("软件正在运行！"), QStringLiteral("温馨提示"),
                                Dialogs::Icon::None);
    return 0;
  }
  // The login window is the main form: the program ends when it closes,
  // not when the last window is hidden.
  const bool quitOnLast = app.quitOnLastWindowClosed();
  app.setQuitOnLastWindowClosed(false);
  int code = 0;
  {
    AppContext ctx;
    QObject::connect(ctx.form1, &TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    RaiseListener raise;
    raise.listen(SingleInstance::defaultName());
    QObject::connect(&raise, &RaiseListener::raiseRequested, ctx.form1, [&ctx] { bringToFront(ctx); });
    ctx.form1->show();
    code = app.exec();
  }
  // Every window is gone; the single-instance lock is still held, so no second copy
  // opens the file while it is being replaced.
  DbMaintenance::compactAtExit();
  app.setQuitOnLastWindowClosed(quitOnLast);
  return code;
}

int printCommandLineAnswer(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  const CommandLineAnswer answer = answerCommandLine(QCoreApplication::arguments(), InstallDir::path());
  std::fputs(answer.text.toLocal8Bit().constData(), stdout);
  return answer.exitCode;
}

int runProgram(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // A command word works on the terminal, without a window or a display.
  if (Cli::isCommand(arguments)) return Cli::run(argc, argv);
  // --help and --version are answered on the terminal, before any display is needed.
  if (asksForAnswer(arguments)) return printCommandLineAnswer(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("comVesko"));
  QApplication::setApplicationDisplayName(ProgramTitle());
  installQtTranslations(app);
  Skin::applyApplicationLook(app);
  DesktopLauncher launcher;
  Launcher::setInstance(&launcher);
  const int code = runApplication(app);
  Launcher::setInstance(nullptr);
  return code;
}
