#pragma once
// Logging in to the messaging service and refreshing the account values: the
// guest entry, the login by the login button (HTTP login page), the login by
// Enter in the password box (SOAP GetUserInfo) and `Reshmoney`. Each returns
// what its window does next: the message boxes in order, whether to leave the
// login window for the main window, and the text for the SMS pane.
//
// Both logins end with the same Session for the same account. GetUserInfo does not
// carry the voice, fax and MMS prices as the login page gives them, the SOAP endpoint
// or the scheduled-sending flag: after an accepted GetUserInfo the SOAP login asks the
// login page as well (the request of the balance refresh) and takes those from it, read
// as the login button reads them.
//
// The remembered login is written to lumex.ini after the Session is filled. A write that
// fails does not undo the login: the window is left all the same, with a warning that
// names the file and the reason.
//
// Each service call also comes in steps, so that a window asks the service off the UI
// thread: build the request from the inputs (UI thread), fetch the reply (any thread:
// the Fetch functions read neither the Session nor lumex.ini), then apply the reply to
// the Session and lumex.ini (UI thread). HttpLogin, SoapLogin and Reshmoney run the
// steps one after the other.
#include <QString>

#include <optional>

#include "account/Notice.h"

class Config;
class HTTPRIO;
class Session;

struct LoginOutcome {
  Notices notices;            // shown in this order
  bool enter = false;         // hide the login window and show the main window
  bool focusAccount = false;  // put the focus into the account box
  bool setMessageText = false;
  QString messageText;  // for the SMS pane's message box when setMessageText
};

// Guest box ticked: the Session becomes the guest account ("guest", as the
// account box shows it trimmed); nothing is sent and lumex.ini stays as it is.
// `byButton` is the login button's path, which also sets the MMS price.
LoginOutcome GuestEntry(const QString& accountText, bool byButton, Session& session);

// The login page's address for an account and password (both trimmed by the
// caller); also used by Reshmoney.
QString LoginPageUrl(const QString& account, const QString& password);

// The refusal of an empty account or password (values trimmed): nothing is sent then.
std::optional<LoginOutcome> CheckLoginInput(const QString& account, const QString& password);

// The login button: checks the boxes, asks the login page and applies its reply.
LoginOutcome HttpLogin(const QString& account, const QString& password, bool remember, Session& session,
                       Config& config);
// The login page's reply for `account` and `password` (already trimmed and
// checked): fills the Session, writes the remembered login and reads the last
// message text, or lists the failure boxes.
LoginOutcome ApplyHttpLoginReply(const QString& reply, const QString& account, const QString& password, bool remember,
                                 Session& session, Config& config);

// Enter in the password box: GetUserInfo through `rio`, bound to `endpoint`
// (the login window's copy of the Session's SOAP endpoint, used unchanged), then the
// login page for the values GetUserInfo lacks.
LoginOutcome SoapLogin(const QString& account, const QString& password, bool remember, const QString& endpoint,
                       HTTPRIO& rio, Session& session, Config& config);

// What the SOAP login receives: GetUserInfo's result (nothing on a SOAP fault or a
// transport failure) and, only when that result accepts the login, the login page's
// reply for the same account (empty when it did not come).
struct SoapLoginReplies {
  std::optional<QString> userInfo;
  QString accountPage;
};

// The SOAP login's steps. BindLoginClient sets the shared client's endpoint, agent and
// header as the login does (UI thread); FetchUserInfo calls GetUserInfo through a copy
// of it (any thread): the result, or nothing on a SOAP fault or a transport failure.
// FetchSoapLogin (any thread) is FetchUserInfo followed, for an accepted login, by
// HttpGetText of `pageUrl` (LoginPageUrl of the same account and password, built on the
// UI thread).
void BindLoginClient(HTTPRIO& rio, const QString& endpoint);
std::optional<QString> FetchUserInfo(HTTPRIO rio, const QString& account, const QString& password);
SoapLoginReplies FetchSoapLogin(HTTPRIO rio, const QString& account, const QString& password, const QString& pageUrl);
// Applies FetchSoapLogin's answers; no GetUserInfo result gives the connection message.
LoginOutcome ApplySoapLoginResult(const SoapLoginReplies& replies, const QString& account, const QString& password,
                                  bool remember, Session& session, Config& config);
// The result of GetUserInfo for `account` and `password` (trimmed, checked) with the
// login page's reply. The Session changes only when both are complete: GetUserInfo gives
// the account, balance, SMS price and characters per SMS; the page gives the voice, fax
// and MMS prices, the SOAP endpoint and the scheduled-sending flag. A page that did not
// come or is cut short gives the connection message, a page refusing the account the
// login button's boxes for its code.
LoginOutcome ApplySoapLoginReply(const QString& reply, const QString& accountPage, const QString& account,
                                 const QString& password, bool remember, Session& session, Config& config);

// The last message text as the login button puts it into the SMS pane:
// trimmed, line feeds removed, carriage returns turned into ",".
QString LastTextForButtonLogin(const QString& stored);

// Re-reads the balance and the prices for the Session's account. Returns the
// boxes to show (none on success).
Notices Reshmoney(Session& session);
// Its steps: the login page's address for the Session's account (UI thread), then
// HttpGetText of it (any thread), then the reply applied to the Session.
QString ReshmoneyUrl(const Session& session);
Notices ApplyReshmoneyReply(const QString& reply, Session& session);
