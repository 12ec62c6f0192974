/*
 * Runs the program as a command-line tool. run finds the command word in kWords, installs the stop
 * signals and marks the database file as in use while the command runs. Each command builds a
 * Command, whose parser carries the shared options and whose `answer` collects JSON fields. It
 * then calls prepareAccount to open the database and log in, and, for commands that send or fetch
 * replies, to join the team through TeamDesk. Every path ends in Command::finish or fail, which
 * print text lines or one JSON object and return the exit code. Sending runs SendsmsThread on the
 * calling thread, and the signal handler reaches it through runningTask.
 */
#include "app/Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

#include "account/Amount.h"
#include "account/CostPreview.h"
#include "account/Login.h"
#include "account/Session.h"
#include "account/Statistics.h"
#include "account/StatisticsExport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "data/RecordsExport.h"
#include "data/SheetImport.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "data/TextFileReader.h"
#include "platform/FileUse.h"
#include "platform/Gbk.h"
#include "platform/InstallDir.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "sms/MessageText.h"
#include "sms/PersonalCompose.h"
#include "sms/Replies.h"
#include "sms/SendEngine.h"
#include "sms/SendJournal.h"
#include "sms/SentLog.h"

namespace Cli {

// This list of exit codes is appended to the help of every command and to the general usage.
QString exitCodesText() {
  return QStringLiteral(
      "退出码 / exit codes:\n"
      "  0  全部成功 / done\n"
      "  1  部分号码因网络发送失败（未发送）/ some numbers failed on the network\n"
      "  2  部分批次结果未知（可能已发送）/ some batches of unknown outcome\n"
      "  3  被拒绝：服务拒绝、余额不足或费用未确认 / refused\n"
      "  4  参数、文件、号码或内容有误 / bad input\n"
      "  5  无法登录 / no login\n"
      "  6  数据库被占用或无法打开 / database held or unusable\n"
      "  7  被中断（SIGINT/SIGTERM），其余号码留待 comVesko resume / stopped\n");
}

namespace {

// The environment variable is read for the password when --password-stdin is not given; the usage
// text names it too.
constexpr char kPasswordVariable[] = "COMVESKO_PASSWORD";

// ------------------------------------------------------------------- terminal output

void say(FILE* to, const QString& text) {
  // Each line is encoded in the local 8-bit encoding and flushed at once, so progress on stderr
  // and results on stdout appear in the order they were written.
  std::fputs((text + u'\n').toLocal8Bit().constData(), to);
  std::fflush(to);
}
void tell(const QString& text) {
  say(stderr, text);
}

// The common options of every command, and the answer it prints.
struct Command {
  // The constructor adds the four shared options below. Each command adds its own options to this
  // parser before calling parse.
  QCommandLineParser parser;
  QCommandLineOption account{QStringLiteral("account"), QStringLiteral("账户（默认：上次登录记住的账户）"),
                             QStringLiteral("ACCOUNT")};
  QCommandLineOption passwordStdin{QStringLiteral("password-stdin"), QStringLiteral("从标准输入的第一行读取密码")};
  QCommandLineOption json{QStringLiteral("json"), QStringLiteral("以 JSON 输出结果（标准输出）")};
  // The default "30" is read as seconds by prepareAccount.
  QCommandLineOption wait{QStringLiteral("wait"), QStringLiteral("等待数据库的最长秒数（默认 30）"),
                          QStringLiteral("SECONDS"), QStringLiteral("30")};
  // Commands insert fields here as they go; finish adds "exit" and prints the object only with
  // --json.
  QJsonObject answer;

