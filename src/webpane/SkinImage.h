// A picture control of the skin: shows a bitmap (stretched or at its own size) and reports
// mouse presses, clicks, double-clicks and drags to its window.
#pragma once

#include <QImage>
#include <QWidget>

namespace webs {

class SkinImage : public QWidget {
  Q_OBJECT

 public:
  explicit SkinImage(const QString& name, QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  void setStretch(bool stretch);

 signals:
  void pressed();
  void released();
  void clicked();
  void doubleClicked();
  void dragStarted();  // the mouse moved with the left button down

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  bool down_ = false;
  bool dragging_ = false;
};

}  // namespace webs
