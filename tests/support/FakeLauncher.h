#pragma once
// A launcher for tests: records program starts and opened URLs instead of
// making them (starts may come from a worker thread).
#include <QList>
#include <QMutex>
#include <QStringList>

#include "platform/Launcher.h"

class FakeLauncher : public Launcher {
 public:
  struct Start {
    QString program;
    QStringList arguments;
    QString workingDir;
  };

  // Installs itself as the program's launcher for its lifetime.
  FakeLauncher() { Launcher::setInstance(this); }
  ~FakeLauncher() override { Launcher::setInstance(nullptr); }

  bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) override {
    QMutexLocker lock(&mutex_);
    starts_.append({program, arguments, workingDir});
    return true;
  }
  bool openUrl(const QString& url) override {
    QMutexLocker lock(&mutex_);
    urls_.append(url);
    return true;
  }
  QList<Start> starts() const {
    QMutexLocker lock(&mutex_);
    return starts_;
  }
  QStringList urls() const {
    QMutexLocker lock(&mutex_);
    return urls_;
  }

 private:
  mutable QMutex mutex_;
  QList<Start> starts_;
  QStringList urls_;
};
