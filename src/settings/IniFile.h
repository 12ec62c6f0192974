#pragma once
// A Windows-style profile (INI) file in GBK, read and written one value at a
// time: the file is opened per operation and not kept in memory. Section and
// key names compare case-insensitively, values are trimmed, a missing file,
// section or key gives the default, and a write creates what is missing.
#include <QString>

class IniFile {
 public:
  explicit IniFile(const QString& path) : path_(path) {}

  QString path() const { return path_; }

  QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
  // False when the file cannot be written; the reason is in lastError().
  bool writeString(const QString& section, const QString& key, const QString& value);
  QString lastError() const { return error_; }

 private:
  QString path_;
  QString error_;
};
