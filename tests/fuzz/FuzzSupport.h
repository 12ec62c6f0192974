#pragma once
// Shared by the fuzz targets: the input as text, and a scratch file for readers
// that take a path.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>
#include <cstddef>
#include <cstdint>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file of this process under the temporary directory, rewritten per input.
inline QString scratchFile(const QString& suffix, const QByteArray& content) {
  const QString path = QDir::tempPath() + QStringLiteral("/vesko-fuzz-%1%2").arg(::getpid()).arg(suffix);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  return path;
}

}  // namespace fuzz
