/*
 * Resolves the program directory and the data directory under one mutex. path() returns the
 * override set by setPath(), or else the executable's folder. dataPath() moves to the per-user
 * data location, made owner-only, only when that directory cannot be written.
 */
#include "platform/InstallDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include "platform/PrivateFile.h"

namespace {
QMutex mutex;
QString overridePath;

QString exeDir() {
  QString dir = QCoreApplication::applicationDirPath();
  // applicationDirPath() is empty when no QCoreApplication exists yet, so the working directory
  // stands in.
  if (dir.isEmpty()) dir = QDir::currentPath();
  return QDir::cleanPath(dir);
}
}  // namespace

namespace InstallDir {

QString path() {
  QMutexLocker lock(&mutex);
  return overridePath.isEmpty() ? exeDir() : overridePath;
}

QString dataPath() {
  const QString dir = path();
  if (QFileInfo(dir).isWritable()) return dir;
  QString user = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // With no per-user location known, the unwritable directory is still returned.
  if (user.isEmpty()) return dir;
  // The user's history and settings: a folder only its owner may enter.
  PrivateFiles::makeFolder(user);
  return QDir::cleanPath(user);
}

QString dataFile(const QString& name) {
  return dataPath() + QLatin1Char('/') + name;
}

QString programFile(const QString& name) {
  return path() + QLatin1Char('/') + name;
}

void setPath(const QString& dir) {
  QMutexLocker lock(&mutex);
  overridePath = dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

}  // namespace InstallDir
