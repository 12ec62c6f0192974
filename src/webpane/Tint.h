// Tinting of the skin pictures: every pixel takes the hue and saturation of the skin colour
// and keeps its own lightness.
#pragma once

#include <QImage>
#include <QtGlobal>

namespace webs {

struct Hsl {
  double h = 0;  // degrees, 0 <= h < 360
  double s = 0;  // percent
  double l = 0;  // percent
};

struct Rgb {
  quint8 r = 0;
  quint8 g = 0;
  quint8 b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double x);

Hsl RgbToHsl(int r, int g, int b);

// Hue in degrees, saturation and lightness in percent; out of range gives black.
Rgb HslToRgb(double h, double s, double l);

// The (red, green, blue) the tint reads from a colour value: its hexadecimal text of at least
// six digits read as blue, green, red pairs from the left.
Rgb TintRgb(qint32 color);

// The picture in 24 bits per pixel, every pixel given the hue and saturation of the colour.
// An empty picture stays empty.
QImage TintImage(const QImage& picture, qint32 color);

}  // namespace webs
