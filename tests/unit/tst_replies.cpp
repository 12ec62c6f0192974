// The replies inbox's core: the reply grammar, storing a body record by record on a real
// encrypted database (and the unsubscribe replies it puts on the opt-out list), the
// lists joined with the address book, the search and deleting; the reply page's request
// as the stand-in service receives it, with values that need encoding.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/QueryModel.h"
#include "sms/Replies.h"
#include "support/StandinFixture.h"

namespace {

// The same key creates the database in init and then opens it through configure.
const QByteArray kKey = "replies-key";

// One backsms row read back as text. The defaulted == lets QCOMPARE compare whole lists, and the
// metatype declaration lets it serve as a test data column.
struct Stored {
  QString mobno, msg, msp, intime;
  bool operator==(const Stored&) const = default;
};

}  // namespace

Q_DECLARE_METATYPE(Stored)

namespace QTest {
// QTest prints this text when a comparison of Stored values fails, and it frees the qstrdup'ed
// buffer itself.
template <>
char* toString(const Stored& s) {
  return qstrdup(qPrintable(QStringLiteral("{%1|%2|%3|%4}").arg(s.mobno, s.msg, s.msp, s.intime)));
}
}  // namespace QTest

class TstReplies : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Database> db;

  // Sorting by bid returns the rows in the order they were stored, which is the order of the
  // records in the body.
  QList<Stored> stored(const QString& account = QStringLiteral("demo")) {
    QList<Stored> out;
    const Database::Result r =
        db->exec(QStringLiteral("SELECT mobno, msg, msp, intime FROM backsms WHERE uid = ? ORDER BY bid"), {account});
    for (const QVariantList& row : r.rows)
      out << Stored{row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString()};
    return out;
  }
  // Rows of a list as "mobno/tname", in list order.
  QStringList listed(const ListQuery& q) {
    // Every page is fetched; a failed query comes back as its error text, so the comparison shows
    // the error.
    QueryModel m(*db, Replies::gridColumns());
    if (!m.setQuery(q)) return {m.error()};
    while (m.canFetchMore()) m.fetchMore();
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
      out << m.value(r, QStringLiteral("mobno")).toString() + u'/' + m.value(r, QStringLiteral("tname")).toString();
    return out;
  }
  // Inserts into telbook directly; one number may get several contacts, as joinedWithContacts
  // does.
  void contact(const QString& uid, const QString& mobno, const QString& name) {
    QVERIFY(
        db->exec(QStringLiteral("INSERT INTO telbook (uid, mobno, tname) VALUES (?, ?, ?)"), {uid, mobno, name}).ok);
  }

 private Q_SLOTS:
  // Each test function gets a new, empty database, so stored rows never carry over between rows of
  // data.
  void init() {
    const QString path = dir.filePath(QStringLiteral("replies.db"));
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, kKey, &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, kKey);
  }
  void cleanup() { db.reset(); }

  void grammar_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("carries");
    QTest::addColumn<QList<Stored>>("rows");
    // "carries" tells whether the body holds records at all; "failed" tells whether some record
    // could not be read; "rows" is what was stored before that point.
    QTest::addColumn<bool>("failed");

    const QString t1 = QStringLiteral("2026-12-16 09:00:00");
    const QString t2 = QStringLiteral("2026-12-16 09:05:00");
    const QString longText(141, u'长');
    QTest::newRow("two records")
        << "13800000001|好的|1065|2026-12-16 09:00:00<br>13800000002|TD|1066|2026-12-16 09:05:00" << true
        << QList<Stored>{{"13800000001", "好的", "1065", t1}, {"13800000002", "TD", "1066", t2}} << false;
    // The trailing <br> leaves an empty last record. The first record is stored and the empty one
    // sets failed.
    QTest::newRow("trailing <br>: all records, then the empty one fails")
        << "13800000001|a|1|2026-12-16 09:00:00<br>" << true << QList<Stored>{{"13800000001", "a", "1", t1}} << true;
    QTest::newRow("a blank in the text is kept") << "13800000001|see you soon|1|2026-12-16 09:00:00" << true
                                                 << QList<Stored>{{"13800000001", "see you soon", "1", t1}} << false;
    // The "/" rejects the whole record, so nothing is stored even though the body carries records.
    QTest::newRow("a \"/\" cuts the record")
        << "13800000001|yes/no|1|2026-12-16 09:00:00" << true << QList<Stored>{} << true;
    // Bare codes such as "-03" and "000" carry no records and count as no failure.
    QTest::newRow("a bare code carries nothing") << "-03" << false << QList<Stored>{} << false;
    QTest::newRow("none left") << "000" << false << QList<Stored>{} << false;
    QTest::newRow("a \"|\" first carries nothing")
        << "|13800000001|a|1|2026-12-16 09:00:00" << false << QList<Stored>{} << false;
    // The second time, "9:05" with a one-digit hour and no seconds, is stored as the full form
    // held in t2.
    QTest::newRow("over 140 characters stored whole, the next record too")
        << "13800000001|" + longText + "|1|2026-12-16 09:00:00<br>13800000002|b|2|2026-12-16 9:05" << true
        << QList<Stored>{{"13800000001", longText, "1", t1}, {"13800000002", "b", "2", t2}} << false;
    // Storing stops at the unreadable time, so the valid third record is never stored.
    QTest::newRow("a time that does not read stops there")
        << "13800000001|a|1|2026-12-16 09:00:00<br>13800000002|b|2|yesterday<br>13800000003|c|3|2026-12-16 09:05:00"
        << true << QList<Stored>{{"13800000001", "a", "1", t1}} << true;
  }
  void grammar() {
    QFETCH(QString, body);
    QFETCH(bool, carries);
    QFETCH(QList<Stored>, rows);
    QFETCH(bool, failed);
    // Passing the default unsubscribe words lets an opt-out word put the sender on the opt-out
    // list while the record is stored.
    const Replies::StoreResult r = Replies::store(*db, QStringLiteral("demo"), body, OptOutList::defaultWords());
    QCOMPARE(r.carried, carries);
    QCOMPARE(r.failed, failed);
    QCOMPARE(r.stored, rows.size());
    QCOMPARE(stored(), rows);
  }

  // A text matches only as a whole word, after trimming and ignoring case. The same word inside a
  // longer text does not match.
  void unsubscribeWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("listed");
    QTest::newRow("TD") << "TD" << true;
    QTest::newRow("lower case, blanks around") << " td " << true;
    QTest::newRow("退订") << "退订" << true;
    QTest::newRow("0000") << "0000" << true;
    QTest::newRow("a word inside a text") << "TD please" << false;
    QTest::newRow("an ordinary reply") << "好的" << false;
  }
  void unsubscribeWords() {
    QFETCH(QString, text);
    QFETCH(bool, listed);
    const QString body = QStringLiteral("13800000009|%1|1|2026-12-16 09:00:00").arg(text);
    // The record is stored in every case; only the opt-out list changes. The list kept for the
    // "other" account stays empty.
    const Replies::StoreResult r = Replies::store(*db, QStringLiteral("demo"), body, OptOutList::defaultWords());
    QCOMPARE(r.stored, 1);
    QCOMPARE(OptOutList::numbers(*db, QStringLiteral("demo")), listed ? QStringList{"13800000009"} : QStringList{});
    QVERIFY(OptOutList::numbers(*db, QStringLiteral("other")).isEmpty());
  }

  void joinedWithContacts() {
    Replies::store(*db, QStringLiteral("demo"),
                   QStringLiteral("13800000001|a|1|2026-12-16 09:00:00<br>13800000002|b|1|2026-12-16 09:01:00<br>"
                                  "13800000003|c|1|2026-12-16 09:02:00"),
                   {});
    // Reply x for 13800000001 belongs to "other", so it never shows in demo's list.
    Replies::store(*db, QStringLiteral("other"), QStringLiteral("13800000001|x|1|2026-12-16 09:03:00"), {});
    contact(QStringLiteral("demo"), QStringLiteral("13800000001"), QStringLiteral("张三"));
    contact(QStringLiteral("demo"), QStringLiteral("13800000003"), QStringLiteral("李四"));
    contact(QStringLiteral("demo"), QStringLiteral("13800000003"), QStringLiteral("王五"));
    contact(QStringLiteral("other"), QStringLiteral("13800000002"), QStringLiteral("外人"));
    // One row per matching contact of the account, none lost without one; newest reply first.
    const QStringList all = listed(Replies::allList(QStringLiteral("demo")));
    QCOMPARE(all.size(), 4);
    // Both of 13800000003's rows come from one reply, so the test does not fix their order and
    // compares them as a set.
    QCOMPARE(QSet<QString>(all.begin(), all.begin() + 2), (QSet<QString>{"13800000003/李四", "13800000003/王五"}));
    // The only contact for 13800000002 belongs to "other", so its row shows no name: the join uses
    // the account's own contacts only.
    QCOMPARE(all.mid(2), (QStringList{"13800000002/", "13800000001/张三"}));
  }

  void search_data() {
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    const int number = int(Replies::SearchBy::Number), text = int(Replies::SearchBy::Text);
    // The same keyword "05" finds the text "at 05" by text and the number 13800000005 by number.
    QTest::newRow("text") << text << "05" << QStringList{"13900000000/"};
    QTest::newRow("number, same keyword") << number << "05" << QStringList{"13800000005/"};
    // A blank keyword is trimmed to empty and lists everything, newest first.
    QTest::newRow("empty keyword: all") << number << "  " << QStringList{"13900000000/", "13800000005/"};
    // The "%" is matched literally, so it finds nothing, although as a LIKE wildcard it would
    // match every row.
    QTest::newRow("'%' is no wildcard") << text << "%" << QStringList{};
  }
  void search() {
    QFETCH(int, by);
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    Replies::store(*db, QStringLiteral("demo"),
                   QStringLiteral("13800000005|hello|1|2026-12-16 09:00:00<br>13900000000|at 05|1|2026-12-16 09:01:00"),
                   {});
    QCOMPARE(listed(Replies::searchList(QStringLiteral("demo"), Replies::SearchBy(by), keyword)), expected);
  }

  void deleteByListKey() {
    Replies::store(*db, QStringLiteral("demo"),
                   QStringLiteral("13800000001|a|1|2026-12-16 09:00:00<br>13800000002|b|1|2026-12-16 09:01:00"), {});
    contact(QStringLiteral("demo"), QStringLiteral("13800000002"), QStringLiteral("张三"));
    QueryModel m(*db, Replies::gridColumns());
    QVERIFY(m.setQuery(Replies::allList(QStringLiteral("demo"))));
    // The list is newest first, so row 0 is 13800000002's 09:01 reply; deleting it leaves
    // 13800000001's reply.
    QVERIFY(Replies::deleteReply(*db, QStringLiteral("demo"), Replies::replyOfKey(m.keyAt(0))));
    QCOMPARE(stored(), (QList<Stored>{{"13800000001", "a", "1", "2026-12-16 09:00:00"}}));
    // Another account's reply is out of reach.
    QVERIFY(Replies::deleteReply(*db, QStringLiteral("other"), Replies::replyOfKey(m.keyAt(1))));
    QCOMPARE(stored().size(), 1);
  }

  void requestOnTheWire() {
    StandinFixture service;
    QVERIFY(service.start());
    // The blank inside "好 的" must come back unchanged in the body.
    QVERIFY(service.queueReply("demo", "13800000001", "好 的", "1065", "2026-12-16 09:00:00"));
    QVERIFY(service.queueReply("demo", "13800000002", "TD", "1066", "2026-12-16 09:05:00"));
    const QString url = Replies::fetchUrl(service.baseUrl(), "demo", "demo2026");
    const Replies::FetchReply first = Replies::fetch(url);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.body,
             QStringLiteral("13800000001|好 的|1065|2026-12-16 09:00:00<br>13800000002|TD|1066|2026-12-16 09:05:00"));
    // Each reply comes once.
    QCOMPARE(Replies::fetch(url).body, QStringLiteral("000"));
    const QList<RecordedRequest> requests = service.requests();
    QCOMPARE(requests.size(), 2);
    const RecordedRequest& r = requests[0];
    QCOMPARE(r.method, QStringLiteral("POST"));
    QCOMPARE(r.version, QStringLiteral("HTTP/1.0"));
    QCOMPARE(r.path, QStringLiteral("/sys_port/Gateway/mo.asp"));
    QCOMPARE(r.query, QStringLiteral("id=demo&pwd=demo2026"));
    QCOMPARE(r.headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
    QVERIFY(r.body.isEmpty());
    // A wrong password answers a code, which carries nothing.
    const Replies::FetchReply refused = Replies::fetch(Replies::fetchUrl(service.baseUrl(), "demo", "nope"));
    // The transport worked, so ok is true; only the body shows the refusal.
    QVERIFY(refused.ok);
    QVERIFY(!Replies::carriesReplies(refused.body));
  }

  // Account and password go as GBK percent-encoding, as the login sends them: the exact
  // bytes on the wire, and the service reading them as the account they name.
  void fetchValuesOnTheWire_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "plain01"
                           << "pw2026"
                           << "id=plain01&pwd=pw2026";
    // The blank and each of & # % + are percent-encoded, the blank as %20 rather than "+"; Chinese
    // characters go as GBK bytes.
    QTest::newRow("chinese account, password with blank & # % +") << "张三"
                                                                  << "a b&c#d%e+f"
                                                                  << "id=%D5%C5%C8%FD&pwd=a%20b%26c%23d%25e%2Bf";
    // "=" and "?" are encoded too, so the password cannot end its field or begin another one.
    QTest::newRow("password of query characters only") << "李四"
                                                       << "&=?#"
                                                       << "id=%C0%EE%CB%C4&pwd=%26%3D%3F%23";
    QTest::newRow("chinese password") << "wang"
                                      << "密码 1"
                                      << "id=wang&pwd=%C3%DC%C2%EB%201";
  }
  void fetchValuesOnTheWire() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, query);
    // The fixed base checks the URL text alone, before any request is made.
    const QString url = Replies::fetchUrl("http://h:81", account, password);
    QCOMPARE(url, "http://h:81/sys_port/Gateway/mo.asp?" + query);

    StandinFixture service;
    QVERIFY(service.start());
    QVERIFY(service.createAccount({{"uid", account}, {"pwd", password}}));
    // A second account with a reply of its own: the service must not take one for the other.
    QVERIFY(service.createAccount({{"uid", "other"}, {"pwd", password}}));
    QVERIFY(service.queueReply(account, "13800000001", "退订", "1065", "2026-12-16 09:00:00"));
    QVERIFY(service.queueReply("other", "13800000002", "x", "1065", "2026-12-16 09:00:00"));
    const Replies::FetchReply reply = Replies::fetch(Replies::fetchUrl(service.baseUrl(), account, password));
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // Only the named account's reply comes back, so the service read the encoded id as that
    // account.
    QCOMPARE(reply.body, QStringLiteral("13800000001|退订|1065|2026-12-16 09:00:00"));
    const QList<RecordedRequest> requests = service.requests();
    QCOMPARE(requests.size(), 1);
    // The recorded query equals the URL's text, so the bytes reached the service as encoded.
    QCOMPARE(requests[0].query, query);
  }

  void refusalCodes_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    // A bare negative code comes back as the code. "000", a record whose text looks like a code,
    // and an empty body all give an empty code.
    QTest::newRow("unknown account") << "-02"
                                     << "-02";
    // The blanks and the CR LF around the code are trimmed.
    QTest::newRow("wrong password, blanks around") << " -03\r\n"
                                                   << "-03";
    QTest::newRow("none waiting") << "000"
                                  << "";
    QTest::newRow("replies") << "13800000001|-02|1|2026-12-16 09:00:00"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void refusalCodes() {
    QFETCH(QString, body);
    QFETCH(QString, code);
    QCOMPARE(Replies::refusalCode(body), code);
  }
};

QTEST_GUILESS_MAIN(TstReplies)
#include "tst_replies.moc"
