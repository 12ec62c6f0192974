#pragma once
// A temporary installation directory for one test: the program's files
// (lumex.ini, db.db, install.ini) live there, the protection key file too,
// and the installation settings are re-read from it.
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class TempInstall {
 public:
  // `settings` go into install.ini ([install] section), e.g.
  // {"ServiceBaseUrl", "http://127.0.0.1:1234"}.
  explicit TempInstall(const QMap<QString, QString>& settings = {});
  ~TempInstall();

  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
  // Rewrites install.ini with these settings and reloads them.
  void setSettings(const QMap<QString, QString>& settings);
  // Writes a file (UTF-8 unless raw bytes are given).
  void writeFile(const QString& name, const QByteArray& bytes) const;

 private:
  QTemporaryDir dir_;
  QTemporaryDir keyDir_;
};
