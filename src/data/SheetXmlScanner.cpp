/*
 * Reads rows of a worksheet's sheetData and items of a shared-string table with a byte-level
 * scanner that accepts only a narrow, plain subset of XML and returns Step::Unsupported for
 * anything outside it. start uses QXmlStreamReader on the bytes up to the first start tag of the
 * wanted element to confirm its depth and encoding and to collect the namespace prefixes in scope,
 * then returns where scanning begins. The constructor and resume point the scanner at a buffer and
 * check its characters ahead of reading, remembering the absolute position reached in checkedTo_.
 * nextRow and nextSharedString each read one item through cell, stringItem, textElement and
 * skipElement, which are built on startTag, endTag and text.
 */
#include "data/SheetXmlScanner.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// Only ASCII letters and '_' start a name, so a non-ASCII name makes the scanner fail rather than
// misread it.
bool nameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A colon is not a name character, so a prefixed element such as "x:row" is read as "x" and then
// fails at the colon in startTag.
bool nameChar(char c) {
  return nameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Checks that [p, end) holds only characters XML allows, in well-formed
// UTF-8. Returns where the checked bytes end: `end`, or the start of a
// sequence cut off by the end of the buffer (checked when the rest comes);
// nullptr at the first character that is not allowed.
const unsigned char* checkChars(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    // Eight plain characters at a time: no byte with its high bit set and
    // none below 0x20 (a tab or a line end among them takes the slow path).
    if (end - p >= 8) {
      quint64 w;
      std::memcpy(&w, p, 8);
      constexpr quint64 kHigh = 0x8080808080808080ULL;
      constexpr quint64 kSpaces = 0x2020202020202020ULL;
      // A zero result means all eight bytes are in 0x20..0x7F: w flags any byte with its high bit
      // set, and subtracting 0x20 from a smaller byte wraps it, e.g. 0x0A becomes 0xEA, while ~w
      // keeps its high bit. A byte like 0x41 gives 0x21 and stays clear.
      if (((w | ((w - kSpaces) & ~w)) & kHigh) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      // Control characters other than tab, LF and CR are not XML characters; everything from 0x20
      // to 0x7F passes.
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return nullptr;
      ++p;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    // 0xC0 and 0xC1 can only begin overlong two-byte forms and 0xF5 or above would pass 0x10FFFF,
    // so they fall to the rejecting branch along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return nullptr;
    }
    // E.g. a buffer ending in E2 82 of a three-byte sequence returns a pointer to E2, so resume
    // checks it again once the rest arrives.
    if (end - p < len) {
      // Cut off: the bytes that are there must still be continuation bytes.
      for (int i = 1; i < end - p; ++i)
        if ((p[i] & 0xC0) != 0x80) return nullptr;
      return p;
    }
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return nullptr;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, e.g. E0 80 80 decodes to 0, below 0x800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return nullptr;
    // Surrogates and U+FFFE, U+FFFF are not XML characters even when well encoded.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return nullptr;
    p += len;
  }
  return p;
}

// The XML 1.0 character ranges, used to vet numeric character references.
bool xmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Encodes one code point as UTF-8; its only caller passes values that already passed xmlChar.
void appendUtf8(QByteArray& out, char32_t c) {
  if (c < 0x80) {
    out.append(char(c));
  } else if (c < 0x800) {
    out.append(char(0xC0 | (c >> 6)));
    out.append(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.append(char(0xE0 | (c >> 12)));
    out.append(char(0x80 | ((c >> 6) & 0x3F)));
    out.append(char(0x80 | (c & 0x3F)));
  } else {
    out.append(char(0xF0 | (c >> 18)));
    out.append(char(0x80 | ((c >> 12) & 0x3F)));
    out.append(char(0x80 | ((c >> 6) & 0x3F)));
    out.append(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// Replaces each "_xHHHH_" with the UTF-16 unit of that hex value, e.g. "a_x000D_b" becomes "a",
// CR, "b"; text with no "_x" is returned as is.
QString DecodeSheetEscapes(QString text) {
  if (!text.contains(QStringLiteral("_x"), Qt::CaseInsensitive)) return text;
  // Static so the pattern is compiled once; four hex digits always fit in the ushort below.
  static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
  QString out;
  qsizetype from = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

// Returns the offset just past the '>' of the first start tag of `name`, or -1 when it is absent,
// self-closing, not at `depth`, preceded by a DTD or a non-UTF-8 declaration, or the prolog is not
// well formed; fills `prefixes` with "xml" and the non-empty prefixes declared on that tag and its
// ancestors.
qsizetype SheetXmlScanner::start(const QByteArray& doc, QByteArrayView name, int depth, QList<QByteArray>* prefixes) {
  // The first start tag of that name, as bytes; the XML reader confirms it.
  const QByteArray open = "<" + name.toByteArray();
  qsizetype at = -1;
  // The byte after the name must end it, so searching "row" skips "<rowBreaks".
  for (qsizetype from = 0; (at = doc.indexOf(open, from)) >= 0; from = at + 1) {
    const qsizetype after = at + open.size();
    if (after < doc.size() &&
        (doc[after] == '>' || doc[after] == ' ' || doc[after] == '\t' || doc[after] == '\n' || doc[after] == '\r'))
      break;
  }
  if (at < 0) return -1;
  const qsizetype gt = doc.indexOf('>', at);
  // A self-closing tag has no content to scan, so it is refused.
  if (gt < 0 || doc[gt - 1] == '/') return -1;

  QXmlStreamReader xml;
  // Only the bytes through the tag are fed, so a well-formed prefix stops with
  // PrematureEndOfDocumentError.
  xml.addData(doc.left(gt + 1));
  QList<QList<QByteArray>> scopes;  // prefixes declared by each open element
  bool found = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::Invalid) break;
    if (found) return -1;  // anything after the tag
    if (token == QXmlStreamReader::DTD) return -1;
    if (token == QXmlStreamReader::StartDocument) {
      const QString enc = xml.documentEncoding().toString();
      if (!enc.isEmpty() && enc.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) return -1;
    } else if (token == QXmlStreamReader::StartElement) {
      QList<QByteArray> declared;
      for (const auto& d : xml.namespaceDeclarations()) declared.append(d.prefix().toUtf8());
      scopes.append(declared);
      if (xml.qualifiedName() == QLatin1String(name.data(), name.size())) {
        if (scopes.size() != depth) return -1;
        found = true;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // Popping on each end tag leaves only the declarations of the elements still open at the
      // found tag.
      if (!scopes.isEmpty()) scopes.removeLast();
    }
  }
  // Any other error, or none, means the bytes before the tag were not a clean prefix.
  if (!found || xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) return -1;
  prefixes->clear();
  prefixes->append("xml");
  for (const auto& scope : scopes)
    for (const auto& p : scope)
      if (!p.isEmpty()) prefixes->append(p);
  return gt + 1;
}

SheetXmlScanner::SheetXmlScanner(const QByteArray& doc, qsizetype offset, int depth, QList<QByteArray> prefixes,
                                 int maxDepth, qsizetype maxText)
    : doc_(doc.constData()),
      p_(doc.constData() + offset),
      end_(doc.constData() + doc.size()),
      depth_(depth),
      prefixes_(std::move(prefixes)),
      maxDepth_(maxDepth),
      maxText_(maxText) {
  // Bytes before offset were already vetted by QXmlStreamReader in start, so checking begins
  // there.
  checkedTo_ = offset;
  resume(doc, 0, offset, true);
}

// `doc` holds the bytes from absolute position docStart and `at` is the absolute scan position;
// only bytes from checkedTo_ on are checked, and once a bad character is met checkedTo_ stays -1
// and the next* methods return Unsupported.
void SheetXmlScanner::resume(const QByteArray& doc, qint64 docStart, qint64 at, bool final) {
  doc_ = doc.constData();
  docStart_ = docStart;
  p_ = doc_ + (at - docStart);
  end_ = doc_ + doc.size();
  final_ = final;
  if (checkedTo_ < 0) return;  // a character XML does not allow was met
  const auto* from = reinterpret_cast<const unsigned char*>(doc_ + std::max<qint64>(0, checkedTo_ - docStart));
  const unsigned char* to = checkChars(from, reinterpret_cast<const unsigned char*>(end_));
  checkedTo_ = to ? docStart + (reinterpret_cast<const char*>(to) - doc_) : -1;
}

// Compares without moving p_; false when fewer than strlen(s) bytes remain.
bool SheetXmlScanner::at(const char* s) const {
  const size_t n = std::strlen(s);
  return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
}

// Looks among the attributes of the last start tag read; absent gives a null view, and every view
// points into the current buffer.
QByteArrayView SheetXmlScanner::attr(const char* name) const {
  for (int i = 0; i < attrCount_; ++i)
    if (attrs_[i].name == QByteArrayView(name)) return attrs_[i].value;
  return {};
}

// On "<": reads a start tag and its attributes; false on anything but a
// plain, unprefixed start tag.
bool SheetXmlScanner::startTag(QByteArrayView* name, bool* empty) {
  // The name must follow '<' directly, so comments, processing instructions, CDATA and "< row" all
  // fail here.
  ++p_;
  const char* n = p_;
  if (p_ >= end_ || !nameStart(*p_)) return false;
  while (p_ < end_ && nameChar(*p_)) ++p_;
  *name = QByteArrayView(n, p_ - n);
  attrCount_ = 0;
  for (;;) {
    const char* before = p_;
    skipSpace();
    if (p_ >= end_) return false;
    if (*p_ == '>' || *p_ == '/') {
      *empty = *p_ == '/';
      if (*empty && (++p_ >= end_ || *p_ != '>')) return false;
      ++p_;
      return true;
    }
    // An attribute must follow white space, so `a="1"b="2"` fails, as does an attribute beyond
    // kMaxAttrs.
    if (p_ == before || !nameStart(*p_) || attrCount_ == kMaxAttrs) return false;
    const char* a = p_;
    const char* colon = nullptr;
    while (p_ < end_ && (nameChar(*p_) || (*p_ == ':' && !colon))) {
      if (*p_ == ':') colon = p_;
      ++p_;
    }
    const QByteArrayView attrName(a, p_ - a);
    // A prefixed attribute needs a prefix in scope at the start tag; namespace declarations inside
    // the scanned region are refused because prefixes_ is not updated.
    if (colon) {
      if (colon + 1 == p_ || !nameStart(colon[1])) return false;
      const QByteArray prefix(a, colon - a);
      if (prefix == "xmlns" || !prefixes_.contains(prefix)) return false;
    } else if (attrName == "xmlns") {
      return false;
    }
    skipSpace();
    if (p_ >= end_ || *p_ != '=') return false;
    ++p_;
    skipSpace();
    if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
    const char quote = *p_++;
    const char* v = p_;
    while (p_ < end_ && *p_ != quote) {
      const char c = *p_;
      // '&' would need entity decoding and tab or line ends would need value normalization, so
      // refusing them keeps the raw bytes equal to the value.
      if (c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r') return false;
      ++p_;
    }
    if (p_ >= end_) return false;
    // Duplicate attribute names are not well formed.
    for (int i = 0; i < attrCount_; ++i)
      if (attrs_[i].name == attrName) return false;
    attrs_[attrCount_++] = {attrName, QByteArrayView(v, p_ - v)};
    ++p_;
  }
}

// On "</": reads the end tag of `name`.
bool SheetXmlScanner::endTag(QByteArrayView name) {
  p_ += 2;
  // After the name only space and '>' may follow, so "</rowX>" fails for "row".
  if (end_ - p_ < name.size() || std::memcmp(p_, name.data(), size_t(name.size())) != 0) return false;
  p_ += name.size();
  skipSpace();
  if (p_ >= end_ || *p_ != '>') return false;
  ++p_;
  return true;
}

// Text up to the next "<", its entities resolved and line ends made "\n";
// into `out` when given.
bool SheetXmlScanner::text(QString* out) {
  // Fails when the buffer ends before the next '<'.
  const char* from = p_;
  bool plain = true;
  while (p_ < end_ && *p_ != '<') {
    const char c = *p_;
    if (c == '&' || c == '\r') plain = false;
    // "]]>" may not appear in character data.
    if (c == '>' && p_ - from >= 2 && p_[-1] == ']' && p_[-2] == ']') return false;
    ++p_;
  }
  if (p_ >= end_) return false;
  // Without '&' or CR the bytes are the text and are decoded directly.
  if (plain) {
    if (out) *out = QString::fromUtf8(from, p_ - from);
    return true;
  }
  scratch_.clear();
  for (const char* q = from; q < p_;) {
    // CR LF and a lone CR both become LF, e.g. "a\r\nb" gives "a\nb".
    if (*q == '\r') {
      scratch_.append('\n');
      if (++q < p_ && *q == '\n') ++q;
      continue;
    }
    if (*q != '&') {
      scratch_.append(*q++);
      continue;
    }
    // The ';' must lie within 12 bytes, room for the longest reference accepted, "&#x10FFFF;";
    // longer ones such as decimal references with many leading zeros fail.
    const char* semi = static_cast<const char*>(std::memchr(q, ';', size_t(std::min<qsizetype>(p_ - q, 12))));
    if (!semi) return false;
    const QByteArrayView ref(q + 1, semi - q - 1);
    if (ref == "amp")
      scratch_.append('&');
    else if (ref == "lt")
      scratch_.append('<');
    else if (ref == "gt")
      scratch_.append('>');
    else if (ref == "quot")
      scratch_.append('"');
    else if (ref == "apos")
      scratch_.append('\'');
    else if (ref.size() >= 2 && ref[0] == '#') {
      // Only a lowercase 'x' marks hex: "&#x41;" and "&#65;" both give 'A', "&#X41;" fails.
      const bool hex = ref[1] == 'x';
      char32_t cp = 0;
      qsizetype i = hex ? 2 : 1;
      if (i >= ref.size()) return false;
      for (; i < ref.size(); ++i) {
        const char d = ref[i];
        int v;
        if (d >= '0' && d <= '9')
          v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
          v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
          v = d - 'A' + 10;
        else
          return false;
        cp = cp * (hex ? 16 : 10) + char32_t(v);
        // Checked after each digit, so cp cannot overflow.
        if (cp > 0x10FFFF) return false;
      }
      // E.g. "&#0;" or "&#xD800;" is refused.
      if (!xmlChar(cp)) return false;
      appendUtf8(scratch_, cp);
    } else {
      // Other named entities would need a DTD, which start already refused.
      return false;
    }
    q = semi + 1;
  }
  if (out) *out = QString::fromUtf8(scratch_);
  return true;
}

// Past the start tag of `name` (at `depth`): skips to its end, nested
// elements and all.
bool SheetXmlScanner::skipElement(QByteArrayView name, int depth) {
  // Each end tag must close the innermost open name; text is validated but not built.
  QList<QByteArrayView> open{name};
  while (!open.isEmpty()) {
    if (!text(nullptr)) return false;
    if (at("</")) {
      if (!endTag(open.last())) return false;
      open.removeLast();
      continue;
    }
    QByteArrayView child;
    bool empty = false;
    if (!startTag(&child, &empty) || depth + open.size() + 1 > maxDepth_) return false;
    if (!empty) open.append(child);
  }
  return true;
}

// Past the start tag of an element holding text only: its text.
bool SheetXmlScanner::textElement(QByteArrayView name, bool empty, QString* out) {
  // An empty element gives an empty string; a child element inside makes at("</") fail.
  out->clear();
  if (empty) return true;
  const char* from = p_;
  if (!text(out) || !at("</") || !endTag(name)) return false;
  // A text past the bound: the general reader reports it.
  return p_ - from <= maxText_ || out->size() <= maxText_;
}

// Past the start tag of <si> or <is>: the text of its <t> runs, outside the
// phonetic guides and any other element.
bool SheetXmlScanner::stringItem(QByteArrayView name, int depth, QString* out) {
  // <r> runs are entered so their <t> text is collected; other children are skipped whole, e.g.
  // <si><r><t>a</t></r><r><t>b</t></r></si> gives "ab".
  out->clear();
  QList<QByteArrayView> open{name};  // the item and the runs inside it
  QString t;
  while (!open.isEmpty()) {
    if (!text(nullptr)) return false;
    if (at("</")) {
      if (!endTag(open.last())) return false;
      open.removeLast();
      continue;
    }
    QByteArrayView child;
    bool empty = false;
    const int childDepth = depth + int(open.size());
    if (!startTag(&child, &empty) || childDepth > maxDepth_) return false;
    if (child == "t") {
      if (!textElement(child, empty, &t)) return false;
      *out += DecodeSheetEscapes(t);
      if (out->size() > maxText_) return false;
    } else if (child == "r") {
      if (!empty) open.append(child);
    } else if (!empty && !skipElement(child, childDepth)) {
      return false;
    }
  }
  return true;
}

// Past the start tag of <c>: its <v> and <is>.
bool SheetXmlScanner::cell(int depth, SheetXmlCell* c) {
  for (;;) {
    if (!text(nullptr)) return false;
    if (at("</")) return endTag("c");
    QByteArrayView child;
    bool empty = false;
    if (!startTag(&child, &empty) || depth + 1 > maxDepth_) return false;
    if (child == "v") {
      if (!textElement(child, empty, &c->value)) return false;
    } else if (child == "is") {
      if (empty)
        c->inlineText.clear();
      else if (!stringItem(child, depth + 1, &c->inlineText))
        return false;
    } else if (!empty && !skipElement(child, depth + 1)) {
      return false;
    }
  }
}

// Reads one <row>, or End at </sheetData>; row->cells is reused, so existing cells are
// overwritten, new ones appended and the rest cut off, and an empty <row/> yields no cells.
SheetXmlScanner::Step SheetXmlScanner::nextRow(SheetXmlRow* row) {
  if (checkedTo_ < 0) return Step::Unsupported;
  const int rowDepth = depth_ + 1, cellDepth = depth_ + 2;
  if (rowDepth > maxDepth_ || !text(nullptr)) return Step::Unsupported;
  if (at("</")) return endTag("sheetData") ? Step::End : Step::Unsupported;
  QByteArrayView name;
  bool empty = false;
  if (!startTag(&name, &empty) || name != "row") return Step::Unsupported;
  row->number = attr("r");
  qsizetype used = 0;
  while (!empty) {
    if (!text(nullptr)) return Step::Unsupported;
    if (at("</")) {
      if (!endTag("row")) return Step::Unsupported;
      break;
    }
    QByteArrayView child;
    bool childEmpty = false;
    if (!startTag(&child, &childEmpty) || cellDepth > maxDepth_) return Step::Unsupported;
    if (child != "c") {
      if (!childEmpty && !skipElement(child, cellDepth)) return Step::Unsupported;
      continue;
    }
    if (used == row->cells.size()) row->cells.emplace_back();
    SheetXmlCell& c = row->cells[used++];
    c.ref = attr("r");
    c.type = attr("t");
    c.style = attr("s");
    // A reused cell may still hold a previous row's value.
    c.value.clear();
    c.inlineText.clear();
    if (!childEmpty && !cell(cellDepth, &c)) return Step::Unsupported;
  }
  row->cells.resize(used);
  return Step::Item;
}

// Reads one <si>, or End at </sst>; an empty <si/> yields an empty string.
SheetXmlScanner::Step SheetXmlScanner::nextSharedString(QString* out) {
  if (checkedTo_ < 0 || depth_ + 1 > maxDepth_ || !text(nullptr)) return Step::Unsupported;
  if (at("</")) {
    if (!endTag("sst")) return Step::Unsupported;
    skipSpace();
    // Only white space may follow, up to the part's end.
    return p_ == end_ && final_ ? Step::End : Step::Unsupported;
  }
  QByteArrayView name;
  bool empty = false;
  if (!startTag(&name, &empty) || name != "si") return Step::Unsupported;
  if (empty) {
    out->clear();
    return Step::Item;
  }
  return stringItem(name, depth_ + 1, out) ? Step::Item : Step::Unsupported;
}
