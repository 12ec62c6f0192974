#pragma once
// The address book's contacts (table `telbook`): the lists the pane shows, the number
// check of a typed contact, and the changes (new, edit, delete, move to a group, the
// contacts of a deleted group). Every value is bound; the account is the Session's
// account name, trimmed.
#include <QList>
#include <QString>
#include <vector>

#include "data/QueryModel.h"

class Database;

namespace ContactBook {

// The grid's columns after the check column "选择": number, name, other, remark.
QList<ListColumn> gridColumns();
inline const QString kCheckTitle = QStringLiteral("选择");

// All of the account's contacts, in storage order.
ListQuery allContacts(const QString& account);
// The contacts of a group; group 0 (the root) lists all of the account's contacts.
ListQuery groupContacts(const QString& account, int group);
// Contacts whose name (byName) or number contains `word` (trimmed) anywhere, in any group.
ListQuery searchContacts(const QString& account, bool byName, const QString& word);

// The number check on Enter.
enum class NumberCheck { Ok, NotDigits, Empty };
NumberCheck CheckNumber(const QString& number);
QString messageOf(NumberCheck check);  // "手机号码请输入数字", "输入有误!"

struct Contact {
  QString mobno, tname, othertel, memo;
};
// A new contact of the account in `group`; its key, or -1 with the reason in `error`.
qint64 addContact(Database& db, const QString& account, int group, const Contact& c, QString* error = nullptr);
bool updateContact(Database& db, qint64 id, const Contact& c, QString* error = nullptr);
bool deleteContacts(Database& db, const std::vector<qint64>& ids, QString* error = nullptr);
// Gives the contacts a new group, one by one; those moved before an error stay moved.
bool moveContacts(Database& db, const std::vector<qint64>& ids, int group, QString* error = nullptr);
// Deletes the account's contacts of exactly this group (not of its subgroups).
bool deleteGroupContacts(Database& db, const QString& account, int group, QString* error = nullptr);

}  // namespace ContactBook
