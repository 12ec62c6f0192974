// The team store against a real PostgreSQL server started for this test: the schema brought
// up to date once (also when desks connect at the same moment), two desks of one account
// sharing contacts, phrases and opt-outs, accounts kept apart by row-level security (through
// the store and through statements of our own on the desk's login), a contact saved at two
// desks, group moves that would make a loop, sent rows uploaded exactly once, the messages
// of a connection that cannot be made, prefix searches of the address book, bulk imports
// through COPY (values with the bytes its text format escapes) and the sent log in pages.
#include <libpq-fe.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "data/TeamStore.h"
#include "support/PostgresFixture.h"

namespace {

// A connection of our own on the desk's login, working as the program's session does
// (desk role, an account set): the statements a crafted client could send.
class RawDesk {
 public:
  RawDesk(const PostgresFixture& pg, const QString& account, bool setRole = true) {
    // The UTF-8 byte arrays are kept as named locals so the constData() pointers handed to libpq
    // stay valid for the whole connect call.
    const QByteArray port = QByteArray::number(pg.port()), db = pg.database().toUtf8(), user = pg.deskUser().toUtf8(),
                     pw = pg.deskPassword().toUtf8();
    // libpq reads keys and values in pairs until it meets the null key, so both arrays must end
    // with nullptr and line up entry for entry.
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {"127.0.0.1", port.constData(), db.constData(), user.constData(), pw.constData(), nullptr};
    // An expand_dbname of 0 makes libpq take dbname literally instead of parsing it as a
    // connection string.
    conn = PQconnectdbParams(keys, values, 0);
    // The role is switched before the account is set, in the same order as the program's session.
    // Without the role the tables are out of reach, which the "without the desk role" data row
    // relies on.
    if (setRole) run("SET ROLE comvesko_desk");
    const QByteArray a = account.toUtf8();
    const char* params[] = {a.constData()};
    // The account goes in as parameter $1, so a name with quotes is never spliced into SQL text.
    // With is_local false the setting lasts for the session rather than one transaction. An empty
    // account sets the empty string, which the "no account set" row uses; the result is cleared
    // unread.
    PQclear(PQexecParams(conn, "SELECT set_config('comvesko.account', $1, false)", 1, nullptr, params, nullptr, nullptr,
                         0));
  }
  // PQfinish also frees a connection object whose connect failed.
  ~RawDesk() { PQfinish(conn); }
  bool connected() const { return PQstatus(conn) == CONNECTION_OK; }
  // The statement's outcome: "error" or the first value of its first row, or the count of
  // rows it changed ("UPDATE 0" -> "0").
  QString run(const char* sql) {
    // Every statement goes through PQexec in one round trip; the outcome is reduced to one string
    // so data rows can state it as text.
    PGresult* r = PQexec(conn, sql);
    QString out;
    const auto status = PQresultStatus(r);
    // A query gives the first column of its first row, or "no rows" when it returned none. A
    // command gives PQcmdTuples, which is the affected count ("DELETE 1" gives "1") and the empty
    // string for commands without a count such as SET. That is why the "bypass" row expects "".
    if (status == PGRES_TUPLES_OK)
      out = PQntuples(r) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QStringLiteral("no rows");
    else if (status == PGRES_COMMAND_OK)
      out = QString::fromLatin1(PQcmdTuples(r));
    else
      out = QStringLiteral("error");
    // The result is cleared on every path, including errors, before the text is returned.
    PQclear(r);
    return out;
  }
  // Left public and null until the constructor assigns it; only the methods above use it in this
  // file.
  PGconn* conn = nullptr;
};

// Builds a sent row with a fresh random id, so each call makes a row the server has not seen
// unless the same object is uploaded again.
TeamStore::SmsRow smsRow(const QString& mobno, const QString& msg, const QString& intime) {
  TeamStore::SmsRow r;
  r.id = QUuid::createUuid();
  r.mobno = mobno;
  // The part count is the number of commas plus one: "13800000002,13800000003" has one comma and
  // gives 2; an empty mobno gives 1.
  r.num = int(mobno.count(QLatin1Char(',')) + 1);
  r.msg = msg;
  r.tag = QStringLiteral("成功");
  r.intime = intime;
  return r;
}

}  // namespace

