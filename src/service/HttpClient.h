#pragma once
// Every HTTP request of the program goes through here: libcurl, one easy handle per
// call, blocking, callable from any thread. Certificates are checked; only http and
// https addresses are fetched.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

struct HttpTimeouts {
  int connectMs = 10000;  // until the connection stands
  int totalMs = 30000;    // the whole request, reply included
};

// The time-outs used when a call names none. Tests shorten them.
HttpTimeouts DefaultHttpTimeouts();
void SetDefaultHttpTimeouts(const HttpTimeouts& timeouts);

// The most a reply may carry. A longer reply is a failed call, like a broken connection:
// nothing the service sends is that long, and reading on would only fill the memory.
inline constexpr qint64 kPageReplyLimit = qint64(1) << 20;  // login, balance, sign-up, update file, news
inline constexpr qint64 kFormReplyLimit = qint64(4) << 20;  // the gateway's form posts and the reply fetch
inline constexpr qint64 kSoapReplyLimit = qint64(8) << 20;  // SOAP envelopes, record lists included

struct HttpRequest {
  QByteArray method = "GET";  // "GET" or "POST"
  QString url;
  QList<QByteArray> headers;  // "Name: value" lines added to curl's own
  QByteArray body;            // sent for POST (an empty body is sent as Content-Length: 0)
  bool http10 = false;        // HTTP/1.0 instead of HTTP/1.1
  bool followRedirects = false;
  HttpTimeouts timeouts = DefaultHttpTimeouts();
  qint64 maxReplyBytes = kPageReplyLimit;  // a longer body fails the call
  // Set from another thread: the call ends while its body is still being sent (the service
  // cannot take an unfinished request). Once the whole request is out it has no effect.
  const std::atomic<bool>* stopUpload = nullptr;
};

struct HttpResponse {
  bool transportOk = false;  // a complete reply arrived (whatever its status)
  long status = 0;
  QByteArray contentType;  // the reply's Content-Type header, if any
  QByteArray body;
  QString error;          // what went wrong in the transport, for messages
  bool tooLarge = false;  // the body passed maxReplyBytes (transportOk is false)
  // Whether the request may have reached the service. False only when the call failed
  // before a byte of it was written (no name, no connection, no TLS, a bad address);
  // a reply cut off, a time-out after connecting or any reply at all leaves it true.
  bool requestSent = false;
  // The call ended on stopUpload before the whole request was out (requestSent is false).
  bool stopped = false;
};

HttpResponse HttpPerform(const HttpRequest& request);

// The body decoded by the charset the reply declares (GBK, GB2312 and GB18030 through
// the GBK helper; UTF-8, UTF-16, Latin-1 by name); without one, by `fallback`.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType, const QByteArray& fallback = "utf-8");

// GET `url` with no headers of our own. The body (by its declared charset, UTF-8 when
// none) without leading and trailing blanks and control characters when the status is
// 200; the empty text on every failure (bad address, no connection, time-out, any other
// status). Redirects are followed.
QString HttpGetText(const QString& url);
QString HttpGetText(const QString& url, const HttpTimeouts& timeouts);

struct HttpFormReply {
  bool ok = false;           // a reply with a 2xx status arrived
  long status = 0;           // 0 when no reply came
  QString text;              // the body, by its declared charset (GBK when none)
  QByteArray bytes;          // the body as received
  QString error;             // transport error or "HTTP <status>" when !ok
  bool requestSent = false;  // as HttpResponse::requestSent: false means surely not received
};

// The form post of the SMS gateway and of the reply fetch: POST with HTTP/1.0, the given
// Content-Type and the body as given (already encoded; may be empty). No redirects.
HttpFormReply HttpPostForm(const QString& url, const QByteArray& body,
                           const QByteArray& contentType = "application/x-www-form-urlencoded",
                           const HttpTimeouts& timeouts = DefaultHttpTimeouts(),
                           qint64 maxReplyBytes = kFormReplyLimit);
