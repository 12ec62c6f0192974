// Reading an .xlsx workbook: the zip package through minizip, its parts through a
// bounded XML reader, the bulky parts (rows, shared strings) through the byte-level
// SheetXmlScanner where it can.
#include <unzip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "data/SheetReaderFormats.h"
#include "data/SheetXmlScanner.h"
#include "platform/BoundedXml.h"
#include "platform/TextItems.h"

using namespace SheetFormats;

namespace {

// Bounds of a workbook package. A real sheet stays far below them; a file
// past one is damaged or built to exhaust the reader.
constexpr int kMaxXmlDepth = 64;                         // a sheet nests about seven levels
constexpr qsizetype kMaxCellText = 32767;                // characters of one cell, the sheet format's own bound
constexpr qsizetype kMaxSharedStrings = 4 << 20;         // entries of the shared string table
constexpr qsizetype kMaxSharedChars = 32 << 20;          // characters of all shared strings together
constexpr qint64 kMaxInflatedBytes = qint64(512) << 20;  // bytes inflated from all parts together
constexpr qint64 kMaxTokenBytes = 1 << 20;               // bytes of one text or tag (a cell: at most ~200 KB)

struct Rel {
  QString type;
  QString target;  // full part name inside the package
};

QString partDir(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash + 1);
}

QString resolvePart(const QString& fromDir, const QString& target) {
  if (target.startsWith(u'/')) return QDir::cleanPath(target.mid(1));
  return QDir::cleanPath(fromDir + target);
}

bool typeIs(const QString& relType, const char* kind) {
  return relType.endsWith(QStringLiteral("/") + QLatin1String(kind), Qt::CaseInsensitive);
}

