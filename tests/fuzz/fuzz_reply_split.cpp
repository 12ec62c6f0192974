// The reply splitter and the list rule under it, on any text.
#include "FuzzSupport.h"
#include "platform/TextItems.h"
#include "service/ReplySplit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(fuzz::bytes(data, size));
  for (const QChar d : {QChar(u'|'), QChar(u'/'), QChar(u','), QChar(u'\\')}) {
    for (const QString& field : SplitReply(text, d)) ReplyFieldText(field);
    DelimitedList(text, d);
  }
  TrimBlanks(text);
  EscapedForDisplay(text);
  return 0;
}
