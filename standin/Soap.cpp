/*
 * Parses SOAP 1.1 requests for the Service1 operations, passes them to Service, and answers with
 * SOAP envelopes; the same operation table also drives the WSDL and the help page. handleSoap
 * reads the Envelope and Body, looks the operation element up in operations(), checks the
 * SOAPAction header against it, and gathers the operation's child elements into Args, decoding
 * Base64 parameters. call() maps those to a Service method, and result() wraps the returned
 * string. Every failure becomes a fault() with HTTP status 500. A new operation added to the table
 * must also get a branch in call(), or it answers "-04".
 */
#include "Soap.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>
#include <vector>

#include "Codec.h"
#include "Service.h"

namespace standin {
namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kTempuri = QStringLiteral("http://tempuri.org/");

// A parameter marked bytes is typed s:base64Binary in the WSDL and is decoded from Base64 before
// Service sees it.
struct Parameter {
  const char* name;
  bool bytes;
};

struct Operation {
  const char* name;
  std::vector<Parameter> parameters;
};

// Built once on first use as a function-local static. Its order sets the order of the WSDL and the
// help page. Names are matched exactly and case-sensitively, so they must stay spelled as they
// are.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"RegineUser",
       {{"uid", false},
        {"pwd", false},
        {"agent_code", false},
        {"co_name", false},
        {"link_man", false},
        {"mob", false}}},
      {"GetUserInfo", {{"uid", false}, {"pwd", false}}},
      {"EditUserPwd", {{"uid", false}, {"pwd", false}, {"newpwd", false}}},
      {"SendMessages", {{"uid", false}, {"pwd", false}, {"tos", false}, {"msg", false}, {"otime", false}}},
      {"SendFax",
       {{"uid", false},
        {"pwd", false},
        {"faxno", false},
        {"men", false},
        {"title", false},
        {"Bytes", true},
        {"FileName", false}}},
      {"SendMMS",
       {{"uid", false},
        {"pwd", false},
        {"mobno", false},
        {"title", false},
        {"content", false},
        {"Bytes", true},
        {"mmsFileName", false}}},
      {"GetMessageInfo", {{"snum", false}}},
      {"SendVoice",
       {{"uid", false},
        {"pwd", false},
        {"vto", false},
        {"vtxt", false},
        {"mode", false},
        {"FileBytes", true},
        {"svrno", false},
        {"str_time", false},
        {"end_time", false}}},
      {"GetFaxRecord", {{"uid", false}, {"pwd", false}, {"num", false}, {"StartDate", false}, {"EndDate", false}}},
      {"GetVoiceRecord", {{"uid", false}, {"pwd", false}, {"num", false}, {"StartDate", false}, {"EndDate", false}}},
      {"GetMessageRecord", {{"uid", false}, {"pwd", false}, {"num", false}, {"StartDate", false}, {"EndDate", false}}},
      {"TelCall", {{"uid", false}, {"pwd", false}, {"host_call", false}, {"caller", false}}},
  };
  return ops;
}

// Linear search over the table; returns nullptr for an unknown name.
const Operation* findOperation(const QString& name) {
  for (const Operation& op : operations())
    if (name == QLatin1String(op.name)) return &op;
  return nullptr;
}

// The namespace declarations land on the Envelope element. Envelope and Body are left open, and
// callers close them with writeEndDocument, which ends every open element.
void startEnvelope(QXmlStreamWriter& w) {
  w.writeStartDocument();
  w.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
  w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
  w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
  w.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
  w.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
}

// The code gets the "soap:" prefix, so "Client" is written as "soap:Client". The status is 500, as
// SOAP 1.1 over HTTP uses for faults. writeEndElement closes only Fault; writeEndDocument closes
// Body and Envelope.
SoapReply fault(const QString& code, const QString& text) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  startEnvelope(w);
  w.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
  w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:") + code);
  w.writeTextElement(QStringLiteral("faultstring"), text);
  w.writeEmptyElement(QStringLiteral("detail"));
  w.writeEndElement();
  w.writeEndDocument();
  return {500, out.toStdString()};
}

// For GetUserInfo this writes GetUserInfoResponse holding GetUserInfoResult with the text, in the
// tempuri namespace, and answers 200.
SoapReply result(const Operation& op, const std::string& text) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  startEnvelope(w);
  w.writeStartElement(QLatin1String(op.name) + QStringLiteral("Response"));
  // Declared after the start element, so the default namespace applies to the Response element and
  // is inherited by the Result child.
  w.writeDefaultNamespace(kTempuri);
  // Control characters have no place in XML 1.0; drop them rather than write a broken reply.
  QString value = QString::fromStdString(text);
  // Tab, LF and CR are kept because XML 1.0 allows them; every other character below 0x20 is
  // removed.
  value.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
  w.writeTextElement(QLatin1String(op.name) + QStringLiteral("Result"), value);
  w.writeEndElement();
  w.writeEndDocument();
  return {200, out.toStdString()};
}

