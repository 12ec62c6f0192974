// The road of a voice, MMS and fax task without windows, against the stand-in service on
// a loopback port and a real encrypted database: the opt-out list taken out once, the
// figures counted after it, what the service receives, the one charge, the local row,
// and the stops (an unreadable opt-out list, nothing left, a balance too low, a refusal).
#include <QSignalSpy>
#include <QTest>

#include <QJsonDocument>
#include <QJsonObject>
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "media/MediaRoad.h"
#include "settings/InstallSettings.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

using MediaRoad::Channel;
using Stop = MediaRoad::Prepared::Stop;

namespace {

const QString kAccount = QStringLiteral("road");
const QString kPassword = QStringLiteral("secret1");

QString priceOf(Channel channel) {
  return channel == Channel::Voice ? QStringLiteral("0.2")
         : channel == Channel::Mms ? QStringLiteral("0.3")
                                   : QStringLiteral("0.5");
}

// Table holding the stored task rows of each channel; storedRows and the row checks query it by
// uid.
QString tableOf(Channel channel) {
  return channel == Channel::Voice ? QStringLiteral("vlist")
         : channel == Channel::Mms ? QStringLiteral("mms_list")
                                   : QStringLiteral("Faxlist");
}

// Column holding the recipient count: mms_list uses mobcount, while vlist and Faxlist both use
// fcount.
QString countColumnOf(Channel channel) {
  return channel == Channel::Mms ? QStringLiteral("mobcount") : QStringLiteral("fcount");
}

}  // namespace

// Qt Test object whose private slots run as cases; standin_ serves the loopback service for the
// whole run, while install_ is replaced in every init.
class TstMediaRoad : public QObject {
  Q_OBJECT

  StandinFixture standin_;
  TempInstall* install_ = nullptr;

  void fill(Session& s, const QString& balance) const {
    s.uid = kAccount;
    s.pwd = kPassword;
    s.money = balance;
    s.vdj = priceOf(Channel::Voice);
    s.cdj = priceOf(Channel::Mms);
    s.fdj = priceOf(Channel::Fax);
    s.service_url = standin_.soapUrl();
  }

  // The task of `prepared` with the channel's other inputs filled in.
  MediaRoad::Task task(const MediaRoad::Prepared& prepared, const Session& s) const {
    // Each branch builds the channel's request from the session's endpoint and credentials plus
    // fixed content, and a TaskRow carrying the same content, which settle stores locally.
    switch (prepared.channel) {
      case Channel::Voice: {
        VoiceTask::Request r;
        r.endpoint = s.service_url;
        r.uid = s.uid;
        r.pwd = s.pwd;
        r.vtxt = QStringLiteral("您好，这是一条语音通知");
        r.mode = QStringLiteral("1");
        VoiceTask::TaskRow row;
        row.uid = kAccount;
        row.mode = r.mode;
        row.vtxt = r.vtxt;
        return MediaRoad::Task::voice(prepared, r, row);
      }
      case Channel::Mms: {
        MmsTask::Request r;
        r.endpoint = s.service_url;
        r.uid = s.uid;
        r.pwd = s.pwd;
        r.title = QStringLiteral("通知");
        r.content = QStringLiteral("彩信内容");
        MmsTask::TaskRow row;
        row.uid = kAccount;
        row.title = r.title;
        row.content = r.content;
        return MediaRoad::Task::mms(prepared, r, row);
      }
      case Channel::Fax: {
        FaxTask::Request r;
        r.endpoint = s.service_url;
        r.uid = s.uid;
        r.pwd = s.pwd;
        r.men = QStringLiteral("张三");
        r.title = QStringLiteral("合同");
        // The fax body bytes go with fileName, which the stored row keeps as faxfile.
        r.bytes = QByteArrayLiteral("%PDF-1.4 fax");
        r.fileName = QStringLiteral("contract.pdf");
        FaxTask::TaskRow row;
        row.uid = kAccount;
        row.linkman = r.men;
        row.subject = r.title;
        row.faxfile = r.fileName;
        return MediaRoad::Task::fax(prepared, r, row);
      }
    }
    // Reached only if prepared.channel is none of the three enumerators; yields a default Task.
    return {};
  }

