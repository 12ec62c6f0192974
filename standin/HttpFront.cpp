#include "HttpFront.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "Codec.h"
#include "Service.h"
#include "Soap.h"
#include "Strict.h"

namespace standin {
namespace {

// Plain pages and injected failure bodies go out in GBK. page() converts the service's UTF-8 text
// before setting it, so the charset in the header matches the bytes.
const char* const kPageType = "text/html; charset=GBK";
const char* const kJsonType = "application/json; charset=utf-8";

// One request as record() captures it: header names lower-cased and repeats merged, path and query
// undecoded, body as received.
struct RecordedRequest {
  std::string method, path, query, version, body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// One strict-mode refusal, listed by GET /_admin/strict until DELETE /_admin/strict clears the
// list.
struct StrictRefusal {
  std::string method, path, text;
};

// One injected failure installed by POST /_admin/fail. It applies to the next count requests whose
// lower-cased path starts with pathPrefix, and an empty prefix matches every path. delayMs is
// slept before the mode acts.
struct FailRule {
  std::string mode;
  int count = 0;
  int delayMs = 0;
  std::string pathPrefix;  // lower case
  long long bytes = 0;     // "huge": the length of the body
  std::string text;        // mode "reply": the page's whole text (UTF-8)
};

std::string rawPath(const httplib::Request& req) {
  // Falls back to path when target is empty. It uses the undecoded target, so percent escapes
  // survive: route() decodes them itself and record() stores the path as sent. For example
  // "/a%20b?x=1" gives "/a%20b".
  const std::string& t = req.target.empty() ? req.path : req.target;
  return t.substr(0, t.find('?'));
}

std::string rawQuery(const httplib::Request& req) {
  // Everything after the first '?', undecoded. The result is empty both without a '?' and with an
  // empty query, which is why refuseIfStrayed sets hasQuery separately.
  const size_t pos = req.target.find('?');
  return pos == std::string::npos ? std::string() : req.target.substr(pos + 1);
}

// Finds the connected socket of this request among the process's descriptors, so that the
// "close" failure can drop the connection without a byte of answer.
int findSocket(const httplib::Request& req) {
  // Without this directory the search gives -1, and the "close" mode then only fails the response
  // itself.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    // Names such as "." and ".." are skipped because strtol must consume the whole name.
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    struct stat st;
    if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
    if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    // Only IPv4 and IPv6 yield a port. Any other family gives -1, which never equals a request's
    // port.
    auto portOf = [](const sockaddr_storage& a) {
      if (a.ss_family == AF_INET) return int(ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port));
      if (a.ss_family == AF_INET6) return int(ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port));
      return -1;
    };
    // A connection is matched on the local and the remote port alone. The first descriptor that
    // matches both is returned.
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
      found = int(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

QJsonObject parseJsonObject(const std::string& body, bool* ok) {
  QJsonParseError error;
  // ok is false for malformed JSON and also for valid JSON that is not an object, such as an
  // array. The object returned is then empty.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
  *ok = error.error == QJsonParseError::NoError && doc.isObject();
  return doc.object();
}

void json(httplib::Response& res, int status, const QJsonDocument& doc) {
  res.status = status;
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), kJsonType);
}

void jsonError(httplib::Response& res, int status, const QString& message) {
  json(res, status, QJsonDocument(QJsonObject{{"error", message}}));
}

void jsonOk(httplib::Response& res) {
  json(res, 200, QJsonDocument(QJsonObject{{"ok", true}}));
}

void page(httplib::Response& res, const std::string& utf8Text) {
  res.set_content(utf8ToGbk(utf8Text), kPageType);
}

// The customer-service page opened in the web pane. Its "结束会话" link leads to an address
// holding windows_close, which is how a page closes that window.
std::string customerServicePage(const std::string& agentcode, const std::string& uid) {
  // The uid and agentcode are HTML-escaped wherever they appear. An empty uid greets a generic
  // visitor but still fills the hidden field with the empty value. The form sends the message back
  // to kf.asp by GET.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>在线客服</title>\n"
         "<style>body{font:13px sans-serif;background:#eef5fb;margin:12px}"
         ".box{background:#fff;border:1px solid #9cc3e6;padding:10px}</style></head>\n<body>\n"
         "<div class=\"box\">\n<h3>在线客服</h3>\n<p>您好，" +
         htmlEscape(uid.empty() ? std::string("访客") : uid) + "！客服人员将尽快为您服务。</p>\n" +
         "<p>代理商：<span id=\"agentcode\">" + htmlEscape(agentcode) + "</span></p>\n" +
         "<form action=\"kf.asp\" method=\"get\"><input type=\"hidden\" name=\"agentcode\" value=\"" +
         htmlEscape(agentcode) + "\"><input type=\"hidden\" name=\"uid\" value=\"" + htmlEscape(uid) +
         "\"><textarea name=\"msg\" rows=\"4\" cols=\"50\"></textarea><br>"
         "<input type=\"submit\" value=\"发送\"></form>\n"
         "<p><a id=\"close\" href=\"kf.asp?action=windows_close\">结束会话</a></p>\n</div>\n</body></html>\n";
}

// Served when the action parameter contains windows_close, in any case, as route() checks.
std::string closedPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>会话已结束</title></head>"
         "<body><p>会话已结束，感谢您的咨询。</p></body></html>\n";
}

