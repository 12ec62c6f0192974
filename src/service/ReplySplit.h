#pragma once
// How the service's short text replies (and number lists, and the update file) are cut
// into items, and the small text rules that go with it.
#include <QChar>
#include <QString>
#include <QStringList>

// Cuts `text` into items at `delimiter`. Characters with a code from 1 to 32 (blank,
// tab, line breaks...) also end an item and are skipped around items. An item that
// starts with a double quote runs to the matching closing quote ("" stands for one
// quote) and may hold the delimiter. Two delimiters in a row give an empty item, as
// does a delimiter at the very start or at the very end of the text.
QStringList DelimitedList(const QString& text, QChar delimiter);

// Cuts a service reply into fields. Blanks inside a field belong to it: every blank is
// first replaced by "^", so only the delimiter and control characters separate fields.
// An empty reply gives an empty list. Use ReplyFieldText() to show a field to the user.
QStringList SplitReply(const QString& reply, QChar delimiter);

// A field of SplitReply() as shown to the user: every "^" turned back into a blank.
QString ReplyFieldText(const QString& field);

// `text` without leading and trailing blanks and control characters (codes 0 to 32).
QString TrimBlanks(const QString& text);