// Runs every private slot below, in declaration order, against one PostgreSQL fixture started
// once. Data rows of one test often share an account, so later rows see what earlier ones stored.
// The two tests that stop the server come last for that reason.
class TstTeamStore : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  // Created lazily by the first tlsOffTheMachine row that needs a TLS server, then kept for the
  // rows after it; cleanupTestCase destroys it.
  std::unique_ptr<PostgresFixture> tls;  // a second server offering TLS, started when needed
  // Only grows, so each call to freshDatabase yields a new name: fresh1, fresh2, and so on.
  int freshDatabases = 0;

  // Opens a store for `account` at `desk`, or fails the test.
  bool openStore(TeamStore& store, const QString& account, const QString& desk = QStringLiteral("desk-1"),
                 const QString& database = {}) {
    // The fixture's settings carry the desk name given here, which the store records as the
    // changedBy or desk of rows it writes.
    TeamSettings s = pg.settings(desk);
    // An empty database keeps the fixture's default, so most tests share one database and keep
    // apart by account name.
    if (!database.isEmpty()) s.database = database;
    QString error;
    // The error text is only printed on failure, so the QVERIFY at the call site shows why the
    // open failed.
    const bool ok = store.open(s, account, &error);
    if (!ok) qWarning("%s", qPrintable(error));
    return ok;
  }
  // Returns an empty name when the fixture cannot create the database; callers check this and
  // print pg.errorText().
  QString freshDatabase() {
    const QString name = QStringLiteral("fresh%1").arg(++freshDatabases);
    return pg.addDatabase(name) ? name : QString();
  }

 private Q_SLOTS:
  // Every test uses this one server; a failure to start aborts the whole run with the fixture's
  // text.
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.errorText())); }
  // Stops the TLS server, if one was started, before the test object is destroyed.
  void cleanupTestCase() { tls.reset(); }

  // Each row pairs a host text with whether it must count as this machine, which in turn decides
  // the TLS mode checked below.
  void connectionSecurity_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
    // Any 127.x address counts as loopback, not only 127.0.0.1.
    QTest::newRow("another loopback address") << "127.0.0.53" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    // The name comparison ignores case.
    QTest::newRow("localhost") << "LocalHost" << true;
    // A path starting with a slash names a Unix socket folder and counts as local.
    QTest::newRow("socket folder") << "/var/run/postgresql" << true;
    // Blanks around the host are ignored before the check.
    QTest::newRow("blanks around") << " 127.0.0.1 " << true;
    QTest::newRow("office address") << "192.168.1.20" << false;
    QTest::newRow("name") << "db.office.example" << false;
    // A name that merely starts with "localhost" is a real domain name and must not count as
    // loopback.
    QTest::newRow("name starting like localhost") << "localhost.example.com" << false;
    QTest::newRow("IPv6 office address") << "fd00::20" << false;
  }
  // sslMode maps a loopback host to libpq's "prefer", which tries TLS and falls back to a plain
  // connection. Any other host maps to "verify-full", which demands TLS and checks both the
  // certificate chain and the host name.
  void connectionSecurity() {
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(TeamConnection::isLoopback(host), loopback);
    QCOMPARE(TeamConnection::sslMode(host), loopback ? QStringLiteral("prefer") : QStringLiteral("verify-full"));
  }

  // A server named by anything but a loopback address is reached over TLS only, its
  // certificate checked against the authority in the settings (the system's when none) and
  // its name; a loopback server may go without.
  void tlsOffTheMachine_data() {
    // tlsServer picks the TLS fixture over the plain one. byName reaches it by this machine's name
    // instead of its loopback address. fixtureCa passes the fixture's authority file. opens and
    // encrypted are the expected outcomes, and cause is the text the error must contain.
    QTest::addColumn<bool>("tlsServer");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<bool>("fixtureCa");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("cause");
    // With the authority given and the name on the certificate, verify-full succeeds and the link
    // is encrypted.
    QTest::newRow("by name, certificate from the given authority") << true << true << true << true << true << "";
    // Without caFile the system's authorities are used; they do not know the fixture's authority,
    // so verification fails.
    QTest::newRow("by name, authority unknown to the system")
        << true << true << false << false << false << "服务器证书无法验证";
    // By name, the plain server cannot offer TLS, and verify-full will not fall back to a plain
    // connection.
    QTest::newRow("by name, server without TLS")
        << false << true << false << false << false << "服务器不支持加密连接（不在本机的服务器必须使用 TLS）";
    // Over loopback, "prefer" still negotiates TLS when the server offers it, so isEncrypted() is
    // true.
    QTest::newRow("loopback, server with TLS") << true << false << false << true << true << "";
    // Over loopback, a plain server is accepted unencrypted.
    QTest::newRow("loopback, server without TLS") << false << false << false << true << false << "";
  }
  void tlsOffTheMachine() {
    QFETCH(bool, tlsServer);
    QFETCH(bool, byName);
    QFETCH(bool, fixtureCa);
    QFETCH(bool, opens);
    QFETCH(bool, encrypted);
    QFETCH(QString, cause);
    // This machine's name reaches the loopback server without being a loopback address.
    const QString name = QHostInfo::localHostName();
    const auto addresses = QHostInfo::fromName(name).addresses();
    if (name.isEmpty() || TeamConnection::isLoopback(name) ||
        !addresses.contains(QHostAddress(QHostAddress::LocalHost)))
      QSKIP("this machine's name does not lead to 127.0.0.1");
    // Started once, with a certificate made out to this machine's name, so the name check in
    // verify-full can pass.
    if (tlsServer && !tls) {
      tls = std::make_unique<PostgresFixture>();
      tls->useTls(name);
      QVERIFY2(tls->start(), qPrintable(tls->errorText()));
    }
    // Rows without a TLS server use the plain shared fixture.
    PostgresFixture& server = tlsServer ? *tls : pg;
    TeamSettings s = server.settings();
    if (byName) s.host = name;
    // fixtureCa is true only in a row that also has tlsServer true, so tls has been created before
    // this dereference.
    if (fixtureCa) s.caFile = tls->caFile();
    TeamStore store;
    QString error;
    QCOMPARE(store.open(s, QStringLiteral("acme"), &error), opens);
    QCOMPARE(store.isEncrypted(), encrypted);
    if (!opens) {
      QVERIFY2(error.contains(cause), qPrintable(error));
      // The error names the target as host:port, here this machine's name and the port used.
      QVERIFY2(error.contains(QStringLiteral("%1:%2").arg(name).arg(s.port)), qPrintable(error));
    }
  }

  // A fresh database shows the schema applied at the first open and left alone at the second, with
  // rows written in between surviving.
  void schemaAppliedOnceAndKept() {
    const QString db = freshDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(pg.errorText()));
    // The id is kept outside the first store's scope so the second desk can be checked to see the
    // very same contact.
    qint64 id = 0;
    {
      TeamStore store;
      QVERIFY(openStore(store, QStringLiteral("acme"), QStringLiteral("desk-1"), db));
      // The first open on an empty database brings the schema all the way to the latest version.
      QCOMPARE(store.schemaVersion(), TeamStore::latestSchemaVersion());
      TeamStore::Contact c;
      c.mobno = QStringLiteral("13800000001");
      QString error;
      id = store.addContact(&c, &error);
      QVERIFY2(id > 0, qPrintable(error));
    }
    TeamStore again;
    QVERIFY(openStore(again, QStringLiteral("acme"), QStringLiteral("desk-2"), db));
    QCOMPARE(again.schemaVersion(), TeamStore::latestSchemaVersion());
    // adminSql returns columns joined by "|". A count equal to the latest version means one row
    // per version, so desk-2's open added no duplicates.
    QCOMPARE(pg.adminSql(QStringLiteral("SELECT count(*), min(applied_by) FROM team_schema_version"), db).trimmed(),
             QByteArray::number(TeamStore::latestSchemaVersion()) + "|desk-1");
    const auto contacts = again.contacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts[0].id, id);

    // Every table belongs to the owner role; those with an account's rows have row-level
    // security on and forced.
    const QByteArray tables = pg.adminSql(
        QStringLiteral("SELECT string_agg(c.relname || ':' || r.rolname || ':' || c.relrowsecurity::int || "
                       "c.relforcerowsecurity::int, ' ' ORDER BY c.relname) FROM pg_class c JOIN pg_roles r "
                       "ON r.oid = c.relowner WHERE c.relkind = 'r' AND c.relnamespace = 'public'::regnamespace"),
        db);
    // Each entry is table:owner:flags, where the two digits are row security enabled and forced.
    // "11" on every account table means policies apply even to the owner. The version table holds
    // no account rows and shows "00".
    QCOMPARE(tables.trimmed(), QByteArray("contact:comvesko_owner:11 contact_group:comvesko_owner:11 "
                                          "optout:comvesko_owner:11 phrase:comvesko_owner:11 "
                                          "phrase_group:comvesko_owner:11 sms_history:comvesko_owner:11 "
                                          "task_history:comvesko_owner:11 team_schema_version:comvesko_owner:00"));
  }

  // A server a former version of the program set up: the later versions are added, and
  // what the desks stored stays.
  void olderServerBroughtUpToDate() {
    // Creates the latest schema first and stores an opt-out, then strips the database back to
    // version 1 by hand.
    const QString db = freshDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(pg.errorText()));
    {
      TeamStore store;
      QVERIFY(openStore(store, QStringLiteral("acme"), QStringLiteral("desk-1"), db));
      QCOMPARE(store.addOptOuts({QStringLiteral("13800000001")}), 1);
    }
    // Back to the first version's tables, indexes and rights.
    QVERIFY(!pg.adminSql(QStringLiteral("DROP TABLE task_history; DROP INDEX contact_account_mobno_prefix, "
                                        "contact_account_tname_prefix, sms_history_account_newest; "
                                        "REVOKE TEMPORARY ON DATABASE %1 FROM comvesko_desk; "
                                        "ALTER TABLE sms_history DROP COLUMN segments, DROP COLUMN cost; "
                                        "DELETE FROM team_schema_version WHERE version > 1")
                             .arg(db),
                         db)
                 .isNull());
    // Opening as desk-2 must find version 1 and apply every later version over the existing data.
    TeamStore store;
    QVERIFY(openStore(store, QStringLiteral("acme"), QStringLiteral("desk-2"), db));
    QCOMPARE(store.schemaVersion(), TeamStore::latestSchemaVersion());
    // The opt-out written before the downgrade is still there after the upgrade.
    QCOMPARE(store.optOuts(), QStringList{"13800000001"});
    TeamStore::TaskRow row;
    row.id = QUuid::createUuid();
    row.kind = TeamStore::TaskKind::Fax;
    // Proves the task table exists again; a row with only id and kind set is enough to be written.
    QCOMPARE(store.uploadTaskRows({row}), 1);
    // A bulk import needs the right to a table of the session's own.
    TeamStore::Contact c;
    c.mobno = QStringLiteral("13800000002");
    QString error;
    // Group 0 is the root. Per the comment above, the import relies on the TEMPORARY right that
    // was revoked and has been granted again by the upgrade.
    QCOMPARE(store.importContacts({c}, 0, &error), qint64(1));
    // Version 1 keeps desk-1 as the one who applied it, and every later version is recorded as
    // applied by desk-2. The expected list also fixes the latest version at 4.
    QCOMPARE(pg.adminSql(QStringLiteral("SELECT string_agg(version || ':' || applied_by, ' ' ORDER BY version) "
                                        "FROM team_schema_version"),
                         db)
                 .trimmed(),
             QByteArray("1:desk-1 2:desk-2 3:desk-2 4:desk-2"));
  }

  // A server a newer program has set up is not touched by this one.
  void newerServerRefused() {
    const QString db = freshDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(pg.errorText()));
    {
      TeamStore store;
      QVERIFY(openStore(store, QStringLiteral("acme"), QStringLiteral("desk-1"), db));
    }
    // One past what this program knows, recorded as if a newer program had applied it.
    const int newer = TeamStore::latestSchemaVersion() + 1;
    QVERIFY(
        !pg.adminSql(QStringLiteral("INSERT INTO team_schema_version (version) VALUES (%1)").arg(newer), db).isNull());
    TeamSettings s = pg.settings();
    s.database = db;
    TeamStore store;
    QString error;
    // The open is refused instead of running against an unknown schema. The expected message
    // states both the server's version (newer) and this program's (newer - 1, the latest).
    QVERIFY(!store.open(s, QStringLiteral("acme"), &error));
    QVERIFY2(error.contains(QStringLiteral("结构版本 %1 比本程序的 %2 新").arg(newer).arg(newer - 1)),
             qPrintable(error));
    // A refused open leaves the store closed.
    QVERIFY(!store.isOpen());
  }

  // Six desks open one empty database at once; each must end up open at the latest version, with
  // each version recorded once.
  void concurrentConnectsApplyOnce() {
    const QString db = freshDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(pg.errorText()));
    constexpr int kDesks = 6;
    std::vector<std::unique_ptr<TeamStore>> stores(kDesks);
    std::vector<QString> errors(kDesks);
    // A spin barrier: each thread counts itself in and yields until all six have arrived, so the
    // opens start as close together as the threads allow.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kDesks; ++i) {
      stores[i] = std::make_unique<TeamStore>();
      // i is captured by value; each thread writes only its own slot of stores and errors, and the
      // threads share only ready.
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kDesks) std::this_thread::yield();
        TeamSettings s = pg.settings(QStringLiteral("desk-%1").arg(i));
        s.database = db;
        // The return value is ignored here; success is read from isOpen() after the join, with the
        // thread's error text as the message.
        stores[i]->open(s, QStringLiteral("acme"), &errors[i]);
      });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kDesks; ++i) {
      QVERIFY2(stores[i]->isOpen(), qPrintable(errors[i]));
      QCOMPARE(stores[i]->schemaVersion(), TeamStore::latestSchemaVersion());
    }
    // One row per version, despite six racing opens.
    QCOMPARE(pg.adminSql(QStringLiteral("SELECT count(*) FROM team_schema_version"), db).trimmed(),
             QByteArray::number(TeamStore::latestSchemaVersion()));
  }

  void desksOfOneAccountShare() {
    TeamStore front, back;
    QVERIFY(openStore(front, QStringLiteral("shared"), QStringLiteral("front")));
    QVERIFY(openStore(back, QStringLiteral("shared"), QStringLiteral("back")));

    // Of four inputs, the padded and spaced number is normalised to "13800000001", the empty
    // string is skipped, and the repeated "13800000002" counts once, so 2 are added.
    QCOMPARE(front.addOptOuts({QStringLiteral(" 138 0000 0001 "), QStringLiteral("13800000002"), QString(),
                               QStringLiteral("13800000002")}),
             2);
    // "13800000001" already exists from the front desk, so only "13800000003" is new and the count
    // is 1.
    QCOMPARE(back.addOptOuts({QStringLiteral("13800000001"), QStringLiteral("13800000003")}), 1);
    // Both desks' additions come back to the front desk as one list in number order.
    QCOMPARE(front.optOuts(), (QStringList{"13800000001", "13800000002", "13800000003"}));
    // The lookup normalises its input the same way, so "1380000 0002" matches "13800000002".
    QVERIFY(back.isOptedOut(QStringLiteral("1380000 0002")));
    // A removal at one desk is seen by the other at once.
    QVERIFY(back.removeOptOuts({QStringLiteral("13800000002")}));
    QVERIFY(!front.isOptedOut(QStringLiteral("13800000002")));

    // Parent 0 puts the group at the root; a positive id means it was created.
    const qint64 group = back.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("客户"));
    QVERIFY(group > 0);
    TeamStore::Contact c;
    c.group = group;
    c.mobno = QStringLiteral("13900000001");
    c.tname = QStringLiteral("张三");
    // A memo with a single quote, double quotes and a backslash checks that text round-trips
    // unchanged through the store.
    c.memo = QStringLiteral("它's \"quoted\" \\ text");
    QVERIFY(back.addContact(&c) > 0);
    // A new contact starts at revision 1, marked as changed by the desk that added it; addContact
    // fills both into the passed struct.
    QCOMPARE(c.revision, 1);
    QCOMPARE(c.changedBy, QStringLiteral("back"));
    const auto seen = front.contacts(group);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].tname, QStringLiteral("张三"));
    QCOMPARE(seen[0].memo, c.memo);
    // Groups are kept per kind: the contact group does not appear among phrase groups.
    QCOMPARE(front.groups(TeamStore::GroupKind::Contacts).size(), 1);
    QCOMPARE(front.groups(TeamStore::GroupKind::Phrases).size(), 0);

    const qint64 pgroup = front.addGroup(TeamStore::GroupKind::Phrases, 0, QStringLiteral("节日"));
    QVERIFY(front.addPhrase(pgroup, QStringLiteral("新年快乐")) > 0);
    const auto phrases = back.phrases(pgroup);
    QCOMPARE(phrases.size(), 1);
    QCOMPARE(phrases[0].msg, QStringLiteral("新年快乐"));
  }

  // A group deleted at one desk: its own rows go with it, the rows of its subgroups are kept
  // under the root (a contact moved so is a save: another desk's edit of it is refused);
  // renames and phrase searches as the other desk sees them.
  void groupsDeletedAndRenamed() {
    TeamStore a, b;
    QVERIFY(openStore(a, QStringLiteral("tree"), QStringLiteral("desk-a")));
    QVERIFY(openStore(b, QStringLiteral("tree"), QStringLiteral("desk-b")));
    using Kind = TeamStore::GroupKind;
    // The tree is top > sub > subsub, with keep as a second root group.
    const qint64 top = a.addGroup(Kind::Phrases, 0, QStringLiteral("节日"));
    const qint64 sub = a.addGroup(Kind::Phrases, top, QStringLiteral("春节"));
    const qint64 subsub = a.addGroup(Kind::Phrases, sub, QStringLiteral("元宵"));
    const qint64 keep = a.addGroup(Kind::Phrases, 0, QStringLiteral("通知"));
    QVERIFY(a.addPhrase(top, QStringLiteral("节日快乐")) > 0);
    QVERIFY(a.addPhrase(sub, QStringLiteral("新春 100% 快乐")) > 0);
    QVERIFY(a.addPhrase(subsub, QStringLiteral("元宵快乐")) > 0);
    QVERIFY(a.addPhrase(keep, QStringLiteral("明天开会")) > 0);

    // A rename at desk b is seen at desk a; the groups come back in the order they were added.
    QVERIFY(b.renameGroup(Kind::Phrases, keep, QStringLiteral("会议通知")));
    QStringList captions;
    for (const TeamStore::Group& g : a.groups(Kind::Phrases)) captions << g.caption;
    QCOMPARE(captions, (QStringList{"节日", "春节", "元宵", "会议通知"}));
    // A search is a plain "contains": % is a character, blanks around the text dropped.
    QCOMPARE(b.searchPhrases(QStringLiteral(" 100% ")).value(0).msg, QStringLiteral("新春 100% 快乐"));
    // "1%0" would match if % were a LIKE wildcard; the empty result shows it is taken literally.
    QVERIFY(b.searchPhrases(QStringLiteral("1%0")).isEmpty());
    // The three phrases filed under top and its subgroups contain the text; the phrase under keep
    // does not.
    QCOMPARE(b.searchPhrases(QStringLiteral("快乐")).size(), 3);

    qint64 deleted = -1, kept = -1;
    // Deleting top removes its one phrase (deleted 1) and the groups under it. The two phrases of
    // sub and subsub are kept (kept 2) and land at the root, so only keep remains as a group.
    QVERIFY(b.deleteGroup(Kind::Phrases, top, &deleted, &kept));
    QCOMPARE(deleted, qint64(1));
    QCOMPARE(kept, qint64(2));
    QCOMPARE(a.groups(Kind::Phrases).size(), 1);
    QStringList left;
    for (const TeamStore::Phrase& p : a.phrases()) left << QString::number(p.group) + u'/' + p.msg;
    // Kept phrases show group 0, and keep's phrase is untouched.
    QCOMPARE(left, (QStringList{"0/新春 100% 快乐", "0/元宵快乐", QString::number(keep) + "/明天开会"}));
    QString error;
    // The deleted group no longer exists, so a second delete fails; the expected error text is
    // checked by substring.
    QVERIFY(!a.deleteGroup(Kind::Phrases, top, nullptr, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("不存在")), qPrintable(error));
    // sub went with top, so renaming it fails as well.
    QVERIFY(!a.renameGroup(Kind::Phrases, sub, QStringLiteral("x"), &error));

    // Contacts of a subgroup kept under the root carry a new revision.
    const qint64 cg = a.addGroup(Kind::Contacts, 0, QStringLiteral("客户"));
    // The contact tree is cg > csub, with one contact in each.
    const qint64 csub = a.addGroup(Kind::Contacts, cg, QStringLiteral("老客户"));
    TeamStore::Contact own, inSub;
    own.group = cg;
    own.mobno = QStringLiteral("13900000011");
    inSub.group = csub;
    inSub.mobno = QStringLiteral("13900000012");
    QVERIFY(a.addContact(&own) > 0 && a.addContact(&inSub) > 0);
    // Deleting cg removes its own contact (deleted 1) and keeps csub's contact at the root (kept
    // 1).
    QVERIFY(b.deleteGroup(Kind::Contacts, cg, &deleted, &kept));
    QCOMPARE(deleted, qint64(1));
    QCOMPARE(kept, qint64(1));
    inSub.tname = QStringLiteral("edited at a");
    // The move counted as a save at desk-b and raised the revision, so a's copy still holds
    // revision 1 and is refused.
    QCOMPARE(a.saveContact(&inSub), TeamStore::SaveOutcome::ChangedElsewhere);
    const QList<TeamStore::Contact> now = a.contacts();
    QCOMPARE(now.size(), 1);
    QCOMPARE(now[0].group, qint64(0));
    // The surviving contact is at the root, last changed by desk-b.
    QCOMPARE(now[0].changedBy, QStringLiteral("desk-b"));
  }

  // What one account's desk may do to another account's rows through the store: nothing.
  void accountsApartThroughTheStore() {
    // y and x are two accounts on the same login, set apart only by the account setting in each
    // session.
    TeamStore y, x;
    QVERIFY(openStore(y, QStringLiteral("yankee")));
    // An account name shaped like a statement stays a value.
    QVERIFY(openStore(x, QStringLiteral("x' OR '1'='1")));
    QCOMPARE(y.addOptOuts({QStringLiteral("13700000001")}), 1);
    TeamStore::Contact c;
    c.mobno = QStringLiteral("13700000002");
    c.tname = QStringLiteral("Y's");
    QVERIFY(y.addContact(&c) > 0);
    const qint64 yg1 = y.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("g1"));
    const qint64 yg2 = y.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("g2"));
    // Phrase group 0 files the phrase at the root.
    QVERIFY(y.addPhrase(0, QStringLiteral("Y phrase")) > 0);
    QCOMPARE(y.uploadSmsRows(
                 {smsRow(QStringLiteral("13700000003"), QStringLiteral("hi"), QStringLiteral("2026-01-01 10:00:00"))}),
             1);

    // x sees none of y's rows in any list or lookup.
    QVERIFY(x.optOuts().isEmpty());
    QVERIFY(!x.isOptedOut(QStringLiteral("13700000001")));
    QVERIFY(x.contacts().isEmpty());
    QVERIFY(x.groups(TeamStore::GroupKind::Contacts).isEmpty());
    QVERIFY(x.phrases().isEmpty());
    QVERIFY(x.smsRows().isEmpty());

    // Writing to Y's rows by their ids.
    TeamStore::Contact forged = c;
    forged.tname = QStringLiteral("changed by X");
    // The forged copy carries y's id and revision. For x the row does not exist, so the save
    // reports Gone instead of overwriting it.
    QCOMPARE(x.saveContact(&forged), TeamStore::SaveOutcome::Gone);
    QString error;
    // Moving y's groups fails both under another of y's groups and to the root.
    QVERIFY(!x.moveGroup(TeamStore::GroupKind::Contacts, yg1, yg2, &error));
    QVERIFY(!x.moveGroup(TeamStore::GroupKind::Contacts, yg1, 0, &error));
    // The call itself reports success, yet y's opt-out is still there at the end, so x's removal
    // only reaches x's rows.
    QVERIFY(x.removeOptOuts({QStringLiteral("13700000001")}));
    // A contact of X in Y's group.
    TeamStore::Contact intruder;
    intruder.group = yg1;
    intruder.mobno = QStringLiteral("13700000009");
    // A contact filed under y's group is refused with -1.
    QCOMPARE(x.addContact(&intruder, &error), qint64(-1));
    // Renaming, deleting and moving Y's rows and groups by their ids.
    QVERIFY(!x.renameGroup(TeamStore::GroupKind::Contacts, yg1, QStringLiteral("X's"), &error));
    QVERIFY(!x.deleteGroup(TeamStore::GroupKind::Contacts, yg1, nullptr, nullptr, &error));
    // Deleting and moving y's contact by id reach zero rows.
    QCOMPARE(x.deleteContacts({c.id}), qint64(0));
    QCOMPARE(x.moveContacts({c.id}, 0), qint64(0));
    // The delete reports success, yet y still has one phrase afterwards.
    QVERIFY(x.deletePhrase(y.phrases().value(0).id));
    QVERIFY(x.searchPhrases(QStringLiteral("Y")).isEmpty());

    // Every one of y's rows is as y left it: caption, parent, revision, name and opt-out.
    QCOMPARE(y.phrases().size(), 1);
    QCOMPARE(y.groups(TeamStore::GroupKind::Contacts).value(0).caption, QStringLiteral("g1"));
    QCOMPARE(y.contacts().value(0).revision, 1);
    QCOMPARE(y.contacts().value(0).tname, QStringLiteral("Y's"));
    QCOMPARE(y.contacts().size(), 1);
    QCOMPARE(y.groups(TeamStore::GroupKind::Contacts).value(0).parent, qint64(0));
    QVERIFY(y.isOptedOut(QStringLiteral("13700000001")));
  }

  // Statements of our own on the desk's login, past the store: row-level security holds.
  void accountsApartOnTheServer_data() {
    // account is the session's account, setRole whether the desk role is taken, sql the statement,
    // and outcome RawDesk::run's text for it.
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("setRole");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("outcome");
    const QString x = QStringLiteral("xray");
    // X has one opt-out of its own, Y one contact, one opt-out and one sent row.
    QTest::newRow("read all opt-outs: X's own only") << x << true << "SELECT count(*) FROM optout"
                                                     << "1";
    // Filtering for y's account by name still returns 0, because the policy hides y's rows before
    // the WHERE clause sees them.
    QTest::newRow("read by account") << x << true << "SELECT count(*) FROM optout WHERE account = 'yankee'"
                                     << "0";
    QTest::newRow("read contacts") << x << true << "SELECT count(*) FROM contact"
                                   << "0";
    QTest::newRow("read sent rows") << x << true << "SELECT count(*) FROM sms_history"
                                    << "0";
    // The policy's check on new rows rejects an account other than the session's, so the insert
    // fails.
    QTest::newRow("insert as another account")
        << x << true << "INSERT INTO optout (account, mobno) VALUES ('yankee', '13711111111')"
        << "error";
    // x sees no contact rows, so the UPDATE changes none and reports "0".
    QTest::newRow("take rows over") << x << true << "UPDATE contact SET account = 'xray'"
                                    << "0";
    // Only x's one opt-out is visible and deleted; y's survives, as checked after each row.
    QTest::newRow("delete all: X's own only") << x << true << "DELETE FROM optout"
                                              << "1";
    // Moving a visible row to another account fails the policy check on the new row.
    QTest::newRow("move own row to another account")
        << x << true << "UPDATE optout SET account = 'yankee' WHERE account = 'xray'"
        << "error";
    // set_config returns the new value, so switching to the empty account gives "".
    QTest::newRow("switch the account back") << x << true << "SELECT set_config('comvesko.account', '', false)"
                                             << "";
    // With no account set, no row matches the session.
    QTest::newRow("no account set") << QString() << true << "SELECT count(*) FROM optout"
                                    << "0";
    // Without the desk role the login has no rights on the tables, so the query errors.
    QTest::newRow("without the desk role") << x << false << "SELECT count(*) FROM optout"
                                           << "error";
    // Altering a table needs its owner, so this fails and row security stays on.
    QTest::newRow("turn security off") << x << true << "ALTER TABLE optout DISABLE ROW LEVEL SECURITY"
                                       << "error";
    // Dropping a table also needs its owner.
    QTest::newRow("drop a table") << x << true << "DROP TABLE optout"
                                  << "error";
    // The SET itself succeeds with no count (""). PostgreSQL then raises an error for any query
    // that a policy would filter, which is why the check after the statement also accepts "error".
    QTest::newRow("bypass") << x << true << "SET row_security = off"
                            << "";
  }
  void accountsApartOnTheServer() {
    QFETCH(QString, account);
    QFETCH(bool, setRole);
    QFETCH(QString, sql);
    QFETCH(QString, outcome);
    {
      // Each data row seeds again through the store. Opt-out counts use >= 0 because a repeated
      // number adds 0. Contacts and sent rows get new rows each time, which is why the contact
      // check below uses >= 1.
      TeamStore y;
      QVERIFY(openStore(y, QStringLiteral("yankee")));
      QVERIFY(y.addOptOuts({QStringLiteral("13700000001")}) >= 0);
      TeamStore::Contact c;
      c.mobno = QStringLiteral("13700000002");
      QVERIFY(y.addContact(&c) > 0);
      QVERIFY(y.uploadSmsRows({smsRow(c.mobno, QStringLiteral("m"), QStringLiteral("2026-01-02 00:00:00"))}) == 1);
      TeamStore x;
      QVERIFY(openStore(x, QStringLiteral("xray")));
      QVERIFY(x.addOptOuts({QStringLiteral("13600000001")}) >= 0);
    }
    // RawDesk connects on the desk login, bypassing the store, to run the row's statement.
    RawDesk raw(pg, account, setRole);
    QVERIFY(raw.connected());
    // The outcome is compared as RawDesk::run text: a value, an affected count, "no rows" or
    // "error".
    QCOMPARE(raw.run(sql.toUtf8().constData()), outcome);
    // Whatever the statement did, Y's rows are all there and the count a query as X sees
    // is still none of them.
    const QString seen = raw.run("SELECT count(*) FROM optout WHERE account = 'yankee'");
    // After the statement, x still counts none of y's opt-outs, or the query errors: after the
    // bypass setting, or without the desk role.
    QVERIFY2(seen == QLatin1String("0") || seen == QLatin1String("error"), qPrintable(seen));
    // Checked on the admin login: y's opt-out is still present whatever the row's statement tried.
    QCOMPARE(
        pg.adminSql(QStringLiteral("SELECT count(*) FROM optout WHERE account = 'yankee' AND mobno = '13700000001'"))
            .trimmed(),
        QByteArray("1"));
    QVERIFY(pg.adminSql(QStringLiteral("SELECT count(*) FROM contact WHERE account = 'yankee'")).trimmed().toInt() >=
            1);
    // "t" means row security is still both enabled and forced on the opt-out table after the ALTER
    // attempt.
    QCOMPARE(pg.adminSql(QStringLiteral(
                             "SELECT relrowsecurity AND relforcerowsecurity FROM pg_class WHERE relname = 'optout'"))
                 .trimmed(),
             QByteArray("t"));
  }

  void contactSavedAtTwoDesks() {
    TeamStore front, back;
    // Non-ASCII desk names check that the name is stored and returned unchanged in changedBy.
    QVERIFY(openStore(front, QStringLiteral("conflict"), QStringLiteral("前台")));
    QVERIFY(openStore(back, QStringLiteral("conflict"), QStringLiteral("后台")));
    TeamStore::Contact c;
    c.mobno = QStringLiteral("13500000001");
    c.tname = QStringLiteral("李四");
    QVERIFY(front.addContact(&c) > 0);

    // Both desks load the contact at revision 1.
    TeamStore::Contact atFront = front.contacts().value(0), atBack = back.contacts().value(0);
    QCOMPARE(atBack.revision, 1);
    atFront.memo = QStringLiteral("front's note");
    QCOMPARE(front.saveContact(&atFront), TeamStore::SaveOutcome::Saved);
    // A save that matches the stored revision raises it by one, from 1 to 2.
    QCOMPARE(atFront.revision, 2);

    atBack.tname = QStringLiteral("李四 (back)");
    TeamStore::Contact current;
    // back still holds revision 1, so the save is refused, and current is filled with the server's
    // row: front's memo, revision 2, changed by front.
    QCOMPARE(back.saveContact(&atBack, &current), TeamStore::SaveOutcome::ChangedElsewhere);
    QCOMPARE(current.changedBy, QStringLiteral("前台"));
    QCOMPARE(current.memo, QStringLiteral("front's note"));
    QCOMPARE(current.revision, 2);
    // Builds the user-facing text from current; the checks below only require its fixed start with
    // the desk name and its fixed end.
    const QString message = TeamStore::changedElsewhereMessage(current);
    QVERIFY2(message.startsWith(QStringLiteral("该联系人已被 前台 于 ")) && message.endsWith(QStringLiteral(" 修改")),
             qPrintable(message));
    // changedAt is the time of front's save, so it lies within two minutes of now.
    QVERIFY2(qAbs(current.changedAt.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(message));
    // Nothing of the refused save was stored.
    QCOMPARE(front.contacts().value(0).tname, QStringLiteral("李四"));

    // The user chooses to keep their own: saved over the revision now seen.
    atBack.revision = current.revision;
    // Adopting the revision just seen lets the desk overwrite on purpose; the stored row then
    // shows back's name and desk.
    QCOMPARE(back.saveContact(&atBack), TeamStore::SaveOutcome::Saved);
    QCOMPARE(front.contacts().value(0).tname, QStringLiteral("李四 (back)"));
    QCOMPARE(front.contacts().value(0).changedBy, QStringLiteral("后台"));

    // Deleted by an administrator meanwhile.
    pg.adminSql(QStringLiteral("DELETE FROM contact WHERE account = 'conflict'"));
    // front still holds revision 2, but the row was deleted on the admin login, so the outcome is
    // Gone rather than ChangedElsewhere.
    QCOMPARE(front.saveContact(&atFront), TeamStore::SaveOutcome::Gone);
  }

  void groupMoves_data() {
    // Indexes 0 to 3 stand for groups a, b, c and d as created in groupMoves.
    QTest::addColumn<int>("moved");   // index into a, b, c, d
    QTest::addColumn<int>("parent");  // index, or -1 for the root
    QTest::addColumn<bool>("allowed");
    // The tree: a > b > c, and d at the root.
    QTest::newRow("under its grandchild") << 0 << 2 << false;
    // Moving a under its child b would close a loop a > b > a.
    QTest::newRow("under its child") << 0 << 1 << false;
    QTest::newRow("under itself") << 1 << 1 << false;
    QTest::newRow("to the root") << 2 << -1 << true;
    // d is in a separate tree, so a and its subtree may move under it.
    QTest::newRow("under a sibling tree") << 0 << 3 << true;
    QTest::newRow("a leaf up a level") << 2 << 0 << true;
  }
  void groupMoves() {
    QFETCH(int, moved);
    QFETCH(int, parent);
    QFETCH(bool, allowed);
    TeamStore store;
    // Each data tag gets its own account, so every row starts from the same four-group tree.
    QVERIFY(openStore(store, QStringLiteral("tree-%1").arg(QTest::currentDataTag())));
    const auto kind = TeamStore::GroupKind::Phrases;
    const qint64 a = store.addGroup(kind, 0, QStringLiteral("a"));
    const qint64 b = store.addGroup(kind, a, QStringLiteral("b"));
    const qint64 c = store.addGroup(kind, b, QStringLiteral("c"));
    const qint64 d = store.addGroup(kind, 0, QStringLiteral("d"));
    const qint64 ids[] = {a, b, c, d};
    const auto before = store.groups(kind);
    QString error;
    // Parent -1 becomes 0, the root.
    QCOMPARE(store.moveGroup(kind, ids[moved], parent < 0 ? 0 : ids[parent], &error), allowed);
    const auto after = store.groups(kind);
    // A refused move changes no parent. Comparing by position relies on groups() listing groups in
    // the same order both times.
    if (!allowed) {
      QCOMPARE(error, QStringLiteral("不能把分组移到它自己或它的下级分组中"));
      QCOMPARE(after.size(), before.size());
      for (int i = 0; i < after.size(); ++i) QCOMPARE(after[i].parent, before[i].parent);
    } else {
      // Indexing by moved relies on groups() returning a, b, c, d in the order they were added.
      QCOMPARE(after[moved].parent, parent < 0 ? 0 : ids[parent]);
    }
  }

  // Two desks move two groups under each other at the same moment: one move wins, the other
  // is refused; the tree has no loop and keeps both groups.
  void groupMovesAtTwoDesksAtOnce() {
    TeamStore one, two;
    QVERIFY(openStore(one, QStringLiteral("race"), QStringLiteral("one")));
    QVERIFY(openStore(two, QStringLiteral("race"), QStringLiteral("two")));
    const auto kind = TeamStore::GroupKind::Contacts;
    // Fifteen rounds, each on two new root groups, to give the race many chances to show.
    for (int round = 0; round < 15; ++round) {
      const qint64 g1 = one.addGroup(kind, 0, QStringLiteral("g1"));
      const qint64 g2 = one.addGroup(kind, 0, QStringLiteral("g2"));
      std::atomic<int> ready{0};
      bool moved1 = false, moved2 = false;
      std::thread t1([&] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        // One thread puts g1 under g2 while the other puts g2 under g1. Both moves together would
        // form a loop, so the store must let exactly one through.
        moved1 = one.moveGroup(kind, g1, g2);
      });
      std::thread t2([&] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        moved2 = two.moveGroup(kind, g2, g1);
      });
      t1.join();
      t2.join();
      // Exactly one move succeeds: never both, and never neither.
      QVERIFY2(moved1 != moved2, qPrintable(QStringLiteral("round %1: %2 %3").arg(round).arg(moved1).arg(moved2)));
      qint64 p1 = -1, p2 = -1;
      for (const auto& g : one.groups(kind)) {
        if (g.id == g1) p1 = g.parent;
        if (g.id == g2) p2 = g.parent;
      }
      // Both groups are still listed after the race.
      QVERIFY(p1 >= 0 && p2 >= 0);
      // Whatever the timing, the two groups never end up as each other's parent.
      QVERIFY2(!(p1 == g2 && p2 == g1), "the two groups ended up under each other");
    }
  }

  void sentRowsUploadedOnce() {
    TeamStore front, back, other;
    QVERIFY(openStore(front, QStringLiteral("history"), QStringLiteral("front")));
    QVERIFY(openStore(back, QStringLiteral("history"), QStringLiteral("back")));
    // The same desk name under another account, to show ids are kept apart per account.
    QVERIFY(openStore(other, QStringLiteral("history-2"), QStringLiteral("front")));
    const QList<TeamStore::SmsRow> rows = {
        smsRow(QStringLiteral("13800000001"), QStringLiteral("第一条"), QStringLiteral("2026-03-01 09:00:00")),
        smsRow(QStringLiteral("13800000002,13800000003"), QStringLiteral("it's \"two\""),
               QStringLiteral("2026-03-01 09:01:00")),
        smsRow(QStringLiteral("13800000004"), QStringLiteral("{a,b}\\"), QStringLiteral("2026-03-01 09:02:00")),
    };
    // Three new ids are all written.
    QCOMPARE(front.uploadSmsRows(rows), 3);
    // The answer was lost and the desk tries again: nothing new.
    QCOMPARE(front.uploadSmsRows(rows), 0);
    // A retry with a new row among old ones writes the new one only.
    const auto late =
        smsRow(QStringLiteral("13800000005"), QStringLiteral("late"), QStringLiteral("2026-03-01 09:03:00"));
    // Only late is new among three ids, so one row is written, and it carries back's desk name.
    QCOMPARE(back.uploadSmsRows({rows[2], late, rows[0]}), 1);
    // The same ids under another account are that account's own rows.
    QCOMPARE(other.uploadSmsRows(rows), 3);

    // back reads front's rows with every field intact, including the multi-number mobno and text
    // with quotes, braces and a backslash; the desk column records the uploader.
    const auto stored = back.smsRows();
    QCOMPARE(stored.size(), 4);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(stored[i].id, rows[i].id);
      QCOMPARE(stored[i].mobno, rows[i].mobno);
      QCOMPARE(stored[i].msg, rows[i].msg);
      QCOMPARE(stored[i].num, rows[i].num);
      QCOMPARE(stored[i].intime, rows[i].intime);
      QCOMPARE(stored[i].desk, QStringLiteral("front"));
    }
    QCOMPARE(stored[3].desk, QStringLiteral("back"));

    // A row without its id is refused, and the rows beside it wait with it.
    TeamStore::SmsRow noId = late;
    // A null QUuid is the missing id.
    noId.id = QUuid();
    QString error;
    // The call fails as a whole with -1, so the valid row beside it is not written either; the
    // count stays at 4.
    QCOMPARE(front.uploadSmsRows({smsRow(QStringLiteral("13800000006"), QStringLiteral("x"), QString()), noId}, &error),
             -1);
    QVERIFY(!error.isEmpty());
    QCOMPARE(front.smsRows().size(), 4);
  }

  void taskRowsUploadedOnce() {
    TeamStore front, back;
    QVERIFY(openStore(front, QStringLiteral("tasks"), QStringLiteral("front")));
    QVERIFY(openStore(back, QStringLiteral("tasks"), QStringLiteral("back")));
    QList<TeamStore::TaskRow> rows;
    for (const auto kind : {TeamStore::TaskKind::Voice, TeamStore::TaskKind::Mms, TeamStore::TaskKind::Fax}) {
      TeamStore::TaskRow r;
      r.id = QUuid::createUuid();
      r.kind = kind;
      // The task number comes from kindName, so each kind gets a distinct snum.
      r.snum = QStringLiteral("T-") + TeamStore::kindName(kind);
      r.numbers = QStringLiteral("13800000001,13800000002");
      r.count = 2;
      // The amount travels as text with four decimals and is compared as the same text after
      // storage.
      r.amount = QStringLiteral("0.3333");
      r.title = QStringLiteral("通知");
      r.content = QStringLiteral("\"quoted\", {braced}");
      r.files = QStringLiteral("a.wav");
      r.tag = QStringLiteral("成功");
      r.intime = QStringLiteral("2026-04-01 08:00:00");
      rows << r;
    }
    // The first upload writes all three; repeating it, or sending one of the ids again from
    // another desk, writes none.
    QCOMPARE(front.uploadTaskRows(rows), 3);
    QCOMPARE(front.uploadTaskRows(rows), 0);
    QCOMPARE(back.uploadTaskRows({rows[1]}), 0);
    for (const auto& sent : rows) {
      // Each kind keeps its own list, one row each, with the uploading desk recorded.
      const auto stored = back.taskRows(sent.kind);
      QCOMPARE(stored.size(), 1);
      QCOMPARE(stored[0].id, sent.id);
      QCOMPARE(stored[0].snum, sent.snum);
      QCOMPARE(stored[0].amount, QStringLiteral("0.3333"));
      QCOMPARE(stored[0].content, sent.content);
      QCOMPARE(stored[0].count, 2);
      QCOMPARE(stored[0].desk, QStringLiteral("front"));
    }
    // An amount that is not a number fails the whole upload.
    TeamStore::TaskRow bad = rows[0];
    bad.id = QUuid::createUuid();
    // "1,5" is not a valid number, so the whole upload fails with -1; the voice list keeps only
    // its one row.
    bad.amount = QStringLiteral("1,5");
    QString error;
    QCOMPARE(back.uploadTaskRows({rows[0], bad}, &error), -1);
    QVERIFY(!error.isEmpty());
    QCOMPARE(back.taskRows(TeamStore::TaskKind::Voice).size(), 1);
  }

  void connectionRefusedWithCause_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cause");
    // Each row spoils one setting. The cause text must appear in the error, and no row may leak
    // the password.
    QTest::newRow("nothing on the port") << "port"
                                         << ""
                                         << "服务器没有运行，或端口不对";
    QTest::newRow("wrong password") << "password"
                                    << "not-it"
                                    << "用户名或密码错误";
    QTest::newRow("unknown user") << "user"
                                  << "stranger"
                                  << "用户名或密码错误";
    QTest::newRow("no such database") << "database"
                                      << "nosuch"
                                      << "数据库不存在";
    // An account of blanks counts as no account.
    QTest::newRow("no account") << "account"
                                << "  "
                                << "没有登录的账号";
  }
  void connectionRefusedWithCause() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, cause);
    TeamSettings s = pg.settings();
    QString account = QStringLiteral("acme");
    // Port 0 lets the system choose a free port. Closing the probe at once leaves a port where
    // nothing is expected to listen, so the connect is refused.
    if (field == QLatin1String("port")) {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      s.port = probe.serverPort();
      probe.close();
    } else if (field == QLatin1String("password")) {
      s.password = value;
    } else if (field == QLatin1String("user")) {
      s.user = value;
    } else if (field == QLatin1String("database")) {
      s.database = value;
    } else {
      // The account row keeps the working settings and changes only the account, so the check
      // fails before any connection is tried.
      account = value;
    }
    TeamStore store;
    QString error;
    QVERIFY(!store.open(s, account, &error));
    QVERIFY(!store.isOpen());
    QVERIFY2(error.contains(cause), qPrintable(error));
    if (field != QLatin1String("account"))
      QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(s.port)), qPrintable(error));
    // The error never repeats the fixture's desk password nor the wrong one given in the row.
    QVERIFY2(!error.contains(pg.deskPassword()) && !error.contains(QLatin1String("not-it")), qPrintable(error));
  }

  // The server's administrator may not be used as a desk's login: it would pass over
  // row-level security.
  void superuserRefused() {
    // The admin role gets a known password so the login itself succeeds; the refusal must come
    // from the store's own check for a superuser.
    QVERIFY(!pg.adminSql(QStringLiteral("ALTER ROLE vesko_admin PASSWORD 'Admin-Pw'")).isNull());
    TeamSettings s = pg.settings();
    s.user = pg.adminUser();
    s.password = QStringLiteral("Admin-Pw");
    TeamStore store;
    QString error;
    QVERIFY(!store.open(s, QStringLiteral("acme"), &error));
    QVERIFY2(error.contains(QStringLiteral("超级用户")), qPrintable(error));
  }

  // The address book searched by the start of a number or of a name, listed in that field's
  // order (then in the order added), never reaching another account's contacts, even one
  // with the same number and name.
  void searchContacts_data() {
    // byName picks the name field over the number field, limit caps the rows, and found lists the
    // expected "number name" pairs in order.
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("found");  // "<number> <name>", in order
    // zs and zsCo share one number; zsf has the next number up.
    const QString zs = QStringLiteral("13800000001 张三"), zsCo = QStringLiteral("13800000001 张三（公司）"),
                  zsf = QStringLiteral("13800000002 张三丰");
    // Number order, with ties in the order added: zs was added before zsCo, and zsf's higher
    // number comes last.
    QTest::newRow("number prefix of several") << false << "138" << 10 << QStringList{zs, zsCo, zsf};
    QTest::newRow("cut at the limit") << false << "138" << 2 << QStringList{zs, zsCo};
    QTest::newRow("whole number") << false << "13800000002" << 10 << QStringList{zsf};
    QTest::newRow("blanks around") << false << " 139 " << 10 << QStringList{"13900000003 李四"};
    // Only the start of a number matches, so digits in the middle find nothing.
    QTest::newRow("middle of a number") << false << "0000" << 10 << QStringList{};
    QTest::newRow("another account's number") << false << "13800000009" << 10 << QStringList{};
    // An empty text matches everything; in text order "020…" comes before every "138…" number.
    QTest::newRow("empty: the first in number order")
        << false << "" << 3 << QStringList{"02012345678 Zhang San", zs, zsCo};
    // A limit of 0 returns no rows and still reports ok.
    QTest::newRow("no rows asked") << false << "138" << 0 << QStringList{};
    // A NUL in the text finds nothing, yet ok stays true.
    QTest::newRow("a NUL finds nothing") << false << QString(QStringLiteral("138") + QChar(u'\0')) << 10
                                         << QStringList{};
    // Name order as the server sorts these names, which differs from the number order of the same
    // contacts.
    QTest::newRow("name prefix, name order") << true << "张三" << 10 << QStringList{zs, zsf, zsCo};
    QTest::newRow("another account's name") << true << "张飞" << 10 << QStringList{};
    // "50%" does not match "500…", so % is not a wildcard here.
    QTest::newRow("percent is a plain character") << true << "50%" << 10 << QStringList{"15000000000 50%折扣"};
    // "a_" does not match "axb", so _ is not a wildcard here.
    QTest::newRow("underscore is a plain character") << true << "a_" << 10 << QStringList{"15000000002 a_b"};
    QTest::newRow("latin name") << true << "Zhang" << 10 << QStringList{"02012345678 Zhang San"};
  }
  void searchContacts() {
    QFETCH(bool, byName);
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QStringList, found);
    TeamStore x, y;
    QVERIFY(openStore(x, QStringLiteral("finder")));
    QVERIFY(openStore(y, QStringLiteral("finder-y")));
    auto add = [](TeamStore& store, const char* mobno, const char* tname) {
      TeamStore::Contact c;
      c.mobno = QString::fromUtf8(mobno);
      c.tname = QString::fromUtf8(tname);
      return store.addContact(&c) > 0;
    };
    // All data rows share these two accounts, so only the first row to run fills the book. The
    // inserts go in an order unlike both search orders, so sorting is the server's work.
    if (x.contacts().isEmpty()) {  // the first row fills the book, out of order
      for (const auto& [mobno, tname] : {std::pair{"13900000003", "李四"},
                                         {"13800000002", "张三丰"},
                                         {"13800000001", "张三"},
                                         {"13800000001", "张三（公司）"},
                                         {"15000000000", "50%折扣"},
                                         {"15000000001", "500强客户"},
                                         {"15000000002", "a_b"},
                                         {"15000000003", "axb"},
                                         {"02012345678", "Zhang San"}})
        QVERIFY(add(x, mobno, tname));
      // y holds a contact with the same number and name as x's zs, which x's searches must never
      // return.
      QVERIFY(add(y, "13800000009", "张飞"));
      QVERIFY(add(y, "13800000001", "张三"));
    }
    bool ok = false;
    QString error;
    const auto contacts = x.searchContacts(
        text, limit, byName ? TeamStore::SearchField::Name : TeamStore::SearchField::Number, &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QStringList got;
    for (const auto& c : contacts) got << c.mobno + QLatin1Char(' ') + c.tname;
    QCOMPARE(got, found);
    // The other account finds only its own.
    const auto theirs = y.searchContacts(QStringLiteral("138"), 10);
    QCOMPARE(theirs.size(), 2);
    QCOMPARE(theirs[0].tname, QStringLiteral("张三"));
    QCOMPARE(theirs[1].tname, QStringLiteral("张飞"));
  }

  // A bulk import carries every value as it was, whatever bytes COPY's text format gives a
  // meaning to; the rows beside it keep their fields.
  void importContacts_data() {
    QTest::addColumn<QString>("mobno");
    QTest::addColumn<QString>("tname");
    QTest::addColumn<QString>("othertel");
    QTest::addColumn<QString>("memo");
    QTest::newRow("plain") << "13800000001"
                           << "王五"
                           << "020-12345678"
                           << "老客户";
    // Tab, backslash, newline and carriage return are the bytes COPY's text format escapes; they
    // must come back as given.
    QTest::newRow("tab, backslash, newline, Chinese") << "138\t0001"
                                                      << "名\\字\n第二行"
                                                      << "a\\tb"
                                                      << "备注\r\n结束\t";
    // \N is COPY's null marker and \. its end-of-data marker, so both must be stored as plain
    // text.
    QTest::newRow("COPY's own markers") << "\\N"
                                        << "\\."
                                        << "\\"
                                        << "end\\";
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << ""
                                  << "";
    // Long values of 5000 and 20000 characters, with "|" as a whole field.
    QTest::newRow("long value") << "13800000002" << QString(5000, QChar(u'长')) << "|" << QString(20000, u'x');
  }
  void importContacts() {
    QFETCH(QString, mobno);
    QFETCH(QString, tname);
    QFETCH(QString, othertel);
    QFETCH(QString, memo);
    TeamStore x, y;
    QVERIFY(openStore(x, QStringLiteral("importer"), QStringLiteral("front")));
    QVERIFY(openStore(y, QStringLiteral("importer-y")));
    // A new group per data row means contacts(group) sees exactly this row's three contacts.
    const qint64 group = x.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("导入"));
    QVERIFY(group > 0);
    TeamStore::Contact odd, before, after;
    odd.mobno = mobno;
    odd.tname = tname;
    odd.othertel = othertel;
    odd.memo = memo;
    before.mobno = QStringLiteral("13900000001");
    before.tname = QStringLiteral("前");
    after.mobno = QStringLiteral("13900000002");
    after.memo = QStringLiteral("后");
    // The odd contact sits between two plain ones, so a value spilling into the neighbouring row
    // or field would show in their fields.
    const QList<TeamStore::Contact> list = {before, odd, after};
    QString error;
    QCOMPARE(x.importContacts(list, group, &error), qint64(3));
    const auto stored = x.contacts(group);
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(stored[i].mobno, list[i].mobno);
      QCOMPARE(stored[i].tname, list[i].tname);
      QCOMPARE(stored[i].othertel, list[i].othertel);
      QCOMPARE(stored[i].memo, list[i].memo);
      QCOMPARE(stored[i].group, group);
      // Imported contacts start at revision 1, marked as changed by the importing desk, as
      // addContact does.
      QCOMPARE(stored[i].revision, 1);
      QCOMPARE(stored[i].changedBy, QStringLiteral("front"));
    }
    QVERIFY(y.contacts().isEmpty());
    QVERIFY(y.searchContacts(QStringLiteral("139"), 10).isEmpty());
    // The query returns a row only when exactly three contacts sit in the group; otherwise the
    // output is empty and the check fails.
    QVERIFY(!pg.adminSql(QStringLiteral("SELECT 1 FROM contact WHERE account = 'importer' AND group_id = %1 "
                                        "HAVING count(*) = 3")
                             .arg(group))
                 .trimmed()
                 .isEmpty());
  }

  // An import that cannot be whole adds nothing, and says why.
  void importContactsAllOrNothing_data() {
    // fault names what spoils the import, and message is the part the error must contain: the
    // ordinal of the bad contact, or the group.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("a NUL in the second contact") << "nul"
                                                 << "第 2 个联系人";
    QTest::newRow("another account's group") << "foreign group"
                                             << "分组";
    QTest::newRow("a group that does not exist") << "missing group"
                                                 << "分组";
  }
  void importContactsAllOrNothing() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    TeamStore x, y;
    QVERIFY(openStore(x, QStringLiteral("import-fault")));
    QVERIFY(openStore(y, QStringLiteral("import-fault-y")));
    // Successful imports from earlier rows stay in the shared account, so the count is taken now
    // and compared after.
    const qsizetype before = x.contacts().size();
    QList<TeamStore::Contact> list(3);
    for (int i = 0; i < 3; ++i) list[i].mobno = QStringLiteral("1380000000%1").arg(i);
    // A new group per row; the missing-group case adds 1000000 to its id to get one that the test
    // expects not to exist.
    qint64 group = x.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("mine"));
    if (fault == QLatin1String("nul"))
      list[1].memo = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    else if (fault == QLatin1String("foreign group"))
      group = y.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("theirs"));
    else
      group += 1000000;
    QString error;
    // The import fails as a whole: -1, and not even the contacts before the bad one are stored.
    QCOMPARE(x.importContacts(list, group, &error), qint64(-1));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(x.contacts().size(), before);
    QVERIFY(y.contacts().isEmpty());
    // The store works on: the failed transaction is over.
    list[1].memo.clear();
    // Without the NUL and into the root, the same list imports, so the failed transaction left the
    // connection usable.
    QCOMPARE(x.importContacts(list, 0, &error), qint64(3));
    QCOMPARE(x.contacts().size(), before + 3);
  }

  // Thousands of rows keep the list's order, whatever their numbers' order.
  void importContactsInOrder() {
    TeamStore x;
    QVERIFY(openStore(x, QStringLiteral("import-order")));
    QList<TeamStore::Contact> list(5000);
    for (int i = 0; i < list.size(); ++i) {
      // The numbers are 99999999 minus i * 7919 % 100000, padded to eight digits. Since 7919
      // shares no factor with 100000, the 5000 values are distinct, but they are not sorted: i=0
      // gives 13999999999, i=1 gives 13999992080, and i=13 gives 13999997052.
      list[i].mobno = QStringLiteral("139%1").arg(99999999 - i * 7919 % 100000, 8, 10, QLatin1Char('0'));
      list[i].tname = QStringLiteral("客户%1").arg(i);
    }
    QString error;
    QCOMPARE(x.importContacts(list, 0, &error), qint64(list.size()));
    const auto stored = x.contacts();
    // contacts() returns the rows in list order, not number order.
    QCOMPARE(stored.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
      QCOMPARE(stored[i].mobno, list[i].mobno);
      QCOMPARE(stored[i].tname, list[i].tname);
    }
    // The numbers are distinct, so a search for one whole number finds exactly one contact.
    const auto found = x.searchContacts(list[4321].mobno, 5);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].tname, QStringLiteral("客户4321"));
  }

  // The sent log read page by page, newest first, rows of one second in id order, never a
  // row of another account (whose rows are all newer here).
  void smsRowsPage_data() {
    // Page sizes from one row up to more than all 250, so the walk ends after pages of every kind,
    // including a short last page.
    QTest::addColumn<int>("pageSize");
    QTest::newRow("screens of 100") << 100;
    QTest::newRow("pages of 7") << 7;
    QTest::newRow("one row at a time") << 1;
    QTest::newRow("all at once") << 1000;
  }
  void smsRowsPage() {
    QFETCH(int, pageSize);
    TeamStore x, y;
    QVERIFY(openStore(x, QStringLiteral("pages")));
    QVERIFY(openStore(y, QStringLiteral("pages-y")));
    // Data rows share the accounts, so the rows are uploaded only on the first run.
    if (x.smsRows().isEmpty()) {
      QList<TeamStore::SmsRow> mine, theirs;
      // intime advances one second every three rows: minute i/3/60 and second i/3%60. i=200 gives
      // 08:01:06, and i=249 gives 08:01:23.
      for (int i = 0; i < 250; ++i)  // three rows a second
        mine << smsRow(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("第%1条").arg(i),
                       QStringLiteral("2026-05-01 08:%1:%2")
                           .arg(i / 3 / 60, 2, 10, QLatin1Char('0'))
                           .arg(i / 3 % 60, 2, 10, QLatin1Char('0')));
      // y's rows fall in a later year than all of x's, so any that leaked into x's pages would
      // appear first.
      for (int i = 0; i < 10; ++i)
        theirs << smsRow(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("theirs"),
                         QStringLiteral("2027-01-01 00:00:0%1").arg(i));
      QCOMPARE(x.uploadSmsRows(mine), 250);
      QCOMPARE(y.uploadSmsRows(theirs), 10);
    }
    QList<TeamStore::SmsRow> expected = x.smsRows();
    QCOMPARE(expected.size(), 250);
    // The expected order is the newest intime first, ties broken by the id text in descending
    // order, which the pages must match row for row.
    std::sort(expected.begin(), expected.end(), [](const TeamStore::SmsRow& a, const TeamStore::SmsRow& b) {
      const QString ka = a.id.toString(QUuid::WithoutBraces), kb = b.id.toString(QUuid::WithoutBraces);
      return a.intime != b.intime ? a.intime > b.intime : ka > kb;
    });
    QList<TeamStore::SmsRow> walked;
    QString key;
    // The bound of 251 stops a key that never advances; with pages of 1 there are 250 pages plus
    // the empty one.
    for (int pages = 0; pages <= 251; ++pages) {
      bool ok = false;
      QString error;
      const auto page = x.smsRowsPage(pageSize, key, &ok, &error);
      QVERIFY2(ok, qPrintable(error));
      // Every page is full until fewer rows remain; the page after the last row is empty and ends
      // the walk.
      QCOMPARE(page.size(), qMin<qsizetype>(pageSize, expected.size() - walked.size()));
      if (page.isEmpty()) break;
      walked += page;
      // The next page starts after the key made from the last row received; an empty key starts
      // from the newest row.
      key = TeamStore::pageKey(page.last());
    }
    QCOMPARE(walked.size(), expected.size());
    for (int i = 0; i < walked.size(); ++i) {
      QCOMPARE(walked[i].id, expected[i].id);
      QCOMPARE(walked[i].mobno, expected[i].mobno);
      QCOMPARE(walked[i].msg, expected[i].msg);
      QCOMPARE(walked[i].intime, expected[i].intime);
    }
    // Two keys shaped like "time|id": one whose id part is not an id, one with a NUL in its time.
    for (const QString& bad : {QStringLiteral("2026-05-01 08:00:00|not an id"),
                               QStringLiteral("2026-05-01") + QChar(u'\0') + QLatin1Char('|') +
                                   expected[0].id.toString(QUuid::WithoutBraces)}) {
      // ok starts true, so the check shows smsRowsPage set it to false.
      bool ok = true;
      QString error;
      QVERIFY(x.smsRowsPage(pageSize, bad, &ok, &error).isEmpty());
      QVERIFY(!ok);
      QVERIFY2(error.contains(QStringLiteral("翻页位置无效")), qPrintable(error));
    }
  }

  // Last: stops the server under an open store.
  void serverGoesAway() {
    TeamStore store;
    QVERIFY(openStore(store, QStringLiteral("away")));
    QCOMPARE(store.addOptOuts({QStringLiteral("13800000001")}), 1);
    // The server is stopped while the store still holds its connection.
    QVERIFY(pg.stop());
    bool ok = true;
    QString error;
    // A read over the dead connection reports failure through ok and error.
    store.optOuts(&ok, &error);
    QVERIFY(!ok);
    QVERIFY2(!error.isEmpty(), qPrintable(error));
    // A write fails with -1, and the error mentions the connection.
    QCOMPARE(store.addOptOuts({QStringLiteral("13800000002")}, &error), -1);
    QVERIFY2(error.contains(QStringLiteral("连接")), qPrintable(error));

    // Back again: a new connection finds the rows.
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    // Opening the same store object again makes a new connection after the restart, and the
    // opt-out written before the stop is still there.
    QVERIFY(openStore(store, QStringLiteral("away")));
    QCOMPARE(store.optOuts(), QStringList{"13800000001"});
  }
};

// Runs the slots in declaration order with only a core application, no GUI, which the tests that
// stop the server rely on to come last.
QTEST_GUILESS_MAIN(TstTeamStore)
#include "tst_team_store.moc"
