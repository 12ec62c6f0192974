#pragma once
// The program's title: the caption of plain message boxes, the login window's title, the
// application's display name, and the start of the longer captions that name the program.
#include <QString>

#include "Version.h"

inline QString ProgramTitle() {
  return QStringLiteral(VESKO_PROGRAM_TITLE);
}
