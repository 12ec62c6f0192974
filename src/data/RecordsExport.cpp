#include "data/RecordsExport.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTime>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/TextItems.h"

QStringList ExportTable::titles() const {
  QStringList out;
  for (const ExportColumn& c : columns) out << c.title;
  return out;
}

QString ExportTable::fieldList() const {
  QStringList out;
  for (const ExportColumn& c : columns) out << c.field;
  return out.join(QStringLiteral(", "));
}

namespace ExportTables {
namespace {
ExportTable make(std::initializer_list<std::pair<const char*, const char*>> cols, const char* letter) {
  ExportTable t;
  for (const auto& [title, field] : cols) t.columns.append({QString::fromUtf8(title), QString::fromUtf8(field)});
  t.rangeLetter = QString::fromUtf8(letter);
  return t;
}
}  // namespace

ExportTable addressBook() {
  // The group's caption; empty for a contact under the root.
  return make({{"手机号码", "mobno"},
               {"姓名", "tname"},
               {"其它联系方式", "othertel"},
               {"备注", "memo"},
               {"分组", "ifnull((SELECT Caption FROM tel WHERE tel.ID = telbook.tid), '')"}},
              "e");
}
ExportTable sentLog() {
  return make({{"手机号码", "mobno"}, {"状态", "tag"}, {"发送时间", "intime"}, {"短信内容", "msg"}}, "d");
}
ExportTable replies() {
  return make({{"回复手机号码", "mobno"},
               {"名片夹姓名", "tname"},
               {"端口", "msp"},
               {"回复时间", "intime"},
               {"回复内容", "msg"}},
              "e");
}
ExportTable voiceTasks() {
  // The formatted range reaches G although the data ends at E: the two
  // empty columns get borders too.
  return make({{"编号", "snum"}, {"数量", "fcount"}, {"语音文件", "vfile"}, {"状态", "tag"}, {"时间", "intime"}}, "g");
}
ExportTable voiceLog() {
  return make({{"号码", "vno"}, {"通话时长", "flong"}, {"消费", "tmoney"}, {"状态", "tag"}}, "d");
}
ExportTable mmsTasks() {
  return make({{"编号", "snum"},
               {"数量", "mobcount"},
               {"标题", "title"},
               {"彩信接收号码", "mobno"},
               {"彩信内容", "coutent"},
               {"彩信文件", "mmsfiles"},
               {"发送时间", "intime"},
               {"状态", "tag"}},
              "h");
}
ExportTable faxTasks() {
  return make({{"编号", "snum"},
               {"数量", "fcount"},
               {"接收号码", "faxno"},
               {"收件人", "linkman"},
               {"文档名称", "subject"},
               {"传真文件", "faxfile"},
               {"时间", "intime"}},
              "g");
}
ExportTable faxLog() {
  return make({{"号码", "faxno"}, {"通话时长", "flong"}, {"消费", "tmoney"}, {"状态", "tag"}}, "d");
}
ExportTable numberList(const QString& title) {
  ExportTable t;
  t.columns.append({title, QString()});
  t.rangeLetter = QStringLiteral("a");
  return t;
}
}  // namespace ExportTables

QString sheetCellText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QString();
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
      return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
      return value.toString();
  }
}

