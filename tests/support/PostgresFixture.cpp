/*
 * Brings up a disposable PostgreSQL server in several steps. start() finds the server programs,
 * makes the temporary folder once, and hands it to an unprivileged user when running as root. It
 * then runs initdb and, with TLS, creates certificates, and tries pg_ctl start on free ports
 * before running the setup script through psql. Every external program goes through run(), which
 * records the reason for any failure in error_. stop() keeps the folder and port, so a later
 * start() skips initdb and setup and serves the same data. adminSql, addDeskLogin and addDatabase
 * need a running server, since they reach it through the socket in folder() on port_.
 */
#include "PostgresFixture.h"

#include <pwd.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

// A port nobody listens on right now (the server may still lose it to another program before
// it binds: start() then tries another).
quint16 freeLoopbackPort() {
  // Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
  // scope, freeing the port for the server. The result is 0 when even listening fails.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

}  // namespace

PostgresFixture::PostgresFixture() = default;

PostgresFixture::~PostgresFixture() {
  stop();
}

QString PostgresFixture::binDir() {
  // A non-empty VESKO_PG_BINDIR wins over any search.
  const QByteArray env = qgetenv("VESKO_PG_BINDIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  // Debian keeps each major version's programs apart; take the newest.
  QDir lib(QStringLiteral("/usr/lib/postgresql"));
  // The folder names are sorted newest first with numeric comparison, so "16" comes before "9",
  // where plain text order would put "9" first.
  QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCollator numeric;
  numeric.setNumericMode(true);
  std::sort(versions.begin(), versions.end(),
            [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
  for (const QString& v : versions) {
    const QString bin = lib.filePath(v + QStringLiteral("/bin"));
    // A version counts only when both initdb and pg_ctl are executable there.
    if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
        QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
      return bin;
  }
  // Otherwise the folder of initdb found on PATH is used; an empty result makes start() fail with
  // an install hint.
  const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
  return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

QString PostgresFixture::folder() const {
  // Empty until start() has made the temporary folder.
  return dir_ ? dir_->path() : QString();
}

QString PostgresFixture::caFile() const {
  return folder() + QStringLiteral("/ca.crt");
}

bool PostgresFixture::makeCertificates() {
  const QString dir = folder();
  // The extension file puts tlsHost_ into subjectAltName, so the signed server certificate names
  // that host.
  const QString ec = QStringLiteral("ec"), curve = QStringLiteral("ec_paramgen_curve:prime256v1");
  QFile ext(dir + QStringLiteral("/server.ext"));
  if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=DNS:" + tlsHost_.toUtf8() + "\n") < 0) {
    error_ = QStringLiteral("cannot write %1").arg(ext.fileName());
    return false;
  }
  ext.close();
  const QString openssl = QStringLiteral("openssl");
  // Three openssl steps run as the current user: a self-signed CA valid for two days, a server key
  // with a request for tlsHost_, and that request signed by the CA with the extension file. The
  // first failure stops the chain, leaving its reason in error_.
  if (!run(openssl,
           {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
            curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"),
            QStringLiteral("-out"), caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=comVesko test CA")},
           false) ||
      !run(openssl,
           {QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"), curve,
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/server.key"),
            QStringLiteral("-out"), dir + QStringLiteral("/server.csr"), QStringLiteral("-subj"),
            QStringLiteral("/CN=") + tlsHost_},
           false) ||
      !run(openssl,
           {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), dir + QStringLiteral("/server.csr"),
            QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"), dir + QStringLiteral("/ca.key"),
            QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), dir + QStringLiteral("/server.crt"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext.fileName()},
           false))
    return false;
  // The server reads its key only when nobody else can.
  for (const QString& name : {QStringLiteral("/server.key"), QStringLiteral("/server.crt")}) {
    // When the server runs as another user, it must own the key and certificate. Both get
    // owner-only read/write permissions.
    const QByteArray path = QFile::encodeName(dir + name);
    if ((switchUser_ && chown(path.constData(), serverUid_, serverGid_) != 0) ||
        !QFile::setPermissions(dir + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      error_ = QStringLiteral("cannot give %1 to the server's user").arg(dir + name);
      return false;
    }
  }
  return true;
}

// Carries the same connection values as settings(), but as the saved team configuration with team
// mode enabled.
Config::TeamConfig PostgresFixture::teamConfig(const QString& desk) const {
  Config::TeamConfig team;
  team.enabled = true;
  team.host = host();
  team.port = port_;
  team.database = database();
  team.user = deskUser();
  team.password = deskPassword();
  team.desk = desk;
  return team;
}

TeamSettings PostgresFixture::settings(const QString& desk) const {
  TeamSettings s;
  s.host = host();
  s.port = port_;
  s.database = database();
  s.user = deskUser();
  s.password = deskPassword();
  s.desk = desk;
  // Bounds how long a desk using these settings waits for a connection.
  s.connectTimeoutSeconds = 5;
  return s;
}

// Runs a program in folder(), waits for it, and fails on a start error, a timeout, a crash or a
// non-zero exit. On success, stdout goes to `out` when that is given.
bool PostgresFixture::run(const QString& program, const QStringList& args, bool asServerUser, QByteArray* out,
                          int timeoutMs) {
  QProcess p;
  p.setWorkingDirectory(folder());
  QString exe = program;
  QStringList argv = args;
  // As the server user, the program runs under setpriv, for example "setpriv --reuid=N --regid=N
  // --clear-groups -- /bin/initdb -D …".
  if (asServerUser && switchUser_) {
    argv = QStringList{QStringLiteral("--reuid=%1").arg(serverUid_), QStringLiteral("--regid=%1").arg(serverGid_),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
           args;
    exe = QStringLiteral("setpriv");
  }
  p.start(exe, argv);
  if (!p.waitForStarted(10000)) {
    error_ = QStringLiteral("%1: cannot start: %2").arg(exe, p.errorString());
    return false;
  }
  // On timeout the process is killed and given up to 5 s to end, so no child outlives the call.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    error_ = QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(timeoutMs);
    return false;
  }
  // Stdout is read before the exit check, so a failure message holds stderr followed by stdout.
  const QByteArray stdoutBytes = p.readAllStandardOutput();
  if (out) *out = stdoutBytes;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = QStringLiteral("%1 %2 failed (%3): %4")
                 .arg(QFileInfo(program).fileName(), args.join(QLatin1Char(' ')))
                 .arg(p.exitCode())
                 .arg(QString::fromLocal8Bit(p.readAllStandardError() + stdoutBytes).trimmed());
    return false;
  }
  return true;
}

bool PostgresFixture::start() {
  // Calling start() on a running server does nothing and succeeds.
  if (running_) return true;
  const QString bin = binDir();
  if (bin.isEmpty()) {
    error_ = QStringLiteral("no PostgreSQL server programs found (initdb, pg_ctl); install the postgresql package");
    return false;
  }
  // Only the first start creates the folder, runs initdb and certificates, and runs the setup
  // script; a restart reuses all of them.
  const bool fresh = !dir_;
  if (fresh) {
    // A short path: the socket's full name must stay under about 100 bytes.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vpg-XXXXXX"));
    if (!dir_->isValid()) {
      error_ = QStringLiteral("cannot make a temporary folder: %1").arg(dir_->errorString());
      // Dropping the invalid folder lets a later start() try a fresh one.
      dir_.reset();
      return false;
    }
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) pw = getpwnam("nobody");
      if (!pw) {
        error_ = QStringLiteral("running as root and neither user postgres nor nobody exists to run the server");
        return false;
      }
      switchUser_ = true;
      serverUid_ = pw->pw_uid;
      serverGid_ = pw->pw_gid;
      // The server user must own the folder to create the data directory, socket and log in it.
      if (chown(QFile::encodeName(folder()).constData(), serverUid_, serverGid_) != 0) {
        error_ = QStringLiteral("cannot give %1 to the server's user").arg(folder());
        return false;
      }
    }
    QByteArray out;
    // The admin connects over the local socket without a password, while TCP clients need
    // scram-sha-256. UTF8 with the C locale keeps sorting independent of the machine, and -N skips
    // syncing to disk.
    if (!run(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), folder() + QStringLiteral("/data"), QStringLiteral("-U"), adminUser(),
              QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")},
             true, &out))
      return false;
    // The certificates must exist before the first pg_ctl start, since its options name their
    // files.
    if (!tlsHost_.isEmpty() && !makeCertificates()) return false;
  }
  // Up to five attempts. A fresh start takes a new free port on each attempt, while a restart
  // keeps the port it had.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (fresh || port_ == 0) port_ = freeLoopbackPort();
    const QString options = QStringLiteral(
                                "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                "-c full_page_writes=off -c synchronous_commit=off")
                                .arg(port_)
                                .arg(folder()) +
                            (tlsHost_.isEmpty() ? QString()
                                                : QStringLiteral(" -c ssl=on -c ssl_cert_file=%1/server.crt "
                                                                 "-c ssl_key_file=%1/server.key")
                                                      .arg(folder()));
    // pg_ctl -w waits up to 60 s for the server to accept connections. run() allows 90 s, so
    // pg_ctl's own timeout and message come first.
    if (run(bin + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), folder() + QStringLiteral("/data"), QStringLiteral("-l"),
             folder() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
             QStringLiteral("-o"), options, QStringLiteral("start")},
            true, nullptr, 90000)) {
      running_ = true;
      break;
    }
    if (!fresh) break;  // a restart keeps its port: the desks' settings name it
    // After a failed fresh attempt, port() reads 0 until an attempt succeeds.
    port_ = 0;
  }
  // The server log is appended to error_ so a failed start shows why postgres refused.
  if (!running_) {
    QFile log(folder() + QStringLiteral("/server.log"));
    if (log.open(QIODevice::ReadOnly))
      error_ += QStringLiteral("\nserver log:\n") + QString::fromLocal8Bit(log.readAll());
    return false;
  }
  // If setup fails, the server just started is stopped, so isRunning() stays false.
  if (fresh && !runSetup(deskUser(), deskPassword(), database())) {
    stop();
    return false;
  }
  return true;
}

