/*
 * Holds the maintenance pane's account work: the balance query, the password change, and the
 * backup and restore of the local database. The service calls follow the same three steps as the
 * login: build a URL from the Session, fetch it with HttpGetText, then turn the reply into a
 * Notice or an outcome. Password changes pass local checks first, and only an outcome without
 * notices goes on to the service. Restore reports row counts per table, using captions for known
 * tables and hiding empty bookkeeping tables.
 */
#include "account/Maintenance.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "account/Amount.h"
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
  // A balance is shown as money is shown everywhere; any other reply (the page's error
  // codes are negative: "-03") as it came, but no longer than a balance and never as raw bytes.
  const QString text = reply.startsWith(u'-') ? reply.left(32) : Amount::display(reply.left(32));
  return Notice::plain(QStringLiteral("您的余额是:") + EscapedForDisplay(text) + QStringLiteral(" 元"));
}

Notice BalanceQuery(const Session& session) {
  return BalanceNotice(HttpGetText(BalanceQueryUrl(session)));
}

PasswordChangeOutcome CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                          const QString& newPasswordAgain, const Session& session) {
  const QString oldPwd = oldPassword.trimmed();
  const QString newPwd = newPassword.trimmed();
  PasswordChangeOutcome out;
  // The weak-password test comes first, so a listed password is refused even when the retyped copy
  // differs.
  if (IsWeakPassword(newPwd)) {
    out.notices << Notice::plain(QStringLiteral("密码太简单！建议字母+数字。"));
    out.focus = QStringLiteral("newpwd");
  } else if (newPwd != newPasswordAgain.trimmed()) {
    out.notices << Notice::info(QStringLiteral("两次输入的新密码不一样，请重新输入！"), QStringLiteral("提示"));
    out.focus = QStringLiteral("newpwd2");
  } else if (oldPwd != session.pwd.trimmed() || newPwd.isEmpty()) {
    out.notices << Notice::info(QStringLiteral("密码更改不成功！原因是：老密码不正确 或 新密码为空。!"),
                                QStringLiteral("提示"));
  }
  // Empty notices mean the change may be sent; focus is set only for the first two refusals.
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
  // Only the exact reply "000" counts as success; any other text, including one with blanks, gives
  // the generic error box.
  if (reply == QStringLiteral("000"))
    out.notices << Notice::info(QStringLiteral("密码更改成功,请重新登录 !"), QStringLiteral("提示"));
  else
    out.notices << Notice::info(QStringLiteral("其它参数错误！"), QStringLiteral("提示"));
  return out;
}

PasswordChangeOutcome ChangePassword(const QString& oldPassword, const QString& newPassword,
                                     const QString& newPasswordAgain, const Session& session) {
  PasswordChangeOutcome checked = CheckPasswordChange(oldPassword, newPassword, newPasswordAgain, session);
  // A refusal returns before any request is sent.
  if (!checked.notices.isEmpty()) return checked;
  return ApplyPasswordChangeReply(HttpGetText(PasswordChangeUrl(newPassword, session)));
}

Notice BackupDatabase(const QString& target) {
  // The success text names the target exactly as passed.
  if (DbMaintenance::backupCopy(target)) return Notice::done(QStringLiteral("已成功备份至：") + target);
  return Notice::warning(QStringLiteral("备份失败,请重来!"), ProgramTitle());
}

namespace {

// What the user calls each table; tables of the program's own bookkeeping are named
// only when they hold rows.
QString tableCaption(const QString& table, bool* bookkeeping) {
  static const QHash<QString, QString> captions = {
      {QStringLiteral("telbook"), QStringLiteral("联系人")},    {QStringLiteral("tel"), QStringLiteral("通讯录分组")},
      {QStringLiteral("mb"), QStringLiteral("短语分类")},       {QStringLiteral("mbsms"), QStringLiteral("常用短语")},
      {QStringLiteral("send"), QStringLiteral("已发短信")},     {QStringLiteral("backsms"), QStringLiteral("回复短信")},
      {QStringLiteral("vlist"), QStringLiteral("语音任务")},    {QStringLiteral("vlog"), QStringLiteral("语音记录")},
      {QStringLiteral("mms_list"), QStringLiteral("彩信任务")}, {QStringLiteral("Faxlist"), QStringLiteral("传真任务")},
      {QStringLiteral("faxlog"), QStringLiteral("传真记录")},   {QStringLiteral("optout"), QStringLiteral("退订号码")},
  };
  *bookkeeping = !captions.contains(table);
  // A name missing from the map is its own caption and marks the table as bookkeeping.
  return captions.value(table, table);
}

}  // namespace

QString RestoreQuestion(const QString& source) {
  return QStringLiteral("用备份 %1 替换当前的数据库吗？\n当前的数据库不会删除，会改名保留在数据文件夹里。")
      .arg(QDir::toNativeSeparators(source));
}

Notice RestoreDatabase(const QString& source, bool* restored) {
  const DbMaintenance::RestoreOutcome out = DbMaintenance::restoreBackup(source);
  // The pointer is optional; when given, it carries the result even on failure.
  if (restored) *restored = out.ok;
  const QString name = QFileInfo(source).fileName();
  // On failure the reason from restoreBackup is shown, together with the file name alone, not its
  // full path.
  if (!out.ok)
    return Notice::warning(QStringLiteral("不能恢复备份 %1：%2。\n当前的数据库没有改动。").arg(name, out.why),
                           QStringLiteral("恢复备份"));
  QStringList lines;
  // Lines follow the order of out.rows; a known table is listed even with 0 rows.
  for (const auto& [table, rows] : out.rows) {
    bool bookkeeping = false;
    const QString caption = tableCaption(table, &bookkeeping);
    if (bookkeeping && rows == 0) continue;
    lines << QStringLiteral("  %1：%2 条").arg(caption).arg(rows);
  }
  QString text = QStringLiteral("已从备份 %1 恢复数据库，其中有：\n").arg(name) + lines.join(QLatin1Char('\n'));
  // The set-aside line is added only when restoreBackup reports a file name.
  if (!out.setAside.isEmpty())
    text += QStringLiteral("\n原来的数据库已保留为 %1。").arg(QFileInfo(out.setAside).fileName());
  return Notice::info(text, QStringLiteral("恢复备份"));
}
