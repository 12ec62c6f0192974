#pragma once
// The installation directory: where the executable lives and, next to it,
// "lumex.ini", "db.db", "install.ini", "webs" and "Update". When that
// directory is not writable (a system-wide install) the data files live in
// the per-user data directory instead.
#include <QString>

namespace InstallDir {
// Directory of the executable, or the one set with setPath(). No trailing slash.
QString path();
// Directory for the program's data files (INI, database, backups).
QString dataPath();
// dataPath() + "/" + name.
QString dataFile(const QString& name);
// path() + "/" + name: programs shipped beside the executable.
QString programFile(const QString& name);
// Points both directories at `dir` (tests, portable runs). Empty restores.
void setPath(const QString& dir);
}  // namespace InstallDir
