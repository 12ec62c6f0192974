/*
 * Turns the command-line strings into a WebsArgs. Each text is kept as given; RequestedSize later
 * reads width and height through ParseDecimal, whose message main shows in an error box.
 */
#include "WebsArgs.h"

namespace webs {

QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first).unicode() <= u' ') ++first;
  while (last > first && text.at(last - 1).unicode() <= u' ') --last;
  return text.mid(first, last - first);
}

std::optional<WebsArgs> ParseArgs(const QStringList& args) {
  constexpr int kCount = 7;
  if (args.size() < kCount) return std::nullopt;
  for (int i = 0; i < kCount; ++i) {
    if (TrimBlanks(args.at(i)).isEmpty()) return std::nullopt;
  }
  WebsArgs parsed;
  parsed.title = args.at(0);
  parsed.productKey = args.at(1);
  parsed.registryBase = args.at(2);
  parsed.url = args.at(3);
  parsed.width = args.at(4);
  parsed.height = args.at(5);
  parsed.sizing = args.at(6);
  return parsed;
}

std::optional<int> ParseDecimal(const QString& text, QString* error) {
  // Leading blanks are skipped; anything else that is not an optional sign followed by
  // decimal digits fitting a 32-bit integer is refused.
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == u' ') ++i;
  const QString body = text.mid(i);
  bool digitsOnly = !body.isEmpty();
  for (qsizetype k = 0; k < body.size(); ++k) {
    const QChar c = body.at(k);
    // A sign counts only as the first of at least two characters: "+" alone and "12-" are refused,
    // as is "12 " with its trailing blank.
    const bool sign = k == 0 && (c == u'+' || c == u'-') && body.size() > 1;
    if (!sign && !(c >= u'0' && c <= u'9')) {
      digitsOnly = false;
      break;
    }
  }
  bool ok = false;
  // toInt reports overflow through ok, so "3000000000" fails; the message quotes the text as
  // given, leading blanks included.
  const int value = digitsOnly ? body.toInt(&ok, 10) : 0;
  if (!ok) {
    if (error) *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return std::nullopt;
  }
  return value;
}

QSize RequestedSize(const WebsArgs& args, QSize designSize, QString* error) {
  const std::optional<int> width = ParseDecimal(args.width, error);
  // The width is read first, so when both are bad the error names the width; zero or negative
  // sizes are not refused here.
  if (!width) return designSize;
  const std::optional<int> height = ParseDecimal(args.height, error);
  if (!height) return designSize;
  return QSize(*width, *height);
}

}  // namespace webs
