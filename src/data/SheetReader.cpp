// The entry of the sheet reader: the kind of workbook told by the file's content, and the
// import that reads a sheet ahead of the rows' consumer. The readers of each kind are in
// SheetReaderXlsx.cpp, SheetReaderXls.cpp and TextSheet.cpp (SheetReaderFormats.h).
#include "data/SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "data/RecordsExport.h"
#include "data/SheetReaderFormats.h"
#include "data/TextSheet.h"
#include "platform/TextItems.h"

namespace {

// Runs `read` on a thread of its own and hands the rows it gives, in batches, to
// `each` on the calling thread, a few batches behind. The step at which `each` ended
// the reading comes back (Next when the rows ran out); `*readOk` is the reading's own
// outcome, or true when `each` ended it (what the reader met past that row does not
// count, as it would not have been read).
SheetRowStep ReadAhead(const std::function<bool(const std::function<bool(const QStringList&)>&)>& read,
                       const std::function<SheetRowStep(const QStringList&)>& each, bool* readOk) {
  constexpr qsizetype kBatchRows = 512;
  constexpr size_t kBatchesAhead = 8;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QList<QStringList>> ready;
  bool done = false, stop = false, ok = false;
  std::thread reader([&] {
    QList<QStringList> batch;
    batch.reserve(kBatchRows);
    const auto hand = [&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stop || ready.size() < kBatchesAhead; });
      if (stop) return false;
      if (!batch.isEmpty()) ready.push_back(std::move(batch));
      changed.notify_all();
      lock.unlock();
      batch = QList<QStringList>();
      batch.reserve(kBatchRows);
      return true;
    };
    const bool readAll = read([&](const QStringList& cells) {
      batch.append(cells);
      return batch.size() < kBatchRows || hand();
    });
    hand();
    const std::lock_guard lock(mutex);
    ok = readAll;
    done = true;
    changed.notify_all();
  });
  // However the caller's side ends (`each` may throw), the reader stops and is joined.
  struct Join {
    std::thread& reader;
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    ~Join() {
      {
        const std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
      }
      reader.join();
    }
  };
  SheetRowStep step = SheetRowStep::Next;
  {
    const Join join{reader, mutex, changed, stop};
    while (step == SheetRowStep::Next) {
      QList<QStringList> batch;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done || !ready.empty(); });
        if (ready.empty()) break;  // all read and handed over
        batch = std::move(ready.front());
        ready.pop_front();
        changed.notify_all();
      }
      for (const QStringList& cells : std::as_const(batch))
        if ((step = each(cells)) != SheetRowStep::Next) break;
    }
  }
  *readOk = step != SheetRowStep::Next || ok;
  return step;
}

}  // namespace

bool ReadSheetRows(const QString& path, int firstRow, int columns,
                   const std::function<bool(int, const QStringList&)>& row, QString* error, bool* tooLarge,
                   QString* limit, int rowsWanted) {
  return ReadWorksheetRows(path, 0, firstRow, columns, row, error, tooLarge, limit, rowsWanted);
}

bool ReadWorksheetRows(const QString& path, int sheet, int firstRow, int columns,
                       const std::function<bool(int, const QStringList&)>& row, QString* error, bool* tooLarge,
                       QString* limit, int rowsWanted) {
  QString local;
  QString* err = error ? error : &local;
  err->clear();
  bool localTooLarge = false;
  bool* over = tooLarge ? tooLarge : &localTooLarge;
  *over = false;
  if (columns < 1) columns = 1;
  if (firstRow < 1) firstRow = 1;
  QFile file(path);
  if (!QFileInfo(path).isFile()) {
    *err = QStringLiteral("%1 does not exist").arg(path);
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    *err = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return false;
  }
  const QByteArray head = file.read(8);
  file.close();
  if (head.startsWith(QByteArrayLiteral("PK\x03\x04")))
    return SheetFormats::readXlsx(path, sheet, firstRow, columns, row, err, over, rowsWanted);
  if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
#ifdef Q_OS_UNIX
    return SheetFormats::readXlsIsolated(path, sheet, firstRow, columns, row, err);
#else
    return SheetFormats::readXls(path, sheet, firstRow, columns, row, err);
#endif
  }
  if (IsTextSheetName(path)) {
    if (sheet == 0) {
      const bool ok = ReadTextSheetRows(path, firstRow, columns, row, err, over);
      if (*over && limit) *limit = *err;
      return ok;
    }
    *err = QStringLiteral("%1 has one sheet only").arg(QFileInfo(path).fileName());
    return false;
  }
  *err = QStringLiteral("%1 is not a workbook (.xls or .xlsx)").arg(QFileInfo(path).fileName());
  return false;
}

SheetImportResult ReadSheetColumn(const QString& path, int columns,
                                  const std::function<SheetRowStep(const QStringList& cells)>& each,
                                  const std::function<bool()>& finish) {
  SheetImportResult result;
  auto fail = [&result](const QString& detail) {
    result.ok = false;
    result.message = SheetMessages::kFailed;
    result.caption = SheetMessages::kFailedCaption;
    result.detail = detail;
    return result;
  };
  const QString file = TrimBlanks(path);
  if (file.isEmpty()) {
    result.message = SheetMessages::kNoPath;
    result.caption = SheetMessages::kNoPathCaption;
    result.detail = QStringLiteral("no file chosen");
    return result;
  }
  bool read = false;
  bool tooLarge = false;
  QString error;
  QString limit;
  // The reading runs on a thread of its own, batches of rows ahead of `each`, which
  // stays on the caller's thread (where its transaction and lock are).
  const SheetRowStep last = ReadAhead(
      [&](const std::function<bool(const QStringList&)>& give) {
        return ReadSheetRows(
            file, 2, columns, [&give](int, const QStringList& cells) { return give(cells); }, &error, &tooLarge,
            &limit);
      },
      [&](const QStringList& cells) {
        ++result.rows;
        return each ? each(cells) : SheetRowStep::Next;
      },
      &read);
  const bool rowFailed = last == SheetRowStep::Fail;
  if (!read && !limit.isEmpty()) {
    fail(limit);
    result.message = limit + QStringLiteral("，未导入");
    result.limitHit = true;
    return result;
  }
  if (!read && tooLarge) {
    fail(error);
    result.message = SheetMessages::tooLargeOrDamaged(QFileInfo(file).fileName());
    return result;
  }
  if (!read) return fail(error);
  if (rowFailed) return fail(QStringLiteral("storing row %1 failed").arg(result.rows + 1));
  if (finish && !finish()) return fail(QStringLiteral("the finishing step failed"));
  result.ok = true;
  result.message = SheetMessages::kImportDone;
  result.caption = SheetMessages::kImportDoneCaption;
  return result;
}