// The current entry of an open zip as a sequential device, read as it is
// inflated.
class ZipEntryDevice final : public QIODevice {
 public:
  // `budget`: the bytes still allowed to inflate; lowered as they come.
  ZipEntryDevice(unzFile zip, qint64* budget) : zip_(zip), budget_(budget) {}
  bool isSequential() const override { return true; }
  int lastError() const { return error_; }
  bool overBudget() const { return overBudget_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (maxSize <= 0) return 0;
    const int n = unzReadCurrentFile(zip_, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
    if (n < 0) {
      error_ = n;
      return -1;
    }
    *budget_ -= n;
    // The XML reader holds a whole text or tag in memory before it hands it
    // over; no text or tag of a sheet is near a run this long without a "<".
    const auto* lastTag = static_cast<const char*>(::memrchr(data, '<', size_t(n)));
    run_ = lastTag ? data + n - lastTag - 1 : run_ + n;
    if (*budget_ < 0 || run_ > kMaxTokenBytes) {
      overBudget_ = true;
      return -1;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  unzFile zip_;
  qint64* budget_;
  int error_ = UNZ_OK;
  qint64 run_ = 0;  // bytes since the last "<"
  bool overBudget_ = false;
};

// One workbook package, read part by part.
class XlsxPackage {
 public:
  explicit XlsxPackage(const QString& path) : path_(path) {}
  ~XlsxPackage() {
    if (zip_) unzClose(zip_);
  }
  XlsxPackage(const XlsxPackage&) = delete;
  XlsxPackage& operator=(const XlsxPackage&) = delete;

  const QString& path() const { return path_; }

  bool open(QString* error) {
    const QByteArray name = QFile::encodeName(path_);
    zip_ = unzOpen64(name.constData());
    if (!zip_) {
      *error = QStringLiteral("not a readable zip package");
      return false;
    }
    return true;
  }

  // Part names of a package ignore case.
  bool has(const QString& part) { return unzLocateFile(zip_, part.toUtf8().constData(), 2) == UNZ_OK; }

  // A part under the general reader, read as far as its caller goes.
  struct Reading {
    ZipEntryDevice entry;
    std::optional<BoundedXml> xml;
    Reading(unzFile zip, qint64* budget) : entry(zip, budget) {
      entry.open(QIODevice::ReadOnly);
      xml.emplace(&entry, kMaxXmlDepth, kMaxCellText);
    }
  };
  // Opens `part` for the general reader; null (and why in `error`) when it cannot.
  std::unique_ptr<Reading> startReading(const QString& part, QString* error) {
    if (!has(part)) {
      *error = QStringLiteral("part %1 is missing").arg(part);
      return nullptr;
    }
    if (const int e = unzOpenCurrentFile(zip_); e != UNZ_OK) {
      *error = QStringLiteral("cannot read part %1 (error %2)").arg(part).arg(e);
      return nullptr;
    }
    return std::make_unique<Reading>(zip_, &inflateBudget_);
  }
  // Ends a reading: false (and why) on an XML error, a passed bound or a damaged entry
  // (CRC). With `stoppedEarly` the rest of the part was left on purpose: nothing to tell.
  bool endReading(std::unique_ptr<Reading> reading, const QString& part, bool stoppedEarly, QString* error) {
    const ZipEntryDevice& entry = reading->entry;
    const BoundedXml& xml = *reading->xml;
    const int closed = unzCloseCurrentFile(zip_);  // checks the CRC of a fully read entry
    if (stoppedEarly) return true;
    if (entry.overBudget() || xml.limitHit() != BoundedXml::Limit::None) {
      tooLarge_ = true;
      *error = entry.overBudget() ? QStringLiteral("part %1 inflates past the bounds of a sheet").arg(part)
                                  : QStringLiteral("part %1: %2").arg(part, xml.errorString());
      return false;
    }
    if (entry.lastError() != UNZ_OK) {
      *error = QStringLiteral("part %1 is damaged (error %2)").arg(part).arg(entry.lastError());
      return false;
    }
    if (xml.hasError()) {
      *error = QStringLiteral("part %1: %2 (line %3)").arg(part, xml.errorString()).arg(xml.lineNumber());
      return false;
    }
    if (closed != UNZ_OK) {
      *error = QStringLiteral("part %1 is damaged (error %2)").arg(part).arg(closed);
      return false;
    }
    return true;
  }

  // Streams one part through `parse`, which reads it with the given reader.
  // Fails on a missing part, an XML error or a damaged entry (CRC).
  bool parse(const QString& part, const std::function<void(BoundedXml&)>& fn, QString* error) {
    std::unique_ptr<Reading> reading = startReading(part, error);
    if (!reading) return false;
    fn(*reading->xml);
    const bool stoppedEarly = stopped_;
    stopped_ = false;
    return endReading(std::move(reading), part, stoppedEarly, error);
  }

  // The bytes still allowed to inflate, to take back what a read whose result
  // is thrown away took.
  qint64 budget() const { return inflateBudget_; }
  void setBudget(qint64 bytes) { inflateBudget_ = bytes; }

  // Opens `part` to be inflated piece by piece (PartStream); false when it cannot.
  bool openCurrent(const QString& part) { return has(part) && unzOpenCurrentFile(zip_) == UNZ_OK; }
  unzFile zip() const { return zip_; }
  qint64* budgetCounter() { return &inflateBudget_; }

  // Marks the running parse as ended on purpose (its rest is not read).
  void stop() { stopped_ = true; }
  // A bound of the package was passed: the file is too large or built to look so.
  bool tooLarge() const { return tooLarge_; }

  QHash<QString, Rel> rels(const QString& part, QString* error, bool* ok) {
    QHash<QString, Rel> out;
    const QString relsPart =
        partDir(part) + QStringLiteral("_rels/") + part.mid(partDir(part).size()) + QStringLiteral(".rels");
    *ok = true;
    if (!has(relsPart)) return out;
    *ok = parse(
        relsPart,
        [&](BoundedXml& xml) {
          while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship") continue;
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == u"External") continue;
            out.insert(a.value(QLatin1String("Id")).toString(),
                       {a.value(QLatin1String("Type")).toString(),
                        resolvePart(partDir(part), a.value(QLatin1String("Target")).toString())});
          }
        },
        error);
    return out;
  }

 private:
  QString path_;
  unzFile zip_ = nullptr;
  bool stopped_ = false;
  bool tooLarge_ = false;
  qint64 inflateBudget_ = kMaxInflatedBytes;
};

// A part inflated piece by piece, for the byte-level scanner: the buffer holds a
// stretch of the part, from the place the scan still needs to where the inflating
// has come. Reading stops where the scan stops, so the first rows of a large sheet
// cost a few pieces, not the whole part. The same bounds as parse() hold.
class PartStream {
 public:
  static constexpr qsizetype kPiece = 64 << 10;

