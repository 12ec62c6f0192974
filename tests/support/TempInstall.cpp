/*
 * Points the program's installation directory, protection key file and database at fresh temporary
 * directories for the life of one object, and writes install.ini there. The constructor sets the
 * paths before the settings; the destructor clears each path again and reloads the settings, so
 * the next test does not read this directory's values.
 */
#include "support/TempInstall.h"

#include <QFile>
#include <QSettings>

#include "data/Database.h"
#include "platform/InstallDir.h"
#include "platform/ProtectedData.h"
#include "settings/InstallSettings.h"

TempInstall::TempInstall(const QMap<QString, QString>& settings) {
  Database::conn1().close();
  InstallDir::setPath(dir_.path());
  ProtectedData::setKeyFilePath(keyDir_.path() + QStringLiteral("/user.key"));
  setSettings(settings);
}

TempInstall::~TempInstall() {
  Database::conn1().configure(QString(), QByteArray());
  InstallDir::setPath(QString());
  ProtectedData::setKeyFilePath(QString());
  InstallSettings::reload();
}

void TempInstall::setSettings(const QMap<QString, QString>& settings) {
  const QString path = file(QStringLiteral("install.ini"));
  // Removing the old file first means keys from an earlier call do not linger; an empty map leaves
  // no install.ini at all.
  QFile::remove(path);
  if (!settings.isEmpty()) {
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("install"));
    for (auto it = settings.begin(); it != settings.end(); ++it) ini.setValue(it.key(), it.value());
    ini.endGroup();
    ini.sync();
  }
  InstallSettings::reload();
}

void TempInstall::writeFile(const QString& name, const QByteArray& bytes) const {
  QFile f(file(name));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
