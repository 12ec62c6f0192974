#pragma once
// The SOAP 1.1 web service of the messaging service ("/Service.asmx"), document/literal
// wrapped, namespace "http://tempuri.org/". `Service1Soap` declares its twelve
// operations; `HTTPRIO` is the one client object that talks to it (owned by the login
// window). Every call blocks until the reply arrives; a SOAP Fault, an HTTP error status,
// a transport failure or an unreadable reply throws SoapError.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <stdexcept>
#include <variant>

#include "service/HttpClient.h"

class SoapError : public std::runtime_error {
 public:
  explicit SoapError(const QString& message, bool requestSent = false);
  QString message() const { return message_; }
  // Whether the request may have reached the service (it was written, and no whole,
  // readable reply came back): the operation may well have been carried out.
  bool requestSent() const { return requestSent_; }

 private:
  QString message_;
  bool requestSent_ = false;
};

// The service answered with a SOAP Fault; the message is its faultstring.
class SoapFault : public SoapError {
 public:
  using SoapError::SoapError;
};

// The call was stopped while its request was still being sent: the service has nothing.
class SoapStopped : public SoapError {
 public:
  SoapStopped() : SoapError(QStringLiteral("stopped before the request was sent")) {}
};

// One parameter of an operation: a string, or bytes (sent as Base64).
struct SoapParam {
  QString name;
  std::variant<QString, QByteArray> value;
};

namespace Soap {
inline constexpr char kNamespace[] = "http://tempuri.org/";
inline constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The request document of one call: the envelope whose Body holds the wrapper element
// named `operation`, with one child per parameter in the given order.
QByteArray BuildEnvelope(const QString& operation, const QList<SoapParam>& params);
// The text of the single result element of a response envelope. Throws SoapError on a
// Fault (SoapFault with its faultstring) and on a document that is not a SOAP response.
QString ParseResponse(const QByteArray& body);
}  // namespace Soap

class Service1Soap {
 public:
  virtual ~Service1Soap() = default;
  virtual QString RegineUser(const QString& uid, const QString& pwd, const QString& agent_code, const QString& co_name,
                             const QString& link_man, const QString& mob) = 0;
  virtual QString GetUserInfo(const QString& uid, const QString& pwd) = 0;
  virtual QString EditUserPwd(const QString& uid, const QString& pwd, const QString& newpwd) = 0;
  virtual QString SendMessages(const QString& uid, const QString& pwd, const QString& tos, const QString& msg,
                               const QString& otime) = 0;
  virtual QString SendFax(const QString& uid, const QString& pwd, const QString& faxno, const QString& men,
                          const QString& title, const QByteArray& Bytes, const QString& FileName) = 0;
  virtual QString SendMMS(const QString& uid, const QString& pwd, const QString& mobno, const QString& title,
                          const QString& content, const QByteArray& Bytes, const QString& mmsFileName) = 0;
  virtual QString GetMessageInfo(const QString& snum) = 0;
  virtual QString SendVoice(const QString& uid, const QString& pwd, const QString& vto, const QString& vtxt,
                            const QString& mode, const QByteArray& FileBytes, const QString& svrno,
                            const QString& str_time, const QString& end_time) = 0;
  virtual QString GetFaxRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                               const QString& EndDate) = 0;
  virtual QString GetVoiceRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                                 const QString& EndDate) = 0;
  virtual QString GetMessageRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                                   const QString& EndDate) = 0;
  virtual QString TelCall(const QString& uid, const QString& pwd, const QString& host_call, const QString& caller) = 0;
};

// The SOAP-over-HTTP client. Callers set the endpoint (the Session's `service_url`, as
// their own rules trim it) before each call; the URL is used exactly as given.
class HTTPRIO : public Service1Soap {
 public:
  HTTPRIO();

  void setURL(const QString& url) { url_ = url; }
  QString URL() const { return url_; }
  // "Borland SOAP 1.2" unless changed.
  void setAgent(const QString& agent) { agent_ = agent; }
  QString agent() const { return agent_; }
  // On (the default): Content-Type text/xml; charset="utf-8". Off: plain text/xml.
  void setUseUtf8InHeader(bool on) { utf8InHeader_ = on; }
  void setTimeouts(const HttpTimeouts& timeouts) { timeouts_ = timeouts; }
  // A flag that stops a call whose request is still being sent (SoapStopped is thrown).
  void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

  // One call of any operation: POST of the envelope with its SOAPAction.
  QString call(const QString& operation, const QList<SoapParam>& params);

  QString RegineUser(const QString& uid, const QString& pwd, const QString& agent_code, const QString& co_name,
                     const QString& link_man, const QString& mob) override;
  QString GetUserInfo(const QString& uid, const QString& pwd) override;
  QString EditUserPwd(const QString& uid, const QString& pwd, const QString& newpwd) override;
  QString SendMessages(const QString& uid, const QString& pwd, const QString& tos, const QString& msg,
                       const QString& otime) override;
  QString SendFax(const QString& uid, const QString& pwd, const QString& faxno, const QString& men,
                  const QString& title, const QByteArray& Bytes, const QString& FileName) override;
  QString SendMMS(const QString& uid, const QString& pwd, const QString& mobno, const QString& title,
                  const QString& content, const QByteArray& Bytes, const QString& mmsFileName) override;
  QString GetMessageInfo(const QString& snum) override;
  QString SendVoice(const QString& uid, const QString& pwd, const QString& vto, const QString& vtxt,
                    const QString& mode, const QByteArray& FileBytes, const QString& svrno, const QString& str_time,
                    const QString& end_time) override;
  QString GetFaxRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                       const QString& EndDate) override;
  QString GetVoiceRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                         const QString& EndDate) override;
  QString GetMessageRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
                           const QString& EndDate) override;
  QString TelCall(const QString& uid, const QString& pwd, const QString& host_call, const QString& caller) override;

 private:
  QString url_;
  QString agent_ = QStringLiteral("Borland SOAP 1.2");
  bool utf8InHeader_ = true;
  // Attachments travel inside the request, so the whole call may take longer than a page.
  HttpTimeouts timeouts_{10000, 120000};
  const std::atomic<bool>* stop_ = nullptr;
};

// Task submissions (SendVoice, SendMMS, SendFax) answer a task number of four characters
// or more, or a short failure code ("-01" ... "-09").
bool IsTaskNumber(const QString& reply);
// The task number of an accepted reply: the reply without surrounding blanks.
QString TaskNumber(const QString& reply);
