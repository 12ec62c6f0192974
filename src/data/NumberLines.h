#pragma once
// The lines of a recipient number box, kept small enough for a million numbers: the text
// as UTF-8 in blocks of a few hundred lines (no string object per line), and beside it a
// running tally of what the counters show, updated by each edit instead of recounted:
// the entries of the list (NumberList::count), the lines, and the entries a send task
// takes with how many of them repeat one before them (CostPreview::sendable). An edit of
// one line costs the work of one block, whatever the length of the list.
//
// A copy shares the blocks (implicitly shared byte arrays), so a worker can take the
// box's lines, work on them and hand back a new set while the box keeps showing its own.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

#include "data/NumberList.h"

class NumberLinesBuilder;

class NumberLines {
 public:
  NumberLines();  // one empty line: the empty box

  // The lines of `text`: "\r\n", "\r", "\n", U+2028 and U+2029 each end a line (and ","
  // too when asked); a final break leaves an empty last line.
  static NumberLines fromText(QStringView text, bool commaBreaks = false);
  // `lines` as they are; an empty list is the empty box.
  static NumberLines fromLines(const QStringList& lines);

  qsizetype size() const { return lines_; }  // at least one
  QString line(qsizetype i) const;
  qsizetype lineLength(qsizetype i) const { return line(i).size(); }
  bool isEmpty() const { return lines_ == 1 && blocks_.front().bytes.isEmpty(); }
  bool lastLineEmpty() const;
  // The whole text, the lines joined by "\n".
  QString text() const;
  QStringList toList() const;
  // Lines [first, first + count) as one text joined by "\n".
  QString text(qsizetype first, qsizetype count) const;

  // Replaces `count` (at least one) lines from `first` by `with` (at least one line).
  void replace(qsizetype first, qsizetype count, const QStringList& with);
  // Adds `text` at the end, its first line going on from the last line of the set.
  void appendText(QStringView text, bool commaBreaks = false);

  // --- The tally ------------------------------------------------------------------------
  // Entries by the delimited-list rule with blanks removed (NumberList::count(text())).
  qint64 entries() const;
  // Lines as the voice, MMS and fax panes count them: every line but an empty last one.
  qint64 countedLines() const;
  // Entries a task sends to (10 to 12 characters once blanks and "'" are removed; "," and
  // line breaks separate them), and of those the ones equal to an entry before them.
  qint64 sendable() const { return tally_.sendable; }
  qint64 repeats() const { return tally_.sendable - tally_.distinct; }
  // How many of the entries a task sends to equal `entry` (compared once blanks and "'"
  // are removed); 0 for an entry a task would not send to.
  qint64 occurrences(QStringView entry) const;
  // Whether every line is one entry or blank (no ",", quote or control character), so
  // that the entries of the list are its lines, blanks and "'" removed, the empty ones
  // left out.
  bool oneEntryPerLine() const { return tally_.complex == 0; }
  // Hands every line to `f` as UTF-8 (pointer, size), in order.
  void visitLines(const std::function<void(const char*, qsizetype)>& f) const;
  // The lines' UTF-8 bytes, without the line breaks.
  qsizetype textBytes() const;
  // The same lines and counts without the index of the entries behind occurrences() (which
  // then answers 0) or later edits' tally: a cheap copy of a long list for a task that only
  // reads it. The text is shared, not copied.
  NumberLines withoutTally() const;

  // Sorted, each distinct line once, the final empty line dropped (the box's
  // remove-duplicates tool, NumberList::distinctLines); the number of lines removed.
  NumberLines distinct(NumberList::Progress* progress = nullptr) const;
  // Adds the lines of `more` after the last line (in place of an empty last line).
  void appendLines(const NumberLines& more);
  // Drops the final empty line (a text's final line break), unless it is the only line.
  void dropFinalBreak();

 private:
  friend class NumberLinesBuilder;
  struct Block {
    QByteArray bytes;  // the lines in UTF-8, separated by "\n"
    qsizetype lines = 1;
  };
  struct Tally {
    qint64 blank = 0;    // lines with nothing but blanks
    qint64 plain = 0;    // lines that are one entry: no separator, quote or control character
    qint64 complex = 0;  // any other line: the entries need a walk over the whole text
    qint64 sendable = 0;
    qint64 distinct = 0;
    std::vector<quint64> base;      // the sendable all-digit entries, as sorted keys, when last built
    QHash<quint64, qint64> delta;   // their changes since
    QHash<QString, qint64> others;  // sendable entries that are not all digits
  };

  void rebuildStarts(size_t fromBlock);
  size_t blockOf(qsizetype line) const;
  // Byte offsets of the lines of block `b` (one more: the end), cached for the last block asked.
  const std::vector<qsizetype>& offsets(size_t b) const;
  QByteArray lineBytes(qsizetype i) const;
  void setBlocks(size_t from, size_t to, const QByteArray& bytes, qsizetype lines);
  // Replaces `count` lines from `first` by `lines` lines of UTF-8 text separated by "\n".
  void replaceBytes(qsizetype first, qsizetype count, const QByteArray& bytes, qsizetype lines);
  void retally();
  // The sendable digit entries, unsorted, as the base of the tally (the rest already counted).
  void takeKeys(std::vector<quint64> keys);
  void tallyLine(QStringView line, int sign);
  void tallyDigits(quint64 key, int sign);
  void tallyOther(const QString& entry, int sign);
  template <typename F>
  void forEachLine(F f) const;

  std::vector<Block> blocks_;
  std::vector<qsizetype> starts_;  // the first line of each block
  qsizetype lines_ = 1;
  Tally tally_;
  mutable size_t cachedBlock_ = size_t(-1);
  mutable std::vector<qsizetype> cachedOffsets_;
};

// Builds a set a line at a time (a file being read); the tally is made once at the end.
class NumberLinesBuilder {
 public:
  // A builder that only counts: the lines' entries are tallied, their text is not kept.
  enum Mode { KeepText, TallyOnly };
  explicit NumberLinesBuilder(Mode mode = KeepText) : tallyOnly_(mode == TallyOnly) {}
  void add(QStringView line);
  // A line known to be ASCII; `count`: tally it (else the caller sets the tally).
  void addAscii(const char* line, qsizetype size, bool count = true);
  qsizetype lines() const { return lines_; }
  // Room for the entries of a file of `bytes` bytes, taken before the first line.
  void expect(qint64 bytes);
  // Adds the counts of `more`, a builder that counted lines this one kept uncounted.
  void addTally(NumberLinesBuilder&& more);
  // The set (the empty box when nothing was added); with `tally` its counts made.
  NumberLines finish(bool tally = true);

 private:
  std::vector<NumberLines::Block> blocks_;
  // The tally made as lines come: the line kinds, the sendable digit entries as keys and
  // the other sendable entries.
  qint64 blank_ = 0;
  qint64 plain_ = 0;
  qint64 complex_ = 0;
  std::vector<quint64> keys_;
  QStringList others_;
  QByteArray block_;
  qsizetype blockLines_ = 0;
  qsizetype lines_ = 0;
  bool tallyOnly_ = false;
  void next();
};

// A number file (NumberList::readLines: its encoding, its limits) as box lines; on failure
// no lines, with the reason.
struct NumberFile {
  bool ok = false;
  NumberLines lines;
  QString error;
  bool tooLarge = false;
};
NumberFile ReadNumberFile(const QString& path);
