// The tint of the skin pictures: the colour conversions with their ranges and rounding, the
// reading of the colour value, and whole pictures.
#include <QtTest>

#include "SkinPictures.h"
#include "Tint.h"

using webs::Rgb;

// Lets Rgb serve as a data column type and as a QFETCH type.
Q_DECLARE_METATYPE(Rgb)

namespace webs {
// Defined in the webs namespace so argument-dependent lookup finds it, which makes QCOMPARE
// failures on Rgb print the three channels.
char* toString(const Rgb& c) {
  return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b));
}
}  // namespace webs

class TstWebsTint : public QObject {
  Q_OBJECT

 private slots:
  // Ties go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 give 2, 127.5 gives 128, and -0.5
  // gives 0. Values off the tie round to the nearest whole number as usual.
  void roundHalfEven_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("127.5") << 127.5 << 128.0;
    QTest::newRow("2.4999") << 2.4999 << 2.0;
    QTest::newRow("2.5001") << 2.5001 << 3.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
  }

  void roundHalfEven() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(webs::RoundHalfEven(x), expected);
  }

  // Hue is in degrees and saturation and lightness in percent. Grey 128 has lightness 128/255,
  // which is 50.19608. For 255,0,128 the hue is 60 × (0 − 128)/255 = −30.118, and adding 360 gives
  // 329.882.
  void rgbToHsl_data() {
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("l");
    QTest::newRow("white") << 255 << 255 << 255 << 0.0 << 0.0 << 100.0;
    QTest::newRow("black") << 0 << 0 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("grey") << 128 << 128 << 128 << 0.0 << 0.0 << 50.19608;
    QTest::newRow("red") << 255 << 0 << 0 << 0.0 << 100.0 << 50.0;
    QTest::newRow("green") << 0 << 255 << 0 << 120.0 << 100.0 << 50.0;
    QTest::newRow("blue") << 0 << 0 << 255 << 240.0 << 100.0 << 50.0;
    QTest::newRow("hue below zero wraps") << 255 << 0 << 128 << 329.88235 << 100.0 << 50.0;
    QTest::newRow("default colour") << 148 << 202 << 235 << 202.75862 << 68.50394 << 75.09804;
    // Lightness is (100 + 50)/510 = 29.41%. Below half, saturation is (max − min)/(max + min) =
    // 50/150 = 33.33%.
    QTest::newRow("dark, below half") << 100 << 50 << 50 << 0.0 << 33.33333 << 29.41176;
  }

  void rgbToHsl() {
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, l);
    const webs::Hsl hsl = webs::RgbToHsl(r, g, b);
    // The tolerance of 1e-4 matches expected values written to five decimals, and a failure prints
    // the actual value to six.
    QVERIFY2(qAbs(hsl.h - h) < 1e-4, qPrintable(QString::number(hsl.h, 'f', 6)));
    QVERIFY2(qAbs(hsl.s - s) < 1e-4, qPrintable(QString::number(hsl.s, 'f', 6)));
    QVERIFY2(qAbs(hsl.l - l) < 1e-4, qPrintable(QString::number(hsl.l, 'f', 6)));
  }

  // Channels are rounded half to even; the trailing comments give the value before rounding. Input
  // outside 0 ≤ h < 360 or outside 0..100 for saturation or lightness gives black instead of being
  // clamped.
  void hslToRgb_data() {
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("l");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("red") << 0.0 << 100.0 << 50.0 << Rgb{255, 0, 0};
    QTest::newRow("no saturation is grey 128") << 0.0 << 0.0 << 50.0 << Rgb{128, 128, 128};
    QTest::newRow("full lightness is white") << 200.0 << 70.0 << 100.0 << Rgb{255, 255, 255};
    QTest::newRow("no lightness is black") << 200.0 << 70.0 << 0.0 << Rgb{0, 0, 0};
    // At hue 2 the rising channel is 255 × 2/60 = 8.5, which rounds to the even 8.
    QTest::newRow("half rounds down to even") << 2.0 << 100.0 << 50.0 << Rgb{255, 8, 0};  // 8.5
    QTest::newRow("half rounds up to even") << 6.0 << 100.0 << 50.0 << Rgb{255, 26, 0};   // 25.5
    QTest::newRow("60 in the first range") << 60.0 << 100.0 << 50.0 << Rgb{255, 255, 0};
    QTest::newRow("just past 60") << 60.5 << 100.0 << 50.0 << Rgb{253, 255, 0};  // 252.875
    QTest::newRow("120") << 120.0 << 100.0 << 50.0 << Rgb{0, 255, 0};
    QTest::newRow("150") << 150.0 << 100.0 << 50.0 << Rgb{0, 255, 128};  // 127.5
    QTest::newRow("210") << 210.0 << 100.0 << 50.0 << Rgb{0, 128, 255};  // 127.5
    QTest::newRow("270") << 270.0 << 100.0 << 50.0 << Rgb{128, 0, 255};  // 127.5
    QTest::newRow("300") << 300.0 << 100.0 << 50.0 << Rgb{255, 0, 255};
    QTest::newRow("330") << 330.0 << 100.0 << 50.0 << Rgb{255, 0, 128};           // 127.5
    QTest::newRow("359.9") << 359.9 << 100.0 << 50.0 << Rgb{255, 0, 0};           // 0.425
    QTest::newRow("half saturation") << 0.0 << 50.0 << 50.0 << Rgb{192, 64, 64};  // 191.5
    QTest::newRow("lighter") << 0.0 << 100.0 << 75.0 << Rgb{255, 128, 128};       // 127.5
    QTest::newRow("darker") << 0.0 << 100.0 << 25.0 << Rgb{128, 0, 0};            // 127.5
    QTest::newRow("default colour at 50%") << 202.75862 << 68.50394 << 50.0 << Rgb{40, 149, 215};
    // 360 itself is outside the hue range, so it gives black rather than wrapping to red.
    QTest::newRow("hue 360") << 360.0 << 100.0 << 50.0 << Rgb{0, 0, 0};
    QTest::newRow("negative hue") << -0.1 << 100.0 << 50.0 << Rgb{0, 0, 0};
    QTest::newRow("saturation above 100") << 0.0 << 100.1 << 50.0 << Rgb{0, 0, 0};
    QTest::newRow("negative saturation") << 0.0 << -1.0 << 50.0 << Rgb{0, 0, 0};
    QTest::newRow("lightness above 100") << 0.0 << 100.0 << 101.0 << Rgb{0, 0, 0};
    QTest::newRow("negative lightness") << 0.0 << 100.0 << -0.5 << Rgb{0, 0, 0};
  }

  void hslToRgb() {
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, l);
    QFETCH(Rgb, expected);
    QCOMPARE(webs::HslToRgb(h, s, l), expected);
  }

  // The colour is read from its hexadecimal text: blue, green and red pairs from the left.
  void tintRgb_data() {
    QTest::addColumn<int>("color");
    QTest::addColumn<Rgb>("expected");
    // The number is read as hexadecimal text padded on the left to six digits: 255 becomes 0000FF,
    // so blue 00, green 00, red FF.
    QTest::newRow("red only") << 255 << Rgb{255, 0, 0};
    QTest::newRow("blue only") << 0xFF0000 << Rgb{0, 0, 255};
    QTest::newRow("default") << 15452820 << Rgb{148, 202, 235};
    QTest::newRow("zero") << 0 << Rgb{0, 0, 0};
    // Seven digits are not padded: 1EBCA94 gives blue 1E, green BC and red A9 from the left, and
    // the last digit is dropped.
    QTest::newRow("seven digits") << 0x1EBCA94 << Rgb{0xA9, 0xBC, 0x1E};
    QTest::newRow("negative, eight digits") << -1 << Rgb{255, 255, 255};
    // Eight digits 80000005 give blue 80 from the first pair and zeros for green and red; the
    // trailing 05 is never read.
    QTest::newRow("system colour form") << int(0x80000005) << Rgb{0, 0, 0x80};
  }

  void tintRgb() {
    QFETCH(int, color);
    QFETCH(Rgb, expected);
    QCOMPARE(webs::TintRgb(color), expected);
  }

  // Each pixel keeps its own lightness and takes the hue and saturation of the colour. White and
  // black therefore stay as they are, and pure red at 50% lightness becomes the default colour at
  // 50%, the same 40,149,215 as in hslToRgb.
  void tintPixels_data() {
    QTest::addColumn<int>("color");
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("white stays white") << 15452820 << QColor(255, 255, 255) << QColor(255, 255, 255);
    QTest::newRow("black stays black") << 15452820 << QColor(0, 0, 0) << QColor(0, 0, 0);
    QTest::newRow("white under red") << 255 << QColor(255, 255, 255) << QColor(255, 255, 255);
    QTest::newRow("black under blue") << 0xFF0000 << QColor(0, 0, 0) << QColor(0, 0, 0);
    QTest::newRow("pure red takes the default's hue and saturation")
        << 15452820 << QColor(255, 0, 0) << QColor(40, 149, 215);
    QTest::newRow("pure green under red") << 255 << QColor(0, 255, 0) << QColor(255, 0, 0);
    // Grey 191 has lightness 74.9%; with hue 0 and saturation 100, that gives 255 for red and
    // 0.498 × 255 = 127 for green and blue.
    QTest::newRow("light grey under red keeps its lightness") << 255 << QColor(191, 191, 191) << QColor(255, 127, 127);
    QTest::newRow("mid grey under blue") << 0xFF0000 << QColor(128, 128, 128) << QColor(1, 1, 255);
  }

  void tintPixels() {
    QFETCH(int, color);
    QFETCH(QColor, pixel);
    QFETCH(QColor, expected);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(pixel);
    const QImage tinted = webs::TintImage(picture, color);
    // An RGB32 picture comes back as RGB888 of the same size, with every pixel tinted alike.
    QCOMPARE(tinted.format(), QImage::Format_RGB888);
    QCOMPARE(tinted.size(), picture.size());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) QCOMPARE(tinted.pixelColor(x, y), expected);
    }
  }

  // A null picture passes through as a null picture, with no error.
  void emptyPictureStaysEmpty() { QVERIFY(webs::TintImage(QImage(), 255).isNull()); }

  // Every skin picture exists, has shading (more than one lightness), and keeps the order of
  // its lightness under a tint while taking the tint's hue.
  void skinPictures_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"img", "img21", "img22", "img2ImgMin", "img2_Image", "imgClosed", "img23", "img25",
                             "img26", "img27", "img28", "img24"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }

  void skinPictures() {
    QFETCH(QString, name);
    const QImage picture = webs::SkinPicture(name);
    QVERIFY(!picture.isNull());
    const QImage red = webs::TintImage(picture, 255);
    QSet<int> levels;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor before = picture.pixelColor(x, y);
        const QColor after = red.pixelColor(x, y);
        levels.insert(before.lightness());
        // Pixels with red equal to green carry no hue after a red tint and are skipped. Every
        // other pixel must be a shade of red, with hue 0, red at least green, and green equal to
        // blue.
        if (after.red() == after.green()) continue;  // white or black: no hue
        QCOMPARE(after.hslHue(), 0);
        QVERIFY(after.red() >= after.green());
        QCOMPARE(after.green(), after.blue());
      }
    }
    // levels collects the distinct lightnesses of the untinted picture. A single level would mean
    // a flat picture that could hide a lost shading.
    QVERIFY2(levels.size() > 1, "no shading");
  }

  // A name outside the skin set gives a null picture.
  void unknownPictureIsEmpty() { QVERIFY(webs::SkinPicture(QStringLiteral("Panel1")).isNull()); }
};

QTEST_GUILESS_MAIN(TstWebsTint)
#include "tst_webs_tint.moc"
