#include "data/NumberLines.h"

#include "data/TextFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

// Lines a block holds when it is made; an edit may leave it with more or fewer.
constexpr qsizetype kBlockLines = 512;
// An edit of more lines than this (and a quarter of the list) counts the list anew
// instead of line by line.
constexpr qsizetype kRetallyLines = 50000;

bool isBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

enum class Kind { Blank, Plain, Complex };

// One line by both counting rules: whether it is one entry of the list (no separator,
// quote or control character; blanks do not count), and the entries a send task takes
// from it (separated by ",", blanks and "'" removed, 10 to 12 characters), each handed to
// `digits` as a key (all digits) or to `other` as text. `Ch` is char for a line known
// to be ASCII, else char16_t.
template <typename Ch, typename Digits, typename Other>
Kind scanLine(const Ch* s, qsizetype n, Digits digits, Other other) {
  bool nonBlank = false;
  bool complex = false;
  qsizetype start = 0;
  int length = 0;
  bool allDigits = true;
  bool dirty = false;
  quint64 key = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    const char16_t c = i < n ? char16_t(std::make_unsigned_t<Ch>(s[i])) : u',';
    if (i < n && c != u' ') {
      nonBlank = true;
      if (c <= 32 || c == u',' || c == u'"') complex = true;
    }
    if (c == u' ' || c == u'\'') {
      dirty = true;
      continue;
    }
    if (c != u',') {
      ++length;
      if (allDigits) {
        if (c >= u'0' && c <= u'9' && length <= 16)
          key = (key << 4) | quint64(c - u'0' + 1);
        else
          allDigits = false;
      }
      continue;
    }
    if (length >= 10 && length <= 12) {
      if (allDigits) {
        digits(key << (4 * (16 - length)));
      } else {
        QString entry;
        entry.reserve(length);
        for (qsizetype j = start; j < i; ++j) {
          const char16_t e = char16_t(std::make_unsigned_t<Ch>(s[j]));
          if (!dirty || (e != u' ' && e != u'\'')) entry += QChar(e);
        }
        other(entry);
      }
    }
    start = i + 1;
    length = 0;
    allDigits = true;
    dirty = false;
    key = 0;
  }
  return complex ? Kind::Complex : nonBlank ? Kind::Plain : Kind::Blank;
}

bool ascii(const char* s, qsizetype n) {
  // Or-ed a stretch at a time (the compiler makes it wide), then looked at once per stretch.
  constexpr qsizetype kStretch = 256;
  qsizetype i = 0;
  for (; i + kStretch <= n; i += kStretch) {
    unsigned char any = 0;
    for (qsizetype j = 0; j < kStretch; ++j) any |= static_cast<unsigned char>(s[i + j]);
    if (any >= 0x80) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The UTF-8 bytes of `lines` joined by "\n".
QByteArray joinUtf8(const QStringList& lines) {
  QByteArray out;
  qsizetype size = 0;
  for (const QString& l : lines) size += l.size() + 1;
  out.reserve(size);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines.at(i).toUtf8();
  }
  return out;
}

// The UTF-8 bytes of `text` with every line break (and "," when asked) a "\n"; the lines.
QByteArray breaksToUtf8(QStringView text, bool commaBreaks, qsizetype* lines) {
  QByteArray out;
  out.reserve(text.size());
  *lines = 1;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    const char16_t c = i < n ? text[i].unicode() : u'\n';
    if (!isBreak(c) && !(commaBreaks && c == u',')) continue;
    const QStringView piece = text.mid(start, i - start);
    bool plain = true;
    for (const QChar ch : piece) plain &= ch.unicode() < 0x80;
    if (plain) {
      const qsizetype at = out.size();
      out.resize(at + piece.size());
      char* d = out.data() + at;
      for (const QChar ch : piece) *d++ = char(ch.unicode());
    } else {
      out += piece.toUtf8();
    }
    if (i == n) break;
    out += '\n';
    ++*lines;
    if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n') ++i;
    start = i + 1;
  }
  return out;
}

}  // namespace

NumberLines::NumberLines() : blocks_(1), starts_(1, 0) {}

