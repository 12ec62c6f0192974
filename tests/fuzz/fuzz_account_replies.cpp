// The readers of the login, balance, update and task-log replies, with the session and
// settings they fill.
#include <QTemporaryDir>

#include "FuzzSupport.h"
#include "account/Login.h"
#include "account/Session.h"
#include "account/TaskLog.h"
#include "account/UpdateCheck.h"
#include "platform/Gbk.h"
#include "settings/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw = fuzz::bytes(data, size);
  static QTemporaryDir dir;
  Config config(dir.filePath(QStringLiteral("lumex.ini")));
  for (const QString& reply : {QString::fromUtf8(raw), Gbk::decode(raw)}) {
    Session session;
    ApplyHttpLoginReply(reply, QStringLiteral("demo"), QStringLiteral("pw"), false, session, config);
    // As GetUserInfo's result and as the login page that completes an accepted one.
    ApplySoapLoginReply(reply, reply, QStringLiteral("demo"), QStringLiteral("pw"), false, session, config);
    ApplySoapLoginReply(QStringLiteral("000/demo/1.00/0.1/70"), reply, QStringLiteral("demo"), QStringLiteral("pw"),
                        false, session, config);
    ApplyReshmoneyReply(reply, session);
    QString version;
    RemoteVersion(reply, &version);
    TaskLog::parse(reply);
  }
  return 0;
}
