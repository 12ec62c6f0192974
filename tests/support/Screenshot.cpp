/*
 * Grabs a widget's rendering into a PNG and logs the file's path.
 */
#include "support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

QString SaveScreenshot(QWidget* widget, const QString& folder, const QString& name) {
  // Pending events run first so the grab shows the widget's current state.
  QApplication::processEvents();
  QString dir = qEnvironmentVariable("VESKO_SHOTS_DIR");
  if (dir.isEmpty()) dir = QDir::tempPath() + QLatin1Char('/') + folder;
  QDir().mkpath(dir);
  const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!widget->grab().save(file)) return QString();
  qInfo("screenshot %s", qPrintable(file));
  return file;
}
