/*
 * Wraps one libpq connection to the team's PostgreSQL database behind a mutex, for the address
 * book, phrases, opt-out list and sent-task history of one account. open() connects with keyword
 * arrays, refuses roles that skip row-level security, switches to the desk role, brings the tables
 * up to date in migrate(), and stores the account in the session setting that every policy
 * compares rows against; every other method assumes this sequence succeeded. Single statements go
 * through exec(), which copies the whole answer into QStringList rows, or execRead(), which hands
 * the raw PGresult to a reader. Multi-step changes (migrate, moveGroup, deleteGroup,
 * importContacts) run between BEGIN and COMMIT under transaction-scoped advisory locks. All values
 * travel as bound text parameters, arrays built by textArray.
 */
#include "data/TeamStore.h"

#include <libpq-fe.h>

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>

#include <cstdlib>

#include "data/OptOutList.h"

namespace {

// The advisory lock the schema update holds; any fixed number, the same in every program.
constexpr qint64 kSchemaLock = 0x636f6d5665736b6f;  // "comVesko"

// The tables, one entry per version, applied in order, each once. A later version adds or
// alters; it never drops a table or a column that holds rows.
const char* const kVersion1[] = {
    R"sql(CREATE TABLE contact_group (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         account text NOT NULL CHECK (account <> ''),
         parent_id bigint,
         caption text NOT NULL DEFAULT '',
         changed_by text NOT NULL DEFAULT '',
         changed_at timestamptz NOT NULL DEFAULT now(),
         UNIQUE (account, id),
         FOREIGN KEY (account, parent_id) REFERENCES contact_group (account, id)))sql",
    R"sql(CREATE TABLE phrase_group (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         account text NOT NULL CHECK (account <> ''),
         parent_id bigint,
         caption text NOT NULL DEFAULT '',
         changed_by text NOT NULL DEFAULT '',
         changed_at timestamptz NOT NULL DEFAULT now(),
         UNIQUE (account, id),
         FOREIGN KEY (account, parent_id) REFERENCES phrase_group (account, id)))sql",
    R"sql(CREATE TABLE contact (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         account text NOT NULL CHECK (account <> ''),
         group_id bigint,
         mobno text NOT NULL DEFAULT '',
         tname text NOT NULL DEFAULT '',
         othertel text NOT NULL DEFAULT '',
         memo text NOT NULL DEFAULT '',
         intime text NOT NULL DEFAULT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'),
         revision integer NOT NULL DEFAULT 1,
         changed_by text NOT NULL DEFAULT '',
         changed_at timestamptz NOT NULL DEFAULT now(),
         FOREIGN KEY (account, group_id) REFERENCES contact_group (account, id)))sql",
    "CREATE INDEX contact_account_group ON contact (account, group_id)",
    "CREATE INDEX contact_account_mobno ON contact (account, mobno)",
    R"sql(CREATE TABLE phrase (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         account text NOT NULL CHECK (account <> ''),
         group_id bigint,
         msg text NOT NULL DEFAULT '',
         changed_by text NOT NULL DEFAULT '',
         changed_at timestamptz NOT NULL DEFAULT now(),
         FOREIGN KEY (account, group_id) REFERENCES phrase_group (account, id)))sql",
    "CREATE INDEX phrase_account_group ON phrase (account, group_id)",
    R"sql(CREATE TABLE optout (
         account text NOT NULL CHECK (account <> ''),
         mobno text NOT NULL,
         desk text NOT NULL DEFAULT '',
         intime timestamptz NOT NULL DEFAULT now(),
         PRIMARY KEY (account, mobno)))sql",
    R"sql(CREATE TABLE sms_history (
         account text NOT NULL CHECK (account <> ''),
         id uuid NOT NULL,
         desk text NOT NULL DEFAULT '',
         mobno text NOT NULL DEFAULT '',
         num integer NOT NULL DEFAULT 0,
         msg text NOT NULL DEFAULT '',
         tag text NOT NULL DEFAULT '',
         intime text NOT NULL DEFAULT '',
         uploaded_at timestamptz NOT NULL DEFAULT now(),
         PRIMARY KEY (account, id)))sql",
    "CREATE INDEX sms_history_account_intime ON sms_history (account, intime)",
};

// Copies of voice, MMS and fax task rows, one table for the three kinds.
const char* const kVersion2[] = {
    R"sql(CREATE TABLE task_history (
         account text NOT NULL CHECK (account <> ''),
         id uuid NOT NULL,
         desk text NOT NULL DEFAULT '',
         kind text NOT NULL CHECK (kind IN ('voice', 'mms', 'fax')),
         snum text NOT NULL DEFAULT '',
         numbers text NOT NULL DEFAULT '',
         count integer NOT NULL DEFAULT 0,
         amount numeric(19, 4) NOT NULL DEFAULT 0,
         title text NOT NULL DEFAULT '',
         content text NOT NULL DEFAULT '',
         files text NOT NULL DEFAULT '',
         tag text NOT NULL DEFAULT '',
         intime text NOT NULL DEFAULT '',
         uploaded_at timestamptz NOT NULL DEFAULT now(),
         PRIMARY KEY (account, id)))sql",
    "CREATE INDEX task_history_account_kind ON task_history (account, kind, intime)",
};

// Indexes for an office's whole address book and sent log: prefix searches by number and by
// name (text_pattern_ops, so a range works whatever the server's collation), the sent log
// newest first; and the right to a table of one's own session, where a bulk import lands
// before its rows are inserted under row-level security (COPY cannot write to a table that
// has it). The database belongs to the owner role (scripts/team-server.sql), so the owner
// may grant that right.
const char* const kVersion3[] = {
    "CREATE INDEX contact_account_mobno_prefix ON contact (account, mobno text_pattern_ops, id)",
    "CREATE INDEX contact_account_tname_prefix ON contact (account, tname text_pattern_ops, id)",
    "CREATE INDEX sms_history_account_newest ON sms_history (account, intime, id)",
    "DO $$ BEGIN EXECUTE format('GRANT TEMPORARY ON DATABASE %I TO comvesko_desk', current_database()); END $$",
};

// What a sent SMS row cost and how many messages each of its numbers received, for the
// office's statistics; rows written before stay without (NULL).
const char* const kVersion4[] = {
    "ALTER TABLE sms_history ADD COLUMN segments integer",
    "ALTER TABLE sms_history ADD COLUMN cost numeric(19, 6)",
};

// The tables of a version that hold an account's rows: row-level security on, forced (it
// binds the owner too), one policy, and the desk role's rights.
const char* const kAccountTables1[] = {"contact_group", "phrase_group", "contact", "phrase", "optout", "sms_history"};
const char* const kAccountTables2[] = {"task_history"};

// One schema step: its number, the statements run in order, and the tables that then get row-level
// security, the same_account policy and the desk role's rights.
struct Version {
  int number;
  const char* const* statements;
  size_t count;
  const char* const* accountTables;
  size_t accountTableCount;
};
// Must stay in ascending order with the newest last: latestSchemaVersion() reads the last entry,
// and migrate() walks the list in order, skipping numbers already applied.
const Version kVersions[] = {
    {1, kVersion1, std::size(kVersion1), kAccountTables1, std::size(kAccountTables1)},
    {2, kVersion2, std::size(kVersion2), kAccountTables2, std::size(kAccountTables2)},
    {3, kVersion3, std::size(kVersion3), nullptr, 0},
    {4, kVersion4, std::size(kVersion4), nullptr, 0},
};

QByteArray utf8(const QString& s) {
  return s.toUtf8();
}
QByteArray number(qint64 n) {
  return QByteArray::number(n);
}

// An array value in PostgreSQL's text form, every element quoted: "a","b\"c". It travels as
// one bound parameter; nothing of it becomes part of a statement.
QByteArray textArray(const QStringList& items) {
  // Builds the literal byte by byte from the UTF-8 form. Example: the items a and b"c give
  // {"a","b\"c"}; an empty list gives {}, which unnest turns into no rows at all.
  QByteArray out = "{";
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (const char ch : items[i].toUtf8()) {
      // Only the quote and the backslash need escaping inside a quoted element; bytes of
      // multi-byte UTF-8 characters all have the high bit set, so they never match these two.
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  out += '}';
  return out;
}

// The same with a null QString as an unquoted NULL element.
QByteArray textArrayOrNull(const QStringList& items) {
  // Example: the items 5 and a null QString give {"5",NULL}. An empty but non-null QString still
  // becomes "", an empty string, so callers pass QString() where they want SQL NULL.
  QByteArray out = "{";
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    if (items[i].isNull()) {
      out += "NULL";
      continue;
    }
    // Quotes one element by running textArray on a one-item list, then strips the braces: the item
    // x gives {"x"}, of which "x" is kept.
    const QByteArray quoted = textArray({items[i]});
    out += quoted.mid(1, quoted.size() - 2);
  }
  out += '}';
  return out;
}

