// The team store at an office's full size, on a private PostgreSQL server started here
// (tests/support/PostgresFixture: initdb and pg_ctl in a temporary folder, as an unprivileged
// user when this runs as root; stopped and removed at the end). The server holds 1,000,000
// contacts and 1,000,000 sent rows of the account, loaded with COPY, and a tenth as many of
// another account that row-level security must keep out of every answer (its contacts share
// the account's numbers and name prefixes, its sent rows are the newest on the server).
//
// What the user does, through the program's own windows in team mode (an installation of its
// own whose team settings name this server, the account's team link connected, offscreen):
//  - search: the keyword typed into the address book (TForm4), the field chosen, "查找"
//    clicked, until the team grid holds the rows found (the first 1,000) and has painted
//    them; beside psql's own time for the same statement (\timing) in a session running it
//    again and again. Goal <= 1.5x and under 50 ms. The grid's rows equal psql's, field by
//    field, and hold none of the other account's;
//  - sent log: the "团队记录" node of the sent log (TForm8) clicked, until its grid holds the
//    first page (the newest 200 rows) and has painted them; beside psql's time for the same
//    statement, goal <= 1.5x (psql's time for the first 100 rows is printed too). The rows
//    shown equal psql's.
// The pane's figure is the median of 15 clicks after one not timed, psql's the median of its
// last 15 of 16 runs; pairs in swapped order, a figure is the median of the pairs' ratios.
//
// Extra lines, the team store's calls without a window (TeamStore), each in pairs with its
// reference on the same server in the same run, the order swapped every pair:
//  - search: the address book searched by the start of a number or of a name, the first 100
//    found (TeamStore::searchContacts). Twice over: on the desk's open store beside psql's own
//    time for the same statement, each side running it 16 times in a row in its session and
//    taking the median of the last 15 (so neither pays a new session's catalog reads), goal
//    <= 1.5x and under 50 ms; and a new connection of the store (connect, login, desk role,
//    schema check, account) plus the search beside a whole `psql -c` run of the same
//    statement (same login, desk role and account), goal <= 1.5x;
//  - import: 100,000 contacts into a group (TeamStore::importContacts: COPY into a table of
//    the session, then inserted under row-level security) beside the administrator's psql
//    \copy of the same rows from a file straight into the table, goal <= 2x;
//  - sent log: its first screen, the newest 100 rows (TeamStore::smsRowsPage), the same two
//    ways as the search, goal <= 1.5x;
//  - import through the address book in team mode: the same 100,000 contacts in a workbook,
//    imported with the import dialog into the pane's chosen group (the file read and checked,
//    the team's numbers read for the repeated-number rule, the rows sent and added) until the
//    pane lists the group's 100,000 rows again, beside the same psql \copy, goal <= 2x.
// Every pair checks its output: the rows found and the screen equal psql's row for row and
// hold none of the other account's; the import's count, the rows in the group and a spot row.
// Opening the address book in team mode (which lists every contact of the account) is timed
// once on the way, without a goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "app/AppContext.h"
#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "data/TeamLink.h"
#include "data/TeamStore.h"
#include "data/TeamTree.h"
#include "settings/Config.h"
#include "sms/SentLog.h"
#include "sms/Unit8.h"
#include "support/FakeDialogs.h"
#include "support/PostgresFixture.h"
#include "support/TempInstall.h"
#include "widgets/TeamPaneParts.h"

extern char** environ;

namespace {

constexpr int kContacts = 1000000;
constexpr int kSentRows = 1000000;
constexpr int kOtherRows = 100000;  // the other account's contacts, and its sent rows
constexpr int kImport = 100000;
constexpr int kScreen = 100;
constexpr int kPairs = 7;
constexpr int kImportPairs = 5;
constexpr int kPanePairs = 3;
constexpr double kGoalRatio = 1.5, kGoalImportRatio = 2.0, kGoalSearchMs = 50;
const QString kAccount = QStringLiteral("acme"), kOther = QStringLiteral("rival");

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜",   "秀英", "敏",   "静",   "丽",   "强",   "磊",   "军",
                              "洋", "勇", "艳",   "杰",   "娟",   "涛",   "明",   "超",   "秀兰", "霞",
                              "平", "刚", "桂英", "华",   "建华", "建国", "建军", "玉兰", "丹",   "萍",
                              "鹏", "辉", "玲",   "红",   "斌",   "宇",   "浩",   "凯",   "秀珍", "健",
                              "俊", "帆", "雪",   "帅",   "慧",   "鑫",   "波",   "宁",   "琳",   "晨"};

// The account's contact i: numbers 13800000000 to 13800999999 in a scrambled order, common
// names (王芳 a thousand times), every seventh a company.
QByteArray contactNumber(int i) {
  return "138" + QByteArray::number(qint64(i) * 7919 % 1000000).rightJustified(8, '0');
}
QByteArray contactName(int i) {
  return QByteArray(kSurnames[i % 20]) + kGiven[i / 20 % 50] + (i % 7 == 0 ? "（公司）" : "");
}
// The rival's contacts: the same numbers, a name the searches by name also reach.
QByteArray rivalName(int i) {
  return "王某（别家）" + QByteArray::number(i);
}
const char kRivalMark[] = "别家";

