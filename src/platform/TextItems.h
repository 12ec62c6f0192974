#pragma once
// Small text rules shared by the service replies, number lists and spreadsheets:
// the delimited list rule and trimming of blanks and control characters.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Cuts `text` into items at `delimiter`. Characters with a code from 1 to 32 (blank,
// tab, line breaks...) also end an item and are skipped around items. An item that
// starts with a double quote runs to the matching closing quote ("" stands for one
// quote) and may hold the delimiter. Two delimiters in a row give an empty item, as
// does a delimiter at the very start or at the very end of the text.
QStringList DelimitedList(const QString& text, QChar delimiter);
// The same items as views into `text`, without a string for each (a list of a million
// numbers costs one list); nothing for a text with a double quote, whose quoted items
// differ from the text.
std::optional<QList<QStringView>> DelimitedViews(QStringView text, QChar delimiter);

// `text` without leading and trailing blanks and control characters (codes 0 to 32).
QString TrimBlanks(const QString& text);

// `text` of an outside reply made safe to show: control and format characters, unpaired
// surrogates, unassigned codes and the replacement character (an undecodable byte) are
// written as "\xHH" or "\uHHHH", a backslash as "\\"; everything else stays.
QString EscapedForDisplay(const QString& text);
