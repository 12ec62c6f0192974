#pragma once
// The two questions comVesko answers on its command line, printed without a
// window and without a display: --help and --version. Every other argument is
// left to the toolkit (-platform, -style ...) and otherwise not read.
#include <QString>
#include <QStringList>

struct CommandLineAnswer {
  bool answered = false;  // --help or --version was given: print `text`, end with `exitCode`
  int exitCode = 0;
  QString text;
};

// The answer to `arguments` (the program's name first). The help names the
// installation directory `installDir`, where install.ini and keyword.txt are
// looked for. Needs an application object (the usage line names the program).
CommandLineAnswer answerCommandLine(const QStringList& arguments, const QString& installDir);

// True when `arguments` ask for help or the version (no application object needed).
bool asksForAnswer(const QStringList& arguments);
