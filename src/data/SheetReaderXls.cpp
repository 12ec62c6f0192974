// Reading an .xls workbook (BIFF) through freexl; on Unix in a child process.
#include <freexl.h>

#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "data/SheetReaderFormats.h"
#include "platform/TextItems.h"

namespace SheetFormats {

bool readXls(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow, QString* error) {
  const void* handle = nullptr;
  const QByteArray name = QFile::encodeName(path);
  int ret = freexl_open(name.constData(), &handle);
  if (ret != FREEXL_OK) {
    if (handle) freexl_close(handle);
    *error = QStringLiteral("not a readable .xls workbook (freexl error %1)").arg(ret);
    return false;
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};

  unsigned int password = FREEXL_BIFF_PLAIN;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED) {
    *error = QStringLiteral("the workbook is protected by a password");
    return false;
  }
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
    *error = QStringLiteral("the workbook has no worksheet");
    return false;
  }
  if (sheet < 0 || unsigned(sheet) >= sheets) {
    *error = QStringLiteral("the workbook has no worksheet %1").arg(sheet + 1);
    return false;
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if ((ret = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet))) != FREEXL_OK ||
      (ret = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK) {
    *error = QStringLiteral("cannot read worksheet %1 (freexl error %2)").arg(sheet + 1).arg(ret);
    return false;
  }
  const int readCols = std::min<int>(columns, cols);
  for (unsigned int r = std::max(firstRow, 1) - 1; r < rows; ++r) {
    QStringList cells(columns);
    for (int c = 0; c < readCols; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK) continue;
      QString text;
      switch (cell.type) {
        case FREEXL_CELL_INT:
          text = QString::number(cell.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          text = numberText(cell.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) text = QString::fromUtf8(cell.value.text_value);
          break;
        default:
          break;
      }
      cells[c] = TrimBlanks(text);
    }
    if (!emitRow(int(r) + 1, cells)) return true;
  }
  return true;
}

}  // namespace SheetFormats

#ifdef Q_OS_UNIX
// freexl reads a damaged .xls file out of bounds (a string length taken from
// the broken record runs past its buffer), which can bring the whole program
// down. So it runs in a child process that hands the rows over a pipe: a
// crash there is a failed import here, and nothing already taken is lost.

namespace {

// Rows on the pipe: row number, cell count, then each cell as length and
// UTF-8 bytes; the row number 0 ends the sheet, -1 carries an error text.
void putInt(QByteArray& out, qint32 v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Reads exactly `size` bytes; false at the end of the pipe, on an error, or
// when the child sends nothing for `idleMs` (it hangs).
bool readAll(int fd, char* into, qsizetype size, int idleMs) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, idleMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, into, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= n;
  }
  return true;
}

bool readInt(int fd, qint32* v) {
  return readAll(fd, reinterpret_cast<char*>(v), sizeof *v, 60000);
}

bool readText(int fd, QString* text) {
  qint32 len = 0;
  if (!readInt(fd, &len) || len < 0 || len > (64 << 20)) return false;
  QByteArray bytes(len, Qt::Uninitialized);
  if (len > 0 && !readAll(fd, bytes.data(), len, 60000)) return false;
  *text = QString::fromUtf8(bytes);
  return true;
}

}  // namespace

namespace SheetFormats {

bool readXlsIsolated(const QString& path, int sheet, int firstRow, int columns, const RowSink& emitRow,
                     QString* error) {
  int fds[2];
  if (::pipe(fds) != 0) return readXls(path, sheet, firstRow, columns, emitRow, error);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return readXls(path, sheet, firstRow, columns, emitRow, error);
  }
  if (pid == 0) {  // the child: read, send, and end without running any exit handlers
    ::close(fds[0]);
    QString childError;
    const bool ok = readXls(
        path, sheet, firstRow, columns,
        [&](int number, const QStringList& cells) {
          QByteArray out;
          putInt(out, number);
          putInt(out, qint32(cells.size()));
          for (const QString& cell : cells) {
            const QByteArray utf8 = cell.toUtf8();
            putInt(out, qint32(utf8.size()));
            out.append(utf8);
          }
          return writeAll(fds[1], out);
        },
        &childError);
    QByteArray end;
    putInt(end, ok ? 0 : -1);
    if (!ok) {
      const QByteArray utf8 = childError.toUtf8();
      putInt(end, qint32(utf8.size()));
      end.append(utf8);
    }
    writeAll(fds[1], end);
    ::_exit(0);
  }

  ::close(fds[1]);
  const int fd = fds[0];
  bool ok = false;
  bool finished = false;
  while (!finished) {
    qint32 number = 0;
    if (!readInt(fd, &number)) break;
    if (number == 0) {
      ok = finished = true;
    } else if (number < 0) {
      finished = true;
      if (!readText(fd, error)) *error = QStringLiteral("not a readable .xls workbook");
    } else {
      qint32 count = 0;
      if (!readInt(fd, &count) || count < 0 || count > columns) break;
      QStringList cells(count);
      bool cellsOk = true;
      for (QString& cell : cells) cellsOk = cellsOk && readText(fd, &cell);
      if (!cellsOk) break;
      if (!emitRow(number, cells)) ok = finished = true;  // the caller stopped
    }
  }
  ::close(fd);
  ::kill(pid, SIGKILL);  // gone already, unless stopped early or hanging
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished) *error = QStringLiteral("the .xls workbook is damaged: reading it failed");
  return ok;
}

}  // namespace SheetFormats
#endif
