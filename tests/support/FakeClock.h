#pragma once
// A clock for tests: time stands still until advanced, and sleep() only
// records the wait and moves the time on.
#include <QList>
#include <QMutex>

#include "platform/Clock.h"

class FakeClock : public Clock {
 public:
  explicit FakeClock(const QDateTime& start = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0))) : now_(start) {
    Clock::setInstance(this);
  }
  ~FakeClock() override { Clock::setInstance(nullptr); }

  QDateTime now() const override {
    QMutexLocker lock(&mutex_);
    return now_;
  }
  void sleep(int ms) override {
    QMutexLocker lock(&mutex_);
    sleeps_ << ms;
    now_ = now_.addMSecs(ms);
  }
  void advance(qint64 ms) {
    QMutexLocker lock(&mutex_);
    now_ = now_.addMSecs(ms);
  }
  QList<int> sleeps() const {
    QMutexLocker lock(&mutex_);
    return sleeps_;
  }

 private:
  mutable QMutex mutex_;
  QDateTime now_;
  QList<int> sleeps_;
};
