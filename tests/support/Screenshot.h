#pragma once
// Renders a window to a PNG file for a person to look at: into the folder
// named by VESKO_SHOTS_DIR, or `folder` below the temporary directory.
#include <QString>

class QWidget;

// The file written, or the empty text when it could not be saved.
QString SaveScreenshot(QWidget* widget, const QString& folder, const QString& name);
