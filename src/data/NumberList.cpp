/*
 * Implements the number-list text tools: counting entries by the delimited-list rule, splitting
 * text into lines, removing duplicate lines and reading number files within size limits. Entry
 * counting runs a character state machine that can be fed a text in pieces, so a set of lines is
 * counted without joining it. Duplicate removal first tries to pack every line of at most 16
 * digits into an ordered 64-bit key and radix-sort the keys. Otherwise it sorts the strings in
 * slices, on two threads for long lists. The long calls can run on a worker through std::async
 * while the calling thread keeps calling a pump, and progress goes through Progress begin/add/set
 * or its done field.
 */
#include "data/NumberList.h"

#include <QSet>

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "data/TextFileReader.h"
#include "data/TextSheet.h"
#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace NumberList {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kComma = u',';
constexpr char16_t kBlank = u' ';

// The range takes in the blank (32) but not NUL; EntryCounter skips blanks before step(), so there
// only 1 to 31 act as separators.
bool isControl(char16_t c) {
  return c >= 1 && c <= 32;
}

// Only "\n" and "\r" break a line here; U+2028 and U+2029 do not.
bool isBreak(char16_t c) {
  return c == u'\n' || c == u'\r';
}

// Whether the text has no character with a letter case (only ASCII digits, signs and the
// like), so that a case-blind compare is the plain one.
bool caseless(QStringView text) {
  // Any non-ASCII character counts as cased, so only pure ASCII text without letters takes the
  // plain compare.
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x80 || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) return false;
  }
  return true;
}

bool caseless(const QStringList& lines) {
  for (const QString& line : lines)
    if (!caseless(QStringView(line))) return false;
  return true;
}

// Without regard to case; lines equal but for case in plain order among themselves.
template <typename S>
bool caseBlindLess(const S& a, const S& b) {
  // Ties are broken by the plain compare, so "Ab" sorts before "ab" (0x41 < 0x61) and exactly
  // equal lines stay next to each other for the walk that drops them.
  const int c = QStringView(a).compare(QStringView(b), Qt::CaseInsensitive);
  return c != 0 ? c < 0 : QStringView(a) < QStringView(b);
}

// Sorts a slice at a time (the progress moves with each slice), then merges the slices;
// a long list is sorted as two halves on two threads.
template <typename It, typename Less>
void sortSlices(It begin, It end, Less less, Progress* done) {
  // Merges double the width each round: n = 100000 sorts slices of 32768, merges [0,65536) and
  // [65536,100000) as two pairs, then the two halves; merges report no progress.
  constexpr qsizetype kSlice = 32768;
  const qsizetype n = end - begin;
  for (qsizetype i = 0; i < n; i += kSlice) {
    std::sort(begin + i, begin + qMin(n, i + kSlice), less);
    if (done) done->add(qMin(n, i + kSlice) - i);
  }
  for (qsizetype width = kSlice; width < n; width *= 2)
    for (qsizetype i = 0; i + width < n; i += 2 * width)
      std::inplace_merge(begin + i, begin + i + width, begin + qMin(n, i + 2 * width), less);
}

template <typename It, typename Less>
void sortRange(It begin, It end, Less less, Progress* done = nullptr) {
  const auto n = end - begin;
  // Below 65536 lines, or with one hardware thread, everything stays on this thread; otherwise
  // this thread sorts the second half while the async task sorts the first, and get() waits for it
  // (rethrowing any exception) before the last merge.
  if (n < 65536 || std::thread::hardware_concurrency() < 2) {
    sortSlices(begin, end, less, done);
    return;
  }
  const It middle = begin + n / 2;
  auto firstHalf = std::async(std::launch::async, [=] { sortSlices(begin, middle, less, done); });
  sortSlices(middle, end, less, done);
  firstHalf.get();
  std::inplace_merge(begin, middle, end, less);
}

// A line of at most 16 ASCII digits as a 64-bit key that orders as the line does: a
// nibble a character (the digit plus one), the unused nibbles at the end zero.
constexpr qsizetype kKeyDigits = 16;

