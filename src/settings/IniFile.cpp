#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

#include "platform/Gbk.h"

namespace {

// lumex.ini holds a few lines; a file past this is not a settings file.
constexpr qint64 kMaxFileBytes = 16 << 20;
// Only the start of a line is looked at, and a value is cut at this length.
constexpr qsizetype kMaxLineBytes = 256 << 10;

// One line as it stands in the file, and what it means.
struct Line {
  QByteArray bytes;   // without its line ending
  QByteArray ending;  // "\r\n", "\n", or "" for a last line without one
  enum Kind { Other, Section, Key } kind = Other;
  QString name;   // section name or key, trimmed
  QString value;  // of a key: trimmed, at most IniFile::kMaxValueLength characters
};

struct Content {
  bool exists = false;
  bool tooLarge = false;
  QList<Line> lines;
};

bool same(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

void classify(Line& line) {
  // Lines are split at LF only, so a GBK trail byte (0x40 and up) never cuts one.
  const QString t = Gbk::decode(line.bytes.left(kMaxLineBytes)).trimmed();
  line.kind = Line::Other;
  if (t.startsWith(QLatin1Char('['))) {
    const qsizetype end = t.indexOf(QLatin1Char(']'));
    if (end >= 0) {
      line.kind = Line::Section;
      line.name = t.mid(1, end - 1).trimmed();
    }
    return;
  }
  if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  if (eq < 0) return;
  line.kind = Line::Key;
  line.name = t.left(eq).trimmed();
  line.value = t.mid(eq + 1).trimmed().left(IniFile::kMaxValueLength);
}

Content parse(const QByteArray& raw) {
  Content c;
  c.exists = true;
  qsizetype pos = 0;
  while (pos < raw.size()) {
    const qsizetype nl = raw.indexOf('\n', pos);
    Line line;
    line.bytes = raw.mid(pos, (nl < 0 ? raw.size() : nl) - pos);
    line.ending = nl < 0 ? QByteArray() : QByteArray("\n");
    if (nl >= 0 && line.bytes.endsWith('\r')) {
      line.bytes.chop(1);
      line.ending = "\r\n";
    }
    classify(line);
    c.lines.append(std::move(line));
    pos = nl < 0 ? raw.size() : nl + 1;
  }
  return c;
}

// The files read so far, each with the size and time it had: an operation that
// reads many keys reads the file once, and again only after it changed.
// What tells one state of a file from the next: a save through a new file changes the
// inode, an edit in place the size or the times (in nanoseconds).
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool stampOf(const QString& path, Stamp* stamp) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

struct Cache {
  QMutex mutex;
  struct Entry {
    Stamp stamp;
    Content content;
  };
  QHash<QString, Entry> files;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

Content load(const QString& path) {
  Stamp stamp;
  if (!stampOf(path, &stamp)) return {};
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  auto it = c.files.find(path);
  if (it != c.files.end() && it->stamp == stamp) return it->content;
  Content content;
  if (stamp.size > kMaxFileBytes) {
    content.exists = true;
    content.tooLarge = true;
  } else {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    content = parse(f.read(kMaxFileBytes + 1));
    content.tooLarge = f.size() > kMaxFileBytes;
  }
  c.files.insert(path, {stamp, content});
  return content;
}

void forget(const QString& path) {
  QMutexLocker lock(&cache().mutex);
  cache().files.remove(path);
}

// A value in matching quotes is returned without them, as the profile API does.
QString unquote(const QString& v) {
  if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
    return v.mid(1, v.size() - 2);
  return v;
}

Line newLine(const QString& text) {
  Line line;
  line.bytes = Gbk::encode(text);
  line.ending = "\r\n";
  return line;
}

}  // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
  const Content content = load(path_);
  bool inSection = false;
  for (const Line& line : content.lines) {
    if (line.kind == Line::Section) {
      inSection = same(line.name, section);
    } else if (inSection && line.kind == Line::Key && same(line.name, key)) {
      return unquote(line.value);
    }
  }
  return defaultValue;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  error_.clear();
  auto fail = [this](const QString& reason) {
    error_ = QStringLiteral("无法保存设置文件“%1”：%2").arg(QDir::toNativeSeparators(path_), reason);
    return false;
  };
  Content content = load(path_);
  // A file that is there but cannot be read is never replaced: its other keys would be lost.
  if (content.tooLarge) return fail(QStringLiteral("文件大于 16 MiB，不是设置文件"));
  if (!content.exists && QFileInfo::exists(path_)) {
    if (QFileInfo(path_).isDir()) return fail(QStringLiteral("这个名字被一个文件夹占用"));
    QFile f(path_);
    return fail(f.open(QIODevice::ReadOnly) ? QStringLiteral("文件无法读取") : f.errorString());
  }
  // An INI value is a single line: anything after a line break is dropped.
  QString v = value;
  const int br = int(v.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
  if (br >= 0) v.truncate(br);
  const QString entry = key + QLatin1Char('=') + v;

  // Only the line of the key changes (or one is added); every other byte stays.
  QList<Line>& lines = content.lines;
  int sectionStart = -1;
  int insertAt = -1;
  bool done = false;
  for (int i = 0; i < lines.size() && !done; ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::Section) {
      if (sectionStart >= 0) break;  // end of our section
      if (same(line.name, section)) {
        sectionStart = i;
        insertAt = i + 1;
      }
      continue;
    }
    if (sectionStart < 0) continue;
    if (line.kind == Line::Key && same(line.name, key)) {
      lines[i].bytes = Gbk::encode(entry);
      done = true;
    } else if (line.kind == Line::Key || !Gbk::decode(line.bytes.left(kMaxLineBytes)).trimmed().isEmpty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sectionStart < 0) {
      insertAt = int(lines.size());
      lines.append(newLine(QLatin1Char('[') + section + QLatin1Char(']')));
      ++insertAt;
    }
    lines.insert(insertAt, newLine(entry));
  }
  // A line that now has another after it needs its line break.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].ending.isEmpty()) lines[i].ending = "\r\n";

  QByteArray out;
  for (const Line& line : lines) out += line.bytes + line.ending;
  QSaveFile file(path_);
  forget(path_);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  file.write(out);
  if (!file.commit()) return fail(file.errorString());
  return true;
}
