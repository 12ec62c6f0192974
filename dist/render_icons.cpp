// Renders the program's emblem (an SVG) into the PNG sizes of the hicolor icon theme:
//   vesko_render_icons <emblem.svg> <theme dir> <icon name> <size>...
// writes <theme dir>/<size>x<size>/apps/<icon name>.png for every size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s EMBLEM.svg THEME_DIR ICON_NAME SIZE...\n", argv[0]);
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: not a drawing this renderer reads\n", argv[1]);
    return 1;
  }
  const QDir theme(QString::fromLocal8Bit(argv[2]));
  const QString name = QString::fromLocal8Bit(argv[3]);
  for (int i = 4; i < argc; ++i) {
    bool ok = false;
    const int size = QByteArray(argv[i]).toInt(&ok);
    if (!ok || size <= 0) {
      std::fprintf(stderr, "%s: not a size\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1x%1/apps").arg(size);
    if (!theme.mkpath(dir)) return 1;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      svg.render(&p, QRectF(0, 0, size, size));
    }
    const QString file = theme.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
