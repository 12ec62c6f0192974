/*
 * Holds money as a signed 128-bit count of 10^-12 yuan and converts it to and from decimal text,
 * display text and whole millionths. Parsing builds the count digit by digit, and the text forms
 * take it apart again through digitsOf. The arithmetic operators saturate instead of wrapping.
 */
#include "account/Amount.h"

#include <limits>

namespace {

constexpr __int128 kMaxUnits = std::numeric_limits<__int128>::max();
// 24 whole digits plus 12 decimals stay below 10^36 units, far inside __int128, so parse needs no
// overflow checks.
constexpr int kMaxIntegerDigits = 24;  // keeps every parsed amount far from the limit

__int128 pow10(int n) {
  __int128 v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

QString digitsOf(__int128 v) {  // v >= 0
  if (v == 0) return QStringLiteral("0");
  QString s;
  while (v > 0) {
    s.prepend(QChar(u'0' + int(v % 10)));
    v /= 10;
  }
  return s;
}

}  // namespace

std::optional<Amount> Amount::parse(const QString& text) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  // The sign is applied only after the magnitude is built, so the rounding below is half away from
  // zero.
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  __int128 whole = 0, frac = 0;
  int wholeDigits = 0, fracDigits = 0;
  bool roundUp = false;
  // The unicode() < 128 test limits this to ASCII 0-9, since isDigit alone also accepts other
  // digits.
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    if (++wholeDigits > kMaxIntegerDigits) return std::nullopt;
    whole = whole * 10 + (t[i].unicode() - u'0');
  }
  if (i < t.size() && t[i] == u'.') {
    ++i;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
      const int d = t[i].unicode() - u'0';
      // Only twelve decimals are kept and the thirteenth decides rounding, so "0.0000000000005"
      // becomes one unit.
      if (fracDigits < kScaleDigits) {
        frac = frac * 10 + d;
      } else if (fracDigits == kScaleDigits) {
        roundUp = d >= 5;
      }
      ++fracDigits;
    }
  }
  // Rejects trailing text and input without any digit, such as "-" or ".".
  if (i != t.size() || wholeDigits + fracDigits == 0) return std::nullopt;
  const int kept = qMin(fracDigits, kScaleDigits);
  Amount a;
  // Short fractions are scaled up to twelve places: "1.5" gives 10^12 + 5×10^11.
  a.units_ = whole * pow10(kScaleDigits) + frac * pow10(kScaleDigits - kept) + (roundUp ? 1 : 0);
  if (negative) a.units_ = -a.units_;
  return a;
}

QString Amount::toString() const {
  const bool negative = units_ < 0;
  QString s = digitsOf(negative ? -units_ : units_);
  if (s.size() <= kScaleDigits) s = QString(kScaleDigits + 1 - s.size(), u'0') + s;
  int point = s.size() - kScaleDigits;  // digits before the decimal point

  // At most 15 significant digits, rounded half away from zero.
  int first = 0;
  while (first < s.size() && s[first] == u'0') ++first;
  // Past 15 significant digits the tail is zeroed and a round-up carried leftwards. A carry past
  // all nines prepends a 1 and moves the point.
  if (s.size() - first > 15) {
    const int keep = first + 15;
    const bool up = s[keep] >= u'5';
    for (int k = keep; k < s.size(); ++k) s[k] = u'0';
    if (up) {
      int k = keep - 1;
      while (k >= 0 && s[k] == u'9') s[k--] = u'0';
      if (k >= 0) {
        s[k] = QChar(s[k].unicode() + 1);
      } else {
        s.prepend(u'1');
        ++point;
      }
    }
  }

  QString whole = s.left(point);
  QString frac = s.mid(point);
  int w = 0;
  while (w < whole.size() - 1 && whole[w] == u'0') ++w;
  whole = whole.mid(w);
  while (!frac.isEmpty() && frac.back() == u'0') frac.chop(1);
  QString out = frac.isEmpty() ? whole : whole + u'.' + frac;
  if (negative && out != QStringLiteral("0")) out.prepend(u'-');
  return out;
}

Amount Amount::operator*(qint64 factor) const {
  Amount r;
  if (__builtin_mul_overflow(units_, static_cast<__int128>(factor), &r.units_))
    r.units_ = ((units_ < 0) != (factor < 0)) ? -kMaxUnits : kMaxUnits;
  return r;
}

Amount Amount::operator-(const Amount& other) const {
  Amount r;
  // Saturates upwards when subtracting a negative and downwards otherwise; operator+ depends on
  // this.
  if (__builtin_sub_overflow(units_, other.units_, &r.units_)) r.units_ = other.units_ < 0 ? kMaxUnits : -kMaxUnits;
  return r;
}

QString Amount::toDisplay() const {
  const bool negative = units_ < 0;
  __int128 v = negative ? -units_ : units_;
  const __int128 cent = pow10(kScaleDigits - 2);
  // Rounds the magnitude to whole cents, half up: 3399.915 gives 339992 cents.
  __int128 cents = v / cent;
  if (v % cent >= cent / 2) ++cents;
  const QString whole = digitsOf(cents / 100);
  QString grouped;
  for (int i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit that is followed by a multiple of three digits, so "5000"
    // becomes "5,000".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u',';
    grouped += whole[i];
  }
  const int c = int(cents % 100);
  QString out = grouped + u'.' + QChar(u'0' + c / 10) + QChar(u'0' + c % 10);
  // No minus sign when the amount rounds to 0.00, as -0.004 does.
  if (negative && cents != 0) out.prepend(u'-');
  return out;
}

QString Amount::display(const QString& text) {
  const std::optional<Amount> a = parse(text);
  return a ? a->toDisplay() : text;
}

qint64 Amount::micros() const {
  constexpr __int128 kPerMicro = 1000000;  // 10^(kScaleDigits - 6)
  // Half a millionth is added before the division, so 500000 units round to 1.
  const __int128 magnitude = (units_ < 0 ? -units_ : units_) + kPerMicro / 2;
  const qint64 m = qint64(magnitude / kPerMicro);
  return units_ < 0 ? -m : m;
}

Amount Amount::fromMicros(qint64 micros) {
  Amount a;
  a.units_ = static_cast<__int128>(micros) * 1000000;
  return a;
}
