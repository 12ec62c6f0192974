/*
 * Checks and submits the sign-up form, and handles the weak-password test that the password change
 * also uses. Every step works on a trimmed copy of the form, so the checks, the URL and the stored
 * account all see the same values. CheckSignUp returns the first refusal with the box to focus,
 * and SignUp sends nothing unless it passes. A "000" reply stores the new account and password in
 * the Session and notifies the views.
 */
#include "account/SignUp.h"

#include "account/Session.h"
#include "service/HttpClient.h"
#include "service/ServiceQuery.h"
#include "settings/InstallSettings.h"

namespace {

SignUpForm trimmed(const SignUpForm& f) {
  return {f.auid.trimmed(), f.apwd.trimmed(), f.arpwd.trimmed(), f.coname.trimmed(), f.linkman.trimmed(),
          f.mob.trimmed(),  f.tel.trimmed(),  f.email.trimmed(), f.addr.trimmed(),   f.agentcode.trimmed()};
}

// Every local refusal is a plain notice with a box to focus.
SignUpOutcome refuse(const QString& text, const QString& focus) {
  SignUpOutcome out;
  out.notices << Notice::plain(text);
  out.focus = focus;
  return out;
}

}  // namespace

bool IsWeakPassword(const QString& password) {
  // The empty text occurs nowhere: emptiness is a check of its own.
  return !password.isEmpty() && QString::fromUtf16(kWeakPasswordList).contains(password);
}

SignUpOutcome CheckSignUp(const SignUpForm& form) {
  // Checks run in order and the first failure wins, e.g. a 5-character password not in the list
  // fails the length check, not the retype match.
  const SignUpForm f = trimmed(form);
  if (f.auid.isEmpty() || f.apwd.isEmpty())
    return refuse(QStringLiteral("账号和密码不能为空！"), QStringLiteral("auid"));
  if (IsWeakPassword(f.apwd)) return refuse(QStringLiteral("密码太简单！建议字母+数字。"), QStringLiteral("apwd"));
  if (f.apwd.size() < 6) return refuse(QStringLiteral("密码建议6-12位，请重新输入！"), QStringLiteral("apwd"));
  if (f.apwd != f.arpwd) return refuse(QStringLiteral("两次密码输入不一致，请重新输入！"), QStringLiteral("arpwd"));
  if (f.linkman.isEmpty()) return refuse(QStringLiteral("联系人不能为空！"), QStringLiteral("linkman"));
  // Only the length is tested; 11 or more characters of any kind pass.
  if (f.mob.size() < 11) return refuse(QStringLiteral("手机为空或格式不对！"), QStringLiteral("mob"));
  // An outcome without notices means the form may be sent.
  return {};
}

QString SignUpUrl(const SignUpForm& form) {
  const SignUpForm f = trimmed(form);
  return ServiceQuery(InstallSettings::current().serviceBaseUrl, QStringLiteral("/webservice/public/softreg.asp"))
      .add(QStringLiteral("uid"), f.auid)
      .add(QStringLiteral("pwd"), f.apwd)
      .add(QStringLiteral("proid"), QStringLiteral("1"))
      .add(QStringLiteral("mob"), f.mob)
      .add(QStringLiteral("coname"), f.coname)
      .add(QStringLiteral("linkman"), f.linkman)
      .add(QStringLiteral("tel"), f.tel)
      .add(QStringLiteral("email"), f.email)
      .add(QStringLiteral("agentcode"), f.agentcode)
      // The page has always received the address with one blank after it.
      .add(QStringLiteral("add"), f.addr + QLatin1Char(' '))
      .url();
}

SignUpOutcome SignUp(const SignUpForm& form, Session& session) {
  SignUpOutcome checked = CheckSignUp(form);
  if (!checked.notices.isEmpty()) return checked;
  return ApplySignUpReply(HttpGetText(SignUpUrl(form)), form, session);
}

SignUpOutcome ApplySignUpReply(const QString& reply, const SignUpForm& form, Session& session) {
  const SignUpForm f = trimmed(form);
  // The reply is trimmed before comparing, unlike the password-change reply.
  const QString code = reply.trimmed();
  const QString caption = QStringLiteral("登录提示");
  SignUpOutcome out;
  if (code == QStringLiteral("000")) {
    out.notices << Notice::done(QStringLiteral("恭喜！注册成功！"));
    out.registered = true;
    out.account = f.auid;
    out.password = f.apwd;
    // Only a "000" reply writes the Session.
    session.uid = f.auid;
    session.pwd = f.apwd;
    session.notifyChanged();
  } else if (code == QStringLiteral("-01")) {
    out.notices << Notice::info(QStringLiteral("账号已被注册，请换个账号试试！"), caption);
    out.focus = QStringLiteral("auid");
  } else if (code == QStringLiteral("-07")) {
    out.notices << Notice::info(QStringLiteral("密码太简单,数字+字母！"), caption);
    out.focus = QStringLiteral("auid");
  } else if (code == QStringLiteral("-04")) {
    out.notices << Notice::info(QStringLiteral("参数不全，请重新输入！"), caption);
  }
  // Any other code gives no notice and leaves registered false.
  return out;
}
