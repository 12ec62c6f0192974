#pragma once
// The team store: the tables an office's desks share (address book and its groups, phrases
// and their groups, the opt-out list, copies of sent SMS rows and of voice, MMS and fax task
// rows) on a PostgreSQL server, reached through libpq. Several desks of one account see the same rows; the rows of
// other accounts on the same server stay out of reach through row-level security keyed on the account this connection
// logged into.
//
// At connect the program brings the tables to its own version, once, under an advisory lock
// held by the transaction that does it, as the owner role, never dropping anything; then the
// session works as the desk role, which owns nothing and cannot bypass row-level security.
// The server is prepared by scripts/team-server.sql (roles, database).
//
// Every statement binds its values. One connection per store; statements run one at a time
// under the store's lock and block: callers run them off the UI thread.
#include <QDateTime>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

#include "settings/Config.h"

struct pg_conn;
struct pg_result;

struct TeamSettings {
  QString host;
  quint16 port = 5432;
  QString database;
  QString user;
  QString password;
  // Certificates the server's is checked against when it is not on this machine; empty means
  // the system's bundle.
  QString caFile;
  // The name this desk's changes carry ("前台", the computer's name...).
  QString desk;
  int connectTimeoutSeconds = 10;
};

namespace TeamConnection {
// Whether `host` is this machine: "localhost", a loopback address, or a socket folder.
bool isLoopback(const QString& host);
// "prefer" on loopback (a local server may run without TLS), otherwise "verify-full": the
// connection is encrypted and the server's certificate must match its name.
QString sslMode(const QString& host);
// The system's certificate bundle.
QString systemCaFile();
// The connection settings kept in lumex.ini.
TeamSettings settingsOf(const Config::TeamConfig& config);
}  // namespace TeamConnection

class TeamStore {
 public:
  // The schema version this program brings the tables to.
  static int latestSchemaVersion();
  // The roles scripts/team-server.sql creates.
  static inline const QString kOwnerRole = QStringLiteral("comvesko_owner");
  static inline const QString kDeskRole = QStringLiteral("comvesko_desk");

  TeamStore();
  ~TeamStore();
  TeamStore(const TeamStore&) = delete;
  TeamStore& operator=(const TeamStore&) = delete;

  // Connects, brings the schema up to date and logs into `account`. False with a message
  // naming the cause (server, port, database, user, certificate, schema) in *error.
  bool open(const TeamSettings& settings, const QString& account, QString* error = nullptr);
  void close();
  bool isOpen() const;
  // Whether the connection is encrypted (TLS).
  bool isEncrypted() const;
  QString account() const { return account_; }
  QString desk() const { return settings_.desk; }
  // The version recorded on the server; -1 when it cannot be read.
  int schemaVersion();

  // The opt-out list of the account.
  // Adds `numbers` (normalized as the local list does; empty ones skipped); the count newly
  // listed, or -1 when a statement failed (nothing is added then).
  int addOptOuts(const QStringList& numbers, QString* error = nullptr);
  bool removeOptOuts(const QStringList& numbers, QString* error = nullptr);
  QStringList optOuts(bool* ok = nullptr, QString* error = nullptr);
  bool isOptedOut(const QString& number, bool* ok = nullptr);

  // Groups of the address book and of the phrase library: a tree per account; parent 0 is
  // the root.
  enum class GroupKind { Contacts, Phrases };
  struct Group {
    qint64 id = 0;
    qint64 parent = 0;
    QString caption;
  };
  qint64 addGroup(GroupKind kind, qint64 parent, const QString& caption, QString* error = nullptr);
  QList<Group> groups(GroupKind kind, bool* ok = nullptr, QString* error = nullptr);
  // Moves a group under `parent`, refusing a move under itself or one of its own subgroups.
  // Moves of one account's groups wait for each other, so two desks moving at once cannot
  // build a loop between them.
  bool moveGroup(GroupKind kind, qint64 id, qint64 parent, QString* error = nullptr);
  // A new caption; false (and nothing changed) when the group is gone.
  bool renameGroup(GroupKind kind, qint64 id, const QString& caption, QString* error = nullptr);
  // Deletes a group with its subgroups, as the local tree does: the rows filed in the group
  // itself go with it, those of its subgroups are kept and filed under the root. Waits for
  // the account's moves of the same tree. The counts in *deleted and *kept.
  bool deleteGroup(GroupKind kind, qint64 id, qint64* deleted = nullptr, qint64* kept = nullptr,
                   QString* error = nullptr);

