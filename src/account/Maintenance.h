#pragma once
// The account functions of the maintenance pane: balance query, password
// change and the backup of the local database file.
#include <QString>

#include "account/Notice.h"

class Session;

// Asks the balance page and shows its reply as it comes.
Notice BalanceQuery(const Session& session);

struct PasswordChangeOutcome {
  Notices notices;
  QString focus;  // objectName of the box to focus; empty: leave the focus
};

// Changes the account's password at the service. The Session and the
// remembered password stay as they are: the user logs in again.
PasswordChangeOutcome ChangePassword(const QString& oldPassword, const QString& newPassword, const Session& session);

// Copies the database file to `target` (replacing a file there) and says how it went.
Notice BackupDatabase(const QString& target);
