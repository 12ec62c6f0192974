// The SMS send task against the stand-in gateway on loopback, with the real encrypted
// database of a temporary installation: checks, batches, reply codes, network failures,
// the rows it writes and when, the charge, and the order in which a pane receives it all.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <functional>

#include <unistd.h>

#include "account/Amount.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "platform/Gbk.h"
#include "platform/TextItems.h"
#include "settings/InstallSettings.h"
#include "sms/SendEngine.h"
#include "sms/SendJournal.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

using Outcome = SendsmsThread::Outcome;

const QString kInit = QStringLiteral("正在初始化..");
const QString kSending = QStringLiteral("正在发送...请勿退出软件...");
const QString kLongTask = QStringLiteral("  由于本次任务号码较多，请耐心等候。请勿中途退出。");
const QString kEmpty = QStringLiteral("发送失败：手机号码和短内容不能为空!");
const QString kLowBalance = QStringLiteral("发送失败：您的余额不足以支付本次发送任务！");
const QString kDone = QStringLiteral("任务完成。");
const QString kOtherPrefix = QStringLiteral("发送失败：未知错误！请检查下号码和内容，错误码：");

QString acceptLine(int b, qint64 messages) {
  return QStringLiteral("第[ %1 ]次..[ %2 ]条。提交成功!").arg(b).arg(messages);
}
QString failLine(int b, int k) {
  return QStringLiteral("第[ %1 ]次..[ %2 ]条。发送失败。请检查网络!").arg(b).arg(k);
}
QString summaryLine(qint64 m, const QString& cost) {
  return QStringLiteral("成功发送 [%1] 条  消费 [%2] 元。").arg(m).arg(cost);
}

// `count` distinct 11-digit numbers, one a line.
QString numberLines(int count, qint64 first = 13800000000) {
  QStringList lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) lines << QString::number(first + i);
  return lines.join(u'\n');
}

// Everything a task hands to the pane, in the order the pane receives it.
class Recorder : public QObject {
 public:
  void attach(SendsmsThread* t) {
    connect(t, &SendsmsThread::begun, this, [this] { add(QStringLiteral("begun")); });
    connect(t, &SendsmsThread::line, this, [this](const QString& l) {
      lines << l;
      add(l);
    });
    connect(t, &SendsmsThread::charged, this, [this](const QString& c) { add(QStringLiteral("charged ") + c); });
    connect(t, &SendsmsThread::numbersSent, this, [this] { add(QStringLiteral("numbersSent")); });
    connect(t, &SendsmsThread::ended, this, [this](Outcome o) {
      outcome = o;
      ended = true;
      add(QStringLiteral("ended"));
    });
  }
  void add(const QString& e) {
    events << e;
    if (QThread::currentThread() != thread()) offThread = true;
  }
  QStringList events, lines;
  Outcome outcome = Outcome::Completed;
  bool ended = false;
  bool offThread = false;
};

// A test clock that, at every pause between batches, looks at the database file through a
// handle of its own: what it sees there is committed.
class RowWatchClock : public FakeClock {
 public:
  explicit RowWatchClock(const QString& dbPath) : path_(dbPath) {}
  void sleep(int ms) override {
    Database fresh;
    fresh.configure(path_, InstallSettings::current().databasePassword.toUtf8());
    committedRows << fresh.exec(QStringLiteral("SELECT count(*) FROM send")).rows.value(0).value(0).toInt();
    FakeClock::sleep(ms);
  }
  QList<int> committedRows;

 private:
  QString path_;
};

struct Row {
  QString uid, mobno, msg, tag;
  int num = 0;
};

// The `send` rows of the database file, oldest first, read through a fresh handle.
QList<Row> committedRows(const TempInstall& install) {
  Database fresh;
  fresh.configure(install.file("db.db"), InstallSettings::current().databasePassword.toUtf8());
  QList<Row> rows;
  for (const QVariantList& r :
       fresh.exec(QStringLiteral("SELECT uid, mobno, num, msg, tag FROM send ORDER BY sid")).rows)
    rows << Row{r[0].toString(), r[1].toString(), r[3].toString(), r[4].toString(), r[2].toInt()};
  return rows;
}

QByteArray formField(const QByteArray& body, const QByteArray& name) {
  for (const QByteArray& part : body.split('&'))
    if (part.startsWith(name + '=')) return part.mid(name.size() + 1);
  return {};
}

}  // namespace

class TstSendEngine : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void amounts_data();
  void amounts();
  void moneyShown_data();
  void moneyShown();
  void replyLines_data();
  void replyLines();

  void checks_data();
  void checks();
  void optOutList_data();
  void optOutList();
  void entriesCut_data();
  void entriesCut();
  void batches_data();
  void batches();
  void workedExample();
  void networkFailure_data();
  void networkFailure();
  void refusalStopsTask();
  void stopKeepsTheRest_data();
  void stopKeepsTheRest();
  void diskFullStopsTheTask_data();
  void diskFullStopsTheTask();
  void rowNotWritten();
  void refusals_data();
  void refusals();
  void wireForm();
  void longMessage();
  void handedToUiThreadInOrder();

 private:
  SendTaskInput input(const QString& numbers, int n, int s = 1) const;
  QList<RecordedRequest> gatewayRequests();
  static QList<int> batchSizes(const QList<RecordedRequest>& requests);

  StandinFixture standin_;
  TempInstall* install_ = nullptr;
  FakeClock* clock_ = nullptr;
};

void TstSendEngine::initTestCase() {
  QVERIFY(standin_.start());
}

void TstSendEngine::init() {
  QVERIFY(standin_.createAccount(
      {{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 1000000}, {"sms_price", 0.08}, {"chars_per_sms", 70}}));
  QVERIFY(standin_.setMaintenance(false));
  standin_.failNext("http500", 0);
  standin_.clearRequests();
  install_ = new TempInstall({{"ServiceBaseUrl", standin_.baseUrl()}});
  DbMaintenance::openAtStartup();
  clock_ = new FakeClock;
}