struct Word {
  TeamStore::SearchField field;
  const char* text;
  const char* what;
};
const Word kWords[] = {
    {TeamStore::SearchField::Number, "1380012", "10,000 found"},
    {TeamStore::SearchField::Number, "13800654321", "one found"},
    {TeamStore::SearchField::Name, "王", "55,000 found"},
    {TeamStore::SearchField::Name, "李娜（", "142 found"},
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- psql, run the way a shell runs it, its output kept

struct Psql {
  bool ok = false;
  QByteArray out, err;
  double seconds = 0;  // from the spawn to its exit
};

Psql runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Psql r;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const auto t0 = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned == 0) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&r.out, &r.err};
    int open = 2;
    char buf[65536];
    while (open > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, n);
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = secondsSince(t0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else {
    r.err = "cannot start " + QByteArray(argv[0]) + ": " + strerror(spawned);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  return r;
}

// A statement with its values written in as quoted literals (they are the benchmark's own,
// without quotes), for psql, which has no bound values of its own in this version.
QByteArray withLiterals(QString sql, const QStringList& values) {
  for (qsizetype i = values.size(); i >= 1; --i)
    sql.replace(QStringLiteral("$%1").arg(i), QLatin1Char('\'') + values[i - 1] + QLatin1Char('\''));
  return sql.toUtf8();
}

// psql's unaligned output: rows split by 0x1e, fields by 0x1f, a line per statement that
// returned rows. With \timing each statement's rows are followed by its "Time:" line: the
// rows of each timed statement, and its milliseconds.
struct Statement {
  QList<QByteArrayList> rows;
  double ms = 0;
};
QList<Statement> statementsOf(const QByteArray& out) {
  QList<Statement> statements;
  Statement current;
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("Time: ")) {
      current.ms = line.mid(6, line.indexOf(" ms") - 6).toDouble();
      statements << current;
      current = {};
    } else if (!line.isEmpty()) {
      for (const QByteArray& row : line.split('\x1e')) current.rows << row.split('\x1f');
    }
  }
  if (!current.rows.isEmpty()) statements << current;  // without \timing
  return statements;
}

QByteArrayList fieldsOf(const TeamStore::Contact& c) {
  return {QByteArray::number(c.id),
          QByteArray::number(c.group),
          c.mobno.toUtf8(),
          c.tname.toUtf8(),
          c.othertel.toUtf8(),
          c.memo.toUtf8(),
          QByteArray::number(c.revision),
          c.changedBy.toUtf8(),
          QByteArray::number(c.changedAt.toMSecsSinceEpoch())};
}
QByteArrayList fieldsOf(const TeamStore::SmsRow& r) {
  return {r.id.toString(QUuid::WithoutBraces).toUtf8(),
          r.desk.toUtf8(),
          r.mobno.toUtf8(),
          QByteArray::number(r.num),
          r.msg.toUtf8(),
          r.tag.toUtf8(),
          r.intime.toUtf8()};
}

// ---- the server and its rows

struct Team {
  PostgresFixture pg;
  TeamStore store;  // the desk's open store
  qint64 importGroup = 0;
  QString error;

  TeamSettings settings() const { return pg.settings(QStringLiteral("前台")); }

  // psql on the desk's login over TCP, working as the desk role for the account, as the
  // program's session does.
  Psql desk(const std::vector<QByteArray>& commands) {
    std::vector<std::string> args = {PostgresFixture::binDir().toStdString() + "/psql",
                                     "-X",
                                     "-q",
                                     "-A",
                                     "-t",
                                     "-F",
                                     "\x1f",
                                     "-R",
                                     "\x1e",
                                     "-h",
                                     pg.host().toStdString(),
                                     "-p",
                                     std::to_string(pg.port()),
                                     "-U",
                                     pg.deskUser().toStdString(),
                                     "-d",
                                     pg.database().toStdString(),
                                     "-c",
                                     "SET ROLE comvesko_desk",
                                     "-c",
                                     "SET comvesko.account = '" + kAccount.toStdString() + "'"};
    for (const QByteArray& c : commands) {
      args.push_back("-c");
      args.push_back(c.toStdString());
    }
    return runProgram(args, {"PGPASSWORD=" + pg.deskPassword().toStdString(), "PGAPPNAME=psql"});
  }
  // psql as the server's administrator, through its socket.
  Psql admin(const QByteArray& command) {
    return runProgram({PostgresFixture::binDir().toStdString() + "/psql", "-X", "-q", "-A", "-t", "-v",
                       "ON_ERROR_STOP=1", "-h", pg.folder().toStdString(), "-p", std::to_string(pg.port()), "-U",
                       pg.adminUser().toStdString(), "-d", pg.database().toStdString(), "-c", command.toStdString()},
                      {});
  }
  bool adminOk(const QByteArray& command) {
    const Psql r = admin(command);
    if (!r.ok) error = QStringLiteral("%1: %2").arg(QString::fromUtf8(command.left(200)), QString::fromUtf8(r.err));
    return r.ok;
  }
  // Writes `lines` to a file of the server's folder and loads it with the administrator's \copy.
  bool load(const char* name, const char* columns, const QByteArray& lines) {
    const QString path = pg.folder() + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines) != lines.size()) {
      error = QStringLiteral("cannot write %1").arg(path);
      return false;
    }
    f.close();
    const bool ok = adminOk("\\copy " + QByteArray(columns) + " FROM '" + path.toUtf8() + "'");
    QFile::remove(path);
    return ok;
  }

  bool start() {
    if (!pg.start()) {
      error = pg.errorText();
      return false;
    }
    // The desks connect once: the tables are made, each account gets its groups.
    TeamStore rival;
    if (!store.open(settings(), kAccount, &error) || !rival.open(settings(), kOther, &error)) return false;
    QList<qint64> groups;
    for (int g = 0; g < 10; ++g)
      groups << store.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("分组%1").arg(g), &error);
    importGroup = store.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("导入"), &error);
    const qint64 rivalGroup = rival.addGroup(TeamStore::GroupKind::Contacts, 0, QStringLiteral("别家"), &error);
    if (groups.contains(-1) || importGroup < 0 || rivalGroup < 0) return false;

    std::fprintf(stderr, "filling %d contacts and %d sent rows (and %d of another account each)...\n", kContacts,
                 kSentRows, kOtherRows);
    const auto t0 = Clock::now();
    QByteArray lines;
    lines.reserve(qsizetype(kContacts) * 100);
    for (int i = 0; i < kContacts; ++i)
      lines += "acme\t" + QByteArray::number(groups[i % 10]) + '\t' + contactNumber(i) + '\t' + contactName(i) +
               "\t0755-8" + QByteArray::number(i).rightJustified(7, '0') + "\t老客户，每月回访\t前台\n";
    for (int i = 0; i < kOtherRows; ++i)
      lines +=
          "rival\t" + QByteArray::number(rivalGroup) + '\t' + contactNumber(i) + '\t' + rivalName(i) + "\t\t\t别家\n";
    if (!load("contacts.tsv", "contact (account, group_id, mobno, tname, othertel, memo, changed_by)", lines))
      return false;
    lines.clear();
    lines.reserve(qsizetype(kSentRows) * 160);
    // The account's rows a minute apart in threes through 2025; the rival's all in 2026.
    auto sentRow = [&](const char* account, int i, const QDateTime& at) {
      char id[40];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", unsigned(i), unsigned(i * 2654435761u));
      lines += QByteArray(account) + '\t' + id + '\t' + (i % 3 ? "前台" : "财务") + "\t138" +
               QByteArray::number(i).rightJustified(8, '0') + '\t' + (i % 5 ? "1" : "2") +
               "\t【商城】您的订单已发货，运单号 " + QByteArray::number(1000000 + i) + "，请注意查收。退订回T\t" +
               (i % 7 ? "成功" : "失败") + '\t' + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + '\n';
    };
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < kSentRows; ++i) sentRow("acme", i, start.addSecs(i / 3 * 20));
    for (int i = 0; i < kOtherRows; ++i) sentRow("rival", kSentRows + i, start.addYears(1).addSecs(i));
    if (!load("sent.tsv", "sms_history (account, id, desk, mobno, num, msg, tag, intime)", lines)) return false;
    lines.clear();
    lines.squeeze();
    // Vacuumed and written out, so no checkpoint of the load runs beside the measurements.
    if (!adminOk("VACUUM ANALYZE") || !adminOk("CHECKPOINT")) return false;
    std::fprintf(stderr, "filled in %.0f s\n", secondsSince(t0));
    return true;
  }
};