NumberLines NumberLines::fromText(QStringView text, bool commaBreaks) {
  NumberLines out;
  out.appendText(text, commaBreaks);
  return out;
}

NumberLines NumberLines::fromLines(const QStringList& lines) {
  NumberLines out;
  if (!lines.isEmpty()) out.replace(0, 1, lines);
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading

size_t NumberLines::blockOf(qsizetype line) const {
  return size_t(std::upper_bound(starts_.begin(), starts_.end(), line) - starts_.begin() - 1);
}

const std::vector<qsizetype>& NumberLines::offsets(size_t b) const {
  if (cachedBlock_ == b) return cachedOffsets_;
  const QByteArray& bytes = blocks_[b].bytes;
  cachedOffsets_.clear();
  cachedOffsets_.reserve(size_t(blocks_[b].lines) + 1);
  cachedOffsets_.push_back(0);
  const char* s = bytes.constData();
  const char* end = s + bytes.size();
  for (const char* p = s; p < end;) {
    const void* nl = std::memchr(p, '\n', size_t(end - p));
    if (!nl) break;
    p = static_cast<const char*>(nl) + 1;
    cachedOffsets_.push_back(p - s);
  }
  cachedOffsets_.push_back(bytes.size() + 1);  // where a line after the last would start
  cachedBlock_ = b;
  return cachedOffsets_;
}

QByteArray NumberLines::lineBytes(qsizetype i) const {
  const size_t b = blockOf(i);
  const std::vector<qsizetype>& off = offsets(b);
  const qsizetype k = i - starts_[b];
  return blocks_[b].bytes.mid(off[size_t(k)], off[size_t(k) + 1] - 1 - off[size_t(k)]);
}

QString NumberLines::line(qsizetype i) const {
  if (i < 0 || i >= lines_) return QString();
  const size_t b = blockOf(i);
  const std::vector<qsizetype>& off = offsets(b);
  const qsizetype k = i - starts_[b];
  const qsizetype from = off[size_t(k)];
  return QString::fromUtf8(blocks_[b].bytes.constData() + from, off[size_t(k) + 1] - 1 - from);
}

bool NumberLines::lastLineEmpty() const {
  const QByteArray& last = blocks_.back().bytes;
  return last.isEmpty() || last.endsWith('\n');
}

template <typename F>
void NumberLines::forEachLine(F f) const {
  for (const Block& block : blocks_) {
    const char* s = block.bytes.constData();
    const char* end = s + block.bytes.size();
    const char* p = s;
    for (qsizetype k = 0; k < block.lines; ++k) {
      const void* nl = std::memchr(p, '\n', size_t(end - p));
      const char* e = nl ? static_cast<const char*>(nl) : end;
      f(p, e - p);
      p = e + 1;
    }
  }
}

QString NumberLines::text() const {
  qsizetype size = 0;
  for (const Block& b : blocks_) size += b.bytes.size() + 1;
  QByteArray all;
  all.reserve(size);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (i > 0) all += '\n';
    all += blocks_[i].bytes;
  }
  return QString::fromUtf8(all);
}

QString NumberLines::text(qsizetype first, qsizetype count) const {
  QString out;
  for (qsizetype i = first; i < first + count && i < lines_; ++i) {
    if (i > first) out += u'\n';
    out += line(i);
  }
  return out;
}

QStringList NumberLines::toList() const {
  QStringList out;
  out.reserve(lines_);
  forEachLine([&out](const char* s, qsizetype n) { out.append(QString::fromUtf8(s, n)); });
  return out;
}

// ---------------------------------------------------------------------------------------
// Editing

void NumberLines::rebuildStarts(size_t from) {
  starts_.resize(blocks_.size());
  for (size_t i = from; i < blocks_.size(); ++i) starts_[i] = i == 0 ? 0 : starts_[i - 1] + blocks_[i - 1].lines;
  lines_ = starts_.back() + blocks_.back().lines;
  cachedBlock_ = size_t(-1);
}

