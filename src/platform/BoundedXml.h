#pragma once
// A streaming XML reader that no document can push into deep recursion or
// unbounded memory: elements may nest at most `maxDepth` levels, and the text
// of one element is collected up to `maxText` characters. Either limit turns
// into a reader error ("too deep" / "too large"), so a hostile document is
// just a document that does not read. Every read of the document must go
// through this class (not the underlying QXmlStreamReader), or the depth
// count goes wrong.
#include <QIODevice>
#include <QXmlStreamReader>

class BoundedXml {
 public:
  enum class Limit { None, Depth, Text };

  BoundedXml(QIODevice* device, int maxDepth, qsizetype maxText);
  BoundedXml(const QByteArray& data, int maxDepth, qsizetype maxText);

  // As QXmlStreamReader's, with the limits checked.
  QXmlStreamReader::TokenType readNext();
  bool readNextStartElement();
  // Skips the rest of the current element (the reader on its start tag).
  void skipCurrentElement();
  // The text of the current element (the reader on its start tag). With
  // `includeChildren` the text of nested elements joins in; without, a nested
  // element is an error.
  QString readElementText(bool includeChildren = false);

  bool atEnd() const { return r_.atEnd(); }
  bool hasError() const { return r_.hasError(); }
  QString errorString() const { return r_.errorString(); }
  qint64 lineNumber() const { return r_.lineNumber(); }
  QStringView name() const { return r_.name(); }
  QStringView namespaceUri() const { return r_.namespaceUri(); }
  QXmlStreamAttributes attributes() const { return r_.attributes(); }
  void raiseError(const QString& message) { r_.raiseError(message); }
  // Ends the reading because a caller's own bound on the content was passed.
  void raiseLimit(const QString& message) {
    limit_ = Limit::Text;
    r_.raiseError(message);
  }

  int depth() const { return depth_; }
  // Which limit ended the reading, if one did.
  Limit limitHit() const { return limit_; }

 private:
  QXmlStreamReader r_;
  int maxDepth_;
  qsizetype maxText_;
  int depth_ = 0;
  Limit limit_ = Limit::None;
};
