#pragma once
// How the service's short text replies (and number lists, and the update file) are cut
// into items, built on the list rule of platform/TextItems.h.
#include <QChar>
#include <QString>
#include <QStringList>

#include "platform/TextItems.h"

// Cuts a service reply into fields. Blanks inside a field belong to it: every blank is
// first replaced by "^", so only the delimiter and control characters separate fields.
// An empty reply gives an empty list. Use ReplyFieldText() to show a field to the user.
QStringList SplitReply(const QString& reply, QChar delimiter);

// A field of SplitReply() as shown to the user: every "^" turned back into a blank.
QString ReplyFieldText(const QString& field);
