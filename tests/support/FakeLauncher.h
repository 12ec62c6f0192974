#pragma once
// A launcher for tests: records program starts and opened URLs instead of
// making them (starts may come from a worker thread).
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <memory>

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
  // A watched start is recorded like any start; its handle runs until stopWatched().
  std::shared_ptr<StartedProgram> startWatched(const QString& program, const QStringList& arguments,
                                               const QString& workingDir) override {
    startProgram(program, arguments, workingDir);
    QMutexLocker lock(&mutex_);
    auto started = std::make_shared<Watched>();
    started->pid = 100000 + starts_.size();
    watched_.append(started);
    return started;
  }
  // The watched programs started so far end.
  void stopWatched() {
    QMutexLocker lock(&mutex_);
    for (const auto& w : watched_) w->alive = false;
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
  struct Watched : StartedProgram {
    std::atomic<bool> alive{true};
    qint64 pid = 0;
    bool running() const override { return alive; }
    qint64 processId() const override { return pid; }
  };
  mutable QMutex mutex_;
  QList<std::shared_ptr<Watched>> watched_;
  QList<Start> starts_;
  QStringList urls_;
};
