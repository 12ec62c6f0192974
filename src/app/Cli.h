#pragma once
// comVesko on the terminal: with a command word first ("send", "balance", ...) the program
// works without a window and without a display, on the same db.db, lumex.ini and account as
// the window, through the same send road (SendEngine), journal and history.
//
// Login: the account given with --account (else the remembered one), with the password read
// from standard input (--password-stdin), else from the environment (COMVESKO_PASSWORD),
// else the remembered, sealed password of that account. A password is never an argument:
// other users can read a process's arguments.
//
// A send whose cost reaches the confirmation amount of the window's "发送前确认" (lumex.ini,
// 100 yuan unless set) is asked on a terminal, whether or not the window asks, and refused
// where nobody can answer, unless --yes.
//
// Exit codes (also in --help and the man page):
#include <QString>
#include <QStringList>

namespace Cli {

enum Exit : int {
  Done = 0,          // every number accepted; the command did what it was asked
  PartlyFailed = 1,  // some batches failed on the network: their numbers were not sent
  Unknown = 2,       // some batches got no complete answer: they may have been sent
  Refused = 3,       // refused: by the service, by the balance, or the cost was not confirmed
  BadInput = 4,      // arguments, files, numbers or text
  NoLogin = 5,       // no password, the login refused, or the service not reached
  Locked = 6,        // the database is held by another program past the wait, or cannot be opened
  Stopped = 7,       // stopped by SIGINT or SIGTERM: the rest waits in the journal
};

// Whether the arguments (the program's name first) start with a command word.
bool isCommand(const QStringList& arguments);
// Runs the command; returns the exit code. Creates its own (display-less) application.
int run(int argc, char** argv);

// The command words, for the help and the shell completion.
QStringList commands();
// The exit codes explained, for every help text.
QString exitCodesText();

}  // namespace Cli