// Example: "138" gives nibbles 2, 4, 9, shifted by 4 × 13 to 0x2490000000000000. A digit plus one
// is never 0, so "0" differs from "" and "1" (0x2…) sorts before "10" (0x21…) as the strings do.
bool digitKey(QStringView line, quint64* key) {
  const qsizetype n = line.size();
  if (n > kKeyDigits) return false;
  quint64 k = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = line[i].unicode();
    if (c < u'0' || c > u'9') return false;
    k = (k << 4) | quint64(c - u'0' + 1);
  }
  // An empty line is key 0 (a shift by the key's full width would be undefined).
  *key = n == 0 ? 0 : k << (4 * (kKeyDigits - n));
  return true;
}

// Each digit nibble is 1 to 10, so the first zero nibble marks the end; key 0 has length 0.
qsizetype keyLength(quint64 key) {
  qsizetype n = 0;
  while (n < kKeyDigits && ((key >> (60 - 4 * n)) & 0xF) != 0) ++n;
  return n;
}

void writeKey(quint64 key, qsizetype n, QChar* out) {
  for (qsizetype i = 0; i < n; ++i) out[i] = QChar(char16_t(u'0' + ((key >> (60 - 4 * i)) & 0xF) - 1));
}

QString keyText(quint64 key) {
  const qsizetype n = keyLength(key);
  QString out(n, Qt::Uninitialized);
  writeKey(key, n, out.data());
  return out;
}

template <typename Lines>
bool digitKeys(const Lines& lines, std::vector<quint64>* keys) {
  // Stops at the first line that is not a key, leaving the vector partly filled; callers then drop
  // it.
  keys->resize(size_t(lines.size()));
  for (size_t i = 0; i < keys->size(); ++i)
    if (!digitKey(QStringView(lines[i]), &(*keys)[i])) return false;
  return true;
}

// Least significant byte first; a byte that is the same in every key takes no pass.
void radixSort(std::vector<quint64>& keys, Progress* done) {
  // Stable counting passes. For 11-digit numbers the low 5 nibbles are zero, so bytes 0 and 1 hold
  // one value in every key and are skipped. With no keys every histogram holds 0 == n, so no pass
  // runs.
  const size_t n = keys.size();
  std::vector<std::array<size_t, 256>> histograms(8);
  for (auto& h : histograms) h.fill(0);
  for (const quint64 k : keys)
    for (int b = 0; b < 8; ++b) ++histograms[size_t(b)][(k >> (8 * b)) & 0xFF];
  std::vector<int> passes;
  for (int b = 0; b < 8; ++b)
    if (std::find(histograms[size_t(b)].begin(), histograms[size_t(b)].end(), n) == histograms[size_t(b)].end())
      passes.push_back(b);
  std::vector<quint64> other(n);
  int pass = 0;
  for (const int b : passes) {
    std::array<size_t, 256> start{};
    size_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      // Exclusive prefix sum: the first output slot of byte value v.
      start[size_t(v)] = sum;
      sum += histograms[size_t(b)][size_t(v)];
    }
    for (size_t i = 0; i < n; ++i) {
      const quint64 k = keys[i];
      other[start[(k >> (8 * b)) & 0xFF]++] = k;
      // Progress spreads n over all passes: with 2 passes and n = 1000000, half way through the
      // first pass it shows 250000.
      if (done && (i & 0xFFFF) == 0xFFFF) done->set(qint64((pass * n + i) / passes.size()));
    }
    // After the swap `keys` holds this pass's order, so after the last pass it is the sorted
    // result.
    keys.swap(other);
    ++pass;
  }
  if (done) done->set(qint64(n));
}

// Sorted keys, each distinct one once.
void sortDistinct(std::vector<quint64>& keys, Progress* progress) {
  if (progress) progress->begin(Progress::Sorting, qint64(keys.size()));
  radixSort(keys, progress);
  if (progress) progress->begin(Progress::Keeping, qint64(keys.size()));
  // Equal keys are adjacent after the sort, so unique() leaves each distinct key once.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// The lines of `text` as views into it.
std::vector<QStringView> lineViews(QStringView text) {
  // Splits as lines() does ("\r\n" is one break, a final break adds no empty line); the views stay
  // valid only while `text` lives.
  std::vector<QStringView> out;
  out.reserve(size_t(lineCount(text)));
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (!isBreak(c)) continue;
    out.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) out.push_back(text.mid(start));
  return out;
}

}  // namespace

