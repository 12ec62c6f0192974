#include "app/Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include "account/Amount.h"
#include "account/CostPreview.h"
#include "account/Login.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/SheetImport.h"
#include "data/TextFileReader.h"
#include "platform/FileUse.h"
#include "platform/Gbk.h"
#include "platform/InstallDir.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "sms/MessageText.h"
#include "sms/SendEngine.h"

namespace Cli {
namespace {

constexpr char kPasswordVariable[] = "COMVESKO_PASSWORD";

// ------------------------------------------------------------------- terminal output

void say(FILE* to, const QString& text) {
  std::fputs((text + u'\n').toLocal8Bit().constData(), to);
  std::fflush(to);
}
void tell(const QString& text) {
  say(stderr, text);
}

// The common options of every command, and the answer it prints.
struct Command {
  QCommandLineParser parser;
  QCommandLineOption account{QStringLiteral("account"), QStringLiteral("账户（默认：上次登录记住的账户）"),
                             QStringLiteral("ACCOUNT")};
  QCommandLineOption passwordStdin{QStringLiteral("password-stdin"), QStringLiteral("从标准输入的第一行读取密码")};
  QCommandLineOption json{QStringLiteral("json"), QStringLiteral("以 JSON 输出结果（标准输出）")};
  QCommandLineOption wait{QStringLiteral("wait"), QStringLiteral("等待数据库的最长秒数（默认 30）"),
                          QStringLiteral("SECONDS"), QStringLiteral("30")};
  QJsonObject answer;

