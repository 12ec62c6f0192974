// The .xls reader through its child process: whatever the file, the import
// fails or reads, and this process goes on.
#include "FuzzSupport.h"
#include "data/SheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  QByteArray raw = fuzz::bytes(data, size);
  if (!raw.startsWith(magic)) raw.prepend(magic);
  QString error;
  ReadSheetRows(fuzz::scratchFile(QStringLiteral(".xls"), raw), 1, 4, [](int, const QStringList&) { return true; },
                &error);
  return 0;
}
