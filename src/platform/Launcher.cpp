#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>

#include <atomic>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {
ProcessLauncher processLauncher;
std::atomic<Launcher*> current{nullptr};

// A detached program known by its process id. The id is trusted only while the process
// with that id still runs the same executable, so an id taken over by another program
// after the first ended does not count.
class DetachedProgram : public StartedProgram {
 public:
  DetachedProgram(qint64 pid, const QString& program) : pid_(pid), program_(QFileInfo(program).canonicalFilePath()) {}
  bool running() const override {
#ifdef Q_OS_LINUX
    // A zombie or a process of another program has no (or another) executable link.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid_)).symLinkTarget();
    return !exe.isEmpty() && exe == program_;
#elif defined(Q_OS_UNIX)
    return ::kill(static_cast<pid_t>(pid_), 0) == 0;
#else
    return false;
#endif
  }
  qint64 processId() const override {
    return pid_;
  }

 private:
  qint64 pid_;
  QString program_;
};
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

std::shared_ptr<StartedProgram> ProcessLauncher::startWatched(const QString& program, const QStringList& arguments,
                                                              const QString& workingDir) {
  qint64 pid = 0;
  if (!QProcess::startDetached(program, arguments, workingDir, &pid) || pid <= 0) return nullptr;
  return std::make_shared<DetachedProgram>(pid, program);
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
