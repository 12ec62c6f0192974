/*
 * Builds the installation settings from compiled-in defaults overlaid by the [install] section of
 * install.ini, and keeps one copy for the whole process behind a mutex. load() touches no shared
 * state. current() loads on its first call and then returns that same copy. reload() reads the
 * file again into that copy, so a reference from current() then sees the new values.
 */
#include "settings/InstallSettings.h"

#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <optional>

#include "platform/InstallDir.h"
#include "platform/ProgramTitle.h"

namespace {
QMutex mutex;
std::optional<InstallSettings> cached;
}  // namespace

InstallSettings InstallSettings::load(const QString& dir) {
  InstallSettings s;
  s.serviceBaseUrl = QStringLiteral("http://sms.parlevo.cn");
  s.siteBaseUrl = QStringLiteral("http://www.parlevo.cn");
  s.soapBaseUrl = QStringLiteral("http://ws.parlevo.cn");
  s.mmsSampleSiteUrl = QStringLiteral("http://www.parlevo.cn");
  s.databasePassword = QStringLiteral("tamber62947");
  s.hotline = QStringLiteral("400-820-6947");
  s.siteHost = QStringLiteral("www.parlevo.cn");

  const QString file = dir + QStringLiteral("/install.ini");
  if (QFileInfo::exists(file)) {
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("install"));
    // A field is overwritten only when its key is present, so an absent key keeps the default
    // while a key present with an empty value makes the field empty.
    auto take = [&ini](const char* key, QString& field) {
      const QString k = QString::fromLatin1(key);
      if (ini.contains(k)) field = ini.value(k).toString();
    };
    take("ServiceBaseUrl", s.serviceBaseUrl);
    take("SiteBaseUrl", s.siteBaseUrl);
    take("SoapBaseUrl", s.soapBaseUrl);
    take("MmsSampleSiteUrl", s.mmsSampleSiteUrl);
    take("DatabasePassword", s.databasePassword);
    take("Hotline", s.hotline);
    take("SiteHost", s.siteHost);
  }
  return s;
}

const InstallSettings& InstallSettings::current() {
  QMutexLocker lock(&mutex);
  // Loads only on the first call; later calls return the cached copy until reload() replaces it.
  if (!cached) cached = load(InstallDir::path());
  return *cached;
}

void InstallSettings::reload() {
  QMutexLocker lock(&mutex);
  cached = load(InstallDir::path());
}

QString InstallSettings::defaultCop() const {
  return ProgramTitle() + QStringLiteral("  服务热线：") + hotline + QStringLiteral("  网站：") + siteHost +
         QLatin1Char(' ');
}
