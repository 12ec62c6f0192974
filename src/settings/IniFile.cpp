#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>

#include <sys/stat.h>

#include "platform/Gbk.h"
#include "platform/PrivateFile.h"

namespace {

// lumex.ini holds a few lines. Only the start of a line is kept in memory (a value is
// cut at IniFile::kMaxValueLength anyway); the rest of a longer line stays in the file
// and is copied from there when the file is written again, so that one huge line (a
// message text from an older version) neither fills the memory nor hides the other keys.
constexpr qsizetype kMaxLineBytes = 256 << 10;
// What is kept of a file: past this many bytes of line starts, or this many lines, it is
// not a settings file (defaults; writes refused).
constexpr qint64 kMaxKeptBytes = 16 << 20;
constexpr qsizetype kMaxLines = 1 << 16;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// One line as it stands in the file, and what it means.
struct Line {
  QByteArray bytes;   // without its line ending; only the first kMaxLineBytes of a longer line
  QByteArray ending;  // "\r\n", "\n", or "" for a last line without one
  qint64 offset = 0;  // where the line starts in the file
  qint64 length = 0;  // its whole length without the ending; longer than `bytes` when cut
  bool fromFile = true;
  enum Kind { Other, Section, Key } kind = Other;
  QString name;   // section name or key, trimmed
  QString value;  // of a key: trimmed, at most IniFile::kMaxValueLength characters
  bool cut() const { return fromFile && length > bytes.size(); }
};

struct Content {
  bool exists = false;
  bool tooLarge = false;
  bool utf8 = false;  // the file starts with a UTF-8 byte order mark: its text is UTF-8
  QList<Line> lines;
};

bool same(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decode(const QByteArray& bytes, bool utf8) {
  return utf8 ? QString::fromUtf8(bytes) : Gbk::decode(bytes);
}

QByteArray encode(const QString& text, bool utf8) {
  return utf8 ? text.toUtf8() : Gbk::encode(text);
}

void classify(Line& line, bool utf8, bool first) {
  // Lines are split at LF only, so a GBK trail byte (0x40 and up) never cuts one.
  QByteArray bytes = line.bytes;
  // An editor that saved the file as UTF-8 may have put a byte order mark before the
  // first section; it is no part of the section's name.
  if (first && bytes.startsWith(kUtf8Bom)) bytes.remove(0, 3);
  const QString t = decode(bytes, utf8).trimmed();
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

// Reads the file line by line, keeping the start of each line only.
Content parse(QFile& f) {
  Content c;
  c.exists = true;
  qint64 kept = 0;
  QByteArray chunk;
  while (!f.atEnd()) {
    Line line;
    line.offset = f.pos();
    // readLine stops after a LF or once it has read this much
    line.bytes = f.readLine(kMaxLineBytes + 1);
    if (line.bytes.isEmpty()) break;  // a read error ends the file here
    bool ended = line.bytes.endsWith('\n');
    if (ended) {
      line.bytes.chop(1);
      line.ending = "\n";
    }
    line.length = line.bytes.size();
    char last = line.bytes.isEmpty() ? '\0' : line.bytes.back();
    // the rest of a long line is skipped over, not kept
    while (!ended && !f.atEnd()) {
      chunk = f.readLine(64 << 10);
      if (chunk.isEmpty()) break;
      ended = chunk.endsWith('\n');
      if (ended) chunk.chop(1);
      line.length += chunk.size();
      if (!chunk.isEmpty()) last = chunk.back();
      if (ended) line.ending = "\n";
    }
    if (ended && last == '\r') {
      line.length -= 1;
      if (line.bytes.size() > line.length) line.bytes.chop(1);
      line.ending = "\r\n";
    }
    if (c.lines.isEmpty()) c.utf8 = line.bytes.startsWith(kUtf8Bom);
    classify(line, c.utf8, c.lines.isEmpty());
    kept += line.bytes.size();
    c.lines.append(std::move(line));
    if (kept > kMaxKeptBytes || c.lines.size() > kMaxLines) {
      c.lines.clear();
      c.tooLarge = true;
      return c;
    }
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

Stamp stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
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

// The content of `path`; `source`, when given, is left open on the very file the
// content was read from (the long lines are copied from it on a write).
Content load(const QString& path, QFile* source = nullptr) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  Cache& c = cache();
  if (!source) {
    QMutexLocker lock(&c.mutex);
    auto it = c.files.find(path);
    if (it != c.files.end() && it->stamp == stampOf(st)) return it->content;
  }
  QFile own(path);
  QFile& f = source ? *source : own;
  f.setFileName(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // the stamp of the file opened, not of whatever has the name by now
  if (::fstat(f.handle(), &st) != 0) return {};
  const Stamp stamp = stampOf(st);
  QMutexLocker lock(&c.mutex);
  auto it = c.files.find(path);
  if (it != c.files.end() && it->stamp == stamp) return it->content;
  Content content = parse(f);
  if (f.error() != QFileDevice::NoError) return {};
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

Line newLine(const QString& text, bool utf8) {
  Line line;
  line.bytes = encode(text, utf8);
  line.ending = "\r\n";
  line.fromFile = false;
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
  QFile source;
  Content content = load(path_, &source);
  // A file that is there but cannot be read is never replaced: its other keys would be lost.
  if (content.tooLarge) return fail(QStringLiteral("文件过大（超过 16 MiB 或 65536 行），不是设置文件"));
  if (!content.exists && QFileInfo::exists(path_)) {
    if (QFileInfo(path_).isDir()) return fail(QStringLiteral("这个名字被一个文件夹占用"));
    QFile f(path_);
    return fail(f.open(QIODevice::ReadOnly) ? QStringLiteral("文件无法读取") : f.errorString());
  }
  // An INI value is a single line: anything after a line break is dropped. A longer
  // value than the reader takes would not read back as written.
  QString v = value;
  const int br = int(v.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
  if (br >= 0) v.truncate(br);
  if (v.size() > kMaxValueLength) v.truncate(kMaxValueLength - (v.at(kMaxValueLength - 1).isHighSurrogate() ? 1 : 0));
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
      const QByteArray ending = lines[i].ending;
      lines[i] = newLine(entry, content.utf8);
      lines[i].ending = ending;
      done = true;
    } else if (line.kind == Line::Key || line.cut() || !decode(line.bytes, content.utf8).trimmed().isEmpty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sectionStart < 0) {
      insertAt = int(lines.size());
      lines.append(newLine(QLatin1Char('[') + section + QLatin1Char(']'), content.utf8));
      ++insertAt;
    }
    lines.insert(insertAt, newLine(entry, content.utf8));
  }
  // A line that now has another after it needs its line break.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].ending.isEmpty()) lines[i].ending = "\r\n";

  // The new file is written beside the old one and takes its place only when whole.
  PrivateFile file(path_);
  forget(path_);
  if (!file.open()) return fail(file.errorString());
  QByteArray out;
  auto flush = [&] {
    const bool ok = file.write(out);
    out.clear();
    return ok;
  };
  for (const Line& line : lines) {
    if (line.cut()) {
      // the part of a long line that was never read in is copied from the file
      if (!flush()) return fail(file.errorString());
      if (!source.seek(line.offset)) return fail(source.errorString());
      for (qint64 left = line.length; left > 0;) {
        const QByteArray part = source.read(qMin<qint64>(left, 1 << 20));
        if (part.isEmpty()) return fail(QStringLiteral("文件无法读取"));
        if (!file.write(part)) return fail(file.errorString());
        left -= part.size();
      }
    } else {
      out += line.bytes;
    }
    out += line.ending;
    if (out.size() > (1 << 20) && !flush()) return fail(file.errorString());
  }
  if (!flush() || !file.commit()) return fail(file.errorString());
  return true;
}
