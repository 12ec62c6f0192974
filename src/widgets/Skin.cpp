/*
 * Draws the program's whole look in code: fixed colours, one font family, pixmaps for the main
 * window's header parts, border pieces, navigation buttons and login background, the emblem
 * rendered from an SVG resource, and the heading band behind panes and dialogs. The three header
 * parts all paint the same ground gradient from painter row 0, so they meet without a seam when
 * laid side by side. The emblem and the pane style sheet read resources of a static library, so
 * each registers them before reading. SkinPicture turns raw mouse events into pressed, clicked,
 * doubleClicked and dragStarted signals through its down_ and dragging_ flags. SkinPane and
 * SkinDialog only set a palette and paint the heading.
 */
#include "widgets/Skin.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>
#include <QSvgRenderer>
#include <QtMath>

#include <functional>

#include "platform/ProgramTitle.h"

// The style sheet and the emblem are resources of a static library: they are registered by hand.
static void initWidgetsResource() {
  // Q_INIT_RESOURCE may not be used inside a namespace, so this wrapper stays at file scope and
  // the Skin functions call it.
  Q_INIT_RESOURCE(widgets);
}

namespace Skin {

QColor mainBackground() {
  return QColor(211, 234, 245);
}
QColor loginBackground() {
  return QColor(197, 223, 252);
}
QColor chatOrange() {
  return QColor(255, 128, 0);
}
QColor headerDark() {
  return QColor(22, 94, 166);
}
QColor headerLight() {
  return QColor(84, 162, 226);
}
QColor frameColor() {
  return QColor(28, 86, 146);
}

QFont font(int pixelSize, bool bold) {
  // A pixel size rather than a point size keeps text the same number of pixels high whatever the
  // screen's DPI setting, which the fixed layouts of the pictures below depend on.
  QFont f(QStringLiteral("Noto Sans CJK SC"));
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void applyApplicationLook(QApplication& app) {
  // Every widget without a font of its own inherits this 12-pixel font, and every window without
  // an icon of its own gets the emblem icon.
  app.setFont(font(12));
  app.setWindowIcon(appIcon());
}

namespace {

QPixmap blank(QSize size) {
  // expandedTo keeps the pixmap at least 1x1, so a QPainter can still open on it when a caller
  // passes an empty size. The fill is needed because a new QPixmap's contents are undefined.
  QPixmap pm(size.expandedTo(QSize(1, 1)));
  pm.fill(Qt::transparent);
  return pm;
}

// The vertical gradient every header part is painted with, so that the
// parts join without a seam whatever their widths.
void paintHeaderGround(QPainter& p, const QRect& r) {
  // The gradient runs from painter row 0, not r.top(), so every part uses the same rows. Stops are
  // pixel rows divided by the height: for a height of 120 they fall at 0.25, 0.867 and 0.908. qMin
  // clamps them to 1.0 on shorter pictures, and h is at least 1 so a zero height divides safely.
  QLinearGradient g(0, 0, 0, r.height());
  const qreal h = qMax(1, r.height());
  g.setColorAt(0.0, headerDark());
  g.setColorAt(30.0 / h, QColor(32, 112, 190));
  g.setColorAt(qMin(1.0, 104.0 / h), headerLight());
  g.setColorAt(qMin(1.0, 109.0 / h), QColor(150, 200, 238));
  g.setColorAt(1.0, mainBackground());
  p.fillRect(r, g);
  // A faint glass band over the title row.
  QLinearGradient glass(0, 0, 0, 34);
  // The glass band and the two separator rows use fixed rows 0 to 35, so the title row is 34
  // pixels high whatever the picture's height.
  glass.setColorAt(0.0, QColor(255, 255, 255, 40));
  glass.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(QRect(r.left(), 0, r.width(), 34), glass);
  // Separator between the title row and the navigation row.
  p.fillRect(QRect(r.left(), 34, r.width(), 1), QColor(255, 255, 255, 45));
  p.fillRect(QRect(r.left(), 35, r.width(), 1), QColor(10, 60, 120, 40));
}

void strokeIcon(QPainter& p, const std::function<void(QPainter&)>& draw) {
  // Soft shadow first, then the white glyph.
  p.save();
  // The shadow pass draws the same shape offset down-right in a translucent dark pen. restore()
  // puts the painter back before the white pass, so the offset does not carry over. A lambda that
  // sets its own brush inside save/restore overrides the faint white fill for that part only.
  p.translate(0.8, 1.2);
  p.setPen(QPen(QColor(10, 50, 100, 90), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p);
  p.restore();
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(255, 255, 255, 55));
  draw(p);
}

void drawIcon(QPainter& p, NavIcon icon) {
  // Every icon is drawn on a 32x32 grid; navButton moves the painter so that grid is centred on
  // the button.
  switch (icon) {
    case NavIcon::Sms:
      strokeIcon(p, [](QPainter& q) {
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 4, 26, 19), 6, 6);
        QPainterPath tail;
        tail.moveTo(8, 21);
        tail.lineTo(6, 29);
        tail.lineTo(15, 22);
        q.drawPath(path.united(tail));
        q.save();
        q.setBrush(Qt::white);
        q.setPen(Qt::NoPen);
        // Three dots 6 apart, at x = 10, 16 and 22, on the bubble's middle row.
        for (int i = 0; i < 3; ++i) q.drawEllipse(QPointF(10 + 6 * i, 13.5), 1.8, 1.8);
        q.restore();
      });
      break;
    case NavIcon::Mms:
      strokeIcon(p, [](QPainter& q) {
        q.drawRoundedRect(QRectF(3, 6, 26, 21), 3, 3);
        q.save();
        q.setBrush(QColor(255, 255, 255, 150));
        QPolygonF hills;
        hills << QPointF(5, 25) << QPointF(12, 16) << QPointF(17, 21) << QPointF(21, 17) << QPointF(27, 25);
        q.drawPolygon(hills);
        q.drawEllipse(QPointF(22, 11.5), 2.5, 2.5);
        q.restore();
      });
      break;
    case NavIcon::Fax:
      strokeIcon(p, [](QPainter& q) {
        q.drawRect(QRectF(9, 3, 14, 9));
        q.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3);
        q.drawRect(QRectF(9, 19, 14, 10));
        q.drawLine(QPointF(12, 23), QPointF(20, 23));
        q.drawLine(QPointF(12, 26), QPointF(18, 26));
        q.save();
        q.setBrush(Qt::white);
        q.setPen(Qt::NoPen);
        q.drawEllipse(QPointF(24.5, 15), 1.4, 1.4);
        q.restore();
      });
      break;
    case NavIcon::Voice:
      strokeIcon(p, [](QPainter& q) {
        q.drawRoundedRect(QRectF(11.5, 2, 9, 17), 4.5, 4.5);
        q.save();
        q.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: a 140° span from 200° leaves the lower part of the
        // circle as the cup under the microphone.
        q.drawArc(QRectF(7, 6, 18, 18), 200 * 16, 140 * 16);
        q.restore();
        q.drawLine(QPointF(16, 24), QPointF(16, 29));
        q.drawLine(QPointF(11, 29), QPointF(21, 29));
      });
      break;
    case NavIcon::Contacts:
      strokeIcon(p, [](QPainter& q) {
        q.drawRoundedRect(QRectF(3, 5, 26, 22), 3, 3);
        q.save();
        q.setBrush(QColor(255, 255, 255, 160));
        q.drawEllipse(QPointF(11, 13), 3.2, 3.2);
        QPainterPath body;
        body.moveTo(5.5, 23);
        body.cubicTo(6, 17.5, 16, 17.5, 16.5, 23);
        q.drawPath(body);
        q.restore();
        q.drawLine(QPointF(19, 12), QPointF(26, 12));
        q.drawLine(QPointF(19, 16.5), QPointF(26, 16.5));
        q.drawLine(QPointF(19, 21), QPointF(24, 21));
      });
      break;
    case NavIcon::SentLog:
      strokeIcon(p, [](QPainter& q) {
        QPainterPath doc;
        doc.moveTo(7, 3);
        doc.lineTo(20, 3);
        doc.lineTo(26, 9);
        doc.lineTo(26, 29);
        doc.lineTo(7, 29);
        doc.closeSubpath();
        q.drawPath(doc);
        q.drawLine(QPointF(20, 3), QPointF(20, 9));
        q.drawLine(QPointF(20, 9), QPointF(26, 9));
        q.drawLine(QPointF(11, 14), QPointF(22, 14));
        q.drawLine(QPointF(11, 19), QPointF(22, 19));
        q.drawLine(QPointF(11, 24), QPointF(18, 24));
      });
      break;
    case NavIcon::Phrases:
      strokeIcon(p, [](QPainter& q) {
        QPainterPath left;
        left.moveTo(16, 8);
        left.cubicTo(12, 5, 7, 5, 3, 7);
        left.lineTo(3, 27);
        left.cubicTo(7, 25, 12, 25, 16, 28);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(16, 8);
        right.cubicTo(20, 5, 25, 5, 29, 7);
        right.lineTo(29, 27);
        right.cubicTo(25, 25, 20, 25, 16, 28);
        right.closeSubpath();
        q.drawPath(left);
        q.drawPath(right);
        q.drawLine(QPointF(7, 12), QPointF(12.5, 12));
        q.drawLine(QPointF(7, 17), QPointF(12.5, 17));
        q.drawLine(QPointF(19.5, 12), QPointF(25, 12));
        q.drawLine(QPointF(19.5, 17), QPointF(25, 17));
      });
      break;
    case NavIcon::Replies:
      strokeIcon(p, [](QPainter& q) {
        q.drawRoundedRect(QRectF(3, 5, 24, 17), 2, 2);
        q.save();
        q.setBrush(Qt::NoBrush);
        QPolygonF flap;
        flap << QPointF(4, 6.5) << QPointF(15, 15) << QPointF(26, 6.5);
        q.drawPolyline(flap);
        q.restore();
        q.save();
        q.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(29, 29);
        arrow.cubicTo(29, 23, 25, 20.5, 17, 20.5);
        q.drawPath(arrow);
        q.drawLine(QPointF(17, 20.5), QPointF(21, 16.5));
        q.drawLine(QPointF(17, 20.5), QPointF(21, 24.5));
        q.restore();
      });
      break;
    case NavIcon::Maintenance:
      strokeIcon(p, [](QPainter& q) {
        QPainterPath gear;
        const QPointF c(16, 16);
        const int teeth = 8;
        // The outline has 32 vertices, 4 per tooth. Phases 1 and 2 of each group of four sit at
        // radius 13 and phases 0 and 3 at radius 10, which gives 8 flat-topped teeth. The -π/2
        // offset puts the first vertex straight above the centre.
        for (int i = 0; i < teeth * 4; ++i) {
          const qreal a = (i * 2 * M_PI) / (teeth * 4) - M_PI / 2;
          const int phase = i % 4;
          const qreal r = (phase == 1 || phase == 2) ? 13.0 : 10.0;
          const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
          if (i == 0)
            gear.moveTo(pt);
          else
            gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, 4.2, 4.2);
        // Subtracting the hole leaves a ring that the translucent brush does not fill. The circle
        // is stroked again afterwards so the hole keeps its outline.
        q.drawPath(gear.subtracted(hole));
        q.save();
        q.setBrush(Qt::NoBrush);
        q.drawEllipse(c, 4.2, 4.2);
        q.restore();
      });
      break;
    case NavIcon::Statistics:
      strokeIcon(p, [](QPainter& q) {
        // Three columns on a base line, a trend line over them.
        q.drawRect(QRectF(6, 17, 5, 11));
        q.drawRect(QRectF(13.5, 11, 5, 17));
        q.drawRect(QRectF(21, 14, 5, 14));
        q.drawLine(QPointF(3, 29), QPointF(29, 29));
        q.save();
        q.setBrush(Qt::NoBrush);
        QPolygonF trend;
        trend << QPointF(5, 12) << QPointF(12, 6.5) << QPointF(18, 8.5) << QPointF(27, 3.5);
        q.drawPolyline(trend);
        q.restore();
      });
      break;
    case NavIcon::Exit:
      strokeIcon(p, [](QPainter& q) {
        q.save();
        q.setBrush(Qt::NoBrush);
        // The pen colour is read back from the current pen, so the shadow pass stays dark and the
        // glyph pass stays white; only the width changes.
        q.setPen(QPen(q.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
        // A negative span runs clockwise, so 300° are drawn from 120° and 60° of the circle stay
        // open for the vertical stroke.
        q.drawArc(QRectF(5, 5, 22, 22), 120 * 16, -(360 - 60) * 16);
        q.drawLine(QPointF(16, 3), QPointF(16, 15));
        q.restore();
      });
      break;
  }
}

}  // namespace

QPixmap navButton(NavIcon icon, const QString& label, QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.save();
  // At the default width of 57, the 32-wide icon box starts at x = 12.5 and 4 pixels down. The
  // label row starts at y = 37, below the icon.
  p.translate((size.width() - 32) / 2.0, 4);
  drawIcon(p, icon);
  p.restore();
  p.setFont(font(12));
  const QRect textRect(0, 37, size.width(), 16);
  p.setPen(QColor(10, 50, 100, 120));
  // The label is drawn twice: first one pixel lower in a translucent dark pen as a shadow, then in
  // white over it.
  p.drawText(textRect.translated(0, 1), Qt::AlignHCenter | Qt::AlignVCenter, label);
  p.setPen(Qt::white);
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, label);
  return pm;
}

