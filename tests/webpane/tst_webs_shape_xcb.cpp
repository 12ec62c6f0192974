// The webs window's shape on a real X server: after maximise, restore, a drag of the
// corner grip and a double-click on the header, the shape the X server holds is the
// rounded rectangle of the window's current size.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "SkinImage.h"
#include "Unit1.h"
#include "XShape.h"

using webs::TForm1;

namespace {

// Why the X server's shape does not fit the window, or the empty text.
QString shapeFault(TForm1& w) {
  const XWindowShape x = queryXShape(&w);
  if (!x.ok) return QStringLiteral("the X server gave no answer");
  if (x.geometry != w.geometry())
    return QStringLiteral("X geometry %1x%2, window %3x%4")
        .arg(x.geometry.width())
        .arg(x.geometry.height())
        .arg(w.width())
        .arg(w.height());
  if (!x.shaped) return QStringLiteral("no shape");
  const QRegion expected = TForm1::RoundedShape(x.geometry.size());
  if (x.shape != expected)
    return QStringLiteral("shape %1x%2 for a window of %3x%4")
        .arg(x.shape.boundingRect().width())
        .arg(x.shape.boundingRect().height())
        .arg(x.geometry.width())
        .arg(x.geometry.height());
  return QString();
}

}  // namespace

class TstWebsShape : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

  //   button     the maximise / restore button
  //   header     double-click on the header
  //   grip W H   the corner grip drags the window to W x H
  void shapeFollowsTheWindow_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("maximise, restore") << QStringList{"button", "button"};
    QTest::newRow("header double-clicks") << QStringList{"header", "header"};
    QTest::newRow("grip, maximise, restore") << QStringList{"grip 800 600", "button", "button", "grip 500 400"};
  }
  void shapeFollowsTheWindow() {
    QFETCH(QStringList, steps);
    QTemporaryDir dir;
    webs::WebsArgs args;
    args.title = QStringLiteral("咨询客服");
    args.productKey = args.registryBase = QStringLiteral("'");
    args.url = QStringLiteral("about:blank");
    args.width = QStringLiteral("558");
    args.height = QStringLiteral("455");
    args.sizing = QStringLiteral("1");
    TForm1 w(args, dir.filePath(QStringLiteral("registry.ini")));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(shapeFault(w), QString());
    const QRect work = w.screen()->availableGeometry();
    QRect normal = w.geometry();
    bool maximised = false;

    for (const QString& step : steps) {
      const QStringList p = step.split(u' ');
      QRect expected;
      if (p[0] == QLatin1String("grip")) {
        // Without a window manager the window system cannot resize: set the geometry
        // as the grip's drag would.
        expected = QRect(w.pos(), QSize(p[1].toInt(), p[2].toInt()));
        w.windowHandle()->setGeometry(expected);
        normal = expected;
      } else {
        maximised = !maximised;
        if (p[0] == QLatin1String("button"))
          QTest::mouseClick(w.findChild<webs::SkinImage*>(QStringLiteral("img2_Image")), Qt::LeftButton);
        else
          QTest::mouseDClick(w.findChild<webs::SkinImage*>(QStringLiteral("img21")), Qt::LeftButton, {},
                             QPoint(100, 20));
        if (maximised)
          expected = QRect(w.pos(), work.size());
        else
          expected = normal;
      }
      QTRY_COMPARE(w.size(), expected.size());
      QTRY_COMPARE(shapeFault(w), QString());
    }
    w.repaint();
    QCoreApplication::processEvents();
    const QString out = qEnvironmentVariable("VESKO_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/vesko-shots"));
    QDir().mkpath(out);
    const QString row = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
    grabXScreen().save(out + QStringLiteral("/xcb_webs_") + row + QStringLiteral(".png"));
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TstWebsShape test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_webs_shape_xcb.moc"