void NumberLines::setBlocks(size_t from, size_t to, const QByteArray& bytes, qsizetype lines) {
  std::vector<Block> made;
  if (lines <= 2 * kBlockLines) {
    made.push_back(Block{bytes, lines});
  } else {
    made.reserve(size_t(lines / kBlockLines + 1));
    const char* s = bytes.constData();
    const char* end = s + bytes.size();
    const char* blockStart = s;
    qsizetype inBlock = 1;
    for (const char* p = s; p < end; ++p) {
      if (*p != '\n') continue;
      if (inBlock == kBlockLines) {
        made.push_back(Block{QByteArray(blockStart, p - blockStart), inBlock});
        blockStart = p + 1;
        inBlock = 1;
      } else {
        ++inBlock;
      }
    }
    made.push_back(Block{QByteArray(blockStart, end - blockStart), inBlock});
  }
  blocks_.erase(blocks_.begin() + qsizetype(from), blocks_.begin() + qsizetype(to) + 1);
  blocks_.insert(blocks_.begin() + qsizetype(from), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
  rebuildStarts(from);
}

void NumberLines::replaceBytes(qsizetype first, qsizetype count, const QByteArray& bytes, qsizetype lines) {
  const bool whole = (count > kRetallyLines || lines > kRetallyLines) && (count + lines) * 4 > lines_;
  if (!whole)
    for (qsizetype i = first; i < first + count; ++i) tallyLine(line(i), -1);
  const size_t b1 = blockOf(first);
  const size_t b2 = blockOf(first + count - 1);
  const qsizetype k1 = first - starts_[b1];
  const QByteArray prefix = blocks_[b1].bytes.left(offsets(b1)[size_t(k1)]);
  const qsizetype k2 = first + count - 1 - starts_[b2];
  const qsizetype after = blocks_[b2].lines - k2 - 1;
  const QByteArray suffix = after > 0 ? blocks_[b2].bytes.mid(offsets(b2)[size_t(k2) + 1] - 1) : QByteArray();
  QByteArray content;
  content.reserve(prefix.size() + bytes.size() + suffix.size());
  content += prefix;
  content += bytes;
  content += suffix;
  setBlocks(b1, b2, content, k1 + lines + after);
  if (whole) {
    retally();
  } else {
    for (qsizetype i = first; i < first + lines; ++i) tallyLine(line(i), 1);
    // Many small edits: fold the changes into the sorted keys now and then.
    if (tally_.delta.size() > 65536 && qsizetype(tally_.delta.size()) * 4 > qsizetype(tally_.base.size())) retally();
  }
}

void NumberLines::replace(qsizetype first, qsizetype count, const QStringList& with) {
  Q_ASSERT(count >= 1 && !with.isEmpty() && first >= 0 && first + count <= lines_);
  replaceBytes(first, count, joinUtf8(with), with.size());
}

void NumberLines::appendText(QStringView text, bool commaBreaks) {
  if (text.isEmpty()) return;
  qsizetype lines = 0;
  QByteArray bytes = breaksToUtf8(text, commaBreaks, &lines);
  const qsizetype last = lines_ - 1;
  bytes.prepend(lineBytes(last));
  replaceBytes(last, 1, bytes, lines);
}

void NumberLines::appendLines(const NumberLines& more) {
  if (more.isEmpty()) return;
  if (isEmpty()) {
    *this = more;
    return;
  }
  dropFinalBreak();
  if (lastLineEmpty() && lines_ == 1) {
    *this = more;
    return;
  }
  blocks_.insert(blocks_.end(), more.blocks_.begin(), more.blocks_.end());
  rebuildStarts(0);
  retally();
}

void NumberLines::dropFinalBreak() {
  if (lines_ == 1 || !lastLineEmpty()) return;
  Block& last = blocks_.back();
  if (last.lines == 1) {
    blocks_.pop_back();
  } else {
    last.bytes.chop(1);
    --last.lines;
  }
  rebuildStarts(0);
  tallyLine(QString(), -1);
}

// ---------------------------------------------------------------------------------------
// The tally

void NumberLines::tallyDigits(quint64 key, int sign) {
  const auto range = std::equal_range(tally_.base.begin(), tally_.base.end(), key);
  auto it = tally_.delta.find(key);
  const qint64 before = (range.second - range.first) + (it == tally_.delta.end() ? 0 : it.value());
  if (it == tally_.delta.end()) it = tally_.delta.insert(key, 0);
  it.value() += sign;
  if (it.value() == 0) tally_.delta.erase(it);
  const qint64 after = before + sign;
  if (before == 0 && after > 0) ++tally_.distinct;
  if (before > 0 && after == 0) --tally_.distinct;
}

void NumberLines::tallyOther(const QString& entry, int sign) {
  qint64& n = tally_.others[entry];
  const qint64 before = n;
  n += sign;
  if (before == 0 && n > 0) ++tally_.distinct;
  if (before > 0 && n == 0) --tally_.distinct;
  if (n == 0) tally_.others.remove(entry);
}

qint64 NumberLines::occurrences(QStringView entry) const {
  std::optional<quint64> key;
  QString other;
  int found = 0;
  scanLine(
      entry.utf16(), entry.size(),
      [&](quint64 k) {
        key = k;
        ++found;
      },
      [&](const QString& e) {
        other = e;
        ++found;
      });
  if (found != 1) return 0;
  if (!key) return tally_.others.value(other);
  const auto range = std::equal_range(tally_.base.begin(), tally_.base.end(), *key);
  return (range.second - range.first) + tally_.delta.value(*key);
}

void NumberLines::visitLines(const std::function<void(const char*, qsizetype)>& f) const {
  forEachLine(f);
}

NumberLines NumberLines::withoutTally() const {
  NumberLines copy;
  copy.blocks_ = blocks_;
  copy.starts_ = starts_;
  copy.lines_ = lines_;
  copy.tally_.blank = tally_.blank;
  copy.tally_.plain = tally_.plain;
  copy.tally_.complex = tally_.complex;
  copy.tally_.sendable = tally_.sendable;
  copy.tally_.distinct = tally_.distinct;
  return copy;
}

qsizetype NumberLines::textBytes() const {
  qsizetype n = 0;
  for (const Block& b : blocks_) n += b.bytes.size() - (b.lines - 1);
  return n;
}

void NumberLines::tallyLine(QStringView line, int sign) {
  const Kind kind = scanLine(
      line.utf16(), line.size(),
      [this, sign](quint64 key) {
        tally_.sendable += sign;
        tallyDigits(key, sign);
      },
      [this, sign](const QString& entry) {
        tally_.sendable += sign;
        tallyOther(entry, sign);
      });
  (kind == Kind::Blank ? tally_.blank : kind == Kind::Plain ? tally_.plain : tally_.complex) += sign;
}

void NumberLines::retally() {
  tally_ = Tally();
  std::vector<quint64> keys;
  keys.reserve(size_t(lines_));
  auto digits = [&keys](quint64 key) { keys.push_back(key); };
  auto other = [this](const QString& entry) {
    ++tally_.sendable;
    tallyOther(entry, 1);
  };
  forEachLine([&](const char* s, qsizetype n) {
    Kind kind;
    if (ascii(s, n)) {
      kind = scanLine(s, n, digits, other);
    } else {
      const QString wide = QString::fromUtf8(s, n);
      kind = scanLine(wide.utf16(), wide.size(), digits, other);
    }
    ++(kind == Kind::Blank ? tally_.blank : kind == Kind::Plain ? tally_.plain : tally_.complex);
  });
  takeKeys(std::move(keys));
}

void NumberLines::takeKeys(std::vector<quint64> keys) {
  NumberList::sortKeys(keys, false);
  tally_.sendable += qint64(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || keys[i] != keys[i - 1]) ++tally_.distinct;
  if (keys.capacity() - keys.size() > keys.size() / 8) keys.shrink_to_fit();
  tally_.base = std::move(keys);
  tally_.delta.clear();
}

qint64 NumberLines::entries() const {
  if (tally_.complex == 0) return tally_.plain;
  // Separators, quotes or control characters: entries may span lines, walk the text.
  return NumberList::count(text());
}

qint64 NumberLines::countedLines() const {
  return lines_ - (lastLineEmpty() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Removing duplicates

NumberLines NumberLines::distinct(NumberList::Progress* progress) const {
  NumberLines all = *this;
  all.dropFinalBreak();
  if (all.isEmpty()) return NumberLines();
  // Lines of digits only (at most 16): as keys, sorted by radix. A block's bytes are walked
  // once, its "\n"s ending the lines.
  std::vector<quint64> keys;
  keys.reserve(size_t(all.size()));
  bool digits = true;
  if (progress) progress->begin(NumberList::Progress::Reading, all.size());
  for (const Block& block : all.blocks_) {
    const char* p = block.bytes.constData();
    const char* const end = p + block.bytes.size();
    quint64 k = 0;
    int n = 0;
    for (;; ++p) {
      if (p == end || *p == '\n') {
        keys.push_back(n == 0 ? 0 : k << (4 * (16 - n)));
        if (p == end) break;
        k = 0;
        n = 0;
        continue;
      }
      const unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
      if (d > 9 || n == 16) {
        digits = false;
        break;
      }
      k = (k << 4) | quint64(d + 1);
      ++n;
    }
    if (!digits) break;
  }
  if (!digits) {
    keys = {};
    return fromLines(NumberList::distinctLines(all.toList(), progress));
  }
  all = NumberLines();
  NumberList::sortKeys(keys, true, progress);
  // The text written straight from the keys, a block at a time, and the tally with it: every
  // line differs from the others. The sendable keys are kept in place at the front.
  NumberLines out;
  out.blocks_.clear();
  out.blocks_.reserve(keys.size() / size_t(kBlockLines) + 1);
  Tally tally;
  size_t sendable = 0;
  for (size_t first = 0; first < keys.size(); first += size_t(kBlockLines)) {
    const size_t last = std::min(keys.size(), first + size_t(kBlockLines));
    QByteArray bytes(qsizetype(last - first) * 17, Qt::Uninitialized);
    char* d = bytes.data();
    for (size_t i = first; i < last; ++i) {
      const quint64 k = keys[i];
      if (i > first) *d++ = '\n';
      int n = 0;
      while (n < 16 && ((k >> (60 - 4 * n)) & 0xF) != 0) {
        *d++ = char('0' + ((k >> (60 - 4 * n)) & 0xF) - 1);
        ++n;
      }
      if (n == 0) {
        ++tally.blank;
        continue;
      }
      ++tally.plain;
      if (n >= 10 && n <= 12) keys[sendable++] = k;
    }
    bytes.truncate(d - bytes.constData());
    if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.squeeze();
    out.blocks_.push_back(Block{std::move(bytes), qsizetype(last - first)});
  }
  if (out.blocks_.empty()) out.blocks_.push_back(Block{});
  out.rebuildStarts(0);
  keys.resize(sendable);
  if (keys.capacity() - keys.size() > keys.size() / 8) keys.shrink_to_fit();
  tally.sendable = tally.distinct = qint64(keys.size());
  tally.base = std::move(keys);
  out.tally_ = std::move(tally);
  return out;
}

// ---------------------------------------------------------------------------------------
// Building

void NumberLinesBuilder::expect(qint64 bytes) {
  // About one sendable entry in every 11 bytes of a number file: reserved once instead of
  // grown (and copied) step by step.
  if (bytes > 0 && keys_.empty()) keys_.reserve(size_t(bytes / 11 + 16));
}

void NumberLinesBuilder::next() {
  if (keys_.capacity() == 0) keys_.reserve(65536);
  if (blockLines_ == kBlockLines) {
    // A block filled as reserved keeps its buffer; only a loose one is made tight.
    if (block_.capacity() - block_.size() > block_.size() / 8) block_.squeeze();
    blocks_.push_back(NumberLines::Block{std::move(block_), blockLines_});
    block_ = QByteArray();
    blockLines_ = 0;
  }
  if (block_.capacity() == 0) block_.reserve(kBlockLines * 12);
  if (blockLines_ > 0) block_ += '\n';
}

void NumberLinesBuilder::addAscii(const char* line, qsizetype size, bool count) {
  if (tallyOnly_) {
    ++lines_;
  } else {
    next();
  }
  if (count) {
    // The usual line of a number file, 10 to 12 digits and nothing else, without the walk.
    quint64 key = 0;
    bool digits = size >= 10 && size <= 12;
    for (qsizetype i = 0; digits && i < size; ++i) {
      const unsigned d = unsigned(static_cast<unsigned char>(line[i])) - '0';
      digits = d <= 9;
      key = (key << 4) | quint64(d + 1);
    }
    if (digits) {
      keys_.push_back(key << (4 * (16 - size)));
      ++plain_;
    } else {
      const Kind kind = scanLine(
          line, size, [this](quint64 k) { keys_.push_back(k); },
          [this](const QString& entry) { others_.append(entry); });
      ++(kind == Kind::Blank ? blank_ : kind == Kind::Plain ? plain_ : complex_);
    }
  }
  if (tallyOnly_) return;
  block_.append(line, size);
  ++blockLines_;
  ++lines_;
}

void NumberLinesBuilder::add(QStringView line) {
  next();
  const Kind kind = scanLine(
      line.utf16(), line.size(), [this](quint64 key) { keys_.push_back(key); },
      [this](const QString& entry) { others_.append(entry); });
  ++(kind == Kind::Blank ? blank_ : kind == Kind::Plain ? plain_ : complex_);
  bool plain = true;
  for (const QChar ch : line) plain &= ch.unicode() < 0x80;
  if (plain) {
    const qsizetype at = block_.size();
    block_.resize(at + line.size());
    char* d = block_.data() + at;
    for (const QChar ch : line) *d++ = char(ch.unicode());
  } else {
    block_ += line.toUtf8();
  }
  ++blockLines_;
  ++lines_;
}

void NumberLinesBuilder::addTally(NumberLinesBuilder&& more) {
  blank_ += more.blank_;
  plain_ += more.plain_;
  complex_ += more.complex_;
  keys_.insert(keys_.end(), more.keys_.begin(), more.keys_.end());
  others_ += more.others_;
  more = NumberLinesBuilder();
}

NumberLines NumberLinesBuilder::finish(bool tally) {
  NumberLines out;
  if (lines_ == 0) return out;
  block_.squeeze();
  blocks_.push_back(NumberLines::Block{std::move(block_), blockLines_});
  out.blocks_ = std::move(blocks_);
  out.rebuildStarts(0);
  if (tally) {
    NumberLines::Tally& t = out.tally_;
    t.blank = blank_;
    t.plain = plain_;
    t.complex = complex_;
    for (const QString& entry : std::as_const(others_)) {
      ++t.sendable;
      out.tallyOther(entry, 1);
    }
    out.takeKeys(std::move(keys_));
  }
  *this = NumberLinesBuilder();
  return out;
}

namespace {

// A number file of ASCII text only (as number files are) cut into lines straight from its
// bytes, by the rule of NumberList::readLines. False when a byte is not ASCII, a limit is
// passed or the file cannot be read: the decoding reader then reads it and says why.
// Bytes [from, to) of `path` cut into lines into `build`; `chars` counts the characters of
// the lines (breaks left out) and the limits are checked on what this call reads.
// Lines starting before `tallyTo` are counted as they are added, the others only kept.
bool readAsciiRange(const QString& path, qint64 from, qint64 to, NumberLinesBuilder& build, qint64* chars,
                    qint64 tallyTo = std::numeric_limits<qint64>::max()) {
  QFile file(path);
  // Unbuffered into one buffer read again and again: the file's bytes are copied once.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  if (from > 0 && !file.seek(from)) return false;
  constexpr qsizetype kChunk = 1 << 20;
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  QByteArray carry;  // the start of a line cut by the end of a chunk
  bool afterCr = false;
  qint64 at = from;      // the file offset of the buffer
  qint64 lineAt = from;  // where the line being read starts
  for (qint64 left = to - from; left > 0;) {
    const qint64 got = file.read(buffer.data(), qMin<qint64>(kChunk, left));
    if (got < 0) return false;
    if (got == 0) break;
    left -= got;
    const char* s = buffer.data();
    const qsizetype n = qsizetype(got);
    if (!ascii(s, n)) return false;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
      if (afterCr) {
        afterCr = false;
        if (s[i] == '\n') {
          start = ++i;
          lineAt = at + start;
          continue;
        }
      }
      // The next line break: "\n" found by memchr, an earlier "\r" looked for within.
      const char* nl = static_cast<const char*>(std::memchr(s + i, '\n', size_t(n - i)));
      qsizetype end = nl ? qsizetype(nl - s) : n;
      if (const void* cr = std::memchr(s + i, '\r', size_t(end - i))) end = qsizetype(static_cast<const char*>(cr) - s);
      if (end == n) break;
      const qsizetype length = carry.size() + (end - start);
      *chars += length;
      if (length > TextLimits::kLineChars || build.lines() == TextLimits::kLines || *chars > TextLimits::kChars)
        return false;
      const bool count = lineAt < tallyTo;
      if (carry.isEmpty()) {
        build.addAscii(s + start, end - start, count);
      } else {
        carry.append(s + start, end - start);
        build.addAscii(carry.constData(), carry.size(), count);
        carry.clear();
      }
      afterCr = s[end] == '\r';
      start = i = end + 1;
      lineAt = at + start;
    }
    if (carry.size() + (n - start) > TextLimits::kLineChars) return false;
    carry.append(s + start, n - start);
    at += n;
  }
  if (!carry.isEmpty()) {
    *chars += carry.size();
    if (build.lines() == TextLimits::kLines || *chars > TextLimits::kChars) return false;
    build.addAscii(carry.constData(), carry.size(), lineAt < tallyTo);
  }
  return true;
}

// Where a large file is cut for two readers: just after the first "\n" from the middle on;
// 0 (one reader) for a small file or one without such a break near the middle.
qint64 secondHalf(const QString& path, qint64 size) {
  constexpr qint64 kTwoReaders = 4 << 20;
  if (size < kTwoReaders || QThread::idealThreadCount() < 2) return 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(size / 2)) return 0;
  const QByteArray window = file.read(TextLimits::kLineChars + 2);
  const qsizetype nl = window.indexOf('\n');
  return nl < 0 ? 0 : size / 2 + nl + 1;
}

// A number file of ASCII text only (as number files are) cut into lines straight from its
// bytes, by the rule of NumberList::readLines. False when a byte is not ASCII, a limit is
// passed or the file cannot be read: the decoding reader then reads it and says why. In a
// large file a second thread counts the lines of the second half (cut after a "\n", so no
// line nor "\r\n" is cut) while this one keeps the whole text and counts the first half;
// the text is kept by one thread only, as a small file's is.
bool readAscii(const QString& path, NumberLinesBuilder& build) {
  const qint64 size = QFileInfo(path).size();
  build.expect(size);
  const qint64 cut = secondHalf(path, size);
  qint64 chars = 0;
  if (cut == 0) return readAsciiRange(path, 0, std::numeric_limits<qint64>::max(), build, &chars);
  NumberLinesBuilder second(NumberLinesBuilder::TallyOnly);
  second.expect(size - cut);
  qint64 secondChars = 0;
  auto later = std::async(std::launch::async, [&] { return readAsciiRange(path, cut, size, second, &secondChars); });
  const bool ok = readAsciiRange(path, 0, std::numeric_limits<qint64>::max(), build, &chars, cut);
  if (!later.get() || !ok) return false;
  build.addTally(std::move(second));
  return true;
}

}  // namespace

NumberFile ReadNumberFile(const QString& path) {
  NumberFile out;
  {
    NumberLinesBuilder ascii;
    if (readAscii(path, ascii)) {
      out.ok = true;
      out.lines = ascii.finish();
      return out;
    }
  }
  NumberLinesBuilder build;
  const NumberList::FileRead read = NumberList::readLines(path, [&build](QStringView line) { build.add(line); });
  out.ok = read.ok;
  out.error = read.error;
  out.tooLarge = read.tooLarge;
  if (out.ok) out.lines = build.finish();
  return out;
}
