// Number files: reading any bytes as a list of numbers, and the list rules on it.
#include "FuzzSupport.h"
#include "data/NumberList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NumberList::FileLines file =
      NumberList::readLinesFile(fuzz::scratchFile(QStringLiteral(".txt"), fuzz::bytes(data, size)));
  const QString text = file.lines.join(u'\n');
  NumberList::entries(text);
  NumberList::count(text);
  NumberList::lineCount(text);
  QStringList lines = NumberList::lines(text);
  NumberList::removeDuplicates(lines);
  return 0;
}