  explicit PartStream(XlsxPackage& pkg) : pkg_(pkg), entry_(pkg.zip(), pkg.budgetCounter()) {}
  ~PartStream() {
    if (open_) unzCloseCurrentFile(pkg_.zip());
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  bool open(const QString& part) {
    open_ = pkg_.openCurrent(part);
    if (open_) entry_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    ended_ = !open_;
    failed_ = !open_;
    return open_;
  }
  const QByteArray& bytes() const { return buf_; }
  qint64 start() const { return start_; }  // the part's byte at bytes()[0]
  // The buffer reaches the part's end (or where inflating failed: the general reader
  // then tells why).
  bool atEnd() const { return ended_; }

  // Drops the bytes before `keepFrom` (a place in the part), then inflates at least
  // `want` bytes more, fewer at the end. False when nothing more came.
  bool more(qint64 keepFrom, qsizetype want) {
    if (ended_) return false;
    const qsizetype drop = qsizetype(std::clamp<qint64>(keepFrom - start_, 0, buf_.size()));
    if (drop > 0) {
      std::memmove(buf_.data(), buf_.constData() + drop, size_t(buf_.size() - drop));
      buf_.resize(buf_.size() - drop);
      start_ += drop;
    }
    const qsizetype before = buf_.size();
    const qsizetype target = before + std::max(want, kPiece);
    while (buf_.size() < target) {
      const qsizetype from = buf_.size();
      buf_.resize(target);
      const qint64 n = entry_.read(buf_.data() + from, target - from);
      buf_.resize(from + qsizetype(std::max<qint64>(n, 0)));
      if (n <= 0) {
        ended_ = true;
        failed_ = n < 0;
        break;
      }
    }
    return buf_.size() > before;
  }

  // Whether what was inflated is sound: no error on the way and, when the whole part
  // was read, its checksum right. The rest of a part read in part is not looked at.
  bool finish() {
    if (failed_) return false;
    if (!open_ || !ended_) return true;
    open_ = false;
    return unzCloseCurrentFile(pkg_.zip()) == UNZ_OK;
  }

  // Opens `part` and inflates up to just past the start tag of `element`, found at
  // `depth` (SheetXmlScanner::start()); -1 where the scanner cannot start. Each try
  // reads as much again, so a long head costs no more than twice its reading.
  qint64 openAt(const QString& part, QByteArrayView element, int depth, QList<QByteArray>* prefixes) {
    if (!open(part)) return -1;
    qsizetype at = -1;
    while (more(0, buf_.size()) && (at = SheetXmlScanner::start(buf_, element, depth, prefixes)) < 0) {
    }
    return at;
  }

  // One step of `scan` (`next` reads one item): where the buffer cuts an item off, read
  // on and try it again. Each try at least doubles what is kept from the item's start,
  // so a long item is not scanned over and over.
  template <typename Next>
  SheetXmlScanner::Step step(SheetXmlScanner& scan, Next next) {
    const qint64 itemStart = scan.position();
    SheetXmlScanner::Step step = next();
    while (step == SheetXmlScanner::Step::Unsupported && more(itemStart, qsizetype(start_ + buf_.size() - itemStart))) {
      scan.resume(buf_, start_, itemStart, ended_);
      step = next();
    }
    if (step == SheetXmlScanner::Step::End && !finish()) return SheetXmlScanner::Step::Unsupported;
    return step;
  }

 private:
  XlsxPackage& pkg_;
  ZipEntryDevice entry_;
  QByteArray buf_;
  qint64 start_ = 0;
  bool open_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// Text of a rich or plain string item (<si> or <is>): its <t> runs, without
// the phonetic guides (<rPh>). The reader stands on the item's start tag.
// Read in one loop, however deep the runs nest; the text is one cell's.
QString readStringItem(BoundedXml& xml) {
  QString out;
  const int level = xml.depth();
  while (!xml.atEnd() && !xml.hasError()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.depth() < level) break;
    if (token != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"t") {
      out += DecodeSheetEscapes(xml.readElementText());
      if (out.size() > kMaxCellText)
        xml.raiseLimit(QStringLiteral("a text longer than %1 characters").arg(kMaxCellText));
    } else if (xml.name() != u"r") {
      xml.skipCurrentElement();
    }
  }
  return out;
}

// "BC12" -> column 54 (0-based) and row 12; -1 where a part is missing.
template <typename At>
void parseRefWith(qsizetype size, At at, int* col, int* row) {
  int c = 0, r = 0;
  qsizetype i = 0;
  for (; i < size && at(i).isLetter() && c <= 16384; ++i) c = c * 26 + (QChar::toUpper(at(i).unicode()) - u'A' + 1);
  for (; i < size && at(i).isDigit() && r <= 1048576; ++i) r = r * 10 + (at(i).unicode() - u'0');
  *col = c > 0 && c <= 16384 ? c - 1 : -1;
  *row = r > 0 && r <= 1048576 ? r : -1;
}

void parseRef(QStringView ref, int* col, int* row) {
  parseRefWith(
      ref.size(), [ref](qsizetype i) { return ref[i]; }, col, row);
}

bool isAscii(QByteArrayView bytes) {
  for (const char c : bytes)
    if (uchar(c) >= 0x80) return false;
  return true;
}

void parseRef(QByteArrayView ref, int* col, int* row) {
  if (!isAscii(ref)) return parseRef(QString::fromUtf8(ref), col, row);
  parseRefWith(
      ref.size(), [ref](qsizetype i) { return QChar(QLatin1Char(ref[i])); }, col, row);
}

// An attribute read as a number, as the XML reader's value would read.
int toInt(QByteArrayView bytes, bool* ok) {
  if (bytes.isEmpty() || bytes.size() > 9) return QString::fromUtf8(bytes).toInt(ok);
  int v = 0;
  for (const char c : bytes) {
    if (c < '0' || c > '9') return QString::fromUtf8(bytes).toInt(ok);
    v = v * 10 + (c - '0');
  }
  *ok = true;
  return v;
}

// The value of a text of 1 to 15 ASCII digits without a leading zero (or "0"), as
// a sheet writes a whole number; -1 for any other text.
qint64 plainInteger(QStringView v) {
  if (v.isEmpty() || v.size() > 15 || (v.size() > 1 && v[0] == u'0')) return -1;
  qint64 n = 0;
  for (const QChar c : v) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

enum class CellType { Number, Shared, Inline, Text, Bool, Date };

CellType cellType(QByteArrayView t) {
  if (t == "s") return CellType::Shared;
  if (t == "inlineStr") return CellType::Inline;
  if (t == "str" || t == "e") return CellType::Text;
  if (t == "b") return CellType::Bool;
  if (t == "d") return CellType::Date;
  return CellType::Number;
}

CellType cellType(QStringView t) {
  return cellType(QByteArrayView(t.toUtf8()));
}

// The shared string table read by the byte-level scanner; false (and
// nothing taken) where it cannot read it, for the general reader to do.
bool scanSharedStrings(XlsxPackage& pkg, const QString& part, QStringList* shared) {
  const qint64 budget = pkg.budget();
  {
    PartStream stream(pkg);
    QList<QByteArray> prefixes;
    if (const qint64 at = stream.openAt(part, "sst", 1, &prefixes); at >= 0) {
      SheetXmlScanner scan(stream.bytes(), at, 1, prefixes, kMaxXmlDepth, kMaxCellText);
      scan.resume(stream.bytes(), stream.start(), at, stream.atEnd());
      qsizetype chars = 0;
      QString text;
      for (;;) {
        const auto step = stream.step(scan, [&] { return scan.nextSharedString(&text); });
        if (step == SheetXmlScanner::Step::End) return true;
        if (step == SheetXmlScanner::Step::Unsupported) break;
        shared->append(text);
        chars += text.size();
        if (shared->size() > kMaxSharedStrings || chars > kMaxSharedChars) break;
      }
    }
  }
  shared->clear();
  pkg.setBudget(budget);
  return false;
}

// ---------------------------------------------------------------- workbook steps

// The workbook part, named by the package's own relationships, and the workbook's own
// relationships.
bool readWorkbookRels(XlsxPackage& pkg, QString* workbook, QHash<QString, Rel>* bookRels, QString* error) {
  bool ok = true;
  *workbook = QStringLiteral("xl/workbook.xml");
  for (const Rel& rel : pkg.rels(QString(), error, &ok))
    if (typeIs(rel.type, "officeDocument")) *workbook = rel.target;
  if (!ok) return false;
  *bookRels = pkg.rels(*workbook, error, &ok);
  return ok;
}

// The worksheet at `sheet` in the workbook's order (chart sheets do not count), and the
// workbook's date system.
bool findWorksheet(XlsxPackage& pkg, const QString& workbook, const QHash<QString, Rel>& bookRels, int sheet,
                   QString* sheetPart, bool* date1904, QString* error) {
  sheetPart->clear();
  int worksheetsSeen = 0;
  if (!pkg.parse(
          workbook,
          [&](BoundedXml& xml) {
            while (!xml.atEnd() && !xml.hasError()) {
              if (xml.readNext() != QXmlStreamReader::StartElement) continue;
              if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                *date1904 = v == u"1" || v == u"true";
              } else if (xml.name() == u"sheet" && sheetPart->isEmpty()) {
                QString id;
                for (const QXmlStreamAttribute& a : xml.attributes())
                  if (a.name() == u"id") id = a.value().toString();
                const auto it = bookRels.constFind(id);
                if (it != bookRels.constEnd() && typeIs(it->type, "worksheet") && worksheetsSeen++ == sheet)
                  *sheetPart = it->target;
              }
            }
          },
          error))
    return false;
  if (sheetPart->isEmpty()) {
    *error = worksheetsSeen == 0 ? QStringLiteral("the workbook has no worksheet")
                                 : QStringLiteral("the workbook has no worksheet %1").arg(sheet + 1);
    return false;
  }
  return true;
}

// The shared string table: by the byte-level scanner, or where it cannot, by the general reader.
// The shared string table by the general reader.
bool parseSharedStrings(XlsxPackage& pkg, const QString& part, QStringList* shared, QString* error) {
  return pkg.parse(
      part,
      [&](BoundedXml& xml) {
        qsizetype chars = 0;
        while (!xml.atEnd() && !xml.hasError()) {
          if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si") continue;
          shared->append(readStringItem(xml));
          chars += shared->last().size();
          if (shared->size() > kMaxSharedStrings || chars > kMaxSharedChars)
            xml.raiseLimit(QStringLiteral("more shared strings than a sheet holds"));
        }
      },
      error);
}

// The shared string table: by the byte-level scanner, or where it cannot, by the general reader.
bool readSharedStrings(XlsxPackage& pkg, const QString& part, QStringList* shared, QString* error) {
  return scanSharedStrings(pkg, part, shared) || parseSharedStrings(pkg, part, shared, error);
}

// The shared string table of a preview, read only as far as its rows use it, through a
// handle of its own on the package (the worksheet is being inflated through the other).
// The byte-level scanner reads on as far as asked; where it cannot, the general reader
// starts again from the table's beginning and reads on as far as asked. The bounds of the
// table hold as in readSharedStrings().
class LazySharedStrings {
 public:
  LazySharedStrings(const QString& path, const QString& part, qint64 budget)
      : pkg_(path), part_(part), budget_(budget) {
    pkg_.setBudget(budget);
  }

