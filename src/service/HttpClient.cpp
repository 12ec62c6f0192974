/*
 * Wraps libcurl in one blocking call. HttpPerform builds a fresh easy handle from an HttpRequest,
 * feeds the reply into a size-limited sink and reports transport success, status and whether the
 * request may have reached the service. Process-wide default time-outs live in two atomics that
 * DefaultHttpTimeouts reads. HttpGetText and HttpPostForm are shortcuts: they fill a request, call
 * HttpPerform and decode the body through DecodeBody, which picks GBK or a Qt decoder from the
 * declared charset. curl's global setup runs once, on the first HttpPerform.
 */
#include "service/HttpClient.h"

#include <curl/curl.h>

#include <QStringDecoder>

#include <atomic>
#include <mutex>

#include "platform/Gbk.h"
#include "platform/TextItems.h"

namespace {

// Seeded from HttpTimeouts' own member defaults (10000 and 30000 ms) and changed only by
// SetDefaultHttpTimeouts.
std::atomic<int> gConnectMs{HttpTimeouts{}.connectMs};
std::atomic<int> gTotalMs{HttpTimeouts{}.totalMs};

// curl_global_init must run before any easy handle is used; call_once runs it a single time even
// when the first calls come from several threads at once.
void ensureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body as it arrives, up to its limit; past it the write fails and curl ends the call.
struct BodySink {
  QByteArray* body;
  qint64 limit;
  bool over = false;
};

// curl's write callback. Returning anything but n makes curl end the transfer with a write error,
// and `over` records that the limit was the cause. Example: with a limit of 1048576 and 1048000
// bytes held, a 1000-byte chunk is refused because 1000 > 576.
size_t appendBody(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  const size_t n = size * count;
  if (qint64(n) > sink->limit - sink->body->size()) {
    sink->over = true;
    return 0;
  }
  sink->body->append(data, qsizetype(n));
  return n;
}

// Owns the easy handle and the header list of one call.
struct CurlCall {
  // curl_easy_init can return null; HttpPerform checks `easy` before using it.
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlCall() {
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

// Example: `text/html; Charset="GBK"` splits into "text/html" and `Charset="GBK"`. The second
// matches "charset=" case-insensitively, loses its quotes and returns "gbk". With no charset part
// the result is empty.
QByteArray charsetOf(const QByteArray& contentType) {
  for (QByteArray part : contentType.split(';')) {
    part = part.trimmed();
    if (part.toLower().startsWith("charset=")) {
      QByteArray value = part.mid(8).trimmed();
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
      return value.trimmed().toLower();
    }
  }
  return {};
}

// After a failed call: whether any of the request may have gone out. Only the errors of
// the steps before sending (name, connection, TLS, the address itself) with nothing
// written and the transfer never begun count as "not sent"; every other case might have
// reached the service.
bool mayHaveSent(CURL* h, CURLcode rc) {
  // These codes only make a call a candidate for "not sent". Even then, a non-zero request size or
  // pretransfer time shows curl got as far as sending. CURLE_OPERATION_TIMEDOUT is listed for a
  // time-out while connecting; the byte checks below catch a later one.
  switch (rc) {
    case CURLE_FAILED_INIT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_OUT_OF_MEMORY:
      break;
    default:
      return true;
  }
  long requestBytes = 0;
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  return requestBytes > 0 || pretransfer > 0;
}

}  // namespace

HttpTimeouts DefaultHttpTimeouts() {
  return HttpTimeouts{gConnectMs.load(), gTotalMs.load()};
}

void SetDefaultHttpTimeouts(const HttpTimeouts& timeouts) {
  gConnectMs.store(timeouts.connectMs);
  gTotalMs.store(timeouts.totalMs);
}

namespace {

struct UploadStop {
  const std::atomic<bool>* flag = nullptr;
  bool fired = false;
};

// curl's progress callback, where a non-zero return ends the call with CURLE_ABORTED_BY_CALLBACK.
// The call goes on while the flag is clear or once ulnow reaches ultotal. While ultotal is still
// 0, a set flag stops it. `fired` lets HttpPerform tell this abort from any other.
int stopUnfinishedUpload(void* data, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* stop = static_cast<UploadStop*>(data);
  if (!stop->flag->load() || (ultotal > 0 && ulnow >= ultotal)) return 0;
  stop->fired = true;
  return 1;
}

}  // namespace

HttpResponse HttpPerform(const HttpRequest& request) {
  ensureCurlInitialised();
  HttpResponse response;
  CurlCall call;
  if (!call.easy) {
    response.error = QStringLiteral("HTTP client not available");
    return response;
  }
  CURL* h = call.easy;
  const QByteArray url = request.url.toUtf8();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, which is required when calls run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host being contacted.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeouts.connectMs));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.timeouts.totalMs));
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (request.followRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  }
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The size is set explicitly, so an empty body goes out as Content-Length: 0.
    // CURLOPT_POSTFIELDS does not copy, and `request` stays alive until curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
  } else if (request.method != "GET") {
    // Any other method, e.g. "PUT", is sent as a custom verb with no body set here.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }
  for (const QByteArray& line : request.headers) call.headers = curl_slist_append(call.headers, line.constData());
  // curl would otherwise hold a larger POST body back behind "Expect: 100-continue".
  if (request.method == "POST") call.headers = curl_slist_append(call.headers, "Expect:");
  if (call.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, call.headers);
  // The sink and `stop` below live in this frame; curl uses the pointers to them only inside
  // curl_easy_perform.
  BodySink sink{&response.body, request.maxReplyBytes};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // A reply that announces its length is refused before its body comes.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxReplyBytes));

  UploadStop stop{request.stopUpload};
  if (request.stopUpload) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &stopUnfinishedUpload);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode rc = curl_easy_perform(h);
  // Only an abort raised by stopUnfinishedUpload counts as stopped.
  response.stopped = rc == CURLE_ABORTED_BY_CALLBACK && stop.fired;
  // A stopped call counts as unsent even if part of it was written, because the service cannot
  // take an unfinished request.
  response.requestSent = !response.stopped && (rc == CURLE_OK || mayHaveSent(h, rc));
  if (rc != CURLE_OK) {
    // Either appendBody refused a chunk, or curl refused an announced length through
    // CURLOPT_MAXFILESIZE_LARGE.
    response.tooLarge = sink.over || rc == CURLE_FILESIZE_EXCEEDED;
    response.error = response.tooLarge ? QStringLiteral("reply larger than %1 bytes").arg(request.maxReplyBytes)
                                       : QString::fromUtf8(curl_easy_strerror(rc));
    // A partial body is dropped, so a failed call never hands back a cut-off reply.
    response.body.clear();
    return response;
  }
  // Set for any status, including 4xx and 5xx; callers judge the status themselves.
  response.transportOk = true;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  char* contentType = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    response.contentType = QByteArray(contentType);
  return response;
}

