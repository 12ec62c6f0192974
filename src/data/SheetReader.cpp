#include "data/SheetReader.h"
#include "data/TextSheet.h"

#include <freexl.h>
#include <unzip.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QList>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "data/RecordsExport.h"
#include "data/SheetXmlScanner.h"
#include "platform/BoundedXml.h"
#include "platform/TextItems.h"

namespace {

// ---------------------------------------------------------------- cell texts

// A number as the sheet shows it in its general format: integers with their
// digits only (up to 15 digits, the precision of a sheet), others with up
// to 15 significant digits.
QString numberText(double v) {
  if (!std::isfinite(v)) return QString();
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', 15).toUpper();
}

enum class DateKind { None, Date, Time, DateTime };

// A day number of the sheet (with the time of day as its fraction) as text.
QString serialText(double serial, bool date1904, DateKind kind) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return numberText(serial);
  qint64 days = qint64(std::floor(serial));
  qint64 secs = std::llround((serial - double(days)) * 86400.0);
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  const QTime time = QTime(0, 0).addSecs(int(secs));
  if (kind == DateKind::Time) return time.toString(QStringLiteral("HH:mm:ss"));
  // Day 1 is 1900-01-01; the 1900 system counts a 29 February 1900 (day 60)
  // that never was, so from day 61 on the count is one ahead.
  QDate base = date1904 ? QDate(1904, 1, 1) : (days >= 61 ? QDate(1899, 12, 30) : QDate(1899, 12, 31));
  const QDate date = base.addDays(days);
  if (kind == DateKind::Date && secs == 0) return date.toString(QStringLiteral("yyyy-MM-dd"));
  return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What a number format shows: a date, a time, both, or a plain number.
DateKind formatKind(const QString& code) {
  QString s;
  const QString first = code.section(QChar(u';'), 0, 0);
  for (qsizetype i = 0; i < first.size(); ++i) {
    const QChar c = first.at(i);
    if (c == u'"') {  // literal text
      const qsizetype end = first.indexOf(QChar(u'"'), i + 1);
      i = end < 0 ? first.size() : end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {  // escaped / padding character
      ++i;
    } else if (c == u'[') {  // colour, condition, locale, or elapsed time [h]
      const qsizetype end = first.indexOf(QChar(u']'), i + 1);
      const QString inner = first.mid(i + 1, (end < 0 ? first.size() : end) - i - 1).toLower();
      if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's')) s += inner;
      i = end < 0 ? first.size() : end;
    } else {
      s += c.toLower();
    }
  }
  s.remove(QStringLiteral("am/pm"));
  s.remove(QStringLiteral("a/p"));
  if (s == QStringLiteral("general")) return DateKind::None;
  const bool date = s.contains(u'y') || s.contains(u'd');
  const bool time = s.contains(u'h') || s.contains(u's');
  if (date && time) return DateKind::DateTime;
  if (date) return DateKind::Date;
  if (time) return DateKind::Time;
  if (s.contains(u'm')) return DateKind::Date;  // a month on its own
  return DateKind::None;
}

// The date formats that are built in (not listed in the workbook).
DateKind builtinFormatKind(int id) {
  switch (id) {
    case 14:
    case 15:
    case 16:
    case 17:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
      return DateKind::Date;
    case 18:
    case 19:
    case 20:
    case 21:
    case 32:
    case 33:
    case 34:
    case 35:
    case 45:
    case 46:
    case 47:
    case 55:
    case 56:
      return DateKind::Time;
    case 22:
      return DateKind::DateTime;
    default:
      return DateKind::None;
  }
}