void sortKeys(std::vector<quint64>& keys, bool distinct, Progress* progress) {
  if (distinct) {
    sortDistinct(keys, progress);
    return;
  }
  if (progress) progress->begin(Progress::Sorting, qint64(keys.size()));
  radixSort(keys, progress);
}

QStringList entries(const QString& text) {
  return DelimitedList(text, QChar(kComma));
}

namespace {

// The delimited-list rule as a walk over the characters, blanks skipped, so that a text
// can be fed in pieces (the lines of a box) without joining them.
class EntryCounter {
 public:
  // Outside quotes a plain line moves Lead, JustComma, AfterComma or AfterEntry to InEntry and
  // keeps InEntry, as the character walk would; an empty line changes nothing.
  void feed(QStringView text) {
    // A plain line (a number, as most lines are) only starts or goes on with an entry.
    if (state_ != InQuotes && state_ != QuoteSeen && plain(text)) {
      if (!text.isEmpty()) state_ = InEntry;
      return;
    }
    for (const QChar ch : text) {
      const char16_t c = ch.unicode();
      if (c != kBlank) step(c);
    }
  }
  qsizetype finish() const {
    // A comma right at the end opens an empty entry: "a," counts 2, but "a,\n" counts 1 because
    // the break moves JustComma to AfterComma.
    const bool open = state_ == InEntry || state_ == InQuotes || state_ == QuoteSeen || state_ == JustComma;
    return items_ + (open ? 1 : 0);
  }

 private:
  // JustComma and AfterComma act alike on the next character and differ only in finish().
  enum State { Lead, InEntry, InQuotes, QuoteSeen, AfterEntry, JustComma, AfterComma };

  // No separator, blank or quote in it.
  static bool plain(QStringView text) {
    bool plain = true;
    for (const QChar ch : text) {
      const char16_t c = ch.unicode();
      plain &= c > 32 && c != kComma && c != kQuote;
    }
    return plain;
  }

  // The start of an entry (after any separators).
  void entryStart(char16_t c) {
    if (c == kQuote) {
      state_ = InQuotes;
    } else if (c == kComma) {
      // Counted at once: in ",," each comma closes an empty entry.
      ++items_;  // an empty entry
      state_ = JustComma;
    } else {
      state_ = InEntry;
    }
  }
  void afterEntry(char16_t c) {
    if (isControl(c))
      state_ = AfterEntry;
    else if (c == kComma)
      state_ = JustComma;
    else
      entryStart(c);
  }
  void step(char16_t c) {
    switch (state_) {
      case Lead:
      case AfterComma:
        if (!isControl(c)) entryStart(c);
        break;
      case JustComma:
        if (isControl(c))
          state_ = AfterComma;
        else
          entryStart(c);
        break;
      case InEntry:
        if (isControl(c) || c == kComma) {
          ++items_;
          afterEntry(c);
        }
        break;
      case InQuotes:
        if (c == kQuote) state_ = QuoteSeen;
        break;
      case QuoteSeen:
        // Example: "\"a\"\"b\",c" stays quoted through the doubled quote, the "," closes entry one
        // and "c" opens entry two, 2 in all.
        if (c == kQuote) {
          state_ = InQuotes;  // a doubled quote inside the quotes
        } else {
          ++items_;
          afterEntry(c);
        }
        break;
      case AfterEntry:
        afterEntry(c);
        break;
    }
  }

  State state_ = Lead;
  qsizetype items_ = 0;
};

}  // namespace

qsizetype count(QStringView text) {
  EntryCounter counter;
  counter.feed(text);
  return counter.finish();
}

// Feeding "\n" between the lines gives the count of the lines joined by "\n", without building
// that text.
qsizetype count(const QStringList& lines) {
  EntryCounter counter;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) counter.feed(u"\n");
    counter.feed(lines.at(i));
  }
  return counter.finish();
}

// A final break adds no line: "a\nb\n" and "a\r\nb" are 2 lines, "" is 0.
qsizetype lineCount(QStringView text) {
  const qsizetype n = text.size();
  if (n == 0) return 0;
  const QChar* s = text.data();
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = s[i].unicode();
    if (c == u'\n') {
      ++breaks;
    } else if (c == u'\r') {
      ++breaks;
      if (i + 1 < n && s[i + 1].unicode() == u'\n') ++i;
    }
  }
  return isBreak(s[n - 1].unicode()) ? breaks : breaks + 1;
}