  Command(const QString& name, const QString& description) {
    parser.setApplicationDescription(description + QStringLiteral("\n\n") + exitCodesText());
    parser.addPositionalArgument(name, QStringLiteral("命令"));
    parser.addOptions({account, passwordStdin, json, wait});
  }
  // Nothing when the command goes on; else the exit code: after the help was printed, or
  // after the reason the arguments do not parse was said.
  std::optional<int> parse(const QStringList& arguments) {
    // --help is handled here: the help text goes to stdout and Done is returned without printing
    // any answer.
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments)) {
      tell(parser.errorText());
      return finish(BadInput);
    }
    if (parser.isSet(help)) {
      say(stdout, parser.helpText());
      return Done;
    }
    // Only the command word itself is positional. For example, "send extra" is refused with
    // BadInput, and the message names "extra".
    if (parser.positionalArguments().size() > 1) {
      tell(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().mid(1).join(u' ')));
      return finish(BadInput);
    }
    return std::nullopt;
  }
  bool asJson() const { return parser.isSet(json); }
  // Prints the answer (JSON, or its text lines) and returns `code`.
  int finish(int code, const QStringList& lines = {}) {
    // "exit" is always part of the JSON answer. In text mode only `lines` are printed.
    answer.insert(QStringLiteral("exit"), code);
    if (asJson())
      say(stdout, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    else
      for (const QString& l : lines) say(stdout, l);
    return code;
  }
  // The reason always goes to stderr; in JSON mode it is also kept as "error" in the answer.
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
  // The file is created only when missing. The second existence check accepts a database that
  // another program created between the first check and the failed creation.
  if (!QFileInfo::exists(path) && !DbMaintenance::createDatabase(path, password, &error) && !QFileInfo::exists(path))
    return QStringLiteral("无法新建本地数据库“%1”：%2").arg(path, error);
  Database& db = Database::conn1();
  db.configure(path, password);
  // A negative wait counts as 0. With the default of 30 seconds there are about 150 tries, 200 ms
  // apart, before giving up.
  const QDeadlineTimer deadline(qMax(0, waitSeconds) * 1000);
  for (;;) {
    // The write lock taken and given back: the file is usable for this command's writes.
    const Database::Result begin = db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (begin.ok) {
      db.exec(QStringLiteral("ROLLBACK"));
      return QString();
    }
    // A busy database is recognised by "locked" or "busy" in the error text. Any other error ends
    // the wait immediately.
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
  // An empty --account falls back to the account remembered by the window.
  if (account.isEmpty()) account = config.uid().trimmed();
  if (account.isEmpty()) return QStringLiteral("没有账户：请用 --account 指定，或先在窗口中登录并记住密码");
  QString password;
  // The password sources are tried in order: the first line of stdin, then the environment
  // variable, then the remembered password. The remembered password is used only when the account
  // is the remembered one, so it is never tried for another account.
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
  // CheckLoginInput judges the account and password before any request is made. A returned outcome
  // means refusal, and its notices, joined, become the reason.
  if (const std::optional<LoginOutcome> refused = CheckLoginInput(account, password)) {
    QStringList why;
    for (const Notice& n : refused->notices) why << n.text;
    return why.join(u' ');
  }
  // The login writes the remembered login; a command leaves the window's settings alone.
  QTemporaryDir scratch;
  // HttpLogin writes into this Config, which points into a temporary folder that is removed when
  // this function returns. The window's own settings file is left unwritten.
  Config untouched(scratch.filePath(QStringLiteral("lumex.ini")));
  // The session holds the password as the window's password box gives it.
  session.pwd = password;
  const LoginOutcome out = HttpLogin(account, password, false, session, untouched);
  if (!out.enter) {
    QStringList why;
    for (const Notice& n : out.notices) why << n.text;
    // A refused login that came with no notices is still reported with a fixed reason.
    return why.isEmpty() ? QStringLiteral("登录失败") : why.join(u' ');
  }
  return QString();
}

// In team mode a command that sends or takes replies works as a desk of the team, as the
// window does: the team's opt-out list is taken again before anything is counted (when the
// server cannot be reached, the last copy, said with its age), opt-outs and sent rows made
// meanwhile are queued for the team database in the commits that write them here, and
// written before the command ends, or by the next program of this desk that reaches the
// server. Off team mode, and for a guest, nothing.
class TeamDesk {
 public:
  TeamDesk() = default;
  TeamDesk(const TeamDesk&) = delete;
  TeamDesk& operator=(const TeamDesk&) = delete;
  ~TeamDesk() {
    // Runs at the end of the command. Queued rows are flushed within the send timeout. If that
    // fails, the rows and opt-out changes that TeamOutbox still counts as pending for this account
    // are reported by number.
    if (!link_) return;
    QString error;
    if (!link_->flushNow(TeamLink::kSendTimeoutSeconds, &error)) {
      const int rows = TeamOutbox::pending(Database::conn1(), link_->account());
      const int optOuts = TeamOutbox::pendingOptOutChanges(Database::conn1(), link_->account());
      if (rows + optOuts > 0)
        tell(
            QStringLiteral("团队数据库无法连接：%1；%2 条记录留在本机，下次连接时写入").arg(error).arg(rows + optOuts));
    }
  }

  void join(const Session& session) {
    const Config::TeamConfig config = Config().team();
    // There is no link for a disabled team, a guest or an empty account, and the destructor then
    // does nothing.
    if (!config.enabled || session.isGuest() || session.account().isEmpty()) return;
    link_ = std::make_unique<TeamLink>(Database::conn1(), TeamConnection::settingsOf(config), session.account());
    QString error;
    // A failed refresh does not stop the command. The message adds optOutNote, which tells how old
    // the local copy is.
    if (!link_->refreshOptOuts(TeamLink::kSendTimeoutSeconds, &error))
      tell(QStringLiteral("团队数据库无法连接：%1；%2").arg(error, link_->optOutNote()));
  }

 private:
  std::unique_ptr<TeamLink> link_;
};

// The common start of a command that needs the account: database, then login, then (when
// `team` is given) the team.
int prepareAccount(Command& c, Session& session, TeamDesk* team = nullptr) {
  bool ok = false;
  const int wait = c.parser.value(c.wait).toInt(&ok);
  // A --wait that is not a number, such as "ten", or that is negative, is refused as BadInput
  // before the database is touched.
  if (!ok || wait < 0) return c.fail(BadInput, QStringLiteral("--wait 需要秒数：%1").arg(c.parser.value(c.wait)));
  // The steps run in a fixed order, each with its own exit code: the database fails as Locked and
  // the login as NoLogin. Joining the team never fails the command.
  if (const QString why = openDatabase(wait); !why.isEmpty()) return c.fail(Locked, why);
  if (const QString why = logIn(c, session); !why.isEmpty()) return c.fail(NoLogin, why);
  if (team) team->join(session);
  return Done;
}

// ------------------------------------------------------------------- balance

int balance(const QStringList& arguments) {
  Command c(QStringLiteral("balance"), QStringLiteral("查询账户余额。"));
  if (const std::optional<int> code = c.parse(arguments)) return *code;
  Session session;
  if (const int code = prepareAccount(c, session); code != Done) return code;
  const std::optional<Amount> money = Amount::parse(session.money);
  // When the balance text from the service does not parse as an Amount, it is shown and returned
  // exactly as received.
  const QString shown = money ? money->toDisplay() : session.money;
  c.answer.insert(QStringLiteral("account"), session.account());
  c.answer.insert(QStringLiteral("balance"), money ? money->toString() : session.money);
  c.answer.insert(QStringLiteral("smsPrice"), session.dj);
  return c.finish(Done, {QStringLiteral("账户 %1 余额 %2 元").arg(session.account(), shown)});
}

// ------------------------------------------------------------------- replies

// Fetches the replies waiting at the service and stores them, the opt-out words applied,
// as the window does before every send. Empty on success, else why not.
QString fetchReplies(const Session& session, Replies::StoreResult* stored) {
  const QString url =
      Replies::fetchUrl(InstallSettings::current().serviceBaseUrl, session.account(), session.pwd.trimmed());
  const Replies::FetchReply reply = Replies::fetch(url);
  if (!reply.ok) return QStringLiteral("无法获取回复：%1").arg(reply.error);
  // A body carrying a refusal code is treated as a refusal, not as an empty list of replies.
  if (const QString code = Replies::refusalCode(reply.body); !code.isEmpty())
    return QStringLiteral("获取回复被拒绝，错误码：%1").arg(code);
  *stored = Replies::store(Database::conn1(), session.account(), reply.body,
                           OptOutList::wordsFromSetting(Config().unsubscribeWords()));
  if (stored->failed) return QStringLiteral("回复未能全部保存：%1").arg(stored->error);
  return QString();
}

std::optional<QDate> dateOption(Command& c, const QCommandLineOption& option, const QDate& otherwise, QString* why) {
  // An unset option yields `otherwise`, which callers may set to an invalid QDate to mean that no
  // date was given. Only a value that fails "yyyy-MM-dd" sets `why`.
  if (!c.parser.isSet(option)) return otherwise;
  const QDate d = QDate::fromString(c.parser.value(option).trimmed(), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) {
    *why = QStringLiteral("--%1 的日期格式应为 YYYY-MM-DD：%2").arg(option.names().first(), c.parser.value(option));
    return std::nullopt;
  }
  return d;
}

int replies(const QStringList& arguments) {
  Command c(QStringLiteral("replies"), QStringLiteral("获取回复（退订回复加入退订名单）并列出。"));
  const QCommandLineOption since{QStringLiteral("since"), QStringLiteral("列出自该日起收到的全部回复，YYYY-MM-DD"),
                                 QStringLiteral("DATE")};
  c.parser.addOption(since);
  if (const std::optional<int> code = c.parse(arguments)) return *code;
  QString why;
  // Without --since, `from` is an invalid QDate and only the replies stored by this fetch are
  // listed.
  const std::optional<QDate> from = dateOption(c, since, QDate(), &why);
  if (!from) return c.fail(BadInput, why);
  Session session;
  TeamDesk team;
  if (const int code = prepareAccount(c, session, &team); code != Done) return code;
  Replies::StoreResult stored;
  // The newest rows first came in; those of this fetch are the last `stored`.
  const qint64 before = Database::conn1()
                            .exec(QStringLiteral("SELECT ifnull(max(bid), 0) FROM backsms"))
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
  // A failed fetch ends the command with NoLogin, even when --since could have listed rows that
  // were already stored.
  if (const QString failed = fetchReplies(session, &stored); !failed.isEmpty()) return c.fail(NoLogin, failed);
  const Database::Result rows =
      from->isValid()
          ? Database::conn1().exec(QStringLiteral("SELECT intime, mobno, msg, msp FROM backsms WHERE uid = ? AND "
                                                  "intime >= ? ORDER BY intime, bid"),
                                   {session.account(), from->toString(QStringLiteral("yyyy-MM-dd"))})
          : Database::conn1().exec(QStringLiteral("SELECT intime, mobno, msg, msp FROM backsms WHERE uid = ? AND "
                                                  "bid > ? ORDER BY intime, bid"),
                                   {session.account(), before});
  if (!rows.ok) return c.fail(Locked, rows.error);
  QJsonArray list;
  QStringList lines;
  for (const QVariantList& r : rows.rows) {
    list << QJsonObject{{"time", r.value(0).toString()},
                        {"number", r.value(1).toString()},
                        {"text", r.value(2).toString()},
                        {"port", r.value(3).toString()}};
    // Text lines hold the time, the number and the text, separated by tabs. The port appears only
    // in the JSON.
    lines << QStringLiteral("%1\t%2\t%3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
  }
  c.answer.insert(QStringLiteral("fetched"), stored.stored);
  c.answer.insert(QStringLiteral("optedOut"), stored.optedOut);
  c.answer.insert(QStringLiteral("replies"), list);
  // The counts go to stderr, so stdout holds only the listed replies.
  tell(QStringLiteral("收到新回复 %1 条，加入退订名单 %2 个").arg(stored.stored).arg(stored.optedOut));
  return c.finish(Done, lines);
}

// ------------------------------------------------------------------- the sent log

// A CSV field: quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& v) {
  // For example, `a"b` becomes `"a""b"` and `1,2` becomes `"1,2"`. A field with no comma, quote or
  // line break is written as it is.
  if (!v.contains(u',') && !v.contains(u'"') && !v.contains(u'\n') && !v.contains(u'\r')) return v;
  return u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

int log(const QStringList& arguments) {
  Command c(QStringLiteral("log"), QStringLiteral("列出或导出发送记录。"));
  const QCommandLineOption from{QStringLiteral("from"), QStringLiteral("起始日期 YYYY-MM-DD（默认今天）"),
                                QStringLiteral("DATE")};
  const QCommandLineOption to{QStringLiteral("to"), QStringLiteral("结束日期 YYYY-MM-DD（含当天，默认今天）"),
                              QStringLiteral("DATE")};
  const QCommandLineOption outcome{QStringLiteral("outcome"), QStringLiteral("只要该状态的记录：成功、失败或未知"),
                                   QStringLiteral("OUTCOME")};
  const QCommandLineOption exportTo{QStringLiteral("export"), QStringLiteral("导出到 .xlsx 或 .csv 文件"),
                                    QStringLiteral("FILE")};
  c.parser.addOptions({from, to, outcome, exportTo});
  if (const std::optional<int> code = c.parse(arguments)) return *code;
  QString why;
  const QDate today = QDate::currentDate();
  const std::optional<QDate> first = dateOption(c, from, today, &why);
  // `to` is parsed only when `from` parsed, so `why` keeps the first error.
  const std::optional<QDate> last = first ? dateOption(c, to, today, &why) : std::nullopt;
  if (!first || !last) return c.fail(BadInput, why);
  if (*first > *last) return c.fail(BadInput, QStringLiteral("起始日期晚于结束日期"));
  const QString word = c.parser.value(outcome).trimmed();
  // The word is compared below with the first two characters of the tag column; any word outside
  // the three is refused.
  if (c.parser.isSet(outcome) && !QStringList{"成功", "失败", "未知"}.contains(word))
    return c.fail(BadInput, QStringLiteral("--outcome 应为 成功、失败 或 未知：%1").arg(word));
  const QString file = c.parser.value(exportTo);
  const bool csv = file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
  // The extension check ignores case, and anything other than .csv or .xlsx is refused before the
  // database is opened.
  if (c.parser.isSet(exportTo) && !csv && !file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
    return c.fail(BadInput, QStringLiteral("--export 的文件应以 .xlsx 或 .csv 结尾：%1").arg(file));
  // The account's rows; no service call is needed, but the account is the logged-in one.
  Session session;
  if (const int code = prepareAccount(c, session); code != Done) return code;

  QString sql = QStringLiteral(
      "SELECT mobno, tag, intime, msg, num, cost FROM send WHERE uid = ? AND intime >= ? AND intime < ?");
  // The range is half open: from `first` at 00:00:00 up to, but not including, midnight of the day
  // after `last`. Every time on the `last` day is therefore inside, and first equal to last gives
  // one full day.
  QVariantList params{session.account(), first->toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                      last->addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))};
  if (!word.isEmpty()) {
    sql += QStringLiteral(" AND substr(tag, 1, 2) = ?");
    params << word;
  }
  // sid breaks ties between rows with the same time, which keeps the order stable between runs.
  sql += QStringLiteral(" ORDER BY intime, sid");
  Database& db = Database::conn1();
  qint64 rows = 0;
  // Without --export, rows go straight to stdout as tab-separated lines, or are collected into one
  // JSON array. The text columns are time, tag, count, text and numbers.
  if (!c.parser.isSet(exportTo)) {
    QJsonArray list;
    const Database::Result r = db.forEachRow(sql, params, [&](const QVariantList& row) {
      ++rows;
      if (c.asJson())
        list << QJsonObject{{"time", row.value(2).toString()},
                            {"numbers", row.value(0).toString()},
                            {"count", row.value(4).toLongLong()},
                            {"text", row.value(3).toString()},
                            {"outcome", row.value(1).toString()}};
      else
        say(stdout, QStringLiteral("%1\t%2\t%3\t%4\t%5")
                        .arg(row.value(2).toString(), row.value(1).toString(), row.value(4).toString(),
                             row.value(3).toString(), row.value(0).toString()));
      return true;
    });
    if (!r.ok) return c.fail(Locked, r.error);
    c.answer.insert(QStringLiteral("rows"), list);
    return c.finish(Done);
  }
  if (csv) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
      return c.fail(BadInput, QStringLiteral("无法写入“%1”：%2").arg(file, out.errorString()));
    // The first line holds the column headings, matching the order of `fields` below.
    out.write("\xEF\xBB\xBF");  // Excel reads the file as UTF-8
    out.write(QStringLiteral("发送时间,状态,号码数,短信内容,费用,号码\r\n").toUtf8());
    const Database::Result r = db.forEachRow(sql, params, [&](const QVariantList& row) {
      ++rows;
      // A null cost becomes an empty field; any other cost goes through Statistics::moneyText.
      const QString cost = row.value(5).isNull() ? QString() : Statistics::moneyText(row.value(5).toLongLong());
      const QStringList fields{
          row.value(2).toString(), row.value(1).toString(), row.value(4).toString(), row.value(3).toString(), cost,
          row.value(0).toString()};
      QStringList quoted;
      for (const QString& f : fields) quoted << csvField(f);
      // A failed write returns -1, so the callback hands false back to forEachRow.
      return out.write((quoted.join(u',') + QStringLiteral("\r\n")).toUtf8()) >= 0;
    });
    if (!r.ok) {
      // cancelWriting discards the partial output, so `file` keeps whatever it held before.
      out.cancelWriting();
      return c.fail(Locked, r.error);
    }
    // commit moves the finished file into place; if that fails, the result is BadInput and the
    // message names the file.
    if (!out.commit()) return c.fail(BadInput, QStringLiteral("无法写入“%1”：%2").arg(file, out.errorString()));
  } else {
    QString readError;
    // The workbook exporter pulls rows through this feeder. Each record passes only the numbers,
    // tag, time and text, in that order.
    const ExportResult result =
        SentLog::exportWorkbook(file, [&](const std::function<bool(const QVariantList&)>& record) {
          const Database::Result r = db.forEachRow(sql, params, [&](const QVariantList& row) {
            ++rows;
            return record(QVariantList{row.value(0), row.value(1), row.value(2), row.value(3)});
          });
          if (!r.ok) readError = r.error;
          return r.ok;
        });
    // A database error while feeding takes precedence over the exporter's own result.
    if (!readError.isEmpty()) return c.fail(Locked, readError);
    // A result flagged `nothing` is not treated as an error, so the command ends Done and reports
    // its row count.
    if (!result.ok && !result.nothing)
      return c.fail(BadInput, QStringLiteral("无法导出到“%1”：%2").arg(file, result.detail));
  }
  c.answer.insert(QStringLiteral("exported"), rows);
  c.answer.insert(QStringLiteral("file"), file);
  return c.finish(Done, {QStringLiteral("已导出 %1 条记录到 %2").arg(rows).arg(file)});
}

