// webs: shows one web page in a small skinned window. Everything it needs comes on its
// command line: title, product key name, registry base path, page URL, width, height, and
// "0" for a window of fixed size.
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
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

}  // namespace

int main(int argc, char** argv) {
  // The arguments are checked before anything else: with fewer than seven, or a blank one,
  // the program ends without a window.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const std::optional<webs::WebsArgs> parsed = webs::ParseArgs(args);
  if (!parsed) return 0;

  // The toolkit gets none of the arguments, so no page address or title is ever taken for one
  // of its own options.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("webs"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vistrel"));

  webs::TForm1 form(*parsed, webs::RegistryFilePath());
  if (!form.sizeError().isEmpty()) {
    // The generic error report: the error's text in a box captioned with the program's title.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vistrel"), form.sizeError() + u'.', QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // the text quotes an argument as given
    box.exec();
  }
  const QString screenshot = qEnvironmentVariable("VISTREL_SCREENSHOT");
  if (!screenshot.isEmpty()) ArrangeScreenshot(form, screenshot);
  ListenForRaise(form);
  form.show();
  return app.exec();
}
