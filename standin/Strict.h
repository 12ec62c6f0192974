#pragma once
// Strict mode of the stand-in service (--strict): every request is held against the form the
// client sends on the wire, and one that differs is refused with HTTP 400 naming each
// difference (a page or operation the service does not have keeps its 404 or Fault). What is
// compared: method, path (case included), the query keys and form fields with their order,
// the encoding of their values (GBK bytes through the client's form encoder), the fixed values
// (proid=1, ac=vavuvi), Content-Type, HTTP/1.0 where the client fixes it, and for SOAP the
// headers (Content-Type, SOAPAction, User-Agent), the envelope and the order of the parameter
// elements. The forgiving mode (the default, and the demo of scripts/run) serves whatever it
// can read.
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct WireRequest {
  std::string method;
  std::string path;                                          // raw, as sent, without the query
  bool hasQuery = false;                                     // a "?" was sent, even with nothing after it
  std::string query;                                         // raw, without the "?"
  std::string version;                                       // "HTTP/1.0", "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
};

// Every way the request differs from the client's form, each in a few words ("expected
// POST, got GET"); empty when the client sends requests just like it. The words never quote
// a value typed by the user (accounts and passwords travel in them): only names, fixed
// values, sizes and, for a character left unencoded, that one character.
std::vector<std::string> strictDifferences(const WireRequest& request);

// The one difference of a path the client never asks for. Such a request is answered 404, as
// any service answers it, and is named and listed like every other refusal.
inline constexpr const char* kNoSuchPage = "no such page of the service";
// The same for a SOAP operation the service does not have: answered with a SOAP Fault (500)
// whose faultstring is the refusal. The difference starts with these words.
inline constexpr const char* kNoSuchOperation = "no such operation of the service";

// The body of the refusal and the note of the log line: "strict: PATH: d1; d2".
std::string strictRefusal(const std::string& path, const std::vector<std::string>& differences);

}  // namespace standin