void TstSendEngine::cleanup() {
  if (!standin_.isRunning()) QVERIFY(standin_.start());
  delete clock_;
  clock_ = nullptr;
  delete install_;
  install_ = nullptr;
}

SendTaskInput TstSendEngine::input(const QString& numbers, int n, int s) const {
  SendTaskInput in;
  in.account = QStringLiteral("alice");
  in.password = QStringLiteral("secret1");
  in.numbersText = numbers;
  in.messageText = QStringLiteral("hello");
  in.numberCount = n;
  in.segments = s;
  in.balance = QStringLiteral("1000000.00");
  in.price = QStringLiteral(".08");
  return in;
}

QList<RecordedRequest> TstSendEngine::gatewayRequests() {
  QList<RecordedRequest> out;
  for (const RecordedRequest& r : standin_.requests())
    if (r.path.compare(QStringLiteral("/sys_port/gateway/index.asp"), Qt::CaseInsensitive) == 0) out << r;
  return out;
}

QList<int> TstSendEngine::batchSizes(const QList<RecordedRequest>& requests) {
  QList<int> sizes;
  for (const RecordedRequest& r : requests) {
    const QByteArray to = QByteArray::fromPercentEncoding(formField(r.body, "to"));
    sizes << (to.isEmpty() ? 0 : int(to.count(',')) + 1);
  }
  return sizes;
}

// ---------------------------------------------------------------------------------------
// Amounts: parsed from the Session's text, multiplied, written back plainly.

void TstSendEngine::amounts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("factor");
  QTest::addColumn<QString>("expected");  // empty: not an amount

  QTest::newRow("price x messages") << ".08" << qint64(24002) << "1920.16";
  QTest::newRow("no binary drift") << "0.1" << qint64(3) << "0.3";
  QTest::newRow("initial balance") << "000000.00" << qint64(1) << "0";
  QTest::newRow("trailing zeros") << "100.50" << qint64(1) << "100.5";
  QTest::newRow("nothing sent") << "0.08" << qint64(0) << "0";
  QTest::newRow("blanks around") << " 7 " << qint64(1) << "7";
  QTest::newRow("negative") << "-12.50" << qint64(1) << "-12.5";
  QTest::newRow("15 significant digits") << "1234567.891234567" << qint64(1) << "1234567.89123457";
  QTest::newRow("rounding carries") << "99999999999999.99" << qint64(1) << "100000000000000";
  QTest::newRow("large stays plain") << "0.1" << qint64(100000000000000000) << "10000000000000000";
  QTest::newRow("letters") << "abc" << qint64(1) << "";
  QTest::newRow("empty") << "" << qint64(1) << "";
  QTest::newRow("point only") << "." << qint64(1) << "";
  QTest::newRow("two points") << "1.2.3" << qint64(1) << "";
  QTest::newRow("exponent") << "1e3" << qint64(1) << "";
}

void TstSendEngine::amounts() {
  QFETCH(QString, text);
  QFETCH(qint64, factor);
  QFETCH(QString, expected);
  const std::optional<Amount> a = Amount::parse(text);
  QCOMPARE(a.has_value(), !expected.isEmpty());
  if (a) QCOMPARE((*a * factor).toString(), expected);

  // The charge is taken from the balance current when it is applied.
  Session session;
  session.money = QStringLiteral("10000.00");
  QVERIFY(session.charge(QStringLiteral("1920.16")));
  QCOMPARE(session.money, QStringLiteral("8079.84"));
}

// Money as shown to the user: two decimals, thousands grouped; a text that is not an
// amount (an error reply) as it came.
void TstSendEngine::moneyShown_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");

  QTest::newRow("opening balance") << "5000"
                                   << "5,000.00";
  QTest::newRow("after a send") << "3400"
                                << "3,400.00";
  QTest::newRow("cents") << "3399.92"
                         << "3,399.92";
  QTest::newRow("zero") << "000000.00"
                        << "0.00";
  QTest::newRow("below a yuan") << ".08"
                                << "0.08";
  QTest::newRow("no grouping below 1000") << "999.5"
                                          << "999.50";
  QTest::newRow("large") << "1234567890123.4"
                         << "1,234,567,890,123.40";
  QTest::newRow("rounds half up") << "0.005"
                                  << "0.01";
  QTest::newRow("rounds down") << "2.344999"
                               << "2.34";
  QTest::newRow("rounding carries into thousands") << "999.995"
                                                   << "1,000.00";
  QTest::newRow("negative") << "-1234.567"
                            << "-1,234.57";
  QTest::newRow("negative rounds to zero") << "-0.004"
                                           << "0.00";
  QTest::newRow("error reply") << "-1 账号错误"
                               << "-1 账号错误";
  QTest::newRow("empty") << ""
                         << "";
}

void TstSendEngine::moneyShown() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  QCOMPARE(Amount::display(text), shown);
}

// ---------------------------------------------------------------------------------------
// Reply codes: the first three characters decide.

void TstSendEngine::replyLines_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("line");

  QTest::newRow("000") << "000" << true << "";
  QTest::newRow("000 and more") << "000|20001 ok" << true << "";
  QTest::newRow("-01") << "-01" << false << "发送失败：余额不足以支付本次发送！错误码：-01！";
  QTest::newRow("-02") << "-02" << false << "发送失败：未知用户请尝试重新登录！错误码：-02或-03！";
  QTest::newRow("-03 and more") << "-03xyz" << false << "发送失败：未知用户请尝试重新登录！错误码：-02或-03！";
  QTest::newRow("-04") << "-04" << false << "发送失败：请检查号码或内容格式存在问题！错误码：-04！";
  QTest::newRow("-07") << "-07" << false << "发送失败：短信内容里包含违规关键字，请检查！错误码：-07";
  QTest::newRow("-05") << "-05" << false << kOtherPrefix + "-05";
  QTest::newRow("empty") << "" << false << kOtherPrefix;
  QTest::newRow("first ten") << "<html>Server busy</html>" << false << kOtherPrefix + "<html>Serv";
  QTest::newRow("leading blank") << " 000" << false << kOtherPrefix + " 000";
  // Garbage is shown escaped: control bytes, undecodable bytes (U+FFFD), a bidi override.
  QTest::newRow("garbage bytes") << QString::fromUtf8("\x01\x1b[2J\xef\xbf\xbd\u202e\\z") << false
                                 << kOtherPrefix + "\\x01\\x1B[2J\\uFFFD\\u202E\\\\z";
}

