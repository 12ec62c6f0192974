// Takes the program's single-instance lock and holds it until its standard
// input closes. Prints "locked" once it holds the lock, or "busy" and exits
// with 1 when another process holds it.
#include <QCoreApplication>

#include <cstdio>

#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SingleInstance lock;
  if (!lock.acquire()) {
    std::puts("busy");
    std::fflush(stdout);
    return 1;
  }
  std::puts("locked");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
