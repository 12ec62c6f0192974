// The SOAP reply reader: any document is a result or a SoapError, never a crash.
#include "FuzzSupport.h"
#include "service/Service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Soap::ParseResponse(fuzz::bytes(data, size));
  } catch (const SoapError&) {
  }
  return 0;
}
