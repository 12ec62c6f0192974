#pragma once
// The update check: the program's version against the version line of the
// update file on the maker's web site; when they differ, the outside updater
// is started. `StartUpdater` is shared with the tray menu and the maintenance
// pane; `GETHTTPThread` runs the check once, five seconds after the login
// window shows, and frees itself.
#include <QString>
#include <QThread>

enum class UpdateCheckResult {
  NoLocalVersion,   // the program carries no version
  NoRemoteVersion,  // no update file, or one without a version item
  Current,          // the same version: nothing started
  UpdaterStarted,   // a different version (newer or older alike)
};

// The program's own file version ("4.4.0.0"), set by the build.
QString LocalVersion();
// SiteBaseUrl + "/download/vesko.txt".
QString UpdateFileUrl(const QString& siteBaseUrl);
// The published version: the second item of the update file with every
// "version=" removed and trimmed. False when the file has no second item.
bool RemoteVersion(const QString& updateText, QString* version);

// Removes "backup" and "updatedir" below the installation directory, then
// starts the updater from there with no arguments (never through a shell).
// The start's result is not checked by any caller; it is returned for tests.
bool StartUpdater(const QString& installDir);
// StartUpdater for the current installation directory.
bool StartUpdater();

// Fetches the update file and compares; starts the updater on a difference.
UpdateCheckResult CheckForUpdate(const QString& siteBaseUrl, const QString& installDir,
                                 const QString& localVersion = LocalVersion());

class GETHTTPThread : public QThread {
  Q_OBJECT
 public:
  // Reads the web site and the installation directory now; the wait and the
  // check happen on the thread.
  GETHTTPThread();
  // Creates and starts a thread that deletes itself when done.
  static GETHTTPThread* launch();

 Q_SIGNALS:
  // The check is over (emitted from the thread, just before it ends).
  void checked(UpdateCheckResult result);

 protected:
  void run() override;

 private:
  QString siteBaseUrl_;
  QString installDir_;
};
