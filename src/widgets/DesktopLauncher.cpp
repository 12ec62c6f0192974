/*
 * Opens URLs with the desktop's default handler; everything else comes from ProcessLauncher.
 */
#include "widgets/DesktopLauncher.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopLauncher::openUrl(const QString& url) {
  return QDesktopServices::openUrl(QUrl(url));
}
