#pragma once
// A fax task from the fax pane to the service: the cost estimate, the checks of a submit in their order, the SendFax
// call (run on a worker), the reading of its reply, the local `Faxlist` rows with the records list, and the proposed
// name of a number file. Partners: fax (pane), MediaTask (shared pieces); tests/unit/tst_mmsfax_rules.cpp.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>

#include "data/Database.h"
#include "data/QueryModel.h"
#include "media/MediaTask.h"

namespace FaxTask {

inline const QString kCaption = QStringLiteral("提示");

// The estimated cost shown in `Edit4` for `count` lines at the fax price; empty when the
// price is not a number.
QString estimate(const QString& price, qint64 count);

enum class Focus { None, Numbers, File };
struct Refusal {
  QString message;
  Focus focus = Focus::None;
};
struct Form {
  QString numbersText;  // `faxno`
  qint64 count = 0;     // `hm`
  QString estimate;     // `Edit4`
  QString balance;      // the Session's `money`
  QString filePath;     // `select_faxfile`
};
// The checks before the confirmation, in order; nothing when the form passes.
std::optional<Refusal> check(const Form& form);
inline const QString kConfirm = QStringLiteral("点[确定]开始发送。发送过程中请勿退出。");

struct Request {
  QString endpoint;
  QString uid;  // as typed at login, not trimmed
  QString pwd;
  QString faxno;
  QString men;
  QString title;
  QByteArray bytes;
  QString fileName;
  const std::atomic<bool>* stop = nullptr;  // stops the submit while it is still being sent
};
using Reply = MediaTask::Reply;
Reply send(const Request& request);

struct Verdict {
  bool accepted = false;
  QString message;  // empty: nothing is shown
};
Verdict judge(const QString& reply);
inline const QString kAccepted = QStringLiteral("传真发送成功！详细请查看 [传真记录]");
inline const QString kUnknownError = QStringLiteral("未知错误！");

// The width of the `faxno` column: a longer list is stored cut to it.
constexpr int kStoredNumbersWidth = 44;
struct TaskRow {
  QString uid;
  QString snum;
  qint64 count = 0;
  QString faxno;                         // as sent; cut on insert
  QString linkman;                       // trimmed on insert
  QString subject;                       // trimmed on insert
  QString faxfile;                       // trimmed on insert
  QString tag = QStringLiteral("成功");  // "未知" when no whole reply came
};
Database::Result insertTask(Database& db, const TaskRow& row);

ListQuery records(const QString& account, const QDate& from, const QDate& to);
QList<ListColumn> recordColumns();

// The name proposed for a number file: "待发传真号码" + date, a blank and time without
// ":" + ".TXT".
QString numberFileName(const QDateTime& now);

}  // namespace FaxTask