// A 1 x 1 GIF: the MMS sample pictures of the samples page.
const unsigned char kSampleGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                    0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                    0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                    0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// Each of the three names gets a thumbnail and a link to "<name>.gif". These relative links
// resolve under /mms/ when the page was asked for as /mms/ or /mms/index.htm, where route() serves
// the same GIF for all three names.
std::string mmsSamplesPage() {
  std::string items;
  for (const char* name : {"birthday", "newyear", "thanks"})
    items += std::string("<li><img src=\"") + name + ".gif\" width=\"32\" height=\"32\"> <a href=\"" + name +
             ".gif\">" + name + ".gif</a></li>\n";
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>彩信示例文件</title></head><body>\n"
         "<h3>彩信示例文件</h3>\n<p>右键点击图片另存为，即可作为彩信图片发送（建议50K之内）。</p>\n<ul>\n" +
         items + "</ul>\n</body></html>\n";
}

std::string garbageBody() {
  // Binary noise that no page grammar can take for an answer.
  std::string out = "\xff\xfe\x00\x01";
  // A fixed seed feeding a xorshift sequence makes every call return the same bytes, so a failing
  // test sees the same noise on each run.
  unsigned x = 2463534242u;
  for (int i = 0; i < 60; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(char(x & 0xff));
  }
  return out;
}

}  // namespace

// Holds all server state behind the public class. Every handler thread of the pool enters through
// handle(), so the three vectors are touched only under stateMutex and the log only under
// logMutex.
struct HttpFront::Impl {
  Service& service;
  FrontOptions options;
  httplib::Server server;
  // Stays -1 until bind() succeeds. soapUrlFor() builds its default address from it.
  int port = -1;

  std::mutex stateMutex;
  std::vector<RecordedRequest> recorded;
  std::vector<FailRule> failRules;
  std::vector<StrictRefusal> refusals;

  std::mutex logMutex;
  // Remains stderr unless the constructor could open options.logPath. The destructor closes it
  // only when it is not stderr.
  std::FILE* log = stderr;

  Impl(Service& s, FrontOptions o) : service(s), options(std::move(o)) {}

  void logLine(const httplib::Request& req, const std::string& path, int status, const std::string& note) {
    // The query is left out on purpose: it carries passwords.
    std::lock_guard lock(logMutex);
    // Local time with milliseconds. The note, when given, follows the status after one blank.
    const std::string when =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    std::fprintf(log, "%s %s %s %d%s%s\n", when.c_str(), req.method.c_str(), path.c_str(), status,
                 note.empty() ? "" : " ", note.c_str());
    std::fflush(log);
  }

  std::string soapUrlFor(const httplib::Request& req) const {
    if (!options.soapUrl.empty()) return options.soapUrl;
    const bool wildcard = options.host == "0.0.0.0" || options.host == "::" || options.host.empty();
    if (wildcard && req.has_header("Host")) return "http://" + req.get_header_value("Host") + "/Service.asmx";
    const std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    return "http://" + host + ":" + std::to_string(port) + "/Service.asmx";
  }

