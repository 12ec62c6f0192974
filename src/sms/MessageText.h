#pragma once
// The SMS text of the compose pane: how every edit is normalised, the counters shown
// under the box (characters, characters billed per message, the billing note, messages
// per recipient) and the question asked before a long text is sent.
#include <QString>

#include <optional>

namespace MessageText {

// The note beside the billed characters as the pane starts with it.
QString initialNote();

// The text as the box keeps it while the user types: every single quote turned into a
// double quote, every line feed and carriage return removed. Blanks stay where they are
// typed, so that a blank at the end can be followed by the next word.
QString normalise(const QString& text);

// The text as it leaves the box (sent, counted for billing, stored): normalised, with
// blanks and control characters at both ends removed.
QString outgoing(const QString& text);

// The characters of `text` that GBK cannot carry (they are sent as "?"), each once, in
// the order they first appear. Empty when the whole text can be sent.
QString unsendable(const QString& text);

// `text` as the gateway receives it: through GBK and back, each character GBK cannot
// carry turned into "?".
QString asSent(const QString& text);

// The warning under the counters that names the characters of unsendable().
QString unsendableWarning(const QString& characters);

// The Session's characters per message ("60", "70"...). A text that is not a positive
// whole number counts as 60, the value the account has until a login sets one.
int limitOf(const QString& sessionLimit);

struct Counters {
  int characters = 0;           // zf: UTF-16 units, a Chinese character counts one
  int billed = 0;               // maxsmstxt: characters billed per message
  std::optional<QString> note;  // Label15's new text, when this count sets it
  int segments = 0;             // sendno: messages per recipient
};

// The counters for a normalised `text` and a per-message limit.
Counters count(const QString& text, int limit);

// Whether a text of `characters` needs the long-message question before it is sent.
bool needsConfirmation(int characters, int limit);

// Caption and text of that question, for `numbers` recipients of `segments` messages each.
QString confirmationCaption();
QString confirmationText(int limit, qint64 numbers, qint64 segments);

}  // namespace MessageText