namespace {

// "d" -> 3 (zero-based column index); -1 when the text is not a column name.
int columnIndex(const QString& letters) {
  if (letters.isEmpty() || letters.size() > 3) return -1;
  int n = 0;
  for (QChar ch : letters) {
    const char16_t c = QChar::toLower(ch.unicode());
    if (c < u'a' || c > u'z') return -1;
    n = n * 26 + (c - u'a' + 1);
  }
  return n <= LXW_COL_MAX ? n - 1 : -1;
}

const QRegularExpression& escapedSequence() {
  static const QRegularExpression re(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
  return re;
}

QString lxwText(lxw_error e) {
  return QString::fromUtf8(lxw_strerror(e));
}

// Adds a worksheet named `name` (the library's default name when empty) with every
// cell taken as text; nullptr when the workbook refuses it.
lxw_worksheet* addTextSheet(lxw_workbook* book, const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  lxw_worksheet* sheet = workbook_add_worksheet(book, name.isEmpty() ? nullptr : utf8.constData());
  // Every cell is text on purpose (long numbers keep their digits); no
  // "number stored as text" marks on them.
  if (sheet) worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:XFD1048576");
  return sheet;
}

// A UTF-8 text as a QString, a leading byte order mark kept as the character it is
// (QString::fromUtf8 would drop it), invalid bytes as replacement characters.
QString textOf(QByteArrayView utf8) {
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  if (utf8.startsWith(QByteArrayView(kBom, 3))) return QChar(QChar::ByteOrderMark) + QString::fromUtf8(utf8.sliced(3));
  return QString::fromUtf8(utf8);
}

// Writes the rows into the open worksheet, row 1 first. A sheet that continues opens
// its next worksheet when full and writes the title row there first.
class XlsxRowWriter final : public SheetRowWriter {
 public:
  XlsxRowWriter(lxw_worksheet* sheet, lxw_format* format, int dataColumns, int lastFormattedColumn)
      : sheet_(sheet), format_(format), dataColumns_(dataColumns), lastFormatted_(lastFormattedColumn) {}

  // Full sheets go on in `book`, in worksheets named `name` followed by 2, 3...
  void continueIn(lxw_workbook* book, const QString& name, const QStringList& titles) {
    book_ = book;
    name_ = name;
    titles_ = titles;
  }

  bool addRow(const QStringList& values) override {
    return writeRow(
        [&values](int c, XlsxRowWriter& w) { return w.writeText(c, c < values.size() ? values.at(c) : QString()); });
  }

  bool addRow(std::span<const QByteArrayView> values) override {
    return writeRow([values](int c, XlsxRowWriter& w) {
      return w.writeUtf8(c, size_t(c) < values.size() ? values[size_t(c)] : QByteArrayView());
    });
  }

  bool addRow(const QVariantList& values) override {
    scratch_.clear();
    scratch_.reserve(values.size());
    for (const QVariant& v : values) scratch_.append(sheetCellText(v));
    return addRow(scratch_);
  }

  qint64 records() const { return records_ + row_ - 1; }  // title rows not counted
  qint64 cutCells() const { return cutCells_; }
  bool failed() const { return failed_; }
  const QString& error() const { return error_; }

 private:
  // The row at hand: `cell(c, *this)` writes each data column's value; columns of the
  // formatted range beyond the data get empty cells with their borders.
  template <typename Cell>
  bool writeRow(const Cell& cell) {
    if (failed_) return false;
    if (row_ > kSheetMaxRecords) {
      if (!book_)
        return fail(QStringLiteral("more than %1 records: a worksheet holds no more rows").arg(kSheetMaxRecords));
      sheet_ = addTextSheet(book_, name_ + QString::number(++sheetCount_));
      if (!sheet_) return fail(QStringLiteral("cannot add the worksheet %1%2").arg(name_).arg(sheetCount_));
      records_ += row_ - 1;
      row_ = 0;
      if (!addRow(titles_)) return false;
    }
    const int width = std::max(dataColumns_, lastFormatted_ + 1);
    for (int c = 0; c < width; ++c) {
      if (c >= dataColumns_) {
        if (const lxw_error e = worksheet_write_blank(sheet_, lxw_row_t(row_), lxw_col_t(c), formatOf(c));
            e != LXW_NO_ERROR)
          return fail(lxwText(e));
        continue;
      }
      if (!cell(c, *this)) return false;
    }
    ++row_;
    return true;
  }

  lxw_format* formatOf(int c) const { return c <= lastFormatted_ ? format_ : nullptr; }

  bool put(int c, const char* utf8) {
    if (const lxw_error e = worksheet_write_string(sheet_, lxw_row_t(row_), lxw_col_t(c), utf8, formatOf(c));
        e != LXW_NO_ERROR)
      return fail(lxwText(e));
    return true;
  }

  bool writeText(int c, QString text) {
    if (text.size() > kSheetMaxCellChars) {
      int cut = kSheetMaxCellChars;
      if (text.at(cut - 1).isHighSurrogate()) --cut;  // never split a character
      text.truncate(cut);
      ++cutCells_;
    }
    // The file format writes control characters as "_xHHHH_" (the library
    // does that); a text that already holds such a sequence gets its "_"
    // escaped, so that it reads back as written.
    if (text.contains(QStringLiteral("_x"), Qt::CaseInsensitive))
      text.replace(escapedSequence(), QStringLiteral("_x005F_\\1"));
    return put(c, text.toUtf8().constData());
  }

  bool writeUtf8(int c, QByteArrayView text) {
    // A text that fits a cell (no more bytes than a cell's characters), holds no "_x"
    // and is valid UTF-8 reads as it is; any other goes the way of a QString.
    if (text.size() > kSheetMaxCellChars || mayHoldEscape(text) || !text.isValidUtf8())
      return writeText(c, textOf(text));
    cell_.assign(text.data(), size_t(text.size()));
    return put(c, cell_.c_str());
  }

  static bool mayHoldEscape(QByteArrayView text) {
    if (text.isEmpty()) return false;  // an empty view may have no data at all
    const char* at = text.data();
    const char* end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '_', size_t(end - at)))) && at + 1 < end) {
      if ((at[1] | 0x20) == 'x') return true;
      ++at;
    }
    return false;
  }

  bool fail(const QString& why) {
    failed_ = true;
    error_ = why;
    return false;
  }

  lxw_worksheet* sheet_;
  lxw_format* format_;
  int dataColumns_;
  int lastFormatted_;
  qint64 row_ = 0;
  qint64 records_ = 0;  // in the full worksheets before this one
  qint64 cutCells_ = 0;
  lxw_workbook* book_ = nullptr;
  QString name_;
  QStringList titles_;
  int sheetCount_ = 1;
  bool failed_ = false;
  QString error_;
  QStringList scratch_;
  std::string cell_;  // the text at hand, ended by a zero
};