  void record(const httplib::Request& req, const std::string& path) {
    RecordedRequest r;
    r.method = req.method;
    r.path = path;
    r.query = rawQuery(req);
    r.version = req.version;
    r.body = req.body;
    // Names are lower-cased, and a repeated header joins its first entry as "a, b", keeping the
    // order in which names first appeared.
    for (const auto& [name, value] : req.headers) {
      const std::string key = lower(name);
      // cpp-httplib files the connection's addresses among the headers; they were not sent.
      if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port") continue;
      bool merged = false;
      for (auto& h : r.headers)
        if (h.first == key) {
          h.second += ", " + value;
          merged = true;
        }
      if (!merged) r.headers.emplace_back(key, value);
    }
    // The copy is built without the lock, and only the push is under it.
    std::lock_guard lock(stateMutex);
    recorded.push_back(std::move(r));
  }

  // Strict mode: a request that differs from the client's form is answered 400 (an unknown
  // page 404, an unknown SOAP operation a Fault), its
  // differences named in the body, the log line and the list behind /_admin/strict. When the
  // log goes to a file, the refusal is written to standard error as well, so that it shows
  // among the output of the test that caused it.
  bool refuseIfStrayed(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    WireRequest wire;
    wire.method = req.method;
    wire.path = path;
    wire.hasQuery = req.target.find('?') != std::string::npos;
    wire.query = rawQuery(req);
    wire.version = req.version;
    wire.body = req.body;
    // Unlike record(), repeated headers stay separate entries here, so strictDifferences sees each
    // one as sent.
    for (const auto& [name, value] : req.headers) {
      const std::string key = lower(name);
      if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port") continue;
      wire.headers.emplace_back(key, value);
    }
    const std::vector<std::string> differences = strictDifferences(wire);
    if (differences.empty()) return false;
    const std::string text = strictRefusal(path, differences);
    // A lone unknown-operation difference becomes a SOAP Client Fault, and a lone unknown-page
    // difference becomes 404. Any other case, including several differences, gets 400 with the
    // differences as plain text.
    const bool onlyUnknown = differences.size() == 1;
    if (onlyUnknown && differences[0].rfind(kNoSuchOperation, 0) == 0) {
      const SoapReply fault = soapFault("Client", text);
      res.status = fault.status;
      res.set_content(fault.xml, "text/xml; charset=utf-8");
    } else {
      res.status = onlyUnknown && differences[0] == kNoSuchPage ? 404 : 400;
      res.set_content(text + "\n", "text/plain; charset=utf-8");
    }
    logLine(req, path, res.status, text);
    // Logged twice only when the log is a file; with the log on stderr the single logLine already
    // lands there.
    if (log != stderr) {
      std::lock_guard lock(logMutex);
      std::fprintf(stderr, "standin: %s %s\n", req.method.c_str(), text.c_str());
      std::fflush(stderr);
    }
    std::lock_guard lock(stateMutex);
    refusals.push_back({req.method, path, text});
    return true;
  }

