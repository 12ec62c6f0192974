/*
 * Turns the service's replies into login outcomes. The guest entry, the HTTP login, the SOAP login
 * and the balance refresh each build a request, fetch a delimited reply and apply it to the
 * Session and Config. Replies are split into Fields, whose reads throw ShortReply past the end;
 * each Apply function catches that and returns a connection or error notice. The HTTP login and
 * the refresh fill the Session field by field. The SOAP login gathers every value from both
 * replies into locals first and touches the Session only once both are complete; rememberLogin
 * runs only after the Session is filled and notified.
 */
#include "account/Login.h"

#include <QStringList>

#include <exception>
#include <utility>

#include "account/Session.h"
#include "service/HttpClient.h"
#include "service/ReplySplit.h"
#include "service/Service.h"
#include "service/ServiceQuery.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"

namespace {

// Caption shared by every login notice in this file.
const QString kLoginCaption = QStringLiteral("登录提示");

QString emptyInputText() {
  return QStringLiteral("用户名和密码不能为空！");
}

Notice httpConnectionNotice() {
  return Notice::info(QStringLiteral("请检查您的电脑是否正常连上Internet，请稍候重试!\n  或者dns改为8.8.8.8 再试。"),
                      kLoginCaption);
}

Notice soapConnectionNotice() {
  return Notice::info(QStringLiteral("请检查您的电脑是否已连上Internet,\n  请稍候重试!"), kLoginCaption);
}

// A reply that ends before a field its reader needs.
struct ShortReply {
  int index;
};

// The fields of a reply, read by index; reading past the end throws ShortReply.
class Fields {
 public:
  // Splits once at construction; every later read indexes the same list.
  Fields(const QString& reply, QChar delimiter) : items_(SplitReply(reply, delimiter)) {}
  // The field as received (for codes).
  QString raw(int i) const {
    // Throwing rather than returning an empty string lets an Apply function abandon the whole
    // reply at the first missing field and report it in one catch.
    if (i >= items_.size()) throw ShortReply{i};
    return items_.at(i);
  }
  // The field as text for the Session (blanks restored).
  QString text(int i) const { return ReplyFieldText(raw(i)); }
  // Lets a caller test a field without throwing, for reads outside a try block.
  bool has(int i) const { return i < items_.size(); }

 private:
  QStringList items_;
};

// Writes the remembered login. The login is complete before this: a write that fails
// changes nothing in it and gives a warning naming the file and the reason.
Notices rememberLogin(Config& config, const QString& account, const QString& password, bool remember) {
  // The account is written first; if it fails, the password is not touched and only this warning
  // is returned.
  if (!config.setUid(account))
    return {Notice::warning(
        config.lastError() + QStringLiteral("\n登录成功，但账号和密码没有保存，下次登录需重新输入。"), kLoginCaption)};
  // Writing an empty text when remember is off clears any password stored earlier.
  if (!config.setRememberedPassword(remember ? password : QString())) {
    // Read before the clearing call below, which may set lastError anew.
    const QString why = config.lastError();
    // A password that cannot be protected is not remembered, nor is an older one left in its place.
    if (remember) config.setRememberedPassword(QString());
    return {Notice::warning(why + QStringLiteral("\n登录成功，但密码没有保存，下次登录需重新输入。"), kLoginCaption)};
  }
  return {};
}

// Maps an HTTP status to its boxes: "-04" gives the empty-input box, and "-03" or "-02" the
// wrong-password box, each followed by the generic failure box with the code. "-09" gives the
// maintenance box alone, and any other code the failure box alone.
Notices httpFailureNotices(const QString& status) {
  // The code is compared as received and shown as text (blanks restored).
  const Notice failed =
      Notice::info(QStringLiteral("登录失败：请联系软件厂商。错误码：") + ReplyFieldText(status), kLoginCaption);
  if (status == QStringLiteral("-04")) return {Notice::info(emptyInputText(), kLoginCaption), failed};
  if (status == QStringLiteral("-03") || status == QStringLiteral("-02"))
    return {Notice::info(QStringLiteral("账号或密码错误！"), kLoginCaption), failed};
  if (status == QStringLiteral("-09")) return {Notice::info(QStringLiteral("系统维护中请稍候登录！"), kLoginCaption)};
  return {failed};
}

// The SOAP codes "-04", "-03" and "-09" each give one box; any other code gives no box at all.
Notices soapFailureNotices(const QString& status) {
  if (status == QStringLiteral("-04")) return {Notice::info(emptyInputText(), kLoginCaption)};
  if (status == QStringLiteral("-03")) return {Notice::info(QStringLiteral("账号或密码错误！"), kLoginCaption)};
  if (status == QStringLiteral("-09")) return {Notice::info(QStringLiteral("系统维护中请稍候登录！"), kLoginCaption)};
  return {};
}

// Besides the box, asks the window to focus the account box.
LoginOutcome emptyInput() {
  LoginOutcome out;
  out.notices << Notice::info(emptyInputText(), kLoginCaption);
  out.focusAccount = true;
  return out;
}

}  // namespace