// ------------------------------------------------------------------- statistics

int stats(const QStringList& arguments) {
  Command c(QStringLiteral("stats"), QStringLiteral("统计：发送、费用、回复与退订。"));
  const QCommandLineOption period{QStringLiteral("period"),
                                  QStringLiteral("今天、最近7天、本月、上月或自定义（默认本月）"),
                                  QStringLiteral("PERIOD"), QStringLiteral("本月")};
  const QCommandLineOption from{QStringLiteral("from"), QStringLiteral("自定义时段的起始日期 YYYY-MM-DD"),
                                QStringLiteral("DATE")};
  const QCommandLineOption to{QStringLiteral("to"), QStringLiteral("自定义时段的结束日期 YYYY-MM-DD"),
                              QStringLiteral("DATE")};
  const QCommandLineOption group{QStringLiteral("group"), QStringLiteral("按日、按周或按月（默认按日）"),
                                 QStringLiteral("GROUPING"), QStringLiteral("按日")};
  const QCommandLineOption exportTo{QStringLiteral("export"), QStringLiteral("导出到 .xlsx 文件（带图表）"),
                                    QStringLiteral("FILE")};
  c.parser.addOptions({period, from, to, group, exportTo});
  if (const std::optional<int> code = c.parse(arguments)) return *code;
  // The caption's position in the list is cast to the PeriodKind value, and the grouping's
  // position to the Grouping value, so the order of the captions decides the enum value chosen.
  const int kindIndex = int(Statistics::periodCaptions().indexOf(c.parser.value(period).trimmed()));
  if (kindIndex < 0)
    return c.fail(
        BadInput,
        QStringLiteral("--period 应为 %1：%2").arg(Statistics::periodCaptions().join(u'、'), c.parser.value(period)));
  const int groupIndex = int(Statistics::groupingCaptions().indexOf(c.parser.value(group).trimmed()));
  if (groupIndex < 0)
    return c.fail(
        BadInput,
        QStringLiteral("--group 应为 %1：%2").arg(Statistics::groupingCaptions().join(u'、'), c.parser.value(group)));
  const auto kind = Statistics::PeriodKind(kindIndex);
  QString why;
  // --from and --to default to an invalid QDate; only the custom period requires both.
  const std::optional<QDate> first = dateOption(c, from, QDate(), &why);
  const std::optional<QDate> last = first ? dateOption(c, to, QDate(), &why) : std::nullopt;
  if (!first || !last) return c.fail(BadInput, why);
  if (kind == Statistics::PeriodKind::Custom && (!first->isValid() || !last->isValid()))
    return c.fail(BadInput, QStringLiteral("自定义时段需要 --from 和 --to"));
  const QString file = c.parser.value(exportTo);
  if (c.parser.isSet(exportTo) && !file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
    return c.fail(BadInput, QStringLiteral("--export 的文件应以 .xlsx 结尾：%1").arg(file));
  Session session;
  if (const int code = prepareAccount(c, session); code != Done) return code;
  // The period is resolved against today's date, and the given dates are passed on whatever the
  // kind.
  const Statistics::Period p = Statistics::periodOf(kind, QDate::currentDate(), *first, *last);
  const Statistics::Report report =
      Statistics::compute(Database::conn1(), session.account(), kind, p, Statistics::Grouping(groupIndex),
                          Statistics::previousOf(kind, p), session.dj);
  if (!report.ok) return c.fail(Locked, report.error);
  const QList<Statistics::Table> tables = Statistics::tables(report);
  // Only the summary table is printed; the full tables reach the file only through --export.
  const Statistics::Table& summary = tables.at(Statistics::kSummaryTable);
  QStringList lines{
      QStringLiteral("%1 至 %2")
          .arg(p.from.toString(QStringLiteral("yyyy-MM-dd")), p.to.toString(QStringLiteral("yyyy-MM-dd"))),
      summary.headers.join(u'\t')};
  QJsonArray rows;
  for (const QList<Statistics::Cell>& row : summary.rows) {
    QStringList cells;
    QJsonObject object;
    // The item, this period, the previous one, the change.
    static const char* const kKeys[] = {"item", "current", "previous", "change"};
    for (int i = 0; i < row.size(); ++i) {
      cells << row[i].text;
      // Every cell is printed, but only the first four get named keys in the JSON object.
      if (i < 4) object.insert(QLatin1String(kKeys[i]), row[i].text);
    }
    lines << cells.join(u'\t');
    rows << object;
  }
  c.answer.insert(QStringLiteral("from"), p.from.toString(QStringLiteral("yyyy-MM-dd")));
  c.answer.insert(QStringLiteral("to"), p.to.toString(QStringLiteral("yyyy-MM-dd")));
  c.answer.insert(QStringLiteral("summary"), rows);
  if (c.parser.isSet(exportTo)) {
    QString error;
    // The export runs after the summary is built. A failed export returns BadInput without
    // printing the summary lines.
    if (!StatisticsExport::write(report, file, &error))
      return c.fail(BadInput, QStringLiteral("无法导出到“%1”：%2").arg(file, error));
    c.answer.insert(QStringLiteral("file"), file);
    lines << QStringLiteral("已导出到 %1").arg(file);
  }
  return c.finish(Done, lines);
}

// ------------------------------------------------------------------- send

std::atomic<SendsmsThread*> runningTask{nullptr};
// Set by the signal handler. runTask reads it after publishing the task, so a signal that came
// before the task existed still stops it.
std::atomic<bool> stopAsked{false};

// run installs this handler for SIGINT and SIGTERM. It only touches atomics and asks the running
// task to stop; the task then ends by itself with its Stopped outcome.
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
  // The encoding is guessed from the first chunk only, the same size of sample the window's reader
  // takes.
  switch (DetectTextEncoding(bytes.left(TextFileReader::kChunkBytes))) {
    case TextEncoding::Gbk:
      return Gbk::decode(bytes);
    case TextEncoding::Utf16:
      // For UTF-16, the first two bytes are skipped as the byte-order mark and the rest is read as
      // 16-bit units; a trailing odd byte is dropped by the division.
      return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    default:
      // Anything else is read as UTF-8, with a leading byte-order mark removed.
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
  // Only the columns up to the guessed number column are read.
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
  // Rejected rows are reported on stderr with the file name and do not stop the command.
  for (const RejectedRow& r : a.rejected) tell(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), r.text()));
  return numbers;
}

