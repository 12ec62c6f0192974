/*
 * Draws a bar chart of categories: one or more series side by side or stacked, with an optional
 * line series on its own right-hand scale. Setters only store the data and schedule a repaint.
 * paintEvent recomputes the plot area, grid steps and columns each time from plotRect and
 * columnRect. The mouse handlers map positions to a category through categoryAt: a move tracks
 * hovered_ to highlight that column, a left release emits categoryClicked, and a tooltip event
 * shows that category's entry from tips_.
 */
#include "widgets/StatChart.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "widgets/Skin.h"

namespace {

// Four grid intervals, so five horizontal lines counting the base line.
constexpr int kTicks = 4;

// A round step for `ticks` grid lines up to at least `maximum`: 1, 2 or 5 times a power of ten.
double niceStep(double maximum, int ticks) {
  // Each scale gets its own step. For maximum 37 and 4 ticks, raw is 9.25 and power 1, so the step
  // is 10 and the top 40. For 130, raw 32.5 and power 10 give 5 × 10 = 50 and a top of 200. A
  // non-positive maximum gives a step of 1.
  if (maximum <= 0) return 1;
  const double raw = maximum / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

QString axisText(double v) {
  // A multiple of 1000 from ten thousand up is written in units of 万 (ten thousand), with up to
  // four significant digits: 25000 gives "2.5万".
  if (v >= 10000 && std::fmod(v, 1000) == 0) return QStringLiteral("%1万").arg(v / 10000, 0, 'g', 4);
  // Whole values print as integers. Others get two decimals below 1 and one above: 0.25 prints
  // "0.25", 2.5 prints "2.5".
  if (std::floor(v) == v) return QString::number(qint64(v));
  return QString::number(v, 'f', v < 1 ? 2 : 1);
}

}  // namespace

StatChart::StatChart(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves without a button held, which the hover highlight needs.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setCursor(Qt::PointingHandCursor);
}

void StatChart::setTitle(const QString& title) {
  title_ = title;
  update();
}

void StatChart::setData(const QStringList& categories, const QList<Series>& bars, bool stacked) {
  categories_ = categories;
  bars_ = bars;
  stacked_ = stacked;
  // The old hovered index may not exist in the new categories, so the highlight is dropped.
  hovered_ = -1;
  update();
}

void StatChart::setLine(const Series& line) {
  line_ = line;
  update();
}

void StatChart::setTips(const QStringList& tips) {
  // No repaint is needed: the tips are read only when a tooltip event arrives.
  tips_ = tips;
}

QRect StatChart::plotRect() const {
  const QFontMetrics fm(Skin::font(11));
  // The left margin fits the widest bar-axis label plus 10. The right margin fits line-axis labels
  // only when a line exists. The top holds the 30-pixel title and the legend row, the bottom holds
  // the category labels, and each side of the plot is at least 10.
  const int left = fm.horizontalAdvance(QStringLiteral("00000万")) + 10;
  const int right = line_.values.isEmpty() ? 12 : fm.horizontalAdvance(QStringLiteral("0000.00")) + 12;
  const int top = 30 + fm.height();  // title, then the legend
  const int bottom = fm.height() + 10;
  return QRect(left, top, qMax(10, width() - left - right), qMax(10, height() - top - bottom));
}

double StatChart::barMaximum() const {
  double m = 0;
  for (int c = 0; c < categories_.size(); ++c) {
    double sum = 0;
    for (const Series& s : bars_) {
      const double v = s.values.value(c);
      // A missing value reads as 0 through value(). Stacked, the column's height is the sum of its
      // series; grouped, it is the tallest single bar.
      sum = stacked_ ? sum + v : qMax(sum, v);
    }
    m = qMax(m, sum);
  }
  return m;
}

double StatChart::lineMaximum() const {
  double m = 0;
  for (double v : line_.values) m = qMax(m, v);
  return m;
}

QRect StatChart::columnRect(int category) const {
  const QRect plot = plotRect();
  if (categories_.isEmpty() || category < 0 || category >= categories_.size()) return QRect();
  // Slots are fractional and both edges are floored, so columns tile the plot with no gap or
  // overlap. For width 100 and 3 categories the edges are 0, 33, 66 and 100, giving widths 33, 33
  // and 34. A bad index gives an empty QRect.
  const double slot = double(plot.width()) / categories_.size();
  const int x0 = plot.left() + int(std::floor(category * slot));
  const int x1 = plot.left() + int(std::floor((category + 1) * slot));
  return QRect(x0, plot.top(), qMax(1, x1 - x0), plot.height());
}

int StatChart::categoryAt(const QPoint& pos) const {
  const QRect plot = plotRect();
  // The extra bottom row takes in the base line. x maps proportionally: with the plot at left 60,
  // width 300 and 3 categories, x = 260 gives 200 × 3 / 300 = 2. qBound clamps the right edge to
  // the last category.
  if (categories_.isEmpty() || !plot.adjusted(0, 0, 0, 1).contains(pos)) return -1;
  const int c = int(double(pos.x() - plot.left()) * categories_.size() / plot.width());
  return qBound(0, c, int(categories_.size()) - 1);
}

void StatChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The frame is shrunk by one so the one-pixel pen stays inside the widget.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  p.setPen(Skin::frameColor());
  p.setBrush(Qt::white);
  p.drawRoundedRect(frame, 4, 4);