QPixmap navMarker(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-pixel pen on whole pixels under antialiasing, so the rim stays
  // sharp and inside the pixmap.
  const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0.0, QColor(255, 255, 255, 105));
  g.setColorAt(0.55, QColor(255, 255, 255, 55));
  g.setColorAt(1.0, QColor(255, 255, 255, 80));
  p.setPen(QPen(QColor(255, 255, 255, 150), 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 7, 7);
  p.setPen(QPen(QColor(255, 255, 255, 70), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
  return pm;
}

QPixmap headerLeft(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paintHeaderGround(p, QRect(QPoint(0, 0), size));
  // A soft light behind the title.
  QRadialGradient glow(QPointF(120, 0), 260);
  glow.setColorAt(0.0, QColor(255, 255, 255, 36));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(QRect(0, 0, size.width(), 35), glow);
  // Outer frame: left and top.
  p.fillRect(QRect(0, 0, 1, size.height()), frameColor());
  p.fillRect(QRect(0, 0, size.width(), 1), frameColor());
  return pm;
}

QPixmap headerMiddle(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  paintHeaderGround(p, QRect(QPoint(0, 0), size));
  p.fillRect(QRect(0, 0, size.width(), 1), frameColor());
  return pm;
}

QPixmap headerRight(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paintHeaderGround(p, QRect(QPoint(0, 0), size));
  // Faint signal waves at the right of the navigation row.
  p.setBrush(Qt::NoBrush);
  // Four quarter arcs from 90° to 180° (the upper-left quadrant) around a point 30 pixels from the
  // right edge, with radii 26 to 104. Their alpha falls 22, 18, 14, 10 outward, so the outer waves
  // fade.
  const QPointF origin(size.width() - 30, 108);
  for (int i = 1; i <= 4; ++i) {
    p.setPen(QPen(QColor(255, 255, 255, 26 - 4 * i), 6));
    const qreal r = 26.0 * i;
    p.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), 90 * 16, 90 * 16);
  }
  // The window buttons, right-aligned like their hot spots.
  const int right = size.width();
  // The boxes are placed from the right edge, so they follow the picture's width. Each is 17 wide
  // with a 16-pixel step, so neighbours share one pixel column.
  const QRectF minBox(right - 56, 8, 17, 17), maxBox(right - 40, 8, 17, 17), closeBox(right - 24, 8, 17, 17);
  auto box = [&p](const QRectF& r, const QColor& fill) {
    p.setPen(QPen(QColor(255, 255, 255, 80), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  };
  box(minBox, QColor(255, 255, 255, 30));
  box(maxBox, QColor(255, 255, 255, 30));
  box(closeBox, QColor(226, 82, 64, 220));
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The glyphs are drawn inside the boxes: a bar 11.5 down for minimise, a square inset 4.5 with a
  // second line as its title edge for maximise, and a cross inset 5 for close.
  p.drawLine(QPointF(minBox.left() + 4.5, minBox.top() + 11.5), QPointF(minBox.right() - 4.5, minBox.top() + 11.5));
  p.drawRect(maxBox.adjusted(4.5, 4.5, -4.5, -4.5));
  p.drawLine(QPointF(maxBox.left() + 4.5, maxBox.top() + 5.5), QPointF(maxBox.right() - 4.5, maxBox.top() + 5.5));
  p.drawLine(closeBox.topLeft() + QPointF(5, 5), closeBox.bottomRight() - QPointF(5, 5));
  p.drawLine(QPointF(closeBox.right() - 5, closeBox.top() + 5), QPointF(closeBox.left() + 5, closeBox.bottom() - 5));
  // Outer frame: top and right.
  p.fillRect(QRect(0, 0, size.width(), 1), frameColor());
  p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), frameColor());
  return pm;
}

