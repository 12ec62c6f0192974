/*
 * Turns the team settings form's fields into a checked team configuration and back. It also tries
 * a connection and runs a first upload, each with its own throwaway store that is opened here.
 * Results come back as ready-made text for the window.
 */
#include "data/TeamSetup.h"

#include <QFileInfo>
#include <QSysInfo>

namespace TeamSetup {

// The password is the only field kept untrimmed. An empty port means 5432, and a port such as "0",
// "70000" or "abc" is refused. Host, database and user are required only for a test or when team
// mode is on, so a disabled setup can be saved half filled. A given certificate file must exist.
// An empty desk becomes the machine's host name.
std::optional<Config::TeamConfig> parse(const Fields& f, Purpose purpose, QString* error) {
  auto refuse = [error](const QString& why) -> std::optional<Config::TeamConfig> {
    if (error) *error = why;
    return std::nullopt;
  };
  Config::TeamConfig c;
  c.enabled = f.enabled;
  c.host = f.host.trimmed();
  c.database = f.database.trimmed();
  c.user = f.user.trimmed();
  c.password = f.password;
  c.caFile = f.caFile.trimmed();
  c.desk = f.desk.trimmed();
  const QString port = f.port.trimmed();
  bool numeric = false;
  const int p = port.toInt(&numeric);
  if (port.isEmpty()) {
    c.port = 5432;
  } else if (!numeric || p < 1 || p > 65535) {
    return refuse(QStringLiteral("端口应为 1 到 65535 之间的数字，现在是“%1”。").arg(port));
  } else {
    c.port = p;
  }
  if (purpose == Purpose::Test || c.enabled) {
    if (c.host.isEmpty()) return refuse(QStringLiteral("请填写团队数据库的服务器（主机名或地址）。"));
    if (c.database.isEmpty()) return refuse(QStringLiteral("请填写团队数据库的数据库名。"));
    if (c.user.isEmpty()) return refuse(QStringLiteral("请填写登录团队数据库的用户。"));
  }
  if (!c.caFile.isEmpty() && !QFileInfo(c.caFile).isFile())
    return refuse(QStringLiteral("证书文件不存在：%1").arg(c.caFile));
  if (c.desk.isEmpty()) c.desk = QSysInfo::machineHostName();
  return c;
}

Fields fieldsOf(const Config::TeamConfig& c) {
  Fields f;
  f.enabled = c.enabled;
  f.host = c.host;
  // The port is written as decimal text, so parse() reads the same number back.
  f.port = QString::number(c.port);
  f.database = c.database;
  f.user = c.user;
  f.password = c.password;
  f.caFile = c.caFile;
  f.desk = c.desk;
  return f;
}

// Reports the schema version and whether the connection uses TLS, then closes the store.
Probe probe(const TeamSettings& settings, const QString& account) {
  Probe out;
  TeamStore store;
  QString error;
  if (!store.open(settings, account, &error)) {
    out.text = QStringLiteral("连接失败：") + error;
    return out;
  }
  out.ok = true;
  out.schemaVersion = store.schemaVersion();
  out.encrypted = store.isEncrypted();
  out.text = QStringLiteral("连接成功：%1:%2，数据库 %3，表结构版本 %4，%5。")
                 .arg(settings.host)
                 .arg(settings.port)
                 .arg(settings.database)
                 .arg(out.schemaVersion)
                 .arg(out.encrypted ? QStringLiteral("已加密（TLS）") : QStringLiteral("未加密（本机连接）"));
  store.close();
  return out;
}

Upload upload(Database& local, const TeamSettings& settings, const QString& account) {
  Upload out;
  TeamStore store;
  QString error;
  if (!store.open(settings, account, &error)) {
    out.text = QStringLiteral("上传失败：") + error;
    return out;
  }
  // When the run fails, the message says the team database did not change.
  if (!TeamUpload::run(local, store, account, &out.report, &error)) {
    out.text = QStringLiteral("上传失败，团队数据库没有改变：") + error;
    return out;
  }
  out.ok = true;
  out.text = out.report.summary();
  return out;
}

}  // namespace TeamSetup
