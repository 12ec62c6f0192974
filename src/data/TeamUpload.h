#pragma once
// "上传到团队数据库": copies one desk's local address book (with its groups), its own phrases
// (with their groups) and its opt-out list into the team store of the same account, merging:
// a group of the same name under the same parent is the same group; a contact whose number
// the team already has is merged into that contact (the team's fields stay, empty ones are
// filled from the desk's); a phrase the team already has (same text) is skipped; a listed
// number stays listed once. The whole copy is one transaction: it is all there or, on an
// error, nothing of it, and uploading again adds nothing new.
#include <QString>

class Database;
class TeamStore;

struct TeamUploadReport {
  int groupsAdded = 0;
  int contactsAdded = 0, contactsMerged = 0, contactsSkipped = 0;
  int phrasesAdded = 0, phrasesSkipped = 0;
  int optOutsAdded = 0, optOutsSkipped = 0;
  // One line for the user.
  QString summary() const;
};

namespace TeamUpload {
// The desk's rows of `account` in `local` into `team` (open, logged into the same account).
bool run(Database& local, TeamStore& team, const QString& account, TeamUploadReport* report, QString* error = nullptr);
}  // namespace TeamUpload