QPixmap borderLeft(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  // Border pieces are opaque, unlike the header parts. Each keeps only the frame line on its outer
  // side(s).
  p.fillRect(pm.rect(), mainBackground());
  p.fillRect(QRect(0, 0, 1, size.height()), frameColor());
  p.fillRect(QRect(1, 0, 1, size.height()), QColor(255, 255, 255, 140));
  return pm;
}

QPixmap borderRight(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.fillRect(pm.rect(), mainBackground());
  p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), frameColor());
  return pm;
}

QPixmap borderBottom(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.fillRect(pm.rect(), mainBackground());
  p.fillRect(QRect(0, size.height() - 1, size.width(), 1), frameColor());
  return pm;
}

QPixmap cornerBottomRight(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(pm.rect(), mainBackground());
  p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), frameColor());
  p.fillRect(QRect(0, size.height() - 1, size.width(), 1), frameColor());
  // The size grip's dots.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 140, 190));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j)
      p.drawEllipse(QPointF(size.width() - 4.5 - 4 * j, size.height() - 4.5 - 4 * (i - j)), 1.1, 1.1);
  return pm;
}

QPixmap cornerBottomLeft(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.fillRect(pm.rect(), mainBackground());
  p.fillRect(QRect(0, 0, 1, size.height()), frameColor());
  p.fillRect(QRect(0, size.height() - 1, size.width(), 1), frameColor());
  return pm;
}

