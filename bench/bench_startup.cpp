// Start of the program until its login window is on the screen, on an X server of the
// benchmark's own (Xvfb), the way a user starts it: the real comVesko executable, copied
// into an installation directory of its own with its db.db.
//  - a db.db whose sent log holds 1,000,000 rows, beside the same start with an empty db.db
//    (the start must not grow with the history);
//  - the start with an empty db.db, beside a bare Qt program showing one label (this
//    program started again with --bare-label).
// A start ends when the X server maps the process's first top-level window; the window is
// checked to be the process's own and, for comVesko, the login window's size. The starts
// run in turns (bare, empty, 1,000,000 rows, the order rotating each round); each round
// gives one ratio per pair, and the medians are the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "SentLogFile.h"
#include "data/DatabaseMaintenance.h"
#include "settings/InstallSettings.h"

extern char** environ;

namespace {

constexpr qint64 kRows = 1000000;
constexpr double kGoalHistory = 1.2;  // 1,000,000 rows / empty
constexpr double kGoalBare = 4.0;     // empty / bare Qt label
constexpr int kLoginWidth = 360, kLoginHeight = 225;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : extraEnv)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An X server of the benchmark's own.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {}, fds[1]);
    close(fds[1]);
    if (pid < 0) return false;
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return false;
    display = ":" + std::string(buf, size_t(n));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// One start: the seconds from the spawn to the map of the process's first top-level
// window; nothing when no such window came, or (`loginSize`) it is not the login window.
std::optional<double> timeStart(const XServer& x, const std::vector<std::string>& args, const QString& runtimeDir,
                                bool loginSize) {
  xcb_connection_t* c = xcb_connect(x.display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot reach the X server %s\n", x.display.c_str());
    xcb_disconnect(c);
    return std::nullopt;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  QDir().mkpath(runtimeDir);
  QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid =
      spawn(args, {"DISPLAY=" + x.display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtimeDir.toStdString(),
                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtimeDir.toStdString() + "/no-bus"});
  std::optional<double> seconds;
  xcb_window_t mapped = 0;
  const int fd = xcb_get_file_descriptor(c);
  while (pid > 0 && !mapped) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{30, 0};
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (!m->override_redirect) mapped = m->window;
      }
      free(e);
      continue;
    }
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) break;
  }
  if (mapped) {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The window is the started process's own (_NET_WM_PID) and, for the program, the
    // login window (its fixed size).
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    uint32_t owner = 0;
    if (atom) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c, xcb_get_property(c, 0, mapped, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      if (p && xcb_get_property_value_length(p) == 4) std::memcpy(&owner, xcb_get_property_value(p), 4);
      free(p);
      free(atom);
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, mapped), nullptr);
    const bool sized = g && g->width == kLoginWidth && g->height == kLoginHeight;
    free(g);
    if (owner != uint32_t(pid) || (loginSize && !sized)) {
      std::fprintf(stderr, "%s: window of pid %u (started %d), login size %d\n", args[0].c_str(), owner, int(pid),
                   int(sized));
      seconds.reset();
    }
  } else {
    std::fprintf(stderr, "%s: no window within 30 s\n", args[0].c_str());
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  xcb_disconnect(c);
  return seconds;
}

struct Installs {
  QTemporaryDir dir;
  std::string emptyProgram, bigProgram;
  bool ready = false;
  Installs() {
    const QString program = QStringLiteral(VESKO_BIN_DIR "/comVesko");
    const QByteArray key = InstallSettings::current().databasePassword.toUtf8();
    for (const QString name : {QStringLiteral("empty"), QStringLiteral("big")}) {
      const QString install = dir.filePath(name);
      if (!QDir().mkpath(install) || !QFile::copy(program, install + "/comVesko")) {
        std::fprintf(stderr, "cannot install %s\n", qPrintable(program));
        return;
      }
      QFile::setPermissions(install + "/comVesko", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      const QString db = install + "/db.db";
      const bool made =
          name == QStringLiteral("big") ? makeSentLogFile(db, key, kRows) : DbMaintenance::createDatabase(db, key);
      if (!made) return;
    }
    emptyProgram = dir.filePath("empty/comVesko").toStdString();
    bigProgram = dir.filePath("big/comVesko").toStdString();
    ready = true;
  }
};

std::vector<double> g_bare, g_empty, g_big, g_historyRatios, g_bareRatios;

void BM_StartToLoginWindow(benchmark::State& state) {
  Installs installs;
  XServer x;
  if (!installs.ready || !x.start()) {
    state.SkipWithError(!installs.ready ? "no installation" : "Xvfb did not start");
    return;
  }
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  int round = 0;
  int runs = 0;
  auto start = [&](int which) -> std::optional<double> {
    const QString rt = installs.dir.filePath(QStringLiteral("rt-%1").arg(runs++));
    if (which == 0) return timeStart(x, {self, "--bare-label"}, rt, false);
    return timeStart(x, {which == 1 ? installs.emptyProgram : installs.bigProgram}, rt, true);
  };
  // Once each first: the first start writes the INI and warms the caches.
  for (int which : {0, 1, 2}) start(which);
  for (auto _ : state) {
    std::optional<double> t[3];
    for (int k = 0; k < 3; ++k) {
      const int which = (round + k) % 3;
      t[which] = start(which);
    }
    ++round;
    if (!t[0] || !t[1] || !t[2]) {
      std::fprintf(stderr, "round %d: %d %d %d\n", round, bool(t[0]), bool(t[1]), bool(t[2]));
      state.SkipWithError("a start did not show its window (or not the login window)");
      return;
    }
    state.SetIterationTime(*t[2]);
    g_bare.push_back(*t[0]);
    g_empty.push_back(*t[1]);
    g_big.push_back(*t[2]);
    g_historyRatios.push_back(*t[2] / *t[1]);
    g_bareRatios.push_back(*t[1] / *t[0]);
  }
}
BENCHMARK(BM_StartToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

int bareLabel(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("登录"));
  label.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-label") == 0) return bareLabel(argc, argv);
  QCoreApplication app(argc, argv);
  RatioReporter reporter;
  reporter.line([] {
    if (g_historyRatios.empty()) return;
    std::printf(
        "starts to the window: bare label %.0f ms, empty db.db %.0f ms, 1,000,000-row db.db %.0f ms "
        "(medians of %zu rounds)\n",
        median(g_bare) * 1000, median(g_empty) * 1000, median(g_big) * 1000, g_historyRatios.size());
    const double history = median(g_historyRatios);
    std::printf("start to login window, 1,000,000-row db.db / empty db.db: %.2fx (goal %.1fx) %s\n", history,
                kGoalHistory, history <= kGoalHistory ? "met" : "missed");
    const double bare = median(g_bareRatios);
    std::printf("start to login window, empty db.db / a bare Qt window with one label: %.2fx (goal %.1fx) %s\n", bare,
                kGoalBare, bare <= kGoalBare ? "met" : "missed");
  });
  return RunBenchmarks(argc, argv, reporter);
}
