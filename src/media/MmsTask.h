#pragma once
// An MMS task from the MMS pane to the service: the two kinds and their text limits,
// the checks of a submit in their order, the picture rules, the number list as it is
// sent, the SendMMS call (run on a worker), the reading of its reply, the charge at the
// MMS price and the local `mms_list` rows with the records list of the pane.
// Partners: MMS (pane), MediaTask (shared pieces); tests/unit/tst_mmsfax_rules.cpp.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <atomic>
#include <optional>

#include "data/Database.h"
#include "data/QueryModel.h"
#include "media/MediaTask.h"

namespace MmsTask {

enum class Kind { PictureText, TextOnly };
// The text limit of a kind: 500 with a picture, 1000 text only.
int textLimit(Kind kind);

inline const QString kTitlePlaceholder = QStringLiteral("建议写您的 姓名 或 单位名称");
inline const QString kCaption = QStringLiteral("提示");
constexpr qint64 kPictureMaxBytes = 100000;

// Which control a refusal puts the focus on.
enum class Focus { None, Numbers, Title, Text, Picture };
struct Refusal {
  QString message;
  Focus focus = Focus::None;
};

// What the submit reads from the pane before it checks anything.
struct Form {
  QString numbersText;  // `mob`
  qint64 count = 0;     // `hm`
  QString title;        // `mmstitle`
  qint64 textLength = 0;
  qint64 textLimit = 500;
  QString balance;  // the Session's `money`
  QString price;    // the MMS price `cdj`
};
// The checks before the picture, in order; nothing when the form passes.
std::optional<Refusal> check(const Form& form);
// The cost of `count` numbers at `price`; nothing when the price is not a number.
std::optional<QString> cost(const QString& price, qint64 count);

// The picture of a picture-and-text MMS: a path must be chosen and the file may hold
// at most kPictureMaxBytes bytes.
std::optional<Refusal> checkPicturePath(const QString& path);
std::optional<Refusal> checkPictureSize(qint64 bytes);
// A picture's size as the pane shows it: whole kilobytes, rounded ("438 KB"; "1 KB" at least).
QString sizeText(qint64 bytes);

// One submit, read on the UI thread before the call.
struct Request {
  QString endpoint;
  QString uid;
  QString pwd;
  QString mobno;
  QString title;
  QString content;
  QByteArray bytes;
  QString fileName;
  const std::atomic<bool>* stop = nullptr;  // stops the submit while it is still being sent
};
using Reply = MediaTask::Reply;
Reply send(const Request& request);

// How a reply is told: accepted, or refused with a message (empty: nothing is shown).
struct Verdict {
  bool accepted = false;
  QString message;
};
Verdict judge(const QString& reply);
inline const QString kAccepted = QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等候！");
inline const QString kLocalError = QStringLiteral("本地错误");

// The local row of an accepted MMS task.
struct TaskRow {
  QString uid;
  QString snum;
  qint64 count = 0;
  QString mobno;
  QString title;
  QString content;
  QString fileName;
  QString tag = QStringLiteral("成功");  // "未知" when no whole reply came
};
Database::Result insertTask(Database& db, const TaskRow& row);

// The records page's list: the account's `mms_list` rows stored after 00:00:00 of `from`
// and before 23:59:59 of `to`, newest first.
ListQuery records(const QString& account, const QDate& from, const QDate& to);
// The shown columns, then `mobno` and `coutent`, which the grid hides.
QList<ListColumn> recordColumns();
constexpr int kShownColumns = 6;

}  // namespace MmsTask