QStringList lines(QStringView text) {
  QStringList out;
  const qsizetype n = text.size();
  out.reserve(lineCount(text));
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (!isBreak(c)) continue;
    out.append(text.mid(start, i - start).toString());
    if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) out.append(text.mid(start).toString());
  return out;
}

// Blanks are removed before comparing and blank lines skipped, so "1 2" after "12" is a repeat;
// the compare keeps case.
qsizetype repeatedLines(QStringView text) {
  QSet<QString> seen;
  qsizetype repeats = 0;
  for (QString line : lines(text)) {
    line.remove(u' ');
    if (line.isEmpty()) continue;
    if (seen.contains(line))
      ++repeats;
    else
      seen.insert(line);
  }
  return repeats;
}

// An entry needs at least 10 characters; fax takes a leading "0", any other rule "0" or "1".
bool acceptsEntry(EntryRule rule, const QString& entry) {
  if (entry.size() <= 9) return false;
  const QChar first = entry.front();
  if (rule == EntryRule::Fax) return first == u'0';
  return first == u'0' || first == u'1';
}

// Every comma becomes a break, including commas inside quotes.
QString commaListAsLines(const QString& list) {
  QString out = list;
  out.replace(QChar(kComma), QChar(u'\n'));
  return out;
}

// A key turns back into exactly its line, so the digit path gives the same lines as the string
// path; an empty list yields an empty list. lines.clear() frees the strings before the output is
// built.
QStringList distinctLines(QStringList lines, Progress* progress) {
  std::vector<quint64> keys;
  if (digitKeys(lines, &keys)) {
    lines.clear();
    sortDistinct(keys, progress);
    QStringList out;
    out.reserve(qsizetype(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      out.append(keyText(keys[i]));
      if (progress && (i & 0xFFFF) == 0) progress->done = qint64(i);
    }
    return out;
  }
  keys = {};
  if (progress) progress->begin(Progress::Sorting, lines.size());
  // Text with no cased character compares the same either way, so the plain compare is used.
  if (caseless(lines))
    sortRange(
        lines.begin(), lines.end(), [](const QString& a, const QString& b) { return a < b; }, progress);
  else
    sortRange(lines.begin(), lines.end(), caseBlindLess<QString>, progress);
  if (progress) progress->begin(Progress::Keeping, lines.size());
  // One walk: a line equal to the one kept before it goes.
  const qsizetype n = lines.size();
  qsizetype kept = 0;
  for (qsizetype r = 0; r < n; ++r) {
    if (progress && (r & 0xFFFF) == 0) progress->done = r;
    // Only exactly equal lines go; lines that differ only in case are all kept.
    if (kept > 0 && lines.at(kept - 1) == lines.at(r)) continue;
    if (kept != r) lines[kept] = std::move(lines[r]);
    ++kept;
  }
  lines.resize(kept);
  return lines;
}

// With a pump, the list is moved into the worker and `lines` is moved-from until the result is
// assigned; pump() runs about every interval (at least 1 ms) until the worker is done.
void removeDuplicates(QStringList& lines, const Pump& pump, int pumpIntervalMs) {
  if (!pump) {
    lines = distinctLines(std::move(lines));
    return;
  }
  // One long call: it runs on a worker while this thread keeps pumping.
  auto result =
      std::async(std::launch::async, [all = std::move(lines)]() mutable { return distinctLines(std::move(all)); });
  while (result.wait_for(std::chrono::milliseconds(qMax(1, pumpIntervalMs))) != std::future_status::ready) pump();
  lines = result.get();
}

QString removeDuplicateLines(const QString& text, const Pump& pump, int pumpIntervalMs) {
  // Works on views into the text: no string per line is made until the result is joined.
  auto work = [text] {
    std::vector<QStringView> all = lineViews(text);
    std::vector<quint64> keys;
    if (digitKeys(all, &keys)) {
      all = {};
      sortDistinct(keys, nullptr);
      qsizetype size = 0;
      for (const quint64 k : keys) size += keyLength(k) + 1;
      // Each key is counted with one "\n" after it and the last is taken off; qMax keeps the size
      // at 0 when there are no keys.
      QString out(qMax<qsizetype>(0, size - 1), Qt::Uninitialized);
      QChar* at = out.data();
      for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) *at++ = u'\n';
        const qsizetype n = keyLength(keys[i]);
        writeKey(keys[i], n, at);
        at += n;
      }
      return out;
    }
    if (caseless(QStringView(text)))
      sortRange(all.begin(), all.end(), [](QStringView a, QStringView b) { return a < b; });
    else
      sortRange(all.begin(), all.end(), caseBlindLess<QStringView>);
    all.erase(std::unique(all.begin(), all.end(), [](QStringView a, QStringView b) { return a == b; }), all.end());
    qsizetype size = 0;
    for (QStringView line : all) size += line.size() + 1;
    QString out;
    out.reserve(size);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i > 0) out += u'\n';
      out += all[i];
    }
    return out;
  };
  if (!pump) return work();
  auto result = std::async(std::launch::async, work);
  while (result.wait_for(std::chrono::milliseconds(qMax(1, pumpIntervalMs))) != std::future_status::ready) pump();
  return result.get();
}