// libpq messages end in a newline and may carry several lines; trimming removes the ending so the
// text fits inside a longer sentence.
QString libpqText(const char* message) {
  return QString::fromUtf8(message).trimmed();
}

// The cause of a failed connection, in words a user can act on.
QString connectCause(const QString& text) {
  // Checks run in order and the first match wins; the texts searched for are libpq's and the
  // server's English wording. Anything unmatched becomes the generic cause; open() appends the raw
  // text either way.
  if (text.contains(QLatin1String("Connection refused"))) return QStringLiteral("服务器没有运行，或端口不对");
  if (text.contains(QLatin1String("password authentication failed")) ||
      text.contains(QLatin1String("no password supplied")))
    return QStringLiteral("用户名或密码错误");
  if (text.contains(QLatin1String("database")) && text.contains(QLatin1String("does not exist")))
    return QStringLiteral("数据库不存在");
  // Tested before the broad "SSL" check below, which would otherwise report this case as a
  // certificate that cannot be verified.
  if (text.contains(QLatin1String("server does not support SSL")))
    return QStringLiteral("服务器不支持加密连接（不在本机的服务器必须使用 TLS）");
  if (text.contains(QLatin1String("certificate")) || text.contains(QLatin1String("SSL")) ||
      text.contains(QLatin1String("root cert")))
    return QStringLiteral("服务器证书无法验证");
  if (text.contains(QLatin1String("timeout"))) return QStringLiteral("连接超时");
  if (text.contains(QLatin1String("could not translate host name"))) return QStringLiteral("找不到服务器");
  if (text.contains(QLatin1String("permission denied for database")))
    return QStringLiteral("该用户没有连接这个数据库的权限");
  if (text.contains(QLatin1String("no pg_hba.conf entry")))
    return QStringLiteral("服务器不接受这台电脑或这个用户的连接");
  return QStringLiteral("连接失败");
}

}  // namespace

