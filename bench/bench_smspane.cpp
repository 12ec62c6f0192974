// The SMS pane (TForm3, built as the program builds it, shown off screen) with a million
// numbers, driven through its own controls, each piece of work beside its reference in
// the same run as interleaved pairs (the median of each side):
//   - a 1,000,000-number file through "文本中提取" until the count and the cost line show
//     it, beside `wc -l` of the file; a zero-interval timer records the longest time the
//     event loop went without a turn;
//   - one keystroke in the numbers box of 1,000,000 lines until the count and the cost line
//     follow, beside the same keystroke in the message box;
//   - "过滤重号" until the box shows the result, beside `LC_ALL=C sort -u` of the file; the
//     box's text must equal sort's output;
//   - the memory the pane holds with the million numbers (resident size, above the empty
//     pane) beside the file's size, over five load/clear cycles.
// Each work ends with a line "<work>: <measured> (goal <goal>) met|missed".
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "NoPanes.h"
#include "RunQuiet.h"
#include "account/Session.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "sms/Unit3.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

namespace {

constexpr int kNumbers = 1000000;
constexpr int kPairs = 7;

// The file dialog answers with the benchmark's file; any other box is counted and
// answered as "取消" would be.
class BenchDialogs : public Dialogs {
 public:
  BenchDialogs() { Dialogs::setInstance(this); }
  ~BenchDialogs() override { Dialogs::setInstance(nullptr); }
  Answer message(QWidget*, const QString& text, const QString&, Icon, Buttons) override {
    ++boxes;
    std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
    return Answer::Cancel;
  }
  QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
  QString saveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
  QString file;
  int boxes = 0;
};

// One million 11-digit mobile numbers, about a third of them repeated, one a line.
struct BenchFile {
  BenchFile() {
    QRandomGenerator rng(20261216);
    QByteArray text;
    text.reserve(kNumbers * 12);
    for (int i = 0; i < kNumbers; ++i) {
      text += QByteArray::number(13000000000LL + rng.bounded(1300000));
      text += '\n';
    }
    path = dir.filePath(QStringLiteral("numbers.txt"));
    sorted = dir.filePath(QStringLiteral("sorted.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    bytes = text.size();
  }
  QTemporaryDir dir;
  QString path;
  QString sorted;  // sort -u writes here
  qint64 bytes = 0;
};

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer& t) {
  return t.nsecsElapsed() / 1e6;
}

// Lets the window draw, and the lines let go finish freeing.
void settle() {
  QApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
}

bool runQuiet(const std::vector<std::string>& args, bool cLocale) {
  return RunQuiet(args, cLocale) == 0;
}

void verdict(const char* work, const QString& measured, const char* goal, bool met) {
  std::printf("%s: %s (goal %s) %s\n", work, qPrintable(measured), goal, met ? "met" : "missed");
  std::fflush(stdout);
}

// The pane as the program makes it: a logged-in account, shown at its size in the main window.
struct Pane {
  Pane() : ctx{session, panes} {
    session.uid = QStringLiteral("demo");
    session.money = QStringLiteral("500000.00");
    session.dj = QStringLiteral("0.08");
    session.maxsmstxt = QStringLiteral("70");
    pane = new TForm3(ctx);
    pane->resize(800, 560);
    pane->show();
    pane->setMessageText(QStringLiteral("您的订单已发货，请注意查收。"));
    settle();
  }
  ~Pane() { delete pane; }
  Session session;
  NoPanes panes;
  WindowContext ctx;
  TForm3* pane = nullptr;
};

// Runs `work` beside a zero-interval timer; the longest gap between its turns (ms).
double longestGap(const std::function<void()>& work) {
  qint64 gap = 0;
  QElapsedTimer since;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] { gap = qMax(gap, since.restart()); });
  since.start();
  tick.start();
  work();
  QApplication::processEvents();  // the result drawn
  return double(qMax(gap, since.elapsed()));
}

QString costLineFor(qint64 sendable) {
  return QStringLiteral("号码 %1 个").arg(sendable);
}

// --- Memory: first, while the process is still small --------------------------------