// Lines go to `add` as they end, so a refused file has already passed its earlier lines on. `line`
// holds a line cut by the end of a piece, and `afterCr` skips a "\n" that follows a "\r" even in
// the next piece.
FileRead readLines(const QString& path, const std::function<void(QStringView)>& add) {
  FileRead out;
  TextFileReader reader(path);
  if (!reader.open(&out.error)) return out;
  const auto refuse = [&out](const QString& limit) {
    out.tooLarge = true;
    out.error = limit + QStringLiteral("，未载入");
    return out;
  };
  QString line;  // the start of a line cut by the end of a piece
  bool afterCr = false;
  qint64 chars = 0;
  qint64 lines = 0;
  QString text;
  while (reader.next(&text, &out.error)) {
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = s[i].unicode();
      if (afterCr) {
        afterCr = false;
        if (c == u'\n') {
          start = i + 1;
          continue;
        }
      }
      if (!isBreak(c)) continue;
      // lines + 1 is the 1-based number of the line being ended.
      if (line.size() + (i - start) > TextLimits::kLineChars) return refuse(TextLimits::lineTooLong(path, lines + 1));
      if (lines == TextLimits::kLines) return refuse(TextLimits::tooManyLines(path, QStringLiteral("个号码")));
      chars += line.size() + (i - start);
      if (chars > TextLimits::kChars) return refuse(TextLimits::tooManyChars(path));
      // A line that did not span pieces is handed on as a view into the piece, without a copy.
      if (line.isEmpty()) {
        add(QStringView(text).mid(start, i - start));
      } else {
        line.append(QStringView(text).mid(start, i - start));
        add(line);
        line = QString();
      }
      ++lines;
      afterCr = c == u'\r';
      start = i + 1;
    }
    // The carried part is checked before it grows, so an endless line is refused piece by piece.
    if (line.size() + (n - start) > TextLimits::kLineChars) return refuse(TextLimits::lineTooLong(path, lines + 1));
    line.append(QStringView(text).mid(start));
  }
  // reader.next() ends the loop with `error` set on a read failure.
  if (!out.error.isEmpty()) return out;
  // A last line without a break is added here; a final break leaves no empty line.
  if (!line.isEmpty()) {
    if (lines == TextLimits::kLines) return refuse(TextLimits::tooManyLines(path, QStringLiteral("个号码")));
    if (chars + line.size() > TextLimits::kChars) return refuse(TextLimits::tooManyChars(path));
    add(line);
  }
  out.ok = true;
  return out;
}

// Every line is copied into the list; on any failure the lines read before it are dropped.
FileLines readLinesFile(const QString& path) {
  FileLines out;
  const FileRead read = readLines(path, [&out](QStringView line) { out.lines.append(line.toString()); });
  out.ok = read.ok;
  out.error = read.error;
  out.tooLarge = read.tooLarge;
  if (!out.ok) out.lines = QStringList();
  return out;
}

}  // namespace NumberList
