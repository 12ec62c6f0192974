// The .xls reader through its child process: whatever the file, the import
// fails or reads, and this process goes on.
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

#include "FuzzSupport.h"
#include "data/SheetReader.h"

// The library may read out of bounds in the child (that is why it runs there); the child
// dies and the import fails. The fuzzer must not take that death for one of this process.
__attribute__((constructor)) static void quietChildren() {
  pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  QByteArray raw = fuzz::bytes(data, size);
  if (!raw.startsWith(magic)) raw.prepend(magic);
  QString error;
  ReadSheetRows(
      fuzz::scratchFile(QStringLiteral(".xls"), raw), 1, 4, [](int, const QStringList&) { return true; }, &error);
  return 0;
}