  const QFont small = Skin::font(11);
  const QFontMetrics fm(small);
  p.setFont(Skin::font(13, true));
  p.setPen(QColor(30, 60, 90));
  p.drawText(QRect(10, 4, width() - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, title_);

  // Legend: the series, then the line, right-aligned under the title.
  p.setFont(small);
  QList<const Series*> legend;
  for (const Series& s : bars_) legend << &s;
  if (!line_.values.isEmpty()) legend << &line_;
  int lx = width() - 10;
  const int ly = 26;
  // Items are laid out right to left from the last series, so the first series ends up leftmost.
  // Each takes its name's width, a 14-pixel step for the 10-wide swatch, then a 12-pixel gap. The
  // line series gets a thin 3-pixel stroke instead of a square.
  for (qsizetype i = legend.size() - 1; i >= 0; --i) {
    const Series* s = legend[i];
    const int w = fm.horizontalAdvance(s->name);
    lx -= w;
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRect(lx, ly, w, fm.height()), Qt::AlignVCenter, s->name);
    lx -= 14;
    p.setPen(Qt::NoPen);
    p.setBrush(s->color);
    if (s == &line_)
      p.fillRect(QRectF(lx, ly + fm.height() / 2.0 - 1.5, 10, 3), s->color);
    else
      p.drawRect(QRectF(lx, ly + fm.height() / 2.0 - 5, 10, 10));
    lx -= 12;
  }

  const QRect plot = plotRect();
  // The bars count things: their grid lines fall on whole numbers.
  const double barStep = qMax(1.0, niceStep(barMaximum(), kTicks));
  const double barTop = barStep * kTicks;
  const double lineStep = niceStep(lineMaximum(), kTicks);
  const double lineTop = lineStep * kTicks;