// ---------------------------------------------------------------- .xlsx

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

  // Streams one part through `parse`, which reads it with the given reader.
  // Fails on a missing part, an XML error or a damaged entry (CRC).
  bool parse(const QString& part, const std::function<void(BoundedXml&)>& fn, QString* error) {
    if (!has(part)) {
      *error = QStringLiteral("part %1 is missing").arg(part);
      return false;
    }
    if (const int e = unzOpenCurrentFile(zip_); e != UNZ_OK) {
      *error = QStringLiteral("cannot read part %1 (error %2)").arg(part).arg(e);
      return false;
    }
    ZipEntryDevice entry(zip_, &inflateBudget_);
    entry.open(QIODevice::ReadOnly);
    BoundedXml xml(&entry, kMaxXmlDepth, kMaxCellText);
    fn(xml);
    const bool stoppedEarly = stopped_;
    stopped_ = false;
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

  // Inflates `part` whole into `out` under the same bounds as parse(); with
  // `until`, stops after the piece in which those bytes first show. False on
  // any trouble (parse() then tells what it is).
  bool inflate(const QString& part, QByteArray* out, QByteArrayView until = {}) {
    out->clear();
    if (!has(part) || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    ZipEntryDevice entry(zip_, &inflateBudget_);
    entry.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Pieces the size the XML reader asks for, so that the bound on a stretch
    // without a tag is checked where it would be.
    constexpr qsizetype kPiece = 8192;
    qint64 n = 0;
    do {
      const qsizetype from = out->size();
      out->resize(from + kPiece);
      n = entry.read(out->data() + from, kPiece);
      out->resize(from + std::max<qint64>(n, 0));
      if (n > 0 && !until.isEmpty() && out->indexOf(until, std::max<qsizetype>(0, from - until.size())) >= 0) break;
    } while (n > 0);
    const int closed = unzCloseCurrentFile(zip_);
    return n >= 0 && closed == UNZ_OK && entry.lastError() == UNZ_OK && !entry.overBudget();
  }
  // The bytes still allowed to inflate, to take back what a read whose result
  // is thrown away took.
  qint64 budget() const { return inflateBudget_; }
  void setBudget(qint64 bytes) { inflateBudget_ = bytes; }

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
  QByteArray doc;
  QList<QByteArray> prefixes;
  const qsizetype at = pkg.inflate(part, &doc) ? SheetXmlScanner::start(doc, "sst", 1, &prefixes) : -1;
  if (at >= 0) {
    SheetXmlScanner scan(doc, at, 1, prefixes, kMaxXmlDepth, kMaxCellText);
    qsizetype chars = 0;
    QString text;
    for (;;) {
      const auto step = scan.nextSharedString(&text);
      if (step == SheetXmlScanner::Step::End) return true;
      if (step == SheetXmlScanner::Step::Unsupported) break;
      shared->append(text);
      chars += text.size();
      if (shared->size() > kMaxSharedStrings || chars > kMaxSharedChars) break;
    }
  }
  shared->clear();
  pkg.setBudget(budget);
  return false;
}

bool readXlsx(const QString& path, int sheet, int firstRow, int columns,
              const std::function<bool(int, const QStringList&)>& emitRow, QString* error, bool* tooLarge) {
  XlsxPackage pkg(path);
  if (!pkg.open(error)) return false;
  struct Report {
    XlsxPackage& pkg;
    bool* tooLarge;
    ~Report() { *tooLarge = pkg.tooLarge(); }
  } report{pkg, tooLarge};

  // The workbook part, named by the package's own relationships.
  bool ok = true;
  QString workbook = QStringLiteral("xl/workbook.xml");
  for (const Rel& rel : pkg.rels(QString(), error, &ok))
    if (typeIs(rel.type, "officeDocument")) workbook = rel.target;
  if (!ok) return false;
  const QHash<QString, Rel> bookRels = pkg.rels(workbook, error, &ok);
  if (!ok) return false;

  // The worksheet at `sheet` in the workbook's order (chart sheets do not count).
  QString sheetPart;
  int worksheetsSeen = 0;
  bool date1904 = false;
  if (!pkg.parse(
          workbook,
          [&](BoundedXml& xml) {
            while (!xml.atEnd() && !xml.hasError()) {
              if (xml.readNext() != QXmlStreamReader::StartElement) continue;
              if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
              } else if (xml.name() == u"sheet" && sheetPart.isEmpty()) {
                QString id;
                for (const QXmlStreamAttribute& a : xml.attributes())
                  if (a.name() == u"id") id = a.value().toString();
                const auto it = bookRels.constFind(id);
                if (it != bookRels.constEnd() && typeIs(it->type, "worksheet") && worksheetsSeen++ == sheet)
                  sheetPart = it->target;
              }
            }
          },
          error))
    return false;
  if (sheetPart.isEmpty()) {
    *error = worksheetsSeen == 0 ? QStringLiteral("the workbook has no worksheet")
                                 : QStringLiteral("the workbook has no worksheet %1").arg(sheet + 1);
    return false;
  }

  QStringList shared;
  QList<DateKind> xfKinds;
  for (const Rel& rel : bookRels) {
    if (typeIs(rel.type, "sharedStrings")) {
      if (!scanSharedStrings(pkg, rel.target, &shared) &&
          !pkg.parse(
              rel.target,
              [&](BoundedXml& xml) {
                qsizetype chars = 0;
                while (!xml.atEnd() && !xml.hasError()) {
                  if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si") continue;
                  shared.append(readStringItem(xml));
                  chars += shared.last().size();
                  if (shared.size() > kMaxSharedStrings || chars > kMaxSharedChars)
                    xml.raiseLimit(QStringLiteral("more shared strings than a sheet holds"));
                }
              },
              error))
        return false;
    } else if (typeIs(rel.type, "styles")) {
      QHash<int, QString> formats;
      QList<int> xfFormats;
      if (!pkg.parse(
              rel.target,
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
        xfKinds.append(formats.contains(id) ? formatKind(formats.value(id)) : builtinFormatKind(id));
    }
  }

  auto cellText = [&](CellType type, int style, const QString& v, const QString& inlineText) -> QString {
    if (type == CellType::Shared) {
      if (const qint64 plain = plainInteger(v); plain >= 0) return plain < shared.size() ? shared.at(plain) : QString();
      bool okIndex = false;
      const int i = v.trimmed().toInt(&okIndex);
      return okIndex && i >= 0 && i < shared.size() ? shared.at(i) : QString();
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
    const DateKind kind = style >= 0 && style < xfKinds.size() ? xfKinds.at(style) : DateKind::None;
    // A whole number written plainly (a phone number) shows as it is written.
    if (kind == DateKind::None && plainInteger(v) >= 0) return v;
    bool okNumber = false;
    const double d = v.trimmed().toDouble(&okNumber);
    if (!okNumber) return QString();  // unreadable: empty
    return kind == DateKind::None ? numberText(d) : serialText(d, date1904, kind);
  };

  // The sheet itself, row by row: by the byte-level scanner, and from where
  // it cannot go on, by the general reader (which passes over the rows
  // already handed over).
  int handedThrough = 0;
  bool stopped = false;
  {
    const qint64 budget = pkg.budget();
    QByteArray doc;
    QList<QByteArray> prefixes;
    const qsizetype at =
        pkg.inflate(sheetPart, &doc, "</sheetData>") ? SheetXmlScanner::start(doc, "sheetData", 2, &prefixes) : -1;
    if (at >= 0) {
      SheetXmlScanner scan(doc, at, 2, prefixes, kMaxXmlDepth, kMaxCellText);
      const QStringList emptyRow(columns);
      auto give = [&](int number, const QStringList& cells) {
        if (number < firstRow) return true;
        if (!emitRow(number, cells)) {
          stopped = true;
          return false;
        }
        handedThrough = number;
        return true;
      };
      SheetXmlRow row;
      int lastRow = 0;
      for (;;) {
        const auto step = scan.nextRow(&row);
        if (step == SheetXmlScanner::Step::End) return true;
        if (step == SheetXmlScanner::Step::Unsupported) break;
        int number = lastRow + 1;
        if (!row.number.isEmpty()) {
          bool okRow = false;
          number = toInt(row.number, &okRow);
          if (!okRow || number < 1 || number > 1048576) break;
        }
        if (number <= lastRow) break;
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
          if (col < columns && number >= firstRow)
            cells[col] = TrimBlanks(cellText(cellType(c.type), style, c.value, c.inlineText));
        }
        for (int gap = std::max(lastRow + 1, firstRow); gap < number; ++gap)
          if (!give(gap, emptyRow)) return true;
        if (!give(number, cells)) return true;
        lastRow = number;
      }
    }
    pkg.setBudget(budget);
  }
  QString sheetError;
  const bool parsed = pkg.parse(
      sheetPart,
      [&](BoundedXml& xml) {
        int lastRow = 0;  // the last row handed over or skipped
        auto give = [&](int number, const QStringList& cells) {
          if (number < firstRow || number <= handedThrough) return true;
          if (!emitRow(number, cells)) {
            stopped = true;
            pkg.stop();
            return false;
          }
          return true;
        };
        const QStringList emptyRow(columns);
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
          for (int gap = std::max(lastRow + 1, firstRow); gap < number; ++gap)
            if (!give(gap, emptyRow)) return;
          lastRow = number;

          QStringList cells(columns);
          int nextCol = 0;
          while (xml.readNextStartElement()) {  // the cells of this row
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
            if (col < columns && number >= firstRow)
              cells[col] = TrimBlanks(cellText(cellType(type), style, v, inlineText));
          }
          if (xml.hasError()) return;
          if (!give(number, cells)) return;
        }
      },
      error);
  if (stopped) return true;
  if (!sheetError.isEmpty()) {
    *error = sheetError;
    return false;
  }
  return parsed;
}

// ---------------------------------------------------------------- .xls

bool readXls(const QString& path, int sheet, int firstRow, int columns,
             const std::function<bool(int, const QStringList&)>& emitRow, QString* error) {
  const void* handle = nullptr;
  const QByteArray name = QFile::encodeName(path);
  int ret = freexl_open(name.constData(), &handle);
  if (ret != FREEXL_OK) {
    if (handle) freexl_close(handle);
    *error = QStringLiteral("not a readable .xls workbook (freexl error %1)").arg(ret);
    return false;
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};

  unsigned int password = FREEXL_BIFF_PLAIN;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED) {
    *error = QStringLiteral("the workbook is protected by a password");
    return false;
  }
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
    *error = QStringLiteral("the workbook has no worksheet");
    return false;
  }
  if (sheet < 0 || unsigned(sheet) >= sheets) {
    *error = QStringLiteral("the workbook has no worksheet %1").arg(sheet + 1);
    return false;
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if ((ret = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet))) != FREEXL_OK ||
      (ret = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK) {
    *error = QStringLiteral("cannot read worksheet %1 (freexl error %2)").arg(sheet + 1).arg(ret);
    return false;
  }
  const int readCols = std::min<int>(columns, cols);
  for (unsigned int r = std::max(firstRow, 1) - 1; r < rows; ++r) {
    QStringList cells(columns);
    for (int c = 0; c < readCols; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK) continue;
      QString text;
      switch (cell.type) {
        case FREEXL_CELL_INT:
          text = QString::number(cell.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          text = numberText(cell.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) text = QString::fromUtf8(cell.value.text_value);
          break;
        default:
          break;
      }
      cells[c] = TrimBlanks(text);
    }
    if (!emitRow(int(r) + 1, cells)) return true;
  }
  return true;
}

