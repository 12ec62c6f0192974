// comVesko on the terminal, as a script runs it: the real program (a copy in a temporary
// installation, so that its db.db, lumex.ini and install.ini are the test's) against the
// stand-in service, with the password from standard input or the environment, never an
// argument. What the service received, the exit codes, the printed figures and the rows
// left in the encrypted database are checked.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <memory>

#include "account/CostPreview.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/SheetReader.h"
#include "platform/Gbk.h"
#include "platform/ProtectedData.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "sms/SendEngine.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

// The built program; initTestCase copies it into the temporary installation, and every run starts
// that copy (program()), never this path.
const QString kProgram = QStringLiteral(VESKO_BIN_DIR "/comVesko");
// The gateway page every send posts to. posts() matches it without regard to case, and failNext
// aims its slow or closed answers at it.
const QString kGateway = QStringLiteral("/sys_port/gateway/index.asp");

// The outcome of one run. exitCode stays -1 when the program did not start or ran past its time,
// and is -2 when it ended by a signal, so neither can equal an exit code a test expects.
struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Consecutive numbers as text: numbersFrom(13900000000, 3) gives 13900000000, 13900000001 and
// 13900000002. `first` is qint64 because eleven digits do not fit in an int.
QStringList numbersFrom(qint64 first, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString::number(first + i);
  return out;
}

}  // namespace

class TstE2eCli : public QObject {
  Q_OBJECT

  StandinFixture service;
  // Created in initTestCase only after the service has started, because its three base URLs are
  // the service's address. cleanupTestCase removes it.
  std::unique_ptr<TempInstall> install;
  // Stands in for the user's configuration folder. The child finds it through XDG_CONFIG_HOME, and
  // this process is pointed at the same key file, so a password sealed here is one the program can
  // open.
  QTemporaryDir config;  // the user's configuration folder: the sealing key

  // The copy inside the installation, which the program needs in order to find its db.db and ini
  // files beside itself.
  QString program() const { return install->file(QStringLiteral("comVesko")); }

