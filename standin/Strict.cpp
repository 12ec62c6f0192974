/*
 * Compares one received request with the exact form the client sends and returns each difference
 * as a sentence; an empty list means the request matches. strictDifferences picks the check by
 * path: /Service.asmx goes to checkSoap, which checks the method, the headers, SOAPAction and the
 * envelope against soapParameters. Any path in the pages() table goes to checkPage, which checks
 * the method, HTTP version, Content-Type, keys in order, fixed values and percent-encoding. A path
 * that matches only when case is ignored is reported, then checked like the page it matches. Every
 * received value echoed in a message goes through shown first.
 */
#include "Strict.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>

#include "Codec.h"
#include "Soap.h"

namespace standin {
namespace {

// Compared exactly, with no parameters allowed.
const char* const kFormType = "application/x-www-form-urlencoded";
// Compared byte for byte, including the quoted charset.
const char* const kSoapType = "text/xml; charset=\"utf-8\"";
// The User-Agent value checkSoap demands, compared exactly.
const char* const kSoapAgent = "Borland SOAP 1.2";
// Both Envelope and Body must be in this namespace.
const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
// Namespace of the operation and parameter elements, and the prefix of the expected SOAPAction.
const QString kTempuri = QStringLiteral("http://tempuri.org/");

using Keys = std::vector<std::string>;

// One page of the service as the client requests it.
struct PageForm {
  // Matched exactly first, then ignoring case, in strictDifferences.
  std::string path;
  std::string method;
  Keys query;                                              // keys in order; none: no query string at all
  bool formPost = false;                                   // HTTP/1.0, form Content-Type, the body below (none: empty)
  Keys body;                                               // form fields in order
  // Applies to query and form keys alike; a key absent from the request is caught by the key-list
  // check instead.
  std::vector<std::pair<std::string, std::string>> fixed;  // key, value (query or form)
  // How the values travel: through the client's GBK form encoder, or as the browser of the
  // web pane writes them (not checked).
  enum class Values { FormEncoded, Browser } values = Values::FormEncoded;
  bool anyQuery = false;           // a page the browser shows: its query is not the client's
  // Accepted only for the query, never for the form body; see checkPairs.
  std::vector<Keys> otherQueries;  // further key lists the page is asked with
};

// Built once on first use as a function-local static. get appends a GET page and returns a pointer
// so ->fixed can be set in the same line; each pointer is used at once, before the next push_back
// can reallocate the vector and invalidate it.
const std::vector<PageForm>& pages() {
  static const std::vector<PageForm> list = [] {
    std::vector<PageForm> p;
    auto get = [&p](const std::string& path, Keys query) {
      PageForm f;
      f.path = path;
      f.method = "GET";
      f.query = std::move(query);
      p.push_back(f);
      return &p.back();
    };
    get("/webservice/public/softlogin.asp", {"uid", "pwd", "proid"})->fixed = {{"proid", "1"}};
    get("/webservice/public/softreg.asp",
        {"uid", "pwd", "proid", "mob", "coname", "linkman", "tel", "email", "agentcode", "add"})
        ->fixed = {{"proid", "1"}};
    get("/webservice/public/remoney.asp", {"uid", "pwd", "proid"})->fixed = {{"proid", "1"}};
    get("/webservice/public/editpwd.asp", {"uid", "pwd", "newpwd"});
    get("/voice_service/superphone.asp", {"id", "pwd", "from_no", "to_no"});
    get("/voice_service/vlog.asp", {"uid", "pwd", "snum", "o"});
    get("/faxservice/faxlog.asp", {"uid", "pwd", "snum", "o"});
    get("/softnews.htm", {});
    get("/download/vesko.txt", {});

    // Form POST whose query list is empty, so checkPage reports any query string at all.
    PageForm gateway;
    gateway.path = "/sys_port/gateway/index.asp";
    gateway.method = "POST";
    gateway.formPost = true;
    gateway.body = {"id", "pwd", "to", "content", "time", "ac"};
    gateway.fixed = {{"ac", "vavuvi"}};
    p.push_back(gateway);

    // A form POST with no body keys: the body must be empty, while the credentials travel in the
    // query.
    PageForm replies;
    replies.path = "/sys_port/Gateway/mo.asp";
    replies.method = "POST";
    replies.formPost = true;
    replies.query = {"id", "pwd"};
    p.push_back(replies);

    // The customer-service page is opened in the web pane: its address is the client's, the
    // encoding of its values the browser's. The page's own link and form ask it again.
    PageForm kf;
    kf.path = "/kf.asp";
    kf.method = "GET";
    kf.query = {"agentcode", "uid"};
    kf.values = PageForm::Values::Browser;
    // The page's own link and form ask with these key lists, so checkPairs accepts them in place
    // of the query.
    kf.otherQueries = {{"action"}, {"agentcode", "uid", "msg"}};
    p.push_back(kf);

    for (const char* path :
         {"/mms", "/mms/", "/mms/index.htm", "/mms/birthday.gif", "/mms/newyear.gif", "/mms/thanks.gif"}) {
      PageForm samples;
      samples.path = path;
      samples.method = "GET";
      // Skips the query check entirely; the body must still be empty.
      samples.anyQuery = true;
      samples.values = PageForm::Values::Browser;
      p.push_back(samples);
    }
    return p;
  }();
  return list;
}

// Names, paths and fixed values as they may be shown: printable ASCII, every other byte as
// \xHH, at most 80 of them.
std::string shown(const std::string& raw) {
  // Digits for the \xHH escape, upper case.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Only the first 80 bytes are kept, but each escaped byte takes four characters, so "a\tb"
  // becomes "a\x09b" and the output can exceed 80 characters.
  for (const char c : raw.substr(0, 80)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  if (raw.size() > 80) out += "...";
  return out;
}

std::string joined(const Keys& keys) {
  // "none" reads naturally in "expected none, got uid".
  if (keys.empty()) return "none";
  std::string out;
  for (const std::string& k : keys) out += (out.empty() ? "" : ",") + shown(k);
  return out;
}

// Returns the first header with exactly this name; *present tells an absent header from one sent
// empty, which callers report differently.
std::string header(const WireRequest& r, const std::string& name, bool* present = nullptr) {
  for (const auto& [k, v] : r.headers)
    if (k == name) {
      if (present) *present = true;
      return v;
    }
  if (present) *present = false;
  return {};
}

struct Pair {
  std::string key;
  std::string value;  // raw
  // False for a piece such as "uid" in "uid&pwd=1", so checkPairs can report the missing "=".
  bool hasEquals = true;
};

// Keys and values stay as sent, undecoded. An empty string gives no pairs, so it compares equal to
// an empty key list.
std::vector<Pair> pairsOf(const std::string& raw) {
  std::vector<Pair> out;
  if (raw.empty()) return out;
  for (const std::string& piece : split(raw, '&')) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos)
      out.push_back({piece, {}, false});
    else
      out.push_back({piece.substr(0, eq), piece.substr(eq + 1), true});
  }
  return out;
}

// Only upper-case digits count as the client's escapes.
bool isHexUpper(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Accepts either case, to tell a lower-case escape from a broken one.
bool isHex(char c) {
  return isHexUpper(c) || (c >= 'a' && c <= 'f');
}

// UTF-8 sent where GBK belongs: valid UTF-8 with a character of three bytes or more (every
// Chinese character is one). GBK text is seldom valid UTF-8 at all, and then only in pairs
// that read as two-byte characters.
bool looksLikeUtf8(const std::string& bytes) {
  // In valid UTF-8 a byte of 0xE0 or above can only lead a sequence of three or four bytes.
  return isValidUtf8(bytes) &&
         std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

// The value as the client's form encoder writes it: ASCII letters, digits, "-", "." and "_"
// as they are, every other byte "%XX" in upper-case hexadecimal, and the bytes GBK. `where`
// names the field ("query uid", "form content").
void checkEncoding(const std::string& where, const std::string& raw, std::vector<std::string>* out) {
  // Scans the raw bytes and stops at the first one out of place, so each field yields at most one
  // encoding message.
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    const auto b = static_cast<unsigned char>(c);
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (kept) continue;
    if (c == '%') {
      if (i + 2 < raw.size() && isHexUpper(raw[i + 1]) && isHexUpper(raw[i + 2])) {
        // Skips the two hex digits of a well-formed escape.
        i += 2;
        continue;
      }
      // Only the case of the escape is wrong here, e.g. "%b0" instead of "%B0".
      if (i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
        out->push_back(where + ": percent-encoding in lower case, expected upper case");
      } else {
        out->push_back(where + ": \"%\" not followed by two hexadecimal digits");
      }
      return;
    }
    if (b >= 0x80) {
      // shown gives "\xHH" for such a byte; substr(2) drops the "\x", so byte 0xB0 is reported as
      // "0xB0".
      out->push_back(where + ": byte 0x" + shown(std::string(1, c)).substr(2) + " not percent-encoded");
    } else if (c == '+') {
      out->push_back(where + ": \"+\" not percent-encoded (a blank is %20, a plus sign %2B)");
    } else if (c == ' ') {
      out->push_back(where + ": blank not percent-encoded (expected %20)");
    } else {
      out->push_back(where + ": \"" + shown(std::string(1, c)) + "\" not percent-encoded");
    }
    return;
  }
  // Reached only when every byte passed, so the escapes decode cleanly; the charset test runs on
  // the decoded bytes.
  const std::string bytes = percentDecode(raw, false);
  // The UTF-8 test comes first so its more specific message wins over "not GBK".
  if (looksLikeUtf8(bytes)) {
    out->push_back(where + ": UTF-8, expected GBK");
  } else if (!isValidGbk(bytes)) {
    out->push_back(where + ": not GBK");
  }
}

// Keys, their order, fixed values and the encoding of the values of a query or a form body.
void checkPairs(const std::string& what, const std::string& raw, const PageForm& page, const Keys& expected,
                std::vector<std::string>* out) {
  // Keys are compared as one ordered list, so a missing, extra, repeated or reordered key yields a
  // single "keys" message.
  const std::vector<Pair> pairs = pairsOf(raw);
  Keys keys;
  for (const Pair& p : pairs) keys.push_back(p.key);
  bool keysRight = keys == expected;
  // Alternative key lists apply only to the query, never to the form body.
  if (!keysRight && what == "query") {
    for (const Keys& other : page.otherQueries) keysRight = keysRight || keys == other;
  }
  if (!keysRight) out->push_back(what + " keys: expected " + joined(expected) + ", got " + joined(keys));
  for (const Pair& p : pairs) {
    const std::string where = what + " " + shown(p.key);
    // A piece without "=" has no value, so the fixed-value and encoding checks are skipped for it.
    if (!p.hasEquals) {
      out->push_back(where + ": no \"=\"");
      continue;
    }
    // Fixed values are compared as sent, before decoding: proid must read exactly "1".
    for (const auto& [key, value] : page.fixed)
      if (p.key == key && p.value != value)
        out->push_back(where + ": expected " + value + ", got " + (p.value.empty() ? "nothing" : shown(p.value)));
    // Browser values are not checked for encoding.
    if (page.values == PageForm::Values::FormEncoded) checkEncoding(where, p.value, out);
  }
}

void checkPage(const WireRequest& r, const PageForm& page, std::vector<std::string>* out) {
  if (r.method != page.method) out->push_back("expected " + page.method + ", got " + shown(r.method));
  bool typed = false;
  const std::string type = header(r, "content-type", &typed);
  // Form posts must be HTTP/1.0 with the exact form Content-Type; every other page must send no
  // Content-Type at all.
  if (page.formPost) {
    if (r.version != "HTTP/1.0") out->push_back("expected HTTP/1.0, got " + shown(r.version));
    if (!typed)
      out->push_back(std::string("Content-Type: expected ") + kFormType + ", got none");
    else if (type != kFormType)
      out->push_back(std::string("Content-Type: expected ") + kFormType + ", got " + shown(type));
  } else {
    if (typed) out->push_back("Content-Type: expected none, got " + shown(type));
  }

  if (!page.anyQuery) {
    // With no expected keys any query string is a difference; hasQuery tells a bare "?" from no
    // query, reported as "an empty one".
    if (page.query.empty()) {
      if (r.hasQuery)
        out->push_back("expected no query string, got " +
                       (r.query.empty() ? std::string("an empty one") : "keys " + joined([&] {
                                                                          Keys k;
                                                                          for (const Pair& p : pairsOf(r.query))
                                                                            k.push_back(p.key);
                                                                          return k;
                                                                        }())));
    } else {
      checkPairs("query", r.query, page, page.query, out);
    }
  }

  // Pages without form keys, the replies page included, must send an empty body.
  if (!page.body.empty()) {
    checkPairs("form", r.body, page, page.body, out);
  } else if (!r.body.empty()) {
    out->push_back("expected an empty body, got " + std::to_string(r.body.size()) + " bytes");
  }
}

// Base64 as the client writes it: the standard alphabet, padded, without line breaks.
bool strictBase64(const QString& text) {
  // Rejects unpadded text such as "QQ" at once; "QQ==" passes this test.
  if (text.size() % 4 != 0) return false;
  const QByteArray bytes = text.toLatin1();
  // The abort option rejects characters outside the alphabet, line breaks included.
  const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
  // Re-encoding gives the same text only for the standard alphabet with its padding.
  return decoded && decoded.decoded.toBase64() == bytes;
}

void checkSoapBody(const WireRequest& r, std::string* operation, std::vector<std::string>* out) {
  // UTF-8 is checked before parsing, so a body in another encoding gets this message and no parser
  // error.
  if (!isValidUtf8(r.body)) {
    out->push_back("SOAP body: not UTF-8");
    return;
  }
  QXmlStreamReader x(QByteArray::fromStdString(r.body));
  // Renders an element as "{namespace}name" for messages.
  auto qualified = [&x] {
    return "{" + x.namespaceUri().toString().toStdString() + "}" + x.name().toString().toStdString();
  };
  // The first start element must be the Envelope; the reader skips the declaration and whitespace
  // before it.
  if (!x.readNextStartElement()) {
    out->push_back("SOAP body: not XML (" + x.errorString().toStdString() + ")");
    return;
  }
  // No declaration, or one naming utf-8 in any case, passes; any other name is reported, but
  // checking goes on.
  if (!x.documentEncoding().isEmpty() && x.documentEncoding().compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
    out->push_back("SOAP body: XML declared as " + shown(x.documentEncoding().toString().toStdString()) +
                   ", expected utf-8");
  if (x.name() != QLatin1String("Envelope") || x.namespaceUri() != kEnvelopeNs) {
    out->push_back("SOAP body: expected a SOAP 1.1 Envelope, got " + shown(qualified()));
    return;
  }
  // Moves to the Envelope's first child, so a Header before Body is reported as not Body.
  if (!x.readNextStartElement()) {
    out->push_back("SOAP body: the Envelope holds no Body");
    return;
  }
  if (x.name() != QLatin1String("Body") || x.namespaceUri() != kEnvelopeNs) {
    out->push_back("SOAP body: expected the Envelope to hold only Body, got " + shown(qualified()));
    return;
  }
  if (!x.readNextStartElement()) {
    out->push_back("SOAP body: the Body holds no operation element");
    return;
  }
  const std::string name = x.name().toString().toStdString();
  const std::vector<SoapParameterInfo> params = soapParameters(name);
  // soapParameters returns an empty list for a name it does not know, which is reported the same
  // way as a wrong namespace.
  if (x.namespaceUri() != kTempuri || params.empty()) {
    out->push_back(std::string(kNoSuchOperation) + ": " + shown(qualified()));
    return;
  }
  *operation = name;
  // The parameter elements, each in the namespace, in the order of the operation; one left
  // out carries an empty value.
  size_t next = 0;
  // next is one past the furthest parameter seen so far. With parameters a,b,c, sending b then a
  // reports a as out of order (0 < 2), and a repeated a is reported the same way.
  while (x.readNextStartElement()) {
    const std::string child = x.name().toString().toStdString();
    size_t at = params.size();
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].name == child) at = i;
    if (x.namespaceUri() != kTempuri) {
      out->push_back("SOAP " + name + ": element " + shown(qualified()) + " outside http://tempuri.org/");
    } else if (at == params.size()) {
      out->push_back("SOAP " + name + ": unknown element " + shown(child));
    } else if (at < next) {
      std::string order;
      for (const SoapParameterInfo& p : params) order += (order.empty() ? "" : ",") + p.name;
      out->push_back("SOAP " + name + ": element " + child + " out of order, expected " + order);
    }
    if (at != params.size()) next = std::max(next, at + 1);
    // ErrorOnUnexpectedElement puts the reader in error on a nested element, and it cannot go on
    // afterwards, hence the return.
    const QString text = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (x.hasError()) {
      out->push_back("SOAP " + name + ": element " + shown(child) + " holds an element, expected text");
      return;
    }
    // An empty value is allowed for a byte parameter; any other must be strict Base64.
    if (at != params.size() && params[at].bytes && !text.isEmpty() && !strictBase64(text))
      out->push_back("SOAP " + name + ": element " + child + " is not Base64 (standard alphabet, no breaks)");
  }
  // After the operation element: the end of Body and Envelope, nothing else.
  if (x.readNextStartElement())
    out->push_back("SOAP body: expected one element in the Body, got also " + shown(qualified()));
  while (!x.atEnd() && !x.hasError()) x.readNext();
  // Draining the rest of the document catches a malformed tail such as an unclosed Body.
  if (x.hasError()) out->push_back("SOAP body: not well-formed XML (" + x.errorString().toStdString() + ")");
}

// Checks the method, that there is no query, the exact Content-Type and User-Agent, then the body
// (only for POST) and the SOAPAction.
void checkSoap(const WireRequest& r, std::vector<std::string>* out) {
  if (r.method != "POST") out->push_back("expected POST, got " + shown(r.method));
  if (r.hasQuery) out->push_back("expected no query string");
  bool present = false;
  const std::string type = header(r, "content-type", &present);
  // A missing header reads as "", which differs from the expected value, so its absence is
  // reported as "none".
  if (type != kSoapType)
    out->push_back(std::string("Content-Type: expected ") + kSoapType + ", got " + (present ? shown(type) : "none"));
  const std::string agent = header(r, "user-agent", &present);
  if (agent != kSoapAgent)
    out->push_back(std::string("User-Agent: expected ") + kSoapAgent + ", got " + (present ? shown(agent) : "none"));
  std::string operation;
  // Sets operation only when the body names a known operation, so SOAPAction is compared only
  // then.
  if (r.method == "POST") checkSoapBody(r, &operation, out);
  const std::string action = header(r, "soapaction", &present);
  if (!present) {
    out->push_back("SOAPAction: missing");
  } else if (!operation.empty() && action != "\"http://tempuri.org/" + operation + "\"") {
    out->push_back("SOAPAction: expected \"http://tempuri.org/" + operation + "\", got " + shown(action));
  }
}

}  // namespace