  // Grid and axes.
  for (int t = 0; t <= kTicks; ++t) {
    const int y = plot.bottom() - int(std::round(double(plot.height()) * t / kTicks));
    p.setPen(QPen(t == 0 ? QColor(150, 160, 170) : QColor(228, 234, 240), 1));
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(0, y - fm.height() / 2, plot.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               axisText(barStep * t));
    if (!line_.values.isEmpty()) {
      p.setPen(line_.color.darker(120));
      p.drawText(QRect(plot.right() + 6, y - fm.height() / 2, width() - plot.right() - 8, fm.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, axisText(lineStep * t));
    }
  }
  // With no categories the grid and axis labels are still drawn, with a message in the plot
  // instead of bars.
  if (categories_.isEmpty()) {
    p.setPen(QColor(120, 120, 120));
    p.drawText(plot, Qt::AlignCenter, QStringLiteral("没有数据"));
    return;
  }

  // The hovered column.
  if (hovered_ >= 0) p.fillRect(columnRect(hovered_), QColor(211, 234, 245, 170));

  // Bars.
  p.setPen(Qt::NoPen);
  const int n = int(categories_.size());
  for (int c = 0; c < n; ++c) {
    const QRect col = columnRect(c);
    // Bars take 70% of the column, at least 1 pixel, and are centred in it.
    const double inner = qMax(1.0, col.width() * 0.7);
    const double x0 = col.left() + (col.width() - inner) / 2.0;
    double base = 0;
    for (int s = 0; s < bars_.size(); ++s) {
      const double v = bars_[s].values.value(c);
      // Zero and negative values draw nothing and, when stacked, do not raise the base of the next
      // segment.
      if (v <= 0 || barTop <= 0) continue;
      const double h = plot.height() * v / barTop;
      QRectF r;
      if (stacked_) {
        // Each stacked segment sits on top of the previous ones; the +1 puts the lowest pixel on
        // the base line row.
        r = QRectF(x0, plot.bottom() - (base + h) * 1.0 + 1, inner, h);
        base += h;
      } else {
        // Grouped bars split the inner width equally, and bars wider than 4 pixels give up one
        // pixel as a gap to their neighbour.
        const double w = inner / bars_.size();
        r = QRectF(x0 + s * w, plot.bottom() - h + 1, qMax(1.0, w - (w > 4 ? 1 : 0)), h);
      }
      p.setBrush(c == hovered_ ? bars_[s].color.lighter(112) : bars_[s].color);
      p.drawRect(r);
    }
  }

  // The line with its points.
  if (!line_.values.isEmpty() && lineTop > 0) {
    QPainterPath path;
    QList<QPointF> points;
    for (int c = 0; c < n; ++c) {
      const QRect col = columnRect(c);
      // Each point sits at its column's centre, scaled against the line's own top, so the two
      // scales stay independent. A missing value plots at 0.
      const QPointF pt(col.center().x() + 0.5, plot.bottom() - plot.height() * line_.values.value(c) / lineTop);
      points << pt;
      if (c == 0)
        path.moveTo(pt);
      else
        path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(line_.color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    // The point markers are left out when columns are narrower than 8 pixels, where they would
    // crowd each other.
    if (columnRect(0).width() >= 8) {
      p.setBrush(Qt::white);
      for (const QPointF& pt : points) p.drawEllipse(pt, 2.5, 2.5);
    }
  }

  // Category labels, thinned out so that none overlaps the next.
  p.setPen(QColor(70, 70, 70));
  int widest = 0;
  for (const QString& c : categories_) widest = qMax(widest, fm.horizontalAdvance(c));
  const double slot = double(plot.width()) / n;
  // Every label slot is the widest label plus 8. With the widest at 40 and a slot of 20, ceil(48 /
  // 20) = 3, so every third category is labelled.
  const int every = qMax(1, int(std::ceil((widest + 8) / qMax(1.0, slot))));
  for (int c = 0; c < n; c += every) {
    const QRect col = columnRect(c);
    const int cx = col.center().x();
    p.drawText(QRect(cx - widest / 2 - 4, plot.bottom() + 4, widest + 8, fm.height()), Qt::AlignCenter, categories_[c]);
  }
}

void StatChart::mouseMoveEvent(QMouseEvent* event) {
  const int c = categoryAt(event->position().toPoint());
  // The chart repaints only when the category under the mouse changes; leaving the plot also hides
  // any open tooltip.
  if (c != hovered_) {
    hovered_ = c;
    update();
    if (c < 0) QToolTip::hideText();
  }
  QWidget::mouseMoveEvent(event);
}

void StatChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int c = categoryAt(event->position().toPoint());
    if (c >= 0) Q_EMIT categoryClicked(c);
  }
  QWidget::mouseReleaseEvent(event);
}

void StatChart::leaveEvent(QEvent* event) {
  hovered_ = -1;
  update();
  QWidget::leaveEvent(event);
}

bool StatChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int c = categoryAt(help->pos());
    // Passing the column rect makes Qt hide the tip once the mouse leaves that column. An empty or
    // missing tip hides any shown one.
    if (c >= 0 && !tips_.value(c).isEmpty())
      QToolTip::showText(help->globalPos(), tips_.value(c), this, columnRect(c));
    else
      QToolTip::hideText();
    // Returning true for every tooltip event keeps QWidget from showing the widget's own toolTip
    // instead.
    return true;
  }
  return QWidget::event(event);
}
