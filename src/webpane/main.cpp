// webs: shows one web page in a small skinned window. Everything it needs comes on its
// command line: title, product key name, registry base path, page URL, width, height, and
// "0" for a window of fixed size. --help and --version are answered on the terminal.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "SkinColor.h"
#include "Unit1.h"
#include "WebsArgs.h"

namespace {

// With VISTREL_SCREENSHOT=<file> the window saves a picture of itself once its page has loaded
// and the program ends (used to look at the window without a display).
void ArrangeScreenshot(webs::TForm1& form, const QString& file) {
  auto done = std::make_shared<bool>(false);
  auto shoot = [&form, file, done] {
    if (*done) return;
    *done = true;
    form.snapshot().save(file);
    QApplication::quit();
  };
  QObject::connect(&form, &webs::TForm1::documentComplete, &form, [shoot] { QTimer::singleShot(1500, shoot); });
  QTimer::singleShot(30000, &form, shoot);
}

// The program that started this one asks for the window with "raise" on a local socket
// named after this process: <runtime dir>/vistrel-<pid>.sock. It is answered "raised".
void ListenForRaise(webs::TForm1& form) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  const QString path = dir + QStringLiteral("/vistrel-%1.sock").arg(QCoreApplication::applicationPid());
  auto* server = new QLocalServer(&form);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server->listen(path)) return;
  QObject::connect(server, &QLocalServer::newConnection, &form, [server, &form] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, &form, [socket, &form] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() != "raise\n") return;
        if (form.isMinimized()) form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        form.raise();
        form.activateWindow();
        socket->write("raised\n");
        socket->flush();
      });
    }
  });
}

// "webs --help" and "webs --version" are answered on the terminal. Only a command line too
// short to be the seven arguments is read this way, so a page titled "--help" still opens.
// Returns false when the arguments ask neither.
bool AnswerCommandLine(int argc, char** argv, const QStringList& args) {
  if (args.isEmpty() || args.size() >= 7) return false;
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Shows one web page in a window of its own. Arguments: title, product key name, "
                     "registry base path, page URL, width, height, and \"0\" for a window of fixed size."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays the version of the program."));
  parser.addOptions({help, version});
  parser.parse(QStringList{QString::fromLocal8Bit(argv[0])} + args);
  if (!parser.isSet(help) && !parser.isSet(version)) return false;
  QCoreApplication core(argc, argv);
  const QString text =
      parser.isSet(help) ? parser.helpText() : QStringLiteral("webs %1\n").arg(QStringLiteral(WEBS_VERSION));
  std::fputs(text.toLocal8Bit().constData(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are checked before anything else: with fewer than seven, or a blank one,
  // the program ends without a window.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (AnswerCommandLine(argc, argv, args)) return 0;
  const std::optional<webs::WebsArgs> parsed = webs::ParseArgs(args);
  if (!parsed) return 0;

  // The toolkit gets none of the arguments, so no page address or title is ever taken for one
  // of its own options.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("webs"));
  // The window belongs to the program that opened it: its title, not a name of its own.
  QApplication::setApplicationDisplayName(QStringLiteral(WEBS_TITLE));

  webs::TForm1 form(*parsed, webs::RegistryFilePath());
  if (!form.sizeError().isEmpty()) {
    // The generic error report: the error's text in a box captioned with the program's title.
    QMessageBox box(QMessageBox::Critical, QStringLiteral(WEBS_TITLE), form.sizeError() + u'.', QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // the text quotes an argument as given
    box.exec();
  }
  const QString screenshot = qEnvironmentVariable("VISTREL_SCREENSHOT");
  if (!screenshot.isEmpty()) ArrangeScreenshot(form, screenshot);
  ListenForRaise(form);
  form.show();
  return app.exec();
}
