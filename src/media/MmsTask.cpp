/*
 * Carries an MMS submit from the pane's form to the service and into the local table. check
 * applies the form rules and the balance test, and checkPicturePath and checkPictureSize cover the
 * picture. send makes the SendMMS call and folds each failure into a Reply, and judge turns the
 * reply text into a Verdict. insertTask writes an `mms_list` row, and records and recordColumns
 * describe how the records page reads that table back. No function here keeps state of its own.
 */
#include "media/MmsTask.h"

#include "account/Amount.h"
#include "media/MediaTask.h"
#include "service/Service.h"

namespace MmsTask {

int textLimit(Kind kind) {
  return kind == Kind::PictureText ? 500 : 1000;
}

// Returns the first rule that fails, in this order: numbers, title, text length, then money. A
// form with no numbers is therefore never priced.
std::optional<Refusal> check(const Form& form) {
  if (form.numbersText.isEmpty() || form.count < 1)
    return Refusal{QStringLiteral("接收彩信的手机号码为空。"), Focus::Numbers};
  // The placeholder text left in the title box counts as no title.
  if (form.title.isEmpty() || form.title == kTitlePlaceholder)
    return Refusal{QStringLiteral("请填写好彩信标题。"), Focus::Title};
  // A text exactly at the limit passes; one character over is refused.
  if (form.textLength > form.textLimit) return Refusal{QStringLiteral("内容超过长度。"), Focus::Text};
  const std::optional<QString> c = cost(form.price, form.count);
  // below is false when either side is not a number, so an unreadable balance is caught by the
  // parse test here, and an unreadable price fails through the empty cost. Example: a balance of 2
  // against a cost of 3 is refused.
  if (!c || MediaTask::below(form.balance, *c) || !Amount::parse(form.balance))
    return Refusal{QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。"), Focus::None};
  return std::nullopt;
}

std::optional<QString> cost(const QString& price, qint64 count) {
  const std::optional<Amount> p = Amount::parse(price);
  if (!p) return std::nullopt;
  return (*p * count).toString();
}

std::optional<Refusal> checkPicturePath(const QString& path) {
  if (path.isEmpty()) return Refusal{QStringLiteral("没有选择彩信图片文件"), Focus::Picture};
  return std::nullopt;
}

QString sizeText(qint64 bytes) {
  // Adds half a kilobyte before the whole division so the result rounds to the nearest kilobyte.
  // 438,000 bytes give 428 KB and 1,536 give 2 KB; 300 bytes give 0, which is raised to 1 KB.
  return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 512) / 1024));
}

std::optional<Refusal> checkPictureSize(qint64 bytes) {
  // A file of exactly kPictureMaxBytes passes; only a larger one is refused.
  if (bytes > kPictureMaxBytes)
    return Refusal{QStringLiteral("彩信图片太大(%1)，建议在50K之内。").arg(sizeText(bytes)), Focus::Picture};
  return std::nullopt;
}

Reply send(const Request& request) {
  Reply out;
  // Only a SendMMS call that returns sets called. A user stop sets stopped, a SoapError reports
  // whether the request had gone out, and any other exception leaves both flags false.
  try {
    HTTPRIO rio;
    rio.setURL(request.endpoint);
    rio.setStopFlag(request.stop);
    out.text = rio.SendMMS(request.uid, request.pwd, request.mobno, request.title, request.content, request.bytes,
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
  // A reply of four or more characters after trimming is accepted. Shorter replies are matched
  // exactly against the listed codes, so "-01" with a leading blank matches none and yields an
  // empty message.
  if (reply.trimmed().size() >= 4) return {true, kAccepted};
  if (reply == QLatin1String("-01")) return {false, QStringLiteral("余额不足以本次操作,请重新登录再试")};
  if (reply == QLatin1String("-02"))
    return {false, QStringLiteral("很抱歉！您尚未开通彩信服务，如需开通请与我们联系！祝您工作愉快！")};
  if (reply == QLatin1String("-03")) return {false, QStringLiteral("发送失败!密码验证失败，请重新登录 -03")};
  if (reply == QLatin1String("-04")) return {false, QStringLiteral("参数不足")};
  if (reply == QLatin1String("-09")) return {false, QStringLiteral("系统维护中..请稍候再试！ -9")};
  return {false, QString()};
}

Database::Result insertTask(Database& db, const TaskRow& row) {
  return db.exec(QStringLiteral("INSERT INTO mms_list (uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {row.uid, row.snum, row.count, row.mobno, row.title, row.content, row.fileName, row.tag});
}

ListQuery records(const QString& account, const QDate& from, const QDate& to) {
  ListQuery q;
  q.table = QStringLiteral("mms_list");
  q.key = QStringLiteral("id");
  q.descending = true;
  // The three placeholders take the account and the two bounds from MediaTask::dayRange, in that
  // order.
  q.where = QStringLiteral("uid = ? AND intime >= ? AND intime < ?");
  q.params = MediaTask::dayRange(account, from, to);
  return q;
}

QList<ListColumn> recordColumns() {
  // Order matters: the first kShownColumns entries are shown, and the last two, with width 0, are
  // kept for the grid to hide.
  return {{QStringLiteral("编号"), QStringLiteral("snum"), 8},
          {QStringLiteral("数量"), QStringLiteral("mobcount"), 5},
          {QStringLiteral("标题"), QStringLiteral("title"), 16},
          {QStringLiteral("彩信文件"), QStringLiteral("mmsfiles"), 16},
          {QStringLiteral("发送时间"), QStringLiteral("intime"), 18},
          {QStringLiteral("状态"), QStringLiteral("tag"), 6},
          {QStringLiteral("mobno"), QStringLiteral("mobno"), 0},
          {QStringLiteral("coutent"), QStringLiteral("coutent"), 0}};
}

}  // namespace MmsTask