QString DecodeBody(const QByteArray& body, const QByteArray& contentType, const QByteArray& fallback) {
  QByteArray charset = charsetOf(contentType);
  // A declared charset always beats the fallback. Example: with no Content-Type and a fallback of
  // "GBK", the charset becomes "gbk" and goes to Gbk::decode.
  if (charset.isEmpty()) charset = fallback.toLower();
  if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936" || charset == "x-gbk" ||
      charset == "windows-936")
    return Gbk::decode(body);
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.constData());
  // A name Qt does not know, or an empty one, decodes as UTF-8.
  if (!encoding) encoding = QStringConverter::Utf8;
  QStringDecoder decoder(*encoding);
  return decoder.decode(body);
}

QString HttpGetText(const QString& url) {
  return HttpGetText(url, DefaultHttpTimeouts());
}

QString HttpGetText(const QString& url, const HttpTimeouts& timeouts) {
  HttpRequest request;
  request.url = url;
  request.followRedirects = true;
  request.timeouts = timeouts;
  const HttpResponse response = HttpPerform(request);
  // Any status but 200 gives the empty text, including a 3xx left over once the redirect limit of
  // 10 is reached.
  if (!response.transportOk || response.status != 200) return QString();
  return TrimBlanks(DecodeBody(response.body, response.contentType));
}

HttpFormReply HttpPostForm(const QString& url, const QByteArray& body, const QByteArray& contentType,
                           const HttpTimeouts& timeouts, qint64 maxReplyBytes) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  // HTTP/1.0 with redirects left unfollowed (followRedirects keeps its false default).
  request.http10 = true;
  request.body = body;
  request.headers.append("Content-Type: " + contentType);
  request.timeouts = timeouts;
  request.maxReplyBytes = maxReplyBytes;
  const HttpResponse response = HttpPerform(request);
  HttpFormReply reply;
  reply.status = response.status;
  reply.bytes = response.body;
  // Decoded even when the status is not 2xx. After a transport failure the body was cleared, so
  // the text is empty.
  reply.text = DecodeBody(response.body, response.contentType, "gbk");
  reply.ok = response.transportOk && response.status >= 200 && response.status < 300;
  reply.requestSent = response.requestSent;
  if (!response.transportOk) {
    reply.error = response.error;
  } else if (!reply.ok) {
    // Reached only with a reply outside 2xx; an ok reply leaves `error` empty.
    reply.error = QStringLiteral("HTTP %1").arg(response.status);
  }
  return reply;
}
