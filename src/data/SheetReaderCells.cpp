// Numbers and dates of a sheet as the sheet shows them (SheetReaderFormats.h).
#include <QDate>
#include <QDateTime>

#include <cmath>

#include "data/SheetReaderFormats.h"

namespace SheetFormats {

QString numberText(double v) {
  if (!std::isfinite(v)) return QString();
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', 15).toUpper();
}

// Non-finite, negative or too large serials are not read as dates and show as a plain number
// instead.
QString serialText(double serial, bool date1904, DateKind kind) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return numberText(serial);
  qint64 days = qint64(std::floor(serial));
  // The day fraction is rounded to whole seconds, so 45000.75 gives day 45000 and 64800 seconds,
  // which is 18:00:00.
  qint64 secs = std::llround((serial - double(days)) * 86400.0);
  // Rounding can reach a full day: a fraction of 0.999999 rounds to 86400 seconds, which rolls
  // over to the next day at 00:00:00.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  const QTime time = QTime(0, 0).addSecs(int(secs));
  if (kind == DateKind::Time) return time.toString(QStringLiteral("HH:mm:ss"));
  // Day 1 is 1900-01-01; the 1900 system counts a 29 February 1900 (day 60)
  // that never was, so from day 61 on the count is one ahead.
  QDate base = date1904 ? QDate(1904, 1, 1) : (days >= 61 ? QDate(1899, 12, 30) : QDate(1899, 12, 31));
  // In the 1900 system, day 61 is 1899-12-30 plus 61 days, which is 1900-03-01. In the 1904
  // system, day 0 is 1904-01-01.
  const QDate date = base.addDays(days);
  // A date with a time of day falls through to the full date-time text, so the time is not lost.
  if (kind == DateKind::Date && secs == 0) return date.toString(QStringLiteral("yyyy-MM-dd"));
  return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

DateKind formatKind(const QString& code) {
  // Only the first section counts. Quoted text, escaped or padding characters and bracketed tokens
  // other than elapsed h, m or s are dropped, so "[Red]yyyy-mm-dd" leaves "yyyy-mm-dd", which
  // gives Date.
  QString s;
  const QString first = code.section(QChar(u';'), 0, 0);
  for (qsizetype i = 0; i < first.size(); ++i) {
    const QChar c = first.at(i);
    if (c == u'"') {  // literal text
      const qsizetype end = first.indexOf(QChar(u'"'), i + 1);
      // An unclosed quote ends the scan.
      i = end < 0 ? first.size() : end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {  // escaped / padding character
      // The character after the escape or padding sign is skipped too.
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
  // Removed so that the "m" of am/pm is not taken as a month or minute.
  s.remove(QStringLiteral("am/pm"));
  s.remove(QStringLiteral("a/p"));
  if (s == QStringLiteral("general")) return DateKind::None;
  // An "m" can mean a month or a minute, so only y and d mark a date and h and s a time. For
  // example, "hh:mm" gives Time.
  const bool date = s.contains(u'y') || s.contains(u'd');
  const bool time = s.contains(u'h') || s.contains(u's');
  if (date && time) return DateKind::DateTime;
  if (date) return DateKind::Date;
  if (time) return DateKind::Time;
  if (s.contains(u'm')) return DateKind::Date;  // a month on its own
  return DateKind::None;
}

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
      // Ids not listed here show as a plain number.
      return DateKind::None;
  }
}

}  // namespace SheetFormats
