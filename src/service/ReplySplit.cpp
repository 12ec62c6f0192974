/*
 * Protects blanks as "^" before DelimitedList cuts a reply; ReplyFieldText restores them for
 * display.
 */
#include "service/ReplySplit.h"

QStringList SplitReply(const QString& reply, QChar delimiter) {
  QString protectedReply = reply;
  protectedReply.replace(u' ', u'^');
  return DelimitedList(protectedReply, delimiter);
}

QString ReplyFieldText(const QString& field) {
  QString shown = field;
  shown.replace(u'^', u' ');
  return shown;
}
