/*
 * Writes owner-only files whole through a temporary sibling. open() makes "<path>.tmp-XXXXXX" with
 * mkostemp, write() loops until every byte is out, and commit() fsyncs, closes and renames the
 * file over the target, then syncs the folder. Every error goes through fail(), which keeps the
 * first system message and discards the temporary file, so later calls return false. The
 * PrivateFiles helpers create or tighten files and folders to 0600 and 0700 with POSIX calls.
 */
#include "platform/PrivateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemWords(int err) {
  return QString::fromLocal8Bit(std::strerror(err));
}

void syncFolderOf(const QString& path) {
  const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);  // the rename itself reaches the disk; a folder that cannot be synced changes nothing
    ::close(fd);
  }
}

}  // namespace

PrivateFile::PrivateFile(const QString& path) : path_(path) {}

PrivateFile::~PrivateFile() {
  discard();
}

void PrivateFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.isEmpty()) ::unlink(QFile::encodeName(tmp_).constData());
  tmp_.clear();
}

bool PrivateFile::fail(int err) {
  // Only the first reason is kept, so a follow-on failure does not replace it.
  if (!failed_) error_ = systemWords(err);
  failed_ = true;
  discard();
  return false;
}

bool PrivateFile::open() {
  discard();
  failed_ = false;
  error_.clear();
  if (QFileInfo(path_).isDir()) {
    error_ = QStringLiteral("Filename refers to a directory");
    failed_ = true;
    return false;
  }
  // mkostemp replaces the six X's in place, so `name` holds the real temporary path afterwards;
  // tmp_ keeps it for discard() and commit().
  QByteArray name = QFile::encodeName(path_) + ".tmp-XXXXXX";
  // mkostemp makes the file with mode 0600 whatever the umask.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  fd_ = fd;
  tmp_ = QFile::decodeName(name);
  if (::fchmod(fd_, PrivateFiles::kFileMode) != 0) return fail(errno);
  return true;
}

bool PrivateFile::write(QByteArrayView bytes) {
  if (failed_ || fd_ < 0) return false;
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // A zero-byte write of a nonempty buffer would loop for ever, so it is reported as a full
    // disk.
    if (n == 0) return fail(ENOSPC);
    p += n;
    left -= n;
  }
  return true;
}

bool PrivateFile::commit() {
  if (failed_ || fd_ < 0) return false;
  // A disk that takes the bytes into its cache may still refuse them here.
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = fd_;
  // fd_ is cleared before close() so that discard() after a failed close does not close the
  // descriptor again, yet still unlinks the temporary file.
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  if (std::rename(QFile::encodeName(tmp_).constData(), QFile::encodeName(path_).constData()) != 0) return fail(errno);
  tmp_.clear();
  syncFolderOf(path_);
  return true;
}

namespace PrivateFiles {

bool restrict(const QString& path) {
  struct stat st {};
  const QByteArray name = QFile::encodeName(path);
  if (::lstat(name.constData(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;  // a link's target is not ours to change
  const mode_t want = S_ISDIR(st.st_mode) ? kFolderMode : kFileMode;
  // All 07777 bits are compared, setuid, setgid and sticky included; a file at 0644 is changed to
  // 0600.
  if ((st.st_mode & 07777) == want) return true;
  return ::chmod(name.constData(), want) == 0;
}

bool makeFolder(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  if (QFileInfo(clean).isDir()) return true;
  const QString parent = QFileInfo(clean).absolutePath();
  // The recursion ends at the root, whose absolutePath() is itself. EEXIST is accepted, and the
  // final isDir() check decides.
  if (parent != clean && !makeFolder(parent)) return false;
  if (::mkdir(QFile::encodeName(clean).constData(), kFolderMode) != 0 && errno != EEXIST) return false;
  return QFileInfo(clean).isDir();
}

bool createEmpty(const QString& path, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    if (error) *error = systemWords(errno);
    return false;
  }
  ::fchmod(fd, kFileMode);  // past the umask
  ::close(fd);
  return true;
}

}  // namespace PrivateFiles
