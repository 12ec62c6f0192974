/*
 * Joins base and path once at construction and keeps each added pair with its value already
 * encoded. query() and url() rebuild the text from those pairs on every call, in the order the
 * pairs were added.
 */
#include "service/ServiceQuery.h"

#include "service/GbkForm.h"

ServiceQuery::ServiceQuery(const QString& base, const QString& path) {
  // A base written with a trailing "/" must not double the path's leading one.
  if (base.endsWith(u'/') && path.startsWith(u'/')) {
    address_ = base.chopped(1) + path;
  } else {
    address_ = base + path;
  }
}

ServiceQuery& ServiceQuery::add(const QString& key, const QString& value) {
  pairs_.append({key, GbkFormEncode(value)});
  return *this;
}

QString ServiceQuery::query() const {
  QString q;
  for (const auto& [key, value] : pairs_) {
    if (!q.isEmpty()) q += u'&';
    // The stored value is percent-encoded, so it is plain ASCII, and Latin-1 turns its bytes back
    // into the same text.
    q += key + u'=' + QString::fromLatin1(value);
  }
  return q;
}

QString ServiceQuery::url() const {
  if (pairs_.isEmpty()) return address_;
  return address_ + u'?' + query();
}
