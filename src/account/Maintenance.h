#pragma once
// The account functions of the maintenance pane: balance query, password
// change and the backup of the local database file. The two service calls also come
// in steps for a window that asks the service off the UI thread: the address from the
// inputs (UI thread), HttpGetText of it (any thread), the reply's outcome.
#include <QString>

#include "account/Notice.h"

class Session;

// Asks the balance page and shows its reply as it comes.
Notice BalanceQuery(const Session& session);
QString BalanceQueryUrl(const Session& session);
Notice BalanceNotice(const QString& reply);

struct PasswordChangeOutcome {
  Notices notices;
  QString focus;  // objectName of the box to focus; empty: leave the focus
};

// Changes the account's password at the service. The Session and the
// remembered password stay as they are: the user logs in again.
// The new password is typed twice; the two must match.
PasswordChangeOutcome ChangePassword(const QString& oldPassword, const QString& newPassword,
                                     const QString& newPasswordAgain, const Session& session);
// Its steps: the local checks (an outcome with notices refuses: nothing is sent), the
// page's address, and what the page's reply means.
PasswordChangeOutcome CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                          const QString& newPasswordAgain, const Session& session);
QString PasswordChangeUrl(const QString& newPassword, const Session& session);
PasswordChangeOutcome ApplyPasswordChangeReply(const QString& reply);

// Copies the database file to `target` (replacing a file there) and says how it went.
Notice BackupDatabase(const QString& target);

// The question asked before a backup replaces the database in use.
QString RestoreQuestion(const QString& source);
// Puts the backup `source` in place of the database in use (DbMaintenance::restoreBackup)
// and says what was restored, table by table, or why the file was refused.
Notice RestoreDatabase(const QString& source, bool* restored = nullptr);
