// The main window's shape on a real X server: after every change of size (the
// maximise/restore button, a double-click on the header, the resize grips) the
// shape the X server holds covers exactly the window's current rectangle, with
// rounded top corners outside fill mode.
#include <QDir>
#include <QScreen>
#include <QtTest>

#include <memory>

#include "XShape.h"
#include "app/AppContext.h"
#include "shell/Unit2.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"

namespace {

// Why the X server's shape does not fit the window, or the empty text.
QString shapeFault(TForm2* w) {
  const XWindowShape x = queryXShape(w);
  if (!x.ok) return QStringLiteral("the X server gave no answer");
  if (x.geometry != w->geometry())
    return QStringLiteral("X geometry %1,%2 %3x%4, window %5x%6")
        .arg(x.geometry.x())
        .arg(x.geometry.y())
        .arg(x.geometry.width())
        .arg(x.geometry.height())
        .arg(w->width())
        .arg(w->height());
  const QRect whole(QPoint(0, 0), x.geometry.size());
  const QRect bounds = x.shape.boundingRect();
  if (bounds != whole)
    return QStringLiteral("shape %1x%2 for a window of %3x%4")
        .arg(bounds.width())
        .arg(bounds.height())
        .arg(whole.width())
        .arg(whole.height());
  const int r = whole.right(), b = whole.bottom();
  // Square bottom corners, the middle of the lower half inside.
  for (const QPoint p : {QPoint(0, b), QPoint(r, b), QPoint(r / 2, b * 3 / 4), QPoint(r / 2, b)})
    if (!x.shape.contains(p)) return QStringLiteral("point %1,%2 is cut off").arg(p.x()).arg(p.y());
  // Rounded top corners outside fill mode, none in fill mode.
  const bool topCornersCut = !x.shape.contains(QPoint(0, 0)) && !x.shape.contains(QPoint(r, 0));
  if (topCornersCut == w->fillMode())
    return w->fillMode() ? QStringLiteral("fill mode with cut corners") : QStringLiteral("square top corners");
  return QString();
}

}  // namespace

class TstShellShape : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

  // Each row is a sequence of steps; the shape is checked after every step.
  //   button          the maximise / restore button
  //   header          double-click on the title
  //   grip W H        the right/bottom grips drag the window to W x H
  //   left W          the left grip drags the left edge: same right edge, width W
  //   corner W H      the corner grip (leaves fill mode) drags to W x H
  void shapeFollowsTheWindow_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("restore") << QStringList{"button"};
    QTest::newRow("restore, maximise") << QStringList{"button", "button"};
    QTest::newRow("maximise, restore") << QStringList{"button", "button", "button"};
    QTest::newRow("header double-clicks") << QStringList{"header", "header", "header"};
    QTest::newRow("grips") << QStringList{"button", "grip 900 700", "grip 640 480", "left 700"};
    QTest::newRow("corner from fill mode") << QStringList{"corner 1000 700", "button", "button"};
    QTest::newRow("grip then maximise, restore") << QStringList{"button", "grip 1000 650", "button", "button"};
  }
  void shapeFollowsTheWindow() {
    QFETCH(QStringList, steps);
    TempInstall install;
    FakeDialogs dialogs;
    AppContext ctx;
    TForm2* w = ctx.form2;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect work = w->screen()->availableGeometry();
    QTRY_COMPARE(shapeFault(w), QString());
    QCOMPARE(w->geometry(), work);

    for (const QString& step : steps) {
      const QStringList p = step.split(u' ');
      const QRect before = w->geometry();
      QRect expected;
      if (p[0] == QLatin1String("button") || p[0] == QLatin1String("header")) {
        if (p[0] == QLatin1String("button"))
          QTest::mouseClick(w->Image10, Qt::LeftButton);
        else
          QTest::mouseDClick(w->softname, Qt::LeftButton, {}, QPoint(3, 3));
        expected = QRect(0, 0, 800, 600);
        expected.moveCenter(work.center());
        if (w->fillMode()) expected = work;
      } else {
        // Without a window manager the window system cannot resize; set the geometry as
        // the grip's drag would.
        if (p[0] == QLatin1String("corner")) {
          QTest::mousePress(w->Image13, Qt::LeftButton, {}, QPoint(2, 2));
          QTest::mouseRelease(w->Image13, Qt::LeftButton, {}, QPoint(2, 2));
          QVERIFY(!w->fillMode());
        }
        if (p[0] == QLatin1String("left"))
          expected = QRect(before.right() + 1 - p[1].toInt(), before.y(), p[1].toInt(), before.height());
        else
          expected = QRect(before.topLeft(), QSize(p[1].toInt(), p[2].toInt()));
        w->windowHandle()->setGeometry(expected);
      }
      QTRY_COMPARE(w->geometry(), expected);
      QTRY_COMPARE(shapeFault(w), QString());
      QCOMPARE(w->Panel1->geometry().bottom(), w->height() - 6);
    }

    // The screen as the X server shows it, for a person to look at (painted first: the
    // server shows what was last painted).
    w->repaint();
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("VESKO_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/vesko-shots"));
    QDir().mkpath(dir);
    const QString row = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
    grabXScreen().save(dir + QStringLiteral("/xcb_main_") + row + QStringLiteral(".png"));
  }
};

QTEST_MAIN(TstShellShape)
#include "tst_shell_shape_xcb.moc"