// The question before numbers go (again): answered on a terminal, refused where nobody
// can answer. True when the task may go.
bool confirmed(Command& c, bool yes, const QString& question) {
  if (yes) return true;
  // Without a terminal on stdin, or with stdin already used for the password, nobody can answer,
  // so the task may not go.
  if (!isatty(fileno(stdin)) || c.parser.isSet(c.passwordStdin)) return false;
  std::fputs(QStringLiteral("%1 [y/N] ").arg(question).toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  char answer[16] = {};
  // Only an answer beginning with y or Y counts as yes. An empty line or the end of input counts
  // as no.
  return std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
}

// A task the balance cannot pay is refused; one whose cost reaches the confirmation amount
// of the window's "发送前确认" (whether or not the window asks) is asked on a terminal and
// refused where nobody can answer, unless `yes`. Nothing when the task may go.
std::optional<int> refuseCost(Command& c, const CostPreview& preview, const QStringList& summary, bool yes) {
  // An overdrawn task is refused even with --yes.
  if (preview.overdrawn()) {
    tell(summary.join(u'\n'));
    return c.fail(Refused, QStringLiteral("您的余额不足以支付本次发送任务！"));
  }
  const Config config;
  if (yes || !preview.reaches(config.confirmThreshold())) return std::nullopt;
  tell(summary.join(u'\n'));
  // Passing false means the question is really asked. Without a terminal, confirmed refuses, and
  // the refusal names the threshold.
  if (confirmed(c, false, preview.confirmationText())) return std::nullopt;
  return c.fail(
      Refused,
      QStringLiteral("费用达到确认金额 %1 元，没有发送：请在终端上确认，或加 --yes").arg(config.confirmThreshold()));
}

// Runs the task on this thread, progress on standard error; the exit code of its outcome.
int runTask(Command& c, const SendTaskInput& in) {
  // The task runs on this thread through execute. The connections below have no context object, so
  // they are direct, and the counters are up to date when execute returns.
  SendsmsThread task(in);
  qint64 accepted = 0, failed = 0, unknown = 0;
  QString cost;
  QObject::connect(&task, &SendsmsThread::line, [](const QString& l) { tell(l); });
  // Each progress signal carries running totals, so the last one holds the final counts. A batch
  // line is printed only when the total is above 0.
  QObject::connect(&task, &SendsmsThread::progress, [&](int done, int total, qint64 ok, qint64 bad, qint64 maybe) {
    accepted = ok;
    failed = bad;
    unknown = maybe;
    if (total > 0)
      tell(QStringLiteral("批次 %1/%2  成功 %3  失败 %4  未知 %5").arg(done).arg(total).arg(ok).arg(bad).arg(maybe));
  });
  QObject::connect(&task, &SendsmsThread::charged, [&cost](const QString& c) { cost = c; });
  // The task is published for the signal handler first, then stopAsked is checked, so a stop
  // requested before publishing is not lost.
  runningTask.store(&task);
  if (stopAsked.load()) task.requestStop();
  const SendsmsThread::Outcome outcome = task.execute();
  runningTask.store(nullptr);

  c.answer.insert(QStringLiteral("accepted"), accepted);
  c.answer.insert(QStringLiteral("failed"), failed);
  c.answer.insert(QStringLiteral("unknown"), unknown);
  if (!cost.isEmpty()) c.answer.insert(QStringLiteral("charged"), cost);
  // The charged text is parsed only for display; an empty or unparsable text is shown as 0.00.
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
      // SomeFailed becomes PartlyFailed when any number failed on the network, and Unknown when
      // only batches of unknown outcome remain.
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
  // Reached only for an outcome value that the switch does not list.
  return c.finish(Refused, {result});
}

// The recipients of a sheet for personal texts: its columns named by the header row (or
// by letter), the number column chosen by name, letter or position (else guessed).
struct SheetRecipients {
  QStringList columns;
  std::vector<PersonalRecipient> rows;
};
std::optional<SheetRecipients> readSheet(const QString& path, const QString& numberColumn, QString* why) {
  const SheetSample sample = SampleSheet(path);
  if (!sample.ok) {
    *why = sample.error;
    return std::nullopt;
  }
  SheetRecipients out;
  const QStringList first = sample.rows.value(0);
  for (int i = 0; i < sample.columns; ++i) {
    const QString head = sample.headerGuess ? first.value(i).trimmed() : QString();
    // A column keeps its heading unless the heading is empty or already taken; then it is named by
    // a letter from its position, so the third column becomes "C". Positions past 26 wrap around
    // through i % 26.
    out.columns << (head.isEmpty() || out.columns.contains(head) ? QString(QChar(u'A' + i % 26)) : head);
  }
  ImportPlan plan;
  plan.path = path;
  plan.header = sample.headerGuess;
  plan.numberColumn = sample.numberColumnGuess;
  // All columns are read, because the personal text may use any of them.
  plan.columns = sample.columns;
  plan.rule = NumberRule::Mobile;
  if (!numberColumn.isEmpty()) {
    const QString wanted = numberColumn.trimmed();
    bool isPosition = false;
    const int position = wanted.toInt(&isPosition);
    // The number column is looked up by heading first, then by 1-based position, then by a single
    // letter within the sheet's width. For example, "3" finds a column headed "3" if there is one,
    // else the third column; "c" finds the third column when there are at least three.
    int found = int(out.columns.indexOf(wanted));
    if (found < 0 && isPosition && position >= 1 && position <= sample.columns) found = position - 1;
    if (found < 0 && wanted.size() == 1 && wanted.at(0).toUpper() >= u'A' &&
        wanted.at(0).toUpper().unicode() < u'A' + sample.columns)
      found = wanted.at(0).toUpper().unicode() - u'A';
    if (found < 0) {
      *why = QStringLiteral("表格“%1”没有列“%2”（列：%3）")
                 .arg(QFileInfo(path).fileName(), wanted, out.columns.join(QStringLiteral("、")));
      return std::nullopt;
    }
    plan.numberColumn = found;
  }
  // Each accepted row keeps its row number, its cleaned number and all its cells for filling in
  // the fields.
  const SheetAnalysis a = WalkSheet(plan, {}, [&out](qint64 row, const QStringList& cells, const QString& number) {
    out.rows.push_back(PersonalRecipient{row, number, cells});
    return true;
  });
  if (!a.ok) {
    *why = a.error;
    return std::nullopt;
  }
  for (const RejectedRow& r : a.rejected) tell(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), r.text()));
  return out;
}

