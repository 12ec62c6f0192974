/*
 * Implements the SOAP client. BuildEnvelope writes the request document, HTTPRIO::call posts it
 * through HttpPerform with its SOAPAction and Content-Type headers, and ParseResponse reads the
 * reply with a depth-limited reader, returning the result text or throwing. Failures become
 * SoapStopped when the upload was stopped, SoapFault for the service's own Fault and SoapError
 * otherwise; requestSent tells callers whether the operation may have run. Each operation method
 * only packs its arguments, in order, into a SoapParam list for call.
 */
#include "service/Service.h"

#include <QXmlStreamWriter>

#include "platform/BoundedXml.h"
#include "platform/TextItems.h"

// The message is kept twice: as std::string for what() and as the QString that message() returns.
SoapError::SoapError(const QString& message, bool requestSent)
    : std::runtime_error(message.toStdString()), message_(message), requestSent_(requestSent) {}

namespace {

// Writes one parameter element. A carriage return goes as a character reference:
// written raw, every XML reader would turn a CR LF of the text into a lone LF.
void writeTextElement(QXmlStreamWriter& w, const QString& ns, const QString& name, const QString& text) {
  w.writeStartElement(ns, name);
  // Example: "a\r\nb" splits into "a" and "\nb" and is written as "a", a #13 reference, then
  // "\nb". Empty pieces write nothing, so a lone "\r" yields only the reference.
  const QStringList pieces = text.split(u'\r');
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) w.writeEntityReference(QStringLiteral("#13"));
    if (!pieces[i].isEmpty()) w.writeCharacters(pieces[i]);
  }
  w.writeEndElement();
}

}  // namespace