ExportResult failure(const QString& detail) {
  ExportResult r;
  r.message = SheetMessages::kFailed;
  r.caption = SheetMessages::kFailedCaption;
  r.detail = detail;
  return r;
}

// Moves the finished workbook over the target, replacing an existing file.
// The workbook gets the permissions of the file it replaces, or those of a
// new document (the temporary file was private to its owner).
bool replaceFile(const QString& from, const QString& to, QString* error) {
  const QFileInfo old(to);
  QFile::setPermissions(from, old.exists() ? old.permissions()
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                                 QFile::ReadGroup | QFile::ReadOther);
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                          std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
  if (ec) *error = QString::fromLocal8Bit(ec.message().c_str());
  return !ec;
}

}  // namespace

ExportResult ExportRecordsToSheets(const QString& path, const QList<ExportSheet>& sheets,
                                   const std::function<bool(const QList<SheetRowWriter*>& out)>& produce) {
  if (sheets.isEmpty()) return failure(QStringLiteral("no worksheet to export"));
  QList<int> lastFormatted;
  for (const ExportSheet& s : sheets) {
    const int last = columnIndex(s.table.rangeLetter);
    if (last < 0) return failure(QStringLiteral("invalid range letter \"%1\"").arg(s.table.rangeLetter));
    if (s.table.columns.isEmpty()) return failure(QStringLiteral("no columns to export"));
    if (s.table.columns.size() > LXW_COL_MAX) return failure(QStringLiteral("too many columns"));
    lastFormatted << last;
  }
  const QFileInfo target(path);
  if (path.trimmed().isEmpty() || target.isDir()) return failure(QStringLiteral("no file name given"));

  // The workbook is written beside the target under a temporary name and
  // moved into place only when complete, so a failed export leaves no
  // half-written file and does not touch an existing one.
  QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
  if (!temp.open())
    return failure(QStringLiteral("cannot write in %1: %2").arg(target.absolutePath(), temp.errorString()));
  const QString tempPath = temp.fileName();
  temp.close();

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  options.use_zip64 = LXW_TRUE;        // a million long rows may pass 4 GB of XML
  const QByteArray tempName = QFile::encodeName(tempPath);
  lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
  if (!book) return failure(QStringLiteral("cannot create the workbook"));
  lxw_format* format = workbook_add_format(book);
  std::vector<std::unique_ptr<XlsxRowWriter>> writers;
  QList<SheetRowWriter*> outs;
  bool sourceOk = format != nullptr;
  for (qsizetype i = 0; sourceOk && i < sheets.size(); ++i) {
    lxw_worksheet* sheet = addTextSheet(book, sheets[i].name);
    sourceOk = sheet != nullptr;
    if (!sourceOk) break;
    writers.push_back(
        std::make_unique<XlsxRowWriter>(sheet, format, int(sheets[i].table.columns.size()), lastFormatted[i]));
    if (sheets[i].continues) writers.back()->continueIn(book, sheets[i].name, sheets[i].table.titles());
    outs << writers.back().get();
  }
  if (!sourceOk) {
    workbook_close(book);
    QFile::remove(tempPath);
    return failure(QStringLiteral("cannot create the worksheet"));
  }
  format_set_font_name(format, "宋体");
  format_set_font_size(format, 10);
  format_set_border(format, LXW_BORDER_THIN);

  for (qsizetype i = 0; sourceOk && i < sheets.size(); ++i) sourceOk = outs[i]->addRow(sheets[i].table.titles());
  if (sourceOk && produce) sourceOk = produce(outs);
  const lxw_error closed = workbook_close(book);  // frees the workbook in every case

  QString detail;
  for (const auto& w : writers)
    if (detail.isEmpty() && w->failed()) detail = w->error();
  if (detail.isEmpty()) {
    if (!sourceOk)
      detail = QStringLiteral("reading the records failed");
    else if (closed != LXW_NO_ERROR)
      detail = lxwText(closed);
    else if (!replaceFile(tempPath, target.absoluteFilePath(), &detail))
      detail = QStringLiteral("cannot save %1: %2").arg(target.absoluteFilePath(), detail);
  }
  if (!detail.isEmpty()) {
    QFile::remove(tempPath);
    return failure(detail);
  }

  ExportResult r;
  r.ok = true;
  r.rows = writers.front()->records();
  for (const auto& w : writers) r.cutCells += w->cutCells();
  r.message = SheetMessages::exportDone(target.absoluteFilePath());
  // A cut cell is data the workbook does not hold: never report that as a plain success.
  if (r.cutCells > 0)
    r.message += QStringLiteral("\n注意：有 %1 个单元格超过工作表单元格的上限（%2 个字符），已截断。")
                     .arg(r.cutCells)
                     .arg(kSheetMaxCellChars);
  r.caption = SheetMessages::kExportDoneCaption;
  return r;
}

ExportResult ExportRecordsToSheet(const QString& path, const ExportTable& table,
                                  const std::function<bool(SheetRowWriter& out)>& produce) {
  return ExportRecordsToSheets(path, {ExportSheet{QString(), table}}, [&produce](const QList<SheetRowWriter*>& out) {
    return !produce || produce(*out.front());
  });
}

QStringList NumberTextPieces(const QString& numberText) {
  if (numberText.isEmpty()) return {};
  QString text = numberText;
  text.replace(QChar(u'\n'), QChar(u','));
  text.remove(QChar(u' '));
  text.remove(QChar(u'\r'));
  text.replace(QChar(u';'), QChar(u','));
  return DelimitedList(text, QChar(u','));
}

ExportResult ExportNumberTextToSheet(const QString& path, const QString& title, const QString& numberText) {
  if (numberText.isEmpty()) {
    ExportResult r;
    r.nothing = true;
    return r;
  }
  const QStringList pieces = NumberTextPieces(numberText);
  return ExportRecordsToSheet(path, ExportTables::numberList(title), [&pieces](SheetRowWriter& out) {
    QStringList row(1);
    for (const QString& piece : pieces) {
      row[0] = piece;
      if (!out.addRow(row)) return false;
    }
    return true;
  });
}