QPixmap emblem(int size) {
  // One drawing for every size: the window, tray and menu icons and the pictures of the windows.
  initWidgetsResource();
  // The SVG is loaded and rendered again on every call, at the exact requested size, so small
  // icons are drawn at their own size rather than scaled down from a large bitmap.
  QSvgRenderer drawing(QStringLiteral(":/widgets/emblem.svg"));
  QPixmap pm = blank(QSize(size, size));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  drawing.render(&p, QRectF(0, 0, size, size));
  return pm;
}

QIcon appIcon() {
  QIcon icon;
  // Adding several sizes lets Qt pick the closest one for each place the icon appears; each call
  // renders the SVG anew.
  for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(emblem(s));
  return icon;
}

QPixmap loginBackgroundPicture(QSize size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int w = size.width(), h = size.height();
  // The top 72 rows form the dark title band and the body gradient fills the rest. A one-pixel
  // light line marks the seam between them.
  const int band = 72;
  // Body.
  QLinearGradient body(0, band, 0, h);
  body.setColorAt(0.0, loginBackground());
  body.setColorAt(1.0, QColor(232, 243, 255));
  p.fillRect(QRect(0, band, w, h - band), body);
  // Top band with the product name.
  QLinearGradient top(0, 0, 0, band);
  top.setColorAt(0.0, headerDark());
  top.setColorAt(1.0, headerLight());
  p.fillRect(QRect(0, 0, w, band), top);
  p.fillRect(QRect(0, band, w, 1), QColor(255, 255, 255, 160));
  p.setBrush(Qt::NoBrush);
  // The same wave motif as the header's right part, here 40 pixels from the right and 6 below the
  // band, with radii 24 to 96.
  const QPointF origin(w - 40, band + 6);
  for (int i = 1; i <= 4; ++i) {
    p.setPen(QPen(QColor(255, 255, 255, 30 - 5 * i), 6));
    const qreal r = 24.0 * i;
    p.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), 90 * 16, 90 * 16);
  }
  p.drawPixmap(20, 17, emblem(38));
  p.setFont(font(22, true));
  // The title is drawn twice, shadow first one pixel right and down, as the navigation labels are.
  p.setPen(QColor(10, 50, 100, 110));
  p.drawText(QRect(69, 12, 220, 30), Qt::AlignLeft | Qt::AlignVCenter, ProgramTitle());
  p.setPen(Qt::white);
  p.drawText(QRect(68, 11, 220, 30), Qt::AlignLeft | Qt::AlignVCenter, ProgramTitle());
  p.setFont(font(12));
  p.setPen(QColor(235, 245, 255));
  p.drawText(QRect(69, 41, 260, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("融合通信专家  ·  短信 彩信 语音 传真"));
  // The close mark under the invisible close spot (336, 8, 17 x 9).
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  // The centre (344.5, 12.5) is the middle of the spot named above: 336 + 17/2 across and 8 + 9/2
  // down. The cross extends 4 pixels from it each way.
  const QPointF c(344.5, 12.5);
  p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
  p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
  // Frame.
  p.setPen(QPen(frameColor(), 1));
  p.setBrush(Qt::NoBrush);
  // The rounded frame is drawn last, over both fills.
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 8, 8);
  return pm;
}

