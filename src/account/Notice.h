#pragma once
// A message box that an account operation asks its window to show. The core
// decides the text, the caption and the kind; the window shows the boxes in
// the order given, through Dialogs.
#include <QList>
#include <QString>

#include "platform/ProgramTitle.h"

struct Notice {
  enum class Kind {
    Plain,        // caption: the program's title, no icon
    Information,  // owned by the active window, information icon
    Warning,      // owned by the active window, warning icon: done, but something was not
    Error,        // the generic error report
  };
  Kind kind = Kind::Plain;
  QString text;
  QString caption;

  static Notice plain(const QString& text) { return {Kind::Plain, text, ProgramTitle()}; }
  // Something the user asked for was done: information icon, the program's title.
  static Notice done(const QString& text) { return {Kind::Information, text, ProgramTitle()}; }
  static Notice info(const QString& text, const QString& caption) { return {Kind::Information, text, caption}; }
  static Notice warning(const QString& text, const QString& caption) { return {Kind::Warning, text, caption}; }
  static Notice error(const QString& text) { return {Kind::Error, text, ProgramTitle()}; }

  bool operator==(const Notice& other) const = default;
};

using Notices = QList<Notice>;
