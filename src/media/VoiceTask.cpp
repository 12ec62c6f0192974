/*
 * Holds the voice task's rules and service calls, apart from any widget. It covers the mode codes,
 * text cleanup with the minimum length, the called-number list, and the SendVoice call with its
 * failures folded into a Reply. It also judges the reply and writes the `vlist` rows for tasks and
 * callback calls, and it builds the records query over them. No function keeps state.
 */
#include "media/VoiceTask.h"

#include "platform/Gbk.h"
#include "service/Service.h"

namespace VoiceTask {

QString modeCode(Synthesis mode) {
  // Attendant synthesis travels under the code of system synthesis.
  return mode == Synthesis::Recording ? QStringLiteral("3") : QStringLiteral("1");
}

bool usesText(Synthesis mode) {
  return mode != Synthesis::Recording;
}

QString normaliseText(const QString& text) {
  QString out = text;
  // Line breaks are dropped, not turned into blanks: "ab", carriage return, line feed, "cd"
  // becomes "abcd".
  out.remove(u'\n');
  out.remove(u'\r');
  return out;
}

bool textTooShort(const QString& text) {
  // Length is counted in GBK bytes, so a Chinese character counts twice.
  return Gbk::byteLength(text) < 5;
}

QString voiceTo(const QString& numbersText) {
  QString out = numbersText;
  // Trimming comes last, after the line feeds have become commas, so a final line break leaves a
  // trailing comma. For example, "138", CR, LF, "139", LF becomes "138,139,".
  out.replace(u'\n', u',');
  out.remove(u' ');
  out.remove(u'\r');
  return out.trimmed();
}

Reply send(const Request& request) {
  Reply out;
  // The outcome rules match the MMS send: called only when SendVoice returns, stopped on a user
  // stop, and requestSent taken from a SoapError.
  try {
    HTTPRIO rio;
    rio.setURL(request.endpoint);
    rio.setStopFlag(request.stop);
    out.text = rio.SendVoice(request.uid, request.pwd, request.vto, request.vtxt, request.mode, request.fileBytes,
                             request.svrno, QString(), QString());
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
  // The task's boxes say what they are about; the wrong-password one asks for a new login.
  const QString login = kTaskCaption;
  // The exact codes are checked first. After them, any reply of three or fewer characters after
  // trimming fails and shows its text, and a longer one is accepted with the reply as the task
  // number. For example, "-05" fails and "12345" is accepted.
  if (reply == QLatin1String("-03"))
    return {false, QStringLiteral("任务发送失败！账号或密码错误！请重新登录！错误码：") + reply,
            QStringLiteral("发送提示")};
  if (reply == QLatin1String("-01"))
    return {false, QStringLiteral("任务发送失败！您的余额不足以支持本次操作！错误码：") + reply, login};
  if (reply == QLatin1String("-09"))
    return {false, QStringLiteral("任务发送失败！系统维护中.请稍候再试。错误码：") + reply, login};
  if (reply.trimmed().size() <= 3) return {false, QStringLiteral("任务发送失败！错误码：") + reply, login};
  return {true, QStringLiteral("任务发送成功！任务号：") + reply, login};
}

QString unknownError(const QString& reply) {
  return QStringLiteral("未知错误！可能由网络引起，请咨询相关人员。错误码：") + reply;
}

Database::Result insertTask(Database& db, const TaskRow& row) {
  // tmoney is always written as 0 here.
  return db.exec(QStringLiteral("INSERT INTO vlist (uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag) "
                                "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                 {row.uid, row.snum, row.mode, row.count, row.vno, row.vtxt, row.vfile, row.tag});
}

Database::Result insertCall(Database& db, const QString& uid, const QString& snum, const QString& toTel) {
  // A callback call is stored as mode '5' with a count of 1 and no file. The bound values put "无"
  // in vno and the called number in vtxt.
  return db.exec(QStringLiteral("INSERT INTO vlist (uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag) "
                                "VALUES (?, ?, '5', 1, ?, 0, ?, '', ?)"),
                 {uid, snum, QStringLiteral("无"), toTel, QStringLiteral("成功")});
}

ListQuery records(const QString& account, const QDate& from, const QDate& to) {
  ListQuery q;
  q.table = QStringLiteral("vlist");
  q.key = QStringLiteral("vid");
  q.descending = true;
  q.where = QStringLiteral("uid = ? AND intime >= ? AND intime < ?");
  // The range is half-open, from midnight of `from` up to but not including the midnight after
  // `to`. When from equals to, the range covers one whole day.
  q.params = {account, from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
              to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")};
  return q;
}

QList<ListColumn> recordColumns() {
  // All five columns are shown; none is hidden.
  return {{QStringLiteral("任务编号"), QStringLiteral("snum"), 12},
          {QStringLiteral("数量"), QStringLiteral("fcount"), 6},
          {QStringLiteral("语音文件"), QStringLiteral("vfile"), 20},
          {QStringLiteral("状态"), QStringLiteral("tag"), 8},
          {QStringLiteral("时间"), QStringLiteral("intime"), 18}};
}

}  // namespace VoiceTask
