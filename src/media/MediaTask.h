#pragma once
// Pieces the voice, MMS and fax tasks share: the reply of a submit, the number list as
// MMS and fax send it, the balance comparison and the date range of the records pages.
// Partners: MmsTask, FaxTask, VoiceTask, MediaRoad; tests/unit/tst_mmsfax_rules.cpp.
#include <QDate>
#include <QString>
#include <QStringList>

namespace MediaTask {

// What a submit to the service gave: the reply, or the error that kept it from one.
struct Reply {
  bool called = false;  // a reply came back
  QString text;
  QString error;
  bool stopped = false;  // stopped by the user before the request was out: nothing sent
  // No whole reply, but the request went out: the service may have taken (and billed) the
  // task. Its outcome is unknown, not failed.
  bool requestSent = false;
};

// The number box as a list: the text trimmed, then each line feed a ",", blanks and
// carriage returns removed (a final line break leaves no trailing ",").
QString numberList(const QString& numbersText);

// Whether `balance` is below `cost` (both numbers; false when either is not).
bool below(const QString& balance, const QString& cost);

// The bounds of a records query over `intime` for the days `from` to `to`.
QVariantList dayRange(const QString& account, const QDate& from, const QDate& to);

}  // namespace MediaTask
