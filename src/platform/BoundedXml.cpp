/*
 * Wraps QXmlStreamReader so that every token passes through readNext. readNext counts depth on
 * start and end tags and raises a reader error once nesting passes maxDepth. readNextStartElement,
 * skipCurrentElement and readElementText all loop over readNext, so they share that count, and
 * readElementText also caps the text it collects. After any error every loop stops and readNext
 * returns Invalid.
 */
#include "platform/BoundedXml.h"

BoundedXml::BoundedXml(QIODevice* device, int maxDepth, qsizetype maxText)
    : r_(device), maxDepth_(maxDepth), maxText_(maxText) {}

BoundedXml::BoundedXml(const QByteArray& data, int maxDepth, qsizetype maxText)
    : r_(data), maxDepth_(maxDepth), maxText_(maxText) {}

QXmlStreamReader::TokenType BoundedXml::readNext() {
  // Once in error, nothing more is read, so the depth count stays where the error left it.
  if (r_.hasError()) return QXmlStreamReader::Invalid;
  const auto token = r_.readNext();
  if (token == QXmlStreamReader::StartElement) {
    // With maxDepth 2, the third nested start tag takes depth to 3 and ends the reading.
    if (++depth_ > maxDepth_) {
      limit_ = Limit::Depth;
      r_.raiseError(QStringLiteral("elements nested more than %1 deep").arg(maxDepth_));
      return QXmlStreamReader::Invalid;
    }
  } else if (token == QXmlStreamReader::EndElement) {
    --depth_;
  }
  return token;
}

bool BoundedXml::readNextStartElement() {
  // Returns false on an end tag, which leaves the reader on the closing tag of the enclosing
  // element.
  while (!r_.atEnd() && !r_.hasError()) {
    const auto token = readNext();
    if (token == QXmlStreamReader::StartElement) return true;
    if (token == QXmlStreamReader::EndElement) return false;
  }
  return false;
}

void BoundedXml::skipCurrentElement() {
  // On a start tag depth counts that element, and its own end tag brings depth below that level:
  // on <a> at depth 1, </a> gives 0.
  const int level = depth_;
  while (!r_.atEnd() && !r_.hasError()) {
    if (readNext() == QXmlStreamReader::EndElement && depth_ < level) return;
  }
}

QString BoundedXml::readElementText(bool includeChildren) {
  QString out;
  const int level = depth_;
  while (!r_.atEnd() && !r_.hasError()) {
    const auto token = readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (depth_ < level) break;
    } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
      // The limit is checked before appending. With maxText 10, 8 characters held plus 4 more
      // raises the error, and the 8 are returned.
      if (out.size() + r_.text().size() > maxText_) {
        limit_ = Limit::Text;
        r_.raiseError(QStringLiteral("element text longer than %1 characters").arg(maxText_));
        break;
      }
      out += r_.text();
    } else if (token == QXmlStreamReader::StartElement && !includeChildren) {
      // This error leaves limitHit at None, because it is not a size limit.
      r_.raiseError(QStringLiteral("Expected character data."));
      break;
    }
  }
  return out;
}