void memory(Pane& p, BenchFile& file, BenchDialogs& dialogs) {
  std::vector<double> held;
  std::vector<qint64> afterClear;
  std::vector<qint64> loadedRss;
  ReturnFreeMemory();
  settle();
  const qint64 empty = residentBytes();
  bool right = true;
  for (int cycle = 0; cycle < 5; ++cycle) {
    dialogs.file = file.path;
    p.pane->numbers->LbSpeedButton2->click();
    settle();
    right &= p.pane->numbers->count() == kNumbers;
    const qint64 loaded = residentBytes();
    loadedRss.push_back(loaded);
    held.push_back(double(loaded - empty));
    p.pane->numbers->LbSpeedButton7->click();
    settle();
    right &= p.pane->numbers->count() == 0;
    afterClear.push_back(residentBytes());
    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
      std::fprintf(stderr, "cycle %d loaded %.1f cleared %.1f\n", cycle, loaded / 1e6, afterClear.back() / 1e6);
  }
  const double ratio = median(held) / double(file.bytes);
  verdict("memory of 1,000,000 numbers held in the SMS pane",
          QStringLiteral("%1 MB above the empty pane for a %2 MB file, ratio %3 (median of 5 loads)")
              .arg(median(held) / 1e6, 0, 'f', 1)
              .arg(file.bytes / 1e6, 0, 'f', 1)
              .arg(ratio, 0, 'f', 2),
          "at most 3x the file", right && ratio <= 3);
  const double grownLoaded = double(loadedRss.back() - loadedRss.front()) / double(loadedRss.front());
  const double grownCleared = double(afterClear.back() - afterClear.front()) / double(afterClear.front());
  verdict("five load/clear cycles of 1,000,000 numbers in the SMS pane",
          QStringLiteral("resident loaded %1 -> %2 MB, cleared %3 -> %4 MB (empty pane %5 MB)")
              .arg(loadedRss.front() / 1e6, 0, 'f', 1)
              .arg(loadedRss.back() / 1e6, 0, 'f', 1)
              .arg(afterClear.front() / 1e6, 0, 'f', 1)
              .arg(afterClear.back() / 1e6, 0, 'f', 1)
              .arg(empty / 1e6, 0, 'f', 1),
          "the fifth cycle within 10% of the first", right && grownLoaded <= 0.10 && grownCleared <= 0.10);
}

// --- Loading -----------------------------------------------------------------------------

void loading(Pane& p, BenchFile& file, BenchDialogs& dialogs) {
  std::vector<double> ours, reference, gaps;
  const std::string path = file.path.toStdString();
  bool right = true;
  for (int i = 0; i < kPairs; ++i) {
    p.pane->numbers->LbSpeedButton7->click();
    settle();
    QElapsedTimer t;
    t.start();
    right &= runQuiet({"wc", "-l", path}, false);
    reference.push_back(msSince(t));

    dialogs.file = file.path;
    t.start();
    gaps.push_back(longestGap([&] { p.pane->numbers->LbSpeedButton2->click(); }));
    ours.push_back(msSince(t));
    right &=
        p.pane->hm->text() == QString::number(kNumbers) && p.pane->costLine->text().startsWith(costLineFor(kNumbers));
  }
  const double ms = median(ours);
  const double ratio = ms / median(reference);
  const double gap = *std::max_element(gaps.begin(), gaps.end());
  verdict("load a 1,000,000-number file into the SMS pane, counters shown",
          QStringLiteral("%1 ms, wc -l %2 ms, ratio %3, longest stall %4 ms%5")
              .arg(ms, 0, 'f', 1)
              .arg(median(reference), 0, 'f', 1)
              .arg(ratio, 0, 'f', 1)
              .arg(gap, 0, 'f', 0)
              .arg(right ? QString() : QStringLiteral(", WRONG COUNTS")),
          "at most 20x wc -l and under 300 ms, no stall over 50 ms", right && ratio <= 20 && ms < 300 && gap <= 50);
}

// --- Typing --------------------------------------------------------------------------------