void TstSendEngine::replyLines() {
  QFETCH(QString, reply);
  QFETCH(bool, accepted);
  QFETCH(QString, line);
  QCOMPARE(SendsmsThread::accepted(reply), accepted);
  if (!accepted) QCOMPARE(SendsmsThread::refusalLine(reply), line);
}

// ---------------------------------------------------------------------------------------
// The checks before the first batch, and tasks with nothing to send.

void TstSendEngine::checks_data() {
  QTest::addColumn<QString>("numbers");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("n");
  QTest::addColumn<QString>("balance");
  QTest::addColumn<QString>("price");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QStringList>("events");
  QTest::addColumn<int>("requests");

  const QString three = "13800000000\n13800000001\n13800000002";
  QTest::newRow("no numbers") << ""
                              << "hello" << 0 << "10"
                              << ".08" << int(Outcome::EmptyInput) << QStringList{"begun", kInit, kEmpty, "ended"} << 0;
  QTest::newRow("no text") << three << "" << 3 << "10"
                           << ".08" << int(Outcome::EmptyInput) << QStringList{"begun", kInit, kEmpty, "ended"} << 0;
  // N counts the 9-character entry that would never be sent.
  QTest::newRow("balance counts every entry")
      << "13800000000\n123456789\n13800000001"
      << "hello" << 3 << "0.29"
      << "0.1" << int(Outcome::LowBalance) << QStringList{"begun", kInit, kLowBalance, "ended"} << 0;
  QTest::newRow("exact balance pays") << three << "hello" << 3 << "0.3"
                                      << "0.1" << int(Outcome::Completed)
                                      << QStringList{"begun",       kInit,
                                                     kSending,      acceptLine(1, 3),
                                                     "charged 0.3", summaryLine(3, "0.30"),
                                                     kDone,         "numbersSent",
                                                     "ended"}
                                      << 1;
  QTest::newRow("only line breaks")
      << "\n\r\n\n"
      << "hello" << 0 << "10"
      << ".08" << int(Outcome::Completed)
      << QStringList{"begun", kInit, kSending, "charged 0", summaryLine(0, "0.00"), kDone, "numbersSent", "ended"} << 0;
  QTest::newRow("balance not a number") << three << "hello" << 3 << ""
                                        << ".08" << int(Outcome::BadAmount)
                                        << QStringList{"begun", kInit, "发送失败：账户余额或短信单价无效，请重新登录！",
                                                       "ended"}
                                        << 0;
}

void TstSendEngine::checks() {
  QFETCH(QString, numbers);
  QFETCH(QString, text);
  QFETCH(int, n);
  QFETCH(QString, balance);
  QFETCH(QString, price);
  QFETCH(int, outcome);
  QFETCH(QStringList, events);
  QFETCH(int, requests);

  SendTaskInput in = input(numbers, n);
  in.messageText = text;
  in.balance = balance;
  in.price = price;
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(int(task.execute()), outcome);
  QCOMPARE(rec.events, events);
  QCOMPARE(gatewayRequests().size(), requests);
  QCOMPARE(committedRows(*install_).size(), requests);
}

// The opt-out list is taken out before the balance check and the first batch, then, when
// the user chose so, the numbers listed twice; what the pane asks about beforehand
// (prepare) agrees with what the task then sends. A list that cannot be read stops the
// task: better nothing than a number that asked for nothing.
void TstSendEngine::optOutList_data() {
  QTest::addColumn<QString>("numbers");
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<bool>("unreadable");
  QTest::addColumn<bool>("onceEach");
  QTest::addColumn<int>("excluded");
  QTest::addColumn<int>("sendableExcluded");
  QTest::addColumn<int>("repeats");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QList<int>>("batches");

  const QString three = "13800000000\n13800000001\n138 0000 0002";
  const QString repeated = "13800000000\n13800000001\n13800000000\n138 0000 0001\n13800000002";
  QTest::newRow("none listed") << three << QStringList{} << false << true << 0 << 0 << 0 << int(Outcome::Completed)
                               << QList<int>{3};
  QTest::newRow("two listed, one written with blanks")
      << three << QStringList{"13800000002", "13800000001"} << false << true << 2 << 2 << 0 << int(Outcome::Completed)
      << QList<int>{1};
  QTest::newRow("a short entry listed") << "13800000000\n12345" << QStringList{"12345"} << false << true << 1 << 0 << 0
                                        << int(Outcome::Completed) << QList<int>{1};
  QTest::newRow("list unreadable") << three << QStringList{} << true << true << 0 << 0 << 0
                                   << int(Outcome::OptOutUnreadable) << QList<int>{};
  QTest::newRow("repeats sent once") << repeated << QStringList{} << false << true << 0 << 0 << 2
                                     << int(Outcome::Completed) << QList<int>{3};
  QTest::newRow("repeats sent as listed")
      << repeated << QStringList{} << false << false << 0 << 0 << 2 << int(Outcome::Completed) << QList<int>{5};
  QTest::newRow("a listed number repeated") << repeated << QStringList{"13800000000"} << false << true << 2 << 2 << 1
                                            << int(Outcome::Completed) << QList<int>{2};
}