  // Counts this account's rows in the channel's table; -1 on a failed query keeps a database error
  // from passing as 0 or 1.
  qint64 storedRows(Channel channel) const {
    const Database::Result r = Database::conn1().exec(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uid = ?").arg(tableOf(channel)), {kAccount});
    return r.ok ? r.rows.value(0).value(0).toLongLong() : -1;
  }

  double standinBalance() { return standin_.account(kAccount).value(QStringLiteral("balance")).toDouble(); }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(standin_.start()); }

  void init() {
    // Recreating the account before every case resets its balance to 100, its prices and its mms
    // and fax permissions, so a charge in one case does not carry into the next.
    QVERIFY(standin_.createAccount({{"uid", kAccount},
                                    {"pwd", kPassword},
                                    {"balance", 100},
                                    {"voice_price", 0.2},
                                    {"mms_price", 0.3},
                                    {"fax_price", 0.5},
                                    {"mms", true},
                                    {"fax", true}}));
    // Undoes maintenance left on by a case that failed before switching it off.
    QVERIFY(standin_.setMaintenance(false));
    // Cases count requests from zero, e.g. expecting exactly one after a send.
    standin_.clearRequests();
    install_ = new TempInstall({{"ServiceBaseUrl", standin_.baseUrl()}, {"SoapBaseUrl", standin_.baseUrl()}});
    // Opens the database through the startup path, giving the Database::conn1 all cases use.
    DbMaintenance::openAtStartup();
  }

  void cleanup() {
    delete install_;
    install_ = nullptr;
  }

  // Opted-out numbers leave the task once, before the figures; the service gets the rest,
  // the balance is lowered once by exactly what the service charged, one row is stored.
  void sentAndSettled_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("box");
    QTest::addColumn<qint64>("boxCount");
    QTest::addColumn<QStringList>("optedOut");
    QTest::addColumn<int>("excluded");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QStringList>("notSent");
    QTest::addColumn<QString>("balanceAfter");

