#pragma once
// SOAP 1.1 document/literal face of the stand-in service: the twelve operations of
// Service1Soap at /Service.asmx, and its WSDL.
#include <string>
#include <vector>

namespace standin {

class Service;

struct SoapReply {
  int status = 200;  // 500 with a Fault
  std::string xml;
};

// body: the request as received; soapAction: the SOAPAction header ("" when absent).
SoapReply handleSoap(Service& service, const std::string& body, const std::string& soapAction);
// The parameters of an operation in the order of the call; empty for an unknown operation.
struct SoapParameterInfo {
  std::string name;
  bool bytes = false;  // Base64 in the element
};
std::vector<SoapParameterInfo> soapParameters(const std::string& operation);

// A SOAP 1.1 Fault (HTTP 500) with this faultcode ("Client", "Server") and faultstring.
SoapReply soapFault(const std::string& code, const std::string& text);

std::string serviceWsdl(const std::string& endpointUrl);
std::string serviceHelpPage();

}  // namespace standin
