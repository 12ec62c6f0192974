#pragma once
// A private PostgreSQL server for a test: initdb into a temporary folder, started with pg_ctl
// on a free loopback port (its socket in the same folder), prepared with scripts/team-server.sql
// (the owner and desk roles, a desk login with a password, the team database), stopped and
// removed at the end. The server refuses to run as root: when the test runs as root, the
// server's programs run as an unprivileged user (postgres when it exists, otherwise nobody)
// who owns the folder.
//
// The fixture's administrator connects through the socket without a password; desks connect
// over TCP with the password, as a real desk does.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "data/TeamStore.h"
#include "settings/Config.h"

class PostgresFixture {
 public:
  PostgresFixture();
  ~PostgresFixture();  // stops the server, removes its folder
  PostgresFixture(const PostgresFixture&) = delete;
  PostgresFixture& operator=(const PostgresFixture&) = delete;

  // Starts and prepares the server; false with the reason in errorText().
  bool start();
  // Before the first start: the server offers TLS with a certificate for `certHost`, signed
  // by a certificate authority made for this fixture (caFile()).
  void useTls(const QString& certHost) { tlsHost_ = certHost; }
  QString caFile() const;
  // Stops the server (fast); the folder stays until the fixture ends, so start() again
  // brings the same data back on the same port.
  bool stop();
  bool isRunning() const { return running_; }
  QString errorText() const { return error_; }

  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 port() const { return port_; }
  QString database() const { return QStringLiteral("team"); }
  QString deskUser() const { return QStringLiteral("desk"); }
  QString deskPassword() const { return QStringLiteral("Desk-Pw-2026"); }
  QString adminUser() const { return QStringLiteral("vesko_admin"); }
  // The folder of the server's socket (and its data, log).
  QString folder() const;

  // Settings a desk would enter for this server.
  TeamSettings settings(const QString& desk = QStringLiteral("desk-1")) const;
  // Team mode switched on for this server as the desk role, as the team page saves it.
  Config::TeamConfig teamConfig(const QString& desk) const;

  // Runs SQL through psql as the administrator in `db` (the team database when empty);
  // stdout (unaligned, tuples only), or a null array when psql failed (its stderr in errorText()).
  QByteArray adminSql(const QString& sql, const QString& db = {});
  // Adds another desk login (scripts/team-server.sql run again with this name).
  bool addDeskLogin(const QString& user, const QString& password);
  // Adds another, empty team database (no tables until a desk connects).
  bool addDatabase(const QString& name);

  // The folder of the server programs (initdb, pg_ctl, postgres, psql).
  static QString binDir();

 private:
  bool run(const QString& program, const QStringList& args, bool asServerUser, QByteArray* out = nullptr,
           int timeoutMs = 60000);
  bool runSetup(const QString& user, const QString& password, const QString& db);
  bool makeCertificates();

  std::unique_ptr<QTemporaryDir> dir_;
  quint16 port_ = 0;
  bool running_ = false;
  QString error_;
  unsigned serverUid_ = 0, serverGid_ = 0;
  bool switchUser_ = false;
  QString tlsHost_;
};
