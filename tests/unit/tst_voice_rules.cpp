// The rules of the voice pane without its window: the called-number list as sent, the
// mode codes, the text rules, the replies of a submit and the charge, the callback checks
// and countdown, the task-log grammar with its rows stored in a real encrypted
// database, and the task-log fetch against the stand-in service.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <QJsonObject>

#include "account/Session.h"
#include "account/TaskLog.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "media/CallbackCall.h"
#include "media/TaskLogFetch.h"
#include "media/VoiceTask.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

using VoiceTask::Synthesis;

// Each test gets a newly created encrypted database at the same path, so no rows carry over
// between tests.
class TstVoiceRules : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Created in init and destroyed in cleanup, so it is never shared by two tests.
  std::unique_ptr<Database> db;

  // Reads the task number, the given number column, duration, charge and tag in insertion order,
  // every value as text, so a stored row compares directly with a string list such as "20001",
  // "13800000001", "35", "0.15", "呼叫成功". The table and column names are placed into the SQL text,
  // not bound as parameters.
  QList<QStringList> stored(const QString& table, const QString& numberColumn) {
    QList<QStringList> out;
    const Database::Result r =
        db->exec(QStringLiteral("SELECT snum, %1, flong, tmoney, tag FROM %2 ORDER BY id").arg(numberColumn, table));
    for (const QVariantList& row : r.rows) {
      QStringList fields;
      for (const QVariant& v : row) fields << v.toString();
      out << fields;
    }
    return out;
  }

 private Q_SLOTS:
  void init() {
    const QString path = dir.filePath(QStringLiteral("voice.db"));
    // The path is the same for every test, so the old file is removed before createDatabase makes
    // an empty one.
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, "voice-key", &error), qPrintable(error));
    db = std::make_unique<Database>();
    db->configure(path, "voice-key");
  }
  void cleanup() { db.reset(); }

  // Lines become comma-separated entries one for one: a blank line keeps an empty entry, a
  // trailing line break leaves a trailing comma, and blanks and carriage returns vanish inside
  // numbers, so " 138 0000 0001" gives "13800000001".
  void voiceTo_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("vto");
    QTest::newRow("one a line") << "13800000001\n02088889999"
                                << "13800000001,02088889999";
    QTest::newRow("blank middle line") << "13800000001\n\n13800000002"
                                       << "13800000001,,13800000002";
    QTest::newRow("trailing line break") << "13800000001\n13800000002\n"
                                         << "13800000001,13800000002,";
    QTest::newRow("blanks and CR removed") << " 138 0000 0001\r\n020 8888\r\n"
                                           << "13800000001,0208888,";
    QTest::newRow("empty") << ""
                           << "";
  }
  void voiceTo() {
    QFETCH(QString, box);
    QFETCH(QString, vto);
    QCOMPARE(VoiceTask::voiceTo(box), vto);
  }

  // System and attendant synthesis both send code "1" and use the text; a recording sends "3" and
  // uses none.
  void modes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("text");
    QTest::newRow("系统合成") << int(Synthesis::System) << "1" << true;
    QTest::newRow("客服合成 sends the same code") << int(Synthesis::Attendant) << "1" << true;
    QTest::newRow("录音文件") << int(Synthesis::Recording) << "3" << false;
  }
  void modes() {
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(bool, text);
    QCOMPARE(VoiceTask::modeCode(Synthesis(mode)), code);
    QCOMPARE(VoiceTask::usesText(Synthesis(mode)), text);
  }

  // Length is judged in bytes with a Chinese character counting two: 4 bytes is too short, 5 or 6
  // is enough, and "  ab " counts its blanks to reach 5.
  void textRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tooShort");
    QTest::newRow("two Chinese characters, 4 bytes") << "你好" << true;
    QTest::newRow("three Chinese characters, 6 bytes") << "你好吗" << false;
    QTest::newRow("four letters") << "abcd" << true;
    QTest::newRow("five letters") << "abcde" << false;
    QTest::newRow("blanks count before trimming") << "  ab " << false;
  }
  void textRules() {
    QFETCH(QString, text);
    QFETCH(bool, tooShort);
    QCOMPARE(VoiceTask::textTooShort(text), tooShort);
  }

  void normaliseText() {
    // Both "\r\n" and "\n" are removed outright, so the lines join with nothing between them.
    QCOMPARE(VoiceTask::normaliseText(QStringLiteral("您好\r\n请\n按0")), QStringLiteral("您好请按0"));
  }

  // Only -03, -01 and -09 have their own messages, and only -03 uses the caption 发送提示; other codes
  // and the empty reply get the generic message with the reply appended as it came, so " -03"
  // keeps its blank and is not matched.
  void replies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("-03") << "-03" << false << "任务发送失败！账号或密码错误！请重新登录！错误码：-03"
                         << "发送提示";
    QTest::newRow("-01") << "-01" << false << "任务发送失败！您的余额不足以支持本次操作！错误码：-01"
                         << "语音任务";
    QTest::newRow("-09") << "-09" << false << "任务发送失败！系统维护中.请稍候再试。错误码：-09"
                         << "语音任务";
    QTest::newRow("-02 generic") << "-02" << false << "任务发送失败！错误码：-02"
                                 << "语音任务";
    QTest::newRow("empty") << "" << false << "任务发送失败！错误码："
                           << "语音任务";
    QTest::newRow("-03 with a blank is not -03") << " -03" << false << "任务发送失败！错误码： -03"
                                                 << "语音任务";
    // A task number is accepted and quoted in the message; "2001" shows that four characters are
    // enough.
    QTest::newRow("task number") << "20001" << true << "任务发送成功！任务号：20001"
                                 << "语音任务";
    QTest::newRow("four characters") << "2001" << true << "任务发送成功！任务号：2001"
                                     << "语音任务";
  }
  void replies() {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    const VoiceTask::Verdict v = VoiceTask::judge(reply);
    QCOMPARE(v.accepted, accepted);
    QCOMPARE(v.message, message);
    QCOMPARE(v.caption, caption);
  }

  // The one charge of every task (Session::charge): the balance as the account box shows
  // it, unchanged when either amount is not a number.
  void charge_data() {
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("charged");
    // 0.3 minus 0.3 shows as "0" and 100.00 minus 0.45 as "99.55"; ".3" counts as a number and the
    // balance may go below zero.
    QTest::newRow("exact tenths") << "0.3"
                                  << "0.3"
                                  << "0" << true;
    QTest::newRow("account box form") << "100.00"
                                      << "0.45"
                                      << "99.55" << true;
    QTest::newRow("below zero") << "0.2"
                                << ".3"
                                << "-0.1" << true;
    // When either amount is not a number the balance text stays exactly as it was, "abc" included.
    QTest::newRow("money not a number") << "abc"
                                        << "0.15"
                                        << "abc" << false;
    QTest::newRow("cost not a number") << "10"
                                       << ""
                                       << "10" << false;
  }
  void charge() {
    QFETCH(QString, money);
    QFETCH(QString, cost);
    QFETCH(QString, balance);
    QFETCH(bool, charged);
    Session session;
    session.money = money;
    QSignalSpy changed(&session, &Session::changed);
    QCOMPARE(session.charge(cost), charged);
    QCOMPARE(session.money, balance);
    // The changed signal fires once on a charge and never when the charge is refused.
    QCOMPARE(changed.size(), charged ? 1 : 0);
  }

  void rowsWritten() {
    // The task fields land as uid, snum, mode, fcount, vno, vtxt and vfile; tmoney starts at 0,
    // tag at 成功 and intime is set.
    QVERIFY(VoiceTask::insertTask(*db, {"demo", "20001", "3", 2, "13800000001,13800000002", "留言", "hello.wav"}).ok);
    // A callback row is stored with mode "5", fcount 1, vno "无", the called number in vtxt and an
    // empty vfile.
    QVERIFY(VoiceTask::insertCall(*db, "demo", "20002", "008613900000001").ok);
    const Database::Result r = db->exec(QStringLiteral(
        "SELECT uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag, intime IS NOT NULL FROM vlist ORDER BY vid"));
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows[0],
             (QVariantList{"demo", "20001", "3", 2, "13800000001,13800000002", 0, "留言", "hello.wav", "成功", 1}));
    QCOMPARE(r.rows[1], (QVariantList{"demo", "20002", "5", 1, "无", 0, "008613900000001", "", "成功", 1}));
  }

  void recordsRange() {
    // Rows dated by hand: whole days, from 00:00:00 of the first day up to 23:59:59 of the
    // last, both included; the seconds just outside are not.
    for (const char* when : {"2026-12-08 23:59:59", "2026-12-09 00:00:00", "2026-12-09 00:00:01", "2026-12-16 23:59:58",
                             "2026-12-16 23:59:59", "2026-12-17 00:00:00"})
      QVERIFY(db->exec(QStringLiteral("INSERT INTO vlist (uid, snum, intime) VALUES ('demo', ?, ?)"),
                       {QString::fromLatin1(when), QString::fromLatin1(when)})
                  .ok);
    // A row of another account inside the range, which the query must leave out.
    QVERIFY(
        db->exec(QStringLiteral("INSERT INTO vlist (uid, snum, intime) VALUES ('other', 'x', '2026-12-10 10:00:00')"))
            .ok);
    QueryModel model(*db, VoiceTask::recordColumns());
    // Of the six "demo" rows, the four from 2026-12-09 00:00:00 to 2026-12-16 23:59:59 match; the
    // rows one second outside either end do not.
    QVERIFY(model.setQuery(VoiceTask::records("demo", QDate(2026, 12, 9), QDate(2026, 12, 16))));
    QCOMPARE(model.rowCount(), 4);
    // snum holds each row's time, so the first and last rows show the list runs newest first.
    QCOMPARE(model.value(0, "snum").toString(), QStringLiteral("2026-12-16 23:59:59"));
    QCOMPARE(model.value(3, "snum").toString(), QStringLiteral("2026-12-09 00:00:00"));
  }

  void callbackChecks_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<int>("refusal");  // -1 none
    const int bad = int(CallbackCall::Refusal::BadNumber), low = int(CallbackCall::Refusal::LowBalance);
    // "0086" alone is a bad number for both ends; after trimming " 008613 " is still too short.
    QTest::newRow("defaults") << "0086"
                              << "0086"
                              << "100" << bad;
    QTest::newRow("to short after trim") << "008613800000001"
                                         << " 008613 "
                                         << "100" << bad;
    // With both a bad number and a balance of 1, the number is reported, so numbers are checked
    // before the balance.
    QTest::newRow("numbers before balance") << "0086"
                                            << "008613800000001"
                                            << "1" << bad;
    // A balance of exactly 10 passes, 9.99 is too low, and a balance that is not a number counts
    // as too low.
    QTest::newRow("balance 10 exactly") << "008613800000001"
                                        << "008613900000001"
                                        << "10" << -1;
    QTest::newRow("balance 9.99") << "008613800000001"
                                  << "008613900000001"
                                  << "9.99" << low;
    QTest::newRow("balance not a number") << "008613800000001"
                                          << "008613900000001"
                                          << "?" << low;
  }
  void callbackChecks() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, balance);
    QFETCH(int, refusal);
    const auto r = CallbackCall::check(from, to, balance);
    // check returns an optional refusal; an empty result is mapped to -1 to match the "none" rows.
    QCOMPARE(r ? int(*r) : -1, refusal);
  }

  void callbackReply() {
    QVERIFY(!CallbackCall::accepted(QString()));
    QVERIFY(!CallbackCall::accepted(QStringLiteral("-01")));
    QVERIFY(CallbackCall::accepted(QStringLiteral("2001")));
    QCOMPARE(CallbackCall::failure(QStringLiteral("-04")), QStringLiteral("呼叫失败！错误码：-04"));
    // id and pwd are trimmed, "&" in the password becomes "%26", the calling number loses its
    // outer blanks but keeps the inner one as "%20", and the called number is passed unchanged.
    QCOMPARE(CallbackCall::url("http://h", " demo ", " p&w ", " 0086 1380 ", "008613900000001"),
             QStringLiteral("http://h/voice_service/superphone.asp?id=demo&pwd=p%26w&from_no=0086%201380"
                            "&to_no=008613900000001"));
  }

  void countdown() {
    // From 10 down to 0, then hidden on the twelfth tick with the counter back at 0.
    int count = 0;
    QStringList labels;
    // The count returned by each tick is fed into the next, so the labels run 10 down to 0 over
    // eleven ticks.
    for (int i = 0; i < 11; ++i) {
      const CallbackCall::Tick t = CallbackCall::tick(count);
      QVERIFY(t.label);
      labels << *t.label;
      count = t.count;
    }
    QCOMPARE(labels.first(), QStringLiteral("正在呼叫，请稍候..10"));
    QCOMPARE(labels.last(), QStringLiteral("正在呼叫，请稍候..0"));
    const CallbackCall::Tick last = CallbackCall::tick(count);
    QVERIFY(!last.label);
    QCOMPARE(last.count, 0);
  }

  void logUrl() {
    // uid and snum are trimmed, and the time is written as yyyy-MM-dd HH:mm:ss with the blank and
    // colons percent-encoded.
    QCOMPARE(TaskLog::url(TaskLogKind::voice(), "http://h", " demo ", "pw", " 20001 ",
                          QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))),
             QStringLiteral("http://h/voice_service/vlog.asp?uid=demo&pwd=pw&snum=20001&o=2026-12-16%2009%3A05%3A07"));
    // The fax kind builds its URL on its own path while taking the same arguments.
    QVERIFY(TaskLog::url(TaskLogKind::fax(), "http://h", "a", "b", "c", {})
                .startsWith("http://h/faxservice/faxlog.asp?uid="));
  }

  void logGrammar_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rows");  // "number|duration|charge|status" each
    QTest::addColumn<bool>("reload");
    // Records end with a backslash and fields are split on "|"; the last four fields are stored,
    // and snum comes from the task number passed to store, not from the record's first field.
    QTest::newRow("two records") << "20001|1|13800000001|35|0.15|呼叫成功\\20001|2|13800000002|0|0|用户忙\\"
                                 << QStringList{"13800000001|35|0.15|呼叫成功", "13800000002|0|0|用户忙"} << true;
    // A record without its closing backslash is dropped; a body with no backslash at all stores
    // nothing yet still returns true.
    QTest::newRow("missing final separator drops the last")
        << "20001|1|13800000001|35|0.15|呼叫成功\\20001|2|13800000002|0|0|用户忙"
        << QStringList{"13800000001|35|0.15|呼叫成功"} << true;
    QTest::newRow("blank in a field survives")
        << "20001|1|13800000001|61|0.3|呼叫成功 2026-12-16 09:31:00\\"
        << QStringList{"13800000001|61|0.3|呼叫成功 2026-12-16 09:31:00"} << true;
    QTest::newRow("caret is a blank") << "s|1|138|5|0|无人^接听\\" << QStringList{"138|5|0|无人 接听"} << true;
    // Bodies too short to hold a record, "  -0400  " included, store nothing and return false.
    QTest::newRow("short body") << "000" << QStringList{} << false;
    QTest::newRow("five characters") << "  -0400  " << QStringList{} << false;
    QTest::newRow("records without any separator") << "20001|1|13800000001|35|0.15|呼叫成功" << QStringList{} << true;
    // A record too short or with a charge that is not a number stops the parse there: earlier
    // records stay stored, later ones are dropped, and false is returned.
    QTest::newRow("short record keeps those before")
        << "s|1|138|5|0|ok\\s|2|139|5\\s|3|137|5|0|ok\\" << QStringList{"138|5|0|ok"} << false;
    QTest::newRow("charge not a number") << "s|1|138|5|0|ok\\s|2|139|5|x|ok\\" << QStringList{"138|5|0|ok"} << false;
  }
  void logGrammar() {
    QFETCH(QString, body);
    QFETCH(QStringList, rows);
    QFETCH(bool, reload);
    // Both kinds parse the same body, each into its own table; the fax table ending with the same
    // rows shows the voice rows did not land there.
    for (const TaskLogKind& kind : {TaskLogKind::voice(), TaskLogKind::fax()}) {
      QCOMPARE(TaskLog::store(*db, kind, QStringLiteral("20001"), body), reload);
      const QList<QStringList> got = stored(kind.table, kind.numberColumn);
      QCOMPARE(got.size(), rows.size());
      for (int i = 0; i < rows.size(); ++i) QCOMPARE(got[i], QStringList{"20001"} + rows[i].split(u'|'));
    }
  }

  void logStoresEveryRecordWhole() {
    // A record sent twice is stored twice; the list shows the task's rows only, newest first.
    const QString body = QStringLiteral("s|1|13800000001|35|0.15|呼叫成功\\");
    QVERIFY(TaskLog::store(*db, TaskLogKind::voice(), "20001", body));
    QVERIFY(TaskLog::store(*db, TaskLogKind::voice(), "20001", body));
    QVERIFY(TaskLog::store(*db, TaskLogKind::voice(), "20002", body));
    QueryModel model(*db, TaskLogKind::voice().columns);
    QVERIFY(model.setQuery(TaskLog::list(TaskLogKind::voice(), "20001")));
    // The identical record stored twice gives two rows for task 20001, and the row of task 20002
    // is left out.
    QCOMPARE(model.totalRows(), 2);
    QVERIFY(model.keyAt(0) > model.keyAt(1));
    // The records went to the voice table, so the fax list for the same task is empty.
    QVERIFY(model.setQuery(TaskLog::list(TaskLogKind::fax(), "20001")));
    QCOMPARE(model.totalRows(), 0);
  }

  void logFetch_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("voice") << "voice";
    QTest::newRow("fax") << "fax";
  }
  void logFetch() {
    QFETCH(QString, kind);
    const TaskLogKind logKind = kind == QLatin1String("voice") ? TaskLogKind::voice() : TaskLogKind::fax();
    StandinFixture service;
    QVERIFY(service.start());
    // The installed settings point ServiceBaseUrl at the service fixture, so the fetch reaches it
    // instead of a real host.
    TempInstall install({{"ServiceBaseUrl", service.baseUrl()}});
    FakeClock clock;
    Session session;
    // The blanks around the account name are trimmed away before it reaches the query.
    session.uid = QStringLiteral(" demo ");
    session.pwd = QStringLiteral("demo2026");
    const QList<QStringList> records{{"13800000001", "35", "0.15", "呼叫成功 09:31"},
                                     {"13800000002", "0", "0", "用户忙"}};
    for (const QStringList& r : records)
      QVERIFY(service.addRecord({{"kind", kind},
                                 {"uid", "demo"},
                                 {"snum", "20001"},
                                 {"number", r[0]},
                                 {"duration", r[1].toInt()},
                                 {"charge", r[2].toDouble()},
                                 {"status", r[3]}}));
    // Another task's record stays with the service.
    QVERIFY(service.addRecord({{"kind", kind}, {"uid", "demo"}, {"snum", "20002"}, {"number", "13900000009"}}));
    const TaskLogFetch source(session, logKind, *db);

    // The fetch reads the account when it is made, not when it runs.
    const std::function<QString()> first = source.fetch(QStringLiteral(" 20001 "));
    // The password changes after the fetch is made but before it runs; the recorded query still
    // carries demo2026.
    session.pwd = QStringLiteral("changed");
    // Only the two records of task 20001 are stored; the task 20002 record is not requested.
    QVERIFY(source.store(QStringLiteral("20001"), first()));
    QList<QStringList> expected;
    for (const QStringList& r : records) expected << QStringList{"20001"} + r;
    QCOMPARE(stored(logKind.table, logKind.numberColumn), expected);
    const QList<RecordedRequest> requests = service.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, logKind.path);
    // The query holds the trimmed uid and snum and the time in the same encoded form as
    // TaskLog::url builds.
    QCOMPARE(requests[0].query, QStringLiteral("uid=demo&pwd=demo2026&snum=20001&o=2026-12-16%2009%3A30%3A00"));

    // Each record comes once; a broken connection carries nothing.
    session.pwd = QStringLiteral("demo2026");
    // A second fetch of the same task brings no new records, so store reports false.
    QVERIFY(!source.store(QStringLiteral("20001"), source.fetch(QStringLiteral("20001"))()));
    // The next request is made to fail by closing the connection, and store again reports false
    // with the table unchanged.
    QVERIFY(service.failNext(QStringLiteral("close")));
    QVERIFY(!source.store(QStringLiteral("20001"), source.fetch(QStringLiteral("20001"))()));
    QCOMPARE(stored(logKind.table, logKind.numberColumn), expected);
  }
};

// QTEST_GUILESS_MAIN builds an application object without a GUI, which the signal spy and the
// network fetch need.
QTEST_GUILESS_MAIN(TstVoiceRules)
#include "tst_voice_rules.moc"
