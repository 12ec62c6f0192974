#pragma once
// Settings of the installation: the service's base addresses, the database
// password, and the hotline and web-site host of the default title text.
// Defaults are compiled in; "install.ini" in the installation directory,
// when present, overrides any of them (keys of the same names, section
// [install]). The database password is never logged or shown.
#include <QString>

struct InstallSettings {
  QString serviceBaseUrl;
  QString siteBaseUrl;
  QString soapBaseUrl;
  QString mmsSampleSiteUrl;
  QString databasePassword;
  QString hotline;
  QString siteHost;

  // The settings of the installation directory, read once (reload() after
  // changing InstallDir or install.ini).
  static const InstallSettings& current();
  static void reload();
  // Compiled-in defaults, then install.ini of `dir` over them.
  static InstallSettings load(const QString& dir);

  // The default title text: the program's title, hotline and web site.
  QString defaultCop() const;
};