#ifdef Q_OS_UNIX
// freexl reads a damaged .xls file out of bounds (a string length taken from
// the broken record runs past its buffer), which can bring the whole program
// down. So it runs in a child process that hands the rows over a pipe: a
// crash there is a failed import here, and nothing already taken is lost.

// Rows on the pipe: row number, cell count, then each cell as length and
// UTF-8 bytes; the row number 0 ends the sheet, -1 carries an error text.
void putInt(QByteArray& out, qint32 v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Reads exactly `size` bytes; false at the end of the pipe, on an error, or
// when the child sends nothing for `idleMs` (it hangs).
bool readAll(int fd, char* into, qsizetype size, int idleMs) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, idleMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, into, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= n;
  }
  return true;
}

bool readInt(int fd, qint32* v) {
  return readAll(fd, reinterpret_cast<char*>(v), sizeof *v, 60000);
}

bool readText(int fd, QString* text) {
  qint32 len = 0;
  if (!readInt(fd, &len) || len < 0 || len > (64 << 20)) return false;
  QByteArray bytes(len, Qt::Uninitialized);
  if (len > 0 && !readAll(fd, bytes.data(), len, 60000)) return false;
  *text = QString::fromUtf8(bytes);
  return true;
}

bool readXlsIsolated(const QString& path, int sheet, int firstRow, int columns,
                     const std::function<bool(int, const QStringList&)>& emitRow, QString* error) {
  int fds[2];
  if (::pipe(fds) != 0) return readXls(path, sheet, firstRow, columns, emitRow, error);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return readXls(path, sheet, firstRow, columns, emitRow, error);
  }
  if (pid == 0) {  // the child: read, send, and end without running any exit handlers
    ::close(fds[0]);
    QString childError;
    const bool ok = readXls(
        path, sheet, firstRow, columns,
        [&](int number, const QStringList& cells) {
          QByteArray out;
          putInt(out, number);
          putInt(out, qint32(cells.size()));
          for (const QString& cell : cells) {
            const QByteArray utf8 = cell.toUtf8();
            putInt(out, qint32(utf8.size()));
            out.append(utf8);
          }
          return writeAll(fds[1], out);
        },
        &childError);
    QByteArray end;
    putInt(end, ok ? 0 : -1);
    if (!ok) {
      const QByteArray utf8 = childError.toUtf8();
      putInt(end, qint32(utf8.size()));
      end.append(utf8);
    }
    writeAll(fds[1], end);
    ::_exit(0);
  }

  ::close(fds[1]);
  const int fd = fds[0];
  bool ok = false;
  bool finished = false;
  while (!finished) {
    qint32 number = 0;
    if (!readInt(fd, &number)) break;
    if (number == 0) {
      ok = finished = true;
    } else if (number < 0) {
      finished = true;
      if (!readText(fd, error)) *error = QStringLiteral("not a readable .xls workbook");
    } else {
      qint32 count = 0;
      if (!readInt(fd, &count) || count < 0 || count > columns) break;
      QStringList cells(count);
      bool cellsOk = true;
      for (QString& cell : cells) cellsOk = cellsOk && readText(fd, &cell);
      if (!cellsOk) break;
      if (!emitRow(number, cells)) ok = finished = true;  // the caller stopped
    }
  }
  ::close(fd);
  ::kill(pid, SIGKILL);  // gone already, unless stopped early or hanging
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished) *error = QStringLiteral("the .xls workbook is damaged: reading it failed");
  return ok;
}
#endif