// Sets the guest values locally and notifies; the outcome always enters the main window and
// carries one guest notice.
LoginOutcome GuestEntry(const QString& accountText, bool byButton, Session& session) {
  session.uid = accountText.trimmed();
  session.pwd = QStringLiteral("guest");
  session.money = QStringLiteral("0");
  session.dj = QStringLiteral("0.1");
  // Only the button path sets cdj, so Enter leaves it at its current value.
  if (byButton) session.cdj = QStringLiteral("0.3");
  session.notifyChanged();
  LoginOutcome out;
  out.enter = true;
  out.notices << Notice::info(QStringLiteral("您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！"),
                              QStringLiteral("提示"));
  return out;
}

// Trimmed first, so a trailing "\r\n" is dropped whole; then "a\r\nb" loses its line feed to
// become "a\rb", and the carriage return makes it "a,b".
QString LastTextForButtonLogin(const QString& stored) {
  QString text = stored.trimmed();
  text.remove(QLatin1Char('\n'));
  text.replace(QLatin1Char('\r'), QLatin1Char(','));
  return text;
}

QString LoginPageUrl(const QString& account, const QString& password) {
  return ServiceQuery(InstallSettings::current().serviceBaseUrl, QStringLiteral("/webservice/public/softlogin.asp"))
      .add(QStringLiteral("uid"), account)
      .add(QStringLiteral("pwd"), password)
      .add(QStringLiteral("proid"), QStringLiteral("1"))
      .url();
}

std::optional<LoginOutcome> CheckLoginInput(const QString& account, const QString& password) {
  // Values are expected trimmed, so an account of blanks only is refused here once the caller
  // trims it.
  if (account.isEmpty() || password.isEmpty()) return emptyInput();
  return std::nullopt;
}

LoginOutcome HttpLogin(const QString& account, const QString& password, bool remember, Session& session,
                       Config& config) {
  // Trimmed once and passed on, so the check, the URL and the Session all see the same text.
  const QString a = account.trimmed();
  const QString p = password.trimmed();
  if (auto refused = CheckLoginInput(a, p)) return *refused;
  return ApplyHttpLoginReply(HttpGetText(LoginPageUrl(a, p)), a, p, remember, session, config);
}