void typing(Pane& p) {
  // The box holds the million numbers from the loading above. The caret at the end of a
  // line in the middle, made 12 digits long: a digit makes it 13 (not sent any more),
  // Backspace makes it 12 again, so the cost line moves with every key.
  NumberBox* box = p.pane->mob;
  box->setFocus();
  box->setCursorPosition({kNumbers / 2, 11});
  QTest::keyClick(box, Qt::Key_5);
  settle();
  const qint64 all = p.pane->numbers->lines().sendable();
  qint64 changes = 0;
  QObject::connect(p.pane->numbers, &NumberListWidget::countChanged, [&changes] { ++changes; });
  QPlainTextEdit* txt = p.pane->txt;
  txt->moveCursor(QTextCursor::End);
  std::vector<double> ours, reference;
  bool right = true;
  for (int i = 0; i < 8 * kPairs; ++i) {
    const bool digit = i % 2 == 0;
    const Qt::Key key = digit ? Qt::Key_5 : Qt::Key_Backspace;
    const int characters = p.pane->zf->text().toInt();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(txt, key);
    QApplication::processEvents();
    reference.push_back(msSince(t));
    right &= p.pane->zf->text().toInt() == characters + (digit ? 1 : -1);

    const qint64 before = changes;
    box->setFocus();
    t.start();
    QTest::keyClick(box, key);
    QApplication::processEvents();
    ours.push_back(msSince(t));
    right &= changes == before + 1 && p.pane->hm->text() == QString::number(kNumbers) &&
             p.pane->costLine->text().startsWith(costLineFor(digit ? all - 1 : all));
  }
  const double ms = median(ours);
  const double ratio = ms / median(reference);
  verdict("one keystroke in the SMS pane's box of 1,000,000 lines, counters and cost line updated",
          QStringLiteral("%1 ms, the same key in the message box %2 ms, ratio %3%4")
              .arg(ms, 0, 'f', 3)
              .arg(median(reference), 0, 'f', 3)
              .arg(ratio, 0, 'f', 2)
              .arg(right ? QString() : QStringLiteral(", WRONG COUNTS")),
          "at most 2x and under 10 ms", right && ratio <= 2 && ms < 10);
}

// --- Removing duplicates --------------------------------------------------------------------

void removingDuplicates(Pane& p, BenchFile& file, BenchDialogs& dialogs) {
  std::vector<double> ours, reference;
  const std::string path = file.path.toStdString();
  const std::string sorted = file.sorted.toStdString();
  bool right = true;
  for (int i = 0; i < kPairs; ++i) {
    p.pane->numbers->LbSpeedButton7->click();
    dialogs.file = file.path;
    p.pane->numbers->LbSpeedButton2->click();
    settle();
    QElapsedTimer t;
    t.start();
    right &= runQuiet({"sort", "-u", "-o", sorted, path}, true);
    reference.push_back(msSince(t));

    t.start();
    p.pane->numbers->LbSpeedButton5->click();
    QApplication::processEvents();
    ours.push_back(msSince(t));
    if (i == 0 || i == kPairs - 1) {
      QFile out(file.sorted);
      right &= out.open(QIODevice::ReadOnly);
      QByteArray expected = out.readAll();
      if (expected.endsWith('\n')) expected.chop(1);
      right &= p.pane->numbers->text().toLatin1() == expected;
      right &= p.pane->hm->text() == QString::number(expected.count('\n') + 1);
    }
  }
  const double ratio = median(ours) / median(reference);
  verdict("remove duplicates of 1,000,000 numbers in the SMS pane, result shown and equal to sort -u",
          QStringLiteral("%1 ms, LC_ALL=C sort -u %2 ms, ratio %3%4")
              .arg(median(ours), 0, 'f', 1)
              .arg(median(reference), 0, 'f', 1)
              .arg(ratio, 0, 'f', 2)
              .arg(right ? QString() : QStringLiteral(", OUTPUT DIFFERS")),
          "ratio at most 0.3", right && ratio <= 0.3);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  BenchDialogs dialogs;
  BenchFile file;
  Pane pane;
  memory(pane, file, dialogs);
  if (qEnvironmentVariableIsSet("BENCH_MEMORY_ONLY")) return 0;
  loading(pane, file, dialogs);
  typing(pane);
  removingDuplicates(pane, file, dialogs);
  if (dialogs.boxes > 0) std::printf("note: %d unexpected message boxes\n", dialogs.boxes);
  return 0;
}