// Runs `read` on a thread of its own and hands the rows it gives, in batches, to
// `each` on the calling thread, a few batches behind. The step at which `each` ended
// the reading comes back (Next when the rows ran out); `*readOk` is the reading's own
// outcome, or true when `each` ended it (what the reader met past that row does not
// count, as it would not have been read).
SheetRowStep ReadAhead(const std::function<bool(const std::function<bool(const QStringList&)>&)>& read,
                       const std::function<SheetRowStep(const QStringList&)>& each, bool* readOk) {
  constexpr qsizetype kBatchRows = 512;
  constexpr size_t kBatchesAhead = 8;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QList<QStringList>> ready;
  bool done = false, stop = false, ok = false;
  std::thread reader([&] {
    QList<QStringList> batch;
    batch.reserve(kBatchRows);
    const auto hand = [&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stop || ready.size() < kBatchesAhead; });
      if (stop) return false;
      if (!batch.isEmpty()) ready.push_back(std::move(batch));
      changed.notify_all();
      lock.unlock();
      batch = QList<QStringList>();
      batch.reserve(kBatchRows);
      return true;
    };
    const bool readAll = read([&](const QStringList& cells) {
      batch.append(cells);
      return batch.size() < kBatchRows || hand();
    });
    hand();
    const std::lock_guard lock(mutex);
    ok = readAll;
    done = true;
    changed.notify_all();
  });
  // However the caller's side ends (`each` may throw), the reader stops and is joined.
  struct Join {
    std::thread& reader;
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    ~Join() {
      {
        const std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
      }
      reader.join();
    }
  };
  SheetRowStep step = SheetRowStep::Next;
  {
    const Join join{reader, mutex, changed, stop};
    while (step == SheetRowStep::Next) {
      QList<QStringList> batch;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done || !ready.empty(); });
        if (ready.empty()) break;  // all read and handed over
        batch = std::move(ready.front());
        ready.pop_front();
        changed.notify_all();
      }
      for (const QStringList& cells : std::as_const(batch))
        if ((step = each(cells)) != SheetRowStep::Next) break;
    }
  }
  *readOk = step != SheetRowStep::Next || ok;
  return step;
}

}  // namespace

