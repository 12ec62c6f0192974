#pragma once
// The rules of a recipient number list: how its text is cut into entries and counted,
// what the one-number entry accepts, how duplicates are removed, and how a number file
// is read. The list widget of the send panes is built on these; the send engine cuts
// the numbers with the same rule.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <vector>

namespace NumberList {

// The entries of a numbers text, in order: the delimited-list rule with "," as the
// delimiter (line breaks and commas separate entries, runs of line breaks count once, two
// commas in a row give an empty entry, a trailing comma gives an empty last entry).
QStringList entries(const QString& text);

// The count shown beside the SMS pane's box: the number of entries of `text` once every
// blank (U+0020) has been removed. Counts without building the list.
qsizetype count(QStringView text);

// The same count for the text `lines` joined by line breaks, without joining them.
qsizetype count(const QStringList& lines);

// The count of the voice, MMS and fax panes: the lines of `text`. A blank line between
// two others counts, a final line break adds none, the empty text has none. "\r\n", "\n"
// and "\r" each end one line.
qsizetype lineCount(QStringView text);

// The lines of `text` by the same rule as lineCount().
QStringList lines(QStringView text);

// The lines of `text` (by the rule of lines(), blanks ignored, empty lines skipped) that
// repeat a line before them: what a voice, MMS or fax task would send to twice.
qsizetype repeatedLines(QStringView text);

// How the one-number entry field judges what was typed.
enum class EntryRule {
  Mobile,  // 10 characters or more, starting with "0" or "1" (SMS and voice panes)
  Fax,     // 10 characters or more, starting with "0" (the fax pane)
};
bool acceptsEntry(EntryRule rule, const QString& entry);

// A stored comma-separated list (a sent-log row) as box text: every "," a line break.
QString commaListAsLines(const QString& list);

// Called now and then during a long operation so that the window can handle its pending
// events.
using Pump = std::function<void()>;

// How far a long duplicate removal has come, for a busy line on another thread.
struct Progress {
  enum Step { Reading, Sorting, Keeping };
  std::atomic<int> step{Reading};
  std::atomic<qint64> done{0};  // lines handled in the current step
  std::atomic<qint64> total{0};
  std::atomic<int> moves{0};  // how often `done` moved while sorting
  void begin(Step s, qint64 lines) {
    done = 0;
    total = lines;
    step = s;
  }
  void set(qint64 lines) {
    done = lines;
    ++moves;
  }
  void add(qint64 lines) {
    done += lines;
    ++moves;
  }
};

// Sorts `lines` ascending as text without regard to letter case (lines that differ only in
// case are ordered among themselves case-sensitively, so equal lines always end up next to
// each other), then keeps each distinct line once. `pump` (when set) runs about every
// `pumpIntervalMs` milliseconds, the sort included: the sort runs on a worker thread while
// the calling thread pumps. Digit-only lists take a plain character-by-character compare.
void removeDuplicates(QStringList& lines, const Pump& pump = {}, int pumpIntervalMs = 10);

// Lines of at most 16 ASCII digits as 64-bit keys that order as the lines do (a nibble a
// digit, the digit plus one, from the top; the unused nibbles zero): sorts `keys`
// ascending (a radix sort), and with `distinct` keeps each key once.
void sortKeys(std::vector<quint64>& keys, bool distinct, Progress* progress = nullptr);

// The same rule as a new list, with its progress reported as it goes. Lists of digits
// only (at most 16 a line, as number lists are) take a radix sort.
QStringList distinctLines(QStringList lines, Progress* progress = nullptr);

// The remove-duplicates tool on a whole box text: its lines, sorted, each distinct line
// once, joined by line breaks. With `pump` the whole job (cutting, sorting, walking,
// joining) runs on a worker thread while the calling thread pumps every `pumpIntervalMs`.
QString removeDuplicateLines(const QString& text, const Pump& pump = {}, int pumpIntervalMs = 10);

// A number text file as lines, its encoding detected as for text sheets (DecodeTextFile:
// a byte-order mark, else valid UTF-8, else GBK). The file is read a chunk at a time
// (TextFileReader) within the limits of TextLimits: a line longer than kLineChars, more
// than kLines lines or more than kChars characters refuse the whole file (no lines,
// `tooLarge`, and the message naming the file and the limit in `error`).
struct FileLines {
  bool ok = false;
  QStringList lines;
  QString error;          // why the file could not be read, for the message box
  bool tooLarge = false;  // past a limit: `error` is the whole message ("文件过大：…，未载入")
};
FileLines readLinesFile(const QString& path);

// The same reading with each line handed to `add` as it is cut (nothing is kept here);
// when it fails, the lines handed so far are to be dropped.
struct FileRead {
  bool ok = false;
  QString error;
  bool tooLarge = false;
};
FileRead readLines(const QString& path, const std::function<void(QStringView)>& add);

}  // namespace NumberList