QPushButton* toolButton(QWidget* parent, const QString& objectName, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(objectName);
  b->setCursor(Qt::PointingHandCursor);
  // With NoFocus the button takes no keyboard focus, by click or by tab, so a click leaves the
  // focus in the pane's edits. The parent owns the button.
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedHeight(24);
  return b;
}

void setWindowShape(QWidget* window, const QRegion& region) {
  const QString platform = QGuiApplication::platformName();
  // Off-screen and minimal platforms keep the plain rectangle, so this returns before any mask
  // call. An empty region removes a previous mask rather than setting an empty one.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  if (region.isEmpty())
    window->clearMask();
  else
    window->setMask(region);
}

void paintHeading(QPainter& p, const QRect& r, const QString& caption) {
  // save/restore leaves the caller's painter as it was, since this changes brush, pen and font.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The whole rect is filled, so the caller's widget needs no other background painting.
  p.fillRect(r, mainBackground());
  p.setPen(Qt::NoPen);
  p.setBrush(chatOrange());
  // An orange accent bar 4x16 at (12, 10). The caption starts 24 pixels in, on a 28-high row from
  // y + 4. The rule at y + 32 ends the band just above kHeadingHeight (34).
  p.drawRoundedRect(QRectF(r.left() + 12, r.top() + 10, 4, 16), 2, 2);
  p.setFont(font(15, true));
  p.setPen(frameColor());
  p.drawText(QRect(r.left() + 24, r.top() + 4, r.width() - 40, 28), Qt::AlignLeft | Qt::AlignVCenter, caption);
  // The gradient runs across the widget's width, so the rule fades to transparent toward the
  // right.
  QLinearGradient line(r.left(), 0, r.right(), 0);
  line.setColorAt(0.0, QColor(120, 175, 215));
  line.setColorAt(1.0, QColor(120, 175, 215, 0));
  p.fillRect(QRect(r.left() + 10, r.top() + 32, r.width() - 20, 1), line);
  p.restore();
}

}  // namespace Skin