void TstSendEngine::optOutList() {
  QFETCH(QString, numbers);
  QFETCH(QStringList, listed);
  QFETCH(bool, unreadable);
  QFETCH(bool, onceEach);
  QFETCH(int, excluded);
  QFETCH(int, sendableExcluded);
  QFETCH(int, repeats);
  QFETCH(int, outcome);
  QFETCH(QList<int>, batches);
  Database& db = Database::conn1();
  if (!listed.isEmpty()) QCOMPARE(OptOutList::add(db, QStringLiteral("alice"), listed), listed.size());
  if (unreadable) QVERIFY(db.exec(QStringLiteral("DROP TABLE optout")).ok);

  const SendsmsThread::Preparation prep = SendsmsThread::prepare(db, QStringLiteral("alice"), numbers);
  QCOMPARE(prep.readable, !unreadable);
  QCOMPARE(prep.excluded, excluded);
  QCOMPARE(prep.sendableExcluded, qint64(sendableExcluded));
  if (!unreadable) QCOMPARE(prep.repeats, qint64(repeats));
  // The pane works the same out from the box's lines and their tally, counting only the
  // entries a task sends to.
  const NumberLines lines = NumberLines::fromText(numbers);
  QVERIFY(lines.oneEntryPerLine());
  const SendsmsThread::Preparation byLines = SendsmsThread::prepare(db, QStringLiteral("alice"), lines);
  QCOMPARE(byLines.readable, !unreadable);
  if (!unreadable) {
    QCOMPARE(byLines.excluded, sendableExcluded);
    QCOMPARE(byLines.sendableExcluded, prep.sendableExcluded);
    QCOMPARE(byLines.sendableRepeats, prep.sendableRepeats);
    QCOMPARE(byLines.repeats, prep.sendableRepeats);
  }

  SendTaskInput in = input(numbers, int(numbers.count(u'\n') + 1));
  in.onceEach = onceEach;
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(int(task.execute()), outcome);
  QCOMPARE(batchSizes(gatewayRequests()), batches);
  if (unreadable) {
    QCOMPARE(rec.events, (QStringList{"begun", kInit,
                                      QStringLiteral("发送失败：") + SendsmsThread::optOutUnreadableText(), "ended"}));
    QCOMPARE(committedRows(*install_).size(), 0);
    return;
  }
  if (excluded > 0) QVERIFY(rec.events.contains(QStringLiteral("已排除退订号码 %1 个。").arg(excluded)));
  QCOMPARE(rec.events.contains(QStringLiteral("重复号码 %1 个只发送一次。").arg(repeats)), onceEach && repeats > 0);
  // Charged for what went out.
  const QString charge =
      QStringLiteral("charged ") + (*Amount::parse(QStringLiteral(".08")) * batches.value(0)).toString();
  QVERIFY2(rec.events.contains(charge), qPrintable(rec.events.join(u'|')));
}

// ---------------------------------------------------------------------------------------
// Cutting the numbers into batches and keeping the entries of 10 to 12 characters.

// The task cuts the box text without a string per entry; it must cut exactly as the
// general list cut does, quotes or not.
void TstSendEngine::entriesCut_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("lines") << "13800000000\n13800000001\n13800000002";
  QTest::newRow("CR LF, last line ended") << "13800000000\r\n13800000001\r\n";
  QTest::newRow("commas and lines mixed") << "138000000001,13800000002\n,13800000003";
  QTest::newRow("comma at the end") << "13800000000,13800000001,";
  QTest::newRow("empty items") << ",,13800000000,,\n\n,";
  QTest::newRow("controls around") << "\t\n 13800000000 \t,\x01 13800000001\x1f";
  QTest::newRow("blanks and single quotes inside") << "'138 0000 0000', 1'3'8";
  QTest::newRow("double quotes") << "\"13800000000\",\"138\"\"0\",\"13800000001\n";
  QTest::newRow("blanks only") << "   ";
  QTest::newRow("one comma") << ",";
  QTest::newRow("full-width and NUL") << QStringLiteral("１３８,13800000000") + QChar(0) + "1";
  // One entry or nothing per line: the box hands the task its lines, not its text.
  QTest::newRow("lines with blanks, quotes and empty ones")
      << " 138 0000 0000 \n\n  \n'13800000001'\n'\n138'0000'0002\n\n";
  QTest::newRow("lines beyond ASCII") << QStringLiteral("１３８００００００００\n13800000000\n号码 138\n\u00e9'1 2");
  QTest::newRow("lines of every length") << "1\n1234567890\n123456789012\n1234567890123\nabc";
}

void TstSendEngine::entriesCut() {
  QFETCH(QString, text);
  QString cleaned = text;
  cleaned.removeIf([](QChar c) { return c == u' ' || c == u'\''; });
  const auto cutOf = [](const NumberEntries& entries) {
    QStringList cut;
    for (const QStringView e : entries.items) cut << e.toString();
    return cut;
  };
  const QStringList expected = DelimitedList(cleaned, u',');
  QCOMPARE(cutOf(NumberEntries(text)), expected);
  const NumberLines lines = NumberLines::fromText(text);
  if (QByteArray(QTest::currentDataTag()).startsWith("lines")) QVERIFY(lines.oneEntryPerLine());
  if (lines.oneEntryPerLine()) {
    QCOMPARE(cutOf(NumberEntries(lines)), expected);
    QCOMPARE(cutOf(NumberEntries(lines.withoutTally())), expected);
  }
}

