#include "app/Program.h"

#include <QApplication>

#include "app/AppContext.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/SingleInstance.h"
#include "shell/Unit1.h"
#include "widgets/DesktopLauncher.h"
#include "widgets/Skin.h"

int runApplication(QApplication& app) {
  // Held until the process ends.
  SingleInstance lock;
  if (!lock.acquire()) {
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
    ctx.form1->show();
    code = app.exec();
  }
  app.setQuitOnLastWindowClosed(quitOnLast);
  return code;
}

int runProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("comVesko"));
  QApplication::setApplicationDisplayName(QStringLiteral("Parlevo"));
  Skin::applyApplicationLook(app);
  DesktopLauncher launcher;
  Launcher::setInstance(&launcher);
  const int code = runApplication(app);
  Launcher::setInstance(nullptr);
  return code;
}
