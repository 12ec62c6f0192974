/*
 * Rules of a fax task with no widgets: estimate prices a send, check refuses a form in order, send
 * calls SendFax through HTTPRIO and turns its result or exception into a Reply, judge maps the
 * reply text to a verdict, and insertTask, records and recordColumns write and list the local
 * Faxlist rows.
 */
#include "media/FaxTask.h"

#include "account/Amount.h"
#include "media/MediaTask.h"
#include "service/Service.h"

namespace FaxTask {

QString estimate(const QString& price, qint64 count) {
  // A price that does not parse gives an empty estimate rather than a zero.
  const std::optional<Amount> p = Amount::parse(price);
  return p ? (*p * count).toString() : QString();
}

std::optional<Refusal> check(const Form& form) {
  // Typed numbers alone, or a count of at least 1 alone, pass this check.
  if (form.numbersText.isEmpty() && form.count < 1)
    return Refusal{QStringLiteral("接收传真号码为空。"), Focus::Numbers};
  // A balance that does not parse is refused here whatever below says about it.
  if (MediaTask::below(form.balance, form.estimate) || !Amount::parse(form.balance))
    return Refusal{QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。再重新发送。"),
                   Focus::None};
  if (form.filePath.isEmpty())
    return Refusal{QStringLiteral("请先选择文件。支持Word、excel、PDF、图片、PPT"), Focus::File};
  return std::nullopt;
}

Reply send(const Request& request) {
  Reply out;
  try {
    HTTPRIO rio;
    rio.setURL(request.endpoint);
    rio.setStopFlag(request.stop);
    out.text = rio.SendFax(request.uid, request.pwd, request.faxno, request.men, request.title, request.bytes,
                           request.fileName);
    out.called = true;
  } catch (const SoapStopped& e) {
    out.stopped = true;
    out.error = e.message();
  } catch (const SoapError& e) {
    out.error = e.message();
    out.requestSent = e.requestSent();
  } catch (const std::exception& e) {
    out.error = QString::fromLocal8Bit(e.what());
  }
  return out;
}

Verdict judge(const QString& reply) {
  // Length is judged on the trimmed text but the codes are compared untrimmed: " -01" is 3
  // characters trimmed, so it is not accepted, and it is not equal to "-01", so it ends with an
  // empty message.
  if (reply.trimmed().size() >= 4) return {true, kAccepted};
  if (reply == QLatin1String("-01")) return {false, QStringLiteral("余额不足以本次操作,请重新登录再试")};
  if (reply == QLatin1String("-02"))
    return {false, QStringLiteral("很抱歉！您尚未开通传真服务，如需开通请与我们联系！祝您工作愉快！")};
  if (reply == QLatin1String("-03")) return {false, QStringLiteral("发送失败!密码验证失败，请重新登录 -03")};
  if (reply == QLatin1String("-09")) return {false, QStringLiteral("系统维护中..请稍候再试！ -9")};
  return {false, QString()};
}

Database::Result insertTask(Database& db, const TaskRow& row) {
  return db.exec(
      QStringLiteral("INSERT INTO Faxlist (uid, snum, fcount, tmoney, faxno, linkman, subject, faxfile, tag) "
                     "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)"),
      {row.uid, row.snum, row.count, row.faxno.left(kStoredNumbersWidth), row.linkman.trimmed(), row.subject.trimmed(),
       row.faxfile.trimmed(), row.tag});
}

ListQuery records(const QString& account, const QDate& from, const QDate& to) {
  ListQuery q;
  q.table = QStringLiteral("Faxlist");
  q.key = QStringLiteral("fid");
  q.descending = true;
  // A half-open range; its three values come from MediaTask::dayRange, matched to the placeholders
  // in order.
  q.where = QStringLiteral("uid = ? AND intime >= ? AND intime < ?");
  q.params = MediaTask::dayRange(account, from, to);
  return q;
}

QList<ListColumn> recordColumns() {
  return {{QStringLiteral("编号"), QStringLiteral("snum"), 7},
          {QStringLiteral("数量"), QStringLiteral("fcount"), 4},
          {QStringLiteral("接收传真号"), QStringLiteral("faxno"), 15},
          {QStringLiteral("收件人"), QStringLiteral("linkman"), 7},
          {QStringLiteral("文档名"), QStringLiteral("subject"), 9},
          {QStringLiteral("传真文档"), QStringLiteral("faxfile"), 12},
          {QStringLiteral("时间"), QStringLiteral("intime"), 18}};
}

QString numberFileName(const QDateTime& now) {
  QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  stamp.remove(u':');
  return QStringLiteral("待发传真号码") + stamp + QStringLiteral(".TXT");
}

}  // namespace FaxTask
