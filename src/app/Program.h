#pragma once
// The entry of comVesko: one running copy per user session, the sixteen
// windows, the message loop.

#include <QLocale>

class QApplication;
class QCoreApplication;

// Loads Qt's own translations (standard buttons, file dialogs, context menus) for
// the desktop's Chinese locale, or for zh_CN when the desktop's language is not
// Chinese, as every window of the program speaks Chinese. The locale loaded.
QLocale installQtTranslations(QCoreApplication& app);

// Prints the answer to --help or --version (CommandLine.h) and returns the exit code;
// only a core application object is created, so no display is needed.
int printCommandLineAnswer(int argc, char** argv);

// Answers --help and --version, or creates the application object and runs the
// program; the process's exit code.
int runProgram(int argc, char** argv);

// The program on an existing application object: when another copy already
// runs, says so and returns 0 before any window exists; otherwise creates the
// windows, shows the login window and runs the message loop until the login
// window is closed.
int runApplication(QApplication& app);