void TstSendEngine::batches_data() {
  QTest::addColumn<QString>("numbers");
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("s");
  QTest::addColumn<QList<int>>("sizes");
  QTest::addColumn<QStringList>("lines");

  QTest::newRow("5000 x 1: one request, long-task notice")
      << numberLines(5000) << 5000 << 1 << QList<int>{5000}
      << QStringList{kInit, kSending, kLongTask, acceptLine(1, 5000), summaryLine(5000, "400.00"), kDone};
  QTest::newRow("4999 x 1: no notice") << numberLines(4999) << 4999 << 1 << QList<int>{4999}
                                       << QStringList{kInit, kSending, acceptLine(1, 4999), summaryLine(4999, "399.92"),
                                                      kDone};
  QTest::newRow("2500 x 2: notice") << numberLines(2500) << 2500 << 2 << QList<int>{2500}
                                    << QStringList{
                                           kInit, kSending, kLongTask, acceptLine(1, 5000), summaryLine(5000, "400.00"),
                                           kDone};
  QTest::newRow("5001: two requests")
      << numberLines(5001) << 5001 << 1 << QList<int>{5000, 1}
      << QStringList{kInit, kSending, kLongTask, acceptLine(1, 5000), acceptLine(2, 1), summaryLine(5001, "400.08"),
                     kDone};
  // 9 and 13 characters are dropped; blanks and single quotes go before the length is taken;
  // commas separate entries like line breaks.
  QTest::newRow("lengths, blanks, quotes, commas")
      << "1380000000\n123456789\n138 0000 0001\n1234567890123\n'13800000002',013800000003" << 6 << 1 << QList<int>{4}
      << QStringList{kInit, kSending, acceptLine(1, 4), summaryLine(4, "0.32"), kDone};
}

void TstSendEngine::batches() {
  QFETCH(QString, numbers);
  QFETCH(int, n);
  QFETCH(int, s);
  QFETCH(QList<int>, sizes);
  QFETCH(QStringList, lines);

  SendsmsThread task(input(numbers, n, s));
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Completed);
  QCOMPARE(rec.lines, lines);
  const QList<RecordedRequest> requests = gatewayRequests();
  QCOMPARE(batchSizes(requests), sizes);

  const QList<Row> rows = committedRows(*install_);
  QCOMPARE(rows.size(), sizes.size());
  for (int i = 0; i < rows.size(); ++i) {
    QCOMPARE(rows[i].num, sizes[i]);
    QCOMPARE(rows[i].tag, QStringLiteral("成功"));
    QCOMPARE(rows[i].mobno, QString::fromLatin1(QByteArray::fromPercentEncoding(formField(requests[i].body, "to"))));
  }
  if (QByteArray(QTest::currentDataTag()).startsWith("lengths"))
    QCOMPARE(rows[0].mobno, QStringLiteral("1380000000,13800000001,13800000002,013800000003"));
}

// ---------------------------------------------------------------------------------------
// 12001 numbers, two messages each, all accepted.

void TstSendEngine::workedExample() {
  delete clock_;
  clock_ = nullptr;
  RowWatchClock clock(install_->file("db.db"));
  QVERIFY(standin_.createAccount({{"uid", "worked"}, {"pwd", "secret1"}, {"balance", 10000}, {"sms_price", 0.08}}));
  SendTaskInput in = input(numberLines(12001), 12001, 2);
  in.account = QStringLiteral("worked");
  in.balance = QStringLiteral("10000.00");
  in.messageText = QString(80, u'x');  // 80 characters: two messages of 67 at the stand-in too
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Completed);

  QCOMPARE(batchSizes(gatewayRequests()), (QList<int>{5000, 5000, 2001}));
  QCOMPARE(rec.events, (QStringList{"begun", kInit, kSending, kLongTask, acceptLine(1, 10000), acceptLine(2, 10000),
                                    acceptLine(3, 4002), "charged 1920.16", summaryLine(24002, "1,920.16"), kDone,
                                    "numbersSent", "ended"}));
  // Each batch's row was on disk before the pause that follows it.
  QCOMPARE(clock.committedRows, (QList<int>{1, 2, 3}));
  QCOMPARE(clock.sleeps(), (QList<int>{1000, 1000, 1000}));

  const QList<Row> rows = committedRows(*install_);
  QCOMPARE(rows.size(), 3);
  QCOMPARE(rows[0].num, 5000);
  QCOMPARE(rows[2].num, 2001);
  QCOMPARE(rows[2].uid, QStringLiteral("worked"));
  QCOMPARE(rows[2].msg, in.messageText);
  QCOMPARE(rows[0].mobno.size(), 5000 * 11 + 4999);

  // The stand-in billed the same 24002 messages.
  const QJsonObject account = standin_.account("worked");
  QCOMPARE(account.value("sms_count").toInt(), 12001);
  QCOMPARE(qRound64(account.value("balance").toDouble() * 100), qint64(1000000 - 192016));
}

// ---------------------------------------------------------------------------------------
// A batch whose request surely never reached the gateway (the connection refused) is
// logged "失败", the task goes on, and exactly that batch's numbers come back for the
// numbers box. A batch whose request went out without a complete answer may have been
// taken: it is logged "未知" and its numbers are not put back. The summary says how many of
// each; the task leaves the journal either way.

void TstSendEngine::networkFailure_data() {
  QTest::addColumn<QString>("mode");  // a failNext mode, or "refused": the service is gone
  QTest::addColumn<int>("delayMs");
  QTest::addColumn<int>("failing");  // the batch whose request fails, of three
  QTest::addColumn<QString>("tag");  // the log row of that batch
  QTest::newRow("HTTP 500, first batch") << "http500" << 0 << 1 << "未知";
  QTest::newRow("connection closed, middle batch") << "close" << 0 << 2 << "未知";
  QTest::newRow("reply cut short, middle batch") << "truncated" << 0 << 2 << "未知";
  QTest::newRow("time-out, last batch") << "slow" << 3000 << 3 << "未知";
  QTest::newRow("connection refused, last batch") << "refused" << 0 << 3 << "失败";
}