namespace TeamConnection {

bool isLoopback(const QString& host) {
  const QString h = host.trimmed();
  if (h.isEmpty() || h.startsWith(QLatin1Char('/'))) return true;  // libpq's default: a local socket
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(h) && address.isLoopback();
}

// A local server may be reached without TLS ("prefer" uses it when offered); any other must
// present a certificate that chains to the root file and matches the host name.
QString sslMode(const QString& host) {
  return isLoopback(host) ? QStringLiteral("prefer") : QStringLiteral("verify-full");
}

// Returns the first of two common system bundle paths that exists.
QString systemCaFile() {
  for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"})
    if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
  // Neither exists: the first path is still returned, so libpq reports an unreadable root
  // certificate, which connectCause() turns into its certificate message.
  return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

// Copies the saved [team] settings field by field; connectTimeoutSeconds is not set here and keeps
// whatever TeamSettings starts with.
TeamSettings settingsOf(const Config::TeamConfig& config) {
  TeamSettings s;
  s.host = config.host;
  s.port = quint16(config.port);
  s.database = config.database;
  s.user = config.user;
  s.password = config.password;
  s.caFile = config.caFile;
  s.desk = config.desk;
  return s;
}

}  // namespace TeamConnection

// One statement's outcome as exec() fills it: every value as text, and affected taken from the
// command tag (0 for BEGIN, COMMIT and the like).
struct TeamStore::Result {
  bool ok = false;
  QString error;
  QList<QStringList> rows;  // SQL NULL becomes a null QString
  qint64 affected = 0;
};

// The number of the last entry in kVersions, 4 with the list above; migrate() refuses a database
// whose recorded version is higher.
int TeamStore::latestSchemaVersion() {
  return kVersions[std::size(kVersions) - 1].number;
}

TeamStore::TeamStore() = default;
// Closing finishes the libpq connection, which also ends any session settings and open transaction
// on the server.
TeamStore::~TeamStore() {
  close();
}

bool TeamStore::isOpen() const {
  QMutexLocker lock(&mutex_);
  // A connection that libpq has seen drop after open() reads as not open, though conn_ is still
  // set.
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool TeamStore::isEncrypted() const {
  QMutexLocker lock(&mutex_);
  // PQsslInUse is 1 only for a TLS session; a loopback server in "prefer" mode may have connected
  // without it.
  return conn_ && PQsslInUse(conn_) == 1;
}

// Clearing account_ matters: inserts bind account_ as the account value, and the tables' CHECK
// (account <> '') rejects the empty string, so a closed store cannot write rows for no one.
void TeamStore::close() {
  QMutexLocker lock(&mutex_);
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  account_.clear();
}

QString TeamStore::lastError() const {
  QMutexLocker lock(&mutex_);
  return lastError_;
}

// Runs one statement with every parameter bound as text and the answer in text form, copies all
// rows into the Result, and records any failure in lastError_. Holding mutex_ keeps statements
// from different threads from interleaving on the one connection.
TeamStore::Result TeamStore::exec(const char* sql, const QList<Param>& params) {
  QMutexLocker lock(&mutex_);
  Result r;
  if (!conn_) {
    r.error = QStringLiteral("团队数据库未连接");
    lastError_ = r.error;
    return r;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& p : params) {
    // A value travels as a C string: a NUL would cut it short without a word.
    if (p && p->contains('\0')) {
      r.error = QStringLiteral("内容中含有空字符（\\0），团队数据库无法保存");
      lastError_ = r.error;
      return r;
    }
    // A disengaged Param becomes a null pointer, which libpq sends as SQL NULL; parentParam()
    // relies on this for the root group.
    values.push_back(p ? p->constData() : nullptr);
  }
  PGresult* res = PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  // A null result (libpq out of memory or no connection) is treated like a failed statement, and
  // the message then comes from the connection.
  const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    r.ok = true;
    const int rows = PQntuples(res), cols = PQnfields(res);
    r.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
      QStringList row;
      row.reserve(cols);
      for (int c = 0; c < cols; ++c)
        row << (PQgetisnull(res, i, c) ? QString() : QString::fromUtf8(PQgetvalue(res, i, c), PQgetlength(res, i, c)));
      r.rows << row;
    }
    // The command tag's count: rows inserted, updated, deleted or selected; an empty tag converts
    // to 0.
    r.affected = QByteArray(PQcmdTuples(res)).toLongLong();
  } else {
    r.error = libpqText(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
    // When the connection itself is gone, its message replaces the statement's, so the user reads
    // that the link was lost and not a puzzling statement error.
    if (PQstatus(conn_) != CONNECTION_OK)
      r.error = QStringLiteral("与团队数据库的连接已断开：%1").arg(libpqText(PQerrorMessage(conn_)));
    lastError_ = r.error;
  }
  // PQclear accepts a null result, so the failure path above needs no special case here.
  PQclear(res);
  return r;
}

// exec() reduced to success, with the message copied out only when the caller asked for it.
bool TeamStore::execOk(const char* sql, const QList<Param>& params, QString* error) {
  const Result r = exec(sql, params);
  if (!r.ok && error) *error = r.error;
  return r.ok;
}

// Connects, checks the login role, switches to the desk role, updates the schema, then sets the
// account; any failing step closes the connection again so the store is never half open. The
// nested calls take mutex_ again while this method holds it for the whole sequence.
bool TeamStore::open(const TeamSettings& settings, const QString& account, QString* error) {
  QMutexLocker lock(&mutex_);
  // Reopening drops the previous session first, together with its role, account setting and any
  // transaction.
  close();
  settings_ = settings;
  const QString where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
  // Every failure path leaves conn_ null and account_ empty, and the message in lastError_ as well
  // as *error.
  auto fail = [&](const QString& message) {
    lastError_ = message;
    if (error) *error = message;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    account_.clear();
    return false;
  };
  // An empty account is refused before connecting: the policies compare each row's account with
  // it, and '' is barred by the tables' CHECK.
  const QString acct = account.trimmed();
  if (acct.isEmpty()) return fail(QStringLiteral("团队数据库：没有登录的账号"));

  // Keyword and value arrays: nothing typed in the settings is parsed as part of a
  // connection string.
  const QByteArray host = utf8(settings.host.trimmed()), port = number(settings.port), dbname = utf8(settings.database),
                   user = utf8(settings.user), password = utf8(settings.password),
                   sslmode = utf8(TeamConnection::sslMode(settings.host)),
                   rootcert = utf8(settings.caFile.isEmpty() ? TeamConnection::systemCaFile() : settings.caFile),
                   timeout = number(qMax(1, settings.connectTimeoutSeconds));
  // The keys and values must stay pairwise in the same positions. The final 0 (expand_dbname)
  // keeps libpq from reading a database name containing '=' as a connection string.
  std::vector<const char*> keys = {"host",           "port",    "dbname",          "user",
                                   "password",       "sslmode", "connect_timeout", "application_name",
                                   "client_encoding"};
  std::vector<const char*> values = {host.constData(),    port.constData(),     dbname.constData(),
                                     user.constData(),    password.constData(), sslmode.constData(),
                                     timeout.constData(), "comVesko",           "UTF8"};
  // The root certificate is given only for a remote server, which sslMode() sets to verify-full; a
  // local one in "prefer" mode verifies nothing.
  if (!TeamConnection::isLoopback(settings.host)) {
    keys.push_back("sslrootcert");
    values.push_back(rootcert.constData());
  }
  // PQconnectdbParams reads both arrays up to a null key, so both lists end in nullptr.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
  // libpq returns no connection object only when it cannot allocate one; other failures come back
  // as a bad status below.
  if (!conn_) return fail(QStringLiteral("无法连接团队数据库 %1：内存不足").arg(where));
  if (PQstatus(conn_) != CONNECTION_OK) {
    const QString text = libpqText(PQerrorMessage(conn_));
    // The message gives where, which database and user, the cause in the user's words, and libpq's
    // own text for whoever needs the details.
    return fail(QStringLiteral("无法连接团队数据库 %1（数据库 %2，用户 %3）：%4。%5")
                    .arg(where, settings.database, settings.user, connectCause(text), text));
  }
  QString why;
  // Checked as the login role before SET ROLE: a superuser or a role with BYPASSRLS would see
  // every account's rows despite the policies.
  if (!checkRole(&why)) return fail(why);
  // From here on the session works as the desk role: it owns no table and row-level
  // security limits it to the account set below. Only the transaction that updates the
  // tables works as their owner.
  if (!execOk(qPrintable(QStringLiteral("SET ROLE %1").arg(kDeskRole)), {}, &why))
    return fail(QStringLiteral("团队数据库：用户 %1 不能以 %2 身份工作：%3").arg(settings.user, kDeskRole, why));
  // The schema update runs after SET ROLE so the session normally works as the desk role;
  // migrate() takes the owner role only for its own transaction when there is something to apply.
  if (!migrate(&why)) return fail(why);
  // Session-wide setting (false = not local to a transaction). The policies read it with
  // current_setting(..., true), which is NULL when unset, so before this point no account row
  // matches at all.
  if (!execOk("SELECT set_config('comvesko.account', $1, false)", {utf8(acct)}, &why))
    return fail(QStringLiteral("团队数据库：无法设置账号：%1").arg(why));
  // account_ is set only when every step has succeeded, so the other methods see either a whole
  // session or none.
  account_ = acct;
  return true;
}

// Reads the current role's flags; PostgreSQL returns booleans in text form as "t" or "f", and a
// missing row is treated as a failure.
bool TeamStore::checkRole(QString* error) {
  const Result r = exec("SELECT rolsuper, rolbypassrls FROM pg_roles WHERE rolname = current_user");
  if (!r.ok || r.rows.isEmpty()) {
    *error = QStringLiteral("团队数据库：无法读取用户 %1 的权限：%2").arg(settings_.user, r.error);
    return false;
  }
  if (r.rows[0][0] == QLatin1String("t") || r.rows[0][1] == QLatin1String("t")) {
    *error = QStringLiteral(
                 "团队数据库：用户 %1 是超级用户或可绕过行级安全，不能用来连接；"
                 "请使用 team-server.sql 建立的桌面用户")
                 .arg(settings_.user);
    return false;
  }
  return true;
}

// Brings the tables up to latestSchemaVersion() in one transaction: on any failure everything,
// including the version rows, is rolled back and the database stays as it was.
bool TeamStore::migrate(QString* error) {
  auto rollback = [&](const QString& message) {
    exec("ROLLBACK");
    *error = message;
    return false;
  };
  QString why;
  if (!execOk("BEGIN", {}, &why)) {
    *error = QStringLiteral("团队数据库：%1").arg(why);
    return false;
  }
  // Desks connecting at the same moment wait here for each other: each version is applied once.
  if (!execOk("SELECT pg_advisory_xact_lock($1::bigint)", {number(kSchemaLock)}, &why))
    return rollback(QStringLiteral("团队数据库：无法锁定数据库结构：%1").arg(why));
  // to_regclass yields NULL for a table that does not exist, so a fresh database reads as version
  // 0 without an error.
  Result r = exec("SELECT to_regclass('team_schema_version') IS NOT NULL");
  if (!r.ok) return rollback(QStringLiteral("团队数据库：%1").arg(r.error));
  int current = 0;
  // value() returns an empty string for a missing row or column, so an odd answer also counts as
  // version 0.
  if (r.rows.value(0).value(0) == QLatin1String("t")) {
    r = exec("SELECT coalesce(max(version), 0) FROM team_schema_version");
    if (!r.ok) return rollback(QStringLiteral("团队数据库：无法读取数据库结构版本：%1").arg(r.error));
    current = r.rows[0][0].toInt();
  }
  // A newer database is left untouched: this program does not know that version's tables.
  if (current > latestSchemaVersion())
    return rollback(QStringLiteral("团队数据库的结构版本 %1 比本程序的 %2 新，请先升级本程序")
                        .arg(current)
                        .arg(latestSchemaVersion()));
  // Nothing to apply: COMMIT just ends the transaction and releases the advisory lock; the owner
  // role is never taken.
  if (current == latestSchemaVersion()) return execOk("COMMIT", {}, error);

  // SET LOCAL lasts only until this transaction ends, so after COMMIT or ROLLBACK the session is
  // back to the desk role set in open().
  if (!execOk(qPrintable(QStringLiteral("SET LOCAL ROLE %1").arg(kOwnerRole)), {}, &why))
    return rollback(
        QStringLiteral("团队数据库的结构需要更新，但用户 %1 不能切换为 %2：%3").arg(settings_.user, kOwnerRole, why));
  // The version table is created on first use and must be readable by the desk role, since
  // schemaVersion() runs as that role.
  if (!execOk(R"sql(CREATE TABLE IF NOT EXISTS team_schema_version (
                   version integer PRIMARY KEY,
                   applied_at timestamptz NOT NULL DEFAULT now(),
                   applied_by text NOT NULL DEFAULT ''))sql",
              {}, &why) ||
      !execOk(qPrintable(QStringLiteral("GRANT SELECT ON team_schema_version TO %1").arg(kDeskRole)), {}, &why))
    return rollback(QStringLiteral("团队数据库：无法建立版本表：%1").arg(why));
  // Applies each version above the recorded one in list order. Example: a database at version 2
  // gets versions 3 and 4 and a row for each in team_schema_version.
  for (const Version& v : kVersions) {
    if (v.number <= current) continue;
    for (size_t i = 0; i < v.count; ++i)
      if (!execOk(v.statements[i], {}, &why))
        return rollback(QStringLiteral("团队数据库：更新到结构版本 %1 失败：%2").arg(v.number).arg(why));
    {
      // Each account table gets RLS enabled and forced, the one same_account policy, and the desk
      // role's rights. USING filters the rows read and WITH CHECK refuses writes whose account
      // differs from the session's.
      for (size_t i = 0; i < v.accountTableCount; ++i) {
        const QString t = QString::fromLatin1(v.accountTables[i]);
        const QStringList statements = {
            QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(t),
            QStringLiteral("ALTER TABLE %1 FORCE ROW LEVEL SECURITY").arg(t),
            QStringLiteral("CREATE POLICY same_account ON %1 "
                           "USING (account = current_setting('comvesko.account', true)) "
                           "WITH CHECK (account = current_setting('comvesko.account', true))")
                .arg(t),
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(t, kDeskRole),
        };
        for (const QString& s : statements)
          if (!execOk(qPrintable(s), {}, &why))
            return rollback(QStringLiteral("团队数据库：更新到结构版本 %1 失败：%2").arg(v.number).arg(why));
      }
    }
    // The row marks the version as applied, with this desk as who applied it; the next open()
    // reads the highest such number.
    if (!execOk("INSERT INTO team_schema_version (version, applied_by) VALUES ($1, $2)",
                {number(v.number), utf8(settings_.desk)}, &why))
      return rollback(QStringLiteral("团队数据库：无法记录结构版本 %1：%2").arg(v.number).arg(why));
  }
  // Only here do all the versions applied above take effect, together, and the schema lock is
  // released.
  if (!execOk("COMMIT", {}, &why)) {
    *error = QStringLiteral("团队数据库：更新数据库结构失败：%1").arg(why);
    return false;
  }
  return true;
}