    // One of three opted out: the blanks in "138 0000 0002" still match 13800000002, leaving 2
    // numbers at 0.2, cost 0.4, balance 100 → 99.6.
    QTest::newRow("voice, one opted out")
        << int(Channel::Voice) << "13800000001\n13800000002\n13800000003" << qint64(3) << QStringList{"138 0000 0002"}
        << 1 << "13800000001,13800000003" << QStringList{"13800000002"} << "99.6";
    QTest::newRow("voice, nobody opted out")
        << int(Channel::Voice) << "13800000001\n13800000003" << qint64(2) << QStringList{} << 0
        << "13800000001,13800000003" << QStringList{} << "99.6";
    // Two of four opted out; two MMS at 0.3 cost 0.6, leaving 99.4.
    QTest::newRow("mms, two opted out") << int(Channel::Mms) << "13800000001\n13800000002\n13800000003\n13800000004"
                                        << qint64(4) << QStringList{"13800000002", "13800000004"} << 2
                                        << "13800000001,13800000003" << QStringList{"13800000002", "13800000004"}
                                        << "99.4";
    // The opt-out entry without the extension still removes "02088889999,123"; two faxes at 0.5
    // cost 1.0 and the balance string is "99", not "99.0".
    QTest::newRow("fax, the line with an extension opted out")
        << int(Channel::Fax) << "02088889999,123\n01066667777\n02155556666" << qint64(3) << QStringList{"02088889999"}
        << 1 << "01066667777,02155556666" << QStringList{"02088889999"} << "99";
  }
  void sentAndSettled() {
    QFETCH(int, channel);
    QFETCH(QString, box);
    QFETCH(qint64, boxCount);
    QFETCH(QStringList, optedOut);
    QFETCH(int, excluded);
    QFETCH(QString, sent);
    QFETCH(QStringList, notSent);
    QFETCH(QString, balanceAfter);
    const Channel c = Channel(channel);
    Database& db = Database::conn1();
    // add returns how many numbers it added; an empty list is not added at all.
    if (!optedOut.isEmpty()) QCOMPARE(OptOutList::add(db, kAccount, optedOut), optedOut.size());
    // Numbers opted out under another uid must stay in this account's task: 13800000001 and
    // 01066667777 still appear in sent.
    QVERIFY(OptOutList::add(db, QStringLiteral("someone else"), {"13800000001", "01066667777"}) == 2);

    Session s;
    fill(s, QStringLiteral("100.00"));
    // prepare takes the box text with its line count, the price and the balance string, and yields
    // count, numbers, preview and any stop with its refusal.
    const MediaRoad::Prepared p = MediaRoad::prepare(db, c, kAccount, box, boxCount, priceOf(c), s.money);
    QVERIFY2(p.ok(), qPrintable(p.refusal));
    QCOMPARE(p.excluded, excluded);
    // count is the box count minus the excluded numbers; the charge is based on it.
    QCOMPARE(p.count, boxCount - excluded);
    QCOMPARE(p.numbers, sent);
    // The question and the line show the figures the task is charged.
    QCOMPARE(p.preview.recipients, p.count);
    QCOMPARE(p.preview.balanceAfter->toString(), balanceAfter);
    QCOMPARE(p.excludedNote().isEmpty(), excluded == 0);

    const MediaRoad::Task t = task(p, s);
    const double before = standinBalance();
    const MediaTask::Reply reply = t.send();
    QVERIFY2(reply.called, qPrintable(reply.error));
    const QList<RecordedRequest> requests = standin_.requests();
    QCOMPARE(requests.size(), 1);
    const QString body = QString::fromUtf8(requests.first().body);
    QVERIFY2(body.contains(sent), qPrintable(body.left(600)));
    for (const QString& n : notSent) QVERIFY2(!body.contains(n), qPrintable(n));

    // The spy is set up before settle, which must emit changed exactly once as it lowers s.money.
    QSignalSpy changed(&s, &Session::changed);
    const MediaRoad::Settled done = t.settle(reply, s, db);
    QVERIFY(done.accepted);
    QVERIFY(done.charged);
    QVERIFY(done.stored);
    QVERIFY(done.clearNumbers);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(s.money, balanceAfter);
    // What the client took off is what the service charged.
    QCOMPARE(before - standinBalance(), 100.0 - balanceAfter.toDouble());
    QCOMPARE(storedRows(c), qint64(1));
    const Database::Result row =
        db.exec(QStringLiteral("SELECT snum, %1 FROM %2 WHERE uid = ?").arg(countColumnOf(c), tableOf(c)), {kAccount});
    // The stored snum is the trimmed reply text the service returned, and the count column holds
    // p.count.
    QCOMPARE(row.rows.value(0).value(0).toString(), reply.text.trimmed());
    QCOMPARE(row.rows.value(0).value(1).toLongLong(), p.count);
    QVERIFY(!done.notices.isEmpty());
  }

  // In team mode a settled task's row goes with its copy for the team database, in the same
  // commit: the desk, the service's task number, the count and the amount charged. Off team
  // mode nothing is queued.
  void teamCopyQueued_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("kind");
    QTest::newRow("voice") << int(Channel::Voice) << "voice";
    QTest::newRow("mms") << int(Channel::Mms) << "mms";
    QTest::newRow("fax") << int(Channel::Fax) << "fax";
  }
  void teamCopyQueued() {
    QFETCH(int, channel);
    QFETCH(QString, kind);
    const Channel c = Channel(channel);
    Database& db = Database::conn1();
    Session s;
    fill(s, QStringLiteral("100.00"));
    const QString box =
        c == Channel::Fax ? QStringLiteral("01066667777\n02155556666") : QStringLiteral("13800000001\n13800000002");
    // The count 2 matches the two lines in box.
    const MediaRoad::Prepared p = MediaRoad::prepare(db, c, kAccount, box, 2, priceOf(c), s.money);
    QVERIFY2(p.ok(), qPrintable(p.refusal));
    {
      // With no TeamLink alive, settle stores the row but queues nothing for the team.
      const MediaRoad::Task off = task(p, s);
      QVERIFY(off.settle(off.send(), s, db).stored);
      QCOMPARE(TeamOutbox::pending(db, kAccount), 0);
    }
    TeamSettings settings;  // never connected: the copy waits in the outbox
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = 1;
    settings.desk = QStringLiteral("前台");
    // With a TeamLink for this account alive, settle also queues a team copy; loopback port 1 is
    // not expected to accept, so the copy stays pending.
    TeamLink link(db, settings, kAccount);
    const MediaRoad::Task t = task(p, s);
    const MediaTask::Reply reply = t.send();
    QVERIFY(t.settle(reply, s, db).stored);
    QCOMPARE(TeamOutbox::pending(db, kAccount), 1);
    const Database::Result q = db.exec(QStringLiteral("SELECT kind, row FROM teamoutbox WHERE uid = ?"), {kAccount});
    QCOMPARE(q.rows.value(0).value(0).toString(), kind);
    const QJsonObject row = QJsonDocument::fromJson(q.rows.value(0).value(1).toString().toUtf8()).object();
    QCOMPARE(row.value(QStringLiteral("desk")).toString(), QStringLiteral("前台"));
    QCOMPARE(row.value(QStringLiteral("snum")).toString(), reply.text.trimmed());
    QCOMPARE(row.value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(row.value(QStringLiteral("numbers")).toString(), p.numbers);
    // amount is the Prepared cost string, checked to be non-empty so an empty cost cannot pass as
    // equal.
    QCOMPARE(row.value(QStringLiteral("amount")).toString(), p.cost);
    QVERIFY(!row.value(QStringLiteral("amount")).toString().isEmpty());
  }

  // Where a task stops before anything leaves: nothing reaches the service, nothing is
  // charged, nothing is stored.
  void stopsBeforeSending_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("optedOut");
    QTest::addColumn<bool>("listUnreadable");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("says");

    // Three stop rows per channel: an unreadable list, every number opted out, and a balance below
    // the cost.
    for (const Channel c : {Channel::Voice, Channel::Mms, Channel::Fax}) {
      const QString name = c == Channel::Voice ? QStringLiteral("voice") : c == Channel::Mms ? "mms" : "fax";
      const QString box =
          c == Channel::Fax ? QStringLiteral("02088889999\n01066667777") : QStringLiteral("13800000001\n13800000002");
      const QStringList both =
          c == Channel::Fax ? QStringList{"02088889999", "01066667777"} : QStringList{"13800000001", "13800000002"};
      QTest::addRow("%s, opt-out list unreadable", qPrintable(name))
          << int(c) << box << QStringList{} << true << "100" << int(Stop::OptOutUnreadable) << "退订名单";
      QTest::addRow("%s, every number opted out", qPrintable(name))
          << int(c) << box << both << false << "100" << int(Stop::NoNumbers) << "为空";
      // Balance 0.1 is below two numbers at even the lowest price, 2 × 0.2 = 0.4.
      QTest::addRow("%s, balance below the cost", qPrintable(name))
          << int(c) << box << QStringList{} << false << "0.1" << int(Stop::LowBalance) << "余额不足";
    }
  }
  void stopsBeforeSending() {
    QFETCH(int, channel);
    QFETCH(QString, box);
    QFETCH(QStringList, optedOut);
    QFETCH(bool, listUnreadable);
    QFETCH(QString, balance);
    QFETCH(int, stop);
    QFETCH(QString, says);
    const Channel c = Channel(channel);
    Database& db = Database::conn1();
    if (!optedOut.isEmpty()) QCOMPARE(OptOutList::add(db, kAccount, optedOut), optedOut.size());
    // Dropping the optout table makes reading the list fail, which must stop the task rather than
    // send to every number.
    if (listUnreadable) QVERIFY(db.exec(QStringLiteral("DROP TABLE optout")).ok);

    const MediaRoad::Prepared p = MediaRoad::prepare(db, c, kAccount, box, 2, priceOf(c), balance);
    QCOMPARE(int(p.stop), stop);
    QVERIFY2(p.refusal.contains(says), qPrintable(p.refusal));
    // Only the voice refusal is checked to report how many opted-out numbers were excluded, here
    // 2.
    if (stop == int(Stop::NoNumbers) && c == Channel::Voice)
      QVERIFY(p.refusal.contains(QStringLiteral("已排除退订号码 2 个")));

    // A stopped task sends nothing even when asked to.
    Session s;
    fill(s, balance);
    const MediaTask::Reply reply = task(p, s).send();
    QVERIFY(!reply.called);
    QVERIFY(standin_.requests().isEmpty());
    QCOMPARE(standinBalance(), 100.0);
  }

  // A number listed twice goes once unless the user asks for the list as it is; the
  // figures follow the choice.
  void repeats_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("onceEach");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("line");
    // Line two is line one with blanks, so 13800000001 is listed three times and 13800000002 once.
    const QString mobiles = QStringLiteral("13800000001\n138 0000 0001\n13800000002\n13800000001");
    // Once each: 4 listed, 2 repeats, counted 2; 2 × 0.2 = 0.40, balance 99.60, with the preview
    // line showing two decimals.
    QTest::newRow("voice, once") << int(Channel::Voice) << mobiles << true << qint64(2) << "13800000001,13800000002"
                                 << "号码 4 个，其中重复 2 个，按 2 个计：费用 0.40 元，发送后余额 99.60 元";
    // As listed: all 4 kept in box order, 4 × 0.2 = 0.80, balance 99.20.
    QTest::newRow("voice, as listed") << int(Channel::Voice) << mobiles << false << qint64(4)
                                      << "13800000001,13800000001,13800000002,13800000001"
                                      << "号码 4 个，费用 0.80 元，发送后余额 99.20 元";
    // MMS once each: 2 × 0.3 = 0.60, balance 99.40.
    QTest::newRow("mms, once") << int(Channel::Mms) << mobiles << true << qint64(2) << "13800000001,13800000002"
                               << "号码 4 个，其中重复 2 个，按 2 个计：费用 0.60 元，发送后余额 99.40 元";
    // Two extensions of one number are two lines of a fax, not a repeat.
    QTest::newRow("fax, once") << int(Channel::Fax) << "02088889999,1\n02088889999,2\n02088889999,1" << true
                               << qint64(2) << "02088889999,1,02088889999,2"
                               << "号码 3 个，其中重复 1 个，按 2 个计：费用 1.00 元，发送后余额 99.00 元";
  }
  void repeats() {
    QFETCH(int, channel);
    QFETCH(QString, box);
    QFETCH(bool, onceEach);
    QFETCH(qint64, count);
    QFETCH(QString, sent);
    QFETCH(QString, line);
    const Channel c = Channel(channel);
    // Newlines plus one, e.g. 4 for the mobile box and 3 for the fax box; the fax row drops one
    // exact repeat, counts 2, 2 × 0.5 = 1.00, balance 99.00.
    const qint64 lines = box.count(u'\n') + 1;
    const MediaRoad::Prepared p =
        MediaRoad::prepare(Database::conn1(), c, kAccount, box, lines, priceOf(c), QStringLiteral("100"), onceEach);
    QVERIFY(p.ok());
    QCOMPARE(p.count, count);
    QCOMPARE(p.numbers, sent);
    QCOMPARE(p.preview.line(), line);
    // The excluded note mentions repeats only when onceEach removed some.
    QCOMPARE(p.excludedNote().contains(QStringLiteral("重复")), onceEach);
  }

  // A request that went out without a whole reply coming back may have been stored and
  // billed: logged "未知", its numbers not kept for a retry. One that surely never reached
  // the service stays failed, numbers kept.
  void cutOffReply_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unknown");
    for (const Channel c : {Channel::Voice, Channel::Mms, Channel::Fax}) {
      const char* name = c == Channel::Voice ? "voice" : c == Channel::Mms ? "mms" : "fax";
      for (const char* fault : {"truncated", "close", "garbage", "http500"})
        QTest::addRow("%s, %s", name, fault) << int(c) << QString::fromLatin1(fault) << true;
      // An empty fault sends the request to loopback port 1, where it never leaves, so the task
      // stays a plain failure.
      QTest::addRow("%s, connection refused", name) << int(c) << QString() << false;
    }
  }
  void cutOffReply() {
    QFETCH(int, channel);
    QFETCH(QString, fault);
    QFETCH(bool, unknown);
    const Channel c = Channel(channel);
    Session s;
    fill(s, QStringLiteral("100.00"));
    if (fault.isEmpty())
      s.service_url = QStringLiteral("http://127.0.0.1:1/Service.asmx");
    else
      QVERIFY(standin_.failNext(fault, 1, 0, QStringLiteral("/Service.asmx")));
    const QString box = c == Channel::Fax ? QStringLiteral("02088889999") : QStringLiteral("13800000001");
    const MediaRoad::Prepared p = MediaRoad::prepare(Database::conn1(), c, kAccount, box, 1, priceOf(c), s.money);
    const MediaRoad::Task t = task(p, s);
    const MediaTask::Reply reply = t.send();
    QVERIFY(!reply.called);
    // requestSent separates a request that left from one that never did; settle uses it to mark
    // the outcome unknown.
    QCOMPARE(reply.requestSent, unknown);
    const MediaRoad::Settled done = t.settle(reply, s, Database::conn1());
    QCOMPARE(done.unknown, unknown);
    QVERIFY(!done.accepted);
    QVERIFY(!done.charged);
    QCOMPARE(s.money, QStringLiteral("100.00"));
    // Numbers are cleared only when unknown, so a retry cannot resend a task that may already be
    // billed; that task's row is kept with tag 未知.
    QCOMPARE(done.clearNumbers, unknown);
    QCOMPARE(storedRows(c), qint64(unknown ? 1 : 0));
    if (unknown) {
      const Database::Result row =
          Database::conn1().exec(QStringLiteral("SELECT tag FROM %1 WHERE uid = ?").arg(tableOf(c)), {kAccount});
      QCOMPARE(row.rows.value(0).value(0).toString(), QStringLiteral("未知"));
      QVERIFY(done.notices.first().text.startsWith(QStringLiteral("结果未知")));
    }
  }

  // "停止" before the submit leaves: nothing reaches the service, nothing is charged.
  void stoppedBeforeSending() {
    Session s;
    fill(s, QStringLiteral("100.00"));
    const MediaRoad::Prepared p = MediaRoad::prepare(Database::conn1(), Channel::Fax, kAccount,
                                                     QStringLiteral("02088889999"), 1, priceOf(Channel::Fax), s.money);
    const MediaRoad::Task t = task(p, s);
    t.requestStop();
    const MediaTask::Reply reply = t.send();
    QVERIFY(reply.stopped);
    QVERIFY(standin_.requests().isEmpty());
    const MediaRoad::Settled done = t.settle(reply, s, Database::conn1());
    // A stopped task settles to nothing: no charge, no row, numbers kept for another try, and a
    // single notice.
    QVERIFY(!done.accepted && !done.charged && !done.stored && !done.clearNumbers);
    QCOMPARE(s.money, QStringLiteral("100.00"));
    QCOMPARE(done.notices.size(), 1);
    QVERIFY(done.notices.first().text.contains(QStringLiteral("没有提交")));
  }

  // A reply that refuses the task, or none at all: the balance and the records stay.
  void refusedNotCharged_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("says");
    QTest::newRow("voice, maintenance") << int(Channel::Voice) << false << "系统维护中";
    QTest::newRow("mms, maintenance") << int(Channel::Mms) << false << "系统维护中";
    QTest::newRow("fax, maintenance") << int(Channel::Fax) << false << "系统维护中";
    // Rows without service point at loopback port 1; the expected notice differs for MMS, as the
    // table gives it.
    QTest::newRow("voice, no service") << int(Channel::Voice) << true << "未知错误";
    QTest::newRow("mms, no service") << int(Channel::Mms) << true << "本地错误";
    QTest::newRow("fax, no service") << int(Channel::Fax) << true << "未知错误";
  }
  void refusedNotCharged() {
    QFETCH(int, channel);
    QFETCH(bool, serviceDown);
    QFETCH(QString, says);
    const Channel c = Channel(channel);
    Database& db = Database::conn1();
    Session s;
    fill(s, QStringLiteral("100.00"));
    if (serviceDown) s.service_url = QStringLiteral("http://127.0.0.1:1/Service.asmx");
    // Maintenance is switched on for every row; with serviceDown the request never reaches it.
    QVERIFY(standin_.setMaintenance(true));
    const QString box = c == Channel::Fax ? QStringLiteral("02088889999") : QStringLiteral("13800000001");
    const MediaRoad::Prepared p = MediaRoad::prepare(db, c, kAccount, box, 1, priceOf(c), s.money);
    // prepare checks only local figures, so it passes even though the service will refuse.
    QVERIFY(p.ok());
    const MediaRoad::Task t = task(p, s);
    const MediaRoad::Settled done = t.settle(t.send(), s, db);
    // Switched off right after settle, before the checks, so a failing check does not leave it on.
    QVERIFY(standin_.setMaintenance(false));
    QVERIFY(!done.accepted);
    QVERIFY(!done.charged);
    QVERIFY(!done.stored);
    QVERIFY(!done.clearNumbers);
    QCOMPARE(s.money, QStringLiteral("100.00"));
    QCOMPARE(storedRows(c), qint64(0));
    QCOMPARE(done.notices.size(), 1);
    QVERIFY2(done.notices.first().text.contains(says), qPrintable(done.notices.first().text));
  }
};

QTEST_GUILESS_MAIN(TstMediaRoad)
#include "tst_media_road.moc"
