#pragma once
// Starts other programs and opens URLs or files with the desktop's default
// application. Programs are always started with an argument list, never
// through a shell.
#include <QString>
#include <QStringList>

#include <memory>

// A program this one started, which can be asked whether it still runs.
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  virtual bool running() const = 0;
  // The process id, which also names the program's raise channel (RaiseChannel.h).
  virtual qint64 processId() const = 0;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` detached with `arguments` in `workingDir`.
  // Returns false when the program could not be started.
  virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) = 0;
  // Starts `program` like startProgram() and keeps a handle to it; null when it could not
  // be started. The program outlives this one.
  virtual std::shared_ptr<StartedProgram> startWatched(const QString& program, const QStringList& arguments,
                                                       const QString& workingDir) = 0;
  // Opens a URL (or a local file given as a file URL) with the default application.
  virtual bool openUrl(const QString& url) = 0;

  static Launcher& instance();
  // Installs `launcher` (not owned); nullptr restores the process launcher.
  static void setInstance(Launcher* launcher);
};

// Starts programs with QProcess. It cannot open URLs by itself (that needs the
// desktop services of the GUI layer, which installs a launcher that can).
class ProcessLauncher : public Launcher {
 public:
  bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) override;
  std::shared_ptr<StartedProgram> startWatched(const QString& program, const QStringList& arguments,
                                               const QString& workingDir) override;
  bool openUrl(const QString& url) override;
};

// Name of a program shipped beside the executable: "webs" / "Update" here,
// "webs.exe" / "Update.exe" on Windows.
QString executableName(const QString& baseName);