  std::optional<FailRule> takeFailRule(const std::string& path) {
    // Rules are tried in insertion order and the first whose prefix matches wins. The copy is
    // taken before the count drops, so a rule with count 2 acts on two requests and is then
    // erased.
    std::lock_guard lock(stateMutex);
    const std::string lowered = lower(path);
    for (auto it = failRules.begin(); it != failRules.end(); ++it) {
      if (lowered.rfind(it->pathPrefix, 0) != 0) continue;
      FailRule rule = *it;
      if (--it->count <= 0) failRules.erase(it);
      return rule;
    }
    return std::nullopt;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    const std::string path = rawPath(req);
    // Admin requests come first. They are never recorded, strictly checked or failed, and the
    // prefix test is case-insensitive.
    if (lower(path).rfind("/_admin/", 0) == 0) {
      admin(req, res, path);
      return;
    }
    // Recording happens before the strict check, so refused requests still appear in
    // /_admin/requests.
    record(req, path);
    if (options.strict && refuseIfStrayed(req, res, path)) return;
    // A strictly refused request returned above and never consumed a fail rule.
    const std::optional<FailRule> rule = takeFailRule(path);
    if (!rule) {
      serve(req, res, path);
      logLine(req, path, res.status, {});
      return;
    }
    // "slow" without a delay waits 3000 ms. The other modes wait only when delay_ms is positive,
    // and then fail.
    const int delay = rule->mode == "slow" && rule->delayMs <= 0 ? 3000 : rule->delayMs;
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The line is written before the mode acts. It shows 200 for slow and reply and 0 for the
    // modes that give no proper answer, so a slow request's real status is not logged.
    logLine(req, path, rule->mode == "slow" || rule->mode == "reply" ? 200 : 0,
            "(injected failure: " + rule->mode + ")");
    if (rule->mode == "slow") {
      serve(req, res, path);
    } else if (rule->mode == "reply") {
      page(res, rule->text);
    } else if (rule->mode == "http500") {
      res.status = 500;
      res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
    } else if (rule->mode == "garbage") {
      res.status = 200;
      res.set_content(garbageBody(), kPageType);
    } else if (rule->mode == "huge") {
      // A reply far longer than any answer: "000" (an acceptance, should the client take
      // it at its word) and then blanks, sent in pieces without a length.
      res.status = 200;
      // The default is 64 MiB. With bytes 100000 the provider sends one full 65536-byte piece,
      // then 34464 bytes, then ends the stream.
      const long long total = rule->bytes > 0 ? rule->bytes : (64LL << 20);
      res.set_chunked_content_provider(kPageType, [total, sent = 0LL](size_t, httplib::DataSink& sink) mutable {
        // Every 64 KiB piece starts with "000", so each chunk, not only the first, begins with
        // that text.
        static const std::string piece = "000" + std::string((64 << 10) - 3, ' ');
        if (sent >= total) {
          sink.done();
          return true;
        }
        // The last piece is cut to the bytes still owed, so the total matches exactly.
        const size_t n = size_t(std::min<long long>(total - sent, (long long)piece.size()));
        sent += (long long)n;
        return sink.write(piece.data(), n);
      });
    } else if (rule->mode == "truncated") {
      serve(req, res, path);
      // The normal answer is produced first so the truncated body has the right type. An empty
      // answer is replaced by 64 'x' bytes.
      const std::string full = res.body.empty() ? std::string(64, 'x') : res.body;
      const std::string type = res.get_header_value("Content-Type");
      res.status = 200;
      res.body.clear();
      // The full length is announced, but only half is written before the provider returns false.
      // A 100-byte answer thus announces 100 bytes and sends 50.
      res.set_content_provider(full.size(), type.empty() ? "text/plain" : type.c_str(),
                               [full](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(full.data(), full.size() / 2);
                                 return false;  // the connection ends here
                               });
    } else {  // "close"
      // Shutting the socket in both directions ends the connection before any byte of the answer.
      const int fd = findSocket(req);
      if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
      }
      res.status = 200;
      // The provider fails at once, so nothing is written even when no socket was found.
      res.set_content_provider(size_t(16), "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    }
  }

  // Values of a page: the query, and for a form post its body as well (the body wins).
  static Params values(const httplib::Request& req) {
    // Query values are read first, and a posted form overwrites any key it shares with them.
    // Multipart bodies are skipped; the POST handler leaves their body empty anyway.
    Params p = parseQuery(rawQuery(req));
    const std::string type = lower(req.get_header_value("Content-Type"));
    if (req.method == "POST" && !req.body.empty() && type.find("multipart/") == std::string::npos) {
      for (auto& [k, v] : parseForm(req.body)) p[k] = v;
    }
    return p;
  }

  void serve(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    // Any exception from routing or the service becomes a 500 page carrying its escaped message,
    // so one bad request never escapes into the server thread.
    try {
      route(req, res, path);
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(std::string("<html><body><h1>500 Internal Server Error</h1><p>") + htmlEscape(e.what()) +
                          "</p></body></html>",
                      "text/html; charset=utf-8");
    }
  }

  void route(const httplib::Request& req, httplib::Response& res, const std::string& rawPathText) {
    // Matching works on the decoded, lower-cased path, so "/SoftNews.htm" and "/softnews%2Ehtm"
    // both reach the news page.
    const std::string p = lower(percentDecode(rawPathText, false));
    // Set to 200 first; only the unknown-path branch lowers it to 404.
    res.status = 200;
    if (p == "/service.asmx") {
      if (req.method == "POST") {
        const SoapReply reply = handleSoap(service, req.body, req.get_header_value("SOAPAction"));
        res.status = reply.status;
        res.set_content(reply.xml, "text/xml; charset=utf-8");
      } else if (lower(rawQuery(req)) == "wsdl") {
        res.set_content(serviceWsdl(soapUrlFor(req)), "text/xml; charset=utf-8");
      } else {
        res.set_content(serviceHelpPage(), "text/html; charset=utf-8");
      }
      return;
    }
    // Page values are gathered only after the SOAP endpoint, which reads the raw XML body instead.
    const Params v = values(req);
    if (p == "/webservice/public/softlogin.asp") {
      // Login alone gets the SOAP address, so it can go into its reply.
      page(res, service.login(param(v, "uid"), param(v, "pwd"), soapUrlFor(req)));
    } else if (p == "/webservice/public/softreg.asp") {
      page(res, service.signUp(v));
    } else if (p == "/webservice/public/remoney.asp") {
      page(res, service.balance(param(v, "uid"), param(v, "pwd")));
    } else if (p == "/webservice/public/editpwd.asp") {
      page(res, service.changePassword(param(v, "uid"), param(v, "pwd"), param(v, "newpwd")));
    } else if (p == "/sys_port/gateway/index.asp") {
      page(res,
           service.gateway(param(v, "id"), param(v, "pwd"), param(v, "to"), param(v, "content"), param(v, "time")));
    } else if (p == "/sys_port/gateway/mo.asp") {
      page(res, service.fetchReplies(param(v, "id"), param(v, "pwd")));
    } else if (p == "/voice_service/superphone.asp") {
      page(res, service.callback(param(v, "id"), param(v, "pwd"), param(v, "from_no"), param(v, "to_no")));
    } else if (p == "/voice_service/vlog.asp") {
      // The voice and fax logs share one service call and differ only in the kind passed.
      page(res, service.taskLog("voice", param(v, "uid"), param(v, "pwd"), param(v, "snum")));
    } else if (p == "/faxservice/faxlog.asp") {
      page(res, service.taskLog("fax", param(v, "uid"), param(v, "pwd"), param(v, "snum")));
    } else if (p == "/softnews.htm") {
      page(res, service.news());
    } else if (p == "/download/vesko.txt") {
      // The update text is plain text, converted to GBK like the pages.
      res.set_content(utf8ToGbk(service.updateText()), "text/plain; charset=GBK");
    } else if (p == "/kf.asp") {
      if (lower(param(v, "action")).find("windows_close") != std::string::npos)
        res.set_content(closedPage(), "text/html; charset=utf-8");
      else
        res.set_content(customerServicePage(param(v, "agentcode"), param(v, "uid")), "text/html; charset=utf-8");
    } else if (p == "/mms" || p == "/mms/" || p == "/mms/index.htm") {
      res.set_content(mmsSamplesPage(), "text/html; charset=utf-8");
    } else if (p == "/mms/birthday.gif" || p == "/mms/newyear.gif" || p == "/mms/thanks.gif") {
      res.set_content(std::string(reinterpret_cast<const char*>(kSampleGif), sizeof(kSampleGif)), "image/gif");
    } else {
      res.status = 404;
      res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
    }
  }

  // The body goes out base64-encoded, so binary uploads survive the JSON.
  QJsonArray recordedJson() {
    std::lock_guard lock(stateMutex);
    QJsonArray out;
    for (const RecordedRequest& r : recorded) {
      QJsonObject headers;
      for (const auto& [k, v] : r.headers) headers.insert(QString::fromStdString(k), QString::fromStdString(v));
      // Path and query are raw bytes; Latin-1 keeps every byte, so nothing is lost in JSON.
      out.append(QJsonObject{{"method", QString::fromStdString(r.method)},
                             {"path", QString::fromLatin1(r.path.data(), qsizetype(r.path.size()))},
                             {"query", QString::fromLatin1(r.query.data(), qsizetype(r.query.size()))},
                             {"version", QString::fromStdString(r.version)},
                             {"headers", headers},
                             {"body_base64", QString::fromLatin1(QByteArray::fromStdString(r.body).toBase64())}});
    }
    return out;
  }

  void admin(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    // The prefix was checked case-insensitively in handle(), but p is compared case-sensitively,
    // so "/_ADMIN/requests" still reaches "requests".
    const std::string p = path.substr(std::string("/_admin/").size());
    const std::string& m = req.method;
    bool ok = true;
    QString error;
    // Each call parses the body again and sets ok, so every branch checks ok right after its own
    // call.
    auto body = [&] { return parseJsonObject(req.body, &ok); };
    // Account and uid parts of the path are percent-decoded, so a uid can hold characters that are
    // escaped in the address.
    auto tail = [&](const std::string& prefix) { return percentDecode(p.substr(prefix.size()), false); };

    if (p == "requests" && m == "GET") {
      json(res, 200, QJsonDocument(recordedJson()));
    } else if (p == "requests" && m == "DELETE") {
      std::lock_guard lock(stateMutex);
      recorded.clear();
      jsonOk(res);
    } else if (p == "strict" && m == "GET") {
      std::lock_guard lock(stateMutex);
      QJsonArray list;
      for (const StrictRefusal& r : refusals)
        list.append(QJsonObject{{"method", QString::fromStdString(r.method)},
                                {"path", QString::fromLatin1(r.path.data(), qsizetype(r.path.size()))},
                                {"text", QString::fromStdString(r.text)}});
      json(res, 200, QJsonDocument(QJsonObject{{"strict", options.strict}, {"refusals", list}}));
    } else if (p == "strict" && m == "DELETE") {
      std::lock_guard lock(stateMutex);
      refusals.clear();
      jsonOk(res);
    } else if (p == "accounts" && m == "POST") {
      const QJsonObject o = body();
      if (!ok) return jsonError(res, 400, QStringLiteral("body must be a JSON object"));
      if (!service.adminPutAccount(o, &error)) return jsonError(res, 400, error);
      jsonOk(res);
    } else if (p.rfind("accounts/", 0) == 0 && m == "GET") {
      const auto account = service.adminAccount(tail("accounts/"));
      if (!account) return jsonError(res, 404, QStringLiteral("no such account"));
      json(res, 200, QJsonDocument(*account));
    } else if (p.rfind("sms/", 0) == 0 && m == "GET") {
      json(res, 200, QJsonDocument(service.adminSms(tail("sms/"))));
    } else if (p.rfind("tasks/", 0) == 0 && m == "GET") {
      json(res, 200, QJsonDocument(service.adminTasks(tail("tasks/"))));
    } else if (p == "replies" && m == "POST") {
      const QJsonObject o = body();
      if (!ok) return jsonError(res, 400, QStringLiteral("body must be a JSON object"));
      if (!service.adminQueueReply(o, &error)) return jsonError(res, 400, error);
      jsonOk(res);
    } else if (p == "records" && m == "POST") {
      const QJsonObject o = body();
      if (!ok) return jsonError(res, 400, QStringLiteral("body must be a JSON object"));
      if (!service.adminAddRecord(o, &error)) return jsonError(res, 400, error);
      jsonOk(res);
    } else if (p == "fail" && m == "POST") {
      const QJsonObject o = body();
      if (!ok) return jsonError(res, 400, QStringLiteral("body must be a JSON object"));
      FailRule rule;
      rule.mode = o.value("mode").toString().toStdString();
      // A missing count defaults to one request.
      rule.count = o.value("count").toInt(1);
      rule.delayMs = o.value("delay_ms").toInt(0);
      rule.pathPrefix = lower(o.value("path_prefix").toString().toStdString());
      // Read as a double so that sizes above the int range survive.
      rule.bytes = (long long)o.value("bytes").toDouble(0);
      rule.text = o.value("text").toString().toStdString();
      std::lock_guard lock(stateMutex);
      // A count of zero or less clears every rule and skips mode validation, so {"count":0} alone
      // removes all failures.
      if (rule.count <= 0) {
        failRules.clear();
        return jsonOk(res);
      }
      if (rule.mode != "http500" && rule.mode != "slow" && rule.mode != "garbage" && rule.mode != "truncated" &&
          rule.mode != "close" && rule.mode != "huge" && rule.mode != "reply")
        return jsonError(res, 400,
                         QStringLiteral("mode must be http500, slow, garbage, truncated, close, huge or reply"));
      // Appended after existing rules, so an earlier rule with an overlapping prefix acts first.
      failRules.push_back(rule);
      jsonOk(res);
    } else if ((p == "update" || p == "news") && m == "POST") {
      const QJsonObject o = body();
      if (!ok || !o.value("text").isString()) return jsonError(res, 400, QStringLiteral("expected {\"text\": ...}"));
      const std::string text = o.value("text").toString().toStdString();
      if (p == "update")
        service.setUpdateText(text);
      else
        service.setNews(text);
      jsonOk(res);
    } else if (p == "keywords" && m == "POST") {
      const QJsonObject o = body();
      if (!ok || !o.value("words").isArray()) return jsonError(res, 400, QStringLiteral("expected {\"words\": [...]}"));
      std::vector<std::string> words;
      // Items that are not strings become empty strings, and setKeywords drops those.
      for (const QJsonValue& w : o.value("words").toArray()) words.push_back(w.toString().toStdString());
      service.setKeywords(words);
      jsonOk(res);
    } else if (p == "maintenance" && m == "POST") {
      const QJsonObject o = body();
      if (!ok) return jsonError(res, 400, QStringLiteral("body must be a JSON object"));
      // A missing or non-bool "on" turns maintenance off.
      service.setMaintenance(o.value("on").toBool());
      jsonOk(res);
    } else {
      jsonError(res, 404, QStringLiteral("unknown admin request"));
    }
  }
};

HttpFront::HttpFront(Service& service, FrontOptions options) : d(std::make_unique<Impl>(service, std::move(options))) {
  if (!d->options.logPath.empty()) {
    // The log is opened for appending. If opening fails, logging quietly stays on stderr.
    if (std::FILE* f = std::fopen(d->options.logPath.c_str(), "a")) d->log = f;
  }
  // Up to 16 requests are handled at once. A "slow" or "huge" failure holds one of these threads
  // for its whole duration.
  d->server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
  d->server.Get(".*", handler);
  // POST bodies come through a content reader: the library's own reading refuses a
  // url-encoded body over 8 KB (413), and a full gateway batch of 5000 numbers is ~75 KB.
  d->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    // The request is const, so its body is gathered into a copy that handle() then receives.
    httplib::Request full = req;
    if (req.is_multipart_form_data()) {
      // Multipart parts are read and discarded so the connection stays in step, and full.body
      // stays empty.
      read([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    } else {
      read([&full](const char* data, size_t n) {
        full.body.append(data, n);
        return true;
      });
    }
    d->handle(full, res);
  });
  // All other methods reach handle() with the body the library read itself.
  d->server.Put(".*", handler);
  d->server.Delete(".*", handler);
  d->server.Patch(".*", handler);
  d->server.Options(".*", handler);
}

HttpFront::~HttpFront() {
  // Only a file the constructor opened is closed.
  if (d->log != stderr) std::fclose(d->log);
}

int HttpFront::bind() {
  // Port 0 lets the library choose a free port and return it. A fixed port yields that port on
  // success or -1.
  if (d->options.port == 0)
    d->port = d->server.bind_to_any_port(d->options.host.c_str());
  else
    d->port = d->server.bind_to_port(d->options.host.c_str(), d->options.port) ? d->options.port : -1;
  return d->port;
}

bool HttpFront::listen() {
  // Must follow a successful bind(). It blocks until stop() and returns false when serving fails.
  return d->server.listen_after_bind();
}

void HttpFront::stop() {
  d->server.stop();
}

bool HttpFront::isRunning() const {
  return d->server.is_running();
}

}  // namespace standin
