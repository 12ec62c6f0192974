// The statistics pane in the real program windows over a real database: one click on its
// navigation button shows the month's figures (read on a worker) in the summary line, the
// charts and the tables; a click on a day's column opens the sent log listing that day's
// rows, a click on a week's column that week's; the workbook export of the shown period.
// Renders the main window with the pane to PNG at 800 x 600 and at a large size
// (VESKO_SHOTS_DIR, else "stats" in the temporary folder).
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "shell/StatsPane.h"
#include "shell/Unit2.h"
#include "sms/Unit8.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/StatChart.h"

namespace {

void addRow(const QString& uid, int num, const QString& tag, const QString& intime, qint64 cost) {
  const Database::Result r =
      Database::conn1().exec(QStringLiteral("INSERT INTO send (uid, mobno, num, msg, tag, intime, segments, cost) "
                                            "VALUES (?, '13800000000', ?, 'hello', ?, ?, 1, ?)"),
                             {uid, num, tag, intime, cost});
  QVERIFY2(r.ok, qPrintable(r.error));
}

}  // namespace

class TstStatsPane : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<AppContext> ctx;
  QTemporaryDir out;

  static QString shotsDir() { return QStringLiteral("stats"); }

  // The main window at `size` with the statistics pane in front, its figures in.
  void showStats(QSize size) {
    TForm2* main = ctx->form2;
    main->setFillMode(false);
    main->resize(size);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QSignalSpy shown(ctx->stats, &StatsPane::shown);
    QTest::mouseClick(main->Image60, Qt::LeftButton);
    QCOMPARE(main->currentPane(), PaneId::Statistics);
    QTRY_VERIFY(shown.count() >= 1 && !ctx->stats->busy());
    QVERIFY2(ctx->stats->report().ok, qPrintable(ctx->stats->report().error));
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0)));
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
    ctx->session.dj = QStringLiteral("0.1");
    addRow("demo", 300, "成功", "2026-12-01 08:00:00", 30000000);
    addRow("demo", 20, "失败", "2026-12-01 09:00:00", 0);
    addRow("demo", 500, "成功", "2026-12-10 10:00:00", 50000000);
    addRow("demo", 40, "未知", "2026-12-10 23:59:59", 0);
    addRow("demo", 120, "成功", "2026-12-15 11:00:00", 12000000);
    addRow("other", 9999, "成功", "2026-12-10 12:00:00", 999900000);
    addRow("demo", 200, "成功", "2026-11-20 11:00:00", 20000000);
    Database::conn1().exec(
        QStringLiteral("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES "
                       "('demo', '13800000001', 'TD', '1', '2026-12-10 12:00:00')"));
    Database::conn1().exec(QStringLiteral(
        "INSERT INTO optout (uid, mobno, intime) VALUES ('demo', '13800000001', '2026-12-10 12:00:01')"));
  }
  void cleanup() {
    ctx.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void figuresChartsAndClickThrough() {
    showStats(QSize(800, 600));
    StatsPane* pane = ctx->stats;
    QCOMPARE(pane->sdate->date(), QDate(2026, 12, 1));
    QCOMPARE(pane->edate->date(), QDate(2026, 12, 31));
    // 本月 by day: 31 columns; the summary beside November.
    QCOMPARE(pane->smsChart->categories().size(), 31);
    QCOMPARE(pane->smsChart->categories().value(9), QStringLiteral("12-10"));
    const QString summary = pane->summary->text();
    QVERIFY2(summary.contains(QStringLiteral("<b>980 条</b>")), qPrintable(summary));  // 300+20+500+40+120
    QVERIFY2(summary.contains(QStringLiteral("比上月 +390%")), qPrintable(summary));   // 980 against 200
    QVERIFY2(summary.contains(QStringLiteral("<b>92.00 元</b>")), qPrintable(summary));
    const QString tip = pane->smsChart->tipAt(9);
    QVERIFY2(tip.contains(QStringLiteral("成功 500  失败 0  未知 40")), qPrintable(tip));
    QVERIFY2(pane->backChart->tipAt(9).contains(QStringLiteral("收到回复 1")), qPrintable(pane->backChart->tipAt(9)));
    // The SMS table: the day's row and the total.
    const QAbstractItemModel* sms = pane->grids[Statistics::kSmsTable]->model();
    QCOMPARE(sms->rowCount(), 32);
    QCOMPARE(sms->index(9, 0).data().toString(), QStringLiteral("2026-12-10"));
    QCOMPARE(sms->index(9, Statistics::kSmsCost).data().toString(), QStringLiteral("50.00"));
    QCOMPARE(sms->index(31, Statistics::kSmsCost).data().toString(), QStringLiteral("92.00"));
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_800x600")).isEmpty());

    // Hovering a column marks it.
    QTest::mouseMove(pane->smsChart, pane->smsChart->columnRect(9).center());
    QTRY_COMPARE(pane->smsChart->hovered(), 9);

    // A day's column: the sent log of that day, and nothing else.
    QTest::mouseClick(pane->smsChart, Qt::LeftButton, {}, pane->smsChart->columnRect(9).center());
    QCOMPARE(ctx->form2->currentPane(), PaneId::SentLog);
    TForm8* log = ctx->form8;
    QVERIFY(log->isVisible());
    QCOMPARE(log->sdate->date(), QDate(2026, 12, 10));
    QCOMPARE(log->edate->date(), QDate(2026, 12, 10));
    QTRY_COMPARE(log->model()->rowCount(), 2);

    // By week: the column of the week of the 14th lists that week.
    QTest::mouseClick(ctx->form2->Image60, Qt::LeftButton);
    QSignalSpy shown(pane, &StatsPane::shown);
    pane->grouping->setCurrentIndex(int(Statistics::Grouping::Week));
    pane->btstatClick();
    QTRY_VERIFY(shown.count() >= 1 && !pane->busy());
    QCOMPARE(pane->smsChart->categories().size(), 5);
    QTest::mouseClick(pane->backChart, Qt::LeftButton, {}, pane->backChart->columnRect(2).center());
    QCOMPARE(log->sdate->date(), QDate(2026, 12, 14));
    QCOMPARE(log->edate->date(), QDate(2026, 12, 20));
    QTRY_COMPARE(log->model()->rowCount(), 1);
  }

  void largeWindowAndExport() {
    showStats(QSize(1600, 1000));
    StatsPane* pane = ctx->stats;
    QVERIFY(pane->smsChart->height() > 300);
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_1600x1000")).isEmpty());
    const QString file = out.filePath(QStringLiteral("stats_export.xlsx"));
    dialogs->queueFile(file);
    QSignalSpy exported(pane, &StatsPane::exported);
    pane->btexcelClick();
    QTRY_COMPARE(exported.count(), 1);
    QCOMPARE(exported.first().first().toBool(), true);
    QVERIFY(QFile::exists(file));
    QCOMPARE(dialogs->texts().last(), QStringLiteral("数据导出成功!"));
  }
};

QTEST_MAIN(TstStatsPane)
#include "tst_stats_pane.moc"