SkinPicture::SkinPicture(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  // A translucent background lets the transparent parts of the pixmap, and an empty picture, show
  // the parent through.
  setAttribute(Qt::WA_TranslucentBackground);
}

void SkinPicture::setPicture(const QPixmap& picture, bool stretch) {
  picture_ = picture;
  stretch_ = stretch;
  // update() schedules a repaint; with stretch the pixmap fills the widget, otherwise it is drawn
  // at its own size from the top-left corner.
  update();
}

void SkinPicture::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  if (stretch_)
    p.drawPixmap(rect(), picture_);
  else
    p.drawPixmap(0, 0, picture_);
}

// Only the left button is handled here; others go to QWidget. pressed is emitted at once, before
// it is known whether a click or a drag follows.
void SkinPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  down_ = true;
  dragging_ = false;
  pressPos_ = event->position().toPoint();
  Q_EMIT pressed();
}

void SkinPicture::mouseMoveEvent(QMouseEvent* event) {
  // Once dragging_ is set, or without a press here, moves go to QWidget, so dragStarted fires at
  // most once per press.
  if (!down_ || dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  // With a drag distance of 10, a move of (6, 5) has a Manhattan length of 11 and starts a drag.
  if ((event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    // Clearing down_ keeps the release that ends the drag from emitting clicked.
    down_ = false;
    Q_EMIT dragStarted();
  }
}

void SkinPicture::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const bool wasDown = down_;
  down_ = false;
  // clicked needs both a press that did not become a drag and a release inside the widget, so
  // pressing and sliding off cancels the click.
  if (wasDown && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void SkinPicture::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // Qt delivers the second press of a double-click here instead of to mousePressEvent. down_ was
  // cleared by the first release, so the second release emits no second clicked: one double-click
  // gives one clicked and one doubleClicked.
  Q_EMIT doubleClicked();
}

QString Skin::paneStyle() {
  // The static local is built once, on first use, so the resource file is read only once. If it
  // cannot be opened the style is empty and the widgets keep Qt's default look.
  static const QString style = [] {
    initWidgetsResource();
    QFile file(QStringLiteral(":/widgets/pane.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }();
  return style;
}

SkinPane::SkinPane(const QString& name, const QString& caption, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setStyleSheet(Skin::paneStyle());
  setWindowTitle(caption);
  // Frameless with autoFill, the pane's own area is filled with the Window colour set just below
  // before paintEvent runs. 800x468 is only the starting size.
  setWindowFlag(Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Skin::mainBackground());
  setPalette(pal);
  resize(800, 468);
}

void SkinPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The heading is painted over the whole rect, background included, so child widgets must start
  // below kHeadingHeight to stay clear of the caption.
  Skin::paintHeading(p, rect(), windowTitle());
}

// Unlike SkinPane, the dialog sets no style sheet and keeps its window frame; it gets the palette
// and the heading only.
SkinDialog::SkinDialog(const QString& name, const QString& caption, QSize size, QWidget* parent) : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Skin::mainBackground());
  setPalette(pal);
  resize(size);
}

void SkinDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Skin::paintHeading(p, rect(), windowTitle());
}