// A personal task: one text per recipient, filled from the sheet's columns, grouped by
// final text, through the same road. `c` has been logged in.
int sendPersonal(Command& c, const Session& session, const QString& message, const SheetRecipients& sheet,
                 EmptyFieldChoice choice, bool onceEachAsked, bool dryRun, bool yes) {
  const PersonalPlan plan =
      PlanPersonal(message, sheet.columns, sheet.rows, MessageText::limitOf(session.maxsmstxt), choice);
  QString why;
  // sendableAs refuses when empty fields conflict with the chosen handling. The reason is extended
  // with the matching command-line options.
  if (!plan.sendableAs(choice, &why))
    return c.fail(BadInput, why + QStringLiteral("（命令行：--empty-field send 或 skip）"));
  // Recipients whose final texts are equal are grouped, so each distinct text goes out as one
  // group.
  const std::vector<TextGroup> groups = GroupByText(plan.messages);
  const SendsmsThread::GroupPreparation prep =
      SendsmsThread::prepareGroups(Database::conn1(), session.account(), groups);
  // When the opt-out list cannot be read, the task is refused rather than sent without it.
  if (!prep.readable) return c.fail(Refused, SendsmsThread::optOutUnreadableText());
  const bool onceEach = onceEachAsked;
  // With onceEach, a repeated number is counted once; otherwise the repeats are added back. For
  // example, with 10 recipients and 2 repeats the count is 10, or 12 with --send-repeats.
  const qint64 recipients = onceEach ? prep.recipients : prep.recipients + prep.repeats;
  const qint64 messages = onceEach ? prep.messages : prep.messagesWithRepeats;
  const CostPreview preview =
      CostPreview::ofMessages(recipients, messages, session.dj, session.money).withRepeats(onceEach ? prep.repeats : 0);
  c.answer.insert(QStringLiteral("rows"), qint64(sheet.rows.size()));
  c.answer.insert(QStringLiteral("emptyFieldRows"), plan.emptyRows);
  c.answer.insert(QStringLiteral("optedOut"), prep.excluded);
  c.answer.insert(QStringLiteral("repeats"), onceEach ? prep.repeats : 0);
  c.answer.insert(QStringLiteral("recipients"), recipients);
  c.answer.insert(QStringLiteral("messages"), messages);
  c.answer.insert(QStringLiteral("texts"), qint64(groups.size()));
  if (preview.cost) c.answer.insert(QStringLiteral("cost"), preview.cost->toString());
  if (preview.balanceAfter) c.answer.insert(QStringLiteral("balanceAfter"), preview.balanceAfter->toString());
  QStringList summary;
  if (prep.excluded > 0) summary << QStringLiteral("已排除退订号码 %1 个").arg(prep.excluded);
  summary << preview.line();
  // A dry run prints the text of each recipient that was not skipped, then the summary. It returns
  // before the empty-recipients check and before any cost question.
  if (dryRun) {
    // The preview: each recipient's final text and what it costs.
    QJsonArray texts;
    QStringList lines;
    for (const PersonalMessage& m : plan.messages) {
      if (m.skipped) continue;
      lines << QStringLiteral("第 %1 行 %2（%3 字，%4 条）：%5")
                   .arg(m.row)
                   .arg(m.number)
                   .arg(m.characters)
                   .arg(m.segments)
                   .arg(m.text);
      texts << QJsonObject{{"row", m.row}, {"number", m.number}, {"text", m.text}, {"messages", m.segments}};
    }
    c.answer.insert(QStringLiteral("dryRun"), true);
    c.answer.insert(QStringLiteral("preview"), texts);
    return c.finish(Done, lines + summary);
  }
  if (recipients <= 0) return c.fail(BadInput, QStringLiteral("没有可发送的号码"));
  if (const std::optional<int> refused = refuseCost(c, preview, summary, yes)) return *refused;
  SendTaskInput in = SendTaskInput::fromSession(session);
  in.groups = groups;
  in.onceEach = onceEach;
  return runTask(c, in);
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
  const QCommandLineOption sheet{QStringLiteral("sheet"),
                                 QStringLiteral("个性短信：从表格（csv、xls、xlsx）的各列填入内容中的 {字段}"),
                                 QStringLiteral("FILE")};
  const QCommandLineOption column{QStringLiteral("column"),
                                  QStringLiteral("表格中的号码列：列名、列字母或第几列（默认自动识别）"),
                                  QStringLiteral("C")};
  const QCommandLineOption empty{QStringLiteral("empty-field"),
                                 QStringLiteral("某行字段为空时：stop 不发送（默认）、send 留空发送、skip 跳过该行"),
                                 QStringLiteral("stop|send|skip"), QStringLiteral("stop")};
  c.parser.addOptions({text, textFile, to, numbersFile, sheet, column, empty, at, dryRun, yes, everyListing});
  if (const std::optional<int> code = c.parse(arguments)) return *code;

  // The inputs, all checked before anything is opened.
  QString why;
  QString message;
  // --text and --text-file exclude each other: giving both, or neither, is refused.
  if (c.parser.isSet(text) == c.parser.isSet(textFile))
    return c.fail(BadInput, QStringLiteral("请用 --text 或 --text-file 给出短信内容（二者选一）"));
  if (c.parser.isSet(text)) {
    message = c.parser.value(text);
  } else if (const std::optional<QString> read = readText(c.parser.value(textFile), &why)) {
    message = *read;
  } else {
    return c.fail(BadInput, why);
  }
  // The text is normalised and made outgoing before the emptiness check, so a text that only
  // becomes empty through these steps is also refused.
  message = MessageText::outgoing(MessageText::normalise(message));
  if (message.isEmpty()) return c.fail(BadInput, QStringLiteral("短信内容是空的"));
  // A personal send takes its numbers only from the sheet and cannot be scheduled.
  if (c.parser.isSet(sheet)) {
    if (c.parser.isSet(to) || c.parser.isSet(numbersFile))
      return c.fail(BadInput, QStringLiteral("--sheet 不能与 --to 或 --numbers 一起使用"));
    if (c.parser.isSet(at)) return c.fail(BadInput, QStringLiteral("个性短信不能定时发送"));
    const QStringList choices{"stop", "send", "skip"};
    // The position in `choices` selects from choices3 below, so both lists keep the order stop,
    // send, skip.
    const int choice = int(choices.indexOf(c.parser.value(empty)));
    if (choice < 0)
      return c.fail(BadInput, QStringLiteral("--empty-field 应为 stop、send 或 skip：%1").arg(c.parser.value(empty)));
    const std::optional<SheetRecipients> read = readSheet(c.parser.value(sheet), c.parser.value(column), &why);
    if (!read) return c.fail(BadInput, why);
    // Every field in the text must name a column. Unknown fields are listed together with the
    // columns that do exist.
    if (const QStringList unknown = PersonalText::unknownFields(message, read->columns); !unknown.isEmpty())
      return c.fail(BadInput, QStringLiteral("表格中没有字段 %1 的列（列：%2）")
                                  .arg(unknown.join(QStringLiteral("、")), read->columns.join(QStringLiteral("、"))));
    if (read->rows.empty()) return c.fail(BadInput, QStringLiteral("表格中没有可发送的号码"));
    Session session;
    TeamDesk team;
    // The account is prepared only after all the inputs have been read and checked, so bad input
    // never logs in.
    if (const int code = prepareAccount(c, session, &team); code != Done) return code;
    Replies::StoreResult stored;
    // A failed reply fetch only warns; the send goes on with the opt-out list already stored.
    if (const QString note = fetchReplies(session, &stored); !note.isEmpty())
      tell(note + QStringLiteral("；按已有的退订名单发送"));
    const EmptyFieldChoice choices3[] = {EmptyFieldChoice::Stop, EmptyFieldChoice::SendEmpty, EmptyFieldChoice::Skip};
    return sendPersonal(c, session, message, *read, choices3[choice], !c.parser.isSet(everyListing),
                        c.parser.isSet(dryRun), c.parser.isSet(yes));
  }
  // Without --sheet, a text that still contains fields is refused, and the message names the first
  // field.
  if (const QStringList fields = PersonalText::fieldsOf(message); !fields.isEmpty())
    return c.fail(BadInput, QStringLiteral("短信内容含有字段 %1：请用 --sheet 给出填入字段的表格，或去掉字段")
                                .arg(PersonalText::fieldToken(fields.first())));
  QStringList numbers;
  // Empty pieces between commas are dropped, and the numbers from --to come before those from the
  // file.
  if (c.parser.isSet(to)) numbers << c.parser.value(to).split(u',', Qt::SkipEmptyParts);
  if (c.parser.isSet(numbersFile)) {
    const std::optional<QStringList> read = readNumbers(c.parser.value(numbersFile), &why);
    if (!read) return c.fail(BadInput, why);
    numbers << *read;
  }
  // Numbers that clean to an empty string are removed before the emptiness check.
  for (QString& n : numbers) n = CleanNumber(n);
  numbers.removeAll(QString());
  if (numbers.isEmpty()) return c.fail(BadInput, QStringLiteral("没有号码：请用 --to 或 --numbers 给出"));
  std::optional<QDateTime> scheduled;
  if (c.parser.isSet(at)) {
    // The time is read as local time in "yyyy-MM-dd HH:mm"; a time that has already passed is
    // refused.
    const QDateTime t = QDateTime::fromString(c.parser.value(at).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!t.isValid())
      return c.fail(BadInput, QStringLiteral("--at 的时间格式应为 \"YYYY-MM-DD HH:MM\"：%1").arg(c.parser.value(at)));
    if (t < QDateTime::currentDateTime())
      return c.fail(BadInput,
                    QStringLiteral("定时时间 %1 已经过去").arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    scheduled = t;
  }

  Session session;
  TeamDesk team;
  if (const int code = prepareAccount(c, session, &team); code != Done) return code;
  // The replies first, so that a number unsubscribed a moment ago is left out.
  Replies::StoreResult stored;
  if (const QString note = fetchReplies(session, &stored); !note.isEmpty())
    tell(note + QStringLiteral("；按已有的退订名单发送"));

  // The figures as the window's cost line has them: the opt-out list first, then the
  // numbers listed twice.
  const QString numbersText = numbers.join(u'\n');
  const MessageText::Counters counters = MessageText::count(message, MessageText::limitOf(session.maxsmstxt));
  const SendsmsThread::Preparation prep = SendsmsThread::prepare(Database::conn1(), session.account(), numbersText);
  if (!prep.readable) return c.fail(Refused, SendsmsThread::optOutUnreadableText());
  const bool onceEach = !c.parser.isSet(everyListing);
  const CostPreview::Sendable sendable = CostPreview::sendable(numbersText);
  const qint64 repeatsLeftOut = onceEach ? prep.sendableRepeats : 0;
  // Recipients are the well-formed entries minus the excluded ones, minus the repeats when
  // onceEach is set. For example, 10 entries with 2 excluded and 1 repeat give 7 recipients, or 8
  // with --send-repeats.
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
  // Entries that CostPreview::sendable does not accept are reported as numbers with the wrong
  // number of digits.
  const qint64 invalid = numbers.size() - sendable.entries;
  if (invalid > 0) summary << QStringLiteral("号码位数不对 %1 个，不发送").arg(invalid);
  summary << preview.line();
  // A dry run ends Done with the summary only, even when no number can be sent.
  if (c.parser.isSet(dryRun)) {
    c.answer.insert(QStringLiteral("dryRun"), true);
    return c.finish(Done, summary);
  }
  if (preview.recipients <= 0) return c.fail(BadInput, QStringLiteral("没有可发送的号码"));
  if (const std::optional<int> refused = refuseCost(c, preview, summary, c.parser.isSet(yes))) return *refused;

  SendTaskInput in = SendTaskInput::fromSession(session);
  in.numbersText = numbersText;
  in.messageText = message;
  in.numberCount = int(numbers.size());
  in.segments = counters.segments;
  in.onceEach = onceEach;
  // The scheduled time is split into its date and the two-digit "HH" and "mm" strings that
  // SendTaskInput takes.
  if (scheduled) {
    in.scheduled = true;
    in.scheduleDate = scheduled->date();
    in.scheduleHour = scheduled->toString(QStringLiteral("HH"));
    in.scheduleMinute = scheduled->toString(QStringLiteral("mm"));
  }
  return runTask(c, in);
}

// ------------------------------------------------------------------- resume

int resume(const QStringList& arguments) {
  Command c(QStringLiteral("resume"), QStringLiteral("未完成的发送任务：列出（默认）、继续发送或放弃。"));
  const QCommandLineOption list{QStringLiteral("list"), QStringLiteral("列出未完成的任务（默认）")};
  const QCommandLineOption go{QStringLiteral("continue"), QStringLiteral("继续发送未发出和发送失败的号码")};
  const QCommandLineOption drop{QStringLiteral("drop"), QStringLiteral("放弃该任务（结果未知的批次记入发送记录）")};
  const QCommandLineOption withUnknown{QStringLiteral("with-unknown"),
                                       QStringLiteral("继续时也重发结果未知的号码（它们可能已经发送并计费）")};
  const QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("不再询问")};
  c.parser.addOptions({list, go, drop, withUnknown, yes});
  if (const std::optional<int> code = c.parse(arguments)) return *code;
  // --continue and --drop exclude each other. With neither option, the command only lists.
  if (c.parser.isSet(go) && c.parser.isSet(drop))
    return c.fail(BadInput, QStringLiteral("--continue 和 --drop 只能选一个"));
  Session session;
  TeamDesk team;
  if (const int code = prepareAccount(c, session, &team); code != Done) return code;
  SendJournal journal(Database::conn1());
  const std::optional<JournalTask> task = journal.unfinished(session.account());
  // With no unfinished task, "task" is null in the answer and the command ends Done.
  if (!task) {
    c.answer.insert(QStringLiteral("task"), QJsonValue());
    return c.finish(Done, {QStringLiteral("没有未完成的发送任务")});
  }
  const QList<JournalBatch> resendable = task->resendable();
  const QList<JournalBatch> unknown = task->unknown();
  auto numbersIn = [](const QList<JournalBatch>& batches) {
    qint64 n = 0;
    for (const JournalBatch& b : batches) n += b.count;
    return n;
  };
  // Batches of unknown outcome are sent again only with --with-unknown, and the cost preview
  // counts only the batches that would go.
  QList<JournalBatch> going = resendable;
  if (c.parser.isSet(withUnknown)) going += unknown;
  const CostPreview preview =
      CostPreview::ofMessages(numbersIn(going), task->messagesOf(going), session.dj, session.money);
  c.answer.insert(QStringLiteral("started"), task->started);
  c.answer.insert(QStringLiteral("text"), task->text);
  c.answer.insert(QStringLiteral("waitingNumbers"), numbersIn(resendable));
  c.answer.insert(QStringLiteral("unknownNumbers"), numbersIn(unknown));
  if (preview.cost) c.answer.insert(QStringLiteral("cost"), preview.cost->toString());
  const QStringList shown{
      QStringLiteral("任务开始于 %1：%2")
          .arg(task->started, task->grouped() ? QStringLiteral("（个性短信）") : task->text),
      QStringLiteral("未发出或发送失败：%1 批，%2 个号码").arg(resendable.size()).arg(numbersIn(resendable)),
      QStringLiteral("结果未知：%1 批，%2 个号码（可能已经发送并计费）").arg(unknown.size()).arg(numbersIn(unknown)),
      QStringLiteral("继续发送：%1").arg(preview.line())};
  if (c.parser.isSet(drop)) {
    // Dropping runs dropUnknown, then finish on the task id. If either write fails, the command
    // ends Locked.
    if (!journal.dropUnknown(*task) || !journal.finish(task->id))
      return c.fail(Locked, QStringLiteral("无法放弃该任务：本地数据库无法写入"));
    return c.finish(Done, shown + QStringList{QStringLiteral("已放弃该任务")});
  }
  if (!c.parser.isSet(go)) return c.finish(Done, shown);

  if (numbersIn(going) == 0) return c.fail(BadInput, QStringLiteral("没有需要继续发送的号码"));
  tell(shown.join(u'\n'));
  // An overdraw is refused before the question is asked.
  if (preview.overdrawn()) return c.fail(Refused, QStringLiteral("您的余额不足以支付本次发送任务！"));
  // A continued task sends and bills: it is always asked, and numbers that may have gone
  // once go again only when named.
  if (!confirmed(c, c.parser.isSet(yes), QStringLiteral("继续发送：%1？").arg(preview.line())))
    return c.fail(Refused, QStringLiteral("没有发送：请在终端上确认，或加 --yes"));
  // Before sending, the unknown batches are written either way: logUnknown when they will be
  // resent, dropUnknown otherwise. A failed write matters only when unknown batches exist.
  const bool logged = c.parser.isSet(withUnknown) ? journal.logUnknown(*task) : journal.dropUnknown(*task);
  if (!unknown.isEmpty() && !logged)
    return c.fail(Locked, QStringLiteral("无法记录结果未知的批次：本地数据库无法写入"));

  SendTaskInput in = SendTaskInput::fromSession(session);
  in.replacesTask = task->id;
  in.taskId = task->logTask;
  // A continued task always sends each number once.
  in.onceEach = true;
  if (task->grouped()) {
    // Each batch that has numbers becomes its own text group. A batch without its own text or
    // segment count takes the task's.
    for (const JournalBatch& b : going)
      if (!b.numbers.isEmpty())
        in.groups.push_back(TextGroup{b.text.isEmpty() ? task->text : b.text, b.numbers.split(u','),
                                      b.segments > 0 ? b.segments : task->segments});
  } else {
    const QStringList numbers = JournalTask::numbersOf(going);
    in.numbersText = numbers.join(u'\n');
    in.numberCount = int(numbers.size());
    in.messageText = task->text;
    // The segment count is recomputed from the task's text against the account's current limit.
    in.segments = MessageText::count(task->text, MessageText::limitOf(session.maxsmstxt)).segments;
    // A scheduled task keeps its time while it is still to come.
    const QDateTime at = QDateTime::fromString(task->sendTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The original time is kept only if it is valid, the account has timed SMS, and the time is
    // still ahead; otherwise the task is sent at once.
    if (at.isValid() && session.timedsms && at > QDateTime::currentDateTime()) {
      in.scheduled = true;
      in.scheduleDate = at.date();
      in.scheduleHour = at.toString(QStringLiteral("HH"));
      in.scheduleMinute = at.toString(QStringLiteral("mm"));
    }
  }
  return runTask(c, in);
}

// ------------------------------------------------------------------- the command words

struct Word {
  const char* name;
  int (*run)(const QStringList&);
  const char* what;
};
// The order here is the order the commands appear in the usage and in commands().
const Word kWords[] = {
    {"send", send, "发送短信"},         {"resume", resume, "未完成的发送任务：列出、继续或放弃"},
    {"log", log, "列出或导出发送记录"}, {"stats", stats, "统计"},
    {"balance", balance, "查询余额"},   {"replies", replies, "获取并列出回复"},
};

QString usage() {
  QString out = QStringLiteral("用法：comVesko <命令> [选项]，不带命令时打开窗口。\n\n命令：\n");
  for (const Word& w : kWords)
    out += QStringLiteral("  %1  %2\n").arg(QLatin1String(w.name), -10).arg(QString::fromUtf8(w.what));
  out += QStringLiteral(
             "\n每个命令的选项：comVesko <命令> --help\n\n"
             "登录：--account 指定账户（默认为窗口中记住的账户）；密码从标准输入（--password-stdin）、\n"
             "环境变量 COMVESKO_PASSWORD 或窗口中记住的密码读取，不能作为参数给出。\n\n") +
         exitCodesText();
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
  // Only a QCoreApplication is made, so no window is created on this path.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("comVesko"));
  QStringList arguments = QCoreApplication::arguments();
  const QString word = arguments.value(1);
  for (const Word& w : kWords) {
    if (word != QLatin1String(w.name)) continue;
    // The stop signals are installed only once the word names a known command.
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);
    // The database is in use for as long as the command runs: the window does not
    // rewrite the file meanwhile.
    const FileUse use(InstallDir::dataFile(QStringLiteral("db.db")));
    return w.run(arguments);
  }
  // With no word at all only the usage is printed; either way the exit code is BadInput.
  if (!word.isEmpty()) say(stderr, QStringLiteral("没有命令“%1”。").arg(word));
  say(stderr, usage());
  return BadInput;
}

}  // namespace Cli
