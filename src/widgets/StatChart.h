#pragma once
// A small chart of the widget kit, drawn with QPainter in the program's look: one column
// per category (a day, a week, a month), its bars stacked or side by side, and an
// optional line read against an axis of its own on the right. Hovering a column marks it
// and shows its tip; a click on a column reports its index. Labels that would collide
// are thinned out, so that the same chart reads at 800 x 600 and at full screen.
// Partners: StatChart.cpp; shell/StatsPane; tests/gui/tst_stat_chart.cpp.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class StatChart : public QWidget {
  Q_OBJECT
 public:
  struct Series {
    QString name;
    QColor color;
    QList<double> values;  // one per category
  };

  explicit StatChart(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  // The categories and their bars; `stacked`: one bar per category with the series on
  // top of each other, otherwise the series side by side.
  void setData(const QStringList& categories, const QList<Series>& bars, bool stacked);
  // A line over the categories, against an axis of its own on the right (its unit in the
  // series' name, which the legend shows); none when `line` has no values.
  void setLine(const Series& line);
  // The text shown when the mouse rests on a category.
  void setTips(const QStringList& tips);

  QStringList categories() const { return categories_; }
  QString tipAt(int category) const { return tips_.value(category); }
  // The category under `pos` (widget coordinates), -1 outside the plot.
  int categoryAt(const QPoint& pos) const;
  // The column of `category` in the plot, in widget coordinates.
  QRect columnRect(int category) const;
  int hovered() const { return hovered_; }

  QSize minimumSizeHint() const override { return QSize(240, 160); }
  QSize sizeHint() const override { return QSize(520, 240); }

 Q_SIGNALS:
  void categoryClicked(int category);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect plotRect() const;
  double barMaximum() const;
  double lineMaximum() const;

  QString title_;
  QStringList categories_;
  QList<Series> bars_;
  bool stacked_ = true;
  Series line_;
  QStringList tips_;
  int hovered_ = -1;
};
