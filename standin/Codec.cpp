/*
 * Byte-level text helpers without state between calls. Query and form strings are split on '&',
 * percent-decoded, GBK-decoded, and stored under lower-cased keys. GBK and UTF-8 conversion goes
 * through a single iconv helper, strict or lossy, which opens and closes its own descriptor each
 * call. Money is an integer count of ten-thousandths of a yuan, turned into text by formatFixed.
 * HTML and XML escaping work one byte at a time.
 */
#include "Codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace standin {
namespace {

// -1 makes percentDecode keep the '%' literally.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts with iconv. Strict: false on the first invalid sequence. Lossy: an invalid input
// byte is skipped and `replacement` written in its place.
bool convert(const char* from, const char* to, const std::string& in, std::string* out, bool lossy,
             const std::string& replacement) {
  iconv_t cd = iconv_open(to, from);
  // A pair iconv cannot open fails before `out` is touched.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  // Copied because iconv advances a non-const input pointer.
  std::string input = in;
  char* inPtr = input.data();
  size_t inLeft = input.size();
  // Each pass restarts at the buffer's start and appends what it wrote, so E2BIG just means
  // another pass.
  std::string buffer(4 * input.size() + 16, '\0');
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out->append(buffer.data(), buffer.size() - outLeft);
    if (r != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (an incomplete sequence at the end)
    if (!lossy) {
      ok = false;
      break;
    }
    out->append(replacement);
    // Lossy mode skips exactly one input byte and resumes conversion after it.
    ++inPtr;
    --inLeft;
  }
  iconv_close(cd);
  return ok;
}

Params parsePairs(const std::string& raw, bool plusIsBlank) {
  Params result;
  for (const std::string& pair : split(raw, '&')) {
    // Skips the empty pieces of "a&&b" or of a trailing '&'.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // With no '=', substr(0, npos) takes the whole pair, so "flag" gives key "flag" with value "".
    const std::string key = gbkToUtf8(percentDecode(pair.substr(0, eq), plusIsBlank));
    const std::string value = eq == std::string::npos ? "" : gbkToUtf8(percentDecode(pair.substr(eq + 1), plusIsBlank));
    // emplace leaves an existing key alone, so the first value of a repeated key wins.
    result.emplace(lower(key), value);
  }
  return result;
}

}  // namespace

std::string percentDecode(const std::string& raw, bool plusIsBlank) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // Two more characters must exist, so a "%4" at the end stays literal.
    if (c == '%' && i + 2 < raw.size()) {
      const int hi = hexValue(raw[i + 1]);
      const int lo = hexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // A decoded "%2B" yields '+' and is never turned into a blank; only a literal '+' is.
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsBlank && c == '+' ? ' ' : c);
  }
  return out;
}

bool isValidUtf8(const std::string& bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = bytes[i];
    int extra;
    unsigned int cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The whole sequence must fit; one cut off at the end is invalid.
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = bytes[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0 with one extra byte), values above U+10FFFF, and
    // surrogate halves.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string gbkToUtf8(const std::string& bytes) {
  // Pure ASCII is the same in both encodings and skips iconv.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; })) return bytes;
  // GBK only, as the service reads it: UTF-8 from a client is not mistaken for what it meant.
  std::string out;
  if (convert("GBK", "UTF-8", bytes, &out, false, {})) return out;
  // Strict failed, so the conversion is redone from scratch in lossy mode; convert clears `out`
  // first.
  convert("GBK", "UTF-8", bytes, &out, true, "\xEF\xBF\xBD");
  return out;
}

bool isValidGbk(const std::string& bytes) {
  std::string out;
  return convert("GBK", "UTF-8", bytes, &out, false, {});
}

std::string utf8ToGbk(const std::string& text) {
  std::string out;
  if (convert("UTF-8", "GBK", text, &out, false, {})) return out;
  // Character by character: one GBK lacks becomes "?".
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = text[i];
    // A stray continuation byte or an invalid lead counts as one byte and so becomes '?'.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off at the end is clamped, fails to convert, and becomes '?'.
    len = std::min(len, text.size() - i);
    std::string piece;
    if (convert("UTF-8", "GBK", text.substr(i, len), &piece, false, {}))
      out += piece;
    else
      out += '?';
    i += len;
  }
  return out;
}

Params parseQuery(const std::string& raw) {
  return parsePairs(raw, false);
}
Params parseForm(const std::string& raw) {
  return parsePairs(raw, true);
}

std::string param(const Params& params, const std::string& key) {
  // Lower-cased to match the keys parsePairs stored.
  const auto it = params.find(lower(key));
  return it == params.end() ? std::string() : it->second;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (unsigned char)s[b] <= ' ') ++b;
  while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
  return s.substr(b, e - b);
}

std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::vector<std::string> split(const std::string& s, char delimiter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t pos = s.find(delimiter, start);
    // An empty string yields one empty part, and "a&&b" yields "a", "", "b".
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

std::size_t utf16Length(const std::string& utf8) {
  std::size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = utf8[i];
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += (c & 0xF8) == 0xF0 ? 2 : 1;   // outside the BMP: a surrogate pair
  }
  return n;
}

Money moneyFromDouble(double yuan) {
  // llround rounds halves away from zero: 0.00005 yuan gives 1 unit.
  return Money(std::llround(yuan * double(kMoneyUnit)));
}
double moneyToDouble(Money m) {
  return double(m) / double(kMoneyUnit);
}

namespace {
std::string formatFixed(Money m, int minDecimals) {
  const bool negative = m < 0;
  const Money a = negative ? -m : m;
  // 997600 gives whole "99" and fraction "7600", trimmed to "76", so the result is "99.76".
  std::string whole = std::to_string(a / kMoneyUnit);
  std::string frac = std::to_string(a % kMoneyUnit);
  // The remainder is below 10000, so this pads to four digits: 500 becomes "0500".
  frac.insert(0, 4 - frac.size(), '0');
  while (int(frac.size()) > minDecimals && frac.back() == '0') frac.pop_back();
  std::string r = (negative ? "-" : "") + whole;
  if (!frac.empty()) r += "." + frac;
  return r;
}
}  // namespace

std::string formatBalance(Money m) {
  return formatFixed(m, 2);
}
std::string formatAmount(Money m) {
  return formatFixed(m, 0);
}

std::string formatPriceNoLeadingZero(Money m) {
  std::string r = formatFixed(m, 0);
  // "0.08" becomes ".08"; a negative value starts with '-' and is left as it is.
  if (r.rfind("0.", 0) == 0) r.erase(0, 1);
  return r;
}

std::string htmlEscape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      case '\'':
        // The apostrophe is written as a numeric reference.
        r += "&#39;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

std::string xmlEscape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      // Bytes of 0x80 and above pass, so multibyte UTF-8 characters survive intact.
      default:
        // XML 1.0 has no place for other control characters.
        if ((unsigned char)c >= 0x20 || c == '\t' || c == '\n' || c == '\r') r += c;
    }
  }
  return r;
}

}  // namespace standin