LoginOutcome ApplyHttpLoginReply(const QString& reply, const QString& account, const QString& password, bool remember,
                                 Session& session, Config& config) {
  LoginOutcome out;
  // True only while the Session is partly written, so a ShortReply caught midway still notifies
  // the views.
  bool changed = false;
  try {
    const Fields f(reply, QLatin1Char('|'));
    const QString status = f.raw(0);
    // The status is compared raw, so " 000" or any other spelling counts as a failure.
    if (status != QStringLiteral("000")) {
      out.notices = httpFailureNotices(status);
      return out;
    }
    QString perMessage = f.text(4);
    // An empty field 4 falls back to "60", the Session's default.
    if (perMessage.isEmpty()) perMessage = QStringLiteral("60");
    // Filled in this order; a field missing further on leaves the earlier ones set.
    changed = true;
    session.uid = account;
    session.money = f.text(2);
    // Prepends "0", so a field ".05" reads "0.05" and an empty field reads "0".
    session.dj = QStringLiteral("0") + f.text(3);
    session.maxsmstxt = perMessage;
    session.vdj = QStringLiteral("0") + f.text(5);
    session.fdj = QStringLiteral("0") + f.text(6);
    session.service_url = f.text(7);
    session.cdj = QStringLiteral("0") + f.text(8);
    // Only the exact text "true", after trimming, sets the flag.
    session.timedsms = f.text(9).trimmed() == QStringLiteral("true");
    session.notifyChanged();
    // Cleared after the notify, so the final check below does not notify a second time.
    changed = false;

    out.notices = rememberLogin(config, account, password, remember);
    out.setMessageText = true;
    // The stored text is normalized as the button shows it; the SOAP path passes it unchanged.
    out.messageText = LastTextForButtonLogin(config.lasttxt());
    out.enter = true;
  } catch (const ShortReply&) {
    // A reply cut short anywhere, status included, gives the connection notice; fields already
    // written stay in the Session.
    out.notices = {httpConnectionNotice()};
  }
  // Reached only when ShortReply interrupted the fill after it began.
  if (changed) session.notifyChanged();
  return out;
}

LoginOutcome SoapLogin(const QString& account, const QString& password, bool remember, const QString& endpoint,
                       HTTPRIO& rio, Session& session, Config& config) {
  const QString a = account.trimmed();
  const QString p = password.trimmed();
  if (auto refused = CheckLoginInput(a, p)) return *refused;
  // Binds the shared client on the calling thread; FetchSoapLogin then works on a copy.
  BindLoginClient(rio, endpoint);
  // The page URL is built here, from the same trimmed values, so the fetch step needs nothing
  // else.
  return ApplySoapLoginResult(FetchSoapLogin(rio, a, p, LoginPageUrl(a, p)), a, p, remember, session, config);
}

void BindLoginClient(HTTPRIO& rio, const QString& endpoint) {
  rio.setURL(endpoint);
  rio.setAgent(QStringLiteral("Borland SOAP 1.2"));
  rio.setUseUtf8InHeader(true);
}

