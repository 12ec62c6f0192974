#pragma once
// The time source of the program. Tests install a clock of their own so that
// pauses and dates need no real waiting.
#include <QDate>
#include <QDateTime>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  virtual QDate today() const { return now().date(); }
  // Blocks the calling thread for `ms` milliseconds.
  virtual void sleep(int ms) = 0;
  // False for a clock whose sleep() returns at once (a benchmark's): work that is spread
  // over a pause because of the pause may then run as if there were none.
  virtual bool waitsTakeTime() const { return true; }

  static Clock& instance();
  // Installs `clock` (not owned); nullptr goes back to the system clock.
  static void setInstance(Clock* clock);
};

class SystemClock : public Clock {
 public:
  QDateTime now() const override;
  void sleep(int ms) override;
};
