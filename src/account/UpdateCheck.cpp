/*
 * Compares the build's version with the second line of the update file fetched from the site. On
 * any difference it clears two folders below the installation and starts the updater.
 * GETHTTPThread runs that check once on its own thread.
 */
#include "account/UpdateCheck.h"

#include <QStringList>

#include "Version.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Clock.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "platform/TextItems.h"
#include "service/HttpClient.h"
#include "settings/InstallSettings.h"

QString LocalVersion() {
  return QStringLiteral(VESKO_VERSION_STRING);
}

QString UpdateFileUrl(const QString& siteBaseUrl) {
  return siteBaseUrl + QStringLiteral("/download/vesko.txt");
}

bool RemoteVersion(const QString& updateText, QString* version) {
  const QStringList items = DelimitedList(updateText, QLatin1Char('\n'));
  if (items.size() < 2) return false;
  QString item = items.at(1);
  // Every occurrence of "version=" is removed, not only a leading one, and the surrounding
  // whitespace is then trimmed.
  item.remove(QStringLiteral("version="));
  *version = item.trimmed();
  return true;
}

bool StartUpdater(const QString& installDir) {
  DbMaintenance::DeleteTree(installDir + QStringLiteral("/backup"));
  DbMaintenance::DeleteTree(installDir + QStringLiteral("/updatedir"));
  return Launcher::instance().startProgram(installDir + QLatin1Char('/') + executableName(QStringLiteral("Update")), {},
                                           installDir);
}

bool StartUpdater() {
  return StartUpdater(InstallDir::path());
}

UpdateCheckResult CheckForUpdate(const QString& siteBaseUrl, const QString& installDir, const QString& localVersion) {
  if (localVersion.isEmpty()) return UpdateCheckResult::NoLocalVersion;
  QString remote;
  if (!RemoteVersion(HttpGetText(UpdateFileUrl(siteBaseUrl)), &remote)) return UpdateCheckResult::NoRemoteVersion;
  // RemoteVersion already trimmed the remote side, so only the local side is trimmed here. Any
  // inequality starts the updater, whether the remote version is older or newer.
  if (localVersion.trimmed() == remote) return UpdateCheckResult::Current;
  StartUpdater(installDir);
  return UpdateCheckResult::UpdaterStarted;
}

// The site address and the installation path are read on the creating thread, so run uses only
// these copies. finished is connected to deleteLater, so the object frees itself after run
// returns.
GETHTTPThread::GETHTTPThread() : siteBaseUrl_(InstallSettings::current().siteBaseUrl), installDir_(InstallDir::path()) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

GETHTTPThread* GETHTTPThread::launch() {
  auto* thread = new GETHTTPThread;
  thread->start();
  return thread;
}

void GETHTTPThread::run() {
  // The five-second wait goes through Clock before the check starts.
  Clock::instance().sleep(5000);
  const UpdateCheckResult result = CheckForUpdate(siteBaseUrl_, installDir_);
  Q_EMIT checked(result);
}