using Args = std::map<std::string, std::string>;

// Args is non-const because operator[] inserts an empty string for each absent parameter, so a
// missing element reaches Service as "". The final "-04" is reached only for a table name with no
// branch here.
std::string call(Service& s, const std::string& op, Args& a) {
  if (op == "RegineUser")
    return s.registerUser(a["uid"], a["pwd"], a["agent_code"], a["co_name"], a["link_man"], a["mob"]);
  if (op == "GetUserInfo") return s.getUserInfo(a["uid"], a["pwd"]);
  if (op == "EditUserPwd") return s.changePassword(a["uid"], a["pwd"], a["newpwd"]);
  if (op == "SendMessages") return s.gateway(a["uid"], a["pwd"], a["tos"], a["msg"], a["otime"]);
  if (op == "SendFax")
    return s.sendFax(a["uid"], a["pwd"], a["faxno"], a["men"], a["title"], a["Bytes"], a["FileName"]);
  if (op == "SendMMS")
    return s.sendMms(a["uid"], a["pwd"], a["mobno"], a["title"], a["content"], a["Bytes"], a["mmsFileName"]);
  if (op == "GetMessageInfo") return s.messageInfo(a["snum"]);
  if (op == "SendVoice")
    return s.sendVoice(a["uid"], a["pwd"], a["vto"], a["vtxt"], a["mode"], a["FileBytes"], a["svrno"]);
  if (op == "GetFaxRecord") return s.records("fax", a["uid"], a["pwd"], a["num"], a["StartDate"], a["EndDate"]);
  if (op == "GetVoiceRecord") return s.records("voice", a["uid"], a["pwd"], a["num"], a["StartDate"], a["EndDate"]);
  if (op == "GetMessageRecord") return s.messageRecords(a["uid"], a["pwd"], a["num"], a["StartDate"], a["EndDate"]);
  if (op == "TelCall") return s.callback(a["uid"], a["pwd"], a["host_call"], a["caller"]);
  return "-04";
}

}  // namespace

// The order of steps is: Envelope, then Body, then the operation element, then SOAPAction, then
// parameters, then a well-formedness check. Service is called only after the whole document has
// been read without error, so a broken request has no side effects.
SoapReply handleSoap(Service& service, const std::string& body, const std::string& soapAction) {
  QXmlStreamReader r(QByteArray::fromStdString(body));
  // Envelope
  if (!r.readNextStartElement()) return fault("Client", QStringLiteral("The request is not XML: ") + r.errorString());
  if (r.name() != QLatin1String("Envelope") || r.namespaceUri() != kEnvelopeNs)
    return fault("VersionMismatch", QStringLiteral("The root element is not a SOAP 1.1 Envelope."));
  // Header (skipped) and Body
  bool inBody = false;
  // Elements before Body, such as a Header, are skipped whole. The loop stops at the first Body in
  // the envelope namespace.
  while (r.readNextStartElement()) {
    if (r.namespaceUri() == kEnvelopeNs && r.name() == QLatin1String("Body")) {
      inBody = true;
      break;
    }
    r.skipCurrentElement();
  }
  // Reached when the Envelope closed without a Body, or when reading failed.
  if (!inBody) return fault("Client", QStringLiteral("The Envelope holds no Body. ") + r.errorString());
  if (!r.readNextStartElement()) return fault("Client", QStringLiteral("The Body holds no operation element."));
  const QString opName = r.name().toString();
  // An element with a known name but in another namespace is refused like an unknown one.
  const Operation* op = r.namespaceUri() == kTempuri ? findOperation(opName) : nullptr;
  if (!op)
    return fault("Client", QStringLiteral("Server did not recognize the request element: %1 in namespace %2.")
                               .arg(opName, r.namespaceUri().toString()));

  std::string action = trim(soapAction);
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') action = action.substr(1, action.size() - 2);
  if (action != "http://tempuri.org/" + std::string(op->name))
    return fault("Client", QStringLiteral("Server did not recognize the value of HTTP Header SOAPAction: %1.")
                               .arg(QString::fromStdString(action)));

  Args args;
  // The loop ends at the operation element's end tag. ErrorOnUnexpectedElement makes a parameter
  // with child elements an error; the loop then breaks and the check after reading reports the
  // error.
  while (r.readNextStartElement()) {
    const QString name = r.name().toString();
    const bool ours = r.namespaceUri() == kTempuri;
    const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r.hasError()) break;
    if (!ours) continue;  // an element of another namespace carries no parameter
    const Parameter* p = nullptr;
    for (const Parameter& candidate : op->parameters)
      if (name == QLatin1String(candidate.name)) p = &candidate;
    if (!p) continue;
    if (p->bytes) {
      // Whitespace is removed because Base64 in XML is often wrapped across lines. A character
      // outside Latin-1 turns into '?', which then fails decoding.
      QByteArray compact = text.toLatin1();
      compact.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
      const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return fault("Client", QStringLiteral("Parameter %1 is not valid Base64.").arg(name));
      // The decoded bytes are kept raw in the std::string, NUL bytes included.
      args[p->name] = decoded.decoded.toStdString();
    } else {
      args[p->name] = text.toStdString();
    }
  }
  // Read to the end so that a broken document is refused as a whole.
  while (!r.atEnd() && !r.hasError()) r.readNext();
  if (r.hasError()) return fault("Client", QStringLiteral("The request is not well-formed XML: ") + r.errorString());
  return result(*op, call(service, op->name, args));
}

