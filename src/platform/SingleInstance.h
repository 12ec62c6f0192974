#pragma once
// One running copy per user session: a lock file named "DudEvar" in the
// per-user runtime directory, held until the process ends.
#include <QString>

#include <memory>

class QLockFile;

class SingleInstance {
 public:
  // The program's lock, which also names its raise channel.
  static QString defaultName() { return QStringLiteral("DudEvar"); }
  explicit SingleInstance(const QString& name = defaultName());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the lock; false when another live
  // process holds it. A stale lock of a dead process is taken over.
  bool acquire();
  QString lockPath() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};
