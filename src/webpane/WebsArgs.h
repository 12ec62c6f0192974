// The command line of webs: seven arguments, checked before any window exists.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace webs {

struct WebsArgs {
  QString title;         // title label and window caption
  QString productKey;    // product key name, part of the colour key
  QString registryBase;  // colour key base path (used when 5 characters or longer)
  QString url;           // page shown at start
  QString width;         // window width, decimal text
  QString height;        // window height, decimal text
  QString sizing;        // "0" = fixed size, anything else allows maximise and resize

  bool resizable() const { return sizing != QStringLiteral("0"); }
};

// Removes leading and trailing blanks and control characters.
QString TrimBlanks(const QString& text);

// Reads the first seven arguments (program name excluded). Returns nothing when there are
// fewer than seven or one of them is blank; arguments after the seventh are ignored.
std::optional<WebsArgs> ParseArgs(const QStringList& args);

// Reads a decimal integer the way the window size arguments are read. On failure returns
// nothing and sets *error to the message the error report shows.
std::optional<int> ParseDecimal(const QString& text, QString* error);

// The window size asked for by the width and height arguments. When either is not a decimal
// integer the window keeps its design size and *error holds the message of the first bad one.
QSize RequestedSize(const WebsArgs& args, QSize designSize, QString* error);

}  // namespace webs