Team* g_team = nullptr;

// ---- pairs

struct Pairs {
  std::vector<double> ours, reference, ratios;
  void add(double o, double r) {
    ours.push_back(o);
    reference.push_back(r);
    ratios.push_back(o / r);
  }
};
// Per search word, then the sent log: [0] on the open store vs psql's \timing, [1] new
// connection vs a psql -c run.
Pairs g_search[std::size(kWords)][2], g_page[2], g_import, g_paneImport;

// The same rows as psql's, or why not.
template <typename Row>
QString compare(const QList<Row>& ours, const QList<QByteArrayList>& psql) {
  if (ours.size() != psql.size()) return QStringLiteral("%1 rows, psql %2").arg(ours.size()).arg(psql.size());
  for (qsizetype i = 0; i < ours.size(); ++i)
    if (fieldsOf(ours[i]) != psql[i])
      return QStringLiteral("row %1: %2 / psql %3")
          .arg(i)
          .arg(QString::fromUtf8(fieldsOf(ours[i]).join('|')), QString::fromUtf8(psql[i].join('|')));
  return {};
}

// One pair of each kind for a query: ours on the open store and on a new connection; psql in
// a session running the statement again and again (\timing) and in a plain -c run. On the open
// connections the first run is not timed and the figure is the median of the next
// kRepeats (sub-millisecond times on a shared machine). Ours first or psql first, as
// `psqlFirst` says. False (the reason in *why) when an output differs.
constexpr int kRepeats = 15;

template <typename Row, typename Query>
bool queryPairs(const QByteArray& sql, Query query, bool psqlFirst, Pairs* pairs, QString* why) {
  Team& t = *g_team;
  Psql timed, plain;
  auto runPsql = [&] {
    std::vector<QByteArray> commands = {"\\timing on"};
    commands.insert(commands.end(), kRepeats + 1, sql);
    timed = t.desk(commands);
    plain = t.desk({sql});
  };
  if (psqlFirst) runPsql();
  bool ok = false;
  QString error;
  QList<Row> warm = query(t.store, &ok, &error);
  if (!ok) return *why = error, false;
  std::vector<double> warmSeconds;
  for (int i = 0; i < kRepeats; ++i) {
    const auto t0 = Clock::now();
    const QList<Row> again = query(t.store, &ok, &error);
    warmSeconds.push_back(secondsSince(t0));
    if (!ok) return *why = error, false;
    if (again.size() != warm.size()) return *why = QStringLiteral("the same search found another count"), false;
  }
  double coldSeconds = 0;
  QList<Row> cold;
  {
    const auto t0 = Clock::now();
    TeamStore fresh;
    if (!fresh.open(t.settings(), kAccount, &error)) return *why = error, false;
    cold = query(fresh, &ok, &error);
    coldSeconds = secondsSince(t0);
    if (!ok) return *why = error, false;
  }
  if (!psqlFirst) runPsql();
  if (!timed.ok || !plain.ok) return *why = QString::fromUtf8(timed.err + plain.err), false;
  const QList<Statement> timedRuns = statementsOf(timed.out), plainRuns = statementsOf(plain.out);
  if (timedRuns.size() != kRepeats + 1 || plainRuns.size() != 1)
    return *why = QStringLiteral("psql ran %1 and %2 statements").arg(timedRuns.size()).arg(plainRuns.size()), false;
  std::vector<double> psqlSeconds;
  for (qsizetype i = 1; i < timedRuns.size(); ++i) psqlSeconds.push_back(timedRuns[i].ms / 1000);
  for (const QString& diff :
       {compare(warm, plainRuns[0].rows), compare(cold, plainRuns[0].rows), compare(warm, timedRuns.last().rows)})
    if (!diff.isEmpty()) return *why = diff, false;
  if (median(psqlSeconds) <= 0) return *why = QStringLiteral("psql printed no time"), false;
  pairs[0].add(median(warmSeconds), median(psqlSeconds));
  pairs[1].add(coldSeconds, plain.seconds);
  return true;
}

// ---- the program's windows in team mode

