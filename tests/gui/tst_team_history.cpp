// What the whole office sent and spent, in team mode, against a real PostgreSQL server
// started for this test: two desks of one account upload their sent rows and voice, MMS
// and fax tasks (one desk's SMS row through this desk's outbox and link, with its messages
// and cost), another account uploads rows that must never be counted. The team figures
// by day, week and month equal the sums worked out by hand (money to the millionth), the
// breakdown per desk; the statistics pane in team scope and the sent log's "团队记录"
// (both desks, newest first, a page at a time); and with the server stopped both say that
// it cannot be reached, then show the rows again once it is back.
// Renders both panes to PNG (VESKO_SHOTS_DIR, else "team-history" in the temporary folder).
#include <QtTest>

#include <algorithm>
#include <memory>

#include "account/Amount.h"
#include "account/Statistics.h"
#include "account/StatisticsExport.h"
#include "app/AppContext.h"
#include "data/Database.h"
#include "data/SheetReader.h"
#include "data/TeamLink.h"
#include "data/TeamOutbox.h"
#include "data/TeamStore.h"
#include "shell/StatsPane.h"
#include "shell/Unit2.h"
#include "sms/SentLog.h"
#include "sms/Unit8.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/PostgresFixture.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/StatChart.h"

using namespace Statistics;

namespace {

const QString kAccount = QStringLiteral("demo");
const QString kFront = QStringLiteral("前台");
const QString kBack = QStringLiteral("仓库");
constexpr int kOctoberRows = 205;  // more than a page of the team's sent log

TeamStore::SmsRow sms(const QString& desk, const QString& intime, int num, int segments, const QString& tag,
                      const QString& cost) {
  TeamStore::SmsRow r;
  r.id = QUuid::createUuid();
  r.desk = desk;
  r.mobno = QStringLiteral("1390000%1").arg(num, 4, 10, QLatin1Char('0'));
  r.num = num;
  r.msg = QStringLiteral("%1 的通知").arg(desk);
  r.tag = tag;
  r.intime = intime;
  r.segments = segments;
  r.cost = cost;
  return r;
}

TeamStore::TaskRow task(const QString& desk, TeamStore::TaskKind kind, const QString& intime, int count,
                        const QString& amount) {
  TeamStore::TaskRow t;
  t.id = QUuid::createUuid();
  t.desk = desk;
  t.kind = kind;
  t.snum = QStringLiteral("T%1").arg(intime);
  t.count = count;
  t.amount = amount;
  t.tag = QStringLiteral("成功");
  t.intime = intime;
  return t;
}

}  // namespace

