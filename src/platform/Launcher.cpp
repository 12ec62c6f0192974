#include "platform/Launcher.h"

#include <QProcess>

#include <atomic>

namespace {
ProcessLauncher processLauncher;
std::atomic<Launcher*> current{nullptr};
}  // namespace

Launcher& Launcher::instance() {
  Launcher* l = current.load();
  return l ? *l : processLauncher;
}

void Launcher::setInstance(Launcher* launcher) {
  current.store(launcher);
}

bool ProcessLauncher::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) {
  return QProcess::startDetached(program, arguments, workingDir);
}

bool ProcessLauncher::openUrl(const QString&) {
  return false;
}

QString executableName(const QString& baseName) {
#ifdef Q_OS_WIN
  return baseName + QStringLiteral(".exe");
#else
  return baseName;
#endif
}
