#include "settings/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include "platform/Gbk.h"

namespace {

QStringList readLines(const QString& path, bool* exists) {
  QFile f(path);
  *exists = f.open(QIODevice::ReadOnly);
  if (!*exists) return {};
  QString text = Gbk::decode(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// "[name]" -> name, trimmed; null for other lines.
QString sectionName(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return QString();
  const int end = int(t.indexOf(QLatin1Char(']')));
  if (end < 0) return QString();
  return t.mid(1, end - 1).trimmed();
}

bool keyOf(const QString& line, QString* key, QString* value) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('['))) return false;
  const int eq = int(t.indexOf(QLatin1Char('=')));
  if (eq < 0) return false;
  *key = t.left(eq).trimmed();
  if (value) *value = t.mid(eq + 1).trimmed();
  return true;
}

bool same(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value in matching quotes is returned without them, as the profile API does.
QString unquote(const QString& v) {
  if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
    return v.mid(1, v.size() - 2);
  return v;
}

}  // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
  bool exists = false;
  const QStringList lines = readLines(path_, &exists);
  bool inSection = false;
  for (const QString& line : lines) {
    const QString name = sectionName(line);
    if (!name.isNull()) {
      inSection = same(name, section);
      continue;
    }
    if (!inSection) continue;
    QString k, v;
    if (keyOf(line, &k, &v) && same(k, key)) return unquote(v);
  }
  return defaultValue;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  error_.clear();
  bool exists = false;
  QStringList lines = readLines(path_, &exists);
  if (!exists && QFile::exists(path_)) {
    error_ = QStringLiteral("无法读取配置文件 ") + path_;
    return false;
  }
  // An INI value is a single line: anything after a line break is dropped.
  QString v = value;
  const int br = int(v.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
  if (br >= 0) v.truncate(br);
  const QString entry = key + QLatin1Char('=') + v;

  int sectionStart = -1;
  int insertAt = -1;
  bool done = false;
  for (int i = 0; i < lines.size() && !done; ++i) {
    const QString name = sectionName(lines[i]);
    if (!name.isNull()) {
      if (sectionStart >= 0) break;  // end of our section
      if (same(name, section)) {
        sectionStart = i;
        insertAt = i + 1;
      }
      continue;
    }
    if (sectionStart < 0) continue;
    QString k;
    if (keyOf(lines[i], &k, nullptr)) {
      if (same(k, key)) {
        lines[i] = entry;
        done = true;
      } else {
        insertAt = i + 1;
      }
    } else if (!lines[i].trimmed().isEmpty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sectionStart >= 0) {
      lines.insert(insertAt, entry);
    } else {
      lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
  }

  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) {
    error_ = QStringLiteral("无法写入配置文件 ") + path_ + QStringLiteral("：") + out.errorString();
    return false;
  }
  out.write(Gbk::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
  if (!out.commit()) {
    error_ = QStringLiteral("无法写入配置文件 ") + path_ + QStringLiteral("：") + out.errorString();
    return false;
  }
  return true;
}