// A wrapper over fault() so that code outside this file can answer with a fault too.
SoapReply soapFault(const std::string& code, const std::string& text) {
  return fault(QString::fromStdString(code), QString::fromStdString(text));
}

// Returns an empty list for an unknown operation; otherwise the parameters in table order.
std::vector<SoapParameterInfo> soapParameters(const std::string& operation) {
  std::vector<SoapParameterInfo> out;
  if (const Operation* op = findOperation(QString::fromStdString(operation)))
    for (const Parameter& p : op->parameters) out.push_back({p.name, p.bytes});
  return out;
}

// Each operation gets a request element, a Response element, SoapIn and SoapOut messages, and a
// portType and binding entry. Its soapAction matches the one handleSoap demands. Parameters are
// minOccurs 0 because a missing one reaches Service as "".
std::string serviceWsdl(const std::string& endpointUrl) {
  std::string types, messages, portOps, bindingOps;
  for (const Operation& op : operations()) {
    const std::string n = op.name;
    types += "      <s:element name=\"" + n + "\">\n        <s:complexType>\n          <s:sequence>\n";
    for (const Parameter& p : op.parameters)
      types += std::string("            <s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"") + p.name + "\" type=\"" +
               (p.bytes ? "s:base64Binary" : "s:string") + "\" />\n";
    types += "          </s:sequence>\n        </s:complexType>\n      </s:element>\n";
    types += "      <s:element name=\"" + n + "Response\">\n        <s:complexType>\n          <s:sequence>\n" +
             "            <s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"" + n +
             "Result\" type=\"s:string\" />\n          </s:sequence>\n        </s:complexType>\n      </s:element>\n";
    messages += "  <wsdl:message name=\"" + n + "SoapIn\">\n    <wsdl:part name=\"parameters\" element=\"tns:" + n +
                "\" />\n  </wsdl:message>\n  <wsdl:message name=\"" + n +
                "SoapOut\">\n    <wsdl:part name=\"parameters\" element=\"tns:" + n +
                "Response\" />\n  </wsdl:message>\n";
    portOps += "    <wsdl:operation name=\"" + n + "\">\n      <wsdl:input message=\"tns:" + n +
               "SoapIn\" />\n      <wsdl:output message=\"tns:" + n + "SoapOut\" />\n    </wsdl:operation>\n";
    bindingOps += "    <wsdl:operation name=\"" + n + "\">\n      <soap:operation soapAction=\"http://tempuri.org/" +
                  n +
                  "\" style=\"document\" />\n      <wsdl:input>\n        <soap:body use=\"literal\" />\n"
                  "      </wsdl:input>\n      <wsdl:output>\n        <soap:body use=\"literal\" />\n"
                  "      </wsdl:output>\n    </wsdl:operation>\n";
  }
  // Only endpointUrl passes through xmlEscape; operation and parameter names come from the table's
  // literals.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
         "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"http://tempuri.org/\" "
         "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"http://tempuri.org/\">\n"
         "  <wsdl:types>\n    <s:schema elementFormDefault=\"qualified\" targetNamespace=\"http://tempuri.org/\">\n" +
         types + "    </s:schema>\n  </wsdl:types>\n" + messages + "  <wsdl:portType name=\"Service1Soap\">\n" +
         portOps + "  </wsdl:portType>\n  <wsdl:binding name=\"Service1Soap\" type=\"tns:Service1Soap\">\n" +
         "    <soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" />\n" + bindingOps +
         "  </wsdl:binding>\n  <wsdl:service name=\"Service1\">\n"
         "    <wsdl:port name=\"Service1Soap\" binding=\"tns:Service1Soap\">\n      <soap:address location=\"" +
         xmlEscape(endpointUrl) + "\" />\n    </wsdl:port>\n  </wsdl:service>\n</wsdl:definitions>\n";
}

// Lists every table operation by name and links to the WSDL with the relative path
// Service.asmx?WSDL.
std::string serviceHelpPage() {
  std::string items;
  for (const Operation& op : operations()) items += std::string("<li>") + op.name + "</li>\n";
  return "<html><head><meta charset=\"utf-8\"><title>Service1</title></head><body>\n"
         "<h1>Service1</h1>\n<p>The following operations are supported. For a formal definition, please review the "
         "<a href=\"Service.asmx?WSDL\">Service Description</a>.</p>\n<ul>\n" +
         items + "</ul>\n</body></html>\n";
}

}  // namespace standin
