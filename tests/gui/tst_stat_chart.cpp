// The statistics chart of the widget kit, rendered at a small and a large size: stacked
// bars in their series' colours in the right order and proportion, the line over them,
// side-by-side bars, no data; the column under the mouse and the click that reports it.
// The PNGs go to VESKO_SHOTS_DIR (else \"stats\" in the temporary folder) for a person to look at.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Screenshot.h"
#include "widgets/StatChart.h"

namespace {

const QColor kLow(76, 175, 80);
const QColor kHigh(229, 57, 53);
const QColor kLine(21, 101, 192);

bool near(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

// Rows (from the bottom) of column x of `image` that have `color`.
int rowsOf(const QImage& image, int x, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) n += near(image.pixelColor(x, y), color);
  return n;
}

}  // namespace

class TstStatChart : public QObject {
  Q_OBJECT

  static void fill(StatChart* chart, int days) {
    QStringList labels;
    QList<double> low, high, line;
    for (int d = 0; d < days; ++d) {
      labels << QStringLiteral("12-%1").arg(d + 1, 2, 10, QLatin1Char('0'));
      low << 300 + 40 * (d % 5);
      high << (d % 3 == 0 ? 100 : 0);
      line << 20 + d % 4;
    }
    chart->setTitle(QStringLiteral("短信号码（按结果）与费用"));
    chart->setData(labels, {{QStringLiteral("成功"), kLow, low}, {QStringLiteral("失败"), kHigh, high}}, true);
    chart->setLine({QStringLiteral("费用(元)"), kLine, line});
  }

 private Q_SLOTS:
  void rendersAtTwoSizes_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("pane at 800 x 600") << QSize(760, 200);
    QTest::newRow("full screen") << QSize(1860, 560);
  }
  void rendersAtTwoSizes() {
    QFETCH(QSize, size);
    StatChart chart;
    fill(&chart, 31);
    chart.resize(size);
    const QImage image = chart.grab().toImage();
    QVERIFY(!SaveScreenshot(&chart, QStringLiteral("stats"),
                            QStringLiteral("stat_chart_%1x%2").arg(size.width()).arg(size.height()))
                 .isEmpty());

    // Day 1 (index 0): 300 below, 100 on top, so three times the height of its red part;
    // the red part above the green one. Day 2 has no red.
    const QRect col0 = chart.columnRect(0);
    const int x0 = col0.left() + col0.width() / 4;  // inside the bar, away from the line's point
    const int green = rowsOf(image, x0, kLow), red = rowsOf(image, x0, kHigh);
    QVERIFY2(green > 20 && red > 5, qPrintable(QStringLiteral("%1 %2").arg(green).arg(red)));
    QVERIFY2(qAbs(green - 3 * red) <= 4, qPrintable(QStringLiteral("%1 %2").arg(green).arg(red)));
    int firstRed = -1, firstGreen = -1;
    for (int y = 0; y < image.height(); ++y) {
      if (firstRed < 0 && near(image.pixelColor(x0, y), kHigh)) firstRed = y;
      if (firstGreen < 0 && near(image.pixelColor(x0, y), kLow)) firstGreen = y;
    }
    QVERIFY(firstRed < firstGreen);
    QCOMPARE(rowsOf(image, chart.columnRect(1).left() + chart.columnRect(1).width() / 4, kHigh), 0);
    // The line crosses every column; bars stay inside their columns.
    for (int c : {0, 15, 30}) QVERIFY(rowsOf(image, chart.columnRect(c).center().x(), kLine) > 0);
    QCOMPARE(rowsOf(image, chart.columnRect(0).left(), kLow), 0);
  }

  void sideBySideAndEmpty() {
    StatChart chart;
    chart.resize(400, 220);
    chart.setData({"a", "b"}, {{"x", kLow, {10, 0}}, {"y", kHigh, {5, 10}}}, false);
    QImage image = chart.grab().toImage();
    // Two bars side by side in the first column: the green one twice the red one.
    const QRect c0 = chart.columnRect(0);
    int green = 0, red = 0;
    for (int x = c0.left(); x <= c0.right(); ++x) {
      green = qMax(green, rowsOf(image, x, kLow));
      red = qMax(red, rowsOf(image, x, kHigh));
    }
    QVERIFY2(qAbs(green - 2 * red) <= 3, qPrintable(QStringLiteral("%1 %2").arg(green).arg(red)));
    chart.setData({}, {}, true);
    image = chart.grab().toImage();
    QCOMPARE(chart.categoryAt(QPoint(200, 110)), -1);
    QVERIFY(!SaveScreenshot(&chart, QStringLiteral("stats"), QStringLiteral("stat_chart_empty")).isEmpty());
  }

  void hoverAndClick() {
    StatChart chart;
    fill(&chart, 7);
    chart.setTips({"one", "two", "three"});
    chart.resize(600, 260);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QSignalSpy clicked(&chart, &StatChart::categoryClicked);
    QTest::mouseMove(&chart, chart.columnRect(2).center());
    QTRY_COMPARE(chart.hovered(), 2);
    QCOMPARE(chart.tipAt(2), QStringLiteral("three"));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.columnRect(6).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toInt(), 6);
    // Outside the plot (the title row): no column, no click.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(300, 5));
    QCOMPARE(clicked.count(), 1);
  }
};

QTEST_MAIN(TstStatChart)
#include "tst_stat_chart.moc"
