#include "SkinPictures.h"

#include <QPainter>
#include <cmath>

namespace webs {

namespace {

// Lightness levels of the skin, in percent.
constexpr double kOuter = 36;   // outermost edge of the window
constexpr double kFrame = 60;   // borders
constexpr double kInner = 47;   // the line around the page area
constexpr double kShadow = 30;  // shadow under the button glyphs
constexpr int kTitleBar = 32;   // header rows above the page area

QColor Grey(double lightness) {
  const int v = static_cast<int>(std::lround(lightness * 2.55));
  return QColor(v, v, v);
}

// Lightness of the title bar at row y: a glossy upper half over a deeper lower half.
double HeaderLightness(int y) {
  if (y <= 0) return kOuter;
  if (y == 1) return 84;
  if (y < 15) return 74 - (y - 2) * 0.55;
  if (y < kTitleBar - 1) return 62 - (y - 15) * 0.55;
  return kInner;
}

// A header piece: title bar gradient over the full width, below it the side frame where the
// page area does not cover it. leftFrame/rightFrame: widths of the side frame on each end.
QImage Header(int width, int leftFrame, int rightFrame, int rightCut) {
  QImage image(width, 109, QImage::Format_RGB888);
  QPainter p(&image);
  for (int y = 0; y < kTitleBar; ++y) p.fillRect(0, y, width, 1, Grey(HeaderLightness(y)));
  p.fillRect(0, kTitleBar, width, 109 - kTitleBar, Grey(kFrame));
  const int right = width - rightCut;  // first column outside the window at design size
  if (leftFrame > 0) {
    p.fillRect(0, 0, 1, 109, Grey(kOuter));
    p.fillRect(1, 1, 1, kTitleBar - 2, Grey(80));  // left highlight of the title bar
    p.fillRect(leftFrame - 1, kTitleBar - 1, 1, 109, Grey(kInner));
  }
  if (rightFrame > 0) {
    p.fillRect(right - 1, 0, 1 + rightCut, 109, Grey(kOuter));
    p.fillRect(right - rightFrame, kTitleBar - 1, 1, 109, Grey(kInner));
  }
  return image;
}

QImage ButtonBase(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  QPainter p(&image);
  for (int y = 0; y < height; ++y) p.fillRect(0, y, width, 1, Grey(HeaderLightness(9 + y)));
  return image;
}

QImage MinimiseButton() {
  QImage image = ButtonBase(9, 10);
  QPainter p(&image);
  p.fillRect(1, 8, 8, 2, Grey(kShadow));
  p.fillRect(0, 7, 8, 2, Qt::white);
  return image;
}

QImage MaximiseButton() {
  QImage image = ButtonBase(11, 9);
  QPainter p(&image);
  p.setPen(Grey(kShadow));
  p.drawRect(2, 2, 8, 6);
  p.setPen(Qt::white);
  p.drawRect(1, 1, 8, 6);
  p.fillRect(1, 1, 9, 2, Qt::white);
  return image;
}

QImage CloseButton() {
  QImage image = ButtonBase(11, 9);
  QPainter p(&image);
  for (int i = 0; i < 8; ++i) {
    p.fillRect(2 + i, 1 + i, 2, 1, Grey(kShadow));
    p.fillRect(9 - i, 1 + i, 2, 1, Grey(kShadow));
  }
  for (int i = 0; i < 8; ++i) {
    p.fillRect(1 + i, i, 2, 1, Qt::white);
    p.fillRect(8 - i, i, 2, 1, Qt::white);
  }
  return image;
}

// A border strip: lightness per column (vertical strip) or per row (horizontal strip).
QImage Strip(int across, const QList<double>& levels, bool vertical) {
  QImage image = vertical ? QImage(levels.size(), across, QImage::Format_RGB888)
                          : QImage(across, levels.size(), QImage::Format_RGB888);
  QPainter p(&image);
  for (int i = 0; i < levels.size(); ++i) {
    if (vertical) {
      p.fillRect(i, 0, 1, across, Grey(levels[i]));
    } else {
      p.fillRect(0, i, across, 1, Grey(levels[i]));
    }
  }
  return image;
}

QImage BottomLeftCorner() {
  QImage image(15, 15, QImage::Format_RGB888);
  QPainter p(&image);
  p.fillRect(image.rect(), Grey(kFrame));
  p.fillRect(3, 0, 1, 10, Grey(kInner));
  p.fillRect(3, 9, 12, 1, Grey(kInner));
  p.fillRect(0, 0, 1, 15, Grey(kOuter));
  p.fillRect(0, 14, 15, 1, Grey(kOuter));
  return image;
}

QImage Grip() {
  QImage image(15, 15, QImage::Format_RGB888);
  QPainter p(&image);
  p.fillRect(image.rect(), Grey(kFrame));
  p.fillRect(8, 0, 1, 10, Grey(kInner));
  p.fillRect(0, 9, 9, 1, Grey(kInner));
  p.fillRect(14, 0, 1, 15, Grey(kOuter));
  p.fillRect(0, 14, 15, 1, Grey(kOuter));
  // Three raised dots on the diagonal of the corner.
  const QPoint dots[] = {{9, 12}, {11, 12}, {11, 10}};
  for (const QPoint& d : dots) {
    p.fillRect(d.x(), d.y(), 1, 1, Grey(90));
    p.fillRect(d.x() + 1, d.y() + 1, 1, 1, Grey(kShadow));
  }
  return image;
}

QImage Background() {
  QImage image(624, 464, QImage::Format_RGB888);
  QPainter p(&image);
  for (int y = 0; y < image.height(); ++y) p.fillRect(0, y, image.width(), 1, Grey(97 - y * 4.0 / image.height()));
  return image;
}

}  // namespace

QImage SkinPicture(const QString& name) {
  if (name == u"img") return Header(15, 4, 0, 0);
  if (name == u"img21") return Header(461, 0, 0, 0);
  if (name == u"img22") return Header(241, 0, 7, 1);
  if (name == u"img2ImgMin") return MinimiseButton();
  if (name == u"img2_Image") return MaximiseButton();
  if (name == u"imgClosed") return CloseButton();
  if (name == u"img23") return Strip(378, {kOuter, kFrame, kFrame, kInner}, true);
  if (name == u"img25") return Strip(378, {kInner, kFrame, kFrame, kFrame, kFrame, kFrame, kOuter}, true);
  if (name == u"img27") return Strip(605, {kInner, kFrame, kFrame, kFrame, kFrame, kOuter}, false);
  if (name == u"img26") return BottomLeftCorner();
  if (name == u"img28") return Grip();
  if (name == u"img24") return Background();
  return {};
}

}  // namespace webs