  // Contacts. `revision` counts the saves of a contact; a save names the revision it started
  // from and is refused when another desk saved in between.
  struct Contact {
    qint64 id = 0;
    qint64 group = 0;
    QString mobno, tname, othertel, memo;
    int revision = 0;
    QString changedBy;
    QDateTime changedAt;
  };
  // Adds a contact; its id (and revision 1 in *c), or -1.
  qint64 addContact(Contact* c, QString* error = nullptr);
  // The contacts of a group (0: all of the account's), in the order they were added.
  QList<Contact> contacts(qint64 group = 0, bool* ok = nullptr, QString* error = nullptr);
  enum class SaveOutcome { Saved, ChangedElsewhere, Gone, Failed };
  // Saves c's fields if the stored contact is still at c->revision; on Saved c's revision,
  // changedBy and changedAt are the new ones. On ChangedElsewhere *current holds the stored
  // contact (who changed it, when), for the user to choose.
  SaveOutcome saveContact(Contact* c, Contact* current = nullptr, QString* error = nullptr);
  // "该联系人已被 <desk> 于 <time> 修改"
  static QString changedElsewhereMessage(const Contact& current);
  // Deletes the account's contacts of `ids`; the count deleted, or -1.
  qint64 deleteContacts(const QList<qint64>& ids, QString* error = nullptr);
  // Files the contacts of `ids` in `group` (0: the root), each a save of this desk; the
  // count moved, or -1 (none moved: a group that is not the account's...).
  qint64 moveContacts(const QList<qint64>& ids, qint64 group, QString* error = nullptr);

  // Phrases.
  struct Phrase {
    qint64 id = 0;
    qint64 group = 0;
    QString msg;
  };
  qint64 addPhrase(qint64 group, const QString& msg, QString* error = nullptr);
  QList<Phrase> phrases(qint64 group = 0, bool* ok = nullptr, QString* error = nullptr);
  // The phrases whose text contains `text` (blanks around it dropped; empty: all), in the
  // order they were added.
  QList<Phrase> searchPhrases(const QString& text, bool* ok = nullptr, QString* error = nullptr);
  // False on a failed statement; deleting a phrase that is already gone is no error.
  bool deletePhrase(qint64 id, QString* error = nullptr);

  // Copies of sent SMS rows. Each row carries its own id, made once when the row is written
  // locally: uploading a row again (a retry after a lost answer) writes nothing new.
  struct SmsRow {
    QUuid id;
    QString desk;  // filled from the store on upload when empty
    QString mobno;
    int num = 0;
    QString msg;
    QString tag;
    QString intime;    // "yyyy-MM-dd HH:mm:ss"
    int segments = 0;  // messages each number received; 0: not known (counted as 1)
    QString cost;      // exact money as text, as charged; empty: not known
  };
  // Writes the rows in one transaction; the count of rows new to the server, or -1 when
  // nothing was written.
  int uploadSmsRows(const QList<SmsRow>& rows, QString* error = nullptr);
  QList<SmsRow> smsRows(bool* ok = nullptr, QString* error = nullptr);

  // Copies of voice, MMS and fax task rows, uploaded the same way.
  enum class TaskKind { Voice, Mms, Fax };
  static QString kindName(TaskKind kind);  // "voice", "mms", "fax"
  struct TaskRow {
    QUuid id;
    QString desk;  // filled from the store on upload when empty
    TaskKind kind = TaskKind::Voice;
    QString snum;     // the service's task number
    QString numbers;  // the recipients as the task lists them
    int count = 0;
    QString amount;  // exact money as text ("12.3400"); empty is 0
    QString title, content, files, tag;
    QString intime;  // "yyyy-MM-dd HH:mm:ss"
  };
  int uploadTaskRows(const QList<TaskRow>& rows, QString* error = nullptr);
  QList<TaskRow> taskRows(TaskKind kind, bool* ok = nullptr, QString* error = nullptr);

  // Runs `body` (statements of this store) as one transaction that waits for any other
  // desk's transaction of the same account and `purpose` ("upload"...); rolled back when
  // `body` returns false. Not nested.
  bool transaction(const QString& purpose, const std::function<bool(QString* error)>& body, QString* error = nullptr);

  // The last statement error.
  QString lastError() const;

