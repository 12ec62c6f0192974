// Reads one text file through one of the program's readers in a process of its own, with
// its address space capped (setrlimit RLIMIT_AS) before anything else runs, and prints what
// came of it and the process's peak memory. The large-file tests (unit/tst_big_text_files)
// start it: a reader that holds a whole large file in memory fails an allocation under
// the cap and the process ends without its report.
//
//   text_file_child <cap in bytes> lines|numbers|contacts <file> <scratch folder>
//
//   lines     NumberList::readLinesFile, the numbers box's text-file tool
//   numbers   ImportNumbers in the SMS pane's mode, the import dialog's number modes
//   contacts  ImportContacts into a new database in the scratch folder
//
// Prints, a line each: ok=0|1, message=<text for the user, a line break as "\\n">, taken=<lines or numbers kept,
// or contacts the import counted>, stored=<contacts in the database after the import>,
// vm_peak_kb=<VmPeak>, rss_peak_kb=<VmHWM>.
#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/NumberList.h"

namespace {

// One line a value: a line break inside it is written as "\\n".
void say(const QString& key, QString value) {
  value.replace(u'\n', QStringLiteral("\\n"));
  std::fputs((key + u'=' + value + u'\n').toUtf8().constData(), stdout);
}

// A field of /proc/self/status in kB ("VmPeak", "VmHWM").
QString statusKb(const QByteArray& field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("-1");
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field + ':'))
      return QString::fromLatin1(line.mid(field.size() + 1).trimmed().split(' ').value(0));
  return QStringLiteral("-1");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: text_file_child <cap bytes> lines|numbers|contacts <file> <scratch folder>\n", stderr);
    return 2;
  }
  const rlim_t cap = rlim_t(std::strtoull(argv[1], nullptr, 10));
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::perror("setrlimit");
    return 2;
  }
  const QString reader = QString::fromLocal8Bit(argv[2]);
  const QString path = QString::fromLocal8Bit(argv[3]);
  const QString scratch = QString::fromLocal8Bit(argv[4]);
  if (reader == QLatin1String("lines")) {
    const NumberList::FileLines read = NumberList::readLinesFile(path);
    say(QStringLiteral("ok"), QString::number(read.ok));
    say(QStringLiteral("message"), read.error);
    say(QStringLiteral("taken"), QString::number(read.lines.size()));
    say(QStringLiteral("stored"), QStringLiteral("0"));
  } else if (reader == QLatin1String("numbers")) {
    const ImportOutcome out = ImportNumbers(path, ImportMode::Sms, {});
    say(QStringLiteral("ok"), QString::number(out.result.ok));
    say(QStringLiteral("message"), out.message());
    say(QStringLiteral("taken"), QString::number(out.numbers.size()));
    say(QStringLiteral("stored"), QStringLiteral("0"));
  } else if (reader == QLatin1String("contacts")) {
    const QString dbPath = QDir(scratch).filePath(QStringLiteral("contacts.db"));
    QFile::remove(dbPath);
    QString error;
    if (!DbMaintenance::createDatabase(dbPath, "text-file-child", &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 2;
    }
    Database db;
    db.configure(dbPath, "text-file-child");
    const ImportOutcome out = ImportContacts(db, path, QStringLiteral("demo"), 0);
    const Database::Result stored = db.exec(QStringLiteral("SELECT COUNT(*) FROM telbook"));
    say(QStringLiteral("ok"), QString::number(out.result.ok));
    say(QStringLiteral("message"), out.message());
    say(QStringLiteral("taken"), QString::number(out.tally.taken));
    say(QStringLiteral("stored"), stored.ok ? stored.rows.value(0).value(0).toString() : QStringLiteral("-1"));
  } else {
    std::fputs("unknown reader\n", stderr);
    return 2;
  }
  say(QStringLiteral("vm_peak_kb"), statusKb("VmPeak"));
  say(QStringLiteral("rss_peak_kb"), statusKb("VmHWM"));
  std::fflush(stdout);
  return 0;
}