void TstSendEngine::networkFailure() {
  QFETCH(QString, mode);
  QFETCH(int, delayMs);
  QFETCH(int, failing);
  QFETCH(QString, tag);
  // The failure is armed in the pause after the batch before the failing one.
  struct ArmingClock : FakeClock {
    std::function<void()> arm;
    int pauses = 0, armAt = 0;
    void sleep(int ms) override {
      if (++pauses == armAt) arm();
      FakeClock::sleep(ms);
    }
  } clock;
  clock.armAt = failing - 1;
  clock.arm = [&] {
    if (mode == "refused")
      standin_.stop();
    else
      QVERIFY(standin_.failNext(mode, 1, delayMs, "/sys_port/gateway"));
  };
  if (failing == 1) clock.arm();

  const QStringList all = numberLines(10001).split(u'\n');
  SendTaskInput in = input(all.join(u'\n'), 10001, 2);
  in.timeouts = HttpTimeouts{2000, 1000};
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QStringList kept{QStringLiteral("not emitted")};
  connect(&task, &SendsmsThread::numbersFailed, &rec, [&kept](const QStringList& n) { kept = n; });
  QList<QList<qint64>> progress;
  connect(&task, &SendsmsThread::progress, &rec, [&progress](int done, int total, qint64 ok, qint64 bad) {
    progress << QList<qint64>{done, total, ok, bad};
  });
  QCOMPARE(task.execute(), Outcome::SomeFailed);

  const bool unknown = tag == QStringLiteral("未知");
  const QList<int> sizes{5000, 5000, 1};
  QStringList expected{kInit, kSending, kLongTask};
  qint64 sent = 0;
  for (int b = 1; b <= 3; ++b) {
    if (b != failing)
      expected << acceptLine(b, 2 * sizes[b - 1]);
    else if (unknown)
      expected
          << QStringLiteral("第[ %1 ]次..[ %2 ]条。结果未知：请求已发出，未收到完整回复!").arg(b).arg(sizes[b - 1]);
    else
      expected << failLine(b, sizes[b - 1]);
    if (b != failing) sent += sizes[b - 1];
  }
  const int lost = sizes[failing - 1];
  expected << summaryLine(2 * sent, (Amount::parse(".08").value() * (2 * sent)).toDisplay());
  if (unknown)
    expected << QStringLiteral(
                    "结果未知 [%1] 个号码：请求已发出但未收到完整回复，可能已经发送，未放回号码框；"
                    "请在发送记录的“结果未知”中核实后再决定是否重发。")
                    .arg(lost);
  else
    expected << QStringLiteral("发送失败 [%1] 个号码，已保留在号码框中，请检查网络后重新发送。").arg(lost);
  QCOMPARE(rec.lines, expected);
  QVERIFY(!rec.events.contains("numbersSent"));
  QCOMPARE(kept, unknown ? QStringList() : all.mid(5000 * (failing - 1), lost));
  QCOMPARE(progress.size(), 4);
  QCOMPARE(progress.last(), (QList<qint64>{3, 3, sent, unknown ? 0 : lost}));

  const QList<Row> rows = committedRows(*install_);
  QCOMPARE(rows.size(), 3);
  for (int b = 1; b <= 3; ++b) {
    QCOMPARE(rows[b - 1].tag, b == failing ? tag : QStringLiteral("成功"));
    QCOMPARE(rows[b - 1].num, sizes[b - 1]);
  }
  QCOMPARE(clock.sleeps(), (QList<int>{1000, 1000, 1000}));
  QVERIFY(!SendJournal(Database::conn1()).unfinished(QStringLiteral("alice")).has_value());
}

// ---------------------------------------------------------------------------------------
// First batch accepted, second refused: the task stops, the first row stays.

// "停止发送": the batch on the wire is finished, no further batch goes out, the rest stays
// in the journal as waiting (what the offer after a login lists) and goes back to the box.
void TstSendEngine::stopKeepsTheRest_data() {
  QTest::addColumn<int>("pauseMs");
  QTest::addColumn<int>("stopAfter");
  QTest::newRow("after batch 2 of 5") << 1000 << 2;
  QTest::newRow("after batch 2 of 5, no pause (batch 3 already marked in flight)") << 0 << 2;
  QTest::newRow("before the last batch") << 1000 << 4;
}

void TstSendEngine::stopKeepsTheRest() {
  QFETCH(int, pauseMs);
  QFETCH(int, stopAfter);
  const QString numbers = numberLines(20001);
  SendTaskInput in = input(numbers, 20001);
  in.pauseMs = pauseMs;
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  connect(&task, &SendsmsThread::progress, &task, [&task, stopAfter](int done) {
    if (done == stopAfter) task.requestStop();
  });
  QStringList left;
  qint64 journalled = 0;
  connect(&task, &SendsmsThread::numbersLeft, &task, [&](const QStringList& l, qint64 id) {
    left = l;
    journalled = id;
  });
  QCOMPARE(task.execute(), Outcome::Stopped);
  QCOMPARE(gatewayRequests().size(), stopAfter);
  QCOMPARE(committedRows(*install_).size(), stopAfter);
  // Charged for what went out only: 5000 numbers a batch at 0.08.
  QVERIFY2(rec.events.contains(QStringLiteral("charged %1").arg(400 * stopAfter)), qPrintable(rec.events.join(u'|')));
  const QStringList all = numbers.split(u'\n');
  QCOMPARE(left, all.mid(stopAfter * 5000));
  QVERIFY(!rec.events.contains(QStringLiteral("numbersSent")));

  const std::optional<JournalTask> offer = SendJournal(Database::conn1()).unfinished(QStringLiteral("alice"));
  QVERIFY(offer.has_value());
  QCOMPARE(offer->id, journalled);
  const QList<JournalBatch> rest = offer->resendable();
  QCOMPARE(rest.size(), 5 - stopAfter);
  for (const JournalBatch& b : rest) QCOMPARE(b.state, JournalBatch::State::Waiting);
  QCOMPARE(JournalTask::numbersOf(rest), left);
  QVERIFY(offer->unknown().isEmpty());
}

// The disk fills in the middle of a task (a small tmpfs holds db.db): the first step of the
// journal or the log that cannot be written stops the task before its next batch, so what
// the journal offers as waiting was really never sent, and the rest goes back to the box.
void TstSendEngine::diskFullStopsTheTask_data() {
  QTest::addColumn<int>("pauseMs");
  QTest::newRow("with the pause") << 1000;
  QTest::newRow("no pause (the next batch marked with the one before)") << 0;
}