class TstTeamHistory : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<AppContext> ctx;

  static QString shotsDir() { return QStringLiteral("team-history"); }

  bool openStore(TeamStore& store, const QString& account, const QString& desk) {
    QString error;
    const bool ok = store.open(pg.settings(desk), account, &error);
    if (!ok) qWarning("%s", qPrintable(error));
    return ok;
  }

  // The statistics pane in front with the team's figures of this month in.
  void showTeamStats() {
    TForm2* main = ctx->form2;
    main->showPane(PaneId::Statistics);
    StatsPane* pane = ctx->stats;
    QTRY_VERIFY(pane->isVisible() && !pane->busy());
    QVERIFY(pane->scope->isVisibleTo(pane));
    QSignalSpy shown(pane, &StatsPane::shown);
    pane->scope->setCurrentIndex(int(Scope::Team));
    QTRY_VERIFY(shown.count() >= 1 && !pane->busy());
  }

  void showTeamLog() {
    ctx->form2->showPane(PaneId::SentLog);
    TForm8* log = ctx->form8;
    QTRY_VERIFY(log->isVisible());
    QTreeWidgetItem* node = log->tv1->topLevelItem(1);
    QVERIFY(node && !node->isHidden());
    QCOMPARE(node->text(0), SentLog::kTeamNode);
    log->tv1->setCurrentItem(node);
    QVERIFY(log->showingTeam());
    QTRY_VERIFY(!log->teamBusy());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    TeamStore front, back, other;
    QVERIFY(openStore(front, kAccount, kFront));
    QVERIFY(openStore(back, kAccount, kBack));
    QVERIFY(openStore(other, QStringLiteral("other"), QStringLiteral("别家")));
    using K = TeamStore::TaskKind;
    // 2026-11-30 is a Monday; the custom period of the figures below is 11-30 to 12-13,
    // two whole weeks. The row of 12-14 00:00:00 lies just after it; the October rows long before.
    QList<TeamStore::SmsRow> frontRows = {sms(kFront, "2026-11-30 23:59:59", 7, 1, "成功", "0.7000"),
                                          sms(kFront, "2026-12-14 00:00:00", 11, 1, "成功", "1.1000")};
    for (int i = 0; i < kOctoberRows; ++i)
      frontRows << sms(
          kFront, QStringLiteral("2026-10-01 08:%1:%2").arg(i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')),
          1, 1, "成功", "0.1");
    QCOMPARE(front.uploadSmsRows(frontRows), frontRows.size());
    // A row whose cost is not known is priced at the session's price (0.1 a message).
    QCOMPARE(back.uploadSmsRows({sms(kBack, "2026-12-01 11:00:00", 2, 1, "失败", "0"),
                                 sms(kBack, "2026-12-09 09:00:00", 5, 0, "成功", QString())}),
             2);
    QCOMPARE(front.uploadTaskRows({task(kFront, K::Voice, "2026-12-01 08:00:00", 1, "0.1000"),
                                   task(kFront, K::Voice, "2026-12-02 08:00:00", 1, "0.1000"),
                                   task(kFront, K::Fax, "2026-12-09 10:00:00", 2, "0.6500")}),
             3);
    QCOMPARE(back.uploadTaskRows({task(kBack, K::Voice, "2026-12-09 08:00:00", 1, "0.1000"),
                                  task(kBack, K::Mms, "2026-12-02 09:00:00", 4, "1.2000")}),
             2);
    QCOMPARE(other.uploadSmsRows({sms("别家", "2026-12-01 10:30:00", 1000, 1, "成功", "100.0000")}), 1);
    QCOMPARE(other.uploadTaskRows({task("别家", K::Voice, "2026-12-01 08:30:00", 50, "99.0000")}), 1);

    install = std::make_unique<TempInstall>();
    const Config::TeamConfig team = pg.teamConfig(kFront);
    QVERIFY(Config(install->file("lumex.ini")).setTeam(team));
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0)));
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = kAccount;
    ctx->session.dj = QStringLiteral("0.1");
    // This desk's row of 12-01 goes the way a send's copy goes: the outbox, then the link.
    QVERIFY(TeamOutbox::add(Database::conn1(), kAccount, sms(kFront, "2026-12-01 10:00:00", 3, 2, "成功", "0.3")));
    ctx->startTeamLink();
    QVERIFY(ctx->teamLink());
    QTRY_VERIFY(ctx->teamLink()->isAvailable());
    QTRY_COMPARE(TeamOutbox::pending(Database::conn1(), kAccount), 0);
    ctx->form2->setFillMode(false);
    ctx->form2->resize(1100, 720);
    ctx->form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(ctx->form2));
  }

  void cleanupTestCase() {
    ctx.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  void outboxRowKeepsMessagesAndCost() {
    TeamStore check;
    QVERIFY(openStore(check, kAccount, QStringLiteral("check")));
    bool ok = false;
    const QList<TeamStore::SmsRow> rows = check.smsRows(&ok);
    QVERIFY(ok);
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [](const TeamStore::SmsRow& r) { return r.intime == "2026-12-01 10:00:00"; });
    QVERIFY(it != rows.end());
    QCOMPARE(it->desk, kFront);
    QCOMPARE(it->segments, 2);
    QCOMPARE(Amount::parse(it->cost).value_or(Amount()).micros(), qint64(300000));
  }

  void teamFigures_data() {
    QTest::addColumn<int>("grouping");
    QTest::addColumn<int>("bucket");
    QTest::addColumn<qint64>("numbers");
    QTest::addColumn<qint64>("messages");
    QTest::addColumn<qint64>("voiceTasks");
    QTest::addColumn<qint64>("voiceCost");  // millionths
    QTest::addColumn<qint64>("mmsCost");
    QTest::addColumn<qint64>("faxCost");
    QTest::addColumn<qint64>("cost");
    // Day 12-01: 3 numbers x 2 messages at 前台 (0.30), 2 failed at 仓库; a voice task 0.10.
    QTest::newRow("day 12-01") << int(Grouping::Day) << 1 << 5ll << 8ll << 1ll << 100000ll << 0ll << 0ll << 400000ll;
    QTest::newRow("day 11-30, last second")
        << int(Grouping::Day) << 0 << 7ll << 7ll << 0ll << 0ll << 0ll << 0ll << 700000ll;
    QTest::newRow("first week") << int(Grouping::Week) << 0 << 12ll << 15ll << 2ll << 200000ll << 1200000ll << 0ll
                                << 2400000ll;
    // 5 numbers of unknown cost at 0.1, a voice task 0.10, a fax 0.65; 12-14 is outside.
    QTest::newRow("second week") << int(Grouping::Week) << 1 << 5ll << 5ll << 1ll << 100000ll << 0ll << 650000ll
                                 << 1250000ll;
    QTest::newRow("November, cut to the period")
        << int(Grouping::Month) << 0 << 7ll << 7ll << 0ll << 0ll << 0ll << 0ll << 700000ll;
    // Three voice tasks of 0.1000: exactly 0.30.
    QTest::newRow("December, cut to the period")
        << int(Grouping::Month) << 1 << 10ll << 13ll << 3ll << 300000ll << 1200000ll << 650000ll << 2950000ll;
  }
  void teamFigures() {
    QFETCH(int, grouping);
    QFETCH(int, bucket);
    QFETCH(qint64, numbers);
    QFETCH(qint64, messages);
    QFETCH(qint64, voiceTasks);
    QFETCH(qint64, voiceCost);
    QFETCH(qint64, mmsCost);
    QFETCH(qint64, faxCost);
    QFETCH(qint64, cost);
    TeamStore store;
    QVERIFY(openStore(store, kAccount, QStringLiteral("owner")));
    const Period period{QDate(2026, 11, 30), QDate(2026, 12, 13)};
    const Report r = compute(store, PeriodKind::Custom, period, Grouping(grouping),
                             previousOf(PeriodKind::Custom, period), QStringLiteral("0.1"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.scope, Scope::Team);
    const Figures& f = r.buckets.value(bucket).figures;
    QCOMPARE(f.sms.numbers, numbers);
    QCOMPARE(f.sms.messages, messages);
    QCOMPARE(f.voice.tasks, voiceTasks);
    QCOMPARE(f.voice.cost, voiceCost);
    QCOMPARE(f.mms.cost, mmsCost);
    QCOMPARE(f.fax.cost, faxCost);
    QCOMPARE(f.cost(), cost);

    // The whole period, whatever the grouping; the other account's 1000 numbers and 99.00
    // never in it; nothing in the two weeks before.
    QCOMPARE(r.total.sms.numbers, qint64(17));
    QCOMPARE(r.total.sms.success, qint64(15));
    QCOMPARE(r.total.sms.failed, qint64(2));
    QCOMPARE(r.total.mms.numbers, qint64(4));
    QCOMPARE(r.total.fax.numbers, qint64(2));
    QCOMPARE(r.total.cost(), qint64(3650000));
    QCOMPARE(r.previousTotal.cost(), qint64(0));
    QCOMPARE(r.previousTotal.sms.numbers, qint64(0));

    // Per desk, in the order of their names.
    QCOMPARE(r.desks.size(), 2);
    QCOMPARE(r.desks[0].desk, kBack);
    QCOMPARE(r.desks[0].smsNumbers, qint64(7));
    QCOMPARE(r.desks[0].smsMessages, qint64(7));
    QCOMPARE(r.desks[0].tasks, qint64(2));
    QCOMPARE(r.desks[0].taskNumbers, qint64(5));
    QCOMPARE(r.desks[0].cost, qint64(1800000));  // 0 + 0.50 + 0.10 + 1.20
    QCOMPARE(r.desks[1].desk, kFront);
    QCOMPARE(r.desks[1].smsNumbers, qint64(10));
    QCOMPARE(r.desks[1].smsMessages, qint64(13));
    QCOMPARE(r.desks[1].tasks, qint64(3));
    QCOMPARE(r.desks[1].taskNumbers, qint64(4));
    QCOMPARE(r.desks[1].cost, qint64(1850000));  // 0.70 + 0.30 + 0.10 + 0.10 + 0.65

    // What the team database does not hold is not available, never 0.
    const QList<Table> ts = tables(r);
    QCOMPARE(ts.size(), 5);
    const QList<Cell>& total = ts[kRepliesTable].rows.last();
    QCOMPARE(total.value(kReplies).text, kNotAvailable);
    QCOMPARE(ts[kSmsTable].rows.last().value(kSmsOptedOut).text, kNotAvailable);
    QCOMPARE(ts[kDesksTable].rows.last().value(0).text, QStringLiteral("合计"));
    QCOMPARE(ts[kDesksTable].rows.last().value(5).text, QStringLiteral("3.65"));
  }

  void optOutsOfToday() {
    // The team's list keeps when a number was added (the server's clock), counted on this
    // computer's day; the other account's are not.
    TeamStore front, other;
    QVERIFY(openStore(front, kAccount, kFront));
    QVERIFY(openStore(other, QStringLiteral("other"), QStringLiteral("别家")));
    QCOMPARE(front.addOptOuts({"13900000001", "13900000002"}), 2);
    QCOMPARE(other.addOptOuts({"13900000003"}), 1);
    const QDate today = QDate::currentDate();
    const Report r =
        compute(front, PeriodKind::Today, {today, today}, Grouping::Day, previousOf(PeriodKind::Today, {today, today}));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.total.optOuts, qint64(2));
    QCOMPARE(r.previousTotal.optOuts, qint64(0));
    QVERIFY(front.removeOptOuts({"13900000001", "13900000002"}));
  }

  void statsPaneInTeamScope() {
    showTeamStats();
    StatsPane* pane = ctx->stats;
    const Report& r = pane->report();
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.scope, Scope::Team);
    // 本月 on 12-16: the rows of 12-01 to 12-14, beside November's one row.
    const QString summary = pane->summary->text();
    QVERIFY2(summary.contains(QStringLiteral("团队（2 个发送台）")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("<b>4.05 元</b>")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("回复 <b>不可用</b>")), qPrintable(summary));
    const QAbstractItemModel* desks = pane->grids[kDesksTable]->model();
    QCOMPARE(desks->rowCount(), 3);
    QCOMPARE(desks->index(0, 0).data().toString(), kBack);
    QCOMPARE(desks->index(0, 5).data().toString(), QStringLiteral("1.80"));
    QCOMPARE(desks->index(1, 0).data().toString(), kFront);
    QCOMPARE(desks->index(1, 1).data().toString(), QStringLiteral("14"));
    QCOMPARE(desks->index(1, 5).data().toString(), QStringLiteral("2.25"));
    QVERIFY(pane->tabs->isTabVisible(pane->tabs->indexOf(pane->grids[kDesksTable])));
    QCOMPARE(pane->backChart->categories(), (QStringList{kBack, kFront}));
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_team")).isEmpty());
    // The workbook of the shown figures carries the desks too, and says what is not available.
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("team.xlsx"));
    QString error;
    QVERIFY2(StatisticsExport::write(r, book, &error), qPrintable(error));
    QList<QStringList> sheet;
    const auto read = [&sheet](int, const QStringList& cells) {
      sheet << cells;
      return true;
    };
    QVERIFY2(ReadWorksheetRows(book, kDesksTable, 1, 6, read, &error), qPrintable(error));
    QCOMPARE(sheet.value(2), (QStringList{kFront, "14", "17", "3", "4", "2.25"}));
    sheet.clear();
    QVERIFY2(ReadWorksheetRows(book, kRepliesTable, 1, 4, read, &error), qPrintable(error));
    QCOMPARE(sheet.last().value(kReplies), kNotAvailable);
    pane->tabs->setCurrentWidget(pane->grids[kDesksTable]);
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_team_desks")).isEmpty());
    pane->tabs->setCurrentWidget(pane->grids[kSummaryTable]);
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_team_summary")).isEmpty());
    pane->tabs->setCurrentIndex(0);

    // Back to this computer: its own (empty) file, no desk table.
    QSignalSpy shown(pane, &StatsPane::shown);
    pane->scope->setCurrentIndex(int(Scope::Local));
    QTRY_VERIFY(shown.count() >= 1 && !pane->busy());
    QCOMPARE(pane->report().scope, Scope::Local);
    QCOMPARE(pane->report().total.cost(), 0);
    QVERIFY(!pane->tabs->isTabVisible(pane->tabs->indexOf(pane->grids[kDesksTable])));
  }

  void sentLogListsBothDesksInPages() {
    showTeamLog();
    TForm8* log = ctx->form8;
    const QAbstractItemModel* rows = log->teamGrid->model();
    QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("发送台"));
    // Newest first; the other account's row is not there.
    QCOMPARE(rows->rowCount(), SentLog::kTeamPageRows);
    const QList<QStringList> newest = {{kFront, "2026-12-14 00:00:00"},
                                       {kBack, "2026-12-09 09:00:00"},
                                       {kBack, "2026-12-01 11:00:00"},
                                       {kFront, "2026-12-01 10:00:00"},
                                       {kFront, "2026-11-30 23:59:59"}};
    for (int i = 0; i < newest.size(); ++i) {
      QCOMPARE(rows->index(i, 0).data().toString(), newest[i][0]);
      QCOMPARE(rows->index(i, 3).data().toString(), newest[i][1]);
    }
    QCOMPARE(log->allmobno->text(), QString::number(SentLog::kTeamPageRows));
    QCOMPARE(log->mobno->toPlainText(), QStringLiteral("13900000011"));
    // The local rows' actions stay with the local lists.
    QVERIFY(!log->btdel->isEnabled());
    QVERIFY(!log->btresend->isEnabled());
    QVERIFY(log->btmore->isEnabled());
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("sentlog_team")).isEmpty());

    QTest::mouseClick(log->btmore, Qt::LeftButton);
    QTRY_COMPARE(rows->rowCount(), kOctoberRows + 5);
    QTRY_VERIFY(!log->teamBusy());
    QVERIFY(!log->btmore->isEnabled());
    QCOMPARE(rows->index(rows->rowCount() - 1, 3).data().toString(), QStringLiteral("2026-10-01 08:00:00"));
    for (int i = 0; i < rows->rowCount(); ++i) QVERIFY(rows->index(i, 0).data().toString() != QStringLiteral("别家"));

    // A local node: the local list and its actions again.
    log->tv1->setCurrentItem(log->tv1->topLevelItem(0));
    QVERIFY(!log->showingTeam());
    QVERIFY(log->btdel->isEnabled());
  }

  void serverAwayIsSaidThenRowsComeBack() {
    TeamLink* link = ctx->teamLink();
    QVERIFY(pg.stop());

    showTeamLog();
    TForm8* log = ctx->form8;
    QVERIFY2(log->teamStatus->text().startsWith(QStringLiteral("无法连接团队数据库")),
             qPrintable(log->teamStatus->text()));
    QCOMPARE(log->teamGrid->model()->rowCount(), 0);
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("sentlog_team_away")).isEmpty());

    showTeamStats();
    StatsPane* pane = ctx->stats;
    QVERIFY(!pane->report().ok);
    QVERIFY2(pane->summary->text().contains(QStringLiteral("无法连接团队数据库")), qPrintable(pane->summary->text()));
    QCOMPARE(pane->grids[kSmsTable]->model()->rowCount(), 0);  // no figures pass for the team's
    QVERIFY(!SaveScreenshot(ctx->form2, shotsDir(), QStringLiteral("stats_team_away")).isEmpty());
    QVERIFY(!link->isAvailable());

    // Back: the link's next round finds it; the figures and the list read again by themselves.
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    link->flushSoon();
    QTRY_VERIFY_WITH_TIMEOUT(link->isAvailable(), 15000);
    QTRY_VERIFY(pane->report().ok && !pane->busy());
    QCOMPARE(pane->report().total.cost(), qint64(4050000));
    QTRY_COMPARE(log->teamGrid->model()->rowCount(), SentLog::kTeamPageRows);
    QVERIFY(!log->teamStatus->text().contains(QStringLiteral("无法连接")));
  }
};

QTEST_MAIN(TstTeamHistory)
#include "tst_team_history.moc"
