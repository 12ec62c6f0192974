#pragma once
// The team database page of the maintenance pane, without its widgets: the fields as typed
// checked and turned into the [team] settings, and "测试连接" (a connection made and closed
// again) described for the user. probe() blocks: windows run it off the UI thread.
// Partners: TeamStore, settings/Config; shell/Unit7 (the page); tests/gui/tst_team_page.cpp.
#include <QString>

#include <optional>

#include "data/TeamStore.h"
#include "data/TeamUpload.h"
#include "settings/Config.h"

namespace TeamSetup {

// The page's boxes, as typed.
struct Fields {
  bool enabled = false;
  QString host, port, database, user, password, caFile, desk;
};

// Why a purpose needs what it needs: saving with team mode off keeps whatever was typed
// (the port must still be a port); saving with it on, and testing, need a whole address.
enum class Purpose { Save, Test };

// The settings of `fields`, or nothing with the cause in *error ("请填写服务器"...).
std::optional<Config::TeamConfig> parse(const Fields& fields, Purpose purpose, QString* error);
Fields fieldsOf(const Config::TeamConfig& config);

// What one test connection found.
struct Probe {
  bool ok = false;
  int schemaVersion = -1;
  bool encrypted = false;
  QString text;  // the outcome for the user: the version and TLS, or the store's message
};
// Connects as `account`, reads the schema version and closes again. Blocking.
Probe probe(const TeamSettings& settings, const QString& account);

// What "上传到团队数据库" did: the report's line, or why nothing was uploaded.
struct Upload {
  bool ok = false;
  TeamUploadReport report;
  QString text;
};
// Connects as `account` and merges the desk's rows of `local` into the team store. Blocking.
Upload upload(Database& local, const TeamSettings& settings, const QString& account);

}  // namespace TeamSetup