void TstSendEngine::diskFullStopsTheTask() {
  QFETCH(int, pauseMs);
  if (geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
  const QString mountPoint = install_->file("small");
  QVERIFY(QDir().mkpath(mountPoint));
  if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=6m", "tmpfs", mountPoint}) != 0) QSKIP("no tmpfs here");
  const auto unmount = qScopeGuard([&] {
    Database::conn1().configure(install_->file("db.db"), InstallSettings::current().databasePassword.toUtf8());
    QProcess::execute("umount", {mountPoint});
  });
  const QString path = mountPoint + "/db.db";
  const QByteArray key = InstallSettings::current().databasePassword.toUtf8();
  QVERIFY(DbMaintenance::createDatabase(path, key));
  Database::conn1().configure(path, key);

  const QString numbers = numberLines(30001);
  SendTaskInput in = input(numbers, 30001);
  in.pauseMs = pauseMs;
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QFile filler(mountPoint + "/filler");
  connect(&task, &SendsmsThread::progress, &task, [&](int done) {
    if (done != 2) return;
    // Everything left on the disk goes to another file.
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
  });
  QStringList left;
  connect(&task, &SendsmsThread::numbersLeft, &task, [&left](const QStringList& l) { left = l; });
  QCOMPARE(task.execute(), Outcome::Stopped);
  // Which write fails first depends on where the log still had room; what went out is
  // what the gateway got, and nothing after the failed write.
  const int posted = int(gatewayRequests().size());
  QVERIFY2(posted >= 2 && posted < 7, qPrintable(QString::number(posted)));
  QVERIFY2(rec.events.join(u'\n').contains(QStringLiteral("磁盘已满，发送已停止：已发送 %1 批").arg(posted)),
           qPrintable(rec.events.join(u'\n')));
  const QStringList all = numbers.split(u'\n');
  QCOMPARE(left, all.mid(posted * 5000));

  // Space again: the offer holds exactly the batches that never went out; a batch whose
  // outcome could not be kept is apart, never offered as sendable.
  QVERIFY(filler.remove());
  Database::conn1().configure(path, key);
  const std::optional<JournalTask> offer = SendJournal(Database::conn1()).unfinished(QStringLiteral("alice"));
  QVERIFY(offer.has_value());
  QCOMPARE(JournalTask::numbersOf(offer->resendable()), all.mid(posted * 5000));
  QVERIFY(offer->unknown().size() <= 1);
  for (const JournalBatch& b : offer->unknown()) QCOMPARE(b.number, posted);
}

void TstSendEngine::refusalStopsTask() {
  // The stand-in's balance pays for exactly one batch; the shown balance is higher.
  QVERIFY(standin_.createAccount({{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 400}, {"sms_price", 0.08}}));
  SendsmsThread task(input(numberLines(5001), 5001, 1));
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Refused);

  QCOMPARE(rec.events, (QStringList{"begun", kInit, kSending, kLongTask, acceptLine(1, 5000),
                                    "发送失败：余额不足以支付本次发送！错误码：-01！", "ended"}));
  const QList<Row> rows = committedRows(*install_);
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].tag, QStringLiteral("成功"));
  QCOMPARE(rows[0].num, 5000);
  QCOMPARE(gatewayRequests().size(), 2);
}

// A row that cannot be written is reported; the accepted batch still counts. (The file
// itself stays readable: a task whose opt-out list cannot be read does not go at all.)
void TstSendEngine::rowNotWritten() {
  for (const char* table : {"sendtask", "send"})
    QVERIFY(Database::conn1()
                .exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(FAIL, 'disk I/O "
                                     "error'); END")
                          .arg(QLatin1String(table)))
                .ok);
  SendsmsThread task(input("13800000000", 1));
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Completed);
  QCOMPARE(rec.lines.size(), 7);
  // Neither the journal nor the row could be written; the batch went out all the same.
  QVERIFY2(rec.lines[2].startsWith(QStringLiteral("  任务记录保存失败：")), qPrintable(rec.lines[2]));
  QVERIFY2(rec.lines[3].startsWith(QStringLiteral("  发送记录保存失败：")), qPrintable(rec.lines[3]));
  QCOMPARE(rec.lines.mid(4), (QStringList{acceptLine(1, 1), summaryLine(1, "0.08"), kDone}));
}

// ---------------------------------------------------------------------------------------
// Refusals and unknown replies of the real gateway end the task without a row.

void TstSendEngine::refusals_data() {
  QTest::addColumn<QString>("account");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("maintenance");
  QTest::addColumn<QString>("failMode");
  QTest::addColumn<QString>("line");  // the last line; a prefix when failMode is "garbage"

  const QString user = "发送失败：未知用户请尝试重新登录！错误码：-02或-03！";
  QTest::newRow("-02 unknown account") << "nobody"
                                       << "secret1"
                                       << "13800000000"
                                       << "hello" << false << "" << user;
  QTest::newRow("-03 wrong password") << "alice"
                                      << "wrong"
                                      << "13800000000"
                                      << "hello" << false << "" << user;
  QTest::newRow("-04 not digits") << "alice"
                                  << "secret1"
                                  << "13800abc000"
                                  << "hello" << false << ""
                                  << "发送失败：请检查号码或内容格式存在问题！错误码：-04！";
  QTest::newRow("-07 keyword") << "alice"
                               << "secret1"
                               << "13800000000"
                               << "关于赌博" << false << ""
                               << "发送失败：短信内容里包含违规关键字，请检查！错误码：-07";
  QTest::newRow("-09 is unknown here") << "alice"
                                       << "secret1"
                                       << "13800000000"
                                       << "hello" << true << "" << kOtherPrefix + "-09";
  QTest::newRow("noise") << "alice"
                         << "secret1"
                         << "13800000000"
                         << "hello" << false << "garbage" << kOtherPrefix;
}

