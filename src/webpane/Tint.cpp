/*
 * Recolours the grey skin pictures. Each pixel goes to hue, saturation and lightness, then is
 * rebuilt from the tint's hue and saturation with its own lightness. HslToRgb walks a six-segment
 * hue wheel, then pulls components toward 128 as saturation drops and toward white or black by
 * lightness, rounding half to even at each step. TintRgb turns the stored colour value into the
 * tint's components.
 */
#include "Tint.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace webs {

double RoundHalfEven(double x) {
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0 because its floor -1
  // is odd.
  const double down = std::floor(x);
  const double rest = x - down;
  if (rest < 0.5) return down;
  if (rest > 0.5) return down + 1;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

Hsl RgbToHsl(int r, int g, int b) {
  const double R = r / 255.0;
  const double G = g / 255.0;
  const double B = b / 255.0;
  const double max = std::max({R, G, B});
  const double min = std::min({R, G, B});
  const double L = (max + min) / 2;
  double H = 0;
  double S = 0;
  if (max != min) {
    const double d = max - min;
    S = L < 0.5 ? d / (max + min) : d / (2 - max - min);
    if (R == max) {
      H = (G - B) / d;
    } else if (G == max) {
      H = 2 + (B - R) / d;
    } else {
      H = 4 + (R - G) / d;
    }
    H /= 6;
    if (H < 0) H += 1;
  }
  return {H * 360, S * 100, L * 100};
}

Rgb HslToRgb(double h, double s, double l) {
  if (h >= 360 || h < 0 || s > 100 || s < 0 || l > 100 || l < 0) return {};
  double c[3];
  // Each 60-degree segment ramps one component by 4.25 per degree, so 255 over the segment.
  if (h <= 60) {
    c[0] = 255, c[1] = RoundHalfEven(h * 4.25), c[2] = 0;
  } else if (h <= 120) {
    c[0] = RoundHalfEven(255 - (h - 60) * 4.25), c[1] = 255, c[2] = 0;
  } else if (h <= 180) {
    c[0] = 0, c[1] = 255, c[2] = RoundHalfEven((h - 120) * 4.25);
  } else if (h <= 240) {
    c[0] = 0, c[1] = RoundHalfEven(255 - (h - 180) * 4.25), c[2] = 255;
  } else if (h <= 300) {
    c[0] = RoundHalfEven((h - 240) * 4.25), c[1] = 0, c[2] = 255;
  } else {
    c[0] = 255, c[1] = 0, c[2] = RoundHalfEven(255 - (h - 300) * 4.25);
  }
  // Example: hue 0 at saturation 50 gives e = 0.5, so 255 becomes 192 (191.5 rounded to even) and
  // 0 becomes 64; lightness 50 then leaves (192, 64, 64).
  const double e = std::fabs((s - 100) / 100);
  for (double& v : c) v = RoundHalfEven(v - (v - 128) * e);
  const double f = (l - 50) / 50;
  for (double& v : c) {
    if (f > 0) {
      v = RoundHalfEven(v + f * (255 - v));
    } else if (f < 0) {
      v = RoundHalfEven(v + f * v);
    }
  }
  // The ranges above keep every component within a byte.
  auto byte = [](double v) { return static_cast<quint8>(std::clamp(v, 0.0, 255.0)); };
  return {byte(c[0]), byte(c[1]), byte(c[2])};
}

Rgb TintRgb(qint32 color) {
  // A negative colour gives eight hex digits, of which only the first six are read.
  const QString hex = QString::number(static_cast<quint32>(color), 16).rightJustified(6, u'0');
  const auto pair = [&hex](int at) { return static_cast<quint8>(hex.mid(at, 2).toUInt(nullptr, 16)); };
  Rgb rgb;
  rgb.b = pair(0);
  rgb.g = pair(2);
  rgb.r = pair(4);
  return rgb;
}

QImage TintImage(const QImage& picture, qint32 color) {
  if (picture.isNull()) return picture;
  const Rgb tint = TintRgb(color);
  const Hsl target = RgbToHsl(tint.r, tint.g, tint.b);
  QImage out = picture.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < out.height(); ++y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x) {
      uchar* px = line + 3 * x;
      // Only the pixel's lightness is used; the tint's hue and saturation are computed once,
      // before the loop.
      const Hsl own = RgbToHsl(px[0], px[1], px[2]);
      const Rgb made = HslToRgb(target.h, target.s, own.l);
      px[0] = made.r;
      px[1] = made.g;
      px[2] = made.b;
    }
  }
  return out;
}

}  // namespace webs