  // ---- An office's whole address book and sent log: search, bulk import, pages ----
  //
  // Built for a million rows per account. Row-level security lets the server use an index
  // only for conditions made of leakproof operators; LIKE is not one, so a "contains"
  // search would read every contact of the account. The search is therefore a prefix
  // search (starts_with, which the server turns into a range over a text_pattern_ops
  // index), in the order of the searched field, so a short prefix shared by every contact
  // still stops after `limit` rows.
  enum class SearchField { Number, Name };
  // Contacts of the account whose number (or name) starts with `text` (blanks around it
  // dropped; % and _ are plain characters), ordered by that field then by addition, at most
  // `limit`. An empty text lists the first contacts in that order.
  QList<Contact> searchContacts(const QString& text, int limit, SearchField field = SearchField::Number,
                                bool* ok = nullptr, QString* error = nullptr);
  // Adds `contacts` (their number, name, other number and note; ids and revisions are the
  // server's) to `group` (0: no group) of the account, in the list's order, in one
  // transaction: the rows travel by COPY into a table of this session and are inserted from
  // there under the account's row-level security. The count added, or -1 when nothing was
  // added (a value with a NUL, a group that is not the account's, a lost connection).
  qint64 importContacts(const QList<Contact>& contacts, qint64 group, QString* error = nullptr);
  // The numbers of all of the account's contacts (as stored), for an import's repeated-number
  // rule: one column, read as the server sends it.
  QStringList contactNumbers(bool* ok = nullptr, QString* error = nullptr);
  // The sent log's rows newest first (time, then id, both descending), at most `limit`,
  // starting after the row whose pageKey() is `beforeKey` (empty: from the newest row).
  QList<SmsRow> smsRowsPage(int limit, const QString& beforeKey = {}, bool* ok = nullptr, QString* error = nullptr);
  // The place of a row in the sent log's order, for the next page.
  static QString pageKey(const SmsRow& row);
  // The statements searchContacts and smsRowsPage run, their values as $1, $2, ...: for
  // running the same query with another client (psql, benchmarks).
  static QString searchContactsStatement(SearchField field);  // $1 text, $2 limit
  static QString smsRowsPageStatement(bool afterKey);         // [$1 time, $2 id,] then the limit

  // ---- Sums for the statistics of the whole office ----
  //
  // What the account's desks sent from `from` (included) to `to` (excluded), both
  // "yyyy-MM-dd HH:mm:ss", summed by the server per day, desk and key, from the rows' own
  // times (the desks' local times, as their sent logs show them).
  struct DaySum {
    QString day;  // "yyyy-MM-dd"
    QString desk;
    QString key;          // SMS: the tag's first two characters; tasks: kindName(); opt-outs: empty
    qint64 rows = 0;      // SMS rows, tasks or opt-outs
    qint64 numbers = 0;   // SMS: the rows' numbers; tasks: their counts
    qint64 messages = 0;  // SMS: numbers x messages each (1 where not known)
    qint64 unpriced = 0;  // SMS: messages of rows "成功" whose cost is not known
    QString amount;       // the exact sum of the costs (SMS) or amounts (tasks), "12.3400"
  };
  QList<DaySum> smsSums(const QString& from, const QString& to, bool* ok = nullptr, QString* error = nullptr);
  QList<DaySum> taskSums(const QString& from, const QString& to, bool* ok = nullptr, QString* error = nullptr);
  // Numbers put on the opt-out list from `from` to `to` (times with their offset), by the
  // day they were added in `timeZone` (a zone name such as "Asia/Shanghai") and the desk.
  QList<DaySum> optOutSums(const QDateTime& from, const QDateTime& to, const QString& timeZone, bool* ok = nullptr,
                           QString* error = nullptr);

 private:
  struct Result;
  // A bound value; none is SQL NULL.
  using Param = std::optional<QByteArray>;
  Result exec(const char* sql, const QList<Param>& params = {});
  bool execOk(const char* sql, const QList<Param>& params, QString* error);
  bool migrate(QString* error);
  bool checkRole(QString* error);
  // For the search and the sent log's pages: runs a query and hands its result to `read`
  // as the server sent it, without a copy of every value in between.
  bool execRead(const char* sql, const QList<Param>& params, const std::function<void(const pg_result*)>& read,
                QString* error);
  // The rows of a query of kContactColumns, appended to *out.
  static void readContacts(const pg_result* res, QList<Contact>* out);

  mutable QRecursiveMutex mutex_;
  pg_conn* conn_ = nullptr;
  TeamSettings settings_;
  QString account_;
  QString lastError_;
};