  // Entry `index`; empty past the table's end, or when the table cannot be read (failed()).
  QString at(qint64 index) {
    if (index < 0) return QString();
    if (index >= items_.size()) readTo(index);
    return index < items_.size() ? items_.at(index) : QString();
  }
  bool failed() const { return failed_; }
  const QString& error() const { return error_; }
  bool tooLarge() const { return pkg_.tooLarge(); }

 private:
  void readTo(qint64 index) {
    if (done_) return;
    if (!started_) {
      started_ = true;
      if (!pkg_.open(&error_)) return fail();
      stream_ = std::make_unique<PartStream>(pkg_);
      QList<QByteArray> prefixes;
      if (const qint64 at = stream_->openAt(part_, "sst", 1, &prefixes); at >= 0) {
        scan_ = std::make_unique<SheetXmlScanner>(stream_->bytes(), at, 1, prefixes, kMaxXmlDepth, kMaxCellText);
        scan_->resume(stream_->bytes(), stream_->start(), at, stream_->atEnd());
      }
    }
    QString text;
    while (scan_) {
      if (items_.size() > index) return;
      const auto step = stream_->step(*scan_, [&] { return scan_->nextSharedString(&text); });
      if (step == SheetXmlScanner::Step::End) {
        done_ = true;
        return;
      }
      if (step == SheetXmlScanner::Step::Unsupported) break;
      items_.append(text);
      chars_ += text.size();
      if (items_.size() > kMaxSharedStrings || chars_ > kMaxSharedChars) break;
    }
    if (!reading_) {
      // The general reader, from the start: it gives the same entries where the scanner
      // read them, and the reason where the table cannot be read.
      scan_.reset();
      stream_.reset();
      pkg_.setBudget(budget_);
      items_.clear();
      chars_ = 0;
      reading_ = pkg_.startReading(part_, &error_);
      if (!reading_) return fail();
    }
    BoundedXml& xml = *reading_->xml;
    for (;;) {
      if (xml.atEnd() || xml.hasError()) {
        done_ = true;
        if (!pkg_.endReading(std::move(reading_), part_, false, &error_)) fail();
        return;
      }
      if (items_.size() > index) return;
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si") continue;
      QString item = readStringItem(xml);
      if (xml.hasError()) continue;
      items_.append(std::move(item));
      chars_ += items_.last().size();
      if (items_.size() > kMaxSharedStrings || chars_ > kMaxSharedChars)
        xml.raiseLimit(QStringLiteral("more shared strings than a sheet holds"));
    }
  }
  void fail() {
    done_ = failed_ = true;
    items_.clear();
  }