  // The child gets the test's own environment without DISPLAY and QT_QPA_PLATFORM, and with its
  // configuration folder moved to `config`.
  QProcessEnvironment environment(const QString& password) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Removed first, so that a value in the test's own environment never reaches the program. A
    // null `password` leaves it unset, while an empty but non-null string would still set it to
    // nothing.
    env.remove(QStringLiteral("COMVESKO_PASSWORD"));
    if (!password.isNull()) env.insert(QStringLiteral("COMVESKO_PASSWORD"), password);
    return env;
  }

  // Runs the program with `arguments`; `password` in the environment (null: none), `input`
  // on standard input.
  Run run(const QStringList& arguments, const QString& password = QStringLiteral("demo2026"),
          const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(environment(password));
    p.start(program(), arguments);
    Run r;
    if (!p.waitForStarted(10000)) return r;
    // Closing the write channel right after the input lets a program that reads standard input see
    // its end rather than wait. With no input, standard input is simply closed.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  // The gateway posts since the last clear: each post's form fields.
  QList<QMap<QString, QString>> posts() {
    QList<QMap<QString, QString>> out;
    for (const RecordedRequest& r : service.requests()) {
      if (r.path.compare(kGateway, Qt::CaseInsensitive) != 0) continue;
      QMap<QString, QString> fields;
      for (const QByteArray& part : r.body.split('&')) {
        const qsizetype eq = part.indexOf('=');
        // '+' becomes a space before percent-decoding, because form encoding writes spaces as '+'.
        // In that order an encoded "%2B" still decodes to a plus.
        const QByteArray value = QByteArray::fromPercentEncoding(QByteArray(part.mid(eq + 1)).replace('+', ' '));
        // The text travels as GBK.
        const QString name = QString::fromLatin1(part.left(eq));
        // Only the message text is decoded from GBK. Every other field (to, pwd, time) holds plain
        // ASCII and is read as Latin-1.
        fields.insert(name, name == QStringLiteral("content") ? Gbk::decode(value) : QString::fromLatin1(value));
      }
      out << fields;
    }
    return out;
  }

  // The sent log as the command left it: number count, text and outcome of each row.
  QStringList logRows() {
    // Opens the installation's encrypted database with the install's password. Ordering by sid
    // makes last() the newest row. Each row reads "num|msg|tag", for example "3|明天上午十点开会|成功".
    Database db;
    db.configure(install->file(QStringLiteral("db.db")), InstallSettings::current().databasePassword.toUtf8());
    QStringList out;
    for (const QVariantList& r : db.exec(QStringLiteral("SELECT num, msg, tag FROM send ORDER BY sid")).rows)
      out << QStringLiteral("%1|%2|%3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
    return out;
  }

 private Q_SLOTS:
  // The order matters. The service starts before the installation is made, because the
  // installation needs its URL, and the key file path is set before Config seals the remembered
  // password.
  void initTestCase() {
    QVERIFY(config.isValid());
    QVERIFY(service.start());
    // demo has room for every send. poor holds 0.1: two numbers at 0.08 cost 0.16, more than it
    // has, which the "balance too low" row relies on.
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 100000}}));
    QVERIFY(service.createAccount(QJsonObject{{"uid", "poor"}, {"pwd", "poor2026x"}, {"balance", 0.1}}));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    // The same key file the child reaches through XDG_CONFIG_HOME, so the password sealed below
    // opens in the program.
    ProtectedData::setKeyFilePath(config.path() + QStringLiteral("/comVesko/user.key"));
    // The program finds its installation beside itself.
    QVERIFY(QFile::copy(kProgram, program()));
    // A copied file may lose its permission to run, so the original's permissions are set on the
    // copy.
    QVERIFY(QFile::setPermissions(program(), QFile::permissions(kProgram)));
    // The window remembers the demo account with its sealed password, as a user who ticked
    // "记住密码" has it.
    Config cfg(install->file(QStringLiteral("lumex.ini")));
    // Slots that pass neither --account nor a password rely on this remembered account and sealed
    // password.
    QVERIFY(cfg.setUid(QStringLiteral("demo")));
    QVERIFY(cfg.setRememberedPassword(QStringLiteral("demo2026")));
  }
  void cleanupTestCase() { install.reset(); }
  // Each slot's posts() sees only the requests its own runs caused.
  void init() { service.clearRequests(); }

  void sendsThroughTheRoad() {
    // The --to list mixes ", " and "," as separators; the post must carry the numbers joined by
    // bare commas.
    const Run r = run({"send", "--account", "demo", "--to", "13800000001, 13800000002,13800000003", "--text",
                       "明天上午十点开会", "--json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonObject answer = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(answer.value("recipients").toInt(), 3);
    QCOMPARE(answer.value("accepted").toInt(), 3);
    // Three numbers at 0.08 each come to 0.24.
    QCOMPARE(answer.value("charged").toString(), QStringLiteral("0.24"));
    // Progress goes to standard error, batch by batch.
    QVERIFY2(r.err.contains("批次 1/1"), r.err.constData());
    const auto sent = posts();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].value("to"), QStringLiteral("13800000001,13800000002,13800000003"));
    QCOMPARE(sent[0].value("pwd"), QStringLiteral("demo2026"));
    // The send's row is the newest in the log, because this slot runs first.
    QCOMPARE(logRows().last(), QStringLiteral("3|明天上午十点开会|成功"));
  }

  void numbersFromAFileInBatches() {
    // A sheet with a header and the numbers in the second column, as an order system
    // exports it: 5,001 numbers go in two posts.
    QByteArray csv = "姓名,手机\n";
    for (const QString& n : numbersFrom(13900000000LL, 5001)) csv += "客户," + n.toLatin1() + "\n";
    install->writeFile(QStringLiteral("today.csv"), csv);
    install->writeFile(QStringLiteral("reminder.txt"), "您预约的服务在明天。\n");
    // The cron line: the remembered account and password, nothing typed.
    const Run r =
        run({"send", "--numbers", install->file("today.csv"), "--text-file", install->file("reminder.txt"), "--yes"},
            QString());
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const auto sent = posts();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].value("to").split(u',').size(), 5000);
    // 5,001 numbers make batches of 5,000 and 1. The second post holds the 5,001st number:
    // 13900000000 + 5000 = 13900005000.
    QCOMPARE(sent[1].value("to"), QStringLiteral("13900005000"));
    QCOMPARE(logRows().last(), QStringLiteral("1|您预约的服务在明天。|成功"));
  }

  void dryRunSendsNothing() {
    // One number on the account's opt-out list, one listed twice, one too short.
    {
      // Scoped, so this connection is closed before the program opens the same file.
      Database db;
      db.configure(install->file(QStringLiteral("db.db")), InstallSettings::current().databasePassword.toUtf8());
      QVERIFY(db.exec(QStringLiteral("INSERT INTO optout (uid, mobno) VALUES ('demo', '13700000009')")).ok);
    }
    // Five entries: one opt-out, 13700000002 twice, and 123 too short, which leaves two numbers to
    // send.
    const Run r = run({"send", "--account", "demo", "--to", "13700000001,13700000002,13700000002,13700000009,123",
                       "--text", "周末愉快", "--dry-run"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(posts().isEmpty());
    // The figures the window's cost line shows for the same list, price and balance.
    const QJsonObject account = service.account(QStringLiteral("demo"));
    // The printed line must match, word for word, the line CostPreview builds from the same price
    // and the account's balance at two decimals.
    const CostPreview window =
        CostPreview::of(2, 1, QStringLiteral("0.08"), QString::number(account.value("balance").toDouble(), 'f', 2))
            .withRepeats(1);
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(out.contains(QStringLiteral("已排除退订号码 1 个")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("号码位数不对 1 个")), qPrintable(out));
    QVERIFY2(out.contains(window.line()), qPrintable(out + u'\n' + window.line()));
  }

  void scheduled() {
    // Tomorrow at 09:30 is never in the past. The post carries the time with ":00" seconds added.
    const QString at = QDateTime::currentDateTime().addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + " 09:30";
    const Run r = run({"send", "--account", "demo", "--to", "13800000001", "--text", "早上好", "--at", at});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // value(0) gives an empty map when nothing was posted, so a missing post fails the comparison
    // rather than the test program.
    QCOMPARE(posts().value(0).value("time"), at + ":00");
  }

  void personalTextsFromASheet() {
    // The number column second, one row with an empty field, two rows of the same text.
    install->writeFile(
        QStringLiteral("orders.csv"),
        "姓名,手机,单号\n张三,13400000001,A1\n李四,13400000002,B2\n王五,13400000003,\n张三,13400000004,A1\n");
    const QStringList personal{"send",
                               "--account",
                               "demo",
                               "--sheet",
                               install->file("orders.csv"),
                               "--text",
                               "尊敬的{姓名}，您的订单{单号}已发货"};
    // The empty field stops the task unless the user says otherwise.
    Run r = run(personal);
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("第 4 行")), r.err.constData());
    // A column that the sheet does not have is refused, exit 4.
    r = run(personal + QStringList{"--column", "地址"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("没有列“地址”")), r.err.constData());
    // A placeholder naming no column is refused, exit 4.
    r = run({"send", "--account", "demo", "--sheet", install->file("orders.csv"), "--text", "{姓名}{地址}"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("地址")), r.err.constData());
    // A placeholder with no sheet behind it is refused, exit 4.
    r = run({"send", "--account", "demo", "--to", "13400000001", "--text", "尊敬的{姓名}"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY(posts().isEmpty());

    // "skip" passes over 王五's row, so the preview keeps three numbers; --dry-run posts nothing.
    r = run(personal + QStringList{"--empty-field", "skip", "--dry-run", "--json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QStringList previewed;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out).object().value("preview").toArray())
      previewed << v.toObject().value("number").toString() + u'=' + v.toObject().value("text").toString();
    QCOMPARE(previewed,
             (QStringList{"13400000001=尊敬的张三，您的订单A1已发货", "13400000002=尊敬的李四，您的订单B2已发货",
                          "13400000004=尊敬的张三，您的订单A1已发货"}));
    QVERIFY(posts().isEmpty());
    r = run(personal + QStringList{"--empty-field", "skip"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // One post per text: the same text's numbers together, what the preview showed.
    QStringList posted;
    for (const auto& post : posts())
      for (const QString& n : post.value("to").split(u',')) posted << n + u'=' + post.value("content");
    // Sorted to compare with the preview, whose numbers already run in ascending order.
    std::sort(posted.begin(), posted.end());
    QCOMPARE(posted, previewed);
    // 张三's two rows share one text, so three numbers go in two posts.
    QCOMPARE(posts().size(), 2);
  }

  void costlySendAsked() {
    // 30 numbers at 0.08 reach an amount of 2 yuan: with nobody at a terminal to answer, only
    // --yes sends. The window's own question may be off.
    Config cfg(install->file(QStringLiteral("lumex.ini")));
    // Confirmation in the window is switched off with an amount of 2. The slot's last line puts it
    // back to 100 so that later sends are not asked.
    QVERIFY(cfg.setConfirmBeforeSend(false, QStringLiteral("2")));
    const QStringList costly{"send", "--to", numbersFrom(13700000100LL, 30).join(u','), "--text", "你好"};
    // 30 × 0.08 = 2.40 reaches the amount. With nobody at a terminal the command refuses with exit
    // 3 and names --yes.
    Run r = run(costly);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("--yes")), r.err.constData());
    QVERIFY(posts().isEmpty());
    // Below the amount nothing is asked.
    r = run({"send", "--to", numbersFrom(13700000100LL, 20).join(u','), "--text", "你好"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run(costly + QStringList{"--yes"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The 20-number send and the confirmed 30-number send; the refused run posted nothing.
    QCOMPARE(posts().size(), 2);
    QVERIFY(cfg.setConfirmBeforeSend(false, QStringLiteral("100")));
  }

  void helpExplainsExitCodes() {
    const Run r = run({"send", "--help"});
    QCOMPARE(r.exitCode, 0);
    // The help must show the options and the exit code for a busy database.
    for (const char* said : {"--dry-run", "--sheet", "--password-stdin", "6  数据库被占用"})
      QVERIFY2(r.out.contains(said), said);
  }

  void exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");  // in the environment; null for none
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QStringList plain{"send", "--account", "demo", "--to", "13800000001", "--text", "你好"};
    // poor is not the remembered account and no password is given in any way, so exit 5 follows.
    QTest::newRow("no password") << QStringList{"send", "--account", "poor", "--to", "13800000001", "--text", "你好"}
                                 << QString() << QByteArray() << 5 << QStringLiteral("没有密码");
    // An empty `said` is contained in any text, so this row checks only the exit code.
    QTest::newRow("wrong password on stdin")
        << (plain + QStringList{"--password-stdin"}) << QString() << QByteArray("wrong\n") << 5 << QString();
    // The program has no --password option and answers with a usage error (4) that names it.
    QTest::newRow("a password argument does not exist") << (plain + QStringList{"--password", "demo2026"}) << QString()
                                                        << QByteArray() << 4 << QStringLiteral("password");
    QTest::newRow("unknown command") << QStringList{"sned"} << QStringLiteral("demo2026") << QByteArray() << 4
                                     << QStringLiteral("没有命令“sned”");
    QTest::newRow("no text") << QStringList{"send", "--account", "demo", "--to", "13800000001"}
                             << QStringLiteral("demo2026") << QByteArray() << 4 << QStringLiteral("--text");
    QTest::newRow("text file missing") << QStringList{"send",        "--account",         "demo", "--to", "13800000001",
                                                      "--text-file", "/nonexistent/t.txt"}
                                       << QStringLiteral("demo2026") << QByteArray() << 4
                                       << QStringLiteral("/nonexistent/t.txt");
    // A time already past is refused before anything is sent.
    QTest::newRow("time gone") << (plain + QStringList{"--at", "2020-01-01 10:00"}) << QStringLiteral("demo2026")
                               << QByteArray() << 4 << QStringLiteral("已经过去");
    // Two numbers cost 0.16 against poor's balance of 0.1, exit 3.
    QTest::newRow("balance too low") << QStringList{"send",   "--account", "poor", "--to", "13800000001,13800000002",
                                                    "--text", "你好"}
                                     << QStringLiteral("poor2026x") << QByteArray() << 3 << QStringLiteral("余额不足");
  }
  void exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const Run r = run(arguments, password, input);
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
    // Every refusal happens before the gateway: nothing was posted.
    QVERIFY(posts().isEmpty());
  }

  void gatewayOutcomes_data() {
    QTest::addColumn<QString>("failure");  // the stand-in's failure mode for the post
    QTest::addColumn<int>("exitCode");
    QTest::newRow("refused keyword") << QString() << 3;
    QTest::newRow("connection closed") << QStringLiteral("close") << 2;
  }
  void gatewayOutcomes() {
    QFETCH(QString, failure);
    QFETCH(int, exitCode);
    QString text = QStringLiteral("你好");
    if (failure.isEmpty()) {
      QVERIFY(service.setKeywords({QStringLiteral("违禁")}));
      text = QStringLiteral("违禁内容");
    } else {
      // One failure, with no delay, on the gateway post.
      QVERIFY(service.failNext(failure, 1, 0, kGateway));
    }
    const Run r = run({"send", "--account", "demo", "--to", "13800000001", "--text", text, "--json"});
    // The keyword list is cleared before any check, so a failing check cannot leave it in force
    // for later slots.
    QVERIFY(service.setKeywords({}));
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    // The JSON answer repeats the exit code in "exit".
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value("exit").toInt(), exitCode);
  }

  void rememberedLoginLeftAsItIs() {
    QFile ini(install->file(QStringLiteral("lumex.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();
    // The remembered password is stored sealed, never as plain text.
    QVERIFY(!before.contains("demo2026"));  // sealed
    const Run r = run({"balance"}, QString());
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.out.contains("账户 demo 余额"), r.out.constData());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // A run that only uses the remembered login must leave lumex.ini byte for byte as it was.
    QCOMPARE(ini.readAll(), before);
  }

  void passwordNeverInTheArguments() {
    // A slow answer keeps the command running while its arguments are read.
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 2000, kGateway));
    QProcess p;
    p.setProcessEnvironment(environment(QString()));
    p.setReadChannel(QProcess::StandardError);
    p.start(program(), {"send", "--account", "demo", "--password-stdin", "--to", "13800000001", "--text", "你好"});
    QVERIFY(p.waitForStarted());
    p.write("demo2026\n");
    p.closeWriteChannel();
    QByteArray err;
    // Read until "正在发送" appears, so the process is surely past reading its input and is waiting on
    // the gateway. `err` collects the output because each read drains what has arrived.
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("正在发送"), 20000);
    // /proc/PID/cmdline holds the arguments the process was started with, as any other user of the
    // system can read them.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    QVERIFY(args.contains("--password-stdin"));
    QVERIFY(!args.contains("demo2026"));
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
  }

  void logAndStatisticsExported() {
    QVERIFY(run({"send", "--account", "demo", "--to", "13600000001,13600000002", "--text", "导出测试"}).exitCode == 0);
    const QString xlsx = install->file(QStringLiteral("log.xlsx"));
    const QString csv = install->file(QStringLiteral("log.csv"));
    Run r = run({"log", "--account", "demo", "--outcome", "成功", "--export", xlsx});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run({"log", "--account", "demo", "--export", csv});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The workbook read back: the rows of today, the last one this send's.
    QStringList last;
    int rows = 0;
    QString error;
    QVERIFY2(ReadSheetRows(
                 xlsx, 2, 4,
                 [&](int, const QStringList& cells) {
                   ++rows;
                   last = cells;
                   return true;
                 },
                 &error),
             qPrintable(error));
    // The workbook's row count must equal every accepted row in the log, earlier slots' included.
    QCOMPARE(rows, logRows().filter(QStringLiteral("|成功")).size());
    QVERIFY2(last.join(u'|').contains(QStringLiteral("13600000001,13600000002")), qPrintable(last.join(u'|')));
    QFile text(csv);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray bytes = text.readAll();
    // UTF-8 with its mark, so that Excel reads it as such.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF" + QStringLiteral("发送时间,状态,号码数,短信内容,费用,号码\r\n").toUtf8()));
    const QString lines = QString::fromUtf8(bytes);
    // Two numbers at 0.08 come to 0.16. The number list is quoted because it holds a comma.
    QVERIFY2(lines.contains(QStringLiteral(",成功,2,导出测试,0.16,\"13600000001,13600000002\"\r\n")),
             qPrintable(lines));

    const QString book = install->file(QStringLiteral("stats.xlsx"));
    r = run({"stats", "--account", "demo", "--period", "今天", "--export", book, "--json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonObject answer = QJsonDocument::fromJson(r.out).object();
    const QJsonObject numbers = answer.value("summary").toArray().first().toObject();
    QCOMPARE(numbers.value("item").toString(), QStringLiteral("短信号码"));
    // Every row is of today: the period's numbers are the log's.
    qint64 logged = 0;
    // The log's num column summed over all rows, every one written today.
    for (const QString& row : logRows()) logged += row.section(u'|', 0, 0).toLongLong();
    QCOMPARE(numbers.value("current").toString().toLongLong(), logged);
    QVERIFY(QFileInfo(book).size() > 0);
    // Bad input names what is wrong.
    r = run({"stats", "--account", "demo", "--period", "去年"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY(QString::fromUtf8(r.err).contains(QStringLiteral("去年")));
  }

  void repliesFetchedWithOptOuts() {
    QVERIFY(service.queueReply(QStringLiteral("demo"), QStringLiteral("13500000001"), QStringLiteral("收到，谢谢")));
    // A "TD" reply counts as an opt-out: fetched is 2 and optedOut is 1.
    QVERIFY(service.queueReply(QStringLiteral("demo"), QStringLiteral("13500000002"), QStringLiteral("TD")));
    const Run r = run({"replies", "--account", "demo", "--json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonObject answer = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(answer.value("fetched").toInt(), 2);
    QCOMPARE(answer.value("optedOut").toInt(), 1);
    QCOMPARE(answer.value("replies").toArray().size(), 2);
    QCOMPARE(answer.value("replies").toArray().at(0).toObject().value("text").toString(), QStringLiteral("收到，谢谢"));
    // The next send leaves the number that unsubscribed out.
    service.clearRequests();
    const Run sent = run({"send", "--account", "demo", "--to", "13500000001,13500000002", "--text", "你好"});
    QVERIFY2(sent.exitCode == 0, sent.err.constData());
    // The number that replied "TD" is left out of this send.
    QCOMPARE(posts().value(0).value("to"), QStringLiteral("13500000001"));
  }

  void killedSendResumes() {
    // Three batches; the command is killed while the second waits for its answer.
    install->writeFile(QStringLiteral("many.txt"), numbersFrom(13300000000LL, 10001).join(u'\n').toLatin1());
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    // The first post answers after 1.5 s, the second after 5 s. The program is killed while it
    // waits on the second.
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 5000, kGateway));
    QProcess p;
    p.setProcessEnvironment(environment(QStringLiteral("demo2026")));
    p.start(program(),
            {"send", "--account", "demo", "--numbers", install->file("many.txt"), "--text", "续发测试", "--yes"});
    QVERIFY(p.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 2, 30000);
    p.kill();
    QVERIFY(p.waitForFinished());
    QTest::qWait(5500);  // the stand-in has answered (and billed) the second batch meanwhile

    Run r = run({"resume", "--account", "demo", "--json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QJsonObject offer = QJsonDocument::fromJson(r.out).object();
    // One number (the third batch) was never sent. The second batch's 5,000 went out with no
    // answer seen, so they are unknown.
    QCOMPARE(offer.value("waitingNumbers").toInt(), 1);
    QCOMPARE(offer.value("unknownNumbers").toInt(), 5000);
    // Sending again is asked; with nobody to answer, nothing goes.
    r = run({"resume", "--account", "demo", "--continue"});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(posts().size(), 2);
    r = run({"resume", "--account", "demo", "--continue", "--yes"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const auto sent = posts();
    QCOMPARE(sent.size(), 3);
    // The third post holds the 10,001st number: 13300000000 + 10000.
    QCOMPARE(sent[2].value("to"), QStringLiteral("13300010000"));
    // Nothing is left, and every number reached the service once.
    QMap<QString, int> seen;
    for (const auto& post : sent)
      for (const QString& n : post.value("to").split(u',')) ++seen[n];
    QCOMPARE(seen.size(), 10001);
    // Every number appears exactly once: the unknown batch was not sent again.
    QCOMPARE(std::count(seen.cbegin(), seen.cend(), 1), qsizetype(10001));
    QCOMPARE(seen.size(), 10001);
    r = run({"resume", "--account", "demo", "--json"});
    QVERIFY(QJsonDocument::fromJson(r.out).object().value("task").isNull());
    // The log: the first and the last batch accepted, the second apart as unknown.
    const QStringList rows = logRows().filter(QStringLiteral("续发测试"));
    // The unknown batch keeps its own row, marked 未知, between the two accepted batches.
    QCOMPARE(rows, (QStringList{"5000|续发测试|成功", "5000|续发测试|未知", "1|续发测试|成功"}));
  }

  void terminatedSendStopsAfterItsBatch() {
    install->writeFile(QStringLiteral("more.txt"), numbersFrom(13000000000LL, 10001).join(u'\n').toLatin1());
    QVERIFY(service.failNext(QStringLiteral("slow"), 1, 1500, kGateway));
    QProcess p;
    p.setProcessEnvironment(environment(QStringLiteral("demo2026")));
    p.start(program(), {"send", "--account", "demo", "--numbers", install->file("more.txt"), "--text", "停止测试",
                        "--yes", "--json"});
    QVERIFY(p.waitForStarted());
    // Waits until the first of three batches is on the wire, then sends SIGTERM while its 1.5 s
    // answer is pending.
    QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 1, 30000);
    p.terminate();  // SIGTERM while the first batch waits for its answer
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // A normal exit with 7. The JSON still reports the 5,000 numbers the finished batch got
    // accepted.
    QCOMPARE(p.exitCode(), 7);
    QCOMPARE(QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("accepted").toInt(), 5000);
    QCOMPARE(posts().size(), 1);  // the batch on the wire finished; no other went
    Run r = run({"resume", "--account", "demo", "--json"});
    // Two batches were never sent: 5,000 + 1 = 5,001 numbers wait.
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value("waitingNumbers").toInt(), 5001);
    // --drop ends the saved task without sending, so no further post follows.
    r = run({"resume", "--account", "demo", "--drop"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run({"resume", "--account", "demo", "--json"});
    QVERIFY(QJsonDocument::fromJson(r.out).object().value("task").isNull());
    QCOMPARE(posts().size(), 1);
  }

  void besideTheWindowsTask() {
    // The window's road in this process (the engine on the program's connection) and a
    // command at the same time, both writing the same file.
    QVERIFY(service.failNext(QStringLiteral("slow"), 2, 700, kGateway));
    // The engine in this process writes through conn1, which must point at the installation's
    // database before the task starts.
    Database::conn1().configure(install->file(QStringLiteral("db.db")),
                                InstallSettings::current().databasePassword.toUtf8());
    Session session;
    session.uid = QStringLiteral("demo");
    session.pwd = QStringLiteral("demo2026");
    session.money = QStringLiteral("1000");
    session.dj = QStringLiteral("0.08");
    SendTaskInput in = SendTaskInput::fromSession(session);
    const QStringList windowNumbers = numbersFrom(13200000000LL, 10001);
    in.numbersText = windowNumbers.join(u'\n');
    in.numberCount = int(windowNumbers.size());
    in.messageText = QStringLiteral("窗口任务");
    in.segments = 1;
    in.pauseMs = 0;
    // The task deletes itself after its thread finishes. The spy and the line handler only read
    // its signals.
    auto* task = new SendsmsThread(in);
    QSignalSpy ended(task, &SendsmsThread::ended);
    QStringList lines;
    QObject::connect(task, &SendsmsThread::line, this, [&lines](const QString& l) { lines << l; });
    QObject::connect(task, &QThread::finished, task, &QObject::deleteLater);
    task->start();
    const Run r = run({"send", "--account", "demo", "--to", "13100000001,13100000002", "--text", "命令任务"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    // The task's line signals are queued to this thread; the short wait lets them arrive before
    // they are printed on a failure.
    QTest::qWait(50);  // the task's lines, queued to this thread
    QVERIFY2(ended.at(0).at(0).value<SendsmsThread::Outcome>() == SendsmsThread::Outcome::Completed,
             qPrintable(lines.join(u'\n')));
    // Closed before the log is read through a separate connection.
    Database::conn1().close();
    const QStringList rows = logRows();
    QCOMPARE(rows.filter(QStringLiteral("命令任务")), QStringList{"2|命令任务|成功"});
    // The command's row is written as the window's are: account, messages, cost, task.
    const auto shape = [this](const QString& text) {
      Database db;
      db.configure(install->file(QStringLiteral("db.db")), InstallSettings::current().databasePassword.toUtf8());
      // Compares the first row of each text on account, segments, cost per number, whether a task
      // id is set and whether the send time is empty.
      const QVariantList row = db.exec(QStringLiteral("SELECT uid, segments, cost / num, taskid > 0, sendtime IS NULL "
                                                      "FROM send WHERE msg = ? ORDER BY sid LIMIT 1"),
                                       {text})
                                   .rows.value(0);
      QStringList cells;
      for (const QVariant& v : row) cells << v.toString();
      return cells.join(u'|');
    };
    QCOMPARE(shape(QStringLiteral("命令任务")), shape(QStringLiteral("窗口任务")));
    // Both rows must agree with each other and with these fixed values.
    QCOMPARE(shape(QStringLiteral("命令任务")), QStringLiteral("demo|1|80000|1|1"));
    QCOMPARE(rows.filter(QStringLiteral("窗口任务")),
             (QStringList{"5000|窗口任务|成功", "5000|窗口任务|成功", "1|窗口任务|成功"}));
    // The file must still pass SQLite's integrity check after two writers used it at once.
    Database check;
    check.configure(install->file(QStringLiteral("db.db")), InstallSettings::current().databasePassword.toUtf8());
    QCOMPARE(check.exec(QStringLiteral("PRAGMA integrity_check")).rows.value(0).value(0).toString(),
             QStringLiteral("ok"));
  }

  void lockedDatabase() {
    // Another program holds the write lock past the wait.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(install->file(QStringLiteral("db.db"))).constData(), &other), SQLITE_OK);
    const QByteArray key = "PRAGMA key = '" + InstallSettings::current().databasePassword.toUtf8() + "';";
    QCOMPARE(sqlite3_exec(other, key.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const Run r = run({"balance", "--account", "demo", "--wait", "1"});
    // The lock is released right after the run, before any check, so a failing check cannot leave
    // it held.
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // With --wait 1 the program gives up after its wait and exits with 6, the code for a busy
    // database.
    QVERIFY2(r.exitCode == 6, r.err.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("正被其他程序占用")), r.err.constData());
  }
};

// Runs the slots without a GUI application, in the order they are declared, which the carried-over
// state relies on.
QTEST_GUILESS_MAIN(TstE2eCli)
#include "tst_e2e_cli.moc"
