// Speed of a personal SMS task of 100,000 different texts, one post each.
// What the user does: the SMS pane's personal mode, a sheet of 100,000 customers opened
// through its sheet dialog, a text with fields, a click on its send button (the questions
// answered through the dialog seam), until the pane says the task is done (pause 0, the
// journal and the log rows committed in the encrypted database), against a gateway that
// answers at once. Checked: the gateway got one post per customer with that customer's
// text as rendered, the sent log holds a row per text with that text, the journal is empty.
// In turns with its reference: the same posts, bodies made beforehand, by a plain libcurl
// loop over one kept-alive connection that commits one synced SQLite row per post (the
// durability the task promises). Each pair gives one ratio; the figure is their median.
//
// A round of 100,000 synced commits is long (minutes on a disk that syncs in milliseconds),
// so the pairs default to 3. VESKO_BENCH_TEXTS sets another number of texts and
// VESKO_BENCH_PAIRS another number of pairs (a quick look while working on the road).
#include <QApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "NoPanes.h"
#include "SendBench.h"
#include "account/Session.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "platform/Gbk.h"
#include "service/GbkForm.h"
#include "sms/PersonalPanel.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"
#include "widgets/ImportView.h"
#include "widgets/WindowContext.h"

namespace {

constexpr double kGoalRatio = 1.5;
const QString kText = QStringLiteral("尊敬的{姓名}，您的订单{单号}已发货，请注意查收。");

int envCount(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok && v > 0 ? v : fallback;
}

// Customer i: a number of its own and the text the task must send to it.
QString numberOf(int i) {
  return QString::number(13800000000LL + i);
}
QString renderedFor(int i) {
  return QStringLiteral("尊敬的客户%1，您的订单D%2已发货，请注意查收。").arg(i).arg(qint64(i) * 7);
}

QByteArray sheetOf(int rows) {
  QByteArray out = QStringLiteral("姓名,手机,单号\n").toUtf8();
  out.reserve(rows * 40);
  for (int i = 0; i < rows; ++i)
    out += (QStringLiteral("客户%1,%2,D%3\n").arg(i).arg(numberOf(i)).arg(qint64(i) * 7)).toUtf8();
  return out;
}

// Every post one number with its own text, each number once, none missing.
bool gatewayGotTheTexts(std::vector<std::string> bodies, const QHash<QString, QString>& expected) {
  if (bodies.size() != size_t(expected.size())) {
    std::fprintf(stderr, "the gateway got %zu posts, not %lld\n", bodies.size(), qint64(expected.size()));
    return false;
  }
  QSet<QString> seen;
  seen.reserve(expected.size());
  for (const std::string& body : bodies) {
    const QString to = QString::fromLatin1(QByteArray::fromPercentEncoding(NoOpGateway::field(body, "to")));
    const QString text = Gbk::decode(QByteArray::fromPercentEncoding(NoOpGateway::field(body, "content")));
    if (expected.value(to) != text || seen.contains(to)) {
      std::fprintf(stderr, "post to %s carried \"%s\"%s\n", qPrintable(to), qPrintable(text),
                   seen.contains(to) ? " a second time" : "");
      return false;
    }
    seen.insert(to);
  }
  return true;
}

// A row per text, accepted, with the text it went with; the journal let go of the task.
bool logHoldsTheTexts(const QHash<QString, QString>& expected) {
  qint64 rows = 0;
  bool right = true;
  Database::conn1().forEachRow(QStringLiteral("SELECT mobno, msg, tag FROM send"), {}, [&](const QVariantList& r) {
    ++rows;
    if (expected.value(r.value(0).toString()) != r.value(1).toString() || r.value(2).toString() != u"成功") {
      std::fprintf(stderr, "log row %s: \"%s\" %s\n", qPrintable(r.value(0).toString()),
                   qPrintable(r.value(1).toString()), qPrintable(r.value(2).toString()));
      right = false;
    }
    return right;
  });
  const Database::Result journal = Database::conn1().exec(
      QStringLiteral("SELECT (SELECT count(*) FROM sendtask) + (SELECT count(*) FROM sendbatch) + (SELECT count(*) "
                     "FROM sendmark)"));
  if (rows != expected.size() || !journal.ok || journal.rows.value(0).value(0).toInt() != 0) {
    std::fprintf(stderr, "the log holds %lld rows of %lld, the journal %s entries\n", rows, qint64(expected.size()),
                 qPrintable(journal.rows.value(0).value(0).toString()));
    return false;
  }
  return right;
}

// One task round through the pane: a fresh installation and database, the personal mode
// with the sheet and the text, a click on its send button, timed until the pane says the
// task is done; then the gateway's posts and the log are checked.
std::optional<double> paneRound(NoOpGateway& gateway, const QString& sheet, const QHash<QString, QString>& expected) {
  const int texts = int(expected.size());
  TempInstall install({{"ServiceBaseUrl", gateway.baseUrl()}});
  DbMaintenance::openAtStartup();
  if (!Database::conn1().open()) return std::nullopt;  // open long before a task starts
  FakeDialogs dialogs;
  Session session;
  session.uid = QStringLiteral("bench");
  session.pwd = QStringLiteral("secret1");
  session.money = QStringLiteral("1000000000");
  session.dj = QStringLiteral("0.08");
  session.maxsmstxt = QStringLiteral("70");
  NoPanes panes;
  WindowContext ctx{session, panes};
  std::optional<double> out;
  {
    TForm3 pane(ctx);
    pane.resize(800, 468);
    pane.show();
    pane.btpersonal->click();
    PersonalPanel* personal = pane.personal;
    personal->openSheet->click();
    PersonalSheetDialog* sheetDialog = personal->sheetDialog;
    dialogs.queueFile(sheet);
    sheetDialog->browse->click();
    if (!waitFor([&] { return sheetDialog->use->isEnabled(); }, 120000)) {
      std::fprintf(stderr, "the sheet was never ready: %s\n", qPrintable(sheetDialog->view->summary->text()));
      return std::nullopt;
    }
    sheetDialog->use->click();
    if (!waitFor([&] { return !sheetDialog->isVisible(); }, 120000)) {
      std::fprintf(stderr, "the sheet's rows were never taken\n");
      return std::nullopt;
    }
    personal->setText(kText);
    if (personal->plan().sendable != texts || personal->fieldError->isVisible()) {
      std::fprintf(stderr, "the personal plan has %lld texts\n", personal->plan().sendable);
      return std::nullopt;
    }
    QCoreApplication::processEvents();
    gateway.reset();
    const auto t0 = std::chrono::steady_clock::now();
    personal->sendButton->click();
    const bool ended = waitFor(
        [&] {
          return pane.btsend->isEnabled() &&
                 pane.sendlog->document()->lastBlock().text() == QStringLiteral("任务完成。");
        },
        7200000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("  pane round: first post after %.0f ms, last post after %.2f s, done after %.2f s\n",
                std::chrono::duration<double>(gateway.firstPost() - t0).count() * 1000,
                std::chrono::duration<double>(gateway.lastPost() - t0).count(), seconds);
    if (!ended) {
      std::fprintf(stderr, "the task did not end (%d posts reached the gateway): %s\n", gateway.posts(),
                   qPrintable(pane.sendlog->document()->lastBlock().text()));
      return std::nullopt;
    }
    // At most one question: the cost (from the threshold on), answered yes.
    if (dialogs.shown.size() > 1 ||
        (dialogs.shown.size() == 1 && !dialogs.shown[0].text.contains(QStringLiteral("确认发送")))) {
      std::fprintf(stderr, "asked before the send: %s\n", qPrintable(dialogs.texts().join(QStringLiteral(" | "))));
      return std::nullopt;
    }
    if (gatewayGotTheTexts(gateway.takeBodies(), expected) && logHoldsTheTexts(expected)) out = seconds;
  }
  Database::conn1().close();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round's line as it ends, also into a file
  QApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int texts = envCount("VESKO_BENCH_TEXTS", 100000);
  const int pairs = envCount("VESKO_BENCH_PAIRS", 3);

  NoPauseClock clock;
  Clock::setInstance(&clock);
  NoOpGateway gateway(true);
  if (!gateway.start()) {
    std::printf("no gateway\n");
    return 1;
  }
  QTemporaryDir dir;
  const QString sheet = dir.filePath(QStringLiteral("客户.csv"));
  {
    QFile f(sheet);
    if (!f.open(QIODevice::WriteOnly) || f.write(sheetOf(texts)) < 0) {
      std::printf("could not write the sheet\n");
      return 1;
    }
  }
  QHash<QString, QString> expected;
  expected.reserve(texts);
  std::vector<ReferencePost> posts;
  posts.reserve(size_t(texts));
  for (int i = 0; i < texts; ++i) {
    const QString number = numberOf(i);
    const QString text = renderedFor(i);
    expected.insert(number, text);
    posts.push_back({GatewayFormBody("bench", "secret1", number, text, {}), number.toUtf8(), 1, text.toUtf8()});
  }

  std::vector<double> task, reference, ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    const bool curlFirst = pair % 2 == 1;
    std::optional<double> curl = curlFirst ? curlLoopRound(gateway, posts, true) : std::nullopt;
    const std::optional<double> ours = paneRound(gateway, sheet, expected);
    if (!curlFirst) curl = curlLoopRound(gateway, posts, true);
    if (!ours || !curl) {
      std::printf("%s\n", !ours ? "the pane's personal task did not complete as it should"
                                : "a post or a row of the curl loop failed");
      Clock::setInstance(nullptr);
      return 1;
    }
    std::printf("pair %d: pane task %.2f s, curl loop %.2f s\n", pair + 1, *ours, *curl);
    std::fflush(stdout);
    task.push_back(*ours);
    reference.push_back(*curl);
    ratios.push_back(*ours / *curl);
  }
  Clock::setInstance(nullptr);
  const double ratio = median(ratios);
  std::printf("pane task rounds %.2f s, curl loop rounds %.2f s (medians of %d interleaved pairs)\n", median(task),
              median(reference), pairs);
  std::printf(
      "%s-text personal task from the SMS pane (pause 0) vs a libcurl loop of the same posts with a synced row "
      "each, no-op gateway: %.2fx (goal <= %.1fx) %s\n",
      qPrintable(QLocale(QLocale::English).toString(texts)), ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
  return 0;
}
