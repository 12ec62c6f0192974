/*
 * On Unix, the shared hold is a flock LOCK_SH on "<path>.use", created with mode 0600 if missing.
 * takeAlone tries a non-blocking exclusive lock, so it fails while any FileUse holds the file.
 * Closing the descriptor drops its lock. On other systems nothing is held and takeAlone always
 * succeeds with handle -1.
 */
#include "platform/FileUse.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)
int openLock(const QString& path) {
  return ::open(QFile::encodeName(path + QStringLiteral(".use")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}
#endif

}  // namespace

FileUse::FileUse(const QString& path) {
#if defined(Q_OS_UNIX)
  fd_ = openLock(path);
  // LOCK_SH blocks while another process holds the exclusive lock, which is the wait during a
  // rewrite. If the open fails, nothing is held and no error is reported.
  if (fd_ >= 0) ::flock(fd_, LOCK_SH);
#else
  Q_UNUSED(path);
#endif
}

FileUse::~FileUse() {
#if defined(Q_OS_UNIX)
  if (fd_ >= 0) ::close(fd_);
#endif
}

bool FileUse::takeAlone(const QString& path, int* handle) {
  *handle = -1;
#if defined(Q_OS_UNIX)
  const int fd = openLock(path);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  *handle = fd;
  return true;
#else
  Q_UNUSED(path);
  // The handle stays -1, which release ignores.
  return true;
#endif
}

void FileUse::release(int handle) {
#if defined(Q_OS_UNIX)
  if (handle >= 0) ::close(handle);
#else
  Q_UNUSED(handle);
#endif
}