namespace Soap {

QByteArray BuildEnvelope(const QString& operation, const QList<SoapParam>& params) {
  // Parameters named by `operation` and `p.name` are written in the target namespace given as the
  // default, so they carry no prefix; the envelope elements use the "soap" prefix.
  const QString tns = QString::fromLatin1(kNamespace);
  const QString env = QString::fromLatin1(kEnvelopeNamespace);
  QByteArray doc;
  QXmlStreamWriter w(&doc);
  w.writeStartDocument();
  w.writeNamespace(env, QStringLiteral("soap"));
  w.writeStartElement(env, QStringLiteral("Envelope"));
  w.writeStartElement(env, QStringLiteral("Body"));
  w.writeDefaultNamespace(tns);
  w.writeStartElement(tns, operation);
  for (const SoapParam& p : params) {
    // A byte value goes as Base64 text in the same kind of element as a string.
    if (const auto* bytes = std::get_if<QByteArray>(&p.value)) {
      writeTextElement(w, tns, p.name, QString::fromLatin1(bytes->toBase64()));
    } else {
      writeTextElement(w, tns, p.name, std::get<QString>(p.value));
    }
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  // Thrown before any HTTP is attempted, so requestSent keeps its false default.
  if (w.hasError()) throw SoapError(QStringLiteral("The request of %1 could not be written").arg(operation));
  return doc;
}

namespace {

// Replies are read with a depth limit: an envelope, its body, the response
// wrapper and the result are four levels; a Fault's detail may nest a little
// more. Anything deeper is no reply of this service.
constexpr int kMaxDepth = 32;

// Moves the reader to the next start element inside the current one; false at its end.
bool nextChild(BoundedXml& r) {
  // Returns false both at the end tag of the current element and on a reader error; callers test
  // hasError afterwards to tell the two apart.
  return r.readNextStartElement();
}

[[noreturn]] void unreadable(const BoundedXml& r, const QString& what) {
  QString message = QStringLiteral("Unreadable SOAP reply: %1").arg(what);
  if (r.hasError()) message += QStringLiteral(" (%1)").arg(r.errorString());
  // requestSent stays false here; HTTPRIO::call rethrows parse failures with it set to true, since
  // a reply did arrive.
  throw SoapError(message);
}

// Reads a Fault element (the reader on its start) and throws its faultstring.
[[noreturn]] void throwFault(BoundedXml& r) {
  QString faultString;
  QString faultCode;
  while (nextChild(r)) {
    if (r.name() == u"faultstring") {
      faultString = r.readElementText(true);
    } else if (r.name() == u"faultcode") {
      faultCode = r.readElementText(true);
    } else {
      r.skipCurrentElement();
    }
  }
  if (r.hasError()) unreadable(r, QStringLiteral("broken Fault"));
  faultString = faultString.trimmed();
  // A blank faultstring falls back to the faultcode, then to the fixed "SOAP Fault", so the
  // message is never empty.
  if (faultString.isEmpty()) faultString = faultCode.trimmed();
  if (faultString.isEmpty()) faultString = QStringLiteral("SOAP Fault");
  throw SoapFault(faultString);
}

}  // namespace

QString ParseResponse(const QByteArray& body) {
  const QString env = QString::fromLatin1(kEnvelopeNamespace);
  // The reply's size is bounded by the transport; so is the text of one element.
  BoundedXml r(body, kMaxDepth, body.size());
  // The root must be an Envelope in the SOAP envelope namespace; a different namespace is rejected
  // even if the local name matches.
  if (!r.readNextStartElement() || r.name() != u"Envelope" || r.namespaceUri() != env)
    unreadable(r, QStringLiteral("no SOAP envelope"));
  bool inBody = false;
  // Elements before Body, such as a Header, are skipped whole.
  while (nextChild(r)) {
    if (r.name() == u"Body" && r.namespaceUri() == env) {
      inBody = true;
      break;
    }
    r.skipCurrentElement();
  }
  if (!inBody) unreadable(r, QStringLiteral("no SOAP Body"));
  if (!nextChild(r)) unreadable(r, QStringLiteral("empty SOAP Body"));
  // The first child of Body is either a Fault, which throws, or the response wrapper, whose first
  // child holds the result. Later siblings of the result are not inspected, only checked for
  // well-formedness below.
  if (r.name() == u"Fault" && r.namespaceUri() == env) throwFault(r);

  // The response wrapper holds one result element; a wrapper without it carries an
  // empty (null) result.
  QString result;
  if (nextChild(r)) {
    result = r.readElementText();
    if (r.hasError()) unreadable(r, QStringLiteral("bad result element"));
  }
  // The rest of the document must be well-formed too: a cut-off reply is no reply.
  while (!r.atEnd() && !r.hasError()) r.readNext();
  if (r.hasError()) unreadable(r, QStringLiteral("broken document"));
  return result;
}

}  // namespace Soap

HTTPRIO::HTTPRIO() = default;

QString HTTPRIO::call(const QString& operation, const QList<SoapParam>& params) {
  HttpRequest request;
  request.method = "POST";
  request.url = url_;
  request.timeouts = timeouts_;
  request.maxReplyBytes = kSoapReplyLimit;
  request.stopUpload = stop_;
  request.body = Soap::BuildEnvelope(operation, params);
  // Only the header changes with this flag; the body is the same bytes from BuildEnvelope either
  // way.
  request.headers.append(utf8InHeader_ ? QByteArray("Content-Type: text/xml; charset=\"utf-8\"")
                                       : QByteArray("Content-Type: text/xml"));
  // SOAPAction is the namespace followed directly by the operation name, enclosed in double
  // quotes.
  request.headers.append("SOAPAction: \"" + QByteArray(Soap::kNamespace) + operation.toUtf8() + '"');
  request.headers.append("User-Agent: " + agent_.toUtf8());
  const HttpResponse response = HttpPerform(request);
  // Checked before transportOk, because a stopped call also fails at the transport.
  if (response.stopped) throw SoapStopped();
  // A transport failure keeps HttpPerform's verdict on whether anything may have been sent.
  if (!response.transportOk) throw SoapError(response.error, response.requestSent);
  // From here a reply came. A Fault is the service's own refusal; a reply that cannot be
  // read leaves it open whether the service carried the operation out.
  if (response.status == 200) {
    try {
      return Soap::ParseResponse(response.body);
    } catch (const SoapFault&) {
      throw;
    } catch (const SoapError& e) {
      throw SoapError(e.message(), true);
    }
  }
  // An error status usually carries a Fault, whose text says more than the status.
  try {
    // With a non-200 status the body is parsed only to find a Fault. Example: 500 with a Fault
    // throws SoapFault with its text; 500 with an HTML page ends in "HTTP error 500". A body that
    // parses cleanly also ends there.
    Soap::ParseResponse(response.body);
  } catch (const SoapFault&) {
    throw;
  } catch (const SoapError&) {
  }
  throw SoapError(QStringLiteral("HTTP error %1").arg(response.status), true);
}

namespace {
// Builds string parameters in the order listed, and BuildEnvelope writes them in that same order.
QList<SoapParam> strings(std::initializer_list<std::pair<const char*, QString>> list) {
  QList<SoapParam> params;
  for (const auto& [name, value] : list) params.append({QString::fromLatin1(name), value});
  return params;
}
}  // namespace

QString HTTPRIO::RegineUser(const QString& uid, const QString& pwd, const QString& agent_code, const QString& co_name,
                            const QString& link_man, const QString& mob) {
  return call(QStringLiteral("RegineUser"), strings({{"uid", uid},
                                                     {"pwd", pwd},
                                                     {"agent_code", agent_code},
                                                     {"co_name", co_name},
                                                     {"link_man", link_man},
                                                     {"mob", mob}}));
}

QString HTTPRIO::GetUserInfo(const QString& uid, const QString& pwd) {
  return call(QStringLiteral("GetUserInfo"), strings({{"uid", uid}, {"pwd", pwd}}));
}

QString HTTPRIO::EditUserPwd(const QString& uid, const QString& pwd, const QString& newpwd) {
  return call(QStringLiteral("EditUserPwd"), strings({{"uid", uid}, {"pwd", pwd}, {"newpwd", newpwd}}));
}

QString HTTPRIO::SendMessages(const QString& uid, const QString& pwd, const QString& tos, const QString& msg,
                              const QString& otime) {
  return call(QStringLiteral("SendMessages"),
              strings({{"uid", uid}, {"pwd", pwd}, {"tos", tos}, {"msg", msg}, {"otime", otime}}));
}

QString HTTPRIO::SendFax(const QString& uid, const QString& pwd, const QString& faxno, const QString& men,
                         const QString& title, const QByteArray& Bytes, const QString& FileName) {
  QList<SoapParam> params = strings({{"uid", uid}, {"pwd", pwd}, {"faxno", faxno}, {"men", men}, {"title", title}});
  // The byte parameter's place in this list is its place in the envelope, between the string
  // parameters.
  params.append({QStringLiteral("Bytes"), Bytes});
  params.append({QStringLiteral("FileName"), FileName});
  return call(QStringLiteral("SendFax"), params);
}

QString HTTPRIO::SendMMS(const QString& uid, const QString& pwd, const QString& mobno, const QString& title,
                         const QString& content, const QByteArray& Bytes, const QString& mmsFileName) {
  QList<SoapParam> params =
      strings({{"uid", uid}, {"pwd", pwd}, {"mobno", mobno}, {"title", title}, {"content", content}});
  params.append({QStringLiteral("Bytes"), Bytes});
  params.append({QStringLiteral("mmsFileName"), mmsFileName});
  return call(QStringLiteral("SendMMS"), params);
}

QString HTTPRIO::GetMessageInfo(const QString& snum) {
  return call(QStringLiteral("GetMessageInfo"), strings({{"snum", snum}}));
}

QString HTTPRIO::SendVoice(const QString& uid, const QString& pwd, const QString& vto, const QString& vtxt,
                           const QString& mode, const QByteArray& FileBytes, const QString& svrno,
                           const QString& str_time, const QString& end_time) {
  QList<SoapParam> params = strings({{"uid", uid}, {"pwd", pwd}, {"vto", vto}, {"vtxt", vtxt}, {"mode", mode}});
  params.append({QStringLiteral("FileBytes"), FileBytes});
  // Appending a list adds its three string parameters after FileBytes, in order.
  params.append(strings({{"svrno", svrno}, {"str_time", str_time}, {"end_time", end_time}}));
  return call(QStringLiteral("SendVoice"), params);
}

QString HTTPRIO::GetFaxRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                              const QString& EndDate) {
  return call(QStringLiteral("GetFaxRecord"),
              strings({{"uid", uid}, {"pwd", pwd}, {"num", num}, {"StartDate", StartDate}, {"EndDate", EndDate}}));
}

QString HTTPRIO::GetVoiceRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                                const QString& EndDate) {
  return call(QStringLiteral("GetVoiceRecord"),
              strings({{"uid", uid}, {"pwd", pwd}, {"num", num}, {"StartDate", StartDate}, {"EndDate", EndDate}}));
}

QString HTTPRIO::GetMessageRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                                  const QString& EndDate) {
  return call(QStringLiteral("GetMessageRecord"),
              strings({{"uid", uid}, {"pwd", pwd}, {"num", num}, {"StartDate", StartDate}, {"EndDate", EndDate}}));
}

QString HTTPRIO::TelCall(const QString& uid, const QString& pwd, const QString& host_call, const QString& caller) {
  return call(QStringLiteral("TelCall"),
              strings({{"uid", uid}, {"pwd", pwd}, {"host_call", host_call}, {"caller", caller}}));
}

bool IsTaskNumber(const QString& reply) {
  // Example: " -05 " trims to "-05", three characters, so it is not a task number; "12345" is one.
  return TrimBlanks(reply).size() >= 4;
}

QString TaskNumber(const QString& reply) {
  // Does not check the length itself; IsTaskNumber decides whether the reply was accepted.
  return TrimBlanks(reply);
}