  Command(const QString& name, const QString& description) {
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument(name, QStringLiteral("命令"));
    parser.addOptions({account, passwordStdin, json, wait});
  }
  // False (and the reason said) when the arguments do not parse.
  bool parse(const QStringList& arguments) {
    if (!parser.parse(arguments)) {
      tell(parser.errorText());
      return false;
    }
    if (parser.positionalArguments().size() > 1) {
      tell(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().mid(1).join(u' ')));
      return false;
    }
    return true;
  }
  bool asJson() const { return parser.isSet(json); }
  // Prints the answer (JSON, or its text lines) and returns `code`.
  int finish(int code, const QStringList& lines = {}) {
    answer.insert(QStringLiteral("exit"), code);
    if (asJson())
      say(stdout, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    else
      for (const QString& l : lines) say(stdout, l);
    return code;
  }
  int fail(int code, const QString& why) {
    tell(why);
    answer.insert(QStringLiteral("error"), why);
    return finish(code);
  }
};

// ------------------------------------------------------------------- database and login

// The program's database, as the window uses it; made when there is none yet. Another
// program (a window, a command) may hold it: its write lock is waited for up to `wait`.
// Empty on success, else why not.
QString openDatabase(int waitSeconds) {
  const QString path = InstallDir::dataFile(QStringLiteral("db.db"));
  const QByteArray password = InstallSettings::current().databasePassword.toUtf8();
  QString error;
  if (!QFileInfo::exists(path) && !DbMaintenance::createDatabase(path, password, &error) && !QFileInfo::exists(path))
    return QStringLiteral("无法新建本地数据库“%1”：%2").arg(path, error);
  Database& db = Database::conn1();
  db.configure(path, password);
  const QDeadlineTimer deadline(qMax(0, waitSeconds) * 1000);
  for (;;) {
    // The write lock taken and given back: the file is usable for this command's writes.
    const Database::Result begin = db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (begin.ok) {
      db.exec(QStringLiteral("ROLLBACK"));
      return QString();
    }
    const bool busy = begin.error.contains(QStringLiteral("locked")) || begin.error.contains(QStringLiteral("busy"));
    if (!busy) return QStringLiteral("无法打开本地数据库“%1”：%2").arg(path, begin.error);
    if (deadline.hasExpired())
      return QStringLiteral("本地数据库“%1”正被其他程序占用，等待 %2 秒后仍无法使用").arg(path).arg(waitSeconds);
    QThread::msleep(200);
  }
}

// Logs in as the window's login button does, into `session`; lumex.ini is left as it is.
// Empty on success, else why not.
QString logIn(Command& c, Session& session) {
  const Config config;
  QString account = c.parser.value(c.account).trimmed();
  if (account.isEmpty()) account = config.uid().trimmed();
  if (account.isEmpty()) return QStringLiteral("没有账户：请用 --account 指定，或先在窗口中登录并记住密码");
  QString password;
  if (c.parser.isSet(c.passwordStdin)) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return QStringLiteral("无法读取标准输入");
    password = QString::fromLocal8Bit(in.readLine()).trimmed();
  } else if (qEnvironmentVariableIsSet(kPasswordVariable)) {
    password = qEnvironmentVariable(kPasswordVariable).trimmed();
  } else if (account == config.uid().trimmed()) {
    password = config.rememberedPassword().trimmed();
  }
  if (password.isEmpty())
    return QStringLiteral("账户 %1 没有密码：请用 --password-stdin 或环境变量 %2 提供，或在窗口中登录并记住密码")
        .arg(account, QLatin1String(kPasswordVariable));
  if (const std::optional<LoginOutcome> refused = CheckLoginInput(account, password)) {
    QStringList why;
    for (const Notice& n : refused->notices) why << n.text;
    return why.join(u' ');
  }
  // The login writes the remembered login; a command leaves the window's settings alone.
  QTemporaryDir scratch;
  Config untouched(scratch.filePath(QStringLiteral("lumex.ini")));
  // The session holds the password as the window's password box gives it.
  session.pwd = password;
  const LoginOutcome out = HttpLogin(account, password, false, session, untouched);
  if (!out.enter) {
    QStringList why;
    for (const Notice& n : out.notices) why << n.text;
    return why.isEmpty() ? QStringLiteral("登录失败") : why.join(u' ');
  }
  return QString();
}

// The common start of a command that needs the account: database, then login.
int prepareAccount(Command& c, Session& session) {
  bool ok = false;
  const int wait = c.parser.value(c.wait).toInt(&ok);
  if (!ok || wait < 0) return c.fail(BadInput, QStringLiteral("--wait 需要秒数：%1").arg(c.parser.value(c.wait)));
  if (const QString why = openDatabase(wait); !why.isEmpty()) return c.fail(Locked, why);
  if (const QString why = logIn(c, session); !why.isEmpty()) return c.fail(NoLogin, why);
  return Done;
}

// ------------------------------------------------------------------- balance

int balance(const QStringList& arguments) {
  Command c(QStringLiteral("balance"), QStringLiteral("查询账户余额。"));
  if (!c.parse(arguments)) return c.finish(BadInput);
  Session session;
  if (const int code = prepareAccount(c, session); code != Done) return code;
  const std::optional<Amount> money = Amount::parse(session.money);
  const QString shown = money ? money->toDisplay() : session.money;
  c.answer.insert(QStringLiteral("account"), session.account());
  c.answer.insert(QStringLiteral("balance"), money ? money->toString() : session.money);
  c.answer.insert(QStringLiteral("smsPrice"), session.dj);
  return c.finish(Done, {QStringLiteral("账户 %1 余额 %2 元").arg(session.account(), shown)});
}

// ------------------------------------------------------------------- send

std::atomic<SendsmsThread*> runningTask{nullptr};
std::atomic<bool> stopAsked{false};

extern "C" void askToStop(int) {
  stopAsked.store(true);
  if (SendsmsThread* task = runningTask.load()) task->requestStop();
}

// A text file as UTF-8, UTF-16 or GBK (as the window reads number files).
std::optional<QString> readText(const QString& path, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("无法打开文件“%1”：%2").arg(path, f.errorString());
    return std::nullopt;
  }
  const QByteArray bytes = f.readAll();
  switch (DetectTextEncoding(bytes.left(TextFileReader::kChunkBytes))) {
    case TextEncoding::Gbk:
      return Gbk::decode(bytes);
    case TextEncoding::Utf16:
      return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    default:
      return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  }
}