  XlsxPackage pkg_;
  QString part_;
  qint64 budget_;  // the bytes the table may inflate
  std::unique_ptr<PartStream> stream_;
  std::unique_ptr<SheetXmlScanner> scan_;          // null once the scanner cannot go on
  std::unique_ptr<XlsxPackage::Reading> reading_;  // the general reader, from there on
  QStringList items_;
  qsizetype chars_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool failed_ = false;
  QString error_;
};

// What the cell styles (<cellXfs>, by index) show: a date, a time, both, or a number.
bool readStyleKinds(XlsxPackage& pkg, const QString& part, QList<DateKind>* styleKinds, QString* error) {
  QHash<int, QString> formats;
  QList<int> xfFormats;
  if (!pkg.parse(
          part,
          [&](BoundedXml& xml) {
            bool inCellXfs = false;
            while (!xml.atEnd() && !xml.hasError()) {
              const auto token = xml.readNext();
              if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") inCellXfs = false;
              if (token != QXmlStreamReader::StartElement) continue;
              const auto a = xml.attributes();
              if (xml.name() == u"numFmt")
                formats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                               a.value(QLatin1String("formatCode")).toString());
              else if (xml.name() == u"cellXfs")
                inCellXfs = true;
              else if (inCellXfs && xml.name() == u"xf")
                xfFormats.append(a.value(QLatin1String("numFmtId")).toInt());
            }
          },
          error))
    return false;
  for (int id : xfFormats)
    styleKinds->append(formats.contains(id) ? formatKind(formats.value(id)) : builtinFormatKind(id));
  return true;
}

// What a worksheet's cells show, from the workbook's shared strings and cell styles.
struct XlsxCellTexts {
  QStringList shared;
  LazySharedStrings* lazy = nullptr;  // a preview's table, in place of `shared`
  QList<DateKind> styleKinds;         // by cell style index
  bool date1904 = false;

