// Takes the program's single-instance lock and holds it until its standard
// input closes, listening on the program's raise channel meanwhile. Prints
// "locked" once it holds the lock and "raised" for each raise request heard;
// when another process holds the lock it asks that one to raise its window,
// as a second start of the program does, prints "busy" and exits with 1.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstdio>

#include "platform/RaiseChannel.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SingleInstance lock;
  if (!lock.acquire()) {
    askToRaise(SingleInstance::defaultName());
    std::puts("busy");
    std::fflush(stdout);
    return 1;
  }
  RaiseListener raise;
  raise.listen(SingleInstance::defaultName());
  QObject::connect(&raise, &RaiseListener::raiseRequested, &app, [] {
    std::puts("raised");
    std::fflush(stdout);
  });
  std::puts("locked");
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buf[256];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  return app.exec();
}
