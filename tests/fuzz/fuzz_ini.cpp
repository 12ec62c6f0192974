// The settings file: reading any file, and a write that must change the line of
// its key only and read back what it wrote.
#include <QFile>

#include <cstdlib>

#include "FuzzSupport.h"
#include "settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw = fuzz::bytes(data, size);
  const QString path = fuzz::scratchFile(QStringLiteral(".ini"), raw);
  IniFile ini(path);
  for (const char* key : {"cop", "agentcode", "lasttxt"}) ini.readString(QStringLiteral("config"), QLatin1String(key));
  const QString value = QStringLiteral("值 %1").arg(size);
  if (!ini.writeString(QStringLiteral("config"), QStringLiteral("lasttxt"), value)) return 0;
  if (ini.readString(QStringLiteral("config"), QStringLiteral("lasttxt")) != value) std::abort();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  const QByteArray after = f.readAll();
  // Every other line is still there, byte for byte.
  for (const QByteArray& line : raw.split('\n'))
    if (!line.toLower().contains("lasttxt") && !after.contains(line)) std::abort();
  return 0;
}
