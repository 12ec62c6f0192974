#pragma once
// A voice task from the voice pane to the service: the synthesis modes and their codes,
// the text rules, the called-number list as it is sent, the SendVoice call (run on a
// worker), the reading of its reply, the local `vlist` rows of voice tasks and callback
// calls, and the records list of the pane. The opt-out list, the figures and the charge
// are MediaRoad's, as for MMS and fax.
// Partners: Unit12 (voice pane), MediaRoad; tests/unit/tst_voice_rules.cpp, tests/unit/tst_media_road.cpp.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <atomic>
#include <optional>

#include "data/Database.h"
#include "data/QueryModel.h"
#include "media/MediaTask.h"

namespace VoiceTask {

// The three synthesis modes of the task page.
enum class Synthesis { System, Attendant, Recording };
// The code sent as `mode`: "1" for both text modes, "3" for a recording.
QString modeCode(Synthesis mode);
bool usesText(Synthesis mode);

// The voice text with every line feed and carriage return removed.
QString normaliseText(const QString& text);
// Whether the text (untrimmed) is shorter than 5 bytes in GBK.
bool textTooShort(const QString& text);

// The called numbers as they are sent: each line feed a ",", blanks and carriage returns
// removed, trimmed. A blank line leaves an empty item, a final line break a final ",".
// MediaRoad cuts this list at "," and takes the opted-out numbers out before it leaves.
QString voiceTo(const QString& numbersText);

// One submit, read on the UI thread before the call.
struct Request {
  QString endpoint;  // the SOAP endpoint, trimmed
  QString uid;
  QString pwd;
  QString vto;
  QString vtxt;  // the trimmed text, or "NOTXT" with a recording
  QString mode;
  QByteArray fileBytes;
  QString svrno;
  const std::atomic<bool>* stop = nullptr;  // stops the submit while it is still being sent
};

using Reply = MediaTask::Reply;

// Runs SendVoice with `request` (blocking; for a worker).
Reply send(const Request& request);

// How a reply is told to the user.
struct Verdict {
  bool accepted = false;
  QString message;
  QString caption;
};
Verdict judge(const QString& reply);
// The message of any error from the call on; `reply` empty when the call itself failed.
QString unknownError(const QString& reply);
inline const QString kCaption = QStringLiteral("提示");
inline const QString kTaskCaption = QStringLiteral("语音任务");  // the boxes of a submitted task
inline const QString kNoNumbers = QStringLiteral("被叫号码不能为空！");
inline const QString kNoFile = QStringLiteral(" 请选择录音文件，大小最好不要超过2M。格式是*.WAV ");
inline const QString kUploading = QStringLiteral("您选择的是自有录音文件上传方式，因为网速原因,请您耐心等候！");
inline const QString kTextTooShort = QStringLiteral("语音文字不能少于5个字符 ");
inline const QString kNoText = QStringLiteral("NOTXT");

// The local row of an accepted voice task.
struct TaskRow {
  QString uid;
  QString snum;
  QString mode;
  qint64 count = 0;
  QString vno;
  QString vtxt;
  QString vfile;                         // the file name without its folder
  QString tag = QStringLiteral("成功");  // "未知" when no whole reply came
};
Database::Result insertTask(Database& db, const TaskRow& row);
// The local row of an accepted callback call to `toTel`.
Database::Result insertCall(Database& db, const QString& uid, const QString& snum, const QString& toTel);

// The records page's list: the account's rows of `vlist` stored after 00:00:00 of `from`
// and before 23:59:59 of `to`, newest first.
ListQuery records(const QString& account, const QDate& from, const QDate& to);
QList<ListColumn> recordColumns();

}  // namespace VoiceTask