// Runs the event loop until `done` holds (false after `timeoutMs`). Waits for events
// rather than sleeping, so a result posted from a worker is taken at once.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QTimer tick;  // wakes the loop to look at the clock
  tick.start(100);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Watches a grid: whether its model got rows (a reset or rows inserted, leaving it not
// empty) since arm(), and whether its viewport painted after the last such change.
class GridWatch : public QObject {
 public:
  explicit GridWatch(QAbstractItemView* grid) : grid_(grid) {
    grid->viewport()->installEventFilter(this);
    const auto changed = [this] {
      changed_ = grid_->model()->rowCount() > 0;
      changedAt_ = Clock::now();
      painted_ = false;
    };
    connect(grid->model(), &QAbstractItemModel::modelReset, this, changed);
    connect(grid->model(), &QAbstractItemModel::rowsInserted, this, changed);
  }
  void arm() { changed_ = painted_ = false; }
  bool drawn() const { return changed_ && painted_; }
  // When the rows came into the model.
  Clock::time_point changedAt() const { return changedAt_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == grid_->viewport() && event->type() == QEvent::Paint && changed_) painted_ = true;
    return false;
  }

 private:
  QAbstractItemView* grid_;
  bool changed_ = false, painted_ = false;
  Clock::time_point changedAt_;
};

struct Panes {
  TempInstall install;
  FakeDialogs dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm4* book = nullptr;
  TForm8* log = nullptr;
  std::unique_ptr<GridWatch> bookWatch, logWatch;
  double bookOpenedSeconds = 0;  // the address book shown: every contact listed
  double rowsInSeconds = 0;      // the last click: until the rows were in the grid's model
  QString error;

  ~Panes() {
    bookWatch.reset();
    logWatch.reset();
    ctx.reset();
    Database::conn1().close();
  }

  // The installation's team settings name the server; the account logged in, its link
  // connected; the address book and the sent log shown side by side.
  bool start(Team& t) {
    const Config::TeamConfig team = t.pg.teamConfig(QStringLiteral("前台"));
    if (!Config(install.file(QStringLiteral("lumex.ini"))).setTeam(team)) return fail("the team settings");
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = kAccount;
    ctx->startTeamLink();
    if (!ctx->teamLink() || !waitUntil([this] { return ctx->teamLink()->isAvailable(); }))
      return fail("the team link did not connect");

    book = ctx->form4;
    book->resize(900, 600);
    const auto t0 = Clock::now();
    book->show();
    if (!QTest::qWaitForWindowExposed(book)) return fail("the address book was not shown");
    if (!waitUntil([this] { return book->teamMode() && book->teamGrid->isEnabled(); }, 600000))
      return fail("the address book did not list the team's contacts");
    bookOpenedSeconds = secondsSince(t0);
    if (book->gridStack->currentWidget() != book->teamGrid || book->teamModel()->rowCount() != kContacts)
      return fail(qPrintable(QStringLiteral("the address book lists %1 contacts").arg(book->teamModel()->rowCount())));
    bookWatch = std::make_unique<GridWatch>(book->teamGrid);

    log = ctx->form8;
    log->resize(900, 600);
    log->move(920, 0);
    log->show();
    if (!QTest::qWaitForWindowExposed(log)) return fail("the sent log was not shown");
    if (teamNode() == nullptr || teamNode()->isHidden()) return fail("the sent log has no team node");
    logWatch = std::make_unique<GridWatch>(log->teamGrid);
    return true;
  }
  bool fail(const char* what) {
    error = QString::fromUtf8(what);
    return false;
  }
  QTreeWidgetItem* teamNode() const {
    for (int i = 0; i < log->tv1->topLevelItemCount(); ++i)
      if (log->tv1->topLevelItem(i)->text(0) == SentLog::kTeamNode) return log->tv1->topLevelItem(i);
    return nullptr;
  }

  // The keyword typed, its field chosen, "查找" clicked: the seconds until the grid holds
  // the rows found and has painted them; a negative value when it did not.
  double search(const Word& word) {
    book->ComboBox1->setCurrentIndex(word.field == TeamStore::SearchField::Name ? 0 : 1);
    book->keystr->setText(QString::fromUtf8(word.text));
    QCoreApplication::processEvents();
    bookWatch->arm();
    const auto t0 = Clock::now();
    QTest::mouseClick(book->btsch, Qt::LeftButton);
    if (!waitUntil([this] { return bookWatch->drawn() && book->teamGrid->isEnabled(); })) return -1;
    rowsInSeconds = std::chrono::duration<double>(bookWatch->changedAt() - t0).count();
    return secondsSince(t0);
  }
  // "团队记录" clicked: the seconds until the grid holds the first page and has painted it.
  double sentLog() {
    QCoreApplication::processEvents();
    logWatch->arm();
    const QRect at = log->tv1->visualItemRect(teamNode());
    const auto t0 = Clock::now();
    QTest::mouseClick(log->tv1->viewport(), Qt::LeftButton, {}, at.center());
    if (!waitUntil([this] { return logWatch->drawn() && !log->teamBusy(); })) return -1;
    rowsInSeconds = std::chrono::duration<double>(logWatch->changedAt() - t0).count();
    return secondsSince(t0);
  }

  // The rows the address book's grid shows, as psql prints them.
  QList<QByteArrayList> bookRows() const {
    QList<QByteArrayList> out;
    for (const TeamTree::Row& r : book->teamModel()->rows())
      out << QByteArrayList{QByteArray::number(r.id),
                            QByteArray::number(r.group),
                            r.fields.value(0).toUtf8(),
                            r.fields.value(1).toUtf8(),
                            r.fields.value(2).toUtf8(),
                            r.fields.value(3).toUtf8(),
                            QByteArray::number(r.revision),
                            r.changedBy.toUtf8(),
                            QByteArray::number(r.changedAt.toMSecsSinceEpoch())};
    return out;
  }
  // The cells of the sent log's team grid, row by row.
  QList<QByteArrayList> logCells() const {
    const QAbstractItemModel* m = log->teamGrid->model();
    QList<QByteArrayList> out;
    for (int r = 0; r < m->rowCount(); ++r) {
      QByteArrayList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString().toUtf8();
      out << cells;
    }
    return out;
  }
};