std::optional<QString> FetchUserInfo(HTTPRIO rio, const QString& account, const QString& password) {
  try {
    // Only std::exception is caught; the result text is returned without any check.
    return rio.GetUserInfo(account, password);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

SoapLoginReplies FetchSoapLogin(HTTPRIO rio, const QString& account, const QString& password, const QString& pageUrl) {
  SoapLoginReplies out;
  out.userInfo = FetchUserInfo(std::move(rio), account, password);
  // The page is asked only for a login GetUserInfo accepted.
  if (out.userInfo && SplitReply(*out.userInfo, QLatin1Char('/')).value(0) == QStringLiteral("000"))
    out.accountPage = HttpGetText(pageUrl);
  // accountPage stays empty unless the first "/" field was exactly "000"; an empty result has no
  // field and is never accepted.
  return out;
}

LoginOutcome ApplySoapLoginResult(const SoapLoginReplies& replies, const QString& account, const QString& password,
                                  bool remember, Session& session, Config& config) {
  // No result at all, because of a fault or transport failure, is reported before any parsing.
  if (!replies.userInfo) {
    LoginOutcome out;
    out.notices << soapConnectionNotice();
    return out;
  }
  return ApplySoapLoginReply(*replies.userInfo, replies.accountPage, account, password, remember, session, config);
}

LoginOutcome ApplySoapLoginReply(const QString& reply, const QString& accountPage, const QString& account,
                                 const QString& password, bool remember, Session& session, Config& config) {
  LoginOutcome out;
  try {
    const Fields f(reply, QLatin1Char('/'));
    const QString status = f.raw(0);
    if (status != QStringLiteral("000")) {
      out.notices = soapFailureNotices(status);
      return out;
    }
    // Every value is read into locals before the Session is written, so a refusal or a short reply
    // leaves the Session unchanged.
    const QString money = f.text(2);
    const QString smsPrice = f.text(3);
    QString perMessage = f.text(4);
    if (perMessage.isEmpty()) perMessage = QStringLiteral("60");

    // The rest from the login page, read as the login button reads it.
    const Fields page(accountPage, QLatin1Char('|'));
    // An empty page has no field 0, so this throws and leads to the SOAP connection notice.
    const QString pageStatus = page.raw(0);
    if (pageStatus != QStringLiteral("000")) {
      out.notices = httpFailureNotices(pageStatus);
      return out;
    }
    // Same "0" prefix as the button login gives these prices.
    const QString voicePrice = QStringLiteral("0") + page.text(5);
    const QString faxPrice = QStringLiteral("0") + page.text(6);
    const QString endpoint = page.text(7);
    const QString mmsPrice = QStringLiteral("0") + page.text(8);
    const bool timed = page.text(9).trimmed() == QStringLiteral("true");

    // Written only after both replies have passed their checks; unlike the button login, no
    // partial fill is possible here.
    session.uid = account;
    session.money = money;
    session.dj = smsPrice;
    session.maxsmstxt = perMessage;
    session.vdj = voicePrice;
    session.fdj = faxPrice;
    session.service_url = endpoint;
    session.cdj = mmsPrice;
    session.timedsms = timed;
    session.notifyChanged();

    out.notices = rememberLogin(config, account, password, remember);
    out.setMessageText = true;
    // Passed as stored, without LastTextForButtonLogin's normalization.
    out.messageText = config.lasttxt();
    out.enter = true;
  } catch (const ShortReply&) {
    // Covers a cut-short GetUserInfo result and a cut-short page alike.
    out.notices = {soapConnectionNotice()};
  }
  return out;
}

QString ReshmoneyUrl(const Session& session) {
  return LoginPageUrl(session.uid.trimmed(), session.pwd.trimmed());
}

Notices Reshmoney(Session& session) {
  return ApplyReshmoneyReply(HttpGetText(ReshmoneyUrl(session)), session);
}

Notices ApplyReshmoneyReply(const QString& reply, Session& session) {
  const Fields f(reply, QLatin1Char('|'));
  // A reply without a single field (empty, or a line break only) has no status either.
  const QString status = f.has(0) ? f.raw(0) : QString();
  // Any status but "000" returns the failure box and leaves the Session untouched.
  if (status != QStringLiteral("000"))
    return {Notice::info(QStringLiteral("刷新余额失败，请退出，重新登录！"), QStringLiteral("提示"))};
  Notices out;
  try {
    // Fields 4 and 9 are not read here, so maxsmstxt and timedsms keep their login values.
    session.uid = session.uid.trimmed();
    session.money = f.text(2);
    session.dj = QStringLiteral("0") + f.text(3);
    session.vdj = QStringLiteral("0") + f.text(5);
    session.fdj = QStringLiteral("0") + f.text(6);
    session.service_url = f.text(7);
    session.cdj = QStringLiteral("0") + f.text(8);
  } catch (const ShortReply& e) {
    // Reports the first missing index; fields before it have already been written.
    out << Notice::error(QStringLiteral("余额回复不完整：缺少第 %1 项。").arg(e.index));
  }
  // Runs after both success and a short reply, so the views show whatever was written.
  session.notifyChanged();
  return out;
}