void TstSendEngine::refusals() {
  QFETCH(QString, account);
  QFETCH(QString, password);
  QFETCH(QString, number);
  QFETCH(QString, text);
  QFETCH(bool, maintenance);
  QFETCH(QString, failMode);
  QFETCH(QString, line);

  QVERIFY(standin_.setMaintenance(maintenance));
  if (!failMode.isEmpty()) QVERIFY(standin_.failNext(failMode, 1, 0, "/sys_port/gateway"));
  SendTaskInput in = input(number, 1);
  in.account = account;
  in.password = password;
  in.messageText = text;
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Refused);
  QVERIFY(standin_.setMaintenance(false));

  QCOMPARE(rec.events.mid(0, 3), (QStringList{"begun", kInit, kSending}));
  QCOMPARE(rec.events.size(), 5);
  const QString last = rec.events.at(3);
  if (failMode == "garbage") {
    QVERIFY2(last.startsWith(line), qPrintable(last));
    // ten characters of the reply at most, each undecodable or control one escaped
    const QString shown = last.mid(line.size());
    QVERIFY(shown.size() <= 60);
    for (const QChar c : shown)
      QVERIFY2(c.unicode() >= 0x20 && c != QChar::ReplacementCharacter && c.category() != QChar::Other_Control,
               qPrintable(EscapedForDisplay(shown)));
  } else {
    QCOMPARE(last, line);
  }
  QCOMPARE(rec.events.at(4), QStringLiteral("ended"));
  QVERIFY(committedRows(*install_).isEmpty());
  QCOMPARE(clock_->sleeps(), QList<int>{});
}

// ---------------------------------------------------------------------------------------
// The request as the gateway receives it.

void TstSendEngine::wireForm() {
  QVERIFY(standin_.createAccount({{"uid", "张 三"}, {"pwd", "p#1%+ x"}, {"balance", 100}}));
  SendTaskInput in = input("13800000000\n013900000001", 2);
  in.account = QStringLiteral("张 三");
  in.password = QStringLiteral("p#1%+ x");
  in.messageText = QStringLiteral("你好 world-1.0_ok");
  in.scheduled = true;
  in.scheduleDate = QDate(2026, 12, 24);
  in.scheduleHour = QStringLiteral("12");
  in.scheduleMinute = QStringLiteral("05");
  SendsmsThread task(in);
  Recorder rec;
  rec.attach(&task);
  QCOMPARE(task.execute(), Outcome::Completed);

  const QList<RecordedRequest> requests = gatewayRequests();
  QCOMPARE(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  QCOMPARE(r.method, QStringLiteral("POST"));
  QCOMPARE(r.path, QStringLiteral("/sys_port/gateway/index.asp"));
  QCOMPARE(r.version, QStringLiteral("HTTP/1.0"));
  QCOMPARE(r.headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
  // 张 D5C5, 三 C8FD, 你 C4E3, 好 BAC3 in GBK.
  QCOMPARE(r.body, QByteArray("id=%D5%C5%20%C8%FD&pwd=p%231%25%2B%20x&to=13800000000%2C013900000001"
                              "&content=%C4%E3%BA%C3%20world-1.0_ok&time=2026-12-24%2012%3A05%3A00&ac=vavuvi"));
  QCOMPARE(committedRows(*install_).value(0).uid, QStringLiteral("张 三"));

  // The stand-in read the schedule as the send time.
  QByteArray reply;
  QCOMPARE(standin_.admin("GET", "/_admin/sms/%E5%BC%A0%20%E4%B8%89", {}, &reply), 200);
  const QJsonArray sms = QJsonDocument::fromJson(reply).array();
  QCOMPARE(sms.size(), 2);
  QCOMPARE(sms[0].toObject().value("send_time").toString(), QStringLiteral("2026-12-24 12:05:00"));
}

void TstSendEngine::longMessage() {
  QString text;
  for (int i = 0; i < 300; ++i) text += (i % 3 == 0) ? QChar(0x4E2D) : QChar(u'a' + i % 26);  // 中
  SendTaskInput in = input("13800000000", 1, 5);
  in.messageText = text;
  SendsmsThread task(in);
  QCOMPARE(task.execute(), Outcome::Completed);

  const QList<RecordedRequest> requests = gatewayRequests();
  QCOMPARE(requests.size(), 1);
  const QByteArray content = QByteArray::fromPercentEncoding(formField(requests[0].body, "content"));
  QCOMPARE(Gbk::decode(content), text);  // sent whole, Chinese as two bytes each
  QCOMPARE(content.size(), 400);
  const QList<Row> rows = committedRows(*install_);
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].msg, text.left(255));
}

// ---------------------------------------------------------------------------------------
// On its own thread: everything reaches the UI thread in order, and the worker frees itself.

void TstSendEngine::handedToUiThreadInOrder() {
  Session session;
  session.money = QStringLiteral("100.00");
  auto* task = new SendsmsThread(input(numberLines(3), 3, 2));
  QPointer<SendsmsThread> alive(task);
  Recorder rec;
  rec.attach(task);
  connect(task, &SendsmsThread::charged, &rec, [&session](const QString& cost) { session.charge(cost); });
  task->start();
  // The balance moves (a refresh, say) before the charge arrives: the charge applies to it.
  session.money = QStringLiteral("50");
  QTRY_VERIFY_WITH_TIMEOUT(rec.ended, 20000);
  QTRY_VERIFY(alive.isNull());

  QVERIFY(!rec.offThread);
  QCOMPARE(rec.events, (QStringList{"begun", kInit, kSending, acceptLine(1, 6), "charged 0.48", summaryLine(6, "0.48"),
                                    kDone, "numbersSent", "ended"}));
  QCOMPARE(session.money, QStringLiteral("49.52"));
}

QTEST_GUILESS_MAIN(TstSendEngine)
#include "tst_send_engine.moc"
