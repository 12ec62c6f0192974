#pragma once
// A file in use by a program that may run beside the window (a terminal command): held
// shared through a lock file beside it ("<file>.use") for the object's life. The window
// rewrites the file (compaction at exit) only when no one holds it. The lock goes with
// the process, also when it is killed.
#include <QString>

class FileUse {
 public:
  // Waits while the file is being rewritten.
  explicit FileUse(const QString& path);
  ~FileUse();
  FileUse(const FileUse&) = delete;
  FileUse& operator=(const FileUse&) = delete;

  // Whether the file is held by no other program now; while true is returned the caller
  // holds it alone until `release` (or the object's end).
  static bool takeAlone(const QString& path, int* handle);
  static void release(int handle);

 private:
  int fd_ = -1;
};
