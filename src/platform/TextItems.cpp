/*
 * Splits delimited text, trims blanks and escapes text for display. DelimitedList and
 * DelimitedViews share one scanner, cutDelimited. It reports plain items as views into the text
 * through one callback and quoted items as built strings through the other. DelimitedViews refuses
 * quoted text, so every item it returns is a view.
 */
#include "platform/TextItems.h"

namespace {

constexpr QChar kQuote = u'"';

bool isControl(QChar c) {
  // Code 0 is not a separator, so a NUL stays inside an item, whereas TrimBlanks strips codes 0 to
  // 32.
  return c.unicode() >= 1 && c.unicode() <= 32;
}

}  // namespace

namespace {

// The delimited list rule, handing each item to `view` (a piece of `text` as it stands)
// or, for a quoted item, to `unquoted` (its text without the quotes).
template <typename View, typename Unquoted>
void cutDelimited(QStringView text, QChar delimiter, View view, Unquoted unquoted) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && isControl(text[i])) ++i;
  while (i < n) {
    if (text[i] == kQuote) {
      // Quoted item: up to the closing quote, a doubled quote standing for one. Without
      // a closing quote the item runs to the end of the text.
      QString item;
      ++i;
      while (i < n) {
        if (text[i] == kQuote) {
          if (i + 1 < n && text[i + 1] == kQuote) {
            item += kQuote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      // A quoted item ends at its closing quote, and anything after it starts a new item: "\"a\"b"
      // gives "a" and "b".
      unquoted(item);
    } else {
      const qsizetype start = i;
      while (i < n && !isControl(text[i]) && text[i] != delimiter) ++i;
      // Trace of "a,,b": "a" is cut. The scan then starts at the second comma and stops at once,
      // giving an empty slice, and finally "b" is cut.
      view(text.sliced(start, i - start));
    }
    while (i < n && isControl(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      // A delimiter as the very last character leaves no further item for the loop, so the empty
      // item is added here: "a," gives "a" and "". With a blank after it, "a, " gives only "a".
      if (i + 1 == n) view(QStringView());
      ++i;
      while (i < n && isControl(text[i])) ++i;
    }
  }
}

}  // namespace

QStringList DelimitedList(const QString& text, QChar delimiter) {
  QStringList items;
  cutDelimited(
      text, delimiter, [&items](QStringView item) { items.append(item.toString()); },
      [&items](const QString& item) { items.append(item); });
  return items;
}

std::optional<QList<QStringView>> DelimitedViews(QStringView text, QChar delimiter) {
  // Any double quote returns nothing, even one inside an unquoted item.
  if (text.contains(kQuote)) return std::nullopt;
  QList<QStringView> items;
  cutDelimited(
      text, delimiter, [&items](QStringView item) { items.append(item); }, [](const QString&) {});
  return items;
}

QString TrimBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  return text.mid(begin, end - begin);
}

QString EscapedForDisplay(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A valid pair is copied whole; each half alone has category Other_Surrogate and would be
    // escaped.
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (pair) {
      out += c;
      out += text.at(++i);
      continue;
    }
    const QChar::Category cat = c.category();
    const bool hidden = cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
                        cat == QChar::Other_NotAssigned || c == QChar::ReplacementCharacter || c == u'\\';
    if (!hidden) {
      out += c;
    } else if (c == u'\\') {
      out += QStringLiteral("\\\\");
    } else {
      const int width = c.unicode() < 0x100 ? 2 : 4;
      out += (width == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
             QString::number(c.unicode(), 16).toUpper().rightJustified(width, QLatin1Char('0'));
    }
  }
  return out;
}
