/*
 * Reads the skin colour from an INI-style settings file in which each bracketed group stands for a
 * registry key. ReadCustomColor normalises the key path, FindValue scans for that group and its
 * CustomColor entry, and ParseColorValue turns the text into a number. Every failure falls back to
 * the default colour, and a missing group is appended by CreateKey.
 */
#include "SkinColor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace webs {

namespace {

QString NormalisedKey(const QString& key) {
  qsizetype first = 0;
  qsizetype last = key.size();
  while (first < last && key.at(first) == u'\\') ++first;
  while (last > first && key.at(last - 1) == u'\\') --last;
  return key.mid(first, last - first).trimmed();
}

// Found means the group was seen, even if it held no CustomColor line; NoKey covers a missing file
// as well as a missing group.
enum class Lookup { Found, NoKey, Failed };

// Looks the value up in the file's text; *value is empty when the key has no such value.
Lookup FindValue(const QString& registryFile, const QString& key, QString* value) {
  QFile file(registryFile);
  if (!file.exists()) return Lookup::NoKey;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return Lookup::Failed;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  bool inKey = false;
  bool keySeen = false;
  // Every line is scanned, so if a group or its CustomColor line repeats, the last value inside a
  // matching group wins.
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      inKey = NormalisedKey(line.mid(1, line.size() - 2)).compare(key, Qt::CaseInsensitive) == 0;
      keySeen = keySeen || inKey;
      continue;
    }
    if (!inKey) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    if (line.left(eq).trimmed().compare(QStringLiteral("CustomColor"), Qt::CaseInsensitive) == 0) {
      *value = line.mid(eq + 1).trimmed();
    }
  }
  return keySeen ? Lookup::Found : Lookup::NoKey;
}

// readAll leaves the position at the end, so the header is appended, after a newline when the last
// line lacks one.
bool CreateKey(const QString& registryFile, const QString& key) {
  if (!QDir().mkpath(QFileInfo(registryFile).absolutePath())) return false;
  QFile file(registryFile);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) return false;
  const QByteArray existing = file.readAll();
  QByteArray add;
  if (!existing.isEmpty() && !existing.endsWith('\n')) add += '\n';
  add += '[' + key.toUtf8() + "]\n";
  return file.write(add) == add.size();
}

}  // namespace

QString ColorKeyPath(const QString& productKey, const QString& registryBase) {
  const QString base = registryBase.size() >= 5 ? registryBase : QStringLiteral("\\Software\\ov\\ux");
  return base + u'\\' + productKey + QStringLiteral("\\Init");
}

std::optional<qint32> ParseColorValue(const QString& text) {
  const QString value = text.trimmed();
  if (value.isEmpty()) return std::nullopt;
  bool ok = false;
  if (value.startsWith(u'$')) {
    const QString digits = value.mid(1);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    for (const QChar c : digits) {
      const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      if (!hex) return std::nullopt;
    }
    // Up to eight hexadecimal digits make the 32 bits of the value, sign bit included.
    const quint32 bits = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // The bits are reinterpreted as signed, so $FFFFFFFF gives -1.
    return static_cast<qint32>(bits);
  }
  // Only an optional leading sign followed by digits passes; "+" alone and "1-2" fail, and toInt
  // rejects values beyond 32 bits.
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    const bool sign = i == 0 && (c == u'-' || c == u'+');
    if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
  }
  const qint32 number = value.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return number;
}

QString RegistryFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/webs/registry.ini");
}

qint32 ReadCustomColor(const QString& registryFile, const QString& keyPath) {
  const QString key = NormalisedKey(keyPath);
  // Such keys could not be written as a group header, so they are turned away before the file is
  // touched.
  if (key.isEmpty() || key.contains(u'[') || key.contains(u']') || key.contains(u'\n')) return kDefaultColor;
  QString value;
  switch (FindValue(registryFile, key, &value)) {
    case Lookup::Failed:
      return kDefaultColor;
    case Lookup::NoKey:
      // CreateKey's result is ignored; the default is returned either way.
      CreateKey(registryFile, key);
      return kDefaultColor;
    case Lookup::Found:
      break;
  }
  return ParseColorValue(value).value_or(kDefaultColor);
}

}  // namespace webs
