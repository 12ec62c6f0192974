#include "data/NumberList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "data/TextSheet.h"
#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace NumberList {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kComma = u',';
constexpr char16_t kBlank = u' ';

bool isControl(char16_t c) {
  return c >= 1 && c <= 32;
}

bool isBreak(char16_t c) {
  return c == u'\n' || c == u'\r';
}

// Whether the text has no character with a letter case (only ASCII digits, signs and the
// like), so that a case-blind compare is the plain one.
bool caseless(QStringView text) {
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
  const int c = QStringView(a).compare(QStringView(b), Qt::CaseInsensitive);
  return c != 0 ? c < 0 : QStringView(a) < QStringView(b);
}

// Sorts with two threads when the list is long: each half on its own, then one merge.
template <typename It, typename Less>
void sortRange(It begin, It end, Less less) {
  const auto n = end - begin;
  if (n < 65536 || std::thread::hardware_concurrency() < 2) {
    std::sort(begin, end, less);
    return;
  }
  const It middle = begin + n / 2;
  auto firstHalf = std::async(std::launch::async, [=] { std::sort(begin, middle, less); });
  std::sort(middle, end, less);
  firstHalf.get();
  std::inplace_merge(begin, middle, end, less);
}

void sortLines(QStringList& lines, bool plain) {
  if (plain)
    sortRange(lines.begin(), lines.end(), [](const QString& a, const QString& b) { return a < b; });
  else
    sortRange(lines.begin(), lines.end(), caseBlindLess<QString>);
}

// The lines of `text` as views into it.
std::vector<QStringView> lineViews(QStringView text) {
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

QStringList entries(const QString& text) {
  return DelimitedList(text, QChar(kComma));
}

qsizetype count(QStringView text) {
  // The delimited-list rule walked over the text as if its blanks were not there.
  const qsizetype n = text.size();
  const QChar* s = text.data();
  auto next = [s, n](qsizetype j) {
    while (j < n && s[j].unicode() == kBlank) ++j;
    return j;
  };
  qsizetype items = 0;
  qsizetype i = next(0);
  while (i < n && isControl(s[i].unicode())) i = next(i + 1);
  while (i < n) {
    if (s[i].unicode() == kQuote) {
      i = next(i + 1);
      while (i < n) {
        if (s[i].unicode() == kQuote) {
          const qsizetype k = next(i + 1);
          if (k < n && s[k].unicode() == kQuote) {
            i = next(k + 1);
            continue;
          }
          i = k;
          break;
        }
        i = next(i + 1);
      }
    } else {
      while (i < n && !isControl(s[i].unicode()) && s[i].unicode() != kComma) i = next(i + 1);
    }
    ++items;
    while (i < n && isControl(s[i].unicode())) i = next(i + 1);
    if (i < n && s[i].unicode() == kComma) {
      i = next(i + 1);
      if (i == n) ++items;
      while (i < n && isControl(s[i].unicode())) i = next(i + 1);
    }
  }
  return items;
}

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

bool acceptsEntry(EntryRule rule, const QString& entry) {
  if (entry.size() <= 9) return false;
  const QChar first = entry.front();
  if (rule == EntryRule::Fax) return first == u'0';
  return first == u'0' || first == u'1';
}

QString commaListAsLines(const QString& list) {
  QString out = list;
  out.replace(QChar(kComma), QChar(u'\n'));
  return out;
}

void removeDuplicates(QStringList& lines, const Pump& pump, int pumpIntervalMs) {
  const int interval = qMax(1, pumpIntervalMs);
  const bool plain = caseless(lines);
  if (pump) {
    // The sort is one long call: it runs on a worker while this thread keeps pumping.
    auto sorted = std::async(std::launch::async, [&lines, plain] { sortLines(lines, plain); });
    while (sorted.wait_for(std::chrono::milliseconds(interval)) != std::future_status::ready) pump();
    sorted.get();
  } else {
    sortLines(lines, plain);
  }

  // One walk: a line equal to the one kept before it goes.
  QElapsedTimer sincePump;
  sincePump.start();
  const qsizetype n = lines.size();
  qsizetype kept = 0;
  for (qsizetype r = 0; r < n; ++r) {
    if (pump && (r & 0x3ff) == 0 && sincePump.elapsed() >= interval) {
      pump();
      sincePump.restart();
    }
    if (kept > 0 && lines.at(kept - 1) == lines.at(r)) continue;
    if (kept != r) lines[kept] = std::move(lines[r]);
    ++kept;
  }
  lines.resize(kept);
}

QString removeDuplicateLines(const QString& text, const Pump& pump, int pumpIntervalMs) {
  // Works on views into the text: no string per line is made until the result is joined.
  auto work = [text] {
    std::vector<QStringView> all = lineViews(text);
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

FileLines readLinesFile(const QString& path) {
  FileLines out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    out.error = file.errorString();
    return out;
  }
  const QString text = DecodeTextFile(bytes);
  out.lines = lines(text);
  out.ok = true;
  return out;
}

}  // namespace NumberList
