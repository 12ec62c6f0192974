#pragma once
// Text files read a chunk at a time, decoded as they go, and the limits on what one text
// file may bring into the program. The number file of the numbers box (NumberList) and
// the text sheets of the imports (TextSheet) are read through it, so a file of any size
// costs a few megabytes while it is read, and a file past a limit is refused with a
// message that names it and the limit, before it can fill the memory.
//
// The encoding is told from the first chunk by the rule of DecodeTextFile (TextSheet.h):
// a byte-order mark (UTF-8, UTF-16) decides; otherwise text that is valid UTF-8 is UTF-8,
// anything else is GBK. A file that fits in the first chunk is decoded by DecodeTextFile
// itself; a longer one is judged by its first megabyte.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>

#include "platform/Gbk.h"

namespace TextLimits {
// Characters of one line of a number file or one row of a text sheet (line breaks inside
// quotes included). A row of the four address-book columns, each cut to 255 characters
// when stored, fits four times over; a number line is a few dozen characters.
constexpr qsizetype kLineChars = 4096;
// Lines of a number file (the numbers box is made for a million lines), rows of a text
// sheet handed to an import.
constexpr qint64 kLines = 1000000;
// Characters of a whole text file: a million lines of a hundred characters. With the two
// bounds above, what a file leaves in memory stays a few hundred megabytes at most.
constexpr qint64 kChars = 100000000;

// "文件过大：“big.csv” 第 12 行超过 4096 个字符"
QString lineTooLong(const QString& path, qint64 line);
// "文件过大：“big.txt” 超过 1000000 个号码" (`what`: "个号码", "行")
QString tooManyLines(const QString& path, const QString& what);
// "文件过大：“big.txt” 超过 100000000 个字符"
QString tooManyChars(const QString& path);
}  // namespace TextLimits

// How a text file's bytes are read: by the detection above, or as the user said.
enum class TextEncoding { Auto, Utf8, Gbk, Utf16 };

// The encoding the detection finds in the first bytes of a file (never Auto).
TextEncoding DetectTextEncoding(const QByteArray& head);
// "UTF-8", "GBK", "UTF-16"; "自动" for Auto.
QString TextEncodingName(TextEncoding encoding);

class TextFileReader {
 public:
  // `encoding` other than Auto overrides the detection (a byte-order mark is still skipped).
  explicit TextFileReader(const QString& path, TextEncoding encoding = TextEncoding::Auto);
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens the file; false with the reason in `error`.
  bool open(QString* error);
  // The next piece of the decoded text in `text` (it may be empty). False once the text
  // has ended, and on a read error, with the reason in `error` (empty at the end).
  bool next(QString* text, QString* error);

  static constexpr qint64 kChunkBytes = 1 << 20;

 private:
  enum class Kind { Unknown, Utf8, Utf16, Gbk };

  QString decode(const QByteArray& bytes, bool last);

  QFile file_;
  TextEncoding forced_ = TextEncoding::Auto;
  Kind kind_ = Kind::Unknown;
  bool done_ = false;
  QByteArray carry_;  // UTF-8: the start of a character cut by the end of the last chunk
  std::optional<QStringDecoder> utf16_;
  std::unique_ptr<Gbk::Decoder> gbk_;
};
