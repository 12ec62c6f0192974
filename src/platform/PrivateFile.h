#pragma once
// Files of the user's own (lumex.ini, the key file, db.db and its copies) and their
// folder: readable by the owner only, and written whole or not at all.
//
// PrivateFile writes a new version of a file beside it under a temporary name (mode
// 0600), checks every write, syncs it to the disk and only then renames it over the
// old file. A write that fails (a full disk, a folder in the way) leaves the old file
// as it was, removes the temporary file and says why in errorString(), in the
// system's words.
#include <QByteArrayView>
#include <QString>

class PrivateFile {
 public:
  explicit PrivateFile(const QString& path);
  ~PrivateFile();  // an uncommitted temporary file is removed
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  bool open();
  // Every byte or false; after a failure, further writes and commit() fail too.
  bool write(QByteArrayView bytes);
  // Syncs, closes and renames over the target; false leaves the target untouched.
  bool commit();
  QString errorString() const { return error_; }

 private:
  bool fail(int err);
  void discard();

  QString path_;
  QString tmp_;
  int fd_ = -1;
  bool failed_ = false;
  QString error_;
};

namespace PrivateFiles {

// Mode bits of the owner only: 0600 for a file, 0700 for a folder. Existing files are
// tightened with restrict(); a missing path is left alone (true).
constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;
bool restrict(const QString& path);
// Makes the folder (and the ones above it that are missing) with mode 0700; true when it is there.
bool makeFolder(const QString& path);
// Creates a new, empty file with mode 0600; false when it exists or cannot be made,
// with the system's reason in `error`.
bool createEmpty(const QString& path, QString* error = nullptr);

}  // namespace PrivateFiles
