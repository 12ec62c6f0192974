#include "sms/SentLog.h"

#include <QSaveFile>
#include <QStringTokenizer>

#include <algorithm>

#include "data/Database.h"
#include "data/NumberList.h"
#include "platform/Gbk.h"

namespace SentLog {

namespace {

const QString kTable = QStringLiteral("send");
const QString kKey = QStringLiteral("sid");
constexpr int kKeysPerStatement = 500;

ListQuery accountList(const QString& account) {
  ListQuery q;
  q.table = kTable;
  q.key = kKey;
  q.where = QStringLiteral("uid = ?");
  q.params = {account};
  q.partition = QStringLiteral("uid");  // the log is nearly all the one account's
  q.descending = true;
  return q;
}

}  // namespace

QList<FilterNode> filterNodes() {
  return {{kAll, QStringLiteral("短信发送记录[全部]"), QString()},
          {kSuccess, QStringLiteral("发送成功"), QStringLiteral("成功")},
          {kFailed, QStringLiteral("发送失败"), QStringLiteral("失败")},
          {kDraft, QStringLiteral("待发送"), QStringLiteral("草稿")},
          {kUnknown, QStringLiteral("结果未知"), QStringLiteral("未知")}};
}

QList<ListColumn> gridColumns() {
  return {{QStringLiteral("状态"), QStringLiteral("tag"), 5},
          {QStringLiteral("数量"), QStringLiteral("num"), 4},
          {QStringLiteral("发送时间"), QStringLiteral("intime"), 18},
          {QStringLiteral("短信内容"), QStringLiteral("msg"), 85}};
}

ListQuery initialList(const QString& account) {
  ListQuery q = accountList(account);
  q.limit = kInitialRows;
  return q;
}

ListQuery filteredList(const QString& account, int filterKey) {
  ListQuery q = accountList(account);
  for (const FilterNode& node : filterNodes()) {
    if (node.key == filterKey && !node.word.isEmpty()) {
      q.where += QStringLiteral(" AND substr(tag, 1, 2) = ?");
      q.params << node.word;
    }
  }
  return q;
}

ListQuery searchList(const QString& account, const QDate& from, const QDate& to, const QString& keyword) {
  ListQuery q = accountList(account);
  q.where += QStringLiteral(" AND intime > ? AND intime < ? AND ifnull(msg, '') LIKE ? ESCAPE '\\'");
  q.params << from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
           << to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")
           << LikeContains(keyword.trimmed().left(kKeywordMaxLength));
  q.descending = false;
  return q;
}

QString numbersOf(Database& db, const QString& account, qint64 sid, bool* ok) {
  Database::Result r = db.exec(QStringLiteral("SELECT mobno FROM send WHERE sid = ? AND uid = ?"), {sid, account});
  if (ok) *ok = r.ok;
  if (!r.ok || r.rows.isEmpty()) return QString();
  return r.rows[0].value(0).toString();
}

void addFailed(Resend* resend, const QString& mobno, const QString& msg, const QString& tag) {
  if (tag.left(2) != QStringLiteral("失败") || mobno.isEmpty()) return;
  if (resend->rows > 0 && msg != resend->message) resend->mixedTexts = true;
  if (resend->rows == 0) resend->message = msg;
  if (!resend->numbers.isEmpty()) resend->numbers += u',';
  resend->numbers += mobno;
  ++resend->rows;
}

Resend failedRows(Database& db, const QString& account, bool* ok) {
  const Database::Result r =
      db.exec(QStringLiteral("SELECT mobno, msg, tag FROM send WHERE uid = ? AND substr(tag, 1, 2) = ? ORDER BY sid"),
              {account, QStringLiteral("失败")});
  if (ok) *ok = r.ok;
  Resend out;
  for (const QVariantList& row : r.rows)
    addFailed(&out, row.value(0).toString(), row.value(1).toString(), row.value(2).toString());
  return out;
}

bool deleteRows(Database& db, const QString& account, const std::vector<qint64>& sids, QString* error) {
  if (sids.empty()) return true;
  QString why;
  const bool done = db.transaction(
      [&] {
        for (size_t at = 0; at < sids.size(); at += kKeysPerStatement) {
          const size_t n = std::min(sids.size() - at, size_t(kKeysPerStatement));
          QVariantList params{account};
          QString marks;
          for (size_t i = 0; i < n; ++i) {
            params << sids[at + i];
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
          }
          Database::Result r =
              db.exec(QStringLiteral("DELETE FROM send WHERE uid = ? AND sid IN (") + marks + QLatin1Char(')'), params);
          if (!r.ok) {
            why = r.error;
            return false;
          }
        }
        return true;
      },
      &why);
  if (!done && error) *error = why;
  return done;
}

ExportSheet numbersSheet() {
  ExportSheet sheet;
  sheet.name = QStringLiteral("号码");
  sheet.table.columns = {{QStringLiteral("发送时间"), QStringLiteral("intime")},
                         {QStringLiteral("手机号码"), QStringLiteral("mobno")},
                         {QStringLiteral("状态"), QStringLiteral("tag")}};
  sheet.table.rangeLetter = QStringLiteral("c");
  sheet.continues = true;
  return sheet;
}

ExportResult exportWorkbook(const QString& path, const RecordSource& forEachRecord) {
  ExportResult r =
      ExportRecordsToSheets(path, {ExportSheet{QString(), ExportTables::sentLog()}, numbersSheet()},
                            [&forEachRecord](const QList<SheetRowWriter*>& out) {
                              QStringList number(3);
                              return forEachRecord([&](const QVariantList& fields) {
                                if (!out[0]->addRow(fields)) return false;
                                const QString mobno = sheetCellText(fields.value(0));
                                number[0] = sheetCellText(fields.value(2));
                                number[2] = sheetCellText(fields.value(1));
                                for (const QStringView piece : QStringTokenizer(mobno, u',', Qt::SkipEmptyParts)) {
                                  number[1] = piece.toString();
                                  if (!out[1]->addRow(number)) return false;
                                }
                                return true;
                              });
                            });
  if (r.ok && r.cutCells > 0) r.message += QStringLiteral("\n全部号码见工作表“号码”，每行一个。");
  return r;
}

QString numbersAsLines(const QString& mobno) {
  return NumberList::commaListAsLines(mobno);
}

QString numbersFileName(const QString& chosen) {
  return chosen + QStringLiteral(".text");
}

bool writeNumbersFile(const QString& path, const QString& mobno, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(Gbk::encode(numbersAsLines(mobno)));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace SentLog