// The numbers of a file (text, CSV or workbook), read as the import view reads it: the
// header row and the number column guessed, each rejected row said with its reason.
std::optional<QStringList> readNumbers(const QString& path, QString* why) {
  const SheetSample sample = SampleSheet(path);
  if (!sample.ok) {
    *why = sample.error;
    return std::nullopt;
  }
  ImportPlan plan;
  plan.path = path;
  plan.header = sample.headerGuess;
  plan.numberColumn = sample.numberColumnGuess;
  plan.columns = plan.numberColumn + 1;
  plan.rule = NumberRule::Mobile;
  QStringList numbers;
  const SheetAnalysis a = WalkSheet(plan, {}, [&numbers](qint64, const QStringList&, const QString& number) {
    numbers << number;
    return true;
  });
  if (!a.ok) {
    *why = a.error;
    return std::nullopt;
  }
  for (const RejectedRow& r : a.rejected) tell(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), r.text()));
  return numbers;
}

int send(const QStringList& arguments) {
  Command c(QStringLiteral("send"),
            QStringLiteral("发送短信：与窗口中的发送相同（退订名单、重复号码、余额、费用、发送记录）。"));
  const QCommandLineOption text{QStringLiteral("text"), QStringLiteral("短信内容"), QStringLiteral("TEXT")};
  const QCommandLineOption textFile{QStringLiteral("text-file"), QStringLiteral("从文件读取短信内容"),
                                    QStringLiteral("FILE")};
  const QCommandLineOption to{QStringLiteral("to"), QStringLiteral("号码，以逗号分隔"), QStringLiteral("NUMBERS")};
  const QCommandLineOption numbersFile{QStringLiteral("numbers"), QStringLiteral("号码文件（txt、csv、xls、xlsx）"),
                                       QStringLiteral("FILE")};
  const QCommandLineOption at{QStringLiteral("at"), QStringLiteral("定时发送，\"YYYY-MM-DD HH:MM\""),
                              QStringLiteral("TIME")};
  const QCommandLineOption dryRun{QStringLiteral("dry-run"), QStringLiteral("只计算号码、条数和费用，不发送")};
  const QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("费用达到确认金额时不再询问")};
  const QCommandLineOption everyListing{QStringLiteral("send-repeats"),
                                        QStringLiteral("重复号码按列出的次数发送（默认每个号码只发一次）")};
  c.parser.addOptions({text, textFile, to, numbersFile, at, dryRun, yes, everyListing});
  if (!c.parse(arguments)) return c.finish(BadInput);

  // The inputs, all checked before anything is opened.
  QString why;
  QString message;
  if (c.parser.isSet(text) == c.parser.isSet(textFile))
    return c.fail(BadInput, QStringLiteral("请用 --text 或 --text-file 给出短信内容（二者选一）"));
  if (c.parser.isSet(text)) {
    message = c.parser.value(text);
  } else if (const std::optional<QString> read = readText(c.parser.value(textFile), &why)) {
    message = *read;
  } else {
    return c.fail(BadInput, why);
  }
  message = MessageText::outgoing(MessageText::normalise(message));
  if (message.isEmpty()) return c.fail(BadInput, QStringLiteral("短信内容是空的"));
  QStringList numbers;
  if (c.parser.isSet(to)) numbers << c.parser.value(to).split(u',', Qt::SkipEmptyParts);
  if (c.parser.isSet(numbersFile)) {
    const std::optional<QStringList> read = readNumbers(c.parser.value(numbersFile), &why);
    if (!read) return c.fail(BadInput, why);
    numbers << *read;
  }
  for (QString& n : numbers) n = CleanNumber(n);
  numbers.removeAll(QString());
  if (numbers.isEmpty()) return c.fail(BadInput, QStringLiteral("没有号码：请用 --to 或 --numbers 给出"));
  std::optional<QDateTime> scheduled;
  if (c.parser.isSet(at)) {
    const QDateTime t = QDateTime::fromString(c.parser.value(at).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!t.isValid())
      return c.fail(BadInput, QStringLiteral("--at 的时间格式应为 \"YYYY-MM-DD HH:MM\"：%1").arg(c.parser.value(at)));
    if (t < QDateTime::currentDateTime())
      return c.fail(BadInput,
                    QStringLiteral("定时时间 %1 已经过去").arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    scheduled = t;
  }

  Session session;
  if (const int code = prepareAccount(c, session); code != Done) return code;

  // The figures as the window's cost line has them: the opt-out list first, then the
  // numbers listed twice.
  const QString numbersText = numbers.join(u'\n');
  const MessageText::Counters counters = MessageText::count(message, MessageText::limitOf(session.maxsmstxt));
  const SendsmsThread::Preparation prep = SendsmsThread::prepare(Database::conn1(), session.account(), numbersText);
  if (!prep.readable) return c.fail(Refused, SendsmsThread::optOutUnreadableText());
  const bool onceEach = !c.parser.isSet(everyListing);
  const CostPreview::Sendable sendable = CostPreview::sendable(numbersText);
  const qint64 repeatsLeftOut = onceEach ? prep.sendableRepeats : 0;
  const CostPreview preview = CostPreview::of(sendable.entries - prep.sendableExcluded - repeatsLeftOut,
                                              counters.segments, session.dj, session.money)
                                  .withRepeats(repeatsLeftOut);
  c.answer.insert(QStringLiteral("numbers"), numbers.size());
  c.answer.insert(QStringLiteral("optedOut"), prep.excluded);
  c.answer.insert(QStringLiteral("repeats"), onceEach ? prep.repeats : 0);
  c.answer.insert(QStringLiteral("recipients"), preview.recipients);
  c.answer.insert(QStringLiteral("messagesPerNumber"), counters.segments);
  c.answer.insert(QStringLiteral("messages"), preview.messages);
  if (preview.cost) c.answer.insert(QStringLiteral("cost"), preview.cost->toString());
  if (preview.balanceAfter) c.answer.insert(QStringLiteral("balanceAfter"), preview.balanceAfter->toString());
  QStringList summary;
  if (prep.excluded > 0) summary << QStringLiteral("已排除退订号码 %1 个").arg(prep.excluded);
  const qint64 invalid = numbers.size() - sendable.entries;
  if (invalid > 0) summary << QStringLiteral("号码位数不对 %1 个，不发送").arg(invalid);
  summary << preview.line();
  if (c.parser.isSet(dryRun)) {
    c.answer.insert(QStringLiteral("dryRun"), true);
    return c.finish(Done, summary);
  }
  if (preview.recipients <= 0) return c.fail(BadInput, QStringLiteral("没有可发送的号码"));
  if (preview.overdrawn()) {
    tell(summary.join(u'\n'));
    return c.fail(Refused, QStringLiteral("您的余额不足以支付本次发送任务！"));
  }
  // The question the window asks before a costly send: answered on a terminal, refused
  // where nobody can answer.
  const Config config;
  if (!c.parser.isSet(yes) && config.confirmBeforeSend() && preview.reaches(config.confirmThreshold())) {
    tell(summary.join(u'\n'));
    if (!isatty(fileno(stdin)) || c.parser.isSet(c.passwordStdin))
      return c.fail(
          Refused, QStringLiteral("费用达到确认金额 %1 元：请在终端上确认，或加 --yes").arg(config.confirmThreshold()));
    std::fputs(QStringLiteral("%1 [y/N] ").arg(preview.confirmationText()).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y'))
      return c.fail(Refused, QStringLiteral("没有发送"));
  }

  SendTaskInput in = SendTaskInput::fromSession(session);
  in.numbersText = numbersText;
  in.messageText = message;
  in.numberCount = int(numbers.size());
  in.segments = counters.segments;
  in.onceEach = onceEach;
  if (scheduled) {
    in.scheduled = true;
    in.scheduleDate = scheduled->date();
    in.scheduleHour = scheduled->toString(QStringLiteral("HH"));
    in.scheduleMinute = scheduled->toString(QStringLiteral("mm"));
  }
  SendsmsThread task(in);
  qint64 accepted = 0, failed = 0, unknown = 0;
  QString cost;
  QObject::connect(&task, &SendsmsThread::line, [](const QString& l) { tell(l); });
  QObject::connect(&task, &SendsmsThread::progress, [&](int done, int total, qint64 ok, qint64 bad, qint64 maybe) {
    accepted = ok;
    failed = bad;
    unknown = maybe;
    if (total > 0)
      tell(QStringLiteral("批次 %1/%2  成功 %3  失败 %4  未知 %5").arg(done).arg(total).arg(ok).arg(bad).arg(maybe));
  });
  QObject::connect(&task, &SendsmsThread::charged, [&cost](const QString& c) { cost = c; });
  runningTask.store(&task);
  if (stopAsked.load()) task.requestStop();
  const SendsmsThread::Outcome outcome = task.execute();
  runningTask.store(nullptr);

  c.answer.insert(QStringLiteral("accepted"), accepted);
  c.answer.insert(QStringLiteral("failed"), failed);
  c.answer.insert(QStringLiteral("unknown"), unknown);
  if (!cost.isEmpty()) c.answer.insert(QStringLiteral("charged"), cost);
  const std::optional<Amount> charged = Amount::parse(cost);
  const QString result = QStringLiteral("成功 %1 个号码，失败 %2 个，结果未知 %3 个，消费 %4 元")
                             .arg(accepted)
                             .arg(failed)
                             .arg(unknown)
                             .arg(charged ? charged->toDisplay() : QStringLiteral("0.00"));
  switch (outcome) {
    case SendsmsThread::Outcome::Completed:
      return c.finish(Done, {result});
    case SendsmsThread::Outcome::SomeFailed:
      return c.finish(failed > 0 ? PartlyFailed : Unknown, {result});
    case SendsmsThread::Outcome::Stopped:
      return c.finish(Stopped, {result, QStringLiteral("已停止：其余号码可用 comVesko resume 继续发送")});
    case SendsmsThread::Outcome::EmptyInput:
      return c.finish(BadInput, {result});
    case SendsmsThread::Outcome::LowBalance:
    case SendsmsThread::Outcome::BadAmount:
    case SendsmsThread::Outcome::Refused:
    case SendsmsThread::Outcome::OptOutUnreadable:
      return c.finish(Refused, {result});
  }
  return c.finish(Refused, {result});
}

// ------------------------------------------------------------------- the command words

struct Word {
  const char* name;
  int (*run)(const QStringList&);
  const char* what;
};
const Word kWords[] = {
    {"send", send, "发送短信"},
    {"balance", balance, "查询余额"},
};

QString usage() {
  QString out = QStringLiteral("用法：comVesko <命令> [选项]，不带命令时打开窗口。\n\n命令：\n");
  for (const Word& w : kWords)
    out += QStringLiteral("  %1  %2\n").arg(QLatin1String(w.name), -10).arg(QString::fromUtf8(w.what));
  out += QStringLiteral(
      "\n每个命令的选项：comVesko <命令> --help\n\n"
      "登录：--account 指定账户（默认为窗口中记住的账户）；密码从标准输入（--password-stdin）、\n"
      "环境变量 COMVESKO_PASSWORD 或窗口中记住的密码读取，不能作为参数给出。\n\n"
      "退出码：\n"
      "  0  全部成功\n"
      "  1  部分号码因网络发送失败（未发送）\n"
      "  2  部分批次结果未知（可能已发送）\n"
      "  3  被拒绝：服务拒绝、余额不足或费用未确认\n"
      "  4  参数、文件、号码或内容有误\n"
      "  5  无法登录\n"
      "  6  数据库被占用或无法打开\n"
      "  7  被中断（SIGINT/SIGTERM），其余号码留待 comVesko resume\n");
  return out;
}

}  // namespace

QStringList commands() {
  QStringList out;
  for (const Word& w : kWords) out << QLatin1String(w.name);
  return out;
}

bool isCommand(const QStringList& arguments) {
  // The window's own arguments are options ("-platform xcb", "--help"); a first argument
  // that is a word is a command, known or not.
  return arguments.size() > 1 && !arguments.at(1).startsWith(u'-');
}

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("comVesko"));
  QStringList arguments = QCoreApplication::arguments();
  const QString word = arguments.value(1);
  for (const Word& w : kWords) {
    if (word != QLatin1String(w.name)) continue;
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);
    // The database is in use for as long as the command runs: the window does not
    // rewrite the file meanwhile.
    const FileUse use(InstallDir::dataFile(QStringLiteral("db.db")));
    return w.run(arguments);
  }
  if (!word.isEmpty()) say(stderr, QStringLiteral("没有命令“%1”。").arg(word));
  say(stderr, usage());
  return BadInput;
}

}  // namespace Cli