Panes* g_panes = nullptr;

// Compares rows shown with psql's, row for row; the reason they differ, or empty.
QString compareShown(const QList<QByteArrayList>& shown, const QList<QByteArrayList>& psql) {
  if (shown.size() != psql.size()) return QStringLiteral("%1 rows shown, psql %2").arg(shown.size()).arg(psql.size());
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (shown[i] != psql[i])
      return QStringLiteral("row %1: %2 / psql %3")
          .arg(i)
          .arg(QString::fromUtf8(shown[i].join('|')), QString::fromUtf8(psql[i].join('|')));
  return {};
}

// psql's time for `sql` in a session running it kRepeats + 1 times (the median of the last
// kRepeats) and the rows of its last run; false (the reason in *why) when it failed.
bool psqlTimed(const QByteArray& sql, double* seconds, QList<QByteArrayList>* rows, QString* why) {
  std::vector<QByteArray> commands = {"\\timing on"};
  commands.insert(commands.end(), kRepeats + 1, sql);
  const Psql timed = g_team->desk(commands);
  if (!timed.ok) return *why = QString::fromUtf8(timed.err), false;
  const QList<Statement> runs = statementsOf(timed.out);
  if (runs.size() != kRepeats + 1) return *why = QStringLiteral("psql ran %1 statements").arg(runs.size()), false;
  std::vector<double> s;
  for (qsizetype i = 1; i < runs.size(); ++i) s.push_back(runs[i].ms / 1000);
  *seconds = median(s);
  *rows = runs.last().rows;
  if (*seconds <= 0) return *why = QStringLiteral("psql printed no time"), false;
  return true;
}

// The pane's work run once untimed and kRepeats times timed: the median, or false (the
// reason in *why).
// The median of the times until the rows were in the model goes to *rowsIn.
bool paneTimed(const std::function<double()>& work, double* seconds, double* rowsIn, QString* why) {
  std::vector<double> s, in;
  for (int i = 0; i <= kRepeats; ++i) {
    const double t = work();
    if (t < 0) return *why = QStringLiteral("the pane did not show the rows within a minute"), false;
    if (i > 0) {
      s.push_back(t);
      in.push_back(g_panes->rowsInSeconds);
    }
  }
  *seconds = median(s);
  *rowsIn = median(in);
  return true;
}

Pairs g_paneSearch[std::size(kWords)], g_paneLog;
// Per pair: the pane's time until the rows were in the grid's model (the rest is drawing).
std::vector<double> g_paneSearchRowsIn[std::size(kWords)], g_paneLogRowsIn;
std::vector<double> g_paneLogPsql100;  // psql's time for the first 100 rows, beside each pair