// Runs body between BEGIN and COMMIT, with mutex_ held throughout so no other thread's statement
// joins the transaction. The advisory lock takes two keys, hashtext of purpose and of the account,
// so calls with the same purpose for one account wait for each other while other accounts do not.
// A failing body is rolled back; its message goes to *error.
bool TeamStore::transaction(const QString& purpose, const std::function<bool(QString*)>& body, QString* error) {
  QMutexLocker lock(&mutex_);
  QString why;
  if (!execOk("BEGIN", {}, &why) ||
      !execOk("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))", {utf8(purpose), utf8(account_)}, &why)) {
    exec("ROLLBACK");
    if (error) *error = why;
    return false;
  }
  if (!body(&why)) {
    exec("ROLLBACK");
    if (error) *error = why;
    return false;
  }
  if (!execOk("COMMIT", {}, &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

// -1 when the table cannot be read, 0 when it has no rows.
int TeamStore::schemaVersion() {
  const Result r = exec("SELECT coalesce(max(version), 0) FROM team_schema_version");
  return r.ok ? r.rows[0][0].toInt() : -1;
}

// ---- opt-out list

int TeamStore::addOptOuts(const QStringList& numbers, QString* error) {
  // Numbers that normalize to empty are dropped. Returns how many were newly added: ON CONFLICT DO
  // NOTHING skips a number already on the list or repeated in the batch, so adding a, a and an
  // existing b counts 1. 0 means nothing valid was given, -1 a failure.
  QStringList clean;
  for (const QString& n : numbers) {
    const QString c = OptOutList::normalized(n);
    if (!c.isEmpty()) clean << c;
  }
  if (clean.isEmpty()) return 0;
  const Result r = exec(
      "INSERT INTO optout (account, mobno, desk) "
      "SELECT $1, n, $2 FROM unnest($3::text[]) AS n ON CONFLICT (account, mobno) DO NOTHING",
      {utf8(account_), utf8(settings_.desk), textArray(clean)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return int(r.affected);
}

// Unlike addOptOuts, empty normalized numbers stay in the array; addOptOuts never stores an empty
// number, so they remove nothing.
bool TeamStore::removeOptOuts(const QStringList& numbers, QString* error) {
  QStringList clean;
  for (const QString& n : numbers) clean << OptOutList::normalized(n);
  return execOk("DELETE FROM optout WHERE account = $1 AND mobno = ANY($2::text[])", {utf8(account_), textArray(clean)},
                error);
}

// No account condition: the optout table's policy limits the rows to the session's account.
QStringList TeamStore::optOuts(bool* ok, QString* error) {
  const Result r = exec("SELECT mobno FROM optout ORDER BY mobno");
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QStringList out;
  for (const QStringList& row : r.rows) out << row[0];
  return out;
}

// false both for a number not on the list and for a failed query; only *ok tells the two apart.
bool TeamStore::isOptedOut(const QString& number, bool* ok) {
  const Result r = exec("SELECT 1 FROM optout WHERE mobno = $1", {utf8(OptOutList::normalized(number))});
  if (ok) *ok = r.ok;
  return r.ok && !r.rows.isEmpty();
}

// ---- groups

namespace {
// One of two fixed names, so the table name formatted into SQL below never contains typed text.
const char* groupTable(TeamStore::GroupKind kind) {
  return kind == TeamStore::GroupKind::Contacts ? "contact_group" : "phrase_group";
}
// A group's parent (or a row's group): the root is SQL NULL.
std::optional<QByteArray> parentParam(qint64 parent) {
  // Zero or a negative id means the root and is sent as SQL NULL; 7 becomes "7".
  return parent > 0 ? std::optional<QByteArray>(number(parent)) : std::nullopt;
}
}  // namespace

// The composite foreign key (account, parent_id) means the parent must exist in the same account;
// a missing parent comes back as the server's foreign-key error in *error and -1.
qint64 TeamStore::addGroup(GroupKind kind, qint64 parent, const QString& caption, QString* error) {
  const QString sql = QStringLiteral(
                          "INSERT INTO %1 (account, parent_id, caption, changed_by) "
                          "VALUES ($1, $2, $3, $4) RETURNING id")
                          .arg(QLatin1String(groupTable(kind)));
  const Result r = exec(qPrintable(sql), {utf8(account_), parentParam(parent), utf8(caption), utf8(settings_.desk)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return r.rows[0][0].toLongLong();
}

// The root parent reads as 0 through coalesce; the list is in id order, which is creation order.
QList<TeamStore::Group> TeamStore::groups(GroupKind kind, bool* ok, QString* error) {
  const QString sql = QStringLiteral("SELECT id, coalesce(parent_id, 0), caption FROM %1 ORDER BY id")
                          .arg(QLatin1String(groupTable(kind)));
  const Result r = exec(qPrintable(sql));
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QList<Group> out;
  for (const QStringList& row : r.rows) out.append({row[0].toLongLong(), row[1].toLongLong(), row[2]});
  return out;
}

// Moves group id under parent (0 for the root) inside a transaction, refusing a parent that is
// missing or that lies in the group's own subtree, which would make a loop.
bool TeamStore::moveGroup(GroupKind kind, qint64 id, qint64 parent, QString* error) {
  QMutexLocker lock(&mutex_);
  const QString table = QLatin1String(groupTable(kind));
  auto rollback = [&](const QString& message) {
    exec("ROLLBACK");
    if (error) *error = message;
    return false;
  };
  QString why;
  if (!execOk("BEGIN", {}, &why)) {
    if (error) *error = why;
    return false;
  }
  // One account's moves of one tree wait for each other; the check below then sees every
  // move made before this one.
  if (!execOk("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))", {utf8(table), utf8(account_)}, &why))
    return rollback(why);
  // Moving to the root cannot make a loop, so the chain is checked only for a real parent.
  if (parent > 0) {
    // The new parent's chain up to the root: the group itself must not be on it.
    const QString chain = QStringLiteral(
                              "WITH RECURSIVE up(id, parent_id) AS ("
                              "  SELECT id, parent_id FROM %1 WHERE id = $1"
                              "  UNION SELECT g.id, g.parent_id FROM %1 g JOIN up ON g.id = up.parent_id) "
                              "SELECT count(*) FILTER (WHERE id = $2), count(*) FILTER (WHERE id = $1) FROM up")
                              .arg(table);
    // Walks up from the new parent. Example: with 3 under 2 under 1, moving 1 under 3 gives the
    // chain 3, 2, 1; the first count (rows equal to the moved group) is 1, so the move is refused.
    // A missing parent gives an empty chain and a second count of 0. UNION drops repeated rows, so
    // the walk also ends on a loop already stored.
    const Result r = exec(qPrintable(chain), {number(parent), number(id)});
    if (!r.ok) return rollback(r.error);
    // Existence is checked first, so a missing parent is reported as missing and not as a loop.
    if (r.rows[0][1].toLongLong() == 0) return rollback(QStringLiteral("目标分组不存在（可能已被其他电脑删除）"));
    if (r.rows[0][0].toLongLong() > 0) return rollback(QStringLiteral("不能把分组移到它自己或它的下级分组中"));
  }
  const QString move =
      QStringLiteral("UPDATE %1 SET parent_id = $2, changed_by = $3, changed_at = now() WHERE id = $1").arg(table);
  const Result r = exec(qPrintable(move), {number(id), parentParam(parent), utf8(settings_.desk)});
  if (!r.ok) return rollback(r.error);
  // No row updated: the moved group itself is gone, or belongs to another account and is hidden by
  // the policy.
  if (r.affected == 0) return rollback(QStringLiteral("该分组不存在（可能已被其他电脑删除）"));
  if (!execOk("COMMIT", {}, &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

// No row updated means the group does not exist for this account: the policy hides other accounts'
// groups as if they were missing.
bool TeamStore::renameGroup(GroupKind kind, qint64 id, const QString& caption, QString* error) {
  const QString sql = QStringLiteral("UPDATE %1 SET caption = $2, changed_by = $3, changed_at = now() WHERE id = $1")
                          .arg(QLatin1String(groupTable(kind)));
  const Result r = exec(qPrintable(sql), {number(id), utf8(caption), utf8(settings_.desk)});
  if (!r.ok) {
    if (error) *error = r.error;
    return false;
  }
  if (r.affected == 0) {
    if (error) *error = QStringLiteral("该分组不存在（可能已被其他电脑删除）");
    return false;
  }
  return true;
}

// Deletes a group and every group below it. Rows directly in the group are deleted; rows in its
// subgroups move to the root. Example: group 5 holds 3 contacts and its child 6 holds 2: *deleted
// is 3, *kept 2, and groups 5 and 6 are gone. The counts are written only on success.
bool TeamStore::deleteGroup(GroupKind kind, qint64 id, qint64* deleted, qint64* kept, QString* error) {
  const QString table = QLatin1String(groupTable(kind));
  const bool contacts = kind == GroupKind::Contacts;
  const QString rows = contacts ? QStringLiteral("contact") : QStringLiteral("phrase");
  qint64 gone = 0, moved = 0;
  // The same lock as a move of this tree: no move can hang a group under one being deleted.
  const bool ok = transaction(
      table,
      [&](QString* why) {
        // Collects the group and all its descendants; an empty answer means the group is missing
        // for this account.
        const QString down = QStringLiteral(
                                 "WITH RECURSIVE down(id) AS ("
                                 "  SELECT id FROM %1 WHERE id = $1"
                                 "  UNION SELECT g.id FROM %1 g JOIN down ON g.parent_id = down.id) "
                                 "SELECT id FROM down")
                                 .arg(table);
        Result r = exec(qPrintable(down), {number(id)});
        if (!r.ok) {
          *why = r.error;
          return false;
        }
        if (r.rows.isEmpty()) {
          *why = QStringLiteral("该分组不存在（可能已被其他电脑删除）");
          return false;
        }
        QStringList subtree;
        for (const QStringList& row : r.rows) subtree << row[0];
        // Only rows whose group is the deleted group itself are removed; rows in its subgroups are
        // released below.
        r = exec(qPrintable(QStringLiteral("DELETE FROM %1 WHERE group_id = $1").arg(rows)), {number(id)});
        if (!r.ok) {
          *why = r.error;
          return false;
        }
        gone = r.affected;
        // Must run before the groups are deleted, because each row's foreign key still points at
        // its group. Contacts also get a new revision, so a desk editing one of them gets
        // ChangedElsewhere from saveContact.
        const QString release = QStringLiteral(
                                    "UPDATE %1 SET group_id = NULL, %2changed_by = $2, changed_at = now() "
                                    "WHERE group_id = ANY($1::bigint[])")
                                    .arg(rows, contacts ? QStringLiteral("revision = revision + 1, ") : QString());
        r = exec(qPrintable(release), {textArray(subtree), utf8(settings_.desk)});
        if (!r.ok) {
          *why = r.error;
          return false;
        }
        moved = r.affected;
        // One statement for the whole subtree: the parent foreign keys are checked at its end,
        // when all of these groups are gone together.
        r = exec(qPrintable(QStringLiteral("DELETE FROM %1 WHERE id = ANY($1::bigint[])").arg(table)),
                 {textArray(subtree)});
        if (!r.ok) *why = r.error;
        return r.ok;
      },
      error);
  if (ok && deleted) *deleted = gone;
  if (ok && kept) *kept = moved;
  return ok;
}

// ---- contacts

namespace {
// The column order is the index order that contactOf() and readContacts() read; changed_at travels
// as whole milliseconds since the epoch.
constexpr const char* kContactColumns =
    "id, coalesce(group_id, 0), mobno, tname, othertel, memo, revision, changed_by, "
    "(extract(epoch FROM changed_at) * 1000)::bigint";

// Maps a row of kContactColumns in exec()'s text form to a Contact.
TeamStore::Contact contactOf(const QStringList& row) {
  TeamStore::Contact c;
  c.id = row[0].toLongLong();
  c.group = row[1].toLongLong();
  c.mobno = row[2];
  c.tname = row[3];
  c.othertel = row[4];
  c.memo = row[5];
  c.revision = row[6].toInt();
  c.changedBy = row[7];
  // In UTC: a local time costs a time-zone lookup per row; the message shows it in local time.
  c.changedAt = QDateTime::fromMSecsSinceEpoch(row[8].toLongLong(), Qt::UTC);
  return c;
}
}  // namespace

// The server fills intime, revision (1) and changed_at; *c is overwritten with the stored row, so
// the caller holds the revision that a later saveContact() must match.
qint64 TeamStore::addContact(Contact* c, QString* error) {
  const QString sql = QStringLiteral(
                          "INSERT INTO contact (account, group_id, mobno, tname, othertel, memo, changed_by) "
                          "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING %1")
                          .arg(QLatin1String(kContactColumns));
  const Result r = exec(qPrintable(sql), {utf8(account_), parentParam(c->group), utf8(c->mobno), utf8(c->tname),
                                          utf8(c->othertel), utf8(c->memo), utf8(settings_.desk)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  *c = contactOf(r.rows[0]);
  return c->id;
}

// Group 0 lists every contact of the account, not just those at the root; any other id lists that
// group's contacts alone. On failure the list is empty and *ok false.
QList<TeamStore::Contact> TeamStore::contacts(qint64 group, bool* ok, QString* error) {
  // A group of a hundred thousand contacts: read from the server's answer as it came.
  const QString sql =
      QStringLiteral("SELECT %1 FROM contact WHERE ($1::bigint = 0 OR group_id = $1::bigint) ORDER BY id")
          .arg(QLatin1String(kContactColumns));
  QList<Contact> out;
  const bool done = execRead(
      qPrintable(sql), {number(group)}, [&out](const PGresult* res) { readContacts(res, &out); }, error);
  if (ok) *ok = done;
  if (!done) out.clear();
  return out;
}

// Saves only when the stored revision still equals c->revision. Example: c holds revision 3 but
// another desk already saved, making 4; the update matches no row, the current row is read into
// *current, and ChangedElsewhere is returned. A deleted row gives Gone. On Saved, *c holds the new
// revision, 4 here.
TeamStore::SaveOutcome TeamStore::saveContact(Contact* c, Contact* current, QString* error) {
  QMutexLocker lock(&mutex_);
  const QString update = QStringLiteral(
                             "UPDATE contact SET group_id = $3, mobno = $4, tname = $5, othertel = $6, memo = $7, "
                             "revision = revision + 1, changed_by = $8, changed_at = now() "
                             "WHERE id = $1 AND revision = $2 RETURNING %1")
                             .arg(QLatin1String(kContactColumns));
  Result r = exec(qPrintable(update), {number(c->id), number(c->revision), parentParam(c->group), utf8(c->mobno),
                                       utf8(c->tname), utf8(c->othertel), utf8(c->memo), utf8(settings_.desk)});
  if (!r.ok) {
    if (error) *error = r.error;
    return SaveOutcome::Failed;
  }
  if (!r.rows.isEmpty()) {
    *c = contactOf(r.rows[0]);
    return SaveOutcome::Saved;
  }
  // Told apart only after the failed update: either the row was deleted or its revision moved on.
  r = exec(qPrintable(QStringLiteral("SELECT %1 FROM contact WHERE id = $1").arg(QLatin1String(kContactColumns))),
           {number(c->id)});
  if (!r.ok) {
    if (error) *error = r.error;
    return SaveOutcome::Failed;
  }
  if (r.rows.isEmpty()) return SaveOutcome::Gone;
  if (current) *current = contactOf(r.rows[0]);
  return SaveOutcome::ChangedElsewhere;
}

// changedAt is kept in UTC; it is shown in the computer's local time.
QString TeamStore::changedElsewhereMessage(const Contact& current) {
  return QStringLiteral("该联系人已被 %1 于 %2 修改")
      .arg(current.changedBy, current.changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Returns how many rows were deleted; ids that do not exist or belong to another account are not
// counted. An empty list sends no statement.
qint64 TeamStore::deleteContacts(const QList<qint64>& ids, QString* error) {
  if (ids.isEmpty()) return 0;
  QStringList list;
  for (const qint64 id : ids) list << QString::number(id);
  const Result r = exec("DELETE FROM contact WHERE id = ANY($1::bigint[])", {textArray(list)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return r.affected;
}

// Group 0 moves to the root. Each moved contact gets a new revision, so open edits of them see
// ChangedElsewhere.
qint64 TeamStore::moveContacts(const QList<qint64>& ids, qint64 group, QString* error) {
  if (ids.isEmpty()) return 0;
  QStringList list;
  for (const qint64 id : ids) list << QString::number(id);
  const Result r = exec(
      "UPDATE contact SET group_id = $2, revision = revision + 1, changed_by = $3, changed_at = now() "
      "WHERE id = ANY($1::bigint[])",
      {textArray(list), parentParam(group), utf8(settings_.desk)});
  if (!r.ok) {
    // A foreign-key error here can only mean the target group is missing, which is reported in the
    // user's words.
    if (error)
      *error = r.error.contains(QLatin1String("foreign key"))
                   ? QStringLiteral("分组 %1 不存在（可能已被其他电脑删除）").arg(group)
                   : r.error;
    return -1;
  }
  return r.affected;
}

// ---- phrases

qint64 TeamStore::addPhrase(qint64 group, const QString& msg, QString* error) {
  // Group 0 puts the phrase at the root (SQL NULL); the id assigned by the server is returned, -1
  // on failure.
  const Result r = exec("INSERT INTO phrase (account, group_id, msg, changed_by) VALUES ($1, $2, $3, $4) RETURNING id",
                        {utf8(account_), parentParam(group), utf8(msg), utf8(settings_.desk)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return r.rows[0][0].toLongLong();
}

// As with contacts, group 0 lists all of the account's phrases.
QList<TeamStore::Phrase> TeamStore::phrases(qint64 group, bool* ok, QString* error) {
  const Result r = exec(
      "SELECT id, coalesce(group_id, 0), msg FROM phrase WHERE ($1::bigint = 0 OR group_id = $1::bigint) ORDER BY id",
      {number(group)});
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QList<Phrase> out;
  for (const QStringList& row : r.rows) out.append({row[0].toLongLong(), row[1].toLongLong(), row[2]});
  return out;
}

// strpos finds the trimmed text anywhere in msg, case-sensitive and with no pattern characters; an
// empty text is found at position 1 of every message, so all phrases are listed.
QList<TeamStore::Phrase> TeamStore::searchPhrases(const QString& text, bool* ok, QString* error) {
  const Result r = exec("SELECT id, coalesce(group_id, 0), msg FROM phrase WHERE strpos(msg, $1) > 0 ORDER BY id",
                        {utf8(text.trimmed())});
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QList<Phrase> out;
  for (const QStringList& row : r.rows) out.append({row[0].toLongLong(), row[1].toLongLong(), row[2]});
  return out;
}

// Deleting an id that no longer exists still succeeds.
bool TeamStore::deletePhrase(qint64 id, QString* error) {
  return execOk("DELETE FROM phrase WHERE id = $1", {number(id)}, error);
}

// ---- sent SMS rows

int TeamStore::uploadSmsRows(const QList<SmsRow>& rows, QString* error) {
  // An empty batch sends nothing. Each field becomes one array, and element i of every array
  // belongs to row i.
  if (rows.isEmpty()) return 0;
  QStringList ids, desks, mobnos, nums, msgs, tags, intimes, segments, costs;
  for (const SmsRow& row : rows) {
    // A row without an id refuses the whole batch before anything is sent: the id is half of the
    // primary key that makes a second upload skip the row.
    if (row.id.isNull()) {
      if (error) *error = QStringLiteral("发送记录缺少编号，无法上传");
      return -1;
    }
    ids << row.id.toString(QUuid::WithoutBraces);
    // A row without a desk is credited to this desk.
    desks << (row.desk.isEmpty() ? settings_.desk : row.desk);
    mobnos << row.mobno;
    nums << QString::number(row.num);
    msgs << row.msg;
    tags << row.tag;
    intimes << row.intime;
    // Zero or fewer segments and a blank cost travel as NULL, through textArrayOrNull; the
    // statistics count a NULL segment count as one message per number.
    segments << (row.segments > 0 ? QString::number(row.segments) : QString());
    costs << (row.cost.trimmed().isEmpty() ? QString() : row.cost.trimmed());
  }
  // One statement: all rows are written or none; a row already on the server is left as it is.
  const Result r = exec(
      "INSERT INTO sms_history (account, id, desk, mobno, num, msg, tag, intime, segments, cost) "
      "SELECT $1, * FROM unnest($2::uuid[], $3::text[], $4::text[], $5::integer[], $6::text[], $7::text[], $8::text[], "
      "$9::integer[], $10::numeric[]) "
      "ON CONFLICT (account, id) DO NOTHING",
      {utf8(account_), textArray(ids), textArray(desks), textArray(mobnos), textArray(nums), textArray(msgs),
       textArray(tags), textArray(intimes), textArrayOrNull(segments), textArrayOrNull(costs)});
  // -1 on failure; otherwise the rows newly written, with rows already on the server not counted.
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return int(r.affected);
}

// NULL segments read as 0, and a NULL cost as a null QString; the order is by intime as text, then
// id.
QList<TeamStore::SmsRow> TeamStore::smsRows(bool* ok, QString* error) {
  const Result r = exec(
      "SELECT id, desk, mobno, num, msg, tag, intime, coalesce(segments, 0), cost::text FROM sms_history "
      "ORDER BY intime, id");
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QList<SmsRow> out;
  for (const QStringList& row : r.rows)
    out.append(
        {QUuid::fromString(row[0]), row[1], row[2], row[3].toInt(), row[4], row[5], row[6], row[7].toInt(), row[8]});
  return out;
}

// ---- voice, MMS and fax task rows

QString TeamStore::kindName(TaskKind kind) {
  // The names must match task_history's CHECK on kind; Fax, and any value the cases do not list,
  // map to "fax".
  switch (kind) {
    case TaskKind::Voice:
      return QStringLiteral("voice");
    case TaskKind::Mms:
      return QStringLiteral("mms");
    case TaskKind::Fax:
      break;
  }
  return QStringLiteral("fax");
}

// Same scheme as uploadSmsRows: parallel arrays, one statement, rows already on the server left as
// they are.
int TeamStore::uploadTaskRows(const QList<TaskRow>& rows, QString* error) {
  if (rows.isEmpty()) return 0;
  QStringList ids, desks, kinds, snums, numbers, counts, amounts, titles, contents, files, tags, intimes;
  for (const TaskRow& row : rows) {
    if (row.id.isNull()) {
      if (error) *error = QStringLiteral("任务记录缺少编号，无法上传");
      return -1;
    }
    ids << row.id.toString(QUuid::WithoutBraces);
    desks << (row.desk.isEmpty() ? settings_.desk : row.desk);
    kinds << kindName(row.kind);
    snums << row.snum;
    numbers << row.numbers;
    counts << QString::number(row.count);
    // A blank amount is sent as 0, since the column is NOT NULL and an explicit NULL would be
    // refused.
    amounts << (row.amount.trimmed().isEmpty() ? QStringLiteral("0") : row.amount.trimmed());
    titles << row.title;
    contents << row.content;
    files << row.files;
    tags << row.tag;
    intimes << row.intime;
  }
  // The unnest arrays are in the same order as the column list after account, which "SELECT $1, *"
  // relies on.
  const Result r = exec(
      "INSERT INTO task_history (account, id, desk, kind, snum, numbers, count, amount, title, content, files, tag, "
      "intime) SELECT $1, * FROM unnest($2::uuid[], $3::text[], $4::text[], $5::text[], $6::text[], $7::integer[], "
      "$8::numeric[], $9::text[], $10::text[], $11::text[], $12::text[], $13::text[]) "
      "ON CONFLICT (account, id) DO NOTHING",
      {utf8(account_), textArray(ids), textArray(desks), textArray(kinds), textArray(snums), textArray(numbers),
       textArray(counts), textArray(amounts), textArray(titles), textArray(contents), textArray(files), textArray(tags),
       textArray(intimes)});
  if (!r.ok) {
    if (error) *error = r.error;
    return -1;
  }
  return int(r.affected);
}

// The amount comes back as text, so the numeric digits are not passed through a floating-point
// value.
QList<TeamStore::TaskRow> TeamStore::taskRows(TaskKind kind, bool* ok, QString* error) {
  const Result r = exec(
      "SELECT id, desk, snum, numbers, count, amount::text, title, content, files, tag, intime FROM task_history "
      "WHERE kind = $1 ORDER BY intime, id",
      {utf8(kindName(kind))});
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  QList<TaskRow> out;
  for (const QStringList& row : r.rows) {
    TaskRow t;
    t.id = QUuid::fromString(row[0]);
    t.desk = row[1];
    t.kind = kind;
    t.snum = row[2];
    t.numbers = row[3];
    t.count = row[4].toInt();
    t.amount = row[5];
    t.title = row[6];
    t.content = row[7];
    t.files = row[8];
    t.tag = row[9];
    t.intime = row[10];
    out << t;
  }
  return out;
}

// ---- an office's whole address book and sent log: search, bulk import, pages

namespace {

// One value of COPY's text format: the backslash, tab, newline and carriage return written
// as escapes, so no value can end a field or a row early; every other byte as it is.
void appendCopyField(QByteArray& out, const QByteArray& value) {
  // Example: a value holding a, a tab and b becomes a, backslash, t, b. An empty value stays an
  // empty field, which COPY reads as an empty string and never as NULL; a typed \N arrives as
  // literal text because its backslash is doubled.
  for (const char ch : value) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += ch;
    }
  }
}

// Sends `data` (rows in COPY's text format) to a COPY ... FROM STDIN statement. False with
// the server's message in *error; the statement is then finished, the transaction failed.
bool copyIn(PGconn* conn, const char* sql, const QByteArray& data, QString* error) {
  // Starts the COPY; any status other than COPY_IN means the statement failed at once.
  PGresult* res = PQexec(conn, sql);
  if (PQresultStatus(res) != PGRES_COPY_IN) {
    *error = libpqText(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    PQclear(res);
    return false;
  }
  PQclear(res);
  // The data goes in chunks of 1 MiB (1 << 20 bytes), which keeps each int length far below its
  // limit. Example: 2.5 MiB is sent as 1 MiB, 1 MiB and 0.5 MiB; the first chunk that fails ends
  // the loop.
  constexpr qsizetype kChunk = 1 << 20;
  bool sent = true;
  for (qsizetype at = 0; at < data.size() && sent; at += kChunk)
    sent = PQputCopyData(conn, data.constData() + at, int(qMin(kChunk, data.size() - at))) == 1;
  // Ending with an error message makes the server abort the COPY, so no partial set of rows is
  // kept.
  if (PQputCopyEnd(conn, sent ? nullptr : "the client could not send the rows") != 1) sent = false;
  bool ok = sent;
  QString why = sent ? QString() : libpqText(PQerrorMessage(conn));
  // Every pending result must be read until libpq returns null before the connection takes another
  // statement; the first error found is the one reported.
  while (PGresult* r = PQgetResult(conn)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      ok = false;
      if (why.isEmpty()) why = libpqText(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  if (!ok) *error = why;
  return ok;
}

// The column a search goes through, and the order it lists in (the index's own).
const char* searchColumn(TeamStore::SearchField field) {
  // Only the names tname and mobno can be returned, so the column formatted into SQL never
  // contains typed text.
  return field == TeamStore::SearchField::Name ? "tname" : "mobno";
}

// The seven columns a page of the sent log needs; segments and cost are not read here.
constexpr const char* kSmsRowColumns = "id, desk, mobno, num, msg, tag, intime";

}  // namespace

// Like exec(), but the result goes straight to read while mutex_ is held, without copying every
// value into QStringList rows first. Only a row-returning answer counts as success. A missing
// connection or a NUL in a parameter is caught before anything is sent.
bool TeamStore::execRead(const char* sql, const QList<Param>& params, const std::function<void(const pg_result*)>& read,
                         QString* error) {
  QMutexLocker lock(&mutex_);
  QString why;
  if (!conn_) why = QStringLiteral("团队数据库未连接");
  std::vector<const char*> values;
  for (const Param& p : params) {
    // A value travels as a C string: a NUL would cut it short without a word.
    if (p && p->contains('\0')) why = QStringLiteral("内容中含有空字符（\\0），团队数据库无法处理");
    values.push_back(p ? p->constData() : nullptr);
  }
  // The statement is sent only when no earlier check has already failed.
  PGresult* res = why.isEmpty()
                      ? PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)
                      : nullptr;
  if (res && PQresultStatus(res) == PGRES_TUPLES_OK) {
    read(res);
    PQclear(res);
    return true;
  }
  if (why.isEmpty()) {
    why = libpqText(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
    if (PQstatus(conn_) != CONNECTION_OK)
      why = QStringLiteral("与团队数据库的连接已断开：%1").arg(libpqText(PQerrorMessage(conn_)));
  }
  PQclear(res);
  lastError_ = why;
  if (error) *error = why;
  return false;
}

namespace {
// PQgetvalue gives an empty string for SQL NULL, so here NULL reads as an empty QString, not the
// null QString that exec() produces.
QString textAt(const PGresult* res, int row, int column) {
  return QString::fromUtf8(PQgetvalue(res, row, column), PQgetlength(res, row, column));
}
// A NULL value reads as 0; the columns read this way are NOT NULL or coalesced.
qint64 integerAt(const PGresult* res, int row, int column) {
  return std::strtoll(PQgetvalue(res, row, column), nullptr, 10);
}
}  // namespace

// Appends to *out, reading columns by the index order of kContactColumns.
void TeamStore::readContacts(const pg_result* res, QList<Contact>* out) {
  const int rows = PQntuples(res);
  out->reserve(out->size() + rows);
  for (int i = 0; i < rows; ++i) {
    Contact& c = out->emplace_back();
    c.id = integerAt(res, i, 0);
    c.group = integerAt(res, i, 1);
    c.mobno = textAt(res, i, 2);
    c.tname = textAt(res, i, 3);
    c.othertel = textAt(res, i, 4);
    c.memo = textAt(res, i, 5);
    c.revision = int(integerAt(res, i, 6));
    c.changedBy = textAt(res, i, 7);
    c.changedAt = QDateTime::fromMSecsSinceEpoch(integerAt(res, i, 8), Qt::UTC);
  }
}

// starts_with selects the prefix, and ORDER BY ... USING ~<~ sorts by the text_pattern_ops
// operator, the same order as the version 3 prefix indexes, so the index can serve both the filter
// and the order. id breaks ties between equal values.
QString TeamStore::searchContactsStatement(SearchField field) {
  return QStringLiteral("SELECT %1 FROM contact WHERE starts_with(%2, $1) ORDER BY %2 USING ~<~, id LIMIT $2::integer")
      .arg(QLatin1String(kContactColumns), QLatin1String(searchColumn(field)));
}

// Lists up to limit contacts whose number or name, by field, starts with the trimmed text, in that
// column's order.
QList<TeamStore::Contact> TeamStore::searchContacts(const QString& text, int limit, SearchField field, bool* ok,
                                                    QString* error) {
  if (ok) *ok = true;
  // A zero or negative limit asks for nothing: an empty list with *ok true, and no query sent.
  if (limit <= 0) return {};
  // No stored value holds a NUL (none can be saved): such a text finds nothing.
  const QByteArray wanted = utf8(text.trimmed());
  // An empty text is a prefix of every value, so it lists the first limit contacts in column
  // order.
  if (wanted.contains('\0')) return {};
  QList<Contact> out;
  const bool done = execRead(
      qPrintable(searchContactsStatement(field)), {wanted, number(limit)},
      [&out](const PGresult* res) { readContacts(res, &out); }, error);
  if (ok) *ok = done;
  return out;
}

// Adds every contact to one group, or none of them. The rows are copied with COPY into a temporary
// table, then inserted with one INSERT under the policies. Returns the number inserted, 0 for an
// empty list, -1 on failure.
qint64 TeamStore::importContacts(const QList<Contact>& contacts, qint64 group, QString* error) {
  auto fail = [&](const QString& message) {
    if (error) *error = message;
    return qint64(-1);
  };
  // An empty list opens no transaction and sends nothing.
  if (contacts.isEmpty()) return 0;
  // The rows in COPY's text format, numbered so they are inserted in the list's order.
  QByteArray data;
  // 64 bytes per contact is only a first allocation; the array grows as needed.
  data.reserve(contacts.size() * 64);
  // Each line holds the position, then the four values, all separated by tabs. Example: the first
  // contact with number 123, name A and no other fields gives 0, tab, 123, tab, A, tab, tab,
  // newline.
  for (qsizetype i = 0; i < contacts.size(); ++i) {
    const Contact& c = contacts[i];
    const QByteArray fields[] = {utf8(c.mobno), utf8(c.tname), utf8(c.othertel), utf8(c.memo)};
    data += QByteArray::number(i);
    for (const QByteArray& f : fields) {
      if (f.contains('\0'))
        return fail(QStringLiteral("第 %1 个联系人（%2）含有空字符（\\0），团队数据库无法保存，未导入任何联系人")
                        .arg(i + 1)
                        .arg(c.mobno.left(20)));
      data += '\t';
      appendCopyField(data, f);
    }
    data += '\n';
  }

  // The lock is taken only after the data is built, so formatting a large list does not hold up
  // other threads.
  QMutexLocker lock(&mutex_);
  if (!conn_) return fail(QStringLiteral("团队数据库未连接"));
  auto rollback = [&](const QString& why) {
    exec("ROLLBACK");
    lastError_ = why;
    return fail(QStringLiteral("导入联系人失败，未导入任何联系人：%1").arg(why));
  };
  QString why;
  if (!execOk("BEGIN", {}, &why)) return fail(QStringLiteral("导入联系人失败：%1").arg(why));
  // ON COMMIT DROP removes the table at the end of the transaction, and a rollback removes it too,
  // so a later import can create it again in the same session.
  if (!execOk("CREATE TEMPORARY TABLE contact_import (n bigint, mobno text, tname text, othertel text, memo text) "
              "ON COMMIT DROP",
              {}, &why))
    return rollback(why);
  // copyIn() works on conn_ directly; mutex_, held here, keeps other statements off the connection
  // while the COPY runs.
  if (!copyIn(conn_, "COPY contact_import FROM STDIN", data, &why)) return rollback(why);
  // The WITH CHECK policy accepts these rows because $1 is the session's own account. ORDER BY n
  // inserts in list order, so the ids the server assigns ascend in that order.
  const Result r = exec(
      "INSERT INTO contact (account, group_id, mobno, tname, othertel, memo, changed_by) "
      "SELECT $1, $2::bigint, mobno, tname, othertel, memo, $3 FROM contact_import ORDER BY n",
      {utf8(account_), parentParam(group), utf8(settings_.desk)});
  if (!r.ok) {
    if (r.error.contains(QLatin1String("foreign key")))
      return rollback(QStringLiteral("分组 %1 不存在（可能已被其他电脑删除）").arg(group));
    return rollback(r.error);
  }
  if (!execOk("COMMIT", {}, &why)) return fail(QStringLiteral("导入联系人失败，未导入任何联系人：%1").arg(why));
  return r.affected;
}

QStringList TeamStore::contactNumbers(bool* ok, QString* error) {
  QStringList out;
  const bool done = execRead(
      "SELECT mobno FROM contact", {},
      [&out](const PGresult* res) {
        const int rows = PQntuples(res);
        out.reserve(rows);
        for (int i = 0; i < rows; ++i) out << textAt(res, i, 0);
      },
      error);
  if (ok) *ok = done;
  if (!done) out.clear();
  return out;
}

// Builds the key "<intime>|<id>" that smsRowsPage() takes to continue after this row.
QString TeamStore::pageKey(const SmsRow& row) {
  return row.intime + QLatin1Char('|') + row.id.toString(QUuid::WithoutBraces);
}

// The row comparison (intime, id) < (key) takes the rows that come after the key in the descending
// order, so a page starting at a key neither repeats nor skips a row, even when several rows share
// one intime.
QString TeamStore::smsRowsPageStatement(bool afterKey) {
  return afterKey ? QStringLiteral(
                        "SELECT %1 FROM sms_history WHERE (intime, id) < ($1::text, $2::uuid) "
                        "ORDER BY intime DESC, id DESC LIMIT $3::integer")
                        .arg(QLatin1String(kSmsRowColumns))
                  : QStringLiteral("SELECT %1 FROM sms_history ORDER BY intime DESC, id DESC LIMIT $1::integer")
                        .arg(QLatin1String(kSmsRowColumns));
}

// Returns up to limit sent rows, newest first. An empty beforeKey gives the first page; passing
// pageKey() of the last row of a page gives the next, older page.
QList<TeamStore::SmsRow> TeamStore::smsRowsPage(int limit, const QString& beforeKey, bool* ok, QString* error) {
  if (ok) *ok = true;
  if (limit <= 0) return {};
  QList<SmsRow> out;
  const auto read = [&out](const PGresult* res) {
    const int rows = PQntuples(res);
    out.reserve(rows);
    for (int i = 0; i < rows; ++i)
      out.append({QUuid::fromString(QLatin1String(PQgetvalue(res, i, 0), PQgetlength(res, i, 0))), textAt(res, i, 1),
                  textAt(res, i, 2), int(integerAt(res, i, 3)), textAt(res, i, 4), textAt(res, i, 5),
                  textAt(res, i, 6)});
  };
  bool done = false;
  // First page: only the limit is bound, as $1 of the statement without a key.
  if (beforeKey.isEmpty()) {
    done = execRead(qPrintable(smsRowsPageStatement(false)), {number(limit)}, read, error);
  } else {
    // "<time>|<id>": the id has no '|', the time is whatever the row holds.
    const qsizetype bar = beforeKey.lastIndexOf(QLatin1Char('|'));
    // The split is at the last '|', since the id never contains one while intime may; an id that
    // does not parse makes the key invalid.
    const QUuid id = bar < 0 ? QUuid() : QUuid::fromString(QStringView(beforeKey).mid(bar + 1));
    if (id.isNull() || beforeKey.contains(QChar(u'\0'))) {
      if (ok) *ok = false;
      if (error) *error = QStringLiteral("发送记录的翻页位置无效：%1").arg(beforeKey);
      return {};
    }
    // The key's time is compared as text, the same way the rows' intime is sorted.
    done = execRead(qPrintable(smsRowsPageStatement(true)),
                    {utf8(beforeKey.left(bar)), utf8(id.toString(QUuid::WithoutBraces)), number(limit)}, read, error);
  }
  if (ok) *ok = done;
  return out;
}

// ---- sums for the statistics of the whole office

namespace {
// Rows of (day, desk, key, rows, numbers, messages, unpriced, amount).
QList<TeamStore::DaySum> daySumsOf(const QList<QStringList>& rows) {
  // Each statement passed here must return these eight columns in this order; the amount stays
  // text, as the server wrote the numeric.
  QList<TeamStore::DaySum> out;
  out.reserve(rows.size());
  for (const QStringList& row : rows)
    out.append({row[0], row[1], row[2], row[3].toLongLong(), row[4].toLongLong(), row[5].toLongLong(),
                row[6].toLongLong(), row[7]});
  return out;
}
}  // namespace

// Groups the rows with from <= intime < to by day (the first ten characters of intime), desk, and
// the first two characters of tag. Messages are num times segments, with no segment count taken as
// 1; unpriced counts the messages of rows without a cost whose tag starts with 成功. Example: num 3,
// no segments, no cost, such a tag gives messages 3 and unpriced 3.
QList<TeamStore::DaySum> TeamStore::smsSums(const QString& from, const QString& to, bool* ok, QString* error) {
  // The range is on the rows' time, which the (account, intime) index serves.
  const Result r = exec(
      "SELECT substr(intime, 1, 10), desk, substr(tag, 1, 2), count(*), coalesce(sum(num), 0), "
      "coalesce(sum(num::bigint * coalesce(segments, 1)), 0), "
      "coalesce(sum(CASE WHEN cost IS NULL AND substr(tag, 1, 2) = '成功' "
      "THEN num::bigint * coalesce(segments, 1) ELSE 0 END), 0), coalesce(sum(cost), 0)::text "
      "FROM sms_history WHERE intime >= $1 AND intime < $2 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3",
      {utf8(from), utf8(to)});
  // from and to are compared with intime as text, so they must be written in the same format as
  // intime for the range to hold.
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  return daySumsOf(r.rows);
}

QList<TeamStore::DaySum> TeamStore::taskSums(const QString& from, const QString& to, bool* ok, QString* error) {
  // The key is the task kind; numbers is the sum of count, and the two message columns are always
  // 0 for tasks.
  const Result r = exec(
      "SELECT substr(intime, 1, 10), desk, kind, count(*), coalesce(sum(count), 0), 0, 0, "
      "coalesce(sum(amount), 0)::text FROM task_history WHERE intime >= $1 AND intime < $2 "
      "GROUP BY 1, 2, 3 ORDER BY 1, 2, 3",
      {utf8(from), utf8(to)});
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  return daySumsOf(r.rows);
}

QList<TeamStore::DaySum> TeamStore::optOutSums(const QDateTime& from, const QDateTime& to, const QString& timeZone,
                                               bool* ok, QString* error) {
  // Here intime is a timestamptz, so the bounds travel as UTC ISO text and the day is taken in
  // timeZone, UTC when it is empty; the same instant can fall on different days in different
  // zones. Both count columns hold the number of entries, and the amount is always 0.
  const Result r = exec(
      "SELECT to_char(intime AT TIME ZONE $3, 'YYYY-MM-DD'), desk, '', count(*), count(*), 0, 0, '0' "
      "FROM optout WHERE intime >= $1::timestamptz AND intime < $2::timestamptz GROUP BY 1, 2 ORDER BY 1, 2",
      {utf8(from.toUTC().toString(Qt::ISODateWithMs)), utf8(to.toUTC().toString(Qt::ISODateWithMs)),
       utf8(timeZone.isEmpty() ? QStringLiteral("UTC") : timeZone)});
  if (ok) *ok = r.ok;
  if (!r.ok && error) *error = r.error;
  return daySumsOf(r.rows);
}
