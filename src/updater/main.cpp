// Update: the updater comVesko starts from its installation directory (the update check,
// the tray menu's "检查更新", the maintenance pane's "在线升级"), with no arguments.
// An installed comVesko is updated by the system's package manager, so this program
// brings no package of its own: it says so, names the version that runs and the command
// that fetches a newer one, in a box, or on the terminal with --text.
#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

namespace {

QString notice() {
  const QString version = QStringLiteral(UPDATE_VERSION);
#ifdef Q_OS_LINUX
  return QStringLiteral(
             "当前版本：%1\n"
             "这里没有更新的安装包：comVesko 由系统的软件包管理器安装，也由它升级。\n"
             "请在系统的软件更新中查看，或在终端运行：\n"
             "    sudo apt update && sudo apt install --only-upgrade comvesko\n")
      .arg(version);
#else
  return QStringLiteral("当前版本：%1\n这里没有更新的安装包：请从网站下载新的安装程序。\n").arg(version);
#endif
}

// The box's button speaks Chinese like comVesko's windows.
void installQtTranslation(QApplication& app) {
  auto* translator = new QTranslator(&app);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
    QCoreApplication::installTranslator(translator);
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral("The updater of comVesko: where a newer version comes from."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays the version of the program."));
  const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Prints the notice instead of showing it."));
  parser.addOptions({help, version, text});
  parser.parse(arguments);  // the toolkit's own options are not an error

  if (parser.isSet(help) || parser.isSet(version) || parser.isSet(text)) {
    QCoreApplication core(argc, argv);
    QString out;
    if (parser.isSet(help))
      out = parser.helpText();
    else if (parser.isSet(version))
      out = QStringLiteral("Update %1\n").arg(QStringLiteral(UPDATE_VERSION));
    else
      out = notice();
    std::fputs(out.toLocal8Bit().constData(), stdout);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update"));
  QApplication::setApplicationDisplayName(QStringLiteral(UPDATE_TITLE));
  installQtTranslation(app);
  QMessageBox box(QMessageBox::Information, QStringLiteral("在线升级"), notice(), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
  return 0;
}
