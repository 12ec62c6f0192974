#pragma once
// The replies inbox: the reply page of the service (address, request, grammar), storing
// what it returns in table `backsms`, the inbox lists (each reply joined with the
// account's contacts of the same number, one row per contact), and deleting a reply.
// A reply whose whole text is an unsubscribe word also puts its sender on the opt-out
// list. Every statement binds its values.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/QueryModel.h"
#include "service/HttpClient.h"

class Database;

namespace Replies {

// The reply page: ServiceBaseUrl + "/sys_port/Gateway/mo.asp?id=" + account + "&pwd=" +
// password. The values are GBK bytes, percent-encoded like every query value (ServiceQuery):
// the service reads GBK, and a "&" or "#" in a password stays inside its value.
QString fetchUrl(const QString& serviceBase, const QString& account, const QString& password);

struct FetchReply {
  bool ok = false;  // a reply with a 2xx status arrived
  QString body;
  QString error;
};
// POST with an empty body, HTTP/1.0, form content type. Blocking: call it off the UI thread.
FetchReply fetch(const QString& url, const HttpTimeouts& timeouts = DefaultHttpTimeouts());

// Whether a body carries replies: it holds a "|" and does not begin with one.
bool carriesReplies(const QString& body);
// The records of a body and the fields of each ("^" turned back into blanks): "<br>"
// becomes "/", every blank "^", records are cut at "/" and fields at "|".
QList<QStringList> records(const QString& body);

// A time from the service in the form the table keeps ("yyyy-MM-dd HH:mm:ss"): "-" or "/"
// between the date's parts, the time of day with or without seconds, or none.
std::optional<QString> storedTime(const QString& serviceTime);

struct StoreResult {
  bool carried = false;  // the body carried replies (the list is to be reloaded)
  bool failed = false;   // a record could not be stored; the records after it were dropped
  int stored = 0;        // rows written
  int optedOut = 0;      // numbers newly put on the opt-out list
  QString error;
};
// Stores the replies of `body` for `account`, record by record in order. A record with
// fewer than four fields, a time that does not read, or a failed insert ends it there;
// the rows stored before stay. Texts are stored whole.
StoreResult store(Database& db, const QString& account, const QString& body, const QStringList& unsubscribeWords);

// The grid's columns after "选择": "手机号码" (12), "姓名" (12), "端口" (15), "回复时间" (18),
// "回内容" (58).
QList<ListColumn> gridColumns();
inline const QString kCheckTitle = QStringLiteral("选择");
constexpr int kKeywordMaxLength = 20;

enum class SearchBy { Number, Text };
// Every reply of the account, newest first.
ListQuery allList(const QString& account);
// The replies whose number or text contains `keyword` (trimmed; empty matches all).
ListQuery searchList(const QString& account, SearchBy by, const QString& keyword);

// The reply behind a list key (a list row is one reply with one of its contacts).
qint64 replyOfKey(qint64 listKey);
// Deletes reply `bid` of the account.
bool deleteReply(Database& db, const QString& account, qint64 bid, QString* error = nullptr);

inline const QString kCaption = QStringLiteral("提示");
inline const QString kNothingSelected = QStringLiteral("请选择记录！");

}  // namespace Replies
