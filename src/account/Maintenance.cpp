#include "account/Maintenance.h"

#include "account/Session.h"
#include "account/SignUp.h"
#include "data/DatabaseMaintenance.h"
#include "platform/TextItems.h"
#include "service/HttpClient.h"
#include "service/ServiceQuery.h"
#include "settings/InstallSettings.h"

QString BalanceQueryUrl(const Session& session) {
  return ServiceQuery(InstallSettings::current().serviceBaseUrl, QStringLiteral("/webservice/public/remoney.asp"))
      .add(QStringLiteral("uid"), session.uid.trimmed())
      .add(QStringLiteral("pwd"), session.pwd.trimmed())
      .add(QStringLiteral("proid"), QStringLiteral("1"))
      .url();
}

Notice BalanceNotice(const QString& reply) {
  // The reply is shown as it came, but no longer than a balance and never as raw bytes.
  return Notice::plain(QStringLiteral("您的余额是:") + EscapedForDisplay(reply.left(32)) + QStringLiteral(" 元"));
}

Notice BalanceQuery(const Session& session) {
  return BalanceNotice(HttpGetText(BalanceQueryUrl(session)));
}

PasswordChangeOutcome CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                          const Session& session) {
  const QString oldPwd = oldPassword.trimmed();
  const QString newPwd = newPassword.trimmed();
  PasswordChangeOutcome out;
  if (IsWeakPassword(newPwd)) {
    out.notices << Notice::plain(QStringLiteral("密码太简单！建议字母+数字。"));
    out.focus = QStringLiteral("newpwd");
  } else if (oldPwd != session.pwd.trimmed() || newPwd.isEmpty()) {
    out.notices << Notice::info(QStringLiteral("密码更改不成功！原因是：老密码不正确 或 新密码为空。!"),
                                QStringLiteral("提示"));
  }
  return out;
}

QString PasswordChangeUrl(const QString& newPassword, const Session& session) {
  return ServiceQuery(InstallSettings::current().serviceBaseUrl, QStringLiteral("/webservice/public/editpwd.asp"))
      .add(QStringLiteral("uid"), session.uid.trimmed())
      .add(QStringLiteral("pwd"), session.pwd.trimmed())
      .add(QStringLiteral("newpwd"), newPassword.trimmed())
      .url();
}

PasswordChangeOutcome ApplyPasswordChangeReply(const QString& reply) {
  PasswordChangeOutcome out;
  if (reply == QStringLiteral("000"))
    out.notices << Notice::info(QStringLiteral("密码更改成功,请重新登录 !"), QStringLiteral("提示"));
  else
    out.notices << Notice::info(QStringLiteral("其它参数错误！"), QStringLiteral("提示"));
  return out;
}

PasswordChangeOutcome ChangePassword(const QString& oldPassword, const QString& newPassword, const Session& session) {
  PasswordChangeOutcome checked = CheckPasswordChange(oldPassword, newPassword, session);
  if (!checked.notices.isEmpty()) return checked;
  return ApplyPasswordChangeReply(HttpGetText(PasswordChangeUrl(newPassword, session)));
}

Notice BackupDatabase(const QString& target) {
  if (DbMaintenance::backupCopy(target)) return Notice::plain(QStringLiteral("已成功备份至：") + target);
  return Notice::plain(QStringLiteral("备份失败,请重来!"));
}
