#pragma once
// A Windows-style profile (INI) file in GBK, read and written one value at a
// time. Section and key names compare case-insensitively, values are trimmed,
// a missing file, section or key gives the default, and a write creates what
// is missing. A write changes the line of its key only (or adds one): every
// other byte of the file stays as it was, GBK or not. The file is read once
// and read again only when its size or time changed, so reading many keys
// reads it once. A value is read up to kMaxValueLength characters (a longer one
// is written only up to that length); only the start of a long line is held in
// memory, so a file grown huge by one line still gives its other keys, and the
// write that replaces that line makes it small again. A file of more than 16 MiB
// of line starts or 65,536 lines is not a settings file (defaults; writes
// refused). A file that starts with a UTF-8 byte order mark (saved so by an
// editor) is read and written as UTF-8.
//
// A write goes to a new file beside the old one (mode 0600), which replaces the
// old file only when every byte of it reached the disk: on a full disk the old
// file stays as it was and the write reports why.
#include <QString>

class IniFile {
 public:
  static constexpr qsizetype kMaxValueLength = 32 << 10;

  explicit IniFile(const QString& path) : path_(path) {}

  QString path() const { return path_; }

  QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
  // False when the file cannot be written; then lastError() says so for the user, naming
  // the file and the reason ("无法保存设置文件“<path>”：<reason>").
  bool writeString(const QString& section, const QString& key, const QString& value);
  QString lastError() const { return error_; }

 private:
  QString path_;
  QString error_;
};
