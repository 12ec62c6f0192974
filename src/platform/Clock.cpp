/*
 * Keeps the installed clock in an atomic pointer and falls back to the system clock when none is
 * set. An installed clock is not owned and must outlive every use of it.
 */
#include "platform/Clock.h"

#include <QThread>

#include <atomic>

namespace {
SystemClock systemClock;
std::atomic<Clock*> current{nullptr};
}  // namespace

Clock& Clock::instance() {
  Clock* c = current.load();
  return c ? *c : systemClock;
}

void Clock::setInstance(Clock* clock) {
  current.store(clock);
}

QDateTime SystemClock::now() const {
  return QDateTime::currentDateTime();
}

void SystemClock::sleep(int ms) {
  // Zero or negative values return at once.
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}
