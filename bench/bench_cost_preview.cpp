// The cost line of the SMS pane on a box of 1,000,000 numbers: one keystroke in the message
// text, from the key until the line shows the new figures, beside counting the same list
// once (what the line would cost if every keystroke recounted the box). A keystroke changes
// only the messages per number, so the pane keeps the count of the list and recounts only
// when the list changes. The goal is under 10 ms a keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QtTest>

#include <cstdio>

#include "RatioReporter.h"
#include "account/Session.h"
#include "data/NumberList.h"
#include "sms/Unit3.h"
#include "widgets/Navigator.h"
#include "widgets/NumberListWidget.h"
#include "widgets/WindowContext.h"

namespace {

constexpr int kNumbers = 1000000;
constexpr double kGoalMs = 10;

QString numbersText() {
  static const QString text = [] {
    QStringList lines;
    lines.reserve(kNumbers);
    for (int i = 0; i < kNumbers; ++i) lines << QString::number(13000000000LL + i);
    return lines.join(u'\n');
  }();
  return text;
}

// The pane reaches no other pane here.
class NoPanes : public Navigator {
 public:
  void showPane(PaneId) override {}
  void sendNumbersTo(PaneId, const QString&) override {}
  void resendSms(const ResendRequest&) override {}
  void sentLogChanged() override {}
  void showSentLogDays(const QDate&, const QDate&) override {}
  QString messageText(PaneId) const override { return {}; }
  void setMessageText(PaneId, const QString&) override {}
  QString numbersText(PaneId) const override { return {}; }
  void appendNumbers(PaneId, const QStringList&) override {}
  void openNumberImport(const QString&) override {}
  void offerUnfinishedTask() override {}
  void startReplyPolling() override {}
  void fetchReplies(QObject*, const BusySign&, std::function<void(const ReplyFetchNote&)> done) override {
    done(ReplyFetchNote{});
  }
  void beforeSend(QObject*, const BusySign&, std::function<void(const ReplyFetchNote&)> done) override {
    done(ReplyFetchNote{});
  }
  int newReplies() const override { return 0; }
  int contactGroup() const override { return 0; }
  void contactsChanged() override {}
};

void BM_CountList(benchmark::State& state) {
  const QString text = numbersText();
  for (auto _ : state) benchmark::DoNotOptimize(NumberList::count(text));
  state.counters["numbers"] = double(NumberList::count(text));
}
BENCHMARK(BM_CountList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration is one key: a letter, then Backspace, and so on. The message is 70
// characters before the letter, so every key moves it across one message and two.
void BM_PreviewAfterKeystroke(benchmark::State& state) {
  Session session;
  session.money = QStringLiteral("100000");
  session.dj = QStringLiteral("0.08");
  session.maxsmstxt = QStringLiteral("70");
  NoPanes panes;
  WindowContext ctx{session, panes};
  TForm3 pane(ctx);
  pane.setMessageText(QString(70, u'字'));
  pane.numbers->setText(numbersText());
  const QString counted = QStringLiteral("有效号码 %1 个 × 1 条").arg(kNumbers);
  QDeadlineTimer deadline(120000);
  while (!pane.costLine->text().startsWith(counted) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!pane.costLine->text().startsWith(counted)) {
    state.SkipWithError("the list was never counted");
    return;
  }
  const QString one = counted;
  const QString two = QStringLiteral("有效号码 %1 个 × 2 条").arg(kNumbers);
  bool letter = true;
  for (auto _ : state) {
    if (letter)
      QTest::keyClick(pane.txt, Qt::Key_A);
    else
      QTest::keyClick(pane.txt, Qt::Key_Backspace);
    if (!pane.costLine->text().startsWith(letter ? two : one)) {
      state.SkipWithError("the cost line did not follow the key");
      break;
    }
    letter = !letter;
  }
  state.counters["numbers"] = double(kNumbers);
}
BENCHMARK(BM_PreviewAfterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RatioReporter reporter;
  reporter.ratio("cost line after a keystroke / count of the list", "BM_PreviewAfterKeystroke", "BM_CountList");
  reporter.line([&reporter] {
    if (!reporter.has("BM_PreviewAfterKeystroke")) return;
    const double ms = reporter.time("BM_PreviewAfterKeystroke");
    std::printf("cost line after a keystroke, 1,000,000 numbers: %.3f ms (goal %.0f ms) %s\n", ms, kGoalMs,
                ms < kGoalMs ? "met" : "missed");
  });
  return RunBenchmarks(argc, argv, reporter);
}
