// The statistics workbook: written, read back (sheets, headers, figures, money with its
// decimals), its charts present as parts of the package with their kinds and ranges, a
// folder that cannot take the file named in the error, and the office suite opening it
// headless to make a PDF (skipped where soffice is not installed).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "account/Statistics.h"
#include "account/StatisticsExport.h"
#include "data/SheetReader.h"
#include "sheets_zip.h"

using namespace Statistics;

namespace {

// Three days of December: figures that show in every table.
Report sample() {
  // Each day i (0 to 2) gets numbers 10(i+1), messages 20(i+1) and SMS cost 1.12(i+1): 1.12, 2.24
  // and 3.36, which total 6.72. Each day also gets a voice task at 0.6.
  Report r;
  r.ok = true;
  r.account = QStringLiteral("alice");
  r.kind = PeriodKind::Custom;
  r.grouping = Grouping::Day;
  r.period = {QDate(2026, 12, 1), QDate(2026, 12, 3)};
  r.previous = previousOf(PeriodKind::Custom, r.period);
  r.buckets = bucketsOf(r.period, Grouping::Day);
  for (int i = 0; i < r.buckets.size(); ++i) {
    Figures& f = r.buckets[i].figures;
    f.sms.rows = 1;
    f.sms.numbers = 10 * (i + 1);
    f.sms.messages = 20 * (i + 1);
    f.sms.success = 8 * (i + 1);
    f.sms.failed = i + 1;
    f.sms.unknown = i + 1;
    f.sms.optedOut = i;
    f.sms.cost = 70000 * 16 * (i + 1);  // 0.07 a message
    f.voice.tasks = 1;
    f.voice.numbers = 3;
    f.voice.reached = 2;
    f.voice.cost = 600000;
    f.replies = 5 - i;
    f.optOuts = i;
    // The total is the sum of the three days, as compute builds it.
    r.total.add(f);
  }
  // Only the previous period's messages are set, so the summary compares 120 with 100.
  r.previousTotal.sms.messages = 100;
  return r;
}

// Reads columns 1 to columns of one sheet, header row included. A read error is only logged, so a
// check then fails on an empty list.
QList<QStringList> readSheet(const QString& path, int sheet, int columns) {
  QList<QStringList> rows;
  QString error;
  const bool ok = ReadWorksheetRows(
      path, sheet, 1, columns,
      [&](int, const QStringList& cells) {
        rows << cells;
        // Returning true keeps the reader going to the last row.
        return true;
      },
      &error);
  if (!ok) qWarning() << error;
  return rows;
}

}  // namespace

class TstStatisticsExport : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private Q_SLOTS:
  void readBack() {
    // A non-ASCII file name, written and read back.
    const QString path = dir.filePath(QStringLiteral("统计.xlsx"));
    QString error;
    QVERIFY2(StatisticsExport::write(sample(), path, &error), qPrintable(error));

    const QByteArray book = sheets_zip::readPart(path, QStringLiteral("xl/workbook.xml"));
    // Each sheet has to appear by name in the workbook part.
    for (const char* name : {"汇总", "短信", "彩信语音传真", "回复退订"})
      QVERIFY2(book.contains(QByteArray("name=\"") + name + '"'), name);

    const QList<QStringList> summary = readSheet(path, kSummaryTable, 4);
    QCOMPARE(summary.value(0).value(0), QStringLiteral("项目"));
    QCOMPARE(summary.value(0).value(3), QStringLiteral("比上期"));
    // Row 2 is the SMS messages: 20 + 40 + 60 = 120 against 100, so +20%.
    QCOMPARE(summary.value(2), (QStringList{"短信条数", "120", "100", "+20%"}));

    const QList<QStringList> sms = readSheet(path, kSmsTable, 9);
    QCOMPARE(sms.size(), 5);  // headers, three days, 合计
    QCOMPARE(sms[0], (QStringList{"时段", "批次", "号码", "条数", "成功", "失败", "未知", "退订排除", "费用(元)"}));
    QCOMPARE(sms[1], (QStringList{"2026-12-01", "1", "10", "20", "8", "1", "1", "0", "1.12"}));
    // The total row: opted out 0 + 1 + 2 = 3, cost 1.12 + 2.24 + 3.36 = 6.72.
    QCOMPARE(sms[4], (QStringList{"合计", "3", "60", "120", "48", "6", "6", "3", "6.72"}));

    const QList<QStringList> back = readSheet(path, kRepliesTable, 4);
    // The replies sheet's day 3 shows 3 replies and 2 opt-outs. Its cost adds the SMS 3.36 and the
    // voice 0.6.
    QCOMPARE(back[3], (QStringList{"2026-12-03", "3", "2", "3.96"}));  // 3.36 + 0.6

    // The charts: numbers stacked by outcome and the cost on the SMS sheet, replies and
    // opt-outs on theirs, each reading its sheet's three rows of days.
    const QByteArray bars = sheets_zip::readPart(path, QStringLiteral("xl/charts/chart1.xml"));
    QVERIFY(bars.contains("<c:barChart>"));
    QVERIFY(bars.contains("<c:grouping val=\"stacked\"/>"));
    QCOMPARE(bars.count("<c:ser>"), 4);
    // Column E rows 2 to 4 are the three days of one series, leaving out the header and the total
    // row.
    QVERIFY(bars.contains("$E$2:$E$4"));
    const QByteArray cost = sheets_zip::readPart(path, QStringLiteral("xl/charts/chart2.xml"));
    QVERIFY(cost.contains("<c:lineChart>"));
    // The cost line reads column I, the money column, over the same three days.
    QVERIFY(cost.contains("$I$2:$I$4"));
    const QByteArray back2 = sheets_zip::readPart(path, QStringLiteral("xl/charts/chart3.xml"));
    QVERIFY(back2.contains("<c:barChart>"));
    QCOMPARE(back2.count("<c:ser>"), 2);
    QVERIFY(!sheets_zip::readPart(path, QStringLiteral("xl/drawings/drawing1.xml")).isEmpty());
  }

  void unwritableFolder() {
    // The folder missing is never created, so the write cannot open the file.
    const QString path = dir.filePath(QStringLiteral("missing/统计.xlsx"));
    QString error;
    QVERIFY(!StatisticsExport::write(sample(), path, &error));
    // The error names the folder, and no file, partial or whole, is left behind.
    QVERIFY2(error.contains(QStringLiteral("missing")), qPrintable(error));
    QVERIFY(!QFile::exists(path));
  }

  void officeSuiteOpensIt() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) QSKIP("soffice is not installed (scripts/bench installs libreoffice-calc-nogui)");
    const QString path = dir.filePath(QStringLiteral("stats.xlsx"));
    QVERIFY(StatisticsExport::write(sample(), path));
    // A throwaway profile folder keeps soffice off the user's own profile and away from any
    // running instance.
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
             QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), path});
    // Converting can be slow on a cold start, so the wait is up to three minutes.
    QVERIFY(p.waitForFinished(180000));
    QCOMPARE(p.exitCode(), 0);
    QFile pdf(dir.filePath(QStringLiteral("stats.pdf")));
    // If no PDF appears, the office suite's error output is printed.
    QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // The file must be a PDF of more than 10000 bytes, not just a header.
    QVERIFY(bytes.size() > 10000);
  }
};

QTEST_GUILESS_MAIN(TstStatisticsExport)
#include "tst_statistics_export.moc"