  // The shared string table of a preview could not be read: the reading fails.
  bool failed() const { return lazy && lazy->failed(); }

  QString sharedText(qint64 i) const {
    if (lazy) return lazy->at(i);
    return i >= 0 && i < shared.size() ? shared.at(i) : QString();
  }

  QString text(CellType type, int style, const QString& v, const QString& inlineText) const {
    if (type == CellType::Shared) {
      if (const qint64 plain = plainInteger(v); plain >= 0) return sharedText(plain);
      bool okIndex = false;
      const int i = v.trimmed().toInt(&okIndex);
      return okIndex ? sharedText(i) : QString();
    }
    if (type == CellType::Inline) return inlineText;
    if (type == CellType::Text) return v;
    if (type == CellType::Bool) return v.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == CellType::Date) {
      const QDateTime dt = QDateTime::fromString(v.trimmed(), Qt::ISODate);
      if (!dt.isValid()) return v;
      return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                      : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (v.isEmpty()) return QString();
    const DateKind kind = style >= 0 && style < styleKinds.size() ? styleKinds.at(style) : DateKind::None;
    // A whole number written plainly (a phone number) shows as it is written.
    if (kind == DateKind::None && plainInteger(v) >= 0) return v;
    bool okNumber = false;
    const double d = v.trimmed().toDouble(&okNumber);
    if (!okNumber) return QString();  // unreadable: empty
    return kind == DateKind::None ? numberText(d) : serialText(d, date1904, kind);
  }
};

// The shared strings and the cell styles the workbook names; with `lazy` (a preview), the
// shared strings are left to be read as the rows need them.
bool readCellTexts(XlsxPackage& pkg, const QHash<QString, Rel>& bookRels, XlsxCellTexts* texts, QString* error,
                   std::optional<LazySharedStrings>* lazy) {
  for (const Rel& rel : bookRels) {
    if (typeIs(rel.type, "sharedStrings")) {
      if (lazy) {
        texts->lazy = &lazy->emplace(pkg.path(), rel.target, pkg.budget());
        continue;
      }
      if (!readSharedStrings(pkg, rel.target, &texts->shared, error)) return false;
    } else if (typeIs(rel.type, "styles")) {
      if (!readStyleKinds(pkg, rel.target, &texts->styleKinds, error)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- worksheet rows

// Where the worksheet's rows go: from `firstRow` on, each `columns` cells wide, a row
// missing inside the used range as an empty row. Both readers of the sheet hand rows
// through it, so the general reader passes over what the scanner handed over.
struct SheetRowSink {
  int firstRow;
  int columns;
  const RowSink& emitRow;
  const QStringList emptyRow = QStringList(columns);
  int handedThrough = 0;  // the last row handed over
  bool stopped = false;   // the caller ended the reading

  // False when the caller ended the reading.
  bool give(int number, const QStringList& cells) {
    if (number < firstRow || number <= handedThrough) return true;
    if (!emitRow(number, cells)) {
      stopped = true;
      return false;
    }
    handedThrough = number;
    return true;
  }
  // The rows missing between `lastRow` and `number`, as empty rows.
  bool giveGap(int lastRow, int number) {
    for (int gap = std::max(lastRow + 1, firstRow); gap < number; ++gap)
      if (!give(gap, emptyRow)) return false;
    return true;
  }
};

// The cells of a row the scanner read (only when the row is `wanted`).
QStringList scannedCells(const SheetXmlRow& row, bool wanted, int columns, const XlsxCellTexts& texts) {
  QStringList cells(columns);
  int nextCol = 0;
  for (const SheetXmlCell& c : row.cells) {
    int col = nextCol, refRow = 0;
    if (!c.ref.isEmpty()) {
      parseRef(c.ref, &col, &refRow);
      if (col < 0) col = nextCol;
    }
    nextCol = col + 1;
    bool okStyle = false;
    int style = toInt(c.style, &okStyle);
    if (!okStyle) style = 0;
    if (col < columns && wanted) cells[col] = TrimBlanks(texts.text(cellType(c.type), style, c.value, c.inlineText));
  }
  return cells;
}

// The worksheet by the byte-level scanner. True when it was read to its end or the caller
// ended the reading; false where the scanner cannot go on (the inflate budget is then given
// back, and the rows handed over stay in the sink) for the general reader to carry on.
bool scanSheetRows(XlsxPackage& pkg, const QString& sheetPart, const XlsxCellTexts& texts, SheetRowSink& sink) {
  const qint64 budget = pkg.budget();
  {
    PartStream part(pkg);
    QList<QByteArray> prefixes;
    if (const qint64 at = part.openAt(sheetPart, "sheetData", 2, &prefixes); at >= 0) {
      SheetXmlScanner scan(part.bytes(), at, 2, prefixes, kMaxXmlDepth, kMaxCellText);
      scan.resume(part.bytes(), part.start(), at, part.atEnd());
      SheetXmlRow row;
      int lastRow = 0;
      for (;;) {
        const auto step = part.step(scan, [&] { return scan.nextRow(&row); });
        if (step == SheetXmlScanner::Step::End) return true;
        if (step == SheetXmlScanner::Step::Unsupported) break;
        int number = lastRow + 1;
        if (!row.number.isEmpty()) {
          bool okRow = false;
          number = toInt(row.number, &okRow);
          if (!okRow || number < 1 || number > 1048576) break;
        }
        if (number <= lastRow) break;
        const QStringList cells = scannedCells(row, number >= sink.firstRow, sink.columns, texts);
        if (texts.failed()) return true;  // readXlsx() tells why
        if (!sink.giveGap(lastRow, number) || !sink.give(number, cells)) return true;
        lastRow = number;
      }
    }
  }
  pkg.setBudget(budget);
  return false;
}

// The cells of the row the general reader stands in, up to the row's end tag (only when
// the row is `wanted`).
QStringList parsedCells(BoundedXml& xml, bool wanted, int columns, const XlsxCellTexts& texts) {
  QStringList cells(columns);
  int nextCol = 0;
  while (xml.readNextStartElement()) {
    if (xml.name() != u"c") {
      xml.skipCurrentElement();
      continue;
    }
    const auto a = xml.attributes();
    int col = nextCol, refRow = 0;
    if (const auto ref = a.value(QLatin1String("r")); !ref.isEmpty()) {
      parseRef(ref, &col, &refRow);
      if (col < 0) col = nextCol;
    }
    nextCol = col + 1;
    const QString type = a.value(QLatin1String("t")).toString();
    bool okStyle = false;
    int style = a.value(QLatin1String("s")).toInt(&okStyle);
    if (!okStyle) style = 0;
    QString v, inlineText;
    while (xml.readNextStartElement()) {
      if (xml.name() == u"v")
        v = xml.readElementText();
      else if (xml.name() == u"is")
        inlineText = readStringItem(xml);
      else
        xml.skipCurrentElement();
    }
    if (col < columns && wanted) cells[col] = TrimBlanks(texts.text(cellType(type), style, v, inlineText));
  }
  return cells;
}

// The worksheet by the general XML reader, passing over the rows the scanner handed over.
bool parseSheetRows(XlsxPackage& pkg, const QString& sheetPart, const XlsxCellTexts& texts, SheetRowSink& sink,
                    QString* error) {
  QString sheetError;
  const bool parsed = pkg.parse(
      sheetPart,
      [&](BoundedXml& xml) {
        int lastRow = 0;  // the last row handed over or skipped
        bool inData = false;
        while (!xml.atEnd() && !xml.hasError()) {
          const auto token = xml.readNext();
          if (token == QXmlStreamReader::EndElement && xml.name() == u"sheetData") return;
          if (token != QXmlStreamReader::StartElement) continue;
          if (xml.name() == u"sheetData") {
            inData = true;
            continue;
          }
          if (!inData || xml.name() != u"row") continue;
          int number = lastRow + 1;
          if (const auto r = xml.attributes().value(QLatin1String("r")); !r.isEmpty()) {
            bool okRow = false;
            number = r.toInt(&okRow);
            if (!okRow || number < 1 || number > 1048576) {
              sheetError = QStringLiteral("invalid row number \"%1\"").arg(r.toString());
              pkg.stop();
              return;
            }
          }
          if (number <= lastRow) {
            sheetError = QStringLiteral("row %1 comes after row %2").arg(number).arg(lastRow);
            pkg.stop();
            return;
          }
          if (!sink.giveGap(lastRow, number)) {
            pkg.stop();
            return;
          }
          lastRow = number;
          const QStringList cells = parsedCells(xml, number >= sink.firstRow, sink.columns, texts);
          if (xml.hasError()) return;
          if (texts.failed()) {
            pkg.stop();
            return;
          }
          if (!sink.give(number, cells)) {
            pkg.stop();
            return;
          }
        }
      },
      error);
  if (sink.stopped) return true;
  if (!sheetError.isEmpty()) {
    *error = sheetError;
    return false;
  }
  return parsed;
}

}  // namespace

namespace SheetFormats {

bool readXlsx(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow, QString* error,
              bool* tooLarge, int rowsWanted) {
  XlsxPackage pkg(path);
  if (!pkg.open(error)) return false;
  std::optional<LazySharedStrings> lazy;
  struct Report {
    XlsxPackage& pkg;
    std::optional<LazySharedStrings>& lazy;
    bool* tooLarge;
    ~Report() { *tooLarge = pkg.tooLarge() || (lazy && lazy->tooLarge()); }
  } report{pkg, lazy, tooLarge};

  QString workbook;
  QHash<QString, Rel> bookRels;
  if (!readWorkbookRels(pkg, &workbook, &bookRels, error)) return false;
  XlsxCellTexts texts;
  QString sheetPart;
  if (!findWorksheet(pkg, workbook, bookRels, sheet, &sheetPart, &texts.date1904, error)) return false;
  if (!readCellTexts(pkg, bookRels, &texts, error, rowsWanted > 0 ? &lazy : nullptr)) return false;

  // The rows: by the byte-level scanner, and from where it cannot go on, by the general
  // reader.
  SheetRowSink sink{firstRow, columns, emitRow};
  const bool read = scanSheetRows(pkg, sheetPart, texts, sink) || parseSheetRows(pkg, sheetPart, texts, sink, error);
  if (texts.failed()) {
    *error = lazy->error();
    return false;
  }
  return read;
}

}  // namespace SheetFormats