bool PostgresFixture::stop() {
  if (!running_) return true;
  // running_ is cleared before pg_ctl runs, so even a failed stop lets a later start() try pg_ctl
  // start again.
  running_ = false;
  return run(binDir() + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), folder() + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
              QStringLiteral("-w"), QStringLiteral("stop")},
             true);
}

// Runs scripts/team-server.sql as the admin through the socket, against the postgres database. The
// user, password and database reach the script as psql variables.
bool PostgresFixture::runSetup(const QString& user, const QString& password, const QString& db) {
  const QString script = QStringLiteral(VESKO_SOURCE_DIR "/scripts/team-server.sql");
  return run(binDir() + QStringLiteral("/psql"),
             {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), folder(), QStringLiteral("-p"),
              QString::number(port_), QStringLiteral("-U"), adminUser(), QStringLiteral("-d"),
              QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("desk_user=") + user,
              QStringLiteral("-v"), QStringLiteral("desk_password=") + password, QStringLiteral("-v"),
              QStringLiteral("team_db=") + db, QStringLiteral("-f"), script},
             false);
}

// Reruns the setup script with another user name and password, on the team database.
bool PostgresFixture::addDeskLogin(const QString& user, const QString& password) {
  return runSetup(user, password, database());
}

// Reruns the setup script for the desk user with another database name.
bool PostgresFixture::addDatabase(const QString& name) {
  return runSetup(deskUser(), deskPassword(), name);
}

QByteArray PostgresFixture::adminSql(const QString& sql, const QString& db) {
  QByteArray out;
  // -A -t give bare unaligned rows, and ON_ERROR_STOP=1 turns a failing statement into a non-zero
  // exit, which run() treats as a failure.
  if (!run(binDir() + QStringLiteral("/psql"),
           {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), folder(),
            QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), adminUser(), QStringLiteral("-d"),
            db.isEmpty() ? database() : db, QStringLiteral("-c"), sql},
           false, &out))
    return QByteArray();
  // Success with no output becomes a non-null empty array, so callers can tell it from the null
  // array of a failure.
  return out.isNull() ? QByteArray("") : out;
}
