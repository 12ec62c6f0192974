// The webs window: size from the arguments, the rounded shape and the browser's place after a
// resize, the buttons of a fixed and of a resizable window, and the tint of its skin.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWebEngineView>
#include <QtTest>

#include "SkinImage.h"
#include "Unit1.h"

using webs::SkinImage;
using webs::TForm1;

namespace {

// Builds the seven fields as the main program passes them, with any size and sizing. about:blank
// needs no server.
webs::WebsArgs Args(const QString& width, const QString& height, const QString& sizing) {
  webs::WebsArgs args;
  args.title = QStringLiteral("咨询客服");
  args.productKey = QStringLiteral("'");
  args.registryBase = QStringLiteral("'");
  args.url = QStringLiteral("about:blank");
  args.width = width;
  args.height = height;
  args.sizing = sizing;
  return args;
}

QImage Picture(TForm1& form, const char* name) {
  return form.findChild<SkinImage*>(name)->picture();
}

}  // namespace

class TstWebsWindow : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Every test uses the one settings file in dir_; init() deletes it before each test, so each
  // starts with no settings at all.
  QString registry() const { return dir_.filePath(QStringLiteral("registry.ini")); }

  // The section is the key for product "'" and base "'", which the key-path rule turns into the
  // replacement path. This is the key the form reads.
  void writeColor(const QByteArray& value) {
    QFile file(registry());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Software\\ov\\ux\\'\\Init]\nCustomColor=" + value + "\n");
  }

 private slots:
  void init() { QFile::remove(registry()); }

  void sizeFromArguments_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("error");
    QTest::newRow("as passed") << "558" << QSize(558, 455) << false;
    QTest::newRow("not a number keeps the design size") << "wide" << QSize(635, 502) << true;
  }

  // Sizing "0" keeps the window fixed. An unparsable width falls back to the whole design size
  // 635x502 and sets sizeError, while the page still loads.
  void sizeFromArguments() {
    QFETCH(QString, width);
    QFETCH(QSize, expected);
    QFETCH(bool, error);
    TForm1 form(Args(width, QStringLiteral("455"), QStringLiteral("0")), registry());
    QCOMPARE(form.size(), expected);
    QCOMPARE(!form.sizeError().isEmpty(), error);
    QTRY_COMPARE(form.browser()->url(), QUrl(QStringLiteral("about:blank")));  // the page loads either way
  }

  // The shape has rounded corners at every size, and the browser lies 2 pixels outside the page
  // area on the left and top, 1 on the right and bottom.
  void shapeAndBrowserFollowResize() {
    // Sizing "1" makes the window resizable, so it can be resized to each of the three sizes in
    // the loop.
    TForm1 form(Args(QStringLiteral("558"), QStringLiteral("455"), QStringLiteral("1")), registry());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QSize size : {QSize(558, 455), QSize(800, 600), QSize(300, 200)}) {
      form.resize(size);
      const QRegion shape = form.mask();
      const int w = size.width();
      const int h = size.height();
      QCOMPARE(shape.boundingRect(), QRect(0, 0, w, h));
      for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
        QVERIFY2(!shape.contains(corner), qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
      }
      for (const QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1),
                                  QPoint(3, 3), QPoint(w - 4, h - 4)}) {
        QVERIFY(shape.contains(inside));
      }
      QCOMPARE(shape, TForm1::RoundedShape(size));

      const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("Panel1"));
      // At 558x455 the page area is 547x417 at (4, 32), and the browser is 550x420 at (−2, −2),
      // reaching 1 pixel past the panel's right and bottom edges. The close button stays 22 pixels
      // from the right, the grip fills the bottom-right 15x15, and the header is w − 174 wide.
      QCOMPARE(panel->geometry(), QRect(4, 32, w - 11, h - 38));
      QCOMPARE(form.browser()->geometry(), QRect(-2, -2, panel->width() + 3, panel->height() + 3));
      QCOMPARE(form.findChild<SkinImage*>("imgClosed")->geometry(), QRect(w - 22, 9, 11, 9));
      QCOMPARE(form.findChild<SkinImage*>("img28")->geometry(), QRect(w - 15, h - 15, 15, 15));
      QCOMPARE(form.findChild<SkinImage*>("img21")->width(), w - 174);
    }
  }

  // A fixed window hides the minimise and maximise buttons, disables the grip, and ignores a
  // double-click on the header.
  void buttonsOfFixedWindow() {
    TForm1 form(Args(QStringLiteral("558"), QStringLiteral("455"), QStringLiteral("0")), registry());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("咨询客服"));
    QCOMPARE(form.findChild<QLabel*>("lbl1")->text(), QStringLiteral("咨询客服"));
    QVERIFY(!form.findChild<SkinImage*>("img2ImgMin")->isVisible());
    QVERIFY(!form.findChild<SkinImage*>("img2_Image")->isVisible());
    QVERIFY(form.findChild<SkinImage*>("imgClosed")->isVisible());
    QVERIFY(!form.findChild<SkinImage*>("img28")->isEnabled());

    QTest::mouseDClick(form.findChild<SkinImage*>("img21"), Qt::LeftButton);
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QCOMPARE(form.size(), QSize(558, 455));
  }

  void maximiseToggles() {
    TForm1 form(Args(QStringLiteral("558"), QStringLiteral("455"), QStringLiteral("1")), registry());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.findChild<SkinImage*>("img2ImgMin")->isVisible());
    QVERIFY(form.findChild<SkinImage*>("img2_Image")->isVisible());
    QVERIFY(form.findChild<SkinImage*>("img28")->isEnabled());
    const QSize work = form.screen()->availableGeometry().size();
    // If the work area equalled the window size, maximising could not be told apart from the
    // normal state.
    QVERIFY(work != QSize(558, 455));

    // Double-clicking any of the three header pictures maximises, and a second double-click
    // restores 558x455.
    for (const char* header : {"img", "img21", "img22"}) {
      QTest::mouseDClick(form.findChild<SkinImage*>(header), Qt::LeftButton);
      QTRY_VERIFY(form.windowState() & Qt::WindowMaximized);
      QTRY_COMPARE(form.size(), work);
      QTest::mouseDClick(form.findChild<SkinImage*>(header), Qt::LeftButton);
      QTRY_COMPARE(form.windowState(), Qt::WindowNoState);
      QTRY_COMPARE(form.size(), QSize(558, 455));
    }
    QTest::mouseClick(form.findChild<SkinImage*>("img2_Image"), Qt::LeftButton);
    QTRY_VERIFY(form.windowState() & Qt::WindowMaximized);
    // The shape follows the maximised size as well as the normal one.
    QTRY_COMPARE(form.mask().boundingRect(), QRect(QPoint(0, 0), work));
    QTest::mouseClick(form.findChild<SkinImage*>("img2_Image"), Qt::LeftButton);
    QTRY_COMPARE(form.windowState(), Qt::WindowNoState);
  }

  // A window button sits one pixel further right and down while pressed; released outside it
  // does nothing, clicked the close button ends the window.
  void pressedButtonAndClose() {
    TForm1 form(Args(QStringLiteral("558"), QStringLiteral("455"), QStringLiteral("0")), registry());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* close = form.findChild<SkinImage*>("imgClosed");
    const QPoint home = close->pos();
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(5, 4));
    // Pressing moves the button by (1, 1). Releasing at (40, 30), which lies outside the 11x9
    // button, moves it back without closing the window.
    QCOMPARE(close->pos(), home + QPoint(1, 1));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(40, 30));
    QCOMPARE(close->pos(), home);
    QVERIFY(form.isVisible());
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 4));
    QVERIFY(!form.isVisible());
  }

  // Every picture takes the hue of the registry colour and keeps its shading.
  void tintOnShow_data() {
    // The hue column uses QColor's whole-degree hue. 203 is the default colour's hue of 202.76
    // rounded. A null value means no settings file is written; an empty value writes the key with
    // nothing after the equals sign.
    QTest::addColumn<QByteArray>("value");  // null: no settings file
    QTest::addColumn<int>("hue");
    QTest::newRow("red") << QByteArray("255") << 0;
    QTest::newRow("blue") << QByteArray("$FF0000") << 240;
    QTest::newRow("empty value: default") << QByteArray("") << 203;
    QTest::newRow("no key: default") << QByteArray() << 203;
  }

  void tintOnShow() {
    QFETCH(QByteArray, value);
    QFETCH(int, hue);
    if (!value.isNull()) writeColor(value);
    TForm1 form(Args(QStringLiteral("558"), QStringLiteral("455"), QStringLiteral("1")), registry());
    // The header picture is captured before show, so the shading of the untinted picture can be
    // compared with the tinted one.
    const QImage before = Picture(form, "img21");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"img", "img21", "img22", "img2ImgMin", "img2_Image", "imgClosed", "img23", "img25",
                             "img26", "img27", "img28", "img24"}) {
      const QImage picture = Picture(form, name);
      // Each picture's top-right pixel must be within one degree of the expected hue.
      const QColor frame = picture.pixelColor(picture.width() - 1, 0);
      QVERIFY2(qAbs(frame.hslHue() - hue) <= 1, qPrintable(QStringLiteral("%1 hue %2").arg(name).arg(frame.hslHue())));
    }
    // The header's shading: lighter at the top than further down, as before the tint.
    const QImage after = Picture(form, "img21");
    // At column 5, row 3 is lighter than row 28 both before and after the tint, so the tint keeps
    // the order of lightness.
    QVERIFY(before.pixelColor(5, 3).lightness() > before.pixelColor(5, 28).lightness());
    QVERIFY(after.pixelColor(5, 3).lightness() > after.pixelColor(5, 28).lightness());
  }
};

int main(int argc, char** argv) {
  // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // Closing the form in pressedButtonAndClose must not end the application before the remaining
  // tests run.
  QApplication::setQuitOnLastWindowClosed(false);
  TstWebsWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webs_window.moc"
