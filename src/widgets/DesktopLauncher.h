#pragma once
// The launcher of the GUI program: programs through QProcess, URLs and files
// with the desktop's default application.
#include "platform/Launcher.h"

class DesktopLauncher : public ProcessLauncher {
 public:
  bool openUrl(const QString& url) override;
};