void BM_PaneSearch(benchmark::State& state) {
  if (!g_panes) return state.SkipWithError("no windows");
  const int w = int(state.range(0));
  const Word& word = kWords[w];
  state.SetLabel(word.what);
  const QString text = QString::fromUtf8(word.text);
  const QByteArray sql =
      withLiterals(TeamStore::searchContactsStatement(word.field), {text, QString::number(TeamTree::kSearchLimit)});
  int round = 0;
  for (auto _ : state) {
    const bool psqlFirst = round++ % 2 == 1;
    double pane = 0, psql = 0, rowsIn = 0;
    QList<QByteArrayList> psqlRows;
    QString why;
    bool ok = true;
    for (int side = 0; side < 2 && ok; ++side)
      ok = (side == 0) == psqlFirst ? psqlTimed(sql, &psql, &psqlRows, &why)
                                    : paneTimed([&] { return g_panes->search(word); }, &pane, &rowsIn, &why);
    if (ok) why = compareShown(g_panes->bookRows(), psqlRows);
    if (ok && why.isEmpty())
      for (const TeamTree::Row& r : g_panes->book->teamModel()->rows())
        if (r.fields.value(1).contains(QLatin1String(kRivalMark))) why = QStringLiteral("another account's contact");
    if (!ok || !why.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("address book search \"%1\": %2").arg(text, why)));
      break;
    }
    g_paneSearch[w].add(pane, psql);
    g_paneSearchRowsIn[w].push_back(rowsIn);
    state.SetIterationTime(pane);
  }
  state.counters["shown"] = double(g_panes->book->teamModel()->rowCount());
}
BENCHMARK(BM_PaneSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void BM_PaneSentLog(benchmark::State& state) {
  if (!g_panes) return state.SkipWithError("no windows");
  const QByteArray sql =
      withLiterals(TeamStore::smsRowsPageStatement(false), {QString::number(SentLog::kTeamPageRows)});
  const QByteArray sql100 = withLiterals(TeamStore::smsRowsPageStatement(false), {QString::number(kScreen)});
  int round = 0;
  for (auto _ : state) {
    const bool psqlFirst = round++ % 2 == 1;
    double pane = 0, psql = 0, psql100 = 0, rowsIn = 0;
    QList<QByteArrayList> psqlRows, rows100;
    QString why;
    bool ok = true;
    for (int side = 0; side < 2 && ok; ++side)
      ok = (side == 0) == psqlFirst
               ? psqlTimed(sql, &psql, &psqlRows, &why) && psqlTimed(sql100, &psql100, &rows100, &why)
               : paneTimed([] { return g_panes->sentLog(); }, &pane, &rowsIn, &why);
    if (ok) {
      // The grid's columns: desk, status, count, time, text.
      QList<QByteArrayList> expected;
      for (const QByteArrayList& r : psqlRows)
        expected << QByteArrayList{r.value(1), r.value(5), r.value(3), r.value(6), r.value(4)};
      why = compareShown(g_panes->logCells(), expected);
    }
    if (ok && why.isEmpty())
      for (const QByteArrayList& r : psqlRows)
        if (r.value(6) >= "2026") why = QStringLiteral("another account's row");
    if (!ok || !why.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("team sent log: %1").arg(why)));
      break;
    }
    g_paneLog.add(pane, psql);
    g_paneLogPsql100.push_back(psql100);
    g_paneLogRowsIn.push_back(rowsIn);
    state.SetIterationTime(pane);
  }
}
BENCHMARK(BM_PaneSentLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void BM_SearchContacts(benchmark::State& state) {
  if (!g_team) return state.SkipWithError("no server");
  const int w = int(state.range(0));
  const Word& word = kWords[w];
  state.SetLabel(word.what);
  const QString text = QString::fromUtf8(word.text);
  const QByteArray sql = withLiterals(TeamStore::searchContactsStatement(word.field), {text, QString::number(kScreen)});
  int round = 0;
  for (auto _ : state) {
    QString why;
    const auto query = [&](TeamStore& s, bool* ok, QString* error) {
      return s.searchContacts(text, kScreen, word.field, ok, error);
    };
    if (!queryPairs<TeamStore::Contact>(sql, query, round++ % 2 == 1, g_search[w], &why)) {
      state.SkipWithError(qPrintable(QStringLiteral("search \"%1\": %2").arg(text, why)));
      break;
    }
    state.SetIterationTime(g_search[w][0].ours.back());
  }
  // What the screen shows: as many as asked for (or all there are), none of the rival's.
  const QList<TeamStore::Contact> found = g_team->store.searchContacts(text, kScreen, word.field);
  for (const TeamStore::Contact& c : found)
    if (c.tname.contains(QLatin1String(kRivalMark))) state.SkipWithError("another account's contact was found");
  if (found.isEmpty()) state.SkipWithError("nothing found");
  state.counters["shown"] = double(found.size());
}
BENCHMARK(BM_SearchContacts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void BM_SentLogFirstScreen(benchmark::State& state) {
  if (!g_team) return state.SkipWithError("no server");
  const QByteArray sql = withLiterals(TeamStore::smsRowsPageStatement(false), {QString::number(kScreen)});
  int round = 0;
  for (auto _ : state) {
    QString why;
    const auto query = [](TeamStore& s, bool* ok, QString* error) { return s.smsRowsPage(kScreen, {}, ok, error); };
    if (!queryPairs<TeamStore::SmsRow>(sql, query, round++ % 2 == 1, g_page, &why)) {
      state.SkipWithError(qPrintable(QStringLiteral("sent log: %1").arg(why)));
      break;
    }
    state.SetIterationTime(g_page[0].ours.back());
  }
  const QList<TeamStore::SmsRow> screen = g_team->store.smsRowsPage(kScreen);
  if (screen.size() != kScreen) state.SkipWithError("the first screen is not full");
  for (const TeamStore::SmsRow& r : screen)
    if (r.intime >= QLatin1String("2026")) state.SkipWithError("another account's row is on the screen");
}
BENCHMARK(BM_SentLogFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

// The import's rows: new numbers, the account's usual names, one of them checked afterwards.
constexpr int kSpot = 54321;
QList<TeamStore::Contact> importRows() {
  QList<TeamStore::Contact> rows(kImport);
  for (int i = 0; i < kImport; ++i) {
    rows[i].mobno = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    rows[i].tname = QString::fromUtf8(contactName(i));
    rows[i].othertel = QStringLiteral("020-3%1").arg(i, 7, 10, QLatin1Char('0'));
    rows[i].memo = QStringLiteral("展会名单 第%1号").arg(i);
  }
  return rows;
}

// The group's rows after an import: their count and the spot row, or why not.
QString checkImport(Team& t) {
  const Psql r = t.admin(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE mobno = '139%1' AND tname = '%2' "
                                        "AND memo = '展会名单 第%3号') FROM contact WHERE account = 'acme' AND "
                                        "group_id = %4")
                             .arg(kSpot, 8, 10, QLatin1Char('0'))
                             .arg(QString::fromUtf8(contactName(kSpot)))
                             .arg(kSpot)
                             .arg(t.importGroup)
                             .toUtf8());
  const QByteArray expected = QByteArray::number(kImport) + "|1";
  if (!r.ok || r.out.trimmed() != expected)
    return QStringLiteral("the group holds %1 (expected %2) %3")
        .arg(QString::fromUtf8(r.out.trimmed()), QString::fromUtf8(expected), QString::fromUtf8(r.err));
  return {};
}

// The reference's file: the import's rows as the administrator would load them; its path, or
// empty.
QString writeReferenceFile(Team& t, const QList<TeamStore::Contact>& rows) {
  const QString path = t.pg.folder() + QStringLiteral("/import.tsv");
  QByteArray lines;
  for (const TeamStore::Contact& c : rows)
    lines += "acme\t" + QByteArray::number(t.importGroup) + '\t' + c.mobno.toUtf8() + '\t' + c.tname.toUtf8() + '\t' +
             c.othertel.toUtf8() + '\t' + c.memo.toUtf8() + "\t前台\n";
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(lines) == lines.size() ? path : QString();
}
QByteArray referenceCopy(const QString& path) {
  return "\\copy contact (account, group_id, mobno, tname, othertel, memo, changed_by) FROM '" + path.toUtf8() + "'";
}
// Between runs the imported rows go and the table is vacuumed, so each run meets the same table.
bool resetImport(Team& t) {
  return t.adminOk("DELETE FROM contact WHERE group_id = " + QByteArray::number(t.importGroup)) &&
         t.adminOk("VACUUM ANALYZE contact");
}

void BM_ImportContacts(benchmark::State& state) {
  if (!g_team) return state.SkipWithError("no server");
  Team& t = *g_team;
  const QList<TeamStore::Contact> rows = importRows();
  const QString path = writeReferenceFile(t, rows);
  if (path.isEmpty()) return state.SkipWithError("no file");
  const QByteArray copy = referenceCopy(path);
  auto reset = [&] { return resetImport(t); };
  int round = 0;
  for (auto _ : state) {
    const bool psqlFirst = round++ % 2 == 1;
    double ours = 0, reference = 0;
    QString why;
    for (int side = 0; side < 2 && why.isEmpty(); ++side) {
      if (!reset()) {
        why = t.error;
        break;
      }
      if ((side == 0) == psqlFirst) {
        const Psql r = t.admin(copy);
        reference = r.seconds;
        if (!r.ok) why = QString::fromUtf8(r.err);
      } else {
        QString error;
        const auto t0 = Clock::now();
        const qint64 n = t.store.importContacts(rows, t.importGroup, &error);
        ours = secondsSince(t0);
        if (n != kImport) why = QStringLiteral("imported %1: %2").arg(n).arg(error);
      }
      if (why.isEmpty()) why = checkImport(t);
    }
    if (!why.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("import: %1").arg(why)));
      break;
    }
    g_import.add(ours, reference);
    state.SetIterationTime(ours);
  }
  reset();
  QFile::remove(path);
}
BENCHMARK(BM_ImportContacts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kImportPairs);