bool ReadSheetRows(const QString& path, int firstRow, int columns,
                   const std::function<bool(int, const QStringList&)>& row, QString* error, bool* tooLarge) {
  return ReadWorksheetRows(path, 0, firstRow, columns, row, error, tooLarge);
}

bool ReadWorksheetRows(const QString& path, int sheet, int firstRow, int columns,
                       const std::function<bool(int, const QStringList&)>& row, QString* error, bool* tooLarge) {
  QString local;
  QString* err = error ? error : &local;
  err->clear();
  bool localTooLarge = false;
  bool* over = tooLarge ? tooLarge : &localTooLarge;
  *over = false;
  if (columns < 1) columns = 1;
  if (firstRow < 1) firstRow = 1;
  QFile file(path);
  if (!QFileInfo(path).isFile()) {
    *err = QStringLiteral("%1 does not exist").arg(path);
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    *err = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return false;
  }
  const QByteArray head = file.read(8);
  file.close();
  if (head.startsWith(QByteArrayLiteral("PK\x03\x04"))) return readXlsx(path, sheet, firstRow, columns, row, err, over);
  if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
#ifdef Q_OS_UNIX
    return readXlsIsolated(path, sheet, firstRow, columns, row, err);
#else
    return readXls(path, sheet, firstRow, columns, row, err);
#endif
  }
  if (IsTextSheetName(path)) {
    if (sheet == 0) return ReadTextSheetRows(path, firstRow, columns, row, err);
    *err = QStringLiteral("%1 has one sheet only").arg(QFileInfo(path).fileName());
    return false;
  }
  *err = QStringLiteral("%1 is not a workbook (.xls or .xlsx)").arg(QFileInfo(path).fileName());
  return false;
}