std::vector<std::string> strictDifferences(const WireRequest& r) {
  std::vector<std::string> out;
  // The exact SOAP path comes first, then pages matched exactly, then pages matched ignoring case,
  // then the SOAP path ignoring case.
  if (r.path == "/Service.asmx") {
    checkSoap(r, &out);
    return out;
  }
  for (const PageForm& page : pages()) {
    if (page.path == r.path) {
      checkPage(r, page, &out);
      return out;
    }
  }
  // Reached only when no page matched exactly; the wrong case is reported, then the page is
  // checked as usual.
  for (const PageForm& page : pages()) {
    if (lower(page.path) == lower(r.path)) {
      out.push_back("expected the path " + page.path + ", got " + shown(r.path));
      checkPage(r, page, &out);
      return out;
    }
  }
  if (lower(r.path) == "/service.asmx") {
    out.push_back("expected the path /Service.asmx, got " + shown(r.path));
    checkSoap(r, &out);
    return out;
  }
  // A path matching nothing yields this single difference.
  out.push_back(kNoSuchPage);
  return out;
}

// E.g. path "/a" with differences x and y gives "strict: /a: x; y"; with none it ends at the
// colon.
std::string strictRefusal(const std::string& path, const std::vector<std::string>& differences) {
  std::string text = "strict: " + shown(path) + ":";
  for (size_t i = 0; i < differences.size(); ++i) text += (i == 0 ? " " : "; ") + differences[i];
  return text;
}

}  // namespace standin