// Runs the event loop until `done` holds or `seconds` passed; whether it holds.
template <typename Done>
bool waitFor(Done done, double seconds = 600) {
  const auto t0 = Clock::now();
  while (!done()) {
    if (secondsSince(t0) > seconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The program's windows as desk B uses them: the address book in team mode on the import group.
struct PaneDesk {
  TempInstall install;
  FakeDialogs dialogs;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TeamLink> link;
  TForm4* book = nullptr;
  QString error;

  bool idle() const { return book->TreeView1->isEnabled() && book->teamGrid->isEnabled(); }
  bool start(Team& t) {
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = kAccount;
    link = std::make_unique<TeamLink>(Database::conn1(), t.pg.settings(QStringLiteral("前台")), kAccount);
    link->start();
    if (!waitFor([&] { return link->isAvailable(); }, 30)) return error = link->lastError(), false;
    book = ctx->form4;
    book->resize(900, 560);
    book->show();
    if (!waitFor([&] { return book->teamMode() && idle() && TeamPane::nodeOf(book->TreeView1, t.importGroup); }, 120))
      return error = QStringLiteral("the address book did not list the team"), false;
    book->TreeView1->setCurrentItem(TeamPane::nodeOf(book->TreeView1, t.importGroup));
    if (!waitFor([&] { return book->groupKey() == t.importGroup && idle(); }, 120))
      return error = QStringLiteral("the import group was not chosen"), false;
    return true;
  }
  // The pane lists the group again (emptied between runs) and is idle.
  bool listEmptyGroup() {
    book->refill();
    return waitFor([&] { return idle() && book->teamModel()->rowCount() == 0; }, 120);
  }
};

void BM_ImportThroughPane(benchmark::State& state) {
  if (!g_team) return state.SkipWithError("no server");
  Team& t = *g_team;
  PaneDesk desk;
  if (!desk.start(t)) return state.SkipWithError(qPrintable(QStringLiteral("pane: %1").arg(desk.error)));
  const QList<TeamStore::Contact> rows = importRows();
  const QString reference = writeReferenceFile(t, rows);
  // The workbook the user imports: the same rows, written as the address book exports them.
  const QString workbook = desk.install.file(QStringLiteral("展会名单.xlsx"));
  const ExportResult written = ExportRecordsToSheet(workbook, ExportTables::addressBook(), [&](SheetRowWriter& out) {
    for (const TeamStore::Contact& c : rows)
      if (!out.addRow(QStringList{c.mobno, c.tname, c.othertel, c.memo})) return false;
    return true;
  });
  if (reference.isEmpty() || !written.ok) return state.SkipWithError("no files");
  const QString told = QStringLiteral("已导入 100,000 行；0 行号码无效，0 行重复（未导入）");
  TForm9* dialog = desk.ctx->form9;
  int round = 0;
  for (auto _ : state) {
    const bool psqlFirst = round++ % 2 == 1;
    double ours = 0, ref = 0;
    QString why;
    for (int side = 0; side < 2 && why.isEmpty(); ++side) {
      if (!resetImport(t) || !desk.listEmptyGroup()) {
        why = QStringLiteral("reset: %1").arg(t.error);
        break;
      }
      if ((side == 0) == psqlFirst) {
        const Psql r = t.admin(referenceCopy(reference));
        ref = r.seconds;
        if (!r.ok) why = QString::fromUtf8(r.err);
      } else {
        // The dialog opened on the workbook, its analysis done (the user reads the summary),
        // then timed from the click on 导入数据 to the pane listing the group again.
        desk.dialogs.clear();
        dialog->actionpg->setText(QStringLiteral("form4"));
        dialog->Edit1->setText(workbook);
        dialog->show();
        if (!waitFor([&] {
              return dialog->importView->analysis().ok && dialog->importView->analysis().accepted == kImport &&
                     !dialog->groupLabel->text().startsWith(QStringLiteral("正在"));
            })) {
          why = QStringLiteral("the dialog's analysis: %1").arg(dialog->importView->summary->text());
          break;
        }
        const auto t0 = Clock::now();
        dialog->LbSpeedButton1->click();
        const bool shown = waitFor(
            [&] { return !dialog->isVisible() && desk.idle() && desk.book->teamModel()->rowCount() == kImport; });
        ours = secondsSince(t0);
        if (!shown || desk.dialogs.texts().size() != 1 || !desk.dialogs.texts()[0].contains(told))
          why = QStringLiteral("the pane lists %1 rows; said: %2")
                    .arg(desk.book->teamModel()->rowCount())
                    .arg(desk.dialogs.texts().join(u'|'));
        dialog->hide();
      }
      if (why.isEmpty()) why = checkImport(t);
    }
    if (!why.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("import through the pane: %1").arg(why)));
      break;
    }
    g_paneImport.add(ours, ref);
    state.SetIterationTime(ours);
  }
  resetImport(t);
  QFile::remove(reference);
}
BENCHMARK(BM_ImportThroughPane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPanePairs);

const char* verdict(bool met) {
  return met ? "met" : "missed";
}

void report() {
  for (size_t w = 0; w < std::size(kWords); ++w) {
    const Pairs& p = g_paneSearch[w];
    if (p.ratios.empty()) continue;
    const char* by = kWords[w].field == TeamStore::SearchField::Name ? "name" : "number";
    const double ms = median(p.ours) * 1000, r = median(p.ratios);
    std::printf(
        "search 1,000,000 team contacts by %s \"%s\" (%s, first %d shown) in the address book, typed and clicked "
        "until the grid has drawn the rows / psql's time for the statement: %.2fx, %.2f ms (rows in the grid after "
        "%.2f ms; psql %.2f ms) (goal <= %.1fx and < %.0f ms) %s\n",
        by, kWords[w].text, kWords[w].what, TeamTree::kSearchLimit, r, ms, median(g_paneSearchRowsIn[w]) * 1000,
        median(p.reference) * 1000, kGoalRatio, kGoalSearchMs, verdict(r <= kGoalRatio && ms < kGoalSearchMs));
  }
  if (!g_paneLog.ratios.empty()) {
    const double r = median(g_paneLog.ratios);
    std::printf(
        "team sent log over 1,000,000 rows in the sent log, \"%s\" clicked until the grid has drawn the first page "
        "of %d / psql's time for the statement: %.2fx, %.2f ms (rows in the grid after %.2f ms; psql %.2f ms, %.2f "
        "ms for the first %d) (goal <= %.1fx) %s\n",
        qPrintable(SentLog::kTeamNode), SentLog::kTeamPageRows, r, median(g_paneLog.ours) * 1000,
        median(g_paneLogRowsIn) * 1000, median(g_paneLog.reference) * 1000, median(g_paneLogPsql100) * 1000, kScreen,
        kGoalRatio, verdict(r <= kGoalRatio));
  }
  if (g_panes)
    std::printf(
        "(extra) the address book opened in team mode, every one of 1,000,000 contacts listed: %.1f s (no goal)\n",
        g_panes->bookOpenedSeconds);
  std::printf("(extra lines below: the team store's calls without a window)\n");
  for (size_t w = 0; w < std::size(kWords); ++w) {
    const Pairs& warm = g_search[w][0];
    const Pairs& cold = g_search[w][1];
    if (warm.ratios.empty()) continue;
    const char* by = kWords[w].field == TeamStore::SearchField::Name ? "name" : "number";
    const double ms = median(warm.ours) * 1000, r = median(warm.ratios), rc = median(cold.ratios);
    std::printf(
        "(extra, store) search 1,000,000 team contacts by %s \"%s\" (%s, first %d), open store / psql's time for "
        "the statement: "
        "%.2fx, %.2f ms (psql %.2f ms) (goal <= %.1fx and < %.0f ms) %s\n",
        by, kWords[w].text, kWords[w].what, kScreen, r, ms, median(warm.reference) * 1000, kGoalRatio, kGoalSearchMs,
        verdict(r <= kGoalRatio && ms < kGoalSearchMs));
    std::printf(
        "(extra, store) search 1,000,000 team contacts by %s \"%s\", new connection and search / psql -c run: "
        "%.2fx, %.1f ms "
        "(psql %.1f ms) (goal <= %.1fx) %s\n",
        by, kWords[w].text, rc, median(cold.ours) * 1000, median(cold.reference) * 1000, kGoalRatio,
        verdict(rc <= kGoalRatio));
  }
  if (!g_import.ratios.empty()) {
    const double r = median(g_import.ratios);
    std::printf(
        "(extra, store) import 100,000 contacts into the team store / psql \\copy: %.2fx, %.0f ms (psql %.0f ms) (goal "
        "<= %.1fx) "
        "%s\n",
        r, median(g_import.ours) * 1000, median(g_import.reference) * 1000, kGoalImportRatio,
        verdict(r <= kGoalImportRatio));
  }
  if (!g_page[0].ratios.empty()) {
    const double r = median(g_page[0].ratios), rc = median(g_page[1].ratios);
    std::printf(
        "(extra, store) team sent log over 1,000,000 rows, first screen of %d, open store / psql's time for the "
        "statement: %.2fx, "
        "%.2f ms (psql %.2f ms) (goal <= %.1fx) %s\n",
        kScreen, r, median(g_page[0].ours) * 1000, median(g_page[0].reference) * 1000, kGoalRatio,
        verdict(r <= kGoalRatio));
    std::printf(
        "(extra, store) team sent log over 1,000,000 rows, first screen, new connection / psql -c run: %.2fx, %.1f "
        "ms (psql %.1f "
        "ms) (goal <= %.1fx) %s\n",
        rc, median(g_page[1].ours) * 1000, median(g_page[1].reference) * 1000, kGoalRatio, verdict(rc <= kGoalRatio));
  }
  if (!g_paneImport.ratios.empty()) {
    const double r = median(g_paneImport.ratios);
    std::printf(
        "import 100,000 contacts from a workbook through the address book in team mode, click to the group listed "
        "again / psql \\copy: %.2fx, %.0f ms (psql %.0f ms) (goal <= %.1fx) %s\n",
        r, median(g_paneImport.ours) * 1000, median(g_paneImport.reference) * 1000, kGoalImportRatio,
        verdict(r <= kGoalImportRatio));
  }
  std::printf(
      "(medians of %d pairs, %d for the import, %d for the import through the pane, order swapped every pair; the "
      "machine is shared, so figures vary from run to run)\n",
      kPairs, kImportPairs, kPanePairs);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto team = std::make_unique<Team>();
  if (!team->start()) {
    std::fprintf(stderr, "the team server could not be prepared: %s\n", qPrintable(team->error));
    return 1;
  }
  g_team = team.get();
  std::fprintf(stderr, "opening the windows in team mode...\n");
  auto panes = std::make_unique<Panes>();
  if (panes->start(*team))
    g_panes = panes.get();
  else
    std::fprintf(stderr, "the windows could not be prepared: %s\n", qPrintable(panes->error));
  RatioReporter reporter;
  reporter.line(report);
  const int rc = RunBenchmarks(argc, argv, reporter);
  g_panes = nullptr;
  panes.reset();
  g_team = nullptr;
  team.reset();  // the server stops, its folder goes
  return rc;
}
