#pragma once
// A byte-level reader for the two bulky parts of a workbook package: the
// rows of a worksheet (<sheetData>) and the shared string table (<sst>).
//
// It reads the plain form those parts take in practice: UTF-8, elements
// without prefixes, the five predefined entities and character references.
// Whatever else it meets (comments, processing instructions, CDATA, DTDs,
// prefixed elements, new namespace declarations, entities in attribute
// values, a passed bound, or anything not well-formed) it does not guess at:
// it answers Unsupported, and the caller reads the part with the general XML
// reader instead, which gives the exact result or error for it. It never
// reads outside the buffer it was given.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct SheetXmlCell {
  QByteArrayView ref;    // r="", as written
  QByteArrayView type;   // t=""
  QByteArrayView style;  // s=""
  QString value;         // text of the last <v>
  QString inlineText;    // text of the last <is>
};

struct SheetXmlRow {
  QByteArrayView number;  // r="", as written
  QList<SheetXmlCell> cells;
};

// A text of the file format: "_xHHHH_" stands for the character HHHH (how
// control characters, and a literal "_x005F_", are written).
QString DecodeSheetEscapes(QString text);

class SheetXmlScanner {
 public:
  enum class Step { Item, End, Unsupported };

  // Where the scan of `doc` may begin: just past the start tag of the
  // element `name` (the first of that name), when everything before it reads
  // cleanly as XML, that element stands at `depth`, the document is UTF-8
  // and has no DTD. -1 otherwise. `prefixes` gets the namespace prefixes in
  // scope there.
  static qsizetype start(const QByteArray& doc, QByteArrayView name, int depth, QList<QByteArray>* prefixes);

  // Scans `doc` from `offset` (a result of start()), inside an element
  // standing at `depth`; elements below may nest to `maxDepth`, one text may
  // be `maxText` characters long, a string item `maxText` characters after
  // its escapes are decoded.
  SheetXmlScanner(const QByteArray& doc, qsizetype offset, int depth, QList<QByteArray> prefixes, int maxDepth,
                  qsizetype maxText);

  // A part read piece by piece: `doc` now holds the part's bytes from
  // `docStart` on (a stretch of the part, its earlier bytes dropped and new
  // ones added), and the scan goes on at `at`, a place in the part (a
  // position() from before). `final` tells that `doc` reaches the part's end.
  // Bytes already checked are not checked again.
  void resume(const QByteArray& doc, qint64 docStart, qint64 at, bool final);
  // Where the scan stands, as a place in the part.
  qint64 position() const { return docStart_ + (p_ - doc_); }

  // The next <row> of <sheetData>; End at </sheetData>.
  Step nextRow(SheetXmlRow* row);
  // The text of the next <si> of <sst>; End at </sst> when only white space
  // follows it.
  Step nextSharedString(QString* text);

 private:
  struct Attr {
    QByteArrayView name, value;
  };
  static constexpr int kMaxAttrs = 32;

  bool startTag(QByteArrayView* name, bool* empty);
  bool endTag(QByteArrayView name);
  bool text(QString* out);
  bool skipElement(QByteArrayView name, int depth);
  bool textElement(QByteArrayView name, bool empty, QString* out);
  bool stringItem(QByteArrayView name, int depth, QString* out);
  bool cell(int depth, SheetXmlCell* c);
  QByteArrayView attr(const char* name) const;
  bool isSpace(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  bool at(const char* s) const;

  const char* doc_;  // the buffer's first byte, which is byte docStart_ of the part
  qint64 docStart_ = 0;
  const char* p_;
  const char* end_;
  // The bytes of the part before it hold only characters XML allows; -1 once one that it
  // does not allow was met.
  qint64 checkedTo_ = 0;
  bool final_ = true;
  int depth_;
  QList<QByteArray> prefixes_;
  int maxDepth_;
  qsizetype maxText_;
  Attr attrs_[kMaxAttrs];
  int attrCount_ = 0;
  QByteArray scratch_;
};
