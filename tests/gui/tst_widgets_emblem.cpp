// The emblem (window, tray and menu icon, and the pictures of the login and main windows)
// is drawn from the one SVG compiled into the widget kit: every size shows the orange tile
// with the white bubble, and the corners stay see-through.
#include <QApplication>
#include <QtTest>

#include "widgets/Skin.h"

class TstWidgetsEmblem : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void drawing_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 38, 64, 256}) QTest::addRow("%d", size) << size;
  }
  void drawing() {
    QFETCH(int, size);
    const QImage image = Skin::emblem(size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // Points on the 32-unit grid of the drawing.
    auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x * size / 32), int(y * size / 32)); };
    QCOMPARE(at(0, 0).alpha(), 0);
    const QColor tile = at(3.5, 16);
    QVERIFY2(tile.red() > 200 && tile.green() > 80 && tile.green() < 180 && tile.blue() < 90, qPrintable(tile.name()));
    const QColor bubble = at(15, 9);
    QVERIFY2(bubble.red() > 240 && bubble.green() > 240 && bubble.blue() > 240, qPrintable(bubble.name()));
  }

  // The window and tray icon carries every size the desktop asks for, so none is scaled up.
  void iconSizes() {
    const QIcon icon = Skin::appIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
      QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
  }
};

QTEST_MAIN(TstWidgetsEmblem)
#include "tst_widgets_emblem.moc"