SheetImportResult ReadSheetColumn(const QString& path, int columns,
                                  const std::function<SheetRowStep(const QStringList& cells)>& each,
                                  const std::function<bool()>& finish) {
  SheetImportResult result;
  auto fail = [&result](const QString& detail) {
    result.ok = false;
    result.message = SheetMessages::kFailed;
    result.caption = SheetMessages::kFailedCaption;
    result.detail = detail;
    return result;
  };
  const QString file = TrimBlanks(path);
  if (file.isEmpty()) {
    result.message = SheetMessages::kNoPath;
    result.caption = SheetMessages::kNoPathCaption;
    result.detail = QStringLiteral("no file chosen");
    return result;
  }
  bool read = false;
  bool tooLarge = false;
  QString error;
  // The reading runs on a thread of its own, batches of rows ahead of `each`, which
  // stays on the caller's thread (where its transaction and lock are).
  const SheetRowStep last = ReadAhead(
      [&](const std::function<bool(const QStringList&)>& give) {
        return ReadSheetRows(
            file, 2, columns, [&give](int, const QStringList& cells) { return give(cells); }, &error, &tooLarge);
      },
      [&](const QStringList& cells) {
        ++result.rows;
        return each ? each(cells) : SheetRowStep::Next;
      },
      &read);
  const bool rowFailed = last == SheetRowStep::Fail;
  if (!read && tooLarge) {
    fail(error);
    result.message = SheetMessages::tooLargeOrDamaged(QFileInfo(file).fileName());
    return result;
  }
  if (!read) return fail(error);
  if (rowFailed) return fail(QStringLiteral("storing row %1 failed").arg(result.rows + 1));
  if (finish && !finish()) return fail(QStringLiteral("the finishing step failed"));
  result.ok = true;
  result.message = SheetMessages::kImportDone;
  result.caption = SheetMessages::kImportDoneCaption;
  return result;
}
